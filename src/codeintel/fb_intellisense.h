// Background symbol index and the header symbol cache; completion, call tips and navigation.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "codeintel/fb_parser.h"

struct TSYSCACHEFILE {
    std::string PATH;
    double MODTIME{0.0};
    int64_t NEXTINDEX{-1};
    std::vector<std::string> INCLUDES;
    int64_t INCLUDECOUNT{0};
};

struct TSYSCACHE {
    bool LOADED{false};
    bool DIRTY{false};
    std::string COMPILERINCDIR1;
    std::string COMPILERINCDIR2;
    TFBSYMBOLTABLE SYMBOLS;
    std::vector<TSYSCACHEFILE> FILES;
    int64_t FILECOUNT{0};
    int64_t FILECAPACITY{0};
    std::vector<int64_t> FILEBUCKETS;
    int64_t FILEBUCKETCOUNT{0};
};

// A set of lower-cased, slash-normalised paths with a fixed 256 buckets.
struct TVISITEDSET {
    std::vector<std::string> PATHS;
    int64_t COUNT{0};
    int64_t CAPACITY{0};
    std::vector<int64_t> NEXTINDEX;
    std::vector<int64_t> BUCKETS;
    int64_t BUCKETCOUNT{0};
};

// What a worker needs of the settings, copied on the GUI thread when the request is made.
struct TISSETTINGS {
    std::string COMPILERPATH;
    std::string COMPILERPATH1;
    std::string COMPILERPATH2;
    std::vector<std::string> INCLUDEDIRS;
    bool PROJLOADED{false};
    std::string PROJDIR;
    std::vector<std::string> PROJINCLUDEDIRS;
};
TISSETTINGS FNISCOPYSETTINGS();
intptr_t FNISACTIVESLOT();

// The code-intelligence lock, which always locks. Functions that need it held take a THISHELD,
// which only a live THISLOCK hands out; the functions that lock by themselves take none.
class THISHELD {
    friend class THISLOCK;
    THISHELD() = default;
};
class THISLOCK {
public:
    THISLOCK();
    ~THISLOCK();
    THISLOCK(const THISLOCK&) = delete;
    THISLOCK& operator=(const THISLOCK&) = delete;
    const THISHELD& HELD() const { return held_; }

private:
    THISHELD held_;
};

extern std::mutex G_HISMUTEX;
extern TSYSCACHE G_ASYSCACHES[2];
extern TVISITEDSET G_TVISIBLEHEADERSSET;
extern bool G_BVISIBLEHEADERSREADY;
extern TFBSYMBOLTABLE G_TPROJSYMTABLE;
extern TFBSYMBOLTABLE G_TACTIVEFILETABLE;
extern std::string G_SACTIVEFILEPATH;
extern std::atomic<int64_t> G_IPROJSCANGENERATION;
extern std::atomic<int64_t> G_IACTIVEPARSEGENERATION;

// Header cache: files, folders, slot records.
std::string FNISGETSYSCACHEFILEPATH(intptr_t slot);
void SUBISDETECTCOMPILERINCLUDEDIRS(intptr_t slot, const TISSETTINGS& settings, std::string& dir1, std::string& dir2);
std::string FNISGETGLOBALINCLUDESIGNATURE(const std::vector<std::string>& include_dirs);
double FNISGETFILEMODTIME(const std::string& path);
std::string FNISPATHKEY(const std::string& path);
void SUBSYSCACHECLEAR(const THISHELD&, TSYSCACHE& slot);
int64_t FNSYSCACHEFINDFILE(const THISHELD&, const TSYSCACHE& slot, const std::string& path);
int64_t FNSYSCACHETRACKFILE(const THISHELD&, TSYSCACHE& slot, const std::string& path, double time);
void SUBSYSCACHESETFILEINCLUDES(const THISHELD&, TSYSCACHE& slot, int64_t index, const std::string* names,
                                int64_t count);
// The cache file image of a slot, and the slot an image describes (false: format mismatch).
std::string FNSYSCACHEBUILDIMAGE(const THISHELD&, const TSYSCACHE& slot, const std::string& signature);
enum class ECACHEREAD { OK, MISMATCH, CHANGED };
// Called on the pool once the file records of an image are read and their times checked; the
// records stay as they are until the read returns, the symbols are still being decoded.
using TISFILESCHECKED = std::function<void(const TSYSCACHE& records)>;
ECACHEREAD FNSYSCACHEREADIMAGE(std::string_view image, const std::string& dir1, const std::string& signature,
                               TSYSCACHE& out, const TISFILESCHECKED& files_checked = {});
