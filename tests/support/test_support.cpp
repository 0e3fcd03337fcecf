/*
 * Helps tests prepare files, drive GTK widgets in their own process and run zunvar as a separate
 * one. In-process clicks and drags go out through XTEST on a second X connection, so PumpEvents or
 * PumpUntil must then run for GTK to receive them. For the separate process, ZvStart fills a
 * ZvProcess; the log mirror in its home shows progress, its window is found by process id, and
 * ZvWaitExit or ZvKill collects its exit. The second X connection is opened on first use and kept,
 * even if it failed, so DISPLAY has to be set before then.
 */
#include "support/test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

// Returns an empty string when the folder cannot be made; RemoveTree ignores that value.
std::string MakeTempDir(const std::string& prefix) {
    std::string tmpl = prefix + "-XXXXXX";
    gchar* dir = g_dir_make_tmp(tmpl.c_str(), nullptr);
    std::string out = dir ? dir : "";
    g_free(dir);
    return out;
}

void RemoveTree(const std::string& path) {
    if (path.empty() || path == "/") return;
    GDir* d = g_dir_open(path.c_str(), 0, nullptr);
    if (d) {
        while (const gchar* name = g_dir_read_name(d)) {
            std::string child = path + "/" + name;
            // G_FILE_TEST_IS_DIR follows links, so a link to a folder needs the second test: the
            // link itself is unlinked and its target's contents stay.
            if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK))
                RemoveTree(child);
            else
                g_unlink(child.c_str());
        }
        g_dir_close(d);
    }
    g_rmdir(path.c_str());
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

std::string ReadFile(const std::string& path, bool* ok) {
    std::ifstream f(path, std::ios::binary);
    // Tells an unreadable file from an empty one, as both return an empty string.
    if (ok) *ok = (bool)f;
    if (!f) return "";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

GtkWidget* FindShownDialog(const std::string& title) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        GtkWidget* w = GTK_WIDGET(t->data);
        const gchar* name = GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) ? gtk_window_get_title(GTK_WINDOW(w)) : nullptr;
        if (name && title == name) found = w;
    }
    g_list_free(tops);
    return found;
}

std::vector<std::string> ColumnTexts(GtkTreeModel* model, int column) {
    std::vector<std::string> out;
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &it, column, &text, -1);
        out.push_back(text ? text : "");
        g_free(text);
    }
    return out;
}

