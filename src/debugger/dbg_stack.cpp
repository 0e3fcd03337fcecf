// Call stack and registers: the frame list with the automatic choice of a frame that has a
// source file, and register rows in hex and decimal with changed values marked.
#include <cmath>
#include <cstring>
#include <vector>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

int mi_int(const std::string& group, const char* key) {
    return (int)std::lround(atof(FNDBGEXTRACTMIVAL(group, key).c_str()));
}

// Paths from GDB get uniform slashes here, so both the file-name split and the stored path work on
// one form.
std::string mi_path(const std::string& group, const char* key) {
    return FNNORMALIZESLASHES(FNDBGMITEXT(group, key));
}

// Selects the first outer frame with a line and an existing source file, when the innermost has no line.
void select_frame_with_source() {
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.STACKSTORE);
    GtkTreeIter it;
    // Rows stand in GDB's order, innermost frame first, so the first row decides whether anything
    // must be done. Column 6 holds the number behind the text of column 3, with 0 for a frame
    // without a line.
    if (!gtk_tree_model_get_iter_first(model, &it)) return;
    int line = 0;
    gtk_tree_model_get(model, &it, 6, &line, -1);
    if (line > 0) return;
    while (gtk_tree_model_iter_next(model, &it)) {
        int level = 0;
        gtk_tree_model_get(model, &it, 0, &level, 6, &line, -1);
        std::string path = FNDBGMODELTEXT(model, &it, 5);
        // A frame qualifies only when all three hold: a line above 0, a path, and a file that
        // exists on this machine. Library frames fail on the path, and code built elsewhere fails
        // on the last test.
        if (line <= 0 || path.empty() || !FNFSFILEEXISTS(FNDBGUTF8TOOSPATH(path))) continue;
        // The order matters: GDB lists the variables of the selected frame, so the selection has
        // to be sent before the variables are asked for.
        SUBDBGSENDCOMMAND("-stack-select-frame " + std::to_string(level));
        G_TDBG.LOCALSSIGNATURE.clear();
        SUBDBGSENDCOMMAND("-stack-list-variables --no-values");
        SUBDBGHIGHLIGHTLOCATION(path, line);
        return;
    }
}

void add_register_placeholder() {
    GtkTreeIter it;
    gtk_list_store_append(G_TDBG.REGSSTORE, &it);
    // Register number -1 in column 4 keeps this row out of the value updates, which skip negative
    // numbers.
    gtk_list_store_set(G_TDBG.REGSSTORE, &it, 0, FNLANGSTR("DBG_WAIT_FOR_START", "Waiting for start...").c_str(), 1, "",
                       2, "", 3, nullptr, 4, -1, -1);
}

}  // namespace

void SUBDBGCLEARCALLSTACKVIEW() {
    if (G_TDBG.STACKSTORE) gtk_list_store_clear(G_TDBG.STACKSTORE);
}

// The old rows go even when the answer holds no stack, so frames of an earlier stop do not stay on
// view.
void SUBDBGONSTACKFRAMESLISTED(const std::string& line) {
    if (!G_TDBG.STACKSTORE) return;
    gtk_list_store_clear(G_TDBG.STACKSTORE);
    size_t at = line.find("stack=[");
    if (at == std::string::npos) return;
    at += strlen("stack=[");
    for (size_t f = line.find("frame={", at); f != std::string::npos; f = line.find("frame={", at)) {
        // The tuple starts at its brace: "frame=" has six characters, so f + 6 is the "{" itself.
        // The search then goes on from the tuple's end, which keeps fields of one frame from being
        // read as part of the next.
        size_t open = f + strlen("frame=");
        size_t end = FNDBGMITUPLEEND(line, open);
        std::string group = line.substr(open, end - open);
        at = end;
        std::string path = mi_path(group, "fullname");
        if (path.empty()) path = mi_path(group, "file");
        // A frame without source shows the name of the library in "from", but only in column 2.
        // Column 5 stays empty, so the frame choice and anything else that needs a source path
        // passes it by.
        std::string file = FNEXTRACTFILENAME(path.empty() ? mi_path(group, "from") : path);
        std::string func = FNDBGMITEXT(group, "func");
        int line_no = mi_int(group, "line");
        GtkTreeIter it;
        gtk_list_store_append(G_TDBG.STACKSTORE, &it);
        // The pointers come from temporaries, which live until this whole call has ended. A line
        // of 0 is shown as blank text in column 3 but kept as a number in column 6.
        gtk_list_store_set(G_TDBG.STACKSTORE, &it, 0, mi_int(group, "level"), 1, func.empty() ? "??" : func.c_str(),
                           2, file.c_str(), 3, line_no >= 1 ? std::to_string(line_no).c_str() : "", 4,
                           FNDBGEXTRACTMIVAL(group, "addr").c_str(), 5, path.c_str(), 6, line_no, -1);
    }
    // This runs after all rows are in, because the choice walks the finished list.
    select_frame_with_source();
}

