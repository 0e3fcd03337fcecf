// The Search Results rows: a read-only list model over compact records. A project search can list
// hundreds of thousands of matches; a general list store pays an allocation per value, a signal per
// row and a walk of every row to free them, several times the search itself.
#include <string>
#include <vector>

#include "editor/gui_search.h"

namespace {

// One row; texts live in the model's pools.
struct TRESULTROW {
    uint32_t FILE;  // index into FILES
    int32_t LINE;
    uint32_t TEXTLEN;
    size_t TEXTOFS;
    int32_t START;
    int32_t END;
    uint64_t TABSERIAL;
};

struct TRESULTFILE {
    std::string NAME;
    std::string PATH;
};

struct TSEARCHRESULTSMODEL {
    GObject PARENT;
    gint STAMP;
    std::vector<TRESULTROW>* ROWS;
    std::vector<TRESULTFILE>* FILES;
    std::string* TEXTS;
};

struct TSEARCHRESULTSMODELClass {
    GObjectClass PARENT;
};

void model_iface_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(TSEARCHRESULTSMODEL, search_results_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, model_iface_init))

TSEARCHRESULTSMODEL* as_model(GtkTreeModel* m) { return reinterpret_cast<TSEARCHRESULTSMODEL*>(m); }

void search_results_model_init(TSEARCHRESULTSMODEL* self) {
    self->STAMP = g_random_int();
    self->ROWS = new std::vector<TRESULTROW>();
    self->FILES = new std::vector<TRESULTFILE>();
    self->TEXTS = new std::string();
}

void model_finalize(GObject* object) {
    auto* self = reinterpret_cast<TSEARCHRESULTSMODEL*>(object);
    delete self->ROWS;
    delete self->FILES;
    delete self->TEXTS;
    G_OBJECT_CLASS(search_results_model_parent_class)->finalize(object);
}

void search_results_model_class_init(TSEARCHRESULTSMODELClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = model_finalize;
}

const GType kColumnTypes[SEARCHCOL_COUNT] = {G_TYPE_STRING, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_INT,    G_TYPE_INT, G_TYPE_UINT64};

GtkTreeModelFlags get_flags(GtkTreeModel*) {
    return (GtkTreeModelFlags)(GTK_TREE_MODEL_LIST_ONLY | GTK_TREE_MODEL_ITERS_PERSIST);
}

gint get_n_columns(GtkTreeModel*) { return SEARCHCOL_COUNT; }

GType get_column_type(GtkTreeModel*, gint column) {
    return column >= 0 && column < SEARCHCOL_COUNT ? kColumnTypes[column] : G_TYPE_INVALID;
}

bool set_iter(TSEARCHRESULTSMODEL* self, GtkTreeIter* iter, gint index) {
    if (index < 0 || (size_t)index >= self->ROWS->size()) {
        iter->stamp = 0;
        return false;
    }
    iter->stamp = self->STAMP;
    iter->user_data = GINT_TO_POINTER(index);
    return true;
}

gint index_of(GtkTreeIter* iter) { return GPOINTER_TO_INT(iter->user_data); }

gboolean get_iter(GtkTreeModel* m, GtkTreeIter* iter, GtkTreePath* path) {
    if (gtk_tree_path_get_depth(path) != 1) return FALSE;
    return set_iter(as_model(m), iter, gtk_tree_path_get_indices(path)[0]);
}

GtkTreePath* get_path(GtkTreeModel*, GtkTreeIter* iter) { return gtk_tree_path_new_from_indices(index_of(iter), -1); }

void get_value(GtkTreeModel* m, GtkTreeIter* iter, gint column, GValue* value) {
    TSEARCHRESULTSMODEL* self = as_model(m);
    g_value_init(value, get_column_type(m, column));
    gint i = index_of(iter);
    if (i < 0 || (size_t)i >= self->ROWS->size()) return;
    const TRESULTROW& r = (*self->ROWS)[(size_t)i];
    const TRESULTFILE& f = (*self->FILES)[r.FILE];
    switch (column) {
        case SEARCHCOL_FILE: g_value_set_string(value, f.NAME.c_str()); break;
        case SEARCHCOL_LINE: g_value_set_int(value, r.LINE); break;
        case SEARCHCOL_TEXT: g_value_take_string(value, g_strndup(self->TEXTS->data() + r.TEXTOFS, r.TEXTLEN)); break;
        case SEARCHCOL_PATH: g_value_set_string(value, f.PATH.c_str()); break;
        case SEARCHCOL_START: g_value_set_int(value, r.START); break;
        case SEARCHCOL_END: g_value_set_int(value, r.END); break;
        case SEARCHCOL_TABSERIAL: g_value_set_uint64(value, r.TABSERIAL); break;
        default: break;
    }
}

gboolean iter_next(GtkTreeModel* m, GtkTreeIter* iter) { return set_iter(as_model(m), iter, index_of(iter) + 1); }

gboolean iter_previous(GtkTreeModel* m, GtkTreeIter* iter) { return set_iter(as_model(m), iter, index_of(iter) - 1); }

gboolean iter_children(GtkTreeModel* m, GtkTreeIter* iter, GtkTreeIter* parent) {
    if (parent) {
        iter->stamp = 0;
        return FALSE;
    }
    return set_iter(as_model(m), iter, 0);
}

gboolean iter_has_child(GtkTreeModel*, GtkTreeIter*) { return FALSE; }

gint iter_n_children(GtkTreeModel* m, GtkTreeIter* iter) {
    return iter ? 0 : (gint)as_model(m)->ROWS->size();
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
    return g_signal_has_handler_pending(model, g_signal_lookup(signal, GTK_TYPE_TREE_MODEL), 0, FALSE);
}

}  // namespace

GtkTreeModel* FNSEARCHRESULTSMODELNEW() {
    return GTK_TREE_MODEL(g_object_new(search_results_model_get_type(), nullptr));
}

void SUBSEARCHRESULTSMODELAPPEND(GtkTreeModel* model, const std::string& file, int64_t line, const std::string& text,
                                 const std::string& path, int64_t start, int64_t end, uint64_t tab_serial) {
    TSEARCHRESULTSMODEL* self = as_model(model);
    std::vector<TRESULTFILE>& files = *self->FILES;
    // Rows come file by file: the last file is nearly always the row's.
    if (files.empty() || files.back().NAME != file || files.back().PATH != path) files.push_back({file, path});
    TRESULTROW row{(uint32_t)(files.size() - 1), (int32_t)line, (uint32_t)text.size(), self->TEXTS->size(),
                   (int32_t)start, (int32_t)end, tab_serial};
    self->TEXTS->append(text);
    self->ROWS->push_back(row);
    if (!has_handler(model, "row-inserted")) return;  // filled off the view
    GtkTreeIter iter;
    set_iter(self, &iter, (gint)(self->ROWS->size() - 1));
    GtkTreePath* p = get_path(model, &iter);
    gtk_tree_model_row_inserted(model, p, &iter);
    gtk_tree_path_free(p);
}

void SUBSEARCHRESULTSMODELCLEAR(GtkTreeModel* model) {
    TSEARCHRESULTSMODEL* self = as_model(model);
    if (!has_handler(model, "row-deleted")) self->ROWS->clear();
    // Rows go from the end so that a view following the model drops them one by one from its tail.
    while (!self->ROWS->empty()) {
        self->ROWS->pop_back();
        GtkTreePath* p = gtk_tree_path_new_from_indices((gint)self->ROWS->size(), -1);
        gtk_tree_model_row_deleted(model, p);
        gtk_tree_path_free(p);
    }
    self->FILES->clear();
    self->TEXTS->clear();
}
