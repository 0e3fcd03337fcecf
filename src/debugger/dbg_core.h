// The debugger's state record, the GDB process, the MI record dispatcher and session control.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include <gtk/gtk.h>

constexpr int32_t DBG_LINEBUF_SIZE = 16777216;
constexpr int DBG_BREAKPOINT_CAPACITY = 512;
constexpr int DBG_RECENT_CAPACITY = 20;
constexpr int DBG_SAVED_BP_CAPACITY = 128;
constexpr int DBG_WATCH_CAPACITY = 256;
constexpr int DBG_STRQUEUE_CAPACITY = 128;
constexpr int DBG_REGISTER_CAPACITY = 512;
constexpr int DBG_MEMPAGE_SIZE = 4096;
constexpr int DBG_MEMLINE_CAPACITY = 258;
constexpr int DBG_MEMCELL_COLUMNS = 17;
constexpr int DBG_STACKSLOT_CAPACITY = 96;

// One breakpoint or hardware watchpoint as GDB reported it.
struct TDBGBREAKPOINTITEM {
    int32_t NUMBER{0};
    std::string FILE;
    int32_t LINE{0};
    bool ENABLED{false};
    std::string COND;
    std::string GDBCOND;
    int32_t IGNORECOUNT{0};
    int32_t HITCOUNT{0};
    int32_t CONDSTAGE{0};
    bool ISWATCHPOINT{false};
    int32_t WPMODE{0};
};

// One watch expression and its GDB variable object.
struct TDBGWATCHSLOT {
    bool INUSE{false};
    int32_t ID{0};
    std::string EXPR;
    std::string GDBEXPR;
    int32_t STAGE{0};
    bool BOUND{false};
};

// One breakpoint kept in a history entry.
struct TDBGSAVEDBPRECORD {
    std::string FILE;
    int32_t LINE{0};
    bool ENABLED{false};
    int32_t IGNORECOUNT{0};
    std::string CONDITION;
};

// One executable of the debug history.
struct TDBGRECENTPROJECTRECORD {
    std::string EXEPATH;
    std::string ARGS;
    std::string WORKDIR;
    int32_t BPCOUNT{0};
    std::array<TDBGSAVEDBPRECORD, DBG_SAVED_BP_CAPACITY> BPS;
    int32_t WATCHCOUNT{0};
    std::array<std::string, DBG_WATCH_CAPACITY> WATCHES;
};

// GUI-thread only. Widgets and stores are borrowed handles, null while they do not exist.
struct TDBGSTATE {
    TDBGSTATE() = default;
    TDBGSTATE(const TDBGSTATE&) = delete;
    TDBGSTATE& operator=(const TDBGSTATE&) = delete;

    // GDB transport.
    int32_t GDBSTDINFD{-1};
    int32_t GDBSTDOUTFD{-1};
    uint32_t GDBWATCHID{0};
    int32_t GDBPID{-1};
    int32_t TERMPID{-1};
    int32_t TERMSHELLPID{-1};
    // The tty that TERMSHELLPID was read with; a pid is signalled only while it still holds that tty.
    std::string TERMTTY;
    // Left uninitialised on purpose: static storage zeroes it without touching 16 MiB at start-up.
    char LINEBUF[DBG_LINEBUF_SIZE];
    int32_t LINELEN{0};

    // Session. 0 no target, 1 target loaded, 2 program live.
    int64_t TARGETSTATE{0};
    bool ISRUNNING{false};
    std::string EXEPATH;
    int32_t LASTNONDEBUGPAGE{0};

    // Run parameters.
    std::string EXEARGS;
    std::string WORKDIR;

    // Settings (debugger.ini).
    std::string GDBPATH;
    std::string TERMINAL;
    bool RAWMILOG{false};
    bool HIDEDOLLARVARS{false};
    bool DECODEFBSTRINGS{false};
    int32_t DISASMH1POS{0};
    int32_t DISASMH2POS{0};

    // Per-target history, most recent first.
    std::array<TDBGRECENTPROJECTRECORD, DBG_RECENT_CAPACITY> RECENT;
    int32_t RECENTCOUNT{0};

    // Execution location, written only by the editor's location services.
    std::string EXECFILE;
    int32_t EXECLINE{0};

    // Program counter.
    uint64_t CURRENTPC{0};
    bool CURRENTPCVALID{false};

