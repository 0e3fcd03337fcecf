// The Objects page: the active buffer's symbols in groups, filtered and sorted, kept in step with the caret.
#include <algorithm>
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
GtkTreeStore* G_PSTORESYMBOLS = nullptr;
bool G_BISSYNCINGSYMBOLSELECTION = false;
bool G_BIGNORENEXTSYMBOLSSYNC = false;

namespace {
void track_widget(GtkWidget* w, GtkWidget** slot) {
    if (*slot) g_object_remove_weak_pointer(G_OBJECT(*slot), (gpointer*)slot);
    *slot = w;
    if (w) g_object_add_weak_pointer(G_OBJECT(w), (gpointer*)slot);
}

// A row of the page before it goes into the store.
struct TSYMROW {
    cairo_surface_t* BADGE{nullptr};
    std::string TEXT;
    intptr_t LINE{0};
    intptr_t ENDLINE{0};
    bool GROUP{false};
    std::vector<TSYMROW> CHILDREN;
};

TSYMROW& add_row(std::vector<TSYMROW>& rows, cairo_surface_t* badge, std::string text, intptr_t line,
                 intptr_t end_line, bool group) {
    TSYMROW& r = rows.emplace_back();
    r.BADGE = badge;
    r.TEXT = std::move(text);
    r.LINE = line;
    r.ENDLINE = end_line;
    r.GROUP = group;
    return r;
}

// The rows in the order they go into a store: last to first, each at the front of its parent,
// parents before their children. A tree store walks the siblings on every append; the front
// keeps each insertion (and the row path it reports) constant-time.
struct TFLATROW {
    const TSYMROW* ROW;
    intptr_t PARENT;  // index of the parent's entry, or -1 at the top
};

void flatten_rows(const std::vector<TSYMROW>& rows, intptr_t parent, std::vector<TFLATROW>& out) {
    for (size_t i = rows.size(); i-- > 0;) {
        out.push_back(TFLATROW{&rows[i], parent});
        flatten_rows(rows[i].CHILDREN, (intptr_t)out.size() - 1, out);
    }
}

GtkTreeStore* new_symbols_store() {
    return gtk_tree_store_new(SYMCOL_COUNT, FNGETCAIROSURFACEGTYPE(), G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT);
}

// A store being filled off screen, a slice per idle turn, then shown in one swap.
struct TSYMBOLFILL {
    GtkTreeStore* STORE{nullptr};
    std::vector<TSYMROW> GROUPS;
    std::vector<TFLATROW> ORDER;
    std::vector<GtkTreeIter> ITERS;
    size_t NEXT{0};
    bool FILTERED{false};
    // A refill of the same shape: the rows left open and the scroll position to restore, instead
    // of opening the groups afresh.
    bool KEEPVIEW{false};
    std::vector<std::string> OPENROWS;
    double SCROLL{0};
};

// Inserts entries of the fill from NEXT on, until done or the deadline (monotonic microseconds,
// 0 for none) has passed; true when every entry is in.
bool insert_fill_rows(TSYMBOLFILL& f, gint64 deadline) {
    for (; f.NEXT < f.ORDER.size(); ++f.NEXT) {
        if (deadline && (f.NEXT & 63) == 0 && g_get_monotonic_time() > deadline) return false;
        const TFLATROW& e = f.ORDER[f.NEXT];
        const TSYMROW& r = *e.ROW;
        GtkTreeIter* parent = e.PARENT >= 0 ? &f.ITERS[(size_t)e.PARENT] : nullptr;
        gtk_tree_store_insert_with_values(f.STORE, &f.ITERS[f.NEXT], parent, 0, SYMCOL_BADGE, r.BADGE, SYMCOL_TEXT,
                                          r.TEXT.c_str(), SYMCOL_LINE, (gint)r.LINE, SYMCOL_ENDLINE, (gint)r.ENDLINE,
                                          SYMCOL_GROUP, r.GROUP ? 1 : 0, -1);
    }
    return true;
}

std::string with_as(const std::string& head, const std::string& type_text) {
    return type_text.empty() ? head : head + " As " + type_text;
}

std::string procedure_row_text(const TFBSYMBOL& s) {
    return with_as(s.NAME + (s.SIGNATURE.empty() ? "()" : s.SIGNATURE), s.TYPETEXT);
}

std::string type_row_text(const TFBSYMBOL& s) {
    if (!s.BASETYPE.empty()) return s.NAME + " Extends " + s.BASETYPE;
    return with_as(s.NAME, s.TYPETEXT);
}

bool name_has(const TFBSYMBOL& s, const std::string& filter) {
    return filter.empty() || FNASCIILOWER(s.NAME).find(filter) != std::string::npos;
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
        if ((s.KIND == FBSYM_FIELD || s.KIND == FBSYM_CONST) && FNASCIILOWER(s.OWNER) == key && (all || name_has(s, filter)))
            out.push_back(i);
    }
    return out;
}

