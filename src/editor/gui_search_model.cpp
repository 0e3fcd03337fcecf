// The Search Results rows: a read-only list model over compact records. A project search can list
// hundreds of thousands of matches; a general list store pays an allocation per value, a signal per
// row and a walk of every row to free them, several times the search itself.
#include <algorithm>
#include <string>
#include <vector>

#include "editor/gui_search.h"

namespace {

// Rows file by file, as they are appended; FIRST holds the index of each file's first row.
struct TSEARCHRESULTSMODEL {
    // Has to stay the first member: GObject and the casts in as_model and model_finalize treat a
    // pointer to the instance and a pointer to this struct as the same address.
    GObject PARENT;
    gint STAMP;
    // Held by pointer because GObject hands out zeroed memory and runs no C++ constructors or
    // destructors; the init function creates both vectors and model_finalize deletes them.
    std::vector<TSEARCHFILEROWS>* FILES;
    // Runs parallel to FILES. Files with 3, 2 and 4 rows give FIRST = {0, 3, 5} and COUNT = 9. No
    // file is stored without rows, so the values strictly increase.
    std::vector<gint>* FIRST;
    // Rows visible through the model. set_iter and get_value check against it before they touch
    // FILES, so lowering it is enough to hide rows.
    gint COUNT;
};

struct TSEARCHRESULTSMODELClass {
    GObjectClass PARENT;
};

// Declared ahead because the type macro below refers to it.
void model_iface_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(TSEARCHRESULTSMODEL, search_results_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, model_iface_init))

TSEARCHRESULTSMODEL* as_model(GtkTreeModel* m) { return reinterpret_cast<TSEARCHRESULTSMODEL*>(m); }

void search_results_model_init(TSEARCHRESULTSMODEL* self) {
    self->STAMP = g_random_int();
    self->FILES = new std::vector<TSEARCHFILEROWS>();
    self->FIRST = new std::vector<gint>();
    self->COUNT = 0;
}

void model_finalize(GObject* object) {
    auto* self = reinterpret_cast<TSEARCHRESULTSMODEL*>(object);
    delete self->FILES;
    delete self->FIRST;
    G_OBJECT_CLASS(search_results_model_parent_class)->finalize(object);
}

void search_results_model_class_init(TSEARCHRESULTSMODELClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = model_finalize;
}

// Indexed by column number. Each type has to agree with the g_value_set call that get_value makes
// for that column.
const GType kColumnTypes[SEARCHCOL_COUNT] = {G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_INT,    G_TYPE_INT, G_TYPE_UINT64};