    // Breakpoints and watchpoints.
    std::array<TDBGBREAKPOINTITEM, DBG_BREAKPOINT_CAPACITY> BREAKPOINTS;
    intptr_t BPCOUNT{0};
    // Deletions sent with token 9901 and not answered yet: one blank-separated number list per
    // request, the lists joined by ";", oldest first.
    std::string BPDELETEPENDING;
    std::string WPEXPR;
    std::string WPEXPRSENT;
    int32_t WPMODE{0};
    int32_t WPSTAGE{0};
    bool WPRAW{false};

    // Locals.
    std::string LOCALSSIGNATURE;
    std::string ASSIGNVAROBJ;

    // Text decoding queue of the locals.
    std::array<std::string, DBG_STRQUEUE_CAPACITY> STRQUEUE;
    int32_t STRQUEUEHEAD{0};
    int32_t STRQUEUETAIL{0};

    // Watches.
    std::array<TDBGWATCHSLOT, DBG_WATCH_CAPACITY> WATCHES;
    int32_t NEXTWATCHID{0};
    std::array<std::string, DBG_STRQUEUE_CAPACITY> WATCHSTRQUEUE;
    int32_t WATCHSTRQUEUEHEAD{0};
    int32_t WATCHSTRQUEUETAIL{0};

    // Hover.
    std::string HOVEREXPR;
    std::string HOVERGDBEXPR;
    bool HOVERWIDEPENDING{false};
    bool HOVERWIDESAVED{false};
    int32_t HOVERSTAGE{0};
    std::string HOVERCACHEEXPR;
    std::string HOVERCACHERESULT;
    bool HOVERFAILED{false};
    GtkWidget* HOVERSCI{nullptr};
    int64_t HOVERPOS{-1};

    // Registers.
    std::array<std::string, DBG_REGISTER_CAPACITY> REGNAMES;
    std::array<std::string, DBG_REGISTER_CAPACITY> REGPREVVALUES;
    int32_t REGCOUNT{-1};
    bool REGNAMESLOADED{false};
    bool REGVALUESSEEN{false};

    // Memory view.
    std::string MEMADDREXPR;
    std::string MEMADDRSENT;
    bool MEMADDRRAW{false};
    int32_t MEMSTAGE{0};
    int32_t MEMPAGEOFFSET{0};
    uint64_t MEMBASE{0};
    bool MEMSHOWN{false};
    int32_t MEMSIZE{0};
    std::array<uint8_t, DBG_MEMPAGE_SIZE> MEMBYTES{};
    std::array<uint8_t, DBG_MEMPAGE_SIZE> MEMBYTEVALID{};
    bool MEMREFRESHPENDING{false};
    int32_t MEMSIZEINDEX{0};
    int32_t MEMENCINDEX{0};
    std::array<uint8_t, DBG_MEMPAGE_SIZE> PREVMEMBYTES{};
    std::array<uint8_t, DBG_MEMPAGE_SIZE> PREVMEMBYTEVALID{};
    uint64_t PREVMEMBASE{0};
    int32_t PREVMEMSIZE{0};
    bool MEMRENDERING{false};
    int32_t MEMCURSORLINE{-1};
    int32_t MEMCURSORCOL{-1};
    std::array<int32_t, DBG_MEMLINE_CAPACITY> MEMLINEINFO{};
    int32_t MEMCELLBYTE[DBG_MEMLINE_CAPACITY][DBG_MEMCELL_COLUMNS]{};
    int32_t MEMCELLLEN[DBG_MEMLINE_CAPACITY][DBG_MEMCELL_COLUMNS]{};
    std::array<int32_t, DBG_MEMPAGE_SIZE> MEMBYTECOL{};
    std::array<int32_t, DBG_MEMPAGE_SIZE> MEMBYTECHARSTART{};
    std::array<int32_t, DBG_MEMPAGE_SIZE> MEMBYTECHARLEN{};
    std::string SYSCHARSET;
    bool SYSISUTF8{false};
    bool SYSISSINGLEBYTE{false};
    std::string VIEWMEMEXPR;
    std::string VIEWPTREXPR;
    bool VIEWEXPRRAW{false};
    uint64_t MEMCTXADDR{0};
    uint64_t MEMCTXFOLLOW{0};

    // Disassembly and machine stack.
    int32_t DISASMSTAGE{0};
    std::string DISASMADDREXPR;
    bool DISASMREFRESHPENDING{false};
    std::array<uint64_t, DBG_STACKSLOT_CAPACITY> STACKSLOTS{};
    std::array<uint64_t, DBG_STACKSLOT_CAPACITY> PREVSTACKSLOTS{};
    int32_t STACKSLOTCOUNT{0};

