// The capture dialog: the next key combination pressed becomes the binding; OK confirms it.
#include "settings/shortcuts_capture.h"

#include "project/project_core.h"
#include "settings/shortcuts_manager.h"
#include "shell/lang_manager.h"

namespace {
// Lives on the stack of FNSHORTCUTSCAPTUREMODALDIALOG; the key handler holds its address, so it
// must outlast the dialog.
struct TCAPTURESTATE {
    GtkWidget* DIALOG;
    GtkWidget* VALUE;
    // Starts as the current binding, so OK without a key press confirms that one.
    std::string CAPTURED;
};

// The text goes into markup, where a plain "&" or "<" from a translation would break the parsing,
// hence the escaping.
void show_value(GtkWidget* label, const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string markup = std::string("<b>") + escaped + "</b>";
    g_free(escaped);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
}
}  // namespace

// Every key is consumed, so Enter and Tab are captured rather than pressing a button.
static gboolean CBONCAPTURESHORTCUTKEYPRESS(GtkWidget*, GdkEventKey* event, gpointer data) {
    TCAPTURESTATE* st = static_cast<TCAPTURESTATE*>(data);
    // Just the bare Escape cancels; Ctrl+Escape is captured like other keys. The mask leaves out
    // lock keys, so Caps Lock does not prevent cancelling.
    if (event->keyval == GDK_KEY_Escape && (event->state & gtk_accelerator_get_default_mod_mask()) == 0) {
        gtk_dialog_response(GTK_DIALOG(st->DIALOG), GTK_RESPONSE_CANCEL);
        return TRUE;
    }
    // Empty for a modifier pressed alone, which keeps the last full combination on display.
    std::string t = FNSHORTCUTSFORMATKEYEVENT(event);
    if (!t.empty()) {
        st->CAPTURED = t;
        show_value(st->VALUE, t);
    }
    return TRUE;
}

bool FNSHORTCUTSCAPTUREMODALDIALOG(GtkWidget* parent, const std::string& action_label, std::string& binding) {
    std::string current = FNTRIMBLANKS(binding);
    GtkWidget* dlg = gtk_dialog_new_with_buttons(
        FNLANGSTR("SC_DLG_ASSIGN_TITLE", "Assign Shortcut").c_str(), parent ? GTK_WINDOW(parent) : nullptr,
        (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), FNLANGSTR("COMMON_CANCEL", "Cancel").c_str(),
        GTK_RESPONSE_CANCEL, FNLANGSTR("COMMON_OK", "OK").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dlg), 360, 150);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 14);
    std::string prompt = FNLANGFMT1("SC_DLG_ASSIGN_PROMPT",
                                    "Press new key combination for: %1\n(Works in any keyboard layout; Esc to cancel)",
                                    action_label);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(prompt.c_str()), FALSE, FALSE, 0);
    GtkWidget* value = gtk_label_new(nullptr);
    show_value(value, current.empty() ? FNLANGSTR("SC_ACCEL_NONE", "None") : current);
    gtk_box_pack_start(GTK_BOX(box), value, TRUE, TRUE, 4);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dlg))), box, TRUE, TRUE, 0);
    TCAPTURESTATE st{dlg, value, current};
    g_signal_connect(dlg, "key-press-event", G_CALLBACK(CBONCAPTURESHORTCUTKEYPRESS), &st);
    // Shows the content only; gtk_dialog_run shows the dialog itself.
    gtk_widget_show_all(box);
    gint response = gtk_dialog_run(GTK_DIALOG(dlg));
    // An action without a binding cannot be confirmed until a key is captured; on failure binding
    // stays untouched.
    bool ok = response == GTK_RESPONSE_ACCEPT && !FNTRIMBLANKS(st.CAPTURED).empty();
    if (ok) binding = FNTRIMBLANKS(st.CAPTURED);
    // Ends the key handler before st goes out of scope.
    gtk_widget_destroy(dlg);
    return ok;
}
