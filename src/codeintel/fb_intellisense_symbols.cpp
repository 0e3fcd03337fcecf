// The Objects page: the active buffer's symbols in groups, filtered and sorted, kept in step with the caret.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_intellisense_private.h"
#include "shell/callbacks.h"
#include "shell/gui_panels.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

GtkWidget* G_PTREESYMBOLS = nullptr;
GtkWidget* G_PENTRYSYMBOLSFILTER = nullptr;
GtkTreeModel* G_PSTORESYMBOLS = nullptr;
bool G_BISSYNCINGSYMBOLSELECTION = false;
bool G_BIGNORENEXTSYMBOLSSYNC = false;

// The page's rows, the children of each row side by side: the top rows first, then every row of the
// next level in order, so a row's n-th child, its next sibling and its path are found by index.
// Texts sit in one pool, each followed by a NUL.
struct TSYMPAGEROW {
    uint32_t TEXT{0}, LEN{0};
    int32_t LINE{0}, ENDLINE{0};
    int32_t PARENT{-1}, POS{0}, FIRST{0}, COUNT{0};
    uint8_t BADGE{0};
    bool GROUP{false};
};

constexpr int BADGE_KINDS = 5;

struct TSYMPAGE {
    std::vector<TSYMPAGEROW> ROWS;
    std::string TEXTS;
    int32_t TOP{0};
    bool FILTERED{false};
    int64_t STAMP{-1};  // of the table it was built from
    cairo_surface_t* BADGES[BADGE_KINDS]{};  // referenced: the icon cache may drop its own
    TSYMPAGE() = default;
    TSYMPAGE(const TSYMPAGE&) = delete;
    TSYMPAGE& operator=(const TSYMPAGE&) = delete;
    ~TSYMPAGE() {
        for (cairo_surface_t* b : BADGES)
            if (b) cairo_surface_destroy(b);
    }
    const char* text(const TSYMPAGEROW& r) const { return TEXTS.data() + r.TEXT; }
    int32_t siblings(const TSYMPAGEROW& r) const { return r.PARENT < 0 ? TOP : ROWS[(size_t)r.PARENT].COUNT; }
};

namespace {
void track_widget(GtkWidget* w, GtkWidget** slot) {
    if (*slot) g_object_remove_weak_pointer(G_OBJECT(*slot), (gpointer*)slot);
    *slot = w;
    if (w) g_object_add_weak_pointer(G_OBJECT(w), (gpointer*)slot);
}

bool name_has(const TFBSYMBOL& s, const std::string& filter) {
    return filter.empty() || FNASCIILOWER(s.NAME).find(filter) != std::string::npos;
}

bool equal_nocase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The members of a type listed under its row: fields and constants from the owner index.
std::vector<intptr_t> type_members(const TFBSYMBOLTABLE& t, const TFBSYMBOL& type, const std::string& filter) {
    std::vector<intptr_t> out;
    if (t.BUCKETCOUNT <= 0 || t.OWNERBUCKETS.empty()) return out;
    std::string key = FNASCIILOWER(type.NAME);
    bool all = filter.empty() || key.find(filter) != std::string::npos;
    intptr_t b = (intptr_t)(FNFBHASHLOWERSTR(key) & (uint32_t)(t.BUCKETCOUNT - 1));
    for (intptr_t i = t.OWNERBUCKETS[(size_t)b]; i >= 0; i = t.OWNERCHAIN[(size_t)i]) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        if ((s.KIND == FBSYM_FIELD || s.KIND == FBSYM_CONST) && equal_nocase(s.OWNER, key) && (all || name_has(s, filter)))
            out.push_back(i);
    }
    return out;
}

// How a row's text is made from its symbol.
enum class ETEXT : uint8_t { PROCEDURE, TYPE, TYPED, MACRO, MEMBER };

// A group of the page: its symbols in order, and under each type the members it lists.
struct TPLANGROUP {
    int KIND;  // its place in TISSYMPAGEFORM::GROUPNAMES
    uint8_t BADGE;
    ETEXT TEXT;
    bool END_IS_START;
    std::vector<intptr_t> ITEMS;
    std::vector<std::vector<intptr_t>> MEMBERS;
};

// Appends a row's text and its NUL to the pool.
void put_text(std::string& pool, const TFBSYMBOL& s, ETEXT how) {
    auto typed = [&] {
        if (!s.TYPETEXT.empty()) pool.append(" As ").append(s.TYPETEXT.str());
    };
    pool += s.NAME.str();
    switch (how) {
        case ETEXT::PROCEDURE:
            pool += s.SIGNATURE.empty() ? std::string_view("()") : std::string_view(s.SIGNATURE);
            typed();
            break;
        case ETEXT::TYPE:
            if (!s.BASETYPE.empty()) pool.append(" Extends ").append(s.BASETYPE.str());
            else typed();
            break;
        case ETEXT::TYPED: typed(); break;
        case ETEXT::MACRO: pool += s.SIGNATURE.str(); break;
        case ETEXT::MEMBER:
            if (s.KIND == FBSYM_FIELD) typed();
            break;
    }
    pool += '\0';
}