    // Threads.
    int32_t THREADCTXID{0};
    int32_t SELTHREADID{0};
    int32_t CURTHREADID{0};
    int32_t SCHEDLOCKINDEX{0};

    // Context-menu choices.
    int32_t BPCTXNUMBER{0};
    std::string VARCTXEXPR;

    // Debug toolbar.
    GtkWidget* DBGTOOLBARBOX{nullptr};
    GtkWidget* BTNSTART{nullptr};
    GtkWidget* BTNPAUSE{nullptr};
    GtkWidget* BTNSTOP{nullptr};
    GtkWidget* BTNSTEPINTO{nullptr};
    GtkWidget* BTNSTEPOVER{nullptr};
    GtkWidget* BTNSTEPOUT{nullptr};
    GtkWidget* BTNARGS{nullptr};
    GtkWidget* STATUSLABEL{nullptr};
    GtkWidget* CMDENTRY{nullptr};

    // Pages, views and stores. The Debug page is set by the shell when it builds the bottom notebook.
    // The seven pages and the inspector's tree are built when first needed: until then PAGESAT is the
    // notebook position the pages go to (-1 once built or without a notebook) and INSPECTORPENDING is set.
    void* DEBUGLOGPAGE{nullptr};
    int32_t PAGESAT{-1};
    bool INSPECTORPENDING{false};
    GtkWidget* INSPECTTREE{nullptr};
    GtkTreeStore* INSPECTSTORE{nullptr};
    GtkWidget* BPPAGE{nullptr};
    GtkWidget* BPTREE{nullptr};
    GtkListStore* BPSTORE{nullptr};
    GtkWidget* STACKPAGE{nullptr};
    GtkWidget* STACKTREE{nullptr};
    GtkListStore* STACKSTORE{nullptr};
    GtkWidget* REGSPAGE{nullptr};
    GtkWidget* REGSTREE{nullptr};
    GtkListStore* REGSSTORE{nullptr};
    GtkWidget* WATCHPAGE{nullptr};
    GtkWidget* WATCHENTRY{nullptr};
    GtkWidget* WATCHTREE{nullptr};
    GtkTreeStore* WATCHSTORE{nullptr};
    GtkWidget* MEMPAGE{nullptr};
    GtkWidget* MEMADDRENTRY{nullptr};
    GtkWidget* MEMSIZEBUTTON{nullptr};
    GtkWidget* MEMSIZELABEL{nullptr};
    GtkWidget* MEMSIZEMENU{nullptr};
    GtkWidget* MEMENCBUTTON{nullptr};
    GtkWidget* MEMENCLABEL{nullptr};
    GtkWidget* MEMENCMENU{nullptr};
    GtkWidget* MEMTEXTVIEW{nullptr};
    GtkWidget* DISASMPAGE{nullptr};
    GtkWidget* DISASMADDRENTRY{nullptr};
    GtkWidget* DISASMMIXEDCHECK{nullptr};
    GtkWidget* HWSTACKCHECK{nullptr};
    GtkWidget* DISASMPANED{nullptr};
    GtkWidget* DISASMSIDEPANED{nullptr};
    GtkWidget* DISASMTREE{nullptr};
    GtkListStore* DISASMSTORE{nullptr};
    GtkWidget* DISASMREGSSCROLL{nullptr};
    GtkWidget* HWSTACKSCROLL{nullptr};
    GtkWidget* HWSTACKTREE{nullptr};
    GtkListStore* HWSTACKSTORE{nullptr};
    GtkWidget* THREADSPAGE{nullptr};
    GtkWidget* THREADSTREE{nullptr};
    GtkListStore* THREADSSTORE{nullptr};
    GtkWidget* SCHEDLOCKBUTTON{nullptr};
    GtkWidget* SCHEDLOCKLABEL{nullptr};
    GtkWidget* SCHEDLOCKMENU{nullptr};
};

// Static, never copied, never on the stack: it holds the 16 MiB line buffer.
extern TDBGSTATE G_TDBG;