// The page's rows from the active table; the caller holds the lock.
std::vector<TSYMROW> build_symbol_rows(const THISHELD&, const std::string& filter, bool alpha) {
    const TFBSYMBOLTABLE& t = G_TACTIVEFILETABLE;
    std::string doc = FNASCIILOWER(FNNORMALIZESLASHES(G_SACTIVEFILEPATH));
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
        if (alpha && list.size() >= 2) SUBSORTSYMBOLINDICESBYNAME(list, 0, (intptr_t)list.size() - 1);
    };
    sort_if(procs);
    sort_if(types);
    sort_if(vars);
    sort_if(macros);

    std::vector<TSYMROW> groups;
    auto group_row = [&](bool& added, const char* key, const char* english) -> std::vector<TSYMROW>& {
        if (!added) add_row(groups, FNGETSYMBOLBADGESURFACE(0), FNLANGSTR(key, english), 0, 0, true);
        added = true;
        return groups.back().CHILDREN;
    };
    auto simple_group = [&](const std::vector<intptr_t>& list, const char* key, const char* english, intptr_t badge,
                            auto text_of, bool end_is_start) {
        bool added = false;
        for (intptr_t i : list) {
            const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
            add_row(group_row(added, key, english), FNGETSYMBOLBADGESURFACE(badge), text_of(s), s.STARTLINE,
                    end_is_start ? s.STARTLINE : s.ENDLINE, false);
        }
    };
    simple_group(procs, "SYM_GRP_PROCEDURES", "Procedures", 1, procedure_row_text, false);

    bool types_added = false;
    for (intptr_t i : types) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        std::vector<intptr_t> members = type_members(t, s, filter);
        if (!filter.empty() && !name_has(s, filter) && members.empty()) continue;
        sort_if(members);
        TSYMROW& row = add_row(group_row(types_added, "SYM_GRP_TYPES", "Types & Enums"), FNGETSYMBOLBADGESURFACE(2),
                               type_row_text(s), s.STARTLINE, s.ENDLINE, false);
        for (intptr_t m : members) {
            const TFBSYMBOL& f = t.SYMBOLS[(size_t)m];
            std::string text = f.KIND == FBSYM_FIELD ? with_as(f.NAME, f.TYPETEXT) : f.NAME.str();
            add_row(row.CHILDREN, FNGETSYMBOLBADGESURFACE(3), std::move(text), f.STARTLINE, f.STARTLINE, false);
        }
    }
    simple_group(vars, "SYM_GRP_VARS", "Variables & Constants", 3,
                 [](const TFBSYMBOL& s) { return with_as(s.NAME, s.TYPETEXT); }, true);
    simple_group(macros, "SYM_GRP_MACROS", "Macros", 4, [](const TFBSYMBOL& s) { return s.NAME + s.SIGNATURE; },
                 false);
    return groups;
}

void expand_symbol_groups(bool filtered) {
    GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
    if (filtered) {
        gtk_tree_view_expand_all(view);
        return;
    }
    GtkTreeModel* model = GTK_TREE_MODEL(G_PSTORESYMBOLS);
    GtkTreeIter it;
    for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        gtk_tree_view_expand_row(view, path, FALSE);
        gtk_tree_path_free(path);
    }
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
}  // namespace

void SUBSORTSYMBOLINDICESBYNAME(std::vector<intptr_t>& indexes, intptr_t low, intptr_t high) {
    if (low < 0 || high >= (intptr_t)indexes.size() || low >= high) return;
    // Lower-cased names once per symbol met; byte order, a prefix before its extensions.
    std::vector<std::string> keys((size_t)G_TACTIVEFILETABLE.SYMBOLCOUNT);
    for (intptr_t k = low; k <= high; ++k) {
        intptr_t i = indexes[(size_t)k];
        if (i >= 0 && i < G_TACTIVEFILETABLE.SYMBOLCOUNT) keys[(size_t)i] = FNASCIILOWER(G_TACTIVEFILETABLE.SYMBOLS[(size_t)i].NAME);
    }
    sort_indices(indexes, keys, low, high);
}

