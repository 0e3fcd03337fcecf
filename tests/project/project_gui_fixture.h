// The editor area with a project tree beside it, and a small project on disk.
#pragma once
#include <string>
#include <vector>

#include "editor/editor_fixture.h"
#include "project/gui_project.h"
#include "project/project_core.h"

// The first widget of that type under w.
inline GtkWidget* FindChild(GtkWidget* w, GType type) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GtkWidget* found = nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* l = kids; l && !found; l = l->next) found = FindChild(GTK_WIDGET(l->data), type);
    g_list_free(kids);
    return found;
}

// A chooser answer: accepts once the chooser (which loads folders asynchronously) names exactly the
// wanted files, or, in a save chooser, the folder and name typed; chooses them again until then.
struct TChooserWait {
    GtkWidget* dialog;
    std::string folder, name;
    std::vector<std::string> files;
};

inline gboolean ChooserWaitTick(gpointer data) {
    auto* w = static_cast<TChooserWait*>(data);
    if (!gtk_widget_get_visible(w->dialog)) return G_SOURCE_REMOVE;
    GtkFileChooser* fc = GTK_FILE_CHOOSER(w->dialog);
    std::vector<std::string> have;
    GSList* names = gtk_file_chooser_get_filenames(fc);
    for (GSList* l = names; l; l = l->next) have.push_back(static_cast<const char*>(l->data));
    g_slist_free_full(names, g_free);
    bool save = gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE;
    std::vector<std::string> want = save ? std::vector<std::string>{w->folder + "/" + w->name} : w->files;
    if (have == want) {
        gtk_dialog_response(GTK_DIALOG(w->dialog), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
    }
    if (save) {
        gtk_file_chooser_set_current_folder(fc, w->folder.c_str());
        gtk_file_chooser_set_current_name(fc, w->name.c_str());
    } else {
        gtk_file_chooser_unselect_all(fc);
        for (const std::string& f : w->files) gtk_file_chooser_select_filename(fc, f.c_str());
    }
    return G_SOURCE_CONTINUE;
}

// Save chooser: folder and name; open chooser: the files (full paths) or one folder.
inline DialogAnswerer::Step ChooseInChooser(std::string folder, std::string name, std::vector<std::string> files = {}) {
    return [folder, name, files](GtkWidget* d) {
        g_timeout_add_full(G_PRIORITY_DEFAULT, 50, ChooserWaitTick,
                           new TChooserWait{GTK_WIDGET(g_object_ref(d)), folder, name, files}, [](gpointer data) {
                               auto* w = static_cast<TChooserWait*>(data);
                               g_object_unref(w->dialog);
                               delete w;
                           });
    };
}

class ProjectGuiTest : public EditorTest {
protected:
    GtkWidget* tree = nullptr;

    void SetUp() override {
        EditorTest::SetUp();
        if (IsSkipped()) return;
        SUBPROJECTCLEAR();
        tree = gtk_tree_view_new();
        g_object_ref_sink(tree);
        SUBINITPROJECTTREE(tree);
    }
    void TearDown() override {
        if (!TestHasDisplay()) return;
        SUBPROJECTCLEAR();
        G_TIDE.PROJTREEVIEW = nullptr;
        gtk_widget_destroy(tree);
        g_object_unref(tree);
        EditorTest::TearDown();
    }

    // A .fbp named name.fbp in dir with the given [Modules] files, main module and [Session] lines.
    std::string project(const std::string& name, const std::vector<std::string>& modules, const std::string& main,
                        const std::string& session) {
        std::string fbp = "; Zunvar Project File v1\n[Project]\nName=" + name + "\n[Main]\nMainFile=" + main +
                          "\n[Modules]\n";
        for (size_t i = 0; i < modules.size(); ++i) fbp += std::to_string(i + 1) + "=" + modules[i] + "\n";
        fbp += "[Session]\n" + session;
        return file(name + ".fbp", fbp);
    }

    // The [Session] section of a .fbp file as written.
    static std::string session_of(const std::string& fbp_path) {
        std::string text = ReadFile(fbp_path);
        size_t at = text.find("[Session]\n");
        return at == std::string::npos ? "" : text.substr(at + 10);
    }

    // Rows of the tree as "depth|kind|role|weight|text" lines.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
        collect(m, nullptr, 0, out);
        return out;
    }

    // Labels of a menu's items ("-" for a separator, "!" in front of an insensitive item).
    static std::vector<std::string> labels(GtkWidget* menu) {
        std::vector<std::string> out;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = kids; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
                out.push_back("-");
                continue;
            }
            std::string s = gtk_widget_get_sensitive(w) ? "" : "!";
            s += gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
                for (const std::string& x : labels(sub)) s += ">" + x;
            out.push_back(s);
        }
        g_list_free(kids);
        return out;
    }

private:
    static void collect(GtkTreeModel* m, GtkTreeIter* parent, int depth, std::vector<std::string>& out) {
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_iter_children(m, &it, parent); ok; ok = gtk_tree_model_iter_next(m, &it)) {
            gchar* text = nullptr;
            gint kind = 0, role = 0, weight = 0;
            gtk_tree_model_get(m, &it, PROJCOL_TEXT, &text, PROJCOL_KIND, &kind, PROJCOL_ROLE, &role, PROJCOL_WEIGHT,
                               &weight, -1);
            out.push_back(std::to_string(depth) + "|" + std::to_string(kind) + "|" + std::to_string(role) + "|" +
                          std::to_string(weight) + "|" + (text ? text : ""));
            g_free(text);
            collect(m, &it, depth + 1, out);
        }
    }
};