// True when this call put a slot read whole from its file in place (files_checked had it).
bool SUBSYSCACHELOADFROMDISK(intptr_t slot, const TISSETTINGS& settings, const TISFILESCHECKED& files_checked = {});
void SUBSYSCACHESAVETODISK(intptr_t slot, const TISSETTINGS& settings);
gboolean FNIDLEISLOGMESSAGE(gpointer text);

// Sets and include walks.
bool FNVISITEDSETTESTANDADD(TVISITEDSET& set, const std::string& path);
bool FNVISITEDSETCONTAINS(const TVISITEDSET& set, const std::string& path);
void SUBVISITEDSETFREE(TVISITEDSET& set);
void SUBPARSEINCLUDERECURSIVE(intptr_t slot, const std::string& path, TFBSYMBOLTABLE* project_table,
                              bool project_table_shared, const std::string& project_dir, intptr_t depth,
                              TVISITEDSET& visited, const TISSETTINGS& settings,
                              const std::atomic<int64_t>* generation, int64_t expected);
void SUBISEXPANDCACHEDHEADERTREE(const THISHELD&, intptr_t slot, const std::string& path, TVISITEDSET& set,
                                 intptr_t depth, const TISSETTINGS& settings);
void SUBISMERGEPROJECTHEADERSINTOSET(const THISHELD&, intptr_t slot, TVISITEDSET& set, const TISSETTINGS& settings);
bool FNISSYSHEADERVISIBLEINCONTEXT(const THISHELD&, const std::string& path);

