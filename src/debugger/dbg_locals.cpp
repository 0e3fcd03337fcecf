// Locals inspector: variable objects of the selected frame's locals, their members and updates,
// value assignment, and the naming functions that turn FreeBASIC notation into GDB expressions.
#include <cstring>
#include <vector>

#include "debugger/dbg_core.h"
#include "debugger/dbg_inspect.h"
#include "debugger/dbg_inspect_private.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool contains(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// GDB lists the access sections of a class as child objects of their own; they are neither members
// nor part of an expression.
bool is_section(const std::string& s) { return s == "public" || s == "private" || s == "protected"; }

// The names of the last "-stack-list-variables" answer, as the view lists them.
std::vector<std::string> g_listed_locals;

// The colours mark what the latest update changed, so the old ones go before each update. Both
// trees are reset because the update covers the objects of both.
void reset_both_stores() {
    if (G_TDBG.INSPECTSTORE) SUBDBGRESETTREEHIGHLIGHTCOLORS(nullptr, G_TDBG.INSPECTSTORE);
    if (G_TDBG.WATCHSTORE) SUBDBGRESETTREEHIGHLIGHTCOLORS(nullptr, G_TDBG.WATCHSTORE);
}

void send_update() {
    reset_both_stores();
    SUBDBGSENDCOMMAND("-var-update --all-values *");
}

// Queues the text decoding of a top-level local by its type.
void queue_local_text(const std::string& name, const std::string& type) {
    if (!G_TDBG.DECODEFBSTRINGS) return;
    // A kind of -1 means the type holds no text, and nothing is queued.
    int kind = FNDBGFBSTRINGKIND(FNASCIIUPPER(type));
    if (kind >= 0) SUBDBGQUEUEFBSTRINGRESOLVE(name, kind);
}

// Queues every text local again at a stop, because "-var-update" reports only changed objects and
// a string's characters can change while its descriptor stays the same.
void queue_top_level_texts() {
    if (!G_TDBG.DECODEFBSTRINGS || !G_TDBG.INSPECTSTORE) return;
    GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.INSPECTSTORE);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        std::string name = FNDBGMODELTEXT(model, &it, VARCOL_NAME);
        std::string type = FNDBGMODELTEXT(model, &it, VARCOL_TYPE);
        // Rows without a variable object, such as the note row, are not locals.
        if (name.empty() || type.empty() || FNDBGMODELTEXT(model, &it, VARCOL_MINAME).empty()) continue;
        queue_local_text(name, type);
    }
}

// The watch slot in use with this id; null when none has it.
TDBGWATCHSLOT* watch_by_id(int id) {
    for (auto& w : G_TDBG.WATCHES)
        if (w.INUSE && w.ID == id) return &w;
    return nullptr;
}

// Id of a "v_watch_<id>..." name; -1 when the digits are missing.
int watch_id_of(const std::string& var_object) {
    size_t at = strlen("v_watch_"), end = at;
    while (end < var_object.size() && end - at < 9 && var_object[end] >= '0' && var_object[end] <= '9') ++end;
    // At most nine digits are taken, so the number fits an int: "v_watch_12.DATA" gives 12.
    return end == at ? -1 : atoi(var_object.substr(at, end - at).c_str());
}

// Before a GDB form has been set, the expression as typed stands in for it.
std::string watch_form(const TDBGWATCHSLOT& w) { return w.GDBEXPR.empty() ? w.EXPR : w.GDBEXPR; }

// The empty object name is what makes the loops over locals pass this row by.
void add_note_row() {
    GtkTreeIter it;
    SUBDBGAPPENDVARROW(G_TDBG.INSPECTSTORE, nullptr, FNLANGSTR("DBG_NO_LOCAL_VARS", "(no local variables)"), "", "",
                       "", false, &it);
}

}  // namespace

// ---- Shared row helpers ----

std::string FNDBGMODELTEXT(GtkTreeModel* model, GtkTreeIter* it, int column) {
    // GTK hands out a copy of the string, which must be freed here; g_free accepts the null of an
    // unset column.
    gchar* s = nullptr;
    gtk_tree_model_get(model, it, column, &s, -1);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

size_t FNDBGMITUPLEEND(const std::string& line, size_t open) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
        // Braces inside quotes belong to a value and do not nest: for {a="}"} opened at 0 the
        // result is 7.
        if (quoted) continue;
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return i + 1;
    }
    return line.size();
}