void sort_symbols_by_name(const TFBSYMBOLTABLE& t, std::vector<intptr_t>& indexes, intptr_t low, intptr_t high);

// The groups of the page from the symbols of t that belong to the document at path.
std::vector<TPLANGROUP> plan_symbol_groups(const TFBSYMBOLTABLE& t, const std::string& path, const std::string& filter,
                                           bool alpha) {
    std::string doc = FNASCIILOWER(FNNORMALIZESLASHES(path));
    std::vector<intptr_t> procs, types, vars, macros;
    // Symbols of one file share its path entry: compare each distinct run once.
    const TFBTEXT* last_path = nullptr;
    bool last_in_doc = true;
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        if (!doc.empty() && !s.FILEPATH.empty()) {
            if (!last_path || *last_path != s.FILEPATH)
                last_in_doc = FNASCIILOWER(FNNORMALIZESLASHES(s.FILEPATH)) == doc;
            last_path = &s.FILEPATH;
            if (!last_in_doc) continue;
        }
        if (s.KIND >= FBSYM_SUB && s.KIND <= FBSYM_OPERATOR) {
            if (name_has(s, filter)) procs.push_back(i);
        } else if (s.KIND >= FBSYM_TYPE && s.KIND <= FBSYM_ENUM) {
            types.push_back(i);
        } else if ((s.KIND == FBSYM_VARIABLE || s.KIND == FBSYM_CONST) && s.OWNER.empty()) {
            if (name_has(s, filter)) vars.push_back(i);
        } else if (s.KIND == FBSYM_MACRO && s.OWNER.empty()) {
            if (name_has(s, filter)) macros.push_back(i);
        }
    }
    auto sort_if = [&](std::vector<intptr_t>& list) {
        if (alpha && list.size() >= 2) sort_symbols_by_name(t, list, 0, (intptr_t)list.size() - 1);
    };
    sort_if(procs);
    sort_if(types);
    sort_if(vars);
    sort_if(macros);

    std::vector<TPLANGROUP> groups;
    groups.push_back({0, 1, ETEXT::PROCEDURE, false, std::move(procs), {}});
    TPLANGROUP typed{1, 2, ETEXT::TYPE, false, {}, {}};
    for (intptr_t i : types) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        std::vector<intptr_t> members = type_members(t, s, filter);
        if (!filter.empty() && !name_has(s, filter) && members.empty()) continue;
        sort_if(members);
        typed.ITEMS.push_back(i);
        typed.MEMBERS.push_back(std::move(members));
    }
    groups.push_back(std::move(typed));
    groups.push_back({2, 3, ETEXT::TYPED, true, std::move(vars), {}});
    groups.push_back({3, 4, ETEXT::MACRO, false, std::move(macros), {}});
    std::erase_if(groups, [](const TPLANGROUP& g) { return g.ITEMS.empty(); });
    return groups;
}

// Lays the groups out as page rows, the groups named as form says.
void lay_out_page(const TFBSYMBOLTABLE& t, const std::vector<TPLANGROUP>& groups, const TISSYMPAGEFORM& form,
                  TSYMPAGE& page) {
    // Room for every row and text at once: a pool grown by doubling copies itself into fresh pages.
    size_t count = groups.size(), bytes = groups.size() * 32;
    auto room = [&](intptr_t i) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        bytes += s.NAME.size() + s.SIGNATURE.size() + s.TYPETEXT.size() + s.BASETYPE.size() + 16;
    };
    for (const TPLANGROUP& g : groups) {
        count += g.ITEMS.size();
        for (intptr_t i : g.ITEMS) room(i);
        for (const auto& m : g.MEMBERS) {
            count += m.size();
            for (intptr_t i : m) room(i);
        }
    }
    page.ROWS.reserve(count);
    page.TEXTS.reserve(bytes);
    auto add = [&](int32_t parent, int32_t pos, uint8_t badge, const TFBSYMBOL* s, ETEXT how, bool end_is_start) {
        TSYMPAGEROW& r = page.ROWS.emplace_back();
        r.PARENT = parent;
        r.POS = pos;
        r.BADGE = badge;
        r.TEXT = (uint32_t)page.TEXTS.size();
        if (s) {
            put_text(page.TEXTS, *s, how);
            r.LINE = (int32_t)s->STARTLINE;
            r.ENDLINE = (int32_t)(end_is_start ? s->STARTLINE : s->ENDLINE);
        } else {
            r.GROUP = true;
            page.TEXTS += form.GROUPNAMES[(size_t)groups[(size_t)pos].KIND];
            page.TEXTS += '\0';
        }
        r.LEN = (uint32_t)(page.TEXTS.size() - 1 - r.TEXT);
    };
    page.TOP = (int32_t)groups.size();
    for (size_t g = 0; g < groups.size(); ++g) add(-1, (int32_t)g, 0, nullptr, ETEXT::TYPED, false);
    std::vector<std::pair<int32_t, const std::vector<intptr_t>*>> with_members;
    for (size_t g = 0; g < groups.size(); ++g) {
        const TPLANGROUP& grp = groups[g];
        page.ROWS[g].FIRST = (int32_t)page.ROWS.size();
        page.ROWS[g].COUNT = (int32_t)grp.ITEMS.size();
        for (size_t k = 0; k < grp.ITEMS.size(); ++k) {
            add((int32_t)g, (int32_t)k, grp.BADGE, &t.SYMBOLS[(size_t)grp.ITEMS[k]], grp.TEXT, grp.END_IS_START);
            if (k < grp.MEMBERS.size() && !grp.MEMBERS[k].empty())
                with_members.emplace_back((int32_t)page.ROWS.size() - 1, &grp.MEMBERS[k]);
        }
    }
    for (const auto& [row, members] : with_members) {
        page.ROWS[(size_t)row].FIRST = (int32_t)page.ROWS.size();
        page.ROWS[(size_t)row].COUNT = (int32_t)members->size();
        for (size_t k = 0; k < members->size(); ++k)
            add(row, (int32_t)k, 3, &t.SYMBOLS[(size_t)(*members)[k]], ETEXT::MEMBER, true);
    }
}