// Background indexing (GUI thread entry points).
void SUBINTELLISENSEINIT();
void SUBINTELLISENSESHUTDOWN();
void SUBINTELLISENSEREBUILDPROJECTASYNC();
void SUBINTELLISENSECLEARPROJECTINDEX();
void SUBINTELLISENSEUPDATESINGLEFILE(const std::string& path);
void SUBINTELLISENSESCHEDULEACTIVEBUFFERPARSE(GtkWidget* editor);
void SUBINTELLISENSESYNCACTIVETABNOW();
void SUBPARSESCIWIDGETBUFFERNOW(GtkWidget* editor);
// As SUBPARSESCIWIDGETBUFFERNOW for an editor that holds exactly text (a file just loaded): the
// parse starts from text, and the next request for that editor is dropped while it is unchanged.
void SUBINTELLISENSEPARSELOADEDBUFFER(GtkWidget* editor, std::string text);
// An edit notice of an editor (SCN_MODIFIED): keeps the next parse request to the bytes changed.
void SUBISNOTEBUFFEREDIT(GtkWidget* editor, int type, intptr_t pos, intptr_t len);
// Stops following edits: the next parse request sends the whole buffer.
void SUBISFORGETDELTAS();
// Deltas queued against the last request's text, against the older text of a waiting delta they
// replaced, into a waiting whole text, and deltas the worker refused (made against a text it did
// not hold); GUI thread, tests read them.
extern int64_t G_IISDELTACOUNTS[4];
void SUBINTELLISENSEONCOMPILERCHANGED();
void SUBINTELLISENSEONGLOBALINCLUDEDIRSCHANGED();
void SUBINTELLISENSEREBUILDSYMBOLCACHE();
// Parses text as the active buffer on a worker; the GUI-free core of SUBPARSESCIWIDGETBUFFERNOW.
// Requests made before SUBINTELLISENSEINIT or after SUBINTELLISENSESHUTDOWN are ignored.
void SUBISREQUESTACTIVEPARSE(const std::string& path, std::string text);
// The lines of a table's own symbols and With ranges, in table order: the splice's checks of the
// whole table read these instead of the records, megabytes of strings. OWNER: FNISOWNERKEY of the
// symbol's owner.
struct TISSYMBOLLINES {
    int32_t START{0}, END{0}, KIND{0};
    uint32_t OWNER{0};
};
// ENDS: every line a symbol or With range starts or ends on, sorted, each once; whether an edit's
// lines hold one is found without reading the whole index.
struct TISLINEINDEX {
    std::vector<TISSYMBOLLINES> SYMBOLS;
    std::vector<std::pair<intptr_t, intptr_t>> WITHS;
    std::vector<int32_t> ENDS;
};
// The symbols, includes and With ranges a text gave, at the front of a table (the symbols of its
// included files follow them there).
struct TISOWNPARSE {
    const TFBSYMBOL* SYMBOLS{nullptr};
    intptr_t SYMBOLCOUNT{0};
    const std::string* INCLUDES{nullptr};
    intptr_t INCLUDECOUNT{0};
    const TFBWITHRANGE* WITHS{nullptr};
    intptr_t WITHCOUNT{0};
    // The index of these symbols and ranges; when null (or of other counts) the splice makes one.
    const TISLINEINDEX* INDEX{nullptr};
};
// Equal for names equal but for ASCII case.
uint32_t FNISOWNERKEY(std::string_view name);
void SUBISBUILDLINEINDEX(const TISOWNPARSE& own, TISLINEINDEX& out);
// After an edit that stays inside one procedure body, only that procedure is parsed again; after
// one of plain file-level lines (statements that declare, open and close nothing) that stay so,
// only the new lines are parsed, alone, and the rest moves by the lines added: SAME
// when its symbols come out as they were (an unchanged text among them), SPLICED with the whole parse's table of new_text in out
// (an empty table, its storage reused); FULL when the edit may reach further (out untouched) and
// the whole text must be parsed.
enum class ESPLICE { FULL, SAME, SPLICED };
// What the splice keeps of the last parsed text instead of a copy of it: a hash of every line (with
// its line end; the last line may lack one) and the lines holding a block comment marker, whole.
struct TISTEXTSUMMARY {
    size_t SIZE{0};
    std::vector<uint64_t> LINES;
    std::vector<std::pair<int32_t, std::string>> MARKED;  // line index and text, in line order
    // The parse's line marks (LINE_PLAIN ...), one per line; empty when unknown.
    std::vector<uint8_t> PLAIN;
};
void SUBISSUMMARIZETEXT(std::string_view text, TISTEXTSUMMARY& out);
// Gives the summary of text the line marks of a whole parse of it (SUBFBPARSEBUFFERMARKED).
void SUBISSETLINEMARKS(TISTEXTSUMMARY& summary, std::string_view text, std::vector<uint8_t> marks);
// Where the new text differs from the summarized one, in whole lines: old lines [FIRST, OLDEND) became
// new lines [FIRST, NEWEND); bytes from START to OLDSTOP in the old text, to NEWSTOP in the new one.
// KNOWN once a splice has compared the two.
struct TISTEXTCHANGE {
    bool KNOWN{false};
    intptr_t FIRST{0}, OLDEND{0}, NEWEND{0};
    size_t START{0}, OLDSTOP{0}, NEWSTOP{0};
    bool NEWPLAIN{false};  // the new lines were found plain file-level lines
};
// Brings the summary of the old text to the new one, hashing only the changed lines.
void SUBISPATCHSUMMARY(TISTEXTSUMMARY& summary, std::string_view new_text, const TISTEXTCHANGE& change);
struct TISTEXTSPAN;
// out_index, when given, receives the index of out after SPLICED. since, when given, is where
// new_text may differ from the summarized text: the lines outside it are not hashed (a span that
// does not fit the summary is not used).
ESPLICE FNISSPLICEEDIT(const TISTEXTSUMMARY& old_text, std::string_view new_text, const TISOWNPARSE& old,
                       const std::string& path, TFBSYMBOLTABLE& out, TISTEXTCHANGE* change = nullptr,
                       TISLINEINDEX* out_index = nullptr, const TISTEXTSPAN* since = nullptr);
// The splice for a change already found (c as FNISSPLICEEDIT gives it, not empty).
ESPLICE FNISSPLICEKNOWNEDIT(const TISTEXTSUMMARY& old_text, std::string_view new_text, const TISOWNPARSE& old,
                            const std::string& path, TFBSYMBOLTABLE& out, TISTEXTCHANGE& c,
                            TISLINEINDEX* out_index = nullptr);