std::string FNDBGMITEXT(const std::string& record, const std::string& key) {
    // Unescaping comes before the conversion, so that the latter sees the text's own bytes and not
    // their escapes.
    return FNDBGOSTOUTF8STRING(FNDBGUNESCAPEMISTRING(FNDBGEXTRACTMIVAL(record, key)));
}

// The new row is handed back in out, which must not be null because it also serves as the
// placeholder's parent.
void SUBDBGAPPENDVARROW(GtkTreeStore* store, GtkTreeIter* parent, const std::string& name, const std::string& value,
                        const std::string& type, const std::string& var_object, bool with_placeholder,
                        GtkTreeIter* out) {
    gtk_tree_store_append(store, out, parent);
    gtk_tree_store_set(store, out, VARCOL_NAME, name.c_str(), VARCOL_VALUE, value.c_str(), VARCOL_TYPE, type.c_str(),
                       VARCOL_MINAME, var_object.c_str(), VARCOL_CHILDRENREQUESTED, FALSE, VARCOL_FOREGROUND,
                       nullptr, -1);
    if (!with_placeholder) return;
    GtkTreeIter dummy;
    gtk_tree_store_append(store, &dummy, out);
    gtk_tree_store_set(store, &dummy, VARCOL_NAME, FNLANGSTR("DBG_TREE_LOADING", "Loading...").c_str(), VARCOL_VALUE,
                       "", VARCOL_TYPE, "", VARCOL_MINAME, "DUMMY", VARCOL_CHILDRENREQUESTED, FALSE,
                       VARCOL_FOREGROUND, nullptr, -1);
}

// The order decides when several tests would match: the descriptor wins over wide text, and wide
// over narrow. "CHAR [21]" gives 1.
int FNDBGFBSTRINGKIND(const std::string& t) {
    if (contains(t, "FBSTRING")) return 0;
    if (FNDBGISWSTRINGGDBTYPE(t)) return 2;
    if (contains(t, "CHAR [")) return 1;
    return -1;
}

// ---- Naming ----

bool FNDBGISVARAUTOMATIC(const std::string& name) {
    // Two dollar signs anywhere, or the prefix "vr$", mark a generated name. A single one, as in
    // "X$1", is just a scope suffix.
    size_t first = name.find('$');
    if (first != std::string::npos && name.find('$', first + 1) != std::string::npos) return true;
    return starts_with(name, "vr$");
}

// Removes only a "$" followed by digits up to the end: "COUNT$1" becomes "COUNT", while "A$B",
// "A$" and "$1" come back unchanged.
std::string FNDBGSTRIPFBSCOPESUFFIX(const std::string& name) {
    size_t d = name.rfind('$');
    if (d == std::string::npos || d == 0 || d + 1 >= name.size()) return name;
    for (size_t i = d + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, d);
}

// Expects an upper-case name, as it is compared with upper-cased rows. The search does not stop at
// a match, so the last one wins, which is the same choice the hover tip makes for the innermost
// scope. Without a match the name itself is returned.
std::string FNDBGRESOLVELOCALVARACTUALNAME(const std::string& name) {
    std::string found = name;
    if (G_TDBG.INSPECTSTORE) {
        GtkTreeModel* model = GTK_TREE_MODEL(G_TDBG.INSPECTSTORE);
        GtkTreeIter it;
        for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
            std::string row = FNDBGMODELTEXT(model, &it, VARCOL_NAME);
            if (row.empty() || FNDBGMODELTEXT(model, &it, VARCOL_MINAME).empty()) continue;
            if (FNASCIIUPPER(FNDBGSTRIPFBSCOPESUFFIX(row)) == name) found = row;
        }
    }
    if (found != name) return found;
    // The stop's list names the locals before their rows are made (a watch binds meanwhile).
    for (const std::string& n : g_listed_locals)
        if (FNASCIIUPPER(FNDBGSTRIPFBSCOPESUFFIX(n)) == name) found = n;
    return found;
}