// The badges come from the icon cache, on the GUI thread.
void attach_badges(TSYMPAGE& page) {
    for (int b = 0; b < BADGE_KINDS; ++b)
        if (!page.BADGES[b])
            if (cairo_surface_t* s = FNGETSYMBOLBADGESURFACE(b)) page.BADGES[b] = cairo_surface_reference(s);
}

// The view's model over a page: the rows are read where they lie, none is copied into a store.
struct TSYMMODEL {
    GObject PARENT;
    TSYMPAGE* PAGE;
    gint STAMP;
};

GType sym_model_type();
#define SYM_MODEL(o) (reinterpret_cast<TSYMMODEL*>(o))

void sym_model_init(GTypeInstance* instance, gpointer) {
    TSYMMODEL* m = SYM_MODEL(instance);
    m->PAGE = new TSYMPAGE();
    m->STAMP = (gint)g_random_int();
}

GObjectClass* g_sym_model_parent = nullptr;

void sym_model_finalize(GObject* object) {
    delete SYM_MODEL(object)->PAGE;
    g_sym_model_parent->finalize(object);
}

void sym_model_class_init(gpointer klass, gpointer) {
    g_sym_model_parent = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = sym_model_finalize;
}

// The row of an iterator of this model, or null.
const TSYMPAGEROW* iter_row(GtkTreeModel* model, GtkTreeIter* it) {
    TSYMMODEL* m = SYM_MODEL(model);
    if (!it || it->stamp != m->STAMP) return nullptr;
    size_t i = (size_t)GPOINTER_TO_INT(it->user_data);
    return i < m->PAGE->ROWS.size() ? &m->PAGE->ROWS[i] : nullptr;
}

gboolean set_iter(GtkTreeModel* model, GtkTreeIter* it, int32_t index) {
    TSYMMODEL* m = SYM_MODEL(model);
    if (index < 0 || (size_t)index >= m->PAGE->ROWS.size()) {
        it->stamp = 0;
        return FALSE;
    }
    it->stamp = m->STAMP;
    it->user_data = GINT_TO_POINTER(index);
    it->user_data2 = it->user_data3 = nullptr;
    return TRUE;
}

int32_t row_index(GtkTreeModel* model, const TSYMPAGEROW* r) {
    return (int32_t)(r - SYM_MODEL(model)->PAGE->ROWS.data());
}

GtkTreeModelFlags sym_get_flags(GtkTreeModel*) { return GTK_TREE_MODEL_ITERS_PERSIST; }
gint sym_get_n_columns(GtkTreeModel*) { return SYMCOL_COUNT; }

GType sym_get_column_type(GtkTreeModel*, gint column) {
    if (column == SYMCOL_BADGE) return FNGETCAIROSURFACEGTYPE();
    return column == SYMCOL_TEXT ? G_TYPE_STRING : G_TYPE_INT;
}

gboolean sym_get_iter(GtkTreeModel* model, GtkTreeIter* it, GtkTreePath* path) {
    const TSYMPAGE& p = *SYM_MODEL(model)->PAGE;
    gint depth = 0;
    gint* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
    int32_t row = -1;
    for (gint d = 0; d < depth; ++d) {
        int32_t first = row < 0 ? 0 : p.ROWS[(size_t)row].FIRST, count = row < 0 ? p.TOP : p.ROWS[(size_t)row].COUNT;
        if (indices[d] < 0 || indices[d] >= count) return set_iter(model, it, -1);
        row = first + indices[d];
    }
    return set_iter(model, it, row);
}