// Two depths of reset: the values always go, so the next ones count as first values and are not
// marked as changed. The names and their numbering go only with forget_names. State is reset
// before the store is tested, so it also works while the page does not exist.
void SUBDBGCLEARREGISTERSVIEW(bool forget_names) {
    G_TDBG.REGVALUESSEEN = false;
    for (auto& v : G_TDBG.REGPREVVALUES) v.clear();
    if (forget_names) {
        for (auto& n : G_TDBG.REGNAMES) n.clear();
        G_TDBG.REGCOUNT = -1;
        G_TDBG.REGNAMESLOADED = false;
    }
    if (!G_TDBG.REGSSTORE) return;
    gtk_list_store_clear(G_TDBG.REGSSTORE);
    add_register_placeholder();
}

// A name's position in the list is its register number, so empty names must keep their place. For
// ["eax","","ecx"], eax is 0, number 1 stays empty and ecx is 2. REGCOUNT then holds 2, the
// highest number with a name rather than a count, and -1 means there is none.
void SUBDBGONREGISTERNAMESLISTED(const std::string& line) {
    size_t at = line.find("register-names=[");
    if (at == std::string::npos) return;
    for (auto& n : G_TDBG.REGNAMES) n.clear();
    G_TDBG.REGCOUNT = -1;
    at += strlen("register-names=[");
    for (int number = 0; number < DBG_REGISTER_CAPACITY; ++number) {
        size_t open = line.find('"', at);
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) break;
        G_TDBG.REGNAMES[number] = line.substr(open + 1, close - open - 1);
        if (!G_TDBG.REGNAMES[number].empty()) G_TDBG.REGCOUNT = number;
        at = close + 1;
    }
    G_TDBG.REGNAMESLOADED = true;
    // The rows were made from the old names, so the next values answer has to build them anew.
    G_TDBG.REGVALUESSEEN = false;
}

// Takes "0x" and at most 16 digits, 18 characters in all, which is what fits in 64 bits; other
// text, such as a vector register's braces, gives an empty string. "0x1f" becomes 1 * 16 + 15 =
// 31. The result is unsigned.
std::string FNDBGREGISTERDECIMAL(const std::string& value) {
    std::string v = FNTRIMWHITE(value);
    if (v.size() < 3 || v.size() > 18 || v[0] != '0' || (v[1] != 'x' && v[1] != 'X')) return "";
    uint64_t n = 0;
    for (size_t i = 2; i < v.size() && isxdigit((unsigned char)v[i]); ++i) n = n * 16 + g_ascii_xdigit_value(v[i]);
    return std::to_string(n);
}

void SUBDBGONREGISTERVALUESLISTED(const std::string& line) {
    // Rows are built from the names, so values that arrive before them are dropped.
    if (!G_TDBG.REGSSTORE || !G_TDBG.REGNAMESLOADED) return;
    size_t at = line.find("register-values=[");
    if (at == std::string::npos) return;
    GtkListStore* store = G_TDBG.REGSSTORE;
    // Rows are built once and then updated in place, until a reset or a new name list clears
    // REGVALUESSEEN.
    if (!G_TDBG.REGVALUESSEEN) {
        gtk_list_store_clear(store);
        for (int n = 0; n <= G_TDBG.REGCOUNT && n < DBG_REGISTER_CAPACITY; ++n) {
            if (G_TDBG.REGNAMES[n].empty()) continue;
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, G_TDBG.REGNAMES[n].c_str(), 1, "", 2, "", 3, nullptr, 4, n, -1);
        }
        G_TDBG.REGVALUESSEEN = true;
    }
    std::vector<std::string> values(DBG_REGISTER_CAPACITY);
    // Tells a register that is absent from this answer from one whose value is empty text.
    std::vector<bool> seen(DBG_REGISTER_CAPACITY);
    at += strlen("register-values=[");
    for (size_t open = line.find('{', at); open != std::string::npos; open = line.find('{', at)) {
        size_t end = FNDBGMITUPLEEND(line, open);
        std::string group = line.substr(open, end - open);
        at = end;
        int n = mi_int(group, "number");
        if (n < 0 || n >= DBG_REGISTER_CAPACITY) continue;
        values[n] = FNDBGMITEXT(group, "value");
        seen[n] = true;
    }
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it); ok;
         ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it)) {
        int n = -1;
        gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 4, &n, -1);
        // A register that was not reported keeps its row and its previous value as they are.
        if (n < 0 || n >= DBG_REGISTER_CAPACITY || !seen[n]) continue;
        std::string& prev = G_TDBG.REGPREVVALUES[n];
        // An empty previous value means nothing to compare with. With "0x1", "0x2", "0x2" at three
        // stops, only the second is coloured; the third passes nullptr, which takes the colour off
        // again.
        bool changed = !prev.empty() && prev != values[n];
        gtk_list_store_set(store, &it, 1, values[n].c_str(), 2, FNDBGREGISTERDECIMAL(values[n]).c_str(), 3,
                           changed ? DBG_CHANGED_COLOUR : nullptr, -1);
        prev = values[n];
    }
}