// With locals ARR and I$1, "ARR(I)" in the local form with data_index becomes "ARR.DATA[I$1]". The
// base is looked up as given and so must arrive in upper case; an index is upper-cased here.
std::string FNDBGFORMATGDBHOVEREXPR(const std::string& expression, bool global_form, bool data_index) {
    std::string e = expression;
    for (char& c : e) {
        if (c == '(') c = '[';
        if (c == ')') c = ']';
    }
    // Only the first bracket's index is resolved; empty or unclosed brackets are left as they are.
    size_t a = e.find('[');
    size_t b = a == std::string::npos ? a : e.find(']', a + 1);
    if (b != std::string::npos && b > a + 1) {
        std::string index = FNTRIMBLANKS(e.substr(a + 1, b - a - 1));
        char c = index.empty() ? 0 : index[0];
        // A numeric index needs no lookup and stays as typed.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            e = e.substr(0, a + 1) + FNDBGRESOLVELOCALVARACTUALNAME(FNASCIIUPPER(index)) + e.substr(b);
    }
    // The base name ends at a member dot, an index or the "-" of an arrow.
    size_t end = e.find_first_of(".[-");
    std::string base = e.substr(0, end);
    std::string rest = end == std::string::npos ? "" : e.substr(end);
    if (base.empty()) return e;
    base = global_form ? base + "$" : FNDBGRESOLVELOCALVARACTUALNAME(base);
    // The descriptor's data member is inserted only where the index follows the base directly;
    // "A.B[1]" is left without it.
    if (data_index && starts_with(rest, "[")) base += ".DATA";
    return base + rest;
}

// Turns the path of a member object into GDB notation: ".public.ITEMS.3" becomes ".ITEMS[3]". The
// tail must begin with its dot, which the scan skips by starting at 1.
std::string FNDBGCLEANMIPATHTAIL(const std::string& tail) {
    std::string out;
    size_t at = 1;
    while (at <= tail.size()) {
        size_t dot = tail.find('.', at);
        std::string part = tail.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // Going one past the size after the last part is what ends the loop.
        at = dot == std::string::npos ? tail.size() + 1 : dot + 1;
        if (part.empty() || is_section(part)) continue;
        bool digits = part.find_first_not_of("0123456789") == std::string::npos;
        out += digits ? "[" + part + "]" : "." + part;
    }
    return out;
}

// Rebuilds an expression from an object name: "v_root_P.public.X" gives "P.X". A watch object
// carries only an id, so its expression comes from the slot; the result is empty when no slot has
// that id or the prefix is unknown.
std::string FNDBGEXTRACTGDBEXPRFROMMINAME(const std::string& var_object) {
    if (starts_with(var_object, "v_root_")) {
        std::string rest = var_object.substr(7);
        size_t dot = rest.find('.');
        if (dot == std::string::npos) return rest;
        return rest.substr(0, dot) + FNDBGCLEANMIPATHTAIL(rest.substr(dot));
    }
    if (starts_with(var_object, "v_watch_")) {
        const TDBGWATCHSLOT* w = watch_by_id(watch_id_of(var_object));
        if (!w) return "";
        size_t dot = var_object.find('.');
        return watch_form(*w) + (dot == std::string::npos ? "" : FNDBGCLEANMIPATHTAIL(var_object.substr(dot)));
    }
    return "";
}

// ---- Rows ----

void SUBDBGRESETTREEHIGHLIGHTCOLORS(GtkTreeIter* parent, GtkTreeStore* store) {
    if (!store) return;
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    GtkTreeIter it;
    // A null parent stands for the top level, so one call without a parent covers the whole tree.
    for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gtk_tree_store_set(store, &it, VARCOL_FOREGROUND, nullptr, -1);
        SUBDBGRESETTREEHIGHLIGHTCOLORS(&it, store);
    }
}

// Searches depth first below parent, or the whole tree when it is null. The iterator in out is
// written only on success, so callers must check the result before using it.
bool FNDBGFINDTREEITERBYMINAME(GtkTreeModel* model, GtkTreeIter* out, GtkTreeIter* parent,
                               const std::string& var_object) {
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        if (FNDBGMODELTEXT(model, &it, VARCOL_MINAME) == var_object) {
            *out = it;
            return true;
        }
        if (FNDBGFINDTREEITERBYMINAME(model, out, &it, var_object)) return true;
    }
    return false;
}

// Signature and rows are cleared together. If the signature stayed, a next stop with the same
// locals would only send an update and leave the view empty.
void SUBDBGCLEARVARIABLESINSPECTOR() {
    G_TDBG.LOCALSSIGNATURE.clear();
    g_listed_locals.clear();
    if (G_TDBG.INSPECTSTORE) gtk_tree_store_clear(G_TDBG.INSPECTSTORE);
}

// ---- Replies ----