GtkTreePath* sym_get_path(GtkTreeModel* model, GtkTreeIter* it) {
    const TSYMPAGEROW* r = iter_row(model, it);
    if (!r) return nullptr;
    GtkTreePath* path = gtk_tree_path_new();
    for (;;) {
        gtk_tree_path_prepend_index(path, r->POS);
        if (r->PARENT < 0) return path;
        r = &SYM_MODEL(model)->PAGE->ROWS[(size_t)r->PARENT];
    }
}

void sym_get_value(GtkTreeModel* model, GtkTreeIter* it, gint column, GValue* value) {
    const TSYMPAGEROW* r = iter_row(model, it);
    g_value_init(value, sym_get_column_type(model, column));
    if (!r) return;
    const TSYMPAGE& p = *SYM_MODEL(model)->PAGE;
    switch (column) {
        case SYMCOL_BADGE: g_value_set_boxed(value, p.BADGES[r->BADGE]); break;
        case SYMCOL_TEXT: g_value_set_string(value, p.text(*r)); break;
        case SYMCOL_LINE: g_value_set_int(value, r->LINE); break;
        case SYMCOL_ENDLINE: g_value_set_int(value, r->ENDLINE); break;
        case SYMCOL_GROUP: g_value_set_int(value, r->GROUP ? 1 : 0); break;
        default: break;
    }
}

gboolean sym_iter_next(GtkTreeModel* model, GtkTreeIter* it) {
    const TSYMPAGEROW* r = iter_row(model, it);
    if (!r || r->POS + 1 >= SYM_MODEL(model)->PAGE->siblings(*r)) return set_iter(model, it, -1);
    return set_iter(model, it, row_index(model, r) + 1);
}

gboolean sym_iter_previous(GtkTreeModel* model, GtkTreeIter* it) {
    const TSYMPAGEROW* r = iter_row(model, it);
    if (!r || r->POS == 0) return set_iter(model, it, -1);
    return set_iter(model, it, row_index(model, r) - 1);
}

gboolean sym_iter_nth_child(GtkTreeModel* model, GtkTreeIter* it, GtkTreeIter* parent, gint n) {
    const TSYMPAGE& p = *SYM_MODEL(model)->PAGE;
    if (!parent) return set_iter(model, it, n >= 0 && n < p.TOP ? n : -1);
    const TSYMPAGEROW* r = iter_row(model, parent);
    return set_iter(model, it, r && n >= 0 && n < r->COUNT ? r->FIRST + n : -1);
}

gboolean sym_iter_children(GtkTreeModel* model, GtkTreeIter* it, GtkTreeIter* parent) {
    return sym_iter_nth_child(model, it, parent, 0);
}

gboolean sym_iter_has_child(GtkTreeModel* model, GtkTreeIter* it) {
    const TSYMPAGEROW* r = iter_row(model, it);
    return r && r->COUNT > 0;
}

gint sym_iter_n_children(GtkTreeModel* model, GtkTreeIter* it) {
    if (!it) return SYM_MODEL(model)->PAGE->TOP;
    const TSYMPAGEROW* r = iter_row(model, it);
    return r ? r->COUNT : 0;
}

gboolean sym_iter_parent(GtkTreeModel* model, GtkTreeIter* it, GtkTreeIter* child) {
    const TSYMPAGEROW* r = iter_row(model, child);
    return set_iter(model, it, r ? r->PARENT : -1);
}

void sym_model_iface_init(gpointer iface, gpointer) {
    auto* i = static_cast<GtkTreeModelIface*>(iface);
    i->get_flags = sym_get_flags;
    i->get_n_columns = sym_get_n_columns;
    i->get_column_type = sym_get_column_type;
    i->get_iter = sym_get_iter;
    i->get_path = sym_get_path;
    i->get_value = sym_get_value;
    i->iter_next = sym_iter_next;
    i->iter_previous = sym_iter_previous;
    i->iter_children = sym_iter_children;
    i->iter_has_child = sym_iter_has_child;
    i->iter_n_children = sym_iter_n_children;
    i->iter_nth_child = sym_iter_nth_child;
    i->iter_parent = sym_iter_parent;
}

GType sym_model_type() {
    static GType type = 0;
    if (!type) {
        type = g_type_register_static_simple(G_TYPE_OBJECT, "ZunvarSymbolsModel", sizeof(GObjectClass),
                                             sym_model_class_init, sizeof(TSYMMODEL), sym_model_init, (GTypeFlags)0);
        const GInterfaceInfo info{sym_model_iface_init, nullptr, nullptr};
        g_type_add_interface_static(type, GTK_TYPE_TREE_MODEL, &info);
    }
    return type;
}

TSYMMODEL* new_symbols_model() { return SYM_MODEL(g_object_new(sym_model_type(), nullptr)); }