// Handles what is ready and returns without waiting. A source that is always ready, such as a
// repeating idle handler, would keep it from returning.
void PumpEvents() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Handles one event between two checks of pred, and sleeps only when none is pending. The check
// after the loop catches a condition met in the last pass, and makes a zero limit test pred once.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// A program started by a test ends with it, also when the test process crashes or is killed;
// otherwise it would keep the test's X server alive.
static void end_with_the_test(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

ZvProcess ZvStart(const ZvOptions& o) {
    ZvProcess p;
    p.home = o.home.empty() ? MakeTempDir("zunvar-e2e-home") : o.home;
    p.log_mirror = p.home + "/log-mirror.txt";
    std::vector<std::string> argv = {ZUNVAR_BINARY};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    std::vector<char*> cargv;
    // The pointers are taken once argv is complete, since growing it could move the strings.
    for (auto& s : argv) cargv.push_back(const_cast<char*>(s.c_str()));
    cargv.push_back(nullptr);
    // The child's environment is built here: this process's own never changes once it runs.
    TestEnv env = {{"HOME", p.home}, {"ZUNVAR_LOG_MIRROR", p.log_mirror}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
    // Later pairs win, so o.env can replace these defaults; p.log_mirror does not follow such a
    // change.
    env.insert(env.end(), o.env.begin(), o.env.end());
    gchar** envp = g_get_environ();
    for (const auto& kv : env) envp = g_environ_setenv(envp, kv.first.c_str(), kv.second.c_str(), TRUE);
    GPid pid = 0;
    GError* err = nullptr;
    // With G_SPAWN_DO_NOT_REAP_CHILD the process stays our child, so waitpid can fetch its status.
    // end_with_the_test runs in the child before exec, and the signal it sets survives exec.
    if (g_spawn_async(o.cwd.empty() ? nullptr : o.cwd.c_str(), cargv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD,
                      end_with_the_test, nullptr, &pid, &err))
        p.pid = pid;
    else
        ADD_FAILURE() << "cannot start zunvar: " << err->message;
    if (err) g_error_free(err);
    g_strfreev(envp);
    return p;
}

std::string ZvLog(const ZvProcess& p) { return ReadFile(p.log_mirror); }

// Does not block, and remembers the exit, because a process can be waited for only once.
static bool poll_exit(ZvProcess& p) {
    if (p.exited) return true;
    if (p.pid <= 0) {  // never started
        p.exited = true;
        p.exit_code = 127;
        return true;
    }
    int status = 0;
    pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) {
        p.exited = true;
        // A death by signal is reported as shells do, for example 128 + 11 = 139 for SIGSEGV.
        p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return p.exited;
}

bool ZvWaitLog(ZvProcess& p, const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ZvLog(p).find(text) != std::string::npos) return true;
        // The log is read again after the exit, since the text may have been written between the
        // read above and the end of the process.
        if (poll_exit(p)) return ZvLog(p).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

static Display* test_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

// The test binaries do not link XTEST: its calls are looked up when first used.
static void* xtest_symbol(const char* name);

bool TestFakeKeysym(unsigned long keysym, bool press) {
    using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
    static auto fn = (FakeKeyFn)xtest_symbol("XTestFakeKeyEvent");
    Display* d = test_display();
    if (!fn || !d) return false;
    // A keysym becomes a physical key without its modifiers: for a capital letter the caller must
    // hold Shift as well. Code 0 means that the keyboard map has no such key.
    KeyCode code = XKeysymToKeycode(d, (KeySym)keysym);
    bool ok = code != 0 && fn(d, code, press ? True : False, 0) != 0;
    // Waits until the server has handled the request, so that a following PumpEvents can find the
    // event.
    XSync(d, False);
    return ok;
}

static void* xtest_symbol(const char* name) {
    // The library stays loaded, as callers keep the function pointers for good. If it is absent,
    // they return false.
    static void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    return lib ? dlsym(lib, name) : nullptr;
}

bool TestFakePointerMove(int x, int y) {
    using MotionFn = int (*)(Display*, int, int, int, unsigned long);
    static auto fn = (MotionFn)xtest_symbol("XTestFakeMotionEvent");
    Display* d = test_display();
    if (!fn || !d) return false;
    bool ok = fn(d, -1, x, y, 0) != 0;
    XSync(d, False);
    return ok;
}

bool TestFakeButton(unsigned int button, bool press) {
    using ButtonFn = int (*)(Display*, unsigned int, int, unsigned long);
    static auto fn = (ButtonFn)xtest_symbol("XTestFakeButtonEvent");
    Display* d = test_display();
    if (!fn || !d) return false;
    bool ok = fn(d, button, press ? True : False, 0) != 0;
    XSync(d, False);
    return ok;
}

bool TestWidgetScreenPoint(GtkWidget* widget, int x, int y, int* root_x, int* root_y) {
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    GdkWindow* win = top ? gtk_widget_get_window(top) : nullptr;
    int tx = 0, ty = 0, ox = 0, oy = 0;
    // The point goes from widget to top-level coordinates, then by the window's origin to the
    // screen: (5, 5) in a widget at (10, 20), in a window at (100, 50), gives (115, 75). A top
    // level that is not realized has no window, so the call fails.
    if (!win || !gtk_widget_translate_coordinates(widget, top, x, y, &tx, &ty)) return false;
    gdk_window_get_origin(win, &ox, &oy);
    *root_x = ox + tx;
    *root_y = oy + ty;
    return true;
}

bool TestClickWidget(GtkWidget* widget, int x, int y, unsigned int button) {
    int rx = 0, ry = 0;
    if (!TestWidgetScreenPoint(widget, x, y, &rx, &ry) || !TestFakePointerMove(rx, ry)) return false;
    // GTK sees the pointer arrive before the button goes down, and the press before the release.
    PumpEvents();
    bool ok = TestFakeButton(button, true);
    PumpEvents();
    // Sent even if the press failed, so that no button stays down; ok still keeps the earlier
    // failure.
    ok = TestFakeButton(button, false) && ok;
    PumpEvents();
    return ok;
}

bool TestDragWidget(GtkWidget* from, int fx, int fy, GtkWidget* to, int tx, int ty) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    if (!TestWidgetScreenPoint(from, fx, fy, &ax, &ay) || !TestWidgetScreenPoint(to, tx, ty, &bx, &by)) return false;
    if (!TestFakePointerMove(ax, ay)) return false;
    PumpEvents();
    TestFakeButton(1, true);
    PumpEvents();
    // In steps, so that the drag threshold is passed and each move is seen.
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the steps even and makes the last one exact: over 100
        // pixels, step 1 is 8 and step 12 is 100.
        TestFakePointerMove(ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps);
        // A condition that is never true turns this into a pause that still handles events.
        PumpUntil([] { return false; }, std::chrono::milliseconds(15));
    }
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    bool ok = TestFakeButton(1, false);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    return ok;
}

