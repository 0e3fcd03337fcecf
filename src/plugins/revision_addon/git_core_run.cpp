// Git plug-in: running git once and reading what it printed, and text from the system made UTF-8.
// The POSIX form starts git through GLib in a session of its own; the Windows form through the layer.
#include "plugins/common/plugin_common.h"
#include "plugins/revision_addon/git_core.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/win32_layer.h"
#else
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

bool FNGITSPLITWORDS(const std::string& text, std::vector<std::string>& words) { return FNGITSPLITWINWORDS(text, words); }

int64_t FNGITEXECSYNCRAW(const std::string& git_path, const std::string& work_dir, const std::vector<std::string>& args,
                         std::string& output, bool convert) {
    output.clear();
    std::vector<std::string> argv;
    if (!FNGITBUILDARGV(git_path, args, argv)) return -1;
    // A folder that went away must not become the IDE's own folder: "clean" would act there.
    TWINARGVRESULT r = FNWINRUNARGVMERGED(argv, FNWINBACKSLASHES(FNGITTRIM(work_dir)), {{"GIT_TERMINAL_PROMPT", "0"}});
    if (r.LAUNCHFAILED) return -1;
    output = r.OUTPUT;
    if (convert && !output.empty()) output = FNPLGOSTOUTF8STR(output);
    return r.EXITCODE;
}

std::string FNPLGOSTOUTF8STR(const std::string& text) {
    if (text.empty() || FNWINISVALIDUTF8(text)) return text;
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), nullptr, 0);
    if (n > 0) {
        std::wstring wide((size_t)n, L'\0');
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), (int)text.size(), &wide[0], n) == n)
            return FNWINUTF8(wide);
    }
    return FNGITKEEPTEXTBYTES(text);
}

#else

namespace {

// Runs in the child between fork and exec: async-signal-safe calls only. A new session has no
// controlling terminal, so nothing git or ssh starts can ask on one.
void child_setup(gpointer) {
    setsid();
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &sa, nullptr);
}

void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buf[8192];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
                continue;
            }
            close(fds[i].fd);
            fds[i].fd = -1;
            --open_count;
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
}

}  // namespace

bool FNGITSPLITWORDS(const std::string& text, std::vector<std::string>& words) {
    words.clear();
    gchar** argv = nullptr;
    gint argc = 0;
    if (!g_shell_parse_argv(text.c_str(), &argc, &argv, nullptr)) return false;
    for (gint i = 0; i < argc; ++i) words.push_back(argv[i]);
    g_strfreev(argv);
    return true;
}

int64_t FNGITEXECSYNCRAW(const std::string& git_path, const std::string& work_dir, const std::vector<std::string>& args,
                         std::string& output, bool convert) {
    output.clear();
    std::vector<std::string> argv;
    if (!FNGITBUILDARGV(git_path, args, argv)) return -1;

    std::string dir = FNPLGTONATIVEPATH(FNGITTRIM(work_dir));
    // A folder that went away must not become the program's own folder: "clean" would act there.
    if (!dir.empty() && !FNGITISFOLDER(dir)) return -1;

    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    gchar** envp = g_get_environ();
    envp = g_environ_setenv(envp, "GIT_TERMINAL_PROMPT", "0", TRUE);
    int flags = G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD;
    if (argv[0].find('/') == std::string::npos) flags |= G_SPAWN_SEARCH_PATH;
    GPid pid = 0;
    gint out_fd = -1, err_fd = -1;
    gboolean ok = g_spawn_async_with_pipes(dir.empty() ? nullptr : dir.c_str(), cargv.data(), envp, (GSpawnFlags)flags,
                                           child_setup, nullptr, &pid, nullptr, &out_fd, &err_fd, nullptr);
    g_strfreev(envp);
    if (!ok) return -1;
    // Both pipes are drained together (file contents may hold NUL bytes), then the child is reaped.
    std::string err;
    read_both(out_fd, output, err_fd, err);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    g_spawn_close_pid(pid);
    if (!err.empty()) {
        if (!output.empty() && output.back() != '\n') output += '\n';
        output += err;
    }
    if (convert && !output.empty()) output = FNPLGOSTOUTF8STR(output);
    if (waited < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1;
}

std::string FNPLGOSTOUTF8STR(const std::string& text) {
    if (text.empty() || g_utf8_validate(text.data(), (gssize)text.size(), nullptr)) return text;
    gsize written = 0;
    gchar* conv = g_locale_to_utf8(text.data(), (gssize)text.size(), nullptr, &written, nullptr);
    if (conv) {
        std::string out(conv, written);
        g_free(conv);
        if (g_utf8_validate(out.data(), (gssize)out.size(), nullptr)) return out;
    }
    return FNGITKEEPTEXTBYTES(text);
}

#endif