TSYMPAGE& shown_page() { return *SYM_MODEL(G_PSTORESYMBOLS)->PAGE; }

// Opens a group of the shown page; a filtered page opens to the members.
void expand_symbol_group(int32_t g) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(g, -1);
    gtk_tree_view_expand_row(GTK_TREE_VIEW(G_PTREESYMBOLS), path, shown_page().FILTERED);
    gtk_tree_path_free(path);
}

gint row_int(GtkTreeModel* model, GtkTreeIter* it, int column) {
    gint v = 0;
    gtk_tree_model_get(model, it, column, &v, -1);
    return v;
}

void sort_indices(std::vector<intptr_t>& idx, const std::vector<std::string>& keys, intptr_t low, intptr_t high) {
    while (low < high) {
        const std::string pivot = keys[(size_t)idx[(size_t)(low + (high - low) / 2)]];
        intptr_t i = low, j = high;
        while (i <= j) {
            while (keys[(size_t)idx[(size_t)i]] < pivot) ++i;
            while (pivot < keys[(size_t)idx[(size_t)j]]) --j;
            if (i <= j) std::swap(idx[(size_t)i++], idx[(size_t)j--]);
        }
        if (low < j) sort_indices(idx, keys, low, j);
        low = i;
    }
}

void sort_symbols_by_name(const TFBSYMBOLTABLE& t, std::vector<intptr_t>& indexes, intptr_t low, intptr_t high) {
    if (low < 0 || high >= (intptr_t)indexes.size() || low >= high) return;
    // Lower-cased names once per symbol met; byte order, a prefix before its extensions.
    std::vector<std::string> keys((size_t)t.SYMBOLCOUNT);
    for (intptr_t k = low; k <= high; ++k) {
        intptr_t i = indexes[(size_t)k];
        if (i >= 0 && i < t.SYMBOLCOUNT) keys[(size_t)i] = FNASCIILOWER(t.SYMBOLS[(size_t)i].NAME);
    }
    sort_indices(indexes, keys, low, high);
}
}  // namespace

void SUBSORTSYMBOLINDICESBYNAME(std::vector<intptr_t>& indexes, intptr_t low, intptr_t high) {
    sort_symbols_by_name(G_TACTIVEFILETABLE, indexes, low, high);
}

namespace {
// The page missed a rebuild while it was not on screen.
bool g_symbols_stale = false;
// Written on the GUI thread, read by the parse worker to tell whether the page lags the table (the
// most there is while a page that missed a parse waits to be shown).
std::atomic<int64_t> g_shown_page_stamp{-1};

void on_symbols_tree_map(GtkWidget*, gpointer) {
    if (g_symbols_stale) SUBISREBUILDSYMBOLSPAGEONWORKER();
}

// Same rows under the same parents: a new page of this shape replaces the shown one in place.
bool same_shape(const TSYMPAGE& a, const TSYMPAGE& b) {
    if (a.TOP != b.TOP || a.FILTERED != b.FILTERED || a.ROWS.size() != b.ROWS.size()) return false;
    for (size_t i = 0; i < a.ROWS.size(); ++i) {
        const TSYMPAGEROW &x = a.ROWS[i], &y = b.ROWS[i];
        if (x.PARENT != y.PARENT || x.FIRST != y.FIRST || x.COUNT != y.COUNT || x.GROUP != y.GROUP) return false;
    }
    return true;
}

// The column is as wide as its widest text: the longest texts at each depth are measured.
void size_symbols_column(const TSYMPAGE& page) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(G_PTREESYMBOLS), 0);
    if (!column) return;
    constexpr int DEPTHS = 3;
    const TSYMPAGEROW* longest[DEPTHS] = {};
    for (const TSYMPAGEROW& r : page.ROWS) {
        int d = r.PARENT < 0 ? 0 : page.ROWS[(size_t)r.PARENT].PARENT < 0 ? 1 : 2;
        if (!longest[d] || r.LEN > longest[d]->LEN) longest[d] = &r;
    }
    gint indent = 0;
    gtk_widget_style_get(G_PTREESYMBOLS, "expander-size", &indent, nullptr);
    indent += 8;
    gint width = 1;
    for (int d = 0; d < DEPTHS; ++d) {
        if (!longest[d]) continue;
        PangoLayout* layout = gtk_widget_create_pango_layout(G_PTREESYMBOLS, page.text(*longest[d]));
        gint w = 0;
        pango_layout_get_pixel_size(layout, &w, nullptr);
        g_object_unref(layout);
        cairo_surface_t* badge = page.BADGES[longest[d]->BADGE];
        gint bw = badge && cairo_surface_get_type(badge) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_width(badge) : 16;
        width = std::max(width, w + bw + indent * (d + 1) + 16);
    }
    gtk_tree_view_column_set_fixed_width(column, width);
}