namespace {
// The page missed a rebuild while it was not on screen.
bool g_symbols_stale = false;

void on_symbols_tree_map(GtkWidget*, gpointer) {
    if (g_symbols_stale) SUBREBUILDSYMBOLSTREEVIEW();
}
}  // namespace

namespace {
// Pages up to this many rows are filled at once: that stays well inside one frame.
constexpr size_t SYNC_FILL_ROWS = 2000;
// The longest slice of a fill in one idle turn, in microseconds.
constexpr gint64 FILL_SLICE_US = 4000;

TSYMBOLFILL* g_fill = nullptr;
guint g_fill_source = 0;
// The rows the shown store was filled from, with their iterators (a tree store keeps them valid).
TSYMBOLFILL* g_shown = nullptr;

void set_shown(TSYMBOLFILL* f) {
    if (g_shown && g_shown != f) delete g_shown;
    g_shown = f;
}

void size_symbols_column(const std::vector<TFLATROW>& order);

// Brings the shown store to the new rows in place when they have the same shape (the same rows
// under the same parents): after most edits every row stays, a few change their text and the
// rows below the edit move. False when the shape differs (a refill is needed).
bool update_shown_in_place(TSYMBOLFILL& fresh, bool& moved) {
    moved = false;
    TSYMBOLFILL* shown = g_shown;
    if (!shown || shown->STORE != G_PSTORESYMBOLS || shown->FILTERED != fresh.FILTERED ||
        shown->ORDER.size() != fresh.ORDER.size())
        return false;
    for (size_t i = 0; i < fresh.ORDER.size(); ++i)
        if (shown->ORDER[i].PARENT != fresh.ORDER[i].PARENT || shown->ORDER[i].ROW->GROUP != fresh.ORDER[i].ROW->GROUP)
            return false;
    std::vector<size_t> changed;
    for (size_t i = 0; i < fresh.ORDER.size(); ++i) {
        const TSYMROW &a = *shown->ORDER[i].ROW, &b = *fresh.ORDER[i].ROW;
        if (a.TEXT != b.TEXT || a.BADGE != b.BADGE || a.LINE != b.LINE || a.ENDLINE != b.ENDLINE) changed.push_back(i);
    }
    // Each set reports its row's path, which a tree store finds by walking the siblings before it:
    // many changed rows in a long group cost more than filling a store anew, keeping the view.
    if (changed.size() > 256) {
        GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
        gtk_tree_view_map_expanded_rows(
            view,
            [](GtkTreeView*, GtkTreePath* path, gpointer out) {
                gchar* text = gtk_tree_path_to_string(path);
                static_cast<std::vector<std::string>*>(out)->push_back(text);
                g_free(text);
            },
            &fresh.OPENROWS);
        if (GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)))
            fresh.SCROLL = gtk_adjustment_get_value(vadj);
        fresh.KEEPVIEW = true;
        return false;
    }
    bool retexted = false;
    for (size_t i : changed) {
        const TSYMROW &a = *shown->ORDER[i].ROW, &b = *fresh.ORDER[i].ROW;
        GtkTreeIter* it = &shown->ITERS[i];
        if (a.TEXT != b.TEXT || a.BADGE != b.BADGE) {
            gtk_tree_store_set(shown->STORE, it, SYMCOL_BADGE, b.BADGE, SYMCOL_TEXT, b.TEXT.c_str(), -1);
            retexted = true;
        }
        if (a.LINE != b.LINE || a.ENDLINE != b.ENDLINE) {
            gtk_tree_store_set(shown->STORE, it, SYMCOL_LINE, (gint)b.LINE, SYMCOL_ENDLINE, (gint)b.ENDLINE, -1);
            moved = true;
        }
    }
    // The shown rows are the fresh ones now; the iterators stay.
    shown->GROUPS = std::move(fresh.GROUPS);
    shown->ORDER = std::move(fresh.ORDER);
    if (retexted) size_symbols_column(shown->ORDER);
    moved = moved || retexted;
    return true;
}