// The window under the pointer once it rests at (x, y) of widget, with the point in that window's
// coordinates; null when the point does not reach widget (a layout still settling moves it).
static GdkWindow* window_of_widget_at(GtkWidget* widget, int x, int y, int* rx, int* ry, int* wx, int* wy) {
    if (!TestWidgetScreenPoint(widget, x, y, rx, ry) || !TestFakePointerMove(*rx, *ry)) return nullptr;
    PumpEvents();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    GdkWindow* win = gdk_device_get_window_at_position(pointer, wx, wy);
    gpointer owner = nullptr;
    if (win) gdk_window_get_user_data(win, &owner);
    // The window may belong to an inner child of widget, which counts; an unrelated one that
    // covers widget does not.
    bool ours = owner && GTK_IS_WIDGET(owner) &&
                (owner == widget || gtk_widget_is_ancestor(GTK_WIDGET(owner), widget));
    return ours ? win : nullptr;
}

GtkWidget* TestPopUpMenuAt(GtkWidget* widget, int x, int y) {
    int rx = 0, ry = 0, wx = 0, wy = 0;
    GdkWindow* win = nullptr;
    // Each try moves the pointer again, so a widget that is still being laid out is met at its new
    // place.
    PumpUntil([&] { return (win = window_of_widget_at(widget, x, y, &rx, &ry, &wx, &wy)) != nullptr; },
              std::chrono::seconds(3));
    if (!win) return nullptr;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    // The press the X server would send for a right click there, through GTK's own dispatch.
    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference to the window, so the event needs its own.
    ev->button.window = GDK_WINDOW(g_object_ref(win));
    ev->button.button = 3;
    ev->button.x = wx;
    ev->button.y = wy;
    ev->button.x_root = rx;
    ev->button.y_root = ry;
    ev->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(ev, pointer);
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    PumpEvents();
    // An open menu holds the GTK grab; that is how it is found without knowing who made it.
    GtkWidget* grab = gtk_grab_get_current();
    return grab && GTK_IS_MENU(grab) && gtk_widget_get_mapped(grab) ? grab : nullptr;
}

// Drops the underscores that mark mnemonics, so "_Open" compares as "Open".
static std::string plain_label(GtkWidget* item) {
    const char* label = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
    std::string out;
    for (const char* p = label ? label : ""; *p; ++p)
        if (*p != '_') out += *p;
    return out;
}

GtkWidget* TestFindMenuItem(GtkWidget* menu, const std::string& label) {
    GtkWidget* found = nullptr;
    GList* kids = menu ? gtk_container_get_children(GTK_CONTAINER(menu)) : nullptr;
    for (GList* k = kids; k && !found; k = k->next) {
        GtkWidget* item = GTK_WIDGET(k->data);
        std::string text = plain_label(item);
        // "Copy" matches "Copy (Ctrl+C)" but not "Copy Path". The search goes depth first in menu
        // order, and the first match ends it.
        if (text == label || text.rfind(label + " (", 0) == 0) found = item;  // a key binding may follow
        else if (GTK_IS_MENU_ITEM(item) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
            found = TestFindMenuItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)), label);
    }
    g_list_free(kids);
    return found;
}

std::vector<std::string> TestMenuLabels(GtkWidget* menu) {
    std::vector<std::string> out;
    GList* kids = menu ? gtk_container_get_children(GTK_CONTAINER(menu)) : nullptr;
    for (GList* k = kids; k; k = k->next)
        out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(k->data) ? "-" : plain_label(GTK_WIDGET(k->data)));
    g_list_free(kids);
    return out;
}

bool TestActivateMenuItem(GtkWidget* menu, GtkWidget* item) {
    if (!menu || !item || !gtk_widget_is_sensitive(item)) return false;
    // The chosen action may destroy the menu, so a reference keeps the object alive until the call
    // returns.
    g_object_ref(menu);
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), item, TRUE);
    g_object_unref(menu);
    PumpEvents();
    return true;
}

bool TestChooseFromMenu(GtkWidget* widget, int x, int y, const std::string& label) {
    GtkWidget* menu = TestPopUpMenuAt(widget, x, y);
    GtkWidget* item = TestFindMenuItem(menu, label);
    if (!item) {
        // Closes the menu so that its grab does not catch the next input.
        if (menu) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        PumpEvents();
        return false;
    }
    return TestActivateMenuItem(menu, item);
}