void sync_selection_to_caret() {
    if (GtkWidget* w = active_tab_editor())
        SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(sci_call(w, SCI_LINEFROMPOSITION, sci_call(w, SCI_GETCURRENTPOS)) + 1);
}

// Puts the new rows in the shown model's place: the view keeps its open rows and scroll position.
// Only the drawn columns announce their changes: a line shift moves every row below the edit and
// changes nothing on screen. False when the shape differs; moved tells whether any row changed.
bool update_shown_in_place(std::unique_ptr<TSYMPAGE>& fresh, bool& moved) {
    TSYMMODEL* m = SYM_MODEL(G_PSTORESYMBOLS);
    if (!same_shape(*m->PAGE, *fresh)) return false;
    std::unique_ptr<TSYMPAGE> old(m->PAGE);
    m->PAGE = fresh.release();
    const TSYMPAGE& now = *m->PAGE;
    bool retexted = false;
    moved = false;
    for (size_t i = 0; i < now.ROWS.size(); ++i) {
        const TSYMPAGEROW &a = old->ROWS[i], &b = now.ROWS[i];
        moved = moved || a.LINE != b.LINE || a.ENDLINE != b.ENDLINE;
        if (a.BADGE == b.BADGE && a.LEN == b.LEN && std::memcmp(old->text(a), now.text(b), a.LEN) == 0) continue;
        GtkTreeIter it;
        set_iter(G_PSTORESYMBOLS, &it, (int32_t)i);
        GtkTreePath* path = sym_get_path(G_PSTORESYMBOLS, &it);
        gtk_tree_model_row_changed(G_PSTORESYMBOLS, path, &it);
        gtk_tree_path_free(path);
        retexted = true;
    }
    if (retexted) size_symbols_column(now);
    moved = moved || retexted;
    return true;
}

// A large page of a new shape is shown in the idle turn after the one that built it, and its groups
// open one per idle turn after that: building it, giving it to the view and opening its largest
// group each take a good part of a frame. The caret's row is selected once all are open.
constexpr size_t SHOW_AT_ONCE_ROWS = 2000;
TSYMPAGE* g_pending = nullptr;
guint g_pending_source = 0;
guint g_expand_source = 0;
int32_t g_expand_next = 0;  // the shown page's next group to open

void drop_pending_page() {
    if (g_pending_source) g_source_remove(g_pending_source);
    g_pending_source = 0;
    delete g_pending;
    g_pending = nullptr;
}

void stop_expanding() {
    if (g_expand_source) g_source_remove(g_expand_source);
    g_expand_source = 0;
}

gboolean FNIDLEEXPANDSYMBOLGROUP(gpointer) {
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS) {
        g_expand_source = 0;
        return G_SOURCE_REMOVE;
    }
    if (g_expand_next < shown_page().TOP) {
        G_BISSYNCINGSYMBOLSELECTION = true;
        expand_symbol_group(g_expand_next++);
        G_BISSYNCINGSYMBOLSELECTION = false;
        if (g_expand_next < shown_page().TOP) return G_SOURCE_CONTINUE;
    }
    g_expand_source = 0;
    sync_selection_to_caret();
    return G_SOURCE_REMOVE;
}

// Shows a page of a new shape: a model of its own, the groups open, now or (staged) from the next
// idle turns on.
void show_new_page(std::unique_ptr<TSYMPAGE> page, bool staged) {
    stop_expanding();
    TSYMMODEL* m = new_symbols_model();
    delete m->PAGE;
    m->PAGE = page.release();
    GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
    G_BISSYNCINGSYMBOLSELECTION = true;
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(m));
    if (G_PSTORESYMBOLS) g_object_unref(G_PSTORESYMBOLS);
    G_PSTORESYMBOLS = GTK_TREE_MODEL(m);  // the model's reference passes to the page
    size_symbols_column(*m->PAGE);
    g_expand_next = 0;
    if (staged && m->PAGE->TOP > 0)
        g_expand_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, FNIDLEEXPANDSYMBOLGROUP, nullptr, nullptr);
    else
        for (; g_expand_next < m->PAGE->TOP; ++g_expand_next) expand_symbol_group(g_expand_next);
    G_BISSYNCINGSYMBOLSELECTION = false;
    if (!g_expand_source) sync_selection_to_caret();
}

gboolean FNIDLESHOWSYMBOLSPAGE(gpointer) {
    g_pending_source = 0;
    std::unique_ptr<TSYMPAGE> page(g_pending);
    g_pending = nullptr;
    if (!page || !G_PTREESYMBOLS || !G_PSTORESYMBOLS) return G_SOURCE_REMOVE;
    show_new_page(std::move(page), true);
    return G_SOURCE_REMOVE;
}
}  // namespace

void SUBISDROPPENDINGSYMBOLSPAGE() {
    drop_pending_page();
    stop_expanding();
}