// An edit of a text the active worker holds (version BASE): its bytes HEAD..OLDSTOP became BYTES.
struct TISTEXTDELTA {
    int64_t BASE{-1};
    size_t HEAD{0}, OLDSTOP{0};
    std::string BYTES;
};
// A text edited in place: its SIZE bytes lie at OFF in STORE with room on both sides, and an edit
// moves the bytes on its shorter side, not the whole tail behind it.
struct TISSLIDINGTEXT {
    std::string STORE;
    size_t OFF{0}, SIZE{0};
};
std::string_view FNISSLIDINGVIEW(const TISSLIDINGTEXT& t);
// Takes text, as it is, as the whole text.
void SUBISSLIDINGADOPT(TISSLIDINGTEXT& t, std::string text);
// The removed bytes at at become bytes (which lie outside t).
void SUBISSLIDINGREPLACE(TISSLIDINGTEXT& t, size_t at, size_t removed, std::string_view bytes);
// Where a whole text may differ from an older one (version BASE, OLDSIZE bytes): only in its bytes
// HEAD..NEWSTOP, the rest being the older text's head and tail. LINES: the whole text's line count
// when it was counted, else -1.
struct TISTEXTSPAN {
    int64_t BASE{-1};
    size_t OLDSIZE{0}, HEAD{0}, NEWSTOP{0};
    intptr_t LINES{-1};
};
// A line start of a text and its line index, from where the next edit's line is counted.
struct TISLINEANCHOR {
    size_t POS{0};
    intptr_t LINE{0};
};
// The line ends ("\n") in text, counted in blocks the compiler turns into vector compares: a
// byte at a time took about a millisecond over a large buffer.
intptr_t FNISCOUNTLINEENDS(std::string_view text);
// The change the delta makes to old (old_lines lines), exactly as FNISSPLICEEDIT finds it from the
// whole new text; false when the delta changes nothing. Only the bytes near the edit are read, and
// the lines between the anchor and the edit counted; the anchor moves to the change.
bool FNISFINDDELTACHANGE(std::string_view old, intptr_t old_lines, const TISTEXTDELTA& d, TISLINEANCHOR& anchor,
                         TISTEXTCHANGE& c);
// True while a worker has a request in hand or pending; tests poll it.
bool FNISWORKERSBUSY();
// Counts of files parsed by the include walks (cache hits are not parsed).
extern std::atomic<int64_t> G_IISHEADERSPARSED;

// Queries across the active-buffer table (pass 0), the project table (pass 1) and the header
// cache slot (pass 2). The current file is G_SACTIVEFILEPATH.
bool FNISSYMBOLALLOWEDFORPASS(const THISHELD&, const TFBSYMBOL& symbol, intptr_t pass);
std::string FNISEXTRACTCLEANBASETYPE(const std::string& type_text);
std::string FNISEXPANDTYPEALIASALLTABLES(const THISHELD&, intptr_t slot, const std::string& type_text);
std::string FNISRESOLVEEXPRTYPEALLTABLES(const THISHELD&, intptr_t slot, const std::string& expr,
                                         const std::string& scope, intptr_t line);
bool FNISFINDDEFINITIONALLTABLES(const THISHELD&, intptr_t slot, const std::string& name, const std::string& scope,
                                 TFBSYMBOL& out, intptr_t line);
bool FNISFINDMEMBERALLTABLES(const THISHELD&, intptr_t slot, const std::string& chain, const std::string& word,
                             const std::string& scope, intptr_t line, TFBSYMBOL& out);

// Completion lists.
constexpr int64_t AUTOC_CAPACITY = 1024;
constexpr int64_t AUTOC_BUCKETS = 2048;
constexpr int64_t AUTOC_SHOWN = 250;
struct TAUTOCCOLLECTOR {
    std::array<std::string, AUTOC_CAPACITY> ITEMS;
    std::array<std::string, AUTOC_CAPACITY> KEYS;
    std::array<int64_t, AUTOC_CAPACITY> KEYLENGTHS{};
    std::array<int64_t, AUTOC_CAPACITY> NEXTINDEX{};
    std::array<int64_t, AUTOC_BUCKETS> BUCKETS{};
    int64_t COUNT{0};
};
// Empties the collector for a new list (every bucket -1, no entries).
void SUBAUTOCCOLLECTORRESET(TAUTOCCOLLECTOR& c);
void SUBAUTOCCOLLECTORADD(TAUTOCCOLLECTOR& c, const std::string& name, const std::string& suffix);
bool FNCOMPAREAUTOCENTRIES(const TAUTOCCOLLECTOR& c, int64_t a, int64_t b);
void SUBSORTAUTOCCOLLECTOR(TAUTOCCOLLECTOR& c, int64_t first, int64_t last);
// The text Scintilla shows: the first 250 entries joined by line feeds (sorted first when asked).
std::string FNISJOINAUTOCENTRIES(TAUTOCCOLLECTOR& c, bool sorted);
std::string FNGETICONCODEFORKIND(intptr_t kind);
// Keywords and symbols starting with the lower-case prefix; expect: only type names.
void SUBISCOLLECTWORDENTRIES(const THISHELD&, intptr_t slot, const std::string& prefix, bool expect,
                             const std::string& scope, TAUTOCCOLLECTOR& c);
// Fields, constants and methods of a type and its ancestors; header: methods only.
void SUBISCOLLECTMEMBERENTRIES(const THISHELD&, intptr_t slot, const std::string& type, bool header,
                               TAUTOCCOLLECTOR& c);
