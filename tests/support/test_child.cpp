// Child processes of a test binary, started with their own environment vector.
#include <glib.h>

#include <cstdio>
#include <map>

#include "support/test_process.h"
#include "support/test_support.h"

// A static inside a function is made on first use, so TestChildFunction objects in other source
// files can register during static initialisation, whatever their order.
static std::map<std::string, std::string (*)()>& child_functions() {
    static std::map<std::string, std::string (*)()> table;
    return table;
}

TestChildFunction::TestChildFunction(const char* name, std::string (*fn)()) { child_functions()[name] = fn; }

int TestRunChildFunction(const char* name) {
    auto it = child_functions().find(name);
    if (it == child_functions().end()) {
        fprintf(stderr, "test: no child function %s\n", name);
        return 2;
    }
    std::string out = it->second();
    fwrite(out.data(), 1, out.size(), stdout);
    // Output is flushed here so that a failed write shows in the exit code: 0 for success, 1 for
    // this, 2 for an unknown name.
    return fflush(stdout) == 0 ? 0 : 1;
}

// Runs this binary with args and this process's environment plus env; out receives its standard
// output when given, otherwise the child writes to ours. True when it ran and exited with 0.
static bool run_self(const std::vector<std::string>& args, const TestEnv& env, std::string* out) {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return false;
    std::vector<char*> argv = {exe};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar** envp = g_environ_setenv(g_get_environ(), kChildMarker, "1", TRUE);
    // Applied after the marker and with overwrite on, so a pair in env replaces an inherited value
    // of the same name. g_environ_setenv consumes the array it gets, so the result must be kept.
    for (const auto& kv : env) envp = g_environ_setenv(envp, kv.first.c_str(), kv.second.c_str(), TRUE);
    gchar* captured = nullptr;
    gint status = -1;
    GError* err = nullptr;
    gboolean ran = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr,
                                out ? &captured : nullptr, nullptr, &status, &err);
    if (!ran) ADD_FAILURE() << "cannot start " << exe << ": " << (err ? err->message : "");
    if (err) g_error_free(err);
    // captured is read as a C string, so the result ends at the first zero byte.
    if (out) *out = captured ? captured : "";
    g_free(captured);
    g_strfreev(envp);
    g_free(exe);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

std::string RunChildFunction(const char* name, const TestEnv& env) {
    std::string out;
    EXPECT_TRUE(run_self({std::string(kChildFunctionFlag) + name}, env, &out)) << "child function " << name;
    return out;
}

bool RerunInChild(const TestEnv& env) {
    // The child runs the same test and gets false here, so it goes on with the body; the parent
    // gets true and leaves the body to the child. Without the marker each child would start
    // another.
    if (getenv(kChildMarker)) return false;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
    EXPECT_TRUE(run_self({filter}, env, nullptr)) << "the run in a child process failed";
    return true;
}