// The column is as wide as its widest text: the longest texts at each depth are measured.
void size_symbols_column(const std::vector<TFLATROW>& order) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(G_PTREESYMBOLS), 0);
    if (!column) return;
    constexpr int DEPTHS = 3;
    const TSYMROW* longest[DEPTHS] = {};
    std::vector<int> depth(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].PARENT >= 0) depth[i] = std::min(DEPTHS - 1, depth[(size_t)order[i].PARENT] + 1);
        const TSYMROW*& best = longest[depth[i]];
        if (!best || order[i].ROW->TEXT.size() > best->TEXT.size()) best = order[i].ROW;
    }
    gint indent = 0;
    gtk_widget_style_get(G_PTREESYMBOLS, "expander-size", &indent, nullptr);
    indent += 8;
    gint width = 1;
    for (int d = 0; d < DEPTHS; ++d) {
        if (!longest[d]) continue;
        PangoLayout* layout = gtk_widget_create_pango_layout(G_PTREESYMBOLS, longest[d]->TEXT.c_str());
        gint w = 0;
        pango_layout_get_pixel_size(layout, &w, nullptr);
        g_object_unref(layout);
        cairo_surface_t* badge = longest[d]->BADGE;
        gint bw = badge && cairo_surface_get_type(badge) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_width(badge) : 16;
        width = std::max(width, w + bw + indent * (d + 1) + 16);
    }
    gtk_tree_view_column_set_fixed_width(column, width);
}

// Opens the groups of a freshly filled page and selects the caret's symbol.
void show_filled_page(const TSYMBOLFILL& f) {
    const std::vector<TFLATROW>& order = f.ORDER;
    size_symbols_column(order);
    if (order.empty()) return;
    G_BISSYNCINGSYMBOLSELECTION = true;
    if (f.KEEPVIEW) {
        GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
        for (const std::string& text : f.OPENROWS) {
            GtkTreePath* path = gtk_tree_path_new_from_string(text.c_str());
            gtk_tree_view_expand_row(view, path, FALSE);
            gtk_tree_path_free(path);
        }
        if (GtkAdjustment* vadj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)))
            gtk_adjustment_set_value(vadj, f.SCROLL);
    } else {
        expand_symbol_groups(f.FILTERED);
    }
    G_BISSYNCINGSYMBOLSELECTION = false;
    if (GtkWidget* w = active_tab_editor())
        SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(sci_call(w, SCI_LINEFROMPOSITION, sci_call(w, SCI_GETCURRENTPOS)) + 1);
}
}  // namespace

void SUBISFORGETSHOWNSYMBOLS() { set_shown(nullptr); }

void SUBISCANCELSYMBOLSFILL() {
    if (g_fill_source) g_source_remove(g_fill_source);
    g_fill_source = 0;
    if (g_fill && g_fill->STORE) g_object_unref(g_fill->STORE);
    delete g_fill;
    g_fill = nullptr;
}

gboolean FNIDLEFILLSYMBOLSSTORE(gpointer) {
    if (!g_fill || !G_PTREESYMBOLS || !G_PSTORESYMBOLS) {
        g_fill_source = 0;
        SUBISCANCELSYMBOLSFILL();
        return G_SOURCE_REMOVE;
    }
    if (!insert_fill_rows(*g_fill, g_get_monotonic_time() + FILL_SLICE_US)) return G_SOURCE_CONTINUE;
    g_fill_source = 0;
    TSYMBOLFILL* f = g_fill;
    g_fill = nullptr;
    G_BISSYNCINGSYMBOLSELECTION = true;
    gtk_tree_view_set_model(GTK_TREE_VIEW(G_PTREESYMBOLS), GTK_TREE_MODEL(f->STORE));
    g_object_unref(G_PSTORESYMBOLS);
    G_PSTORESYMBOLS = f->STORE;  // the store's reference passes to the page; f->STORE names it
    G_BISSYNCINGSYMBOLSELECTION = false;
    show_filled_page(*f);
    set_shown(f);
    return G_SOURCE_REMOVE;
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
    SUBISCANCELSYMBOLSFILL();
    set_shown(nullptr);
    if (G_PSTORESYMBOLS) g_object_unref(G_PSTORESYMBOLS);
    G_PSTORESYMBOLS = new_symbols_store();
    gtk_tree_view_set_model(view, GTK_TREE_MODEL(G_PSTORESYMBOLS));
    // Rows are all one height: the view then measures only the rows it draws, not thousands per fill.
    GtkTreeViewColumn* column = FNNEWICONTEXTCOLUMN(SYMCOL_BADGE, SYMCOL_TEXT);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_append_column(view, column);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    g_signal_connect(gtk_tree_view_get_selection(view), "changed", G_CALLBACK(CBONSYMBOLSSELECTIONCHANGED), nullptr);
    g_signal_connect(tree, "map", G_CALLBACK(on_symbols_tree_map), nullptr);
}