void SUBDBGONVARIABLESLIST(const std::string& line) {
    if (!G_TDBG.INSPECTSTORE) return;
    std::vector<std::string> names;
    std::string signature;
    const std::string key = "name=\"";
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at)) {
        size_t start = at + key.size(), end = line.find('"', start);
        if (end == std::string::npos) break;
        std::string name = line.substr(start, end - start);
        at = end + 1;
        if (name.empty() || (G_TDBG.HIDEDOLLARVARS && FNDBGISVARAUTOMATIC(name))) continue;
        names.push_back(name);
        signature += name + "|";
    }
    g_listed_locals = names;
    // With the same names as last time the objects and rows are kept and only updated, which also
    // keeps expanded rows open. An empty list does not take this path, so the note row is added.
    if (!signature.empty() && signature == G_TDBG.LOCALSSIGNATURE) {
        // The update goes out before the text requests, because GDB answers in order and the texts
        // should belong to this stop.
        send_update();
        queue_top_level_texts();
        FNDBGQUEUEBOUNDWATCHTEXTS();
        return;
    }
    gtk_tree_store_clear(G_TDBG.INSPECTSTORE);
    G_TDBG.LOCALSSIGNATURE = signature;
    // New locals are made afresh; the bound watches still need this stop's values.
    if (FNDBGANYWATCHBOUND()) {
        send_update();
        FNDBGQUEUEBOUNDWATCHTEXTS();
    }
    if (names.empty()) add_note_row();
    for (const auto& n : names) {
        // The fixed prefix ties an object to its local: the reply handlers recognise it and cut
        // off its seven characters to get the name back.
        std::string obj = FNDBGQUOTEMISTRING("v_root_" + n);
        // An object left from an earlier stop goes first; where none is left GDB's refusal is expected
        // and its token keeps it off the Debug page.
        SUBDBGSENDCOMMAND("9920-var-delete " + obj);
        // The "*" evaluates the name in the currently selected frame.
        SUBDBGSENDCOMMAND("-var-create " + obj + " * " + FNDBGQUOTEMISTRING(n));
    }
}

// Makes the row only when GDB confirms the object, so a local that GDB refuses gets none.
void SUBDBGONVARCREATED(const std::string& line) {
    if (!G_TDBG.INSPECTSTORE) return;
    std::string obj = FNDBGEXTRACTMIVAL(line, "name");
    if (!starts_with(obj, "v_root_")) return;
    int numchild = atoi(FNDBGEXTRACTMIVAL(line, "numchild").c_str());
    std::string type = FNDBGMITEXT(line, "type");
    GtkTreeIter it;
    SUBDBGAPPENDVARROW(G_TDBG.INSPECTSTORE, nullptr, obj.substr(7), FNDBGMITEXT(line, "value"), type, obj,
                       numchild > 0, &it);
    queue_local_text(obj.substr(7), type);
}

