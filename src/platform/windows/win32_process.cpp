// The compiler on a pipe and the run thread with its console batch.
#include "platform/windows/win32_private.h"
#include "platform/windows/win_portable.h"
#include "project/project_builder.h"

using namespace win32_private;

static void build_line(const std::string& text, int kind) {
    if (hooks().BUILDLINE) hooks().BUILDLINE(text, kind);
}

static void pump() {
    if (hooks().PUMP) hooks().PUMP();
}

static void list_raw_line(const std::string& line) {
    if (!line.empty()) build_line(FNWINDECODEOEMOUTPUT(line), 0);
}

bool FNRUNCOMPILERPIPE(const std::string& compiler, const TCOMMANDLINE& args) {
    build_line("> " + FNWINCOMPILERECHO(compiler, args.TEXT), 0);
    pump();
    if (!args.VALID) {
        build_line(FNWINTEXTFMT1("BLD_ERR_BAD_OPTIONS", "Error: options cannot be split into words: %1", args.ERROR), 1);
        return false;
    }
    HANDLE rd = nullptr, wr = nullptr;
    if (!make_pipe(rd, wr, PARENT_READS)) return false;
    TSTART s;
    s.COMMANDLINE = FNWINQUOTEARG(FNWINBACKSLASHES(compiler));
    if (!args.ARGV.empty()) s.COMMANDLINE += " " + FNWINJOINARGV(args.ARGV);
    PROCESS_INFORMATION pi;
    HANDLE no_input = nullptr;
    // The writing end is closed at once, so the pipe ends when the compiler and its heirs have ended.
    bool started = start_piped_process(s, no_input, wr, pi);
    if (!started) {
        build_line(FNWINTEXTFMT1("BLD_ERR_START_COMPILER", "Error: failed to launch compiler (%1).", compiler), 1);
        close_handle(rd);
        return false;
    }
    // The GUI is served after every chunk and while the compiler is silent.
    std::string buffer;
    read_pipe_chunks(rd, pi.hProcess, pump, nullptr, [&](const std::string& chunk) {
        SUBSPLITPIPECHUNKTOLINES(buffer, chunk, false, list_raw_line);
        pump();
    });
    SUBSPLITPIPECHUNKTOLINES(buffer, "", true, list_raw_line);
    bool ok = FNWAITCHILDEXITOK(pi.hProcess);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    close_handle(rd);
    return ok;
}

// ---------------------------------------------------------------------------
// The run thread

static std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

static std::string folder_of(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    size_t cut = p.rfind('/');
    return cut == std::string::npos ? "" : p.substr(0, cut);
}

static std::string working_folder(const TRUNREQUEST& r) {
    std::string wd = trim_blanks(r.WORKDIR);
    return wd.empty() ? folder_of(r.EXEPATH) : wd;
}

// Set once at shut-down: run threads stop waiting for their programs, which go on by themselves.
static HANDLE stop_event() {
    static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void SUBWINSTOPRUNWAITS() { SetEvent(stop_event()); }

// True when the program ended, false when shut-down came first.
static bool wait_process(const PROCESS_INFORMATION& pi) {
    HANDLE both[2] = {pi.hProcess, stop_event()};
    bool ended = WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ended;
}

static bool run_direct(const TRUNREQUEST& r) {
    SUBWAITFORFILE(r.EXEPATH);
    TSTART s;
    s.COMMANDLINE = FNWINQUOTEARG(FNWINBACKSLASHES(r.EXEPATH));
    std::string args = trim_blanks(r.ARGS);
    if (!args.empty()) s.COMMANDLINE += " " + args;
    s.WORKDIR = working_folder(r);
    std::wstring env;
    if (!r.SEARCHPATH.empty()) {
        env = environment_with_path_prefix(FNWINBACKSLASHES(r.SEARCHPATH));
        s.ENVIRONMENT = &env;
    }
    PROCESS_INFORMATION pi;
    return !start_process(s, pi) || wait_process(pi);
}

// UTF-8 to the OEM code page of batch files; false when a character has no place in it.
static bool to_oem(const std::string& utf8, std::string& out) {
    std::wstring w = FNWINWIDE(utf8);
    out.clear();
    if (w.empty()) return true;
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    out.assign((size_t)n, '\0');
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, w.data(), (int)w.size(), &out[0], n, nullptr, &lossy);
    return !lossy;
}

static bool write_new_file(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(FNWINWIDE(FNWINBACKSLASHES(path)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr) && put == bytes.size();
    return CloseHandle(h) && ok;
}

static const char* const BATCH_NAME = "make_zunvar1221.cmd";

bool SUBRUNINCONSOLEBATCH(TRUNREQUEST* request) {
    if (!request) return true;
    const TRUNREQUEST& r = *request;
    std::string exe_dir = folder_of(r.EXEPATH);
    // An executable without a folder part is in the current folder.
    std::string batch_dir = exe_dir.empty() ? FNWINCURRENTDIR() : exe_dir;
    std::string batch = FNWINBACKSLASHES(batch_dir + "/" + BATCH_NAME);
    if (FNWINFILEEXISTS(batch)) FNWINREMOVEFILE(batch);
    TWINBATCHINPUT in;
    in.SEARCHPATH = FNWINBACKSLASHES(r.SEARCHPATH);
    in.WORKDIR = FNWINBACKSLASHES(working_folder(r));
    in.EXEPATH = FNWINBACKSLASHES(r.EXEPATH);
    in.ARGS = trim_blanks(r.ARGS);
    std::string rows, oem;
    if (!FNWINBATCHROWS(in, rows) || !to_oem(rows, oem)) {
        log_later(FNWINTEXTFMT1("BLD_LOG_BATCH_UNFIT",
                                "Error: the console batch cannot hold the run of %1 (a character outside the console "
                                "code page, or a line break); the program was not started.",
                                r.EXEPATH));
        return true;
    }
    if (!write_new_file(batch, FNWINBATCHFINISH(oem))) return true;
    SUBWAITFORFILE(r.EXEPATH);
    SUBWAITFORFILE(batch);
    // The interpreter runs the batch by its bare name in its folder, so no path passes through its parsing;
    // the IDE has no console, so it opens a new one. The batch goes when the interpreter has ended.
    std::string comspec = FNWINGETENV("COMSPEC");
    if (comspec.empty()) comspec = "cmd.exe";
    TSTART s;
    s.COMMANDLINE = FNWINQUOTEARG(comspec) + " /C " + BATCH_NAME;
    s.WORKDIR = batch_dir;
    s.FLAGS = CREATE_NEW_CONSOLE;
    PROCESS_INFORMATION pi;
    // At shut-down the batch is left to its console; the next run replaces it.
    if (start_process(s, pi) && !wait_process(pi)) return false;
    FNWINREMOVEFILE(batch);
    return true;
}

void SUBSTARTEXETHREAD(TRUNREQUEST* request) {
    if (!request) return;
    bool ended = !request->ISGUI || request->KEEPCONSOLEOPEN ? SUBRUNINCONSOLEBATCH(request) : run_direct(*request);
    // A program still running keeps its files.
    if (ended && !request->EXTRATEMPFILE.empty() && FNWINFILEEXISTS(request->EXTRATEMPFILE))
        FNWINREMOVEFILE(request->EXTRATEMPFILE);
    if (ended && request->DELETEEXE && FNWINFILEEXISTS(request->EXEPATH)) FNWINREMOVEFILE(request->EXEPATH);
    delete request;
}