// GDB process and transport.
bool FNDBGSTARTGDB();
void SUBDBGSENDCOMMAND(const char* command);
void SUBDBGSENDCOMMAND(const std::string& command);
void SUBDBGINTERRUPTTARGET();
// Whether an interrupt of ours is owed a stop; asking clears it (each stop asks once).
void SUBDBGNOTEOWNINTERRUPT();
bool FNDBGTAKEOWNINTERRUPT();
void SUBDBGSTOPGDB();
gboolean CBDBGONGDBOUTPUT(GIOChannel* channel, GIOCondition condition, gpointer data);
void SUBDBGSETUPINFERIORTERMINAL();
void SUBDBGCLOSEINFERIORTERMINAL();
void SUBDBGREPORTGDBLAUNCHFAILURE(const std::string& path);
// A debug start that failed: the program's terminal closes and a message says why.
void SUBDBGSHOWSTARTFAILURE(const std::string& message);
// Feeds raw GDB output bytes into the line assembler (what the output watch reads).
void SUBDBGFEEDGDBOUTPUT(const char* bytes, size_t count);

// Debug page and status label.
void SUBDBGAPPENDTEXTTOLOGVIEW(const char* text);
void SUBDBGAPPENDTEXTTOLOGVIEW(const std::string& text);
gboolean FNDBGSCROLLLOGBOTTOMIDLE(gpointer data);
void SUBDBGQUEUELOGMESSAGE(const std::string& text);
// The plug-ins' form: a null text is ignored.
void SUBDBGQUEUELOGMESSAGE(const char* text);
void SUBDBGLOGMILINE(const std::string& line);
void SUBDBGSETSTATUSMARKUP(const std::string& markup);

// Text helpers.
std::string FNDBGUTF8TOOSPATH(const std::string& path);
std::string FNDBGOSTOUTF8STRING(const std::string& text);
std::string FNDBGUNESCAPEMISTRING(const std::string& text);
std::string FNDBGESCAPEPANGOMARKUP(const std::string& text);
int FNDBGHEXNIBBLEVAL(char c);
uint64_t FNDBGPARSEHEXU64(const std::string& text);
std::string FNDBGFORMATU64HEX16(uint64_t value);
std::string FNDBGFORMATBYTEHEX2(uint32_t value);
std::string FNDBGEXTRACTMIVAL(const std::string& record, const std::string& key);
// text written as an MI C string: in double quotes, quotes, backslashes and control characters escaped.
std::string FNDBGQUOTEMISTRING(const std::string& text);
// Leading decimal number of a text, rounded and clamped to 32 bits; 0 when there is none.
long FNDBGLEADINGNUMBER(const std::string& s);

// Record dispatcher.
void SUBDBGPROCESSINCOMINGLINE(const std::string& line);

// Session control.
void SUBDBGLOADTARGETEXECUTABLE(const std::string& path, bool start_now);
void SUBDBGSTARTORRESTARTSESSION();
void CBDBGONSTARTRESTARTCLICKED(GtkWidget* button, gpointer data);
void CBDBGONSTOPCLICKED(GtkWidget* button, gpointer data);
void CBDBGONSTEPCLICKED(GtkWidget* button, gpointer data);
void CBDBGONNEXTCLICKED(GtkWidget* button, gpointer data);
void CBDBGONFINISHCLICKED(GtkWidget* button, gpointer data);
void CBDBGONDISASMSTEPICLICKED(GtkWidget* button, gpointer data);
void CBDBGONDISASMNEXTICLICKED(GtkWidget* button, gpointer data);
void CBDBGONPAUSECONTCLICKED(GtkWidget* button, gpointer data);
// The stop sequence; with_log_line false for the project close.
void SUBDBGPERFORMSTOPSEQUENCE(bool with_log_line);
void SUBDBGRUNTOACTIVECURSOR();
void SUBDBGSYNCTOOLBARBUTTONSUI();
void SUBDBGSETBOTTOMTABSVISIBLE(bool visible);
// Shows or hides one debugger page, keeping a hidden one out of later show-all calls.
void SUBDBGSETPAGESHOWN(GtkWidget* page, bool visible);
// Builds the inspector's tree and the seven bottom pages when they are not built yet.
void SUBDBGENSUREPAGES();
void SUBDBGSHUTDOWN();