// Fills in the members of an expanded row. One reply lists the children of a single object, so the
// first child with a usable name settles the parent for all of them.
void SUBDBGONVARCHILDRENLISTED(const std::string& line) {
    size_t at = line.find("children=[");
    if (at == std::string::npos) return;
    // Locals and watches share this reply; the object prefix decides which tree it belongs to.
    bool watches = contains(line, "name=\"v_watch_");
    GtkTreeStore* store = watches ? G_TDBG.WATCHSTORE : G_TDBG.INSPECTSTORE;
    GtkWidget* view = watches ? G_TDBG.WATCHTREE : G_TDBG.INSPECTTREE;
    if (!store) return;
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    GtkTreeIter parent;
    bool have_parent = false, appended = false;
    at += strlen("children=[");
    for (size_t c = line.find("child={", at); c != std::string::npos; c = line.find("child={", at)) {
        size_t open = c + strlen("child=");
        size_t end = FNDBGMITUPLEEND(line, open);
        std::string child = line.substr(open, end - open);
        at = end;
        std::string name = FNDBGEXTRACTMIVAL(child, "name");
        if (name.empty()) continue;
        if (!have_parent) {
            size_t dot = name.rfind('.');
            if (dot == std::string::npos || dot <= 1) continue;
            std::string parent_name = name.substr(0, dot);
            // Access sections get no rows, so the children of "v_root_P.public" are hung under the
            // row of "v_root_P".
            for (const char* s : {".public", ".private", ".protected"})
                if (ends_with(parent_name, s)) parent_name.resize(parent_name.size() - strlen(s));
            have_parent = FNDBGFINDTREEITERBYMINAME(model, &parent, nullptr, parent_name);
            if (!have_parent) continue;
        }
        std::string exp = FNDBGEXTRACTMIVAL(child, "exp");
        if (is_section(exp)) {
            // The section's own members are asked for instead of showing it. They arrive in a
            // further reply, handled here with the section cut from the parent's name.
            SUBDBGSENDCOMMAND("-var-list-children --all-values " + FNDBGQUOTEMISTRING(name));
            continue;
        }
        int numchild = atoi(FNDBGEXTRACTMIVAL(child, "numchild").c_str());
        GtkTreeIter row;
        SUBDBGAPPENDVARROW(store, &parent, exp, FNDBGMITEXT(child, "value"), FNDBGMITEXT(child, "type"), name,
                           numchild > 0, &row);
        appended = true;
    }
    // A reply that held only sections appended nothing, so the placeholder stays until the members
    // arrive.
    if (!have_parent || !appended) return;
    GtkTreeIter it;
    // The placeholder goes after the real rows are in, so the parent is at no time without
    // children and its expander remains.
    bool ok = gtk_tree_model_iter_children(model, &it, &parent);
    // gtk_tree_store_remove already moves the iterator to the next row, so it must not be advanced
    // again after a removal.
    while (ok) ok = FNDBGMODELTEXT(model, &it, VARCOL_MINAME) == "DUMMY" ? gtk_tree_store_remove(store, &it)
                                                                       : gtk_tree_model_iter_next(model, &it);
    if (!view) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &parent);
    // FALSE opens this level only; deeper rows keep their placeholders until they are expanded.
    gtk_tree_view_expand_row(GTK_TREE_VIEW(view), path, FALSE);
    gtk_tree_path_free(path);
}

// Decoding of a changed value, by its row's type.
static void queue_changed_text(const std::string& name, const std::string& type, const std::string& value) {
    if (!G_TDBG.DECODEFBSTRINGS) return;
    std::string t = FNASCIIUPPER(type);
    bool root = starts_with(name, "v_root_");
    // Wide text is decoded whatever its new value looks like, because GDB's value for it is not
    // the readable text.
    if (FNDBGISWSTRINGGDBTYPE(t)) {
        if (root) SUBDBGQUEUEFBSTRINGRESOLVE(name.substr(7), 2);
        if (root) return;
        if (const TDBGWATCHSLOT* w = watch_by_id(watch_id_of(name))) SUBDBGQUEUEWATCHFBSTRINGRESOLVE(name, 2, watch_form(*w));
        return;
    }
    // For other types only a collapsed struct needs decoding; other values are readable as
    // reported.
    if (value != "{...}") return;
    if (root)
        SUBDBGQUEUEFBSTRINGRESOLVE(name.substr(7), 0);
    else if (contains(t, "FBSTRING"))
        SUBDBGQUEUEWATCHFBSTRINGRESOLVE(name, 0, "");
}

// Applies an update to the rows of both trees. Entries are cut out tuple by tuple, so a brace
// inside a quoted value does not end one early.
void SUBDBGONVARUPDATED(const std::string& line) {
    if (!G_TDBG.INSPECTSTORE) return;
    size_t at = line.find("changelist=[");
    if (at == std::string::npos) return;
    at += strlen("changelist=[");
    for (size_t open = line.find('{', at); open != std::string::npos; open = line.find('{', at)) {
        size_t end = FNDBGMITUPLEEND(line, open);
        std::string entry = line.substr(open, end - open);
        at = end;
        std::string name = FNDBGEXTRACTMIVAL(entry, "name");
        if (name.empty()) continue;
        GtkTreeStore* store = starts_with(name, "v_watch_") ? G_TDBG.WATCHSTORE : G_TDBG.INSPECTSTORE;
        GtkTreeIter it;
        // An object without a row in its tree is passed over.
        if (!store || !FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(store), &it, nullptr, name)) continue;
        std::string scope = FNDBGEXTRACTMIVAL(entry, "in_scope");
        if (scope == "false" || scope == "invalid") {
            // A value out of scope is blanked and greyed, but its row stays, so a later update can
            // fill it again.
            gtk_tree_store_set(store, &it, VARCOL_VALUE, "", VARCOL_FOREGROUND, DBG_GREY_COLOUR, -1);
            continue;
        }
        std::string value = FNDBGMITEXT(entry, "value");
        // The colour lasts until send_update resets both trees before the next update.
        gtk_tree_store_set(store, &it, VARCOL_VALUE, value.c_str(), VARCOL_FOREGROUND, DBG_CHANGED_COLOUR, -1);
        queue_changed_text(name, FNDBGMODELTEXT(GTK_TREE_MODEL(store), &it, VARCOL_TYPE), value);
    }
}