static unsigned long find_window_by_pid(Display* d, Window w, long pid, Atom pid_atom, Atom name_atom) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        // Xlib delivers 32-bit property items as longs, which take 8 bytes on 64-bit Linux, so the
        // value is read as unsigned long.
        long got = n ? (long)*(unsigned long*)data : -1;
        XFree(data);
        XWindowAttributes attr;
        if (got == pid && XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) {
            // GTK also tags its hidden leader window; the main window has a title.
            unsigned char* title = nullptr;
            unsigned long tn = 0;
            if (XGetWindowProperty(d, w, name_atom, 0, 256, False, AnyPropertyType, &type, &format, &tn, &after,
                                   &title) == Success &&
                title) {
                XFree(title);
                if (tn > 0) return w;
            }
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    unsigned long found = 0;
    // Goes down the whole tree, since a window manager may put the program's window inside a frame
    // of its own.
    for (unsigned int i = 0; i < count && !found; ++i) found = find_window_by_pid(d, children[i], pid, pid_atom, name_atom);
    if (children) XFree(children);
    return found;
}

unsigned long ZvFindWindow(const ZvProcess& p, std::chrono::milliseconds limit) {
    Display* d = test_display();
    if (!d) return 0;
    Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom name_atom = XInternAtom(d, "_NET_WM_NAME", False);
    auto end = std::chrono::steady_clock::now() + limit;
    // Runs the search at least once, even with a zero limit.
    do {
        unsigned long w = find_window_by_pid(d, DefaultRootWindow(d), p.pid, pid_atom, name_atom);
        if (w) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

static bool run_xdotool(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>("xdotool")};
    for (auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    gint status = -1;
    // A null environment means this process's own, which carries DISPLAY. True needs both a start
    // and an exit status of 0.
    return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                        &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

bool ZvSendKeys(ZvProcess& p, const std::vector<std::string>& keys) {
    unsigned long w = ZvFindWindow(p);
    if (!w) return false;
    std::string win = std::to_string(w);
    // Keys go to the window with the focus, so it is set first; --sync waits until that has
    // happened.
    run_xdotool({"windowfocus", "--sync", win});
    std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    return run_xdotool(args);
}

bool ZvTypeText(ZvProcess& p, const std::string& text) {
    unsigned long w = ZvFindWindow(p);
    if (!w) return false;
    run_xdotool({"windowfocus", "--sync", std::to_string(w)});
    return run_xdotool({"type", "--delay", "30", text});
}

bool ZvCloseWindow(ZvProcess& p) {
    Display* d = test_display();
    unsigned long w = ZvFindWindow(p);
    if (!d || !w) return false;
    // This is the request a window manager sends for the close button, so the program can still
    // ask or refuse. True means only that it was sent; ZvWaitExit tells whether the program ended.
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
    return true;
}

bool ZvWaitExit(ZvProcess& p, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (poll_exit(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A program that outlives the limit is killed, so it is not left running, and exit_code
    // becomes -9.
    ZvKill(p);
    return false;
}

void ZvKill(ZvProcess& p) {
    if (p.pid <= 0 || p.exited) return;
    kill(p.pid, SIGKILL);
    int status = 0;
    waitpid(p.pid, &status, 0);
    p.exited = true;
    // Differs from 128 + 9 = 137, which poll_exit gives when something else sent SIGKILL.
    p.exit_code = -9;
}

bool ZvWindowGeometry(const ZvProcess& p, int* w, int* h) {
    Display* d = test_display();
    unsigned long win = ZvFindWindow(p);
    if (!d || !win) return false;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d, win, &attr)) return false;
    *w = attr.width;
    *h = attr.height;
    return true;
}

std::string ZvWindowTitle(const ZvProcess& p) {
    Display* d = test_display();
    unsigned long win = ZvFindWindow(p);
    if (!d || !win) return "";
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Atom name_atom = XInternAtom(d, "_NET_WM_NAME", False);
    // The length counts 32-bit units, so up to 4096 bytes of title are read; n is the number of
    // bytes for an 8-bit property.
    if (XGetWindowProperty(d, win, name_atom, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after, &data) !=
            Success ||
        !data)
        return "";
    std::string title((char*)data, n);
    XFree(data);
    return title;
}

std::string TestHexBytes(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // As unsigned char, 0xE9 is 233 and gives "e9"; a negative value would index outside digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