// Breakpoints and watchpoints.
void SUBDBGONBREAKPOINTEVENT(const std::string& line);
void SUBDBGONBREAKPOINTDELETED(const std::string& line);
void SUBDBGONBREAKPOINTDELETECONFIRMED(const std::string& line);
void SUBDBGONBPCONDITIONRESULT(const std::string& line);
void SUBDBGONWATCHPOINTCREATED(const std::string& line);
void SUBDBGSYNCBREAKPOINTSTREEVIEW();
// A FreeBASIC condition rewritten for GDB, the given candidate form (0 the first).
std::string FNDBGTRANSLATEFBCONDCANDIDATE(const std::string& condition, int candidate);
void SUBDBGTOGGLEBREAKPOINTAT(const std::string& path, int line);
// Table index of the breakpoint on that line of that file, -1 when none.
int FNDBGFINDBPINDEXAT(const std::string& path, int line);
void SUBDBGSETBREAKPOINTENABLED(int number, bool enabled);
void SUBDBGCONFIGUREBREAKPOINTPROPS(int number, const std::string& condition, int ignore_count, bool enabled);
void SUBDBGAPPLYBPCONDITIONSTAGE(int index, int form);
// Asks GDB to delete the breakpoints of a blank-separated number list (token 9901).
void SUBDBGREQUESTBREAKPOINTDELETE(const std::string& numbers);
// mode 0 write, 1 read, 2 access; raw sends the expression as given, without other forms.
void SUBDBGADDWATCHPOINT(const std::string& expression, int mode, bool raw);
void SUBDBGSENDWATCHPOINTSTAGE(int form);
// Conditions GDB does not hold yet (restored or typed before the first stop) go to GDB with the
// local names of a "-stack-list-variables" answer.
void SUBDBGAPPLYDEFERREDBPCONDITIONS(const std::string& variables_line);
// Restored breakpoints, inserted in order; a conditional one waits for the names in scope at its
// location (token 9918) and goes in with its condition (token 9919).
void SUBDBGQUEUERESTOREDBREAKPOINT(const std::string& location, bool enabled, int ignore_count,
                                   const std::string& condition);
void SUBDBGFORGETRESTOREDBREAKPOINTS();
// While restored breakpoints are still going in: keeps then to be called once they are, true.
bool FNDBGRESTOREWAITS(void (*then)());
// A console line answering the scope request in flight is taken (true) and kept off the Debug page.
bool FNDBGTAKESCOPELINE(const std::string& line);
void SUBDBGONRESTORESCOPELISTED(const std::string& line);
void SUBDBGONRESTOREDBPINSERTED(const std::string& line);

// Settings file and per-target history.
std::string FNDBGGETAPPCONFIGFILEPATH();
void SUBDBGLOADAPPCONFIG();
void SUBDBGSAVEAPPCONFIG();
// The file's text from the record, and the record's settings and history from a text.
std::string FNDBGCOMPOSEAPPCONFIGTEXT();
void SUBDBGPARSEAPPCONFIGTEXT(const std::string& text);
bool FNDBGPRUNEMISSINGRECENTPROJECTS();
void SUBDBGSYNCCURRENTPROJECTTOHISTORY();
void SUBDBGREMOVEPROJECTFROMHISTORY(const std::string& exe_path);
void SUBDBGRESTOREBREAKPOINTSFORCURRENTPROJECT();
void SUBDBGONFILESYMBOLSRESULT(const std::string& line);

// Run parameters.
void SUBDBGAPPLYRUNPARAMETERSTOGDB();
// Fills the run arguments and folder from the project when empty, and gives the run path's folders
// (settings split at split_chars, then library folders), each once, joined by separator.
std::string FNDBGPREPARERUNPATHLIST(const char* split_chars, const std::string& separator);
void SUBDBGAPPENDUNIQUERUNPATHPART(std::string& list, const std::string& part, const std::string& separator);
void CBDBGONRUNARGSCLICKED(GtkWidget* button, gpointer data);
void CBDBGONBROWSEWORKDIRCLICKED(GtkWidget* button, gpointer entry);

// Panels and toolbar.
void SUBINITDEBUGGERUI();
GtkWidget* FNDBGCREATESMALLTOOLBTN(const char* icon_name, const char* label_text, const char* tooltip_text);
// Style rules for one widget only.
void SUBDBGADDWIDGETCSS(GtkWidget* widget, const std::string& css);
void SUBDBGSETSMALLBTNVISUAL(GtkWidget* button, const char* icon_name, const char* label_text);
void SUBDBGSETSMALLBTNFIXEDCHARS(GtkWidget* button, int chars);
void SUBDBGSETWIDGETFONT(GtkWidget* widget, const char* font_text);
void CBDBGONBOTTOMNOTEBOOKSWITCHPAGE(GtkNotebook* notebook, GtkWidget* page, guint page_num, gpointer data);