// The word or member list for the caret of the editor, not shown: false when nothing is to change
// (a short word without the explicit flag, or an #include string); typed is the length already typed.
bool FNISBUILDCOMPLETIONLIST(GtkWidget* editor, bool explicit_flag, TAUTOCCOLLECTOR& c, intptr_t& typed);
// The #include list for the text typed after the quote; typed_len is the length of its last part.
void SUBISCOLLECTINCLUDEENTRIES(GtkWidget* editor, const std::string& typed, TAUTOCCOLLECTOR& c, intptr_t& typed_len);
void SUBINTELLISENSEONCHARADDED(GtkWidget* editor, int ch);
void SUBINTELLISENSETRIGGERAUTOCOMPLETE();
void SUBSHOWAUTOCOMPLETEFORWIDGET(GtkWidget* editor, bool explicit_flag);
void SUBSHOWINCLUDEAUTOCOMPLETE(GtkWidget* editor, const std::string& typed);
void SUBINTELLISENSEONAUTOCSELECTION(GtkWidget* editor, const std::string& text);
std::string FNEXTRACTMEMBERCHAINBEFOREPOS(GtkWidget* editor, intptr_t pos);
bool FNISMETHODHEADERBEFORECHAIN(GtkWidget* editor, intptr_t pos, const std::string& chain);
bool FNISEXPECTINGTYPEBEFOREPOS(GtkWidget* editor, intptr_t pos);
bool FNISEXTRACTINCLUDESTRINGPREFIX(GtkWidget* editor, intptr_t pos, std::string& out);
bool FNISINCLUDESTARTSWITHLOW(const std::string& text, const std::string& prefix_low);
bool FNISHASHEADEREXTENSION(const std::string& path);
void SUBISCOLLECTDIRINCLUDEENTRIES(const std::string& base, const std::string& sub, const std::string& name_low,
                                   const std::string& self_key, TAUTOCCOLLECTOR& c);
gboolean FNIDLECLOSEINCLUDEQUOTE(gpointer editor);
gboolean FNIDLEREOPENINCLUDEAUTOC(gpointer editor);

// Go to definition and navigation back.
constexpr int64_t NAV_STACK_CAPACITY = 64;
struct TNAVLOCATION {
    GtkWidget* EDITOR{nullptr};  // cleared when the widget is destroyed
    std::string FILEPATH;
    int64_t LINE{0};
    int64_t COLUMN{0};
};
extern std::array<TNAVLOCATION, NAV_STACK_CAPACITY> G_ANAVBACKSTACK;
extern int64_t G_INAVBACKCOUNT;
void SUBINTELLISENSEGOTODEFINITION();
void SUBINTELLISENSENAVIGATEBACK();
bool FNINTELLISENSETRYOPENINCLUDEATPOS(GtkWidget* editor, intptr_t pos);
void SUBISPUSHNAVLOCATION(GtkWidget* editor);

// Tips.
void SUBINTELLISENSESHOWSYMBOLTYPETIP();
void SUBINTELLISENSETRIGGERCALLTIP();
void SUBINTELLISENSEONUPDATEUI(GtkWidget* editor);

// Symbols panel.
extern GtkWidget* G_PTREESYMBOLS;
extern GtkWidget* G_PENTRYSYMBOLSFILTER;
extern GtkTreeModel* G_PSTORESYMBOLS;
extern bool G_BISSYNCINGSYMBOLSELECTION;
extern bool G_BIGNORENEXTSYMBOLSSYNC;
enum : int { SYMCOL_BADGE = 0, SYMCOL_TEXT, SYMCOL_LINE, SYMCOL_ENDLINE, SYMCOL_GROUP, SYMCOL_COUNT };
void SUBINITSYMBOLSTREE(GtkWidget* tree, GtkWidget* filter_entry);
void SUBREBUILDSYMBOLSTREEVIEW();
void SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(intptr_t line);
void SUBSORTSYMBOLINDICESBYNAME(std::vector<intptr_t>& indexes, intptr_t low, intptr_t high);
void CBONSYMBOLSFILTERCHANGED(GtkSearchEntry* entry, gpointer data);
gboolean CBONSYMBOLSFILTERKEYPRESS(GtkWidget* entry, GdkEventKey* event, gpointer data);
void CBONSYMBOLSSORTTOGGLED(GtkToggleButton* button, gpointer data);
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget* editor);
void CBONSYMBOLSSELECTIONCHANGED(GtkTreeSelection* selection, gpointer data);