// ---- Editing ----

bool FNDBGISVARTYPEEDITABLE(const std::string& type, bool has_children) {
    // A row with members has no single value to assign; its members are edited one by one.
    if (has_children) return false;
    std::string t = FNASCIIUPPER(FNTRIMBLANKS(type));
    if (t.empty() || contains(t, "FBSTRING") || contains(t, "FBARRAY") || contains(t, "[")) return false;
    // "STRUCT NODE *" is a pointer and can be set, while "STRUCT NODE" cannot.
    return !starts_with(t, "STRUCT ") || contains(t, "*");
}

// TRUE, FALSE and &H notation in GDB's terms; anything else as typed.
std::string FNDBGASSIGNVALUETEXT(const std::string& text) {
    // The upper-cased copy serves only for comparing, so other input keeps its case: "&hFF"
    // becomes "0xFF" and "abc" stays "abc".
    std::string v = FNTRIMWHITE(text), u = FNASCIIUPPER(v);
    // TRUE is -1 in FreeBASIC, with all bits set.
    if (u == "TRUE") return "-1";
    if (u == "FALSE") return "0";
    if (starts_with(u, "&H")) return "0x" + v.substr(2);
    return v;
}

void SUBDBGREQUESTASSIGNVAR(const std::string& var_object, const std::string& value) {
    // Values can be set only while the target is stopped, and a placeholder row has no object
    // behind it.
    if (G_TDBG.TARGETSTATE != 2 || G_TDBG.ISRUNNING || var_object.empty() || var_object == "DUMMY") return;
    std::string v = FNDBGASSIGNVALUETEXT(value);
    if (v.empty()) return;
    // The reply does not name the object, so it is remembered here for SUBDBGONVARASSIGNED.
    G_TDBG.ASSIGNVAROBJ = var_object;
    SUBDBGSENDCOMMAND("9905-var-assign " + FNDBGQUOTEMISTRING(var_object) + " " + FNDBGQUOTEMISTRING(v));
}

// After an element of a fixed text array changed, the whole text is decoded again.
static void requeue_assigned_root(const std::string& obj) {
    size_t dot = obj.find('.');
    // Only a member's name has a dot; assigning to a top-level object changes no element of a
    // larger text.
    if (!G_TDBG.DECODEFBSTRINGS || dot == std::string::npos || dot == 0) return;
    std::string root = obj.substr(0, dot);
    bool local = starts_with(root, "v_root_");
    GtkTreeStore* store = local ? G_TDBG.INSPECTSTORE : starts_with(root, "v_watch_") ? G_TDBG.WATCHSTORE : nullptr;
    GtkTreeIter it;
    if (!store || !FNDBGFINDTREEITERBYMINAME(GTK_TREE_MODEL(store), &it, nullptr, root)) return;
    std::string t = FNASCIIUPPER(FNDBGMODELTEXT(GTK_TREE_MODEL(store), &it, VARCOL_TYPE));
    // The root must be an array of characters. After "v_root_S.3" is set and the row of S has type
    // "char [21]", S is queued with kind 1; a struct root gives -1 and is left alone.
    int kind = FNDBGISWSTRINGGDBTYPE(t) && contains(t, "[") ? 2 : contains(t, "CHAR [") ? 1 : -1;
    if (kind < 0) return;
    if (local) {
        SUBDBGQUEUEFBSTRINGRESOLVE(root.substr(7), kind);
    } else if (const TDBGWATCHSLOT* w = watch_by_id(watch_id_of(root))) {
        SUBDBGQUEUEWATCHFBSTRINGRESOLVE(root, kind, watch_form(*w));
    }
}

// The object is forgotten before the result is checked, so a refused assignment leaves nothing
// behind for the next reply.
void SUBDBGONVARASSIGNED(const std::string& line) {
    std::string obj = G_TDBG.ASSIGNVAROBJ;
    G_TDBG.ASSIGNVAROBJ.clear();
    if (!starts_with(line, "9905^done")) return;
    // One assignment can alter other objects that share the memory, so all are updated and not
    // just the one set; the text request follows so that it reads the new content.
    send_update();
    requeue_assigned_root(obj);
}
