// Large files are read, decoded and turned into a Scintilla document on a worker thread while the
// main loop keeps turning; the open still returns with the file in its tab.
#pragma once
#include <cstdint>
#include <string>

// A file the worker read: a filled loader waiting to become a tab's document.
struct TLOADEDFILE {
    void* LOADER{nullptr};  // Scintilla's ILoader, owned until taken or released
    std::string ENCODING;
    bool BOM{false};
    int64_t EOLMODE{0};
    int64_t MTIME{0};  // the file's time stamp from before it was read
    int64_t ROOM{0};   // bytes after the text that taking the document removes
    std::string TEXT;  // what the document holds, for the first parse
};

// True when the file is large enough to be loaded in the background (and the editor area exists).
bool FNWANTSBACKGROUNDLOAD(const std::string& path);

// Reads path on a worker (encoding detection as FNLOADTEXTFILEUTF8 does it, EOL mode as
// FNDETECTEOLMODE with default_eol) and returns once it is in a loader; the main loop runs meanwhile,
// so the caller checks again what it holds. False when the file cannot be read or loaded.
bool FNLOADFILEINBACKGROUND(const std::string& path, const std::string& requested, int64_t default_eol,
                            TLOADEDFILE& out);

// The document of the loader, with one reference for the caller (SCI_SETDOCPOINTER then
// SCI_RELEASEDOCUMENT); the loader is used up.
void* FNLOADEDFILETAKEDOCUMENT(TLOADEDFILE& file);

// Drops a loader that was not taken; nothing when it was.
void SUBLOADEDFILERELEASE(TLOADEDFILE& file);
