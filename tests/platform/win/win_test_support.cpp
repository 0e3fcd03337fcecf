#include "win_test_support.h"

#include <thread>

// The local static is built on first use, so hooks and tests share one record whatever the order
// of initialization.
TRECORDER& recorder() {
    static TRECORDER r;
    return r;
}

void install_recording_hooks() {
    TRECORDER& r = recorder();
    {
        // The lock is held only while the record is emptied and is released before the hooks are
        // installed.
        std::lock_guard<std::mutex> hold(r.LOCK);
        r.POSTED.clear();
        r.ROWS.clear();
        r.LOGS.clear();
        r.GDBLINES.clear();
        r.PUMPS = 0;
    }
    TWINHOOKS h;
    // Work can be posted from a thread other than the one serving the queue, so the push takes the
    // lock.
    h.POST = [](std::function<void()> fn) {
        std::lock_guard<std::mutex> hold(recorder().LOCK);
        recorder().POSTED.push_back(std::move(fn));
    };
    h.BUILDLINE = [](const std::string& text, int kind) { recorder().ROWS.push_back({text, kind}); };
    h.LOG = [](const std::string& text) { recorder().LOGS.push_back(text); };
    h.PUMP = [] { ++recorder().PUMPS; };
    // Returning the English text keeps expected messages independent of any language file.
    h.LANGTEXT = [](const char*, const char* english) { return std::string(english); };
    h.GDBLINE = [](const std::string& line) { recorder().GDBLINES.push_back(line); };
    SUBWINSETHOOKS(h);
}

bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> hold(recorder().LOCK);
            if (!recorder().POSTED.empty()) {
                // The function is moved out and the lock released before it runs. If it posts
                // again, the POST hook takes the same non-recursive mutex and would otherwise
                // deadlock.
                fn = std::move(recorder().POSTED.front());
                recorder().POSTED.pop_front();
            }
        }
        if (fn) {
            fn();
            // The queue is drained before done() is asked, so the condition sees the effects of
            // everything posted so far.
            continue;
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string standin(const char* name) { return FNWINEXEDIR() + "/" + name + ".exe"; }

std::string fresh_dir(const std::string& name_part) {
    static int serial = 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::string base = FNWINUTF8(tmp);
    for (char& c : base)
        if (c == '\\') c = '/';
    if (!base.empty() && base.back() == '/') base.pop_back();
    // Process id and serial keep folders of parallel and repeated runs apart: process 4321 asking
    // first with "_100%" gets a name ending in "zv4321_1_100%".
    std::string dir = base + "/zv" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) + name_part;
    FNWINMAKEDIRS(dir);
    return dir;
}

std::string read_file(const std::string& path) {
    // Write sharing lets a test read a report its child still has open. A missing file and an
    // empty one both give "".
    HANDLE h = CreateFileW(FNWINWIDE(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
    // An existing file is emptied first; a short write counts as failure.
    HANDLE h = CreateFileW(FNWINWIDE(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr) && put == bytes.size();
    CloseHandle(h);
    return ok;
}

std::vector<std::string> row_texts() {
    std::vector<std::string> out;
    for (const auto& r : recorder().ROWS) out.push_back(r.first);
    return out;
}