void SUBINITSYMBOLSTREE(GtkWidget* tree, GtkWidget* filter_entry) {
    if (!tree) return;
    track_widget(tree, &G_PTREESYMBOLS);
    track_widget(filter_entry, &G_PENTRYSYMBOLSFILTER);
    if (filter_entry) {
        g_signal_connect(filter_entry, "search-changed", G_CALLBACK(CBONSYMBOLSFILTERCHANGED), nullptr);
        g_signal_connect(filter_entry, "key-press-event", G_CALLBACK(CBONSYMBOLSFILTERKEYPRESS), nullptr);
    }
    GtkTreeView* view = GTK_TREE_VIEW(tree);
    gtk_tree_view_set_headers_visible(view, FALSE);
    SUBISDROPPENDINGSYMBOLSPAGE();
    for (int b = 0; b < BADGE_KINDS; ++b) FNGETSYMBOLBADGESURFACE(b);  // drawn now, not with the first large page
    if (G_PSTORESYMBOLS) g_object_unref(G_PSTORESYMBOLS);
    G_PSTORESYMBOLS = GTK_TREE_MODEL(new_symbols_model());
    gtk_tree_view_set_model(view, G_PSTORESYMBOLS);
    // Rows are all one height: the view then measures only the rows it draws, not thousands per fill.
    GtkTreeViewColumn* column = FNNEWICONTEXTCOLUMN(SYMCOL_BADGE, SYMCOL_TEXT);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_append_column(view, column);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    g_signal_connect(gtk_tree_view_get_selection(view), "changed", G_CALLBACK(CBONSYMBOLSSELECTIONCHANGED), nullptr);
    g_signal_connect(tree, "map", G_CALLBACK(on_symbols_tree_map), nullptr);
}

namespace {
std::string shown_filter() {
    if (!G_PENTRYSYMBOLSFILTER) return "";
    return FNASCIILOWER(FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(G_PENTRYSYMBOLSFILTER))));
}

// Shows a page built for the shown filter and order: in the shown one's place when only texts and
// lines moved, else as a new page (a large one in the next idle turn).
void show_built_page(std::unique_ptr<TSYMPAGE> page) {
    g_shown_page_stamp.store(page->STAMP);
    attach_badges(*page);
    bool moved = true;
    if (update_shown_in_place(page, moved)) {
        if (moved) sync_selection_to_caret();
        return;
    }
    if (page->ROWS.size() > SHOW_AT_ONCE_ROWS) {
        g_pending = page.release();
        g_pending_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, FNIDLESHOWSYMBOLSPAGE, nullptr, nullptr);
        return;
    }
    show_new_page(std::move(page), false);
}
}  // namespace

TISSYMPAGEFORM FNISSYMBOLSPAGEFORM() {
    TISSYMPAGEFORM form;
    // A hidden page costs nothing: it is rebuilt when it is shown.
    form.WANTED = G_PTREESYMBOLS && G_PSTORESYMBOLS && gtk_widget_get_mapped(G_PTREESYMBOLS);
    if (!form.WANTED) return form;
    form.FILTER = shown_filter();
    form.ALPHA = G_TIDE.SORTSYMBOLSALPHA;
    form.GROUPNAMES = {FNLANGSTR("SYM_GRP_PROCEDURES", "Procedures"), FNLANGSTR("SYM_GRP_TYPES", "Types & Enums"),
                       FNLANGSTR("SYM_GRP_VARS", "Variables & Constants"), FNLANGSTR("SYM_GRP_MACROS", "Macros")};
    return form;
}

TSYMPAGE* FNISBUILDSYMBOLSPAGE(const TFBSYMBOLTABLE& t, const std::string& path, const TISSYMPAGEFORM& form) {
    auto* page = new TSYMPAGE();
    if (t.SYMBOLCOUNT > 0) lay_out_page(t, plan_symbol_groups(t, path, form.FILTER, form.ALPHA), form, *page);
    page->FILTERED = !form.FILTER.empty();
    return page;
}

void SUBISFREESYMBOLSPAGE(TSYMPAGE* page) { delete page; }

void SUBISSTAMPSYMBOLSPAGE(TSYMPAGE* page, int64_t stamp) {
    if (page) page->STAMP = stamp;
}

int64_t FNISSHOWNSYMBOLSPAGESTAMP() { return g_shown_page_stamp.load(); }

void SUBISSHOWBUILTSYMBOLSPAGE(TSYMPAGE* built, const TISSYMPAGEFORM& form) {
    std::unique_ptr<TSYMPAGE> page(built);
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS) return;
    // Shown, filtered or sorted otherwise since the parse began: built again as it is now.
    if (!gtk_widget_get_mapped(G_PTREESYMBOLS) || shown_filter() != form.FILTER ||
        G_TIDE.SORTSYMBOLSALPHA != form.ALPHA || FNISSYMBOLSPAGEFORM().GROUPNAMES != form.GROUPNAMES) {
        SUBREBUILDSYMBOLSTREEVIEW();
        return;
    }
    drop_pending_page();
    g_symbols_stale = false;
    show_built_page(std::move(page));
}

