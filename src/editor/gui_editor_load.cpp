#include "editor/gui_editor_load.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "editor/encoding_utils.h"
#include "editor/gui_editor.h"
#include "editor/sci_compat.h"
#include "project/project_core.h"
#include "shell/zunvar.h"

// Scintilla's loader interface (ILoader.h, which the packaged headers lack): filled from any thread,
// then turned into a document on the GUI thread. Declared with outside linkage as Scintilla does: in an
// unnamed namespace the compiler would know no class implements it and call its pure functions.
namespace Scintilla {
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char* data, Sci_Position length) = 0;
    virtual void* ConvertToDocument() = 0;
};
}  // namespace Scintilla

using Scintilla::ILoader;

namespace {

// Below this a file is read and inserted on the main loop at once: it takes a few milliseconds.
constexpr int64_t kBackgroundLoadBytes = 256 * 1024;

// The text goes into the document in one piece, which leaves it a few bytes of room: within the
// first keys the whole text would be moved into a larger block, on the main loop. These bytes,
// added after it, make the worker do that move; they are taken out again with the document.
constexpr size_t kRoomBytes = 4096;

struct TLOADJOB {
    std::string PATH, REQUESTED;
    int64_t DEFAULTEOL{0};
    ILoader* LOADER{nullptr};
    bool OK{false};
    std::string ENCODING;
    bool BOM{false};
    int64_t EOLMODE{0};
    int64_t MTIME{0};
    int64_t ROOM{0};
    std::string TEXT;
    std::atomic<bool> DONE{false};
};

void load_body(TLOADJOB* job) {
    job->MTIME = FNGETFILEDISKTIMESTAMP(job->PATH);
    std::string text;
    job->OK = FNLOADTEXTFILEUTF8(job->PATH, job->REQUESTED, text, job->ENCODING, job->BOM);
    if (job->OK) {
        job->EOLMODE = FNDETECTEOLMODE(text, job->DEFAULTEOL);
        // The line index is built here, off the main loop.
        if (!text.empty()) {
            job->OK = job->LOADER->AddData(text.data(), (Sci_Position)text.size()) == SC_STATUS_OK;
            std::string room(kRoomBytes, ' ');
            if (job->OK && job->LOADER->AddData(room.data(), (Sci_Position)room.size()) == SC_STATUS_OK)
                job->ROOM = (int64_t)room.size();
        }
        job->TEXT = std::move(text);
    }
    job->DONE.store(true, std::memory_order_release);
    g_main_context_wakeup(nullptr);
}

GtkWidget* loader_source() { return FNISSCINTILLAWIDGET(G_TIDE.CLONESCI) ? G_TIDE.CLONESCI : nullptr; }

// The accessibility layer asks a focused editor's document for its line index in characters: built
// then, it counts the characters of every line on the main loop. The first fold level the lexer sets
// makes room for the levels of every line, a fill of the whole table in the first draw. A document
// that has both before it is filled keeps them up to date as the text goes in, on the worker. A
// widget of the loader's own lends the still empty document the messages.
GtkWidget* lender() {
    static GtkWidget* widget = nullptr;
    if (!widget) widget = GTK_WIDGET(g_object_ref_sink(scintilla_new()));
    return widget;
}

void index_lines_ahead(ILoader* loader) {
    FNSCI(lender(), SCI_SETDOCPOINTER, 0, (sptr_t)loader->ConvertToDocument());
    FNSCI(lender(), SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF32);
    FNSCI(lender(), SCI_SETFOLDLEVEL, 0, SC_FOLDLEVELBASE);  // the level a line without one reads as
    FNSCI(lender(), SCI_SETDOCPOINTER, 0, 0);
}

// Takes the room bytes off the end of a filled document, out of its undo history.
void take_room_out(void* doc, int64_t room) {
    GtkWidget* w = lender();
    FNSCI(w, SCI_SETDOCPOINTER, 0, (sptr_t)doc);
    sptr_t collecting = FNSCI(w, SCI_GETUNDOCOLLECTION);
    FNSCI(w, SCI_SETUNDOCOLLECTION, 0);
    sptr_t len = FNSCI(w, SCI_GETLENGTH);
    if (room > 0 && room <= len) FNSCI(w, SCI_DELETERANGE, (uptr_t)(len - room), (sptr_t)room);
    FNSCI(w, SCI_SETUNDOCOLLECTION, collecting);
    FNSCI(w, SCI_SETDOCPOINTER, 0, 0);
}

}  // namespace

bool FNWANTSBACKGROUNDLOAD(const std::string& path) {
    if (!loader_source()) return false;
    struct stat st;
    return stat(FNUTF8TOOSPATH(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kBackgroundLoadBytes;
}

bool FNLOADFILEINBACKGROUND(const std::string& path, const std::string& requested, int64_t default_eol,
                            TLOADEDFILE& out) {
    GtkWidget* source = loader_source();
    if (!source) return false;
    // No room asked ahead: it would be cleared here, on the main loop, and filled to the byte, so
    // the first key would move the whole text; filling grows it on the worker with room to spare.
    auto* loader = reinterpret_cast<ILoader*>(FNSCI(source, SCI_CREATELOADER, 0, SC_DOCUMENTOPTION_DEFAULT));
    if (!loader) return false;
    index_lines_ahead(loader);
    TLOADJOB job;
    job.PATH = path;
    job.REQUESTED = requested;
    job.DEFAULTEOL = default_eol;
    job.LOADER = loader;
    std::thread worker(load_body, &job);
    // Other sources run meanwhile, as under a modal dialog, at least once whatever the worker's pace;
    // it wakes the loop when it is done.
    do g_main_context_iteration(nullptr, TRUE);
    while (!job.DONE.load(std::memory_order_acquire));
    worker.join();
    if (!job.OK) {
        loader->Release();
        return false;
    }
    out.LOADER = loader;
    out.ENCODING = job.ENCODING;
    out.BOM = job.BOM;
    out.EOLMODE = job.EOLMODE;
    out.MTIME = job.MTIME;
    out.ROOM = job.ROOM;
    out.TEXT = std::move(job.TEXT);
    return true;
}

void* FNLOADEDFILETAKEDOCUMENT(TLOADEDFILE& file) {
    auto* loader = static_cast<ILoader*>(file.LOADER);
    file.LOADER = nullptr;
    void* doc = loader ? loader->ConvertToDocument() : nullptr;
    if (doc && file.ROOM > 0) take_room_out(doc, file.ROOM);
    file.ROOM = 0;
    return doc;
}

void SUBLOADEDFILERELEASE(TLOADEDFILE& file) {
    if (auto* loader = static_cast<ILoader*>(file.LOADER)) loader->Release();
    file.LOADER = nullptr;
}