void SUBREBUILDSYMBOLSTREEVIEW() {
    SUBISCANCELSYMBOLSFILL();
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS) return;
    // A hidden page costs nothing: it is rebuilt when it is shown.
    g_symbols_stale = !gtk_widget_get_mapped(G_PTREESYMBOLS);
    if (g_symbols_stale) return;
    std::string filter;
    if (G_PENTRYSYMBOLSFILTER) filter = FNASCIILOWER(FNTRIMWHITE(gtk_entry_get_text(GTK_ENTRY(G_PENTRYSYMBOLSFILTER))));
    auto fill = std::make_unique<TSYMBOLFILL>();
    {
        THISLOCK lock;
        if (G_TACTIVEFILETABLE.SYMBOLCOUNT > 0) fill->GROUPS = build_symbol_rows(lock.HELD(), filter, G_TIDE.SORTSYMBOLSALPHA);
    }
    fill->FILTERED = !filter.empty();
    flatten_rows(fill->GROUPS, -1, fill->ORDER);
    bool moved = false;
    if (update_shown_in_place(*fill, moved)) {
        if (moved)
            if (GtkWidget* w = active_tab_editor())
                SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(sci_call(w, SCI_LINEFROMPOSITION, sci_call(w, SCI_GETCURRENTPOS)) + 1);
        return;
    }
    fill->ITERS.resize(fill->ORDER.size());
    if (fill->ORDER.size() <= SYNC_FILL_ROWS) {
        // Few rows go straight into the shown store.
        GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
        G_BISSYNCINGSYMBOLSELECTION = true;
        g_object_ref(G_PSTORESYMBOLS);
        gtk_tree_view_set_model(view, nullptr);
        gtk_tree_store_clear(G_PSTORESYMBOLS);
        fill->STORE = G_PSTORESYMBOLS;
        insert_fill_rows(*fill, 0);
        gtk_tree_view_set_model(view, GTK_TREE_MODEL(G_PSTORESYMBOLS));
        g_object_unref(G_PSTORESYMBOLS);
        G_BISSYNCINGSYMBOLSELECTION = false;
        show_filled_page(*fill);
        set_shown(fill.release());
        return;
    }
    // Many rows fill a fresh store in slices; the page shows the old rows until it is complete.
    fill->STORE = new_symbols_store();
    g_fill = fill.release();
    g_fill_source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, FNIDLEFILLSYMBOLSSTORE, nullptr, nullptr);
}

void SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(intptr_t line) {
    if (G_BIGNORENEXTSYMBOLSSYNC) {
        G_BIGNORENEXTSYMBOLSSYNC = false;
        return;
    }
    if (!G_PTREESYMBOLS || !G_PSTORESYMBOLS || g_symbols_stale || line < 1) return;
    GtkTreeModel* model = GTK_TREE_MODEL(G_PSTORESYMBOLS);
    GtkTreeIter group, child;
    if (!gtk_tree_model_get_iter_first(model, &group)) return;
    G_BISSYNCINGSYMBOLSELECTION = true;
    bool found = false;
    do {
        for (bool ok = gtk_tree_model_iter_children(model, &child, &group); ok && !found;
             ok = gtk_tree_model_iter_next(model, &child)) {
            gint first = row_int(model, &child, SYMCOL_LINE), last = row_int(model, &child, SYMCOL_ENDLINE);
            if (first < 1 || first > line || last < line) continue;
            GtkTreeView* view = GTK_TREE_VIEW(G_PTREESYMBOLS);
            GtkTreePath* path = gtk_tree_model_get_path(model, &child);
            gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &child);
            gtk_tree_view_scroll_to_cell(view, path, nullptr, FALSE, 0, 0);
            gtk_tree_path_free(path);
            found = true;
        }
    } while (!found && gtk_tree_model_iter_next(model, &group));
    G_BISSYNCINGSYMBOLSELECTION = false;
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