void SUBREBUILDSYMBOLSTREEVIEW() {
    drop_pending_page();
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS) return;
    TISSYMPAGEFORM form = FNISSYMBOLSPAGEFORM();
    g_symbols_stale = !form.WANTED;
    if (g_symbols_stale) {
        // Shown again it is built from the table then: until that, no parse owes it a page, and an
        // unchanged parse after each key hands the GUI nothing.
        g_shown_page_stamp.store(INT64_MAX);
        return;
    }
    std::unique_ptr<TSYMPAGE> page;
    {
        THISLOCK lock;
        page.reset(FNISBUILDSYMBOLSPAGE(G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, form));
        page->STAMP = FNISACTIVETABLESTAMP(lock.HELD());
    }
    show_built_page(std::move(page));
}

// Built on the worker: under the lock here, a large page held the GUI for a good part of a frame.
void SUBISREBUILDSYMBOLSPAGEONWORKER() {
    TISSYMPAGEFORM form = FNISSYMBOLSPAGEFORM();
    if (!form.WANTED || !FNISREQUESTSYMBOLSPAGE(form)) SUBREBUILDSYMBOLSTREEVIEW();
}

void SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(intptr_t line) {
    if (G_BIGNORENEXTSYMBOLSSYNC) {
        G_BIGNORENEXTSYMBOLSSYNC = false;
        return;
    }
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS || g_symbols_stale || line < 1) return;
    // The first row under a group, in group order, whose lines hold the caret's.
    const TSYMPAGE& p = shown_page();
    int32_t found = -1;
    for (int32_t g = 0; g < p.TOP && found < 0; ++g) {
        const TSYMPAGEROW& grp = p.ROWS[(size_t)g];
        for (int32_t i = grp.FIRST; i < grp.FIRST + grp.COUNT; ++i) {
            const TSYMPAGEROW& r = p.ROWS[(size_t)i];
            if (r.LINE >= 1 && r.LINE <= line && r.ENDLINE >= line) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) return;
    GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
    GtkTreeIter it;
    set_iter(G_PSTORESYMBOLS, &it, found);
    GtkTreePath* path = sym_get_path(G_PSTORESYMBOLS, &it);
    G_BISSYNCINGSYMBOLSELECTION = true;
    gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &it);
    gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
    G_BISSYNCINGSYMBOLSELECTION = false;
    gtk_tree_path_free(path);
}

void CBONSYMBOLSFILTERCHANGED(GtkSearchEntry*, gpointer) { SUBREBUILDSYMBOLSTREEVIEW(); }

gboolean CBONSYMBOLSFILTERKEYPRESS(GtkWidget* entry, GdkEventKey* event, gpointer) {
    if (!event || event->keyval != 0xFF1B) return FALSE;
    if (entry && GTK_IS_ENTRY(entry) && *gtk_entry_get_text(GTK_ENTRY(entry))) gtk_entry_set_text(GTK_ENTRY(entry), "");
    if (GtkWidget* w = active_tab_editor()) gtk_widget_grab_focus(w);
    return TRUE;
}

void CBONSYMBOLSSORTTOGGLED(GtkToggleButton* button, gpointer) {
    G_TIDE.SORTSYMBOLSALPHA = gtk_toggle_button_get_active(button);
    SUBSAVEIDEPREFERENCESTOINI();
    SUBREBUILDSYMBOLSTREEVIEW();
}

void CBONSYMBOLSSELECTIONCHANGED(GtkTreeSelection* selection, gpointer) {
    if (G_BISSYNCINGSYMBOLSELECTION || !selection) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    gint line = row_int(model, &it, SYMCOL_LINE);
    if (row_int(model, &it, SYMCOL_GROUP) == 1 || line < 1) return;
    GtkWidget* w = active_tab_editor();
    if (!w) return;
    G_BIGNORENEXTSYMBOLSSYNC = true;
    sptr_t l = line - 1;
    sci_call(w, SCI_ENSUREVISIBLE, (uptr_t)l);
    sptr_t start = sci_call(w, SCI_POSITIONFROMLINE, (uptr_t)l);
    sptr_t end = sci_call(w, SCI_GETLINEENDPOSITION, (uptr_t)l);
    sptr_t v = sci_call(w, SCI_VISIBLEFROMDOCLINE, (uptr_t)l);
    sptr_t f = sci_call(w, SCI_GETFIRSTVISIBLELINE);
    sptr_t n = sci_call(w, SCI_LINESONSCREEN);
    sci_call(w, SCI_SETSEL, (uptr_t)start, end);
    sci_call(w, SCI_SCROLLCARET);
    bool comfortable = v >= f + 3 && v <= f + n - 4;
    if (!comfortable && n > 6) sci_call(w, SCI_SETFIRSTVISIBLELINE, (uptr_t)std::max<sptr_t>(0, v - n / 3));
}