GtkTreeModelFlags get_flags(GtkTreeModel*) {
    // Iterators persist because they hold a row number, not a pointer: appending may reallocate
    // the vectors, yet row 7 stays row 7 until the model is cleared.
    return (GtkTreeModelFlags)(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}

gint get_n_columns(GtkTreeModel*) { return SEARCHCOL_COUNT; }

GType get_column_type(GtkTreeModel*, gint column) {
    return column >= 0 && column < SEARCHCOL_COUNT ? kColumnTypes[column] : G_TYPE_INVALID;
}

// The file holding row index: the hint or the one after it (a walk row by row), else looked up.
size_t file_of(const TSEARCHRESULTSMODEL* self, gint index, size_t hint) {
    // Needs 0 <= index < COUNT, which both callers check first.
    const std::vector<gint>& first = *self->FIRST;
    auto holds = [&](size_t f) {
        return f < first.size() && first[f] <= index && index < first[f] + (gint)(*self->FILES)[f].ROWS.size();
    };
    if (holds(hint)) return hint;
    if (holds(hint + 1)) return hint + 1;
    // The first file starting after index comes right after the one wanted. With FIRST = {0, 3, 5}
    // and index 4, upper_bound lands on position 2, giving file 1. FIRST[0] is 0, so the
    // subtraction can't go below zero.
    return (size_t)(std::upper_bound(first.begin(), first.end(), index) - first.begin()) - 1;
}

// Builds the iterators for the whole model: row number in user_data, its file in user_data2. An
// index out of range gives a zero stamp and false, so callers pass on unchecked positions.
bool set_iter(TSEARCHRESULTSMODEL* self, GtkTreeIter* iter, gint index, size_t hint = 0) {
    if (index < 0 || index >= self->COUNT) {
        iter->stamp = 0;
        return false;
    }
    iter->stamp = self->STAMP;
    iter->user_data = GINT_TO_POINTER(index);
    iter->user_data2 = GSIZE_TO_POINTER(file_of(self, index, hint));
    return true;
}

gint index_of(GtkTreeIter* iter) { return GPOINTER_TO_INT(iter->user_data); }
size_t file_index_of(GtkTreeIter* iter) { return GPOINTER_TO_SIZE(iter->user_data2); }

gboolean get_iter(GtkTreeModel* m, GtkTreeIter* iter, GtkTreePath* path) {
    if (gtk_tree_path_get_depth(path) != 1) return FALSE;
    return set_iter(as_model(m), iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* get_path(GtkTreeModel*, GtkTreeIter* iter) { return gtk_tree_path_new_from_indices(index_of(iter), -1); }

void get_value(GtkTreeModel* m, GtkTreeIter* iter, gint column, GValue* value) {
    TSEARCHRESULTSMODEL* self = as_model(m);
    // Initialised before the range check, so a stale row still yields a value of the column's
    // type, holding its default.
    g_value_init(value, get_column_type(m, column));
    gint i = index_of(iter);
    if (i < 0 || i >= self->COUNT) return;
    size_t fi = file_of(self, i, file_index_of(iter));
    const TSEARCHFILEROWS& f = (*self->FILES)[fi];
    const TSEARCHRESULTROW& r = f.ROWS[(size_t)(i - (*self->FIRST)[fi])];
    switch (column) {
        case SEARCHCOL_FILE: g_value_set_string(value, f.FILE.c_str()); break;
        case SEARCHCOL_LINE: g_value_set_int(value, r.LINE); break;
        // TEXTS packs the file's row texts end to end with no terminator between them, so the
        // slice is copied by length; the value takes ownership of the copy.
        case SEARCHCOL_TEXT: g_value_take_string(value, g_strndup(f.TEXTS.data() + r.TEXTOFS, r.TEXTLEN)); break;
        case SEARCHCOL_PATH: g_value_set_string(value, f.PATH.c_str()); break;
        case SEARCHCOL_START: g_value_set_int(value, r.START); break;
        case SEARCHCOL_END: g_value_set_int(value, r.END); break;
        case SEARCHCOL_TABSERIAL: g_value_set_uint64(value, f.TABSERIAL); break;
        default: break;
    }
}

gboolean iter_next(GtkTreeModel* m, GtkTreeIter* iter) {
    // Added as unsigned because signed overflow is undefined; the largest gint wraps to a negative
    // index, which set_iter rejects.
    return set_iter(as_model(m), iter, (gint)((guint)index_of(iter) + 1u), file_index_of(iter));
}

gboolean iter_previous(GtkTreeModel* m, GtkTreeIter* iter) {
    size_t f = file_index_of(iter);
    // Hinting one file back lets file_of test the preceding file and then the current one, the
    // only two that can hold the previous row.
    return set_iter(as_model(m), iter, index_of(iter) - 1, f > 0 ? f - 1 : 0);
}
gboolean iter_children(GtkTreeModel* m, GtkTreeIter* iter, GtkTreeIter* parent) {
    if (parent) {
        iter->stamp = 0;
        return FALSE;
    }
    // A null parent means the top level, so this is the first row, or false when the model is
    // empty.
    return set_iter(as_model(m), iter, 0);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

gint iter_n_children(GtkTreeModel* m, GtkTreeIter* iter) {
    // A null iter asks for the number of top-level rows; a row itself has no children.
    return iter ? 0 : as_model(m)->COUNT;
}

gboolean iter_nth_child(GtkTreeModel* m, GtkTreeIter* iter, GtkTreeIter* parent, gint n) {
    if (parent) {
        iter->stamp = 0;
        return FALSE;
    }
    return set_iter(as_model(m), iter, n);
}

gboolean iter_parent(GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) {
    iter->stamp = 0;
    return FALSE;
}

void model_iface_init(GtkTreeModelIface* iface) {
    iface->get_flags = get_flags;
    iface->get_n_columns = get_n_columns;
    iface->get_column_type = get_column_type;
    iface->get_iter = get_iter;
    iface->get_path = get_path;
    iface->get_value = get_value;
    iface->iter_next = iter_next;
    iface->iter_previous = iter_previous;
    iface->iter_children = iter_children;
    iface->iter_has_child = iter_has_child;
    iface->iter_n_children = iter_n_children;
    iface->iter_nth_child = iter_nth_child;
    iface->iter_parent = iter_parent;
}

bool has_handler(GtkTreeModel* model, const char* signal) {
    // The final FALSE leaves blocked handlers out, so a model whose handlers are all blocked
    // counts as unobserved.
    return g_signal_has_handler_pending(model, g_signal_lookup(signal, GTK_TYPE_TREE_MODEL), 0, FALSE);
}

}  // namespace

GtkTreeModel* FNSEARCHRESULTSMODELNEW() {
    // The caller owns the reference returned.
    return GTK_TREE_MODEL(g_object_new(search_results_model_get_type(), nullptr));
}

namespace {

// Tells a view that follows the model of the rows from first on.
void announce_rows_from(GtkTreeModel* model, gint first) {
    if (!has_handler(model, "row-inserted")) return;  // filled off the view
    TSEARCHRESULTSMODEL* self = as_model(model);
    for (gint i = first; i < self->COUNT; ++i) {
        GtkTreeIter iter{};
        // Appended rows belong to the last file, so this hint spares a search per row.
        set_iter(self, &iter, i, self->FILES->size() - 1);
        GtkTreePath* p = gtk_tree_path_new_from_indices(i, -1);
        gtk_tree_model_row_inserted(model, p, &iter);
        gtk_tree_path_free(p);
    }
}

}  // namespace

void SUBSEARCHRESULTSMODELAPPEND(GtkTreeModel* model, const std::string& file, int64_t line, const std::string& text,
                                 const std::string& path, int64_t start, int64_t end, uint64_t tab_serial) {
    TSEARCHRESULTSMODEL* self = as_model(model);
    std::vector<TSEARCHFILEROWS>& files = *self->FILES;
    // Rows come file by file: the last file is nearly always the row's.
    if (files.empty() || files.back().FILE != file || files.back().PATH != path ||
        files.back().TABSERIAL != tab_serial) {
        files.push_back({file, path, tab_serial, {}, {}});
        // COUNT has not grown yet, so it is the index of the new file's first row.
        self->FIRST->push_back(self->COUNT);
    }
    TSEARCHFILEROWS& f = files.back();
    // The offset is the size of TEXTS before the text is added, so the record has to be pushed
    // first.
    f.ROWS.push_back({(int32_t)line, (int32_t)start, (int32_t)end, (uint32_t)f.TEXTS.size(), (uint32_t)text.size()});
    f.TEXTS += text;
    // The argument is evaluated before the call: the old count goes in as the new row's index,
    // while COUNT already includes the row when handlers run.
    announce_rows_from(model, self->COUNT++);
}

void SUBSEARCHRESULTSMODELAPPENDFILE(GtkTreeModel* model, TSEARCHFILEROWS&& rows) {
    // An empty file would repeat a value in FIRST and break the rule that each file holds at least
    // one row.
    if (rows.ROWS.empty()) return;
    TSEARCHRESULTSMODEL* self = as_model(model);
    gint first = self->COUNT;
    self->FIRST->push_back(first);
    // The size has to be read before rows is moved from.
    self->COUNT += (gint)rows.ROWS.size();
    self->FILES->push_back(std::move(rows));
    announce_rows_from(model, first);
}

void SUBSEARCHRESULTSMODELCLEAR(GtkTreeModel* model) {
    TSEARCHRESULTSMODEL* self = as_model(model);
    // With nobody listening, the loop below is skipped and clearing needs no signal per row.
    if (!has_handler(model, "row-deleted")) self->COUNT = 0;
    // Rows go from the end so that a view following the model drops them one by one from its tail.
    while (self->COUNT > 0) {
        // Lowered before the signal, so handlers already see the row gone while the path still
        // names its old position. FILES stays filled until the loop ends, keeping the remaining
        // rows readable.
        --self->COUNT;
        GtkTreePath* p = gtk_tree_path_new_from_indices(self->COUNT, -1);
        gtk_tree_model_row_deleted(model, p);
        gtk_tree_path_free(p);
    }
    self->FILES->clear();
    self->FIRST->clear();
}

// Empties the model without emitting row-deleted, so an attached view is not told. Until it is
// detached, get_value on one of its old iterators finds COUNT at 0 and returns a default value.
void SUBSEARCHRESULTSMODELDROPBEFOREDETACH(GtkTreeModel* model) {
    TSEARCHRESULTSMODEL* self = as_model(model);
    self->COUNT = 0;
    self->FILES->clear();
    self->FIRST->clear();
}
