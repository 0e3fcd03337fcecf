/*
 * Builds the debugger's toolbar above the editor, sets the starting state of the debugger and
 * provides helpers for small buttons, fonts and widget styles. SUBINITDEBUGGERUI sets the start
 * values first, then loads the configuration, builds the toolbar if the editor area exists, and
 * hands the pages over for later. The toolbar's widgets are kept in the shared G_TDBG and their
 * pointers become null when they are destroyed, so users of them test for null. Small buttons have
 * one fixed inner layout, on which the functions that later change their icon or label depend.
 * Memory and disassembly refreshes that were put off are requested when their page is opened.
 */
#include "debugger/gui_debug.h"

#include <string>

#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "shell/lang_manager.h"
#include "shell/ui_icons.h"
#include "shell/zunvar.h"

// The style applies to this widget alone, not to its children. Each call adds another provider and
// leaves earlier ones in place. The style context keeps its own reference, so the local one is
// given up at the end.
void SUBDBGADDWIDGETCSS(GtkWidget* widget, const std::string& css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// A null or empty label creates no label widget at all, so SUBDBGSETSMALLBTNVISUAL cannot give
// such a button text later. A button whose text is to change needs some text from the start.
GtkWidget* FNDBGCREATESMALLTOOLBTN(const char* icon_name, const char* label_text, const char* tooltip_text) {
    GtkWidget* button = gtk_button_new();
    SUBDBGADDWIDGETCSS(button,
            "button { padding-left: 5px; padding-right: 5px; padding-top: 2px; padding-bottom: 2px; "
            "min-height: 22px; min-width: 22px; }");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
    GtkWidget* image = FNLOADNAMEDICONWIDGET(icon_name ? icon_name : "", 16);
    if (image) gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    if (label_text && *label_text) gtk_box_pack_start(GTK_BOX(box), gtk_label_new(label_text), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), box);
    if (tooltip_text) gtk_widget_set_tooltip_text(button, tooltip_text);
    return button;
}

// The inner box's children: the image first, the label (when present) second.
static void small_button_parts(GtkWidget* button, GtkWidget** image, GtkWidget** label) {
    *image = *label = nullptr;
    // Both results are already null here, so a button of another build simply yields no parts and
    // the callers skip their work.
    if (!button || !GTK_IS_BIN(button)) return;
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(button));
    if (!box || !GTK_IS_BOX(box)) return;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* k = kids; k; k = k->next) {
        GtkWidget* w = GTK_WIDGET(k->data);
        if (!*image && GTK_IS_IMAGE(w))
            *image = w;
        else if (!*label && GTK_IS_LABEL(w))
            *label = w;
    }
    // Only the list belongs to this function; the widgets in it belong to the box.
    g_list_free(kids);
}

// A null icon name or label leaves that part as it is, so either can be changed alone.
void SUBDBGSETSMALLBTNVISUAL(GtkWidget* button, const char* icon_name, const char* label_text) {
    GtkWidget *image = nullptr, *label = nullptr;
    small_button_parts(button, &image, &label);
    if (image && icon_name) {
        GtkWidget* loaded = FNLOADNAMEDICONWIDGET(icon_name, 16);
        GdkPixbuf* pix = nullptr;
        // The pixbuf may be asked for only when the image really stores one; an image of another
        // kind falls through to the icon theme's name below.
        if (loaded && GTK_IS_IMAGE(loaded) && gtk_image_get_storage_type(GTK_IMAGE(loaded)) == GTK_IMAGE_PIXBUF)
            pix = gtk_image_get_pixbuf(GTK_IMAGE(loaded));
        if (pix)
            gtk_image_set_from_pixbuf(GTK_IMAGE(image), pix);
        else
            gtk_image_set_from_icon_name(GTK_IMAGE(image), icon_name, GTK_ICON_SIZE_MENU);
        if (loaded) {
            // The loaded widget was never put into a container, so its reference is still
            // floating. Sinking takes ownership and the unref then frees it. This has to come
            // after the pixbuf is set, when the visible image holds its own reference.
            g_object_ref_sink(loaded);
            g_object_unref(loaded);
        }
    }
    if (label && label_text) gtk_label_set_text(GTK_LABEL(label), label_text);
}

// Reserves room for a number of characters, so the button does not change size when its text
// switches between labels up to that length. Shorter ones are centred in it.
void SUBDBGSETSMALLBTNFIXEDCHARS(GtkWidget* button, int chars) {
    if (!button || chars < 1) return;
    GtkWidget *image = nullptr, *label = nullptr;
    small_button_parts(button, &image, &label);
    if (!label) return;
    gtk_label_set_width_chars(GTK_LABEL(label), chars);
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
}

// Turns a Pango font text into CSS, keeping only family and size; weight and style are not carried
// over. Null or empty text gives Monospace at 10 points.
void SUBDBGSETWIDGETFONT(GtkWidget* widget, const char* font_text) {
    if (!widget) return;
    PangoFontDescription* desc = pango_font_description_from_string(font_text ? font_text : "");
    const char* family = pango_font_description_get_family(desc);
    // The family pointer belongs to the description, so it is copied before the description is
    // freed.
    std::string fam = family && *family ? family : "Monospace";
    int size = pango_font_description_get_size(desc);
    // Pango counts 1024 units to a point: "Monospace 9" gives 9216, so 9. A text without a size
    // gives 0 and falls back to 10, and fractions are cut off.
    int points = size >= 1024 ? size / 1024 : 10;
    pango_font_description_free(desc);
    SUBDBGADDWIDGETCSS(widget, "* { font-family: \"" + fam + "\"; font-size: " + std::to_string(points) + "pt; }");
}

// The handlers get no user data, so they have to find their state in the shared globals.
static GtkWidget* toolbar_button(GtkWidget* row, const char* icon, const char* label_key, const char* label,
                                 const char* tip_key, const char* tip, GCallback clicked) {
    GtkWidget* b = FNDBGCREATESMALLTOOLBTN(icon, FNLANGSTR(label_key, label).c_str(), FNLANGSTR(tip_key, tip).c_str());
    g_signal_connect(b, "clicked", clicked, nullptr);
    gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    return b;
}

static void add_separator(GtkWidget* row) {
    gtk_box_pack_start(GTK_BOX(row), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 2);
}

static void build_debug_toolbar() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(box), 2);
    // A show_all on the surrounding window passes this box by, so the toolbar appears only when it
    // is shown explicitly.
    gtk_widget_set_no_show_all(box, TRUE);
    G_TDBG.DBGTOOLBARBOX = box;
    // The handler sets the stored pointer to null when the widget goes, so later code does not use
    // a dead widget.
    g_signal_connect(box, "destroy", G_CALLBACK(gtk_widget_destroyed), &G_TDBG.DBGTOOLBARBOX);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 3);
    G_TDBG.BTNSTART = toolbar_button(row, "media-playback-start", "DBG_BTN_START", "Start", "DBG_TIP_START",
                                     "Start (F9) / Restart (Ctrl+F2) Debugging", G_CALLBACK(CBDBGONSTARTRESTARTCLICKED));
    G_TDBG.BTNPAUSE = toolbar_button(row, "media-playback-pause", "DBG_BTN_PAUSE", "Pause", "DBG_TIP_PAUSE",
                                     "Pause / Continue Execution", G_CALLBACK(CBDBGONPAUSECONTCLICKED));
    G_TDBG.BTNSTOP = toolbar_button(row, "media-playback-stop", "DBG_BTN_STOP", "Stop", "DBG_TIP_STOP",
                                    "Stop Debugging and Return to Editor Toolbar", G_CALLBACK(CBDBGONSTOPCLICKED));
    add_separator(row);
    G_TDBG.BTNSTEPINTO = toolbar_button(row, "go-down", "DBG_BTN_INTO", "Into", "DBG_TIP_INTO", "Step Into (F7)",
                                        G_CALLBACK(CBDBGONSTEPCLICKED));
    G_TDBG.BTNSTEPOVER = toolbar_button(row, "go-jump", "DBG_BTN_OVER", "Over", "DBG_TIP_OVER", "Step Over (F8)",
                                        G_CALLBACK(CBDBGONNEXTCLICKED));
    G_TDBG.BTNSTEPOUT = toolbar_button(row, "go-up", "DBG_BTN_OUT", "Out", "DBG_TIP_OUT", "Step Out (Shift+F8)",
                                       G_CALLBACK(CBDBGONFINISHCLICKED));
    add_separator(row);
    G_TDBG.BTNARGS = toolbar_button(row, "system-run", "DBG_BTN_ARGS", "Args...", "DBG_TIP_ARGS",
                                    "Target Run Parameters (Arguments & Working Directory)",
                                    G_CALLBACK(CBDBGONRUNARGSCLICKED));
    // The array holds the addresses of the global fields, not the widgets. The signal data must
    // outlive this function, and the fields do while the array does not.
    GtkWidget** buttons[] = {&G_TDBG.BTNSTART,    &G_TDBG.BTNPAUSE,    &G_TDBG.BTNSTOP, &G_TDBG.BTNSTEPINTO,
                             &G_TDBG.BTNSTEPOVER, &G_TDBG.BTNSTEPOUT, &G_TDBG.BTNARGS};
    for (GtkWidget** b : buttons) g_signal_connect(*b, "destroy", G_CALLBACK(gtk_widget_destroyed), b);

    GtkWidget* status_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), FNLANGSTR("DBG_STATUS_READY_MARKUP", "<b>Debug:</b> Ready").c_str());
    // A long status is cut with dots instead of forcing the window wider; the label takes all
    // space left by the command entry.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(status_row), label, TRUE, TRUE, 2);
    G_TDBG.STATUSLABEL = label;
    g_signal_connect(label, "destroy", G_CALLBACK(gtk_widget_destroyed), &G_TDBG.STATUSLABEL);

    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), FNLANGSTR("DBG_CMD_PLACEHOLDER", "GDB command...").c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 12);
    SUBDBGSETWIDGETFONT(entry, "Monospace 9");
    g_signal_connect(entry, "activate", G_CALLBACK(CBDBGONCMDENTRYACTIVATED), nullptr);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(CBDBGONCMDENTRYKEYPRESS), nullptr);
    g_signal_connect(entry, "focus-in-event", G_CALLBACK(CBDBGONCMDENTRYFOCUSIN), nullptr);
    g_signal_connect(entry, "focus-out-event", G_CALLBACK(CBDBGONCMDENTRYFOCUSOUT), nullptr);
    gtk_box_pack_end(GTK_BOX(status_row), entry, FALSE, FALSE, 2);
    G_TDBG.CMDENTRY = entry;
    g_signal_connect(entry, "destroy", G_CALLBACK(gtk_widget_destroyed), &G_TDBG.CMDENTRY);

    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), status_row, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(G_TIDE.EDITORAREA), box, FALSE, FALSE, 0);
    // Packing puts the box after what the editor area already holds, so it is moved to the top.
    gtk_box_reorder_child(GTK_BOX(G_TIDE.EDITORAREA), box, 0);
}

void SUBINITDEBUGGERUI() {
    // Zero is a valid descriptor, so -1 marks "not open" here and "no process" for the ids below.
    G_TDBG.GDBSTDINFD = -1;
    G_TDBG.GDBSTDOUTFD = -1;
    G_TDBG.GDBPID = -1;
    G_TDBG.TERMPID = -1;
    G_TDBG.TERMSHELLPID = -1;
    G_TDBG.MEMCURSORLINE = -1;
    G_TDBG.MEMCURSORCOL = -1;
    G_TDBG.TARGETSTATE = 0;
    // The drop-downs' first choices, kept by the pages whenever they are built.
    G_TDBG.MEMSIZEINDEX = 2;
    G_TDBG.MEMENCINDEX = 0;
    G_TDBG.SCHEDLOCKINDEX = 0;
    SUBDBGINITSYSTEMLOCALEINFO();
    // The load follows the fixed start values, which would otherwise overwrite whatever it sets.
    SUBDBGLOADAPPCONFIG();
    // The shell's Debug page outlives no destroy: forget it when it goes.
    if (G_TDBG.DEBUGLOGPAGE && G_IS_OBJECT(G_TDBG.DEBUGLOGPAGE))
        g_object_add_weak_pointer(G_OBJECT(G_TDBG.DEBUGLOGPAGE), &G_TDBG.DEBUGLOGPAGE);
    if (G_TIDE.EDITORAREA && GTK_IS_BOX(G_TIDE.EDITORAREA)) build_debug_toolbar();
    SUBDBGDEFERPAGES();
    // Without an editor area no toolbar was built, and there are no buttons to bring in line.
    if (G_TDBG.BTNSTART) SUBDBGSYNCTOOLBARBUTTONSUI();
}

void CBDBGONBOTTOMNOTEBOOKSWITCHPAGE(GtkNotebook*, GtkWidget* page, guint, gpointer) {
    // This test also keeps a null page from matching a page pointer that is still null.
    if (!page) return;
    // Work marked as pending waits until its page is opened, so a page that nobody looks at causes
    // no request to GDB from here.
    if (page == G_TDBG.MEMPAGE && G_TDBG.MEMREFRESHPENDING)
        SUBDBGREQUESTMEMORYREFRESH();
    else if (page == G_TDBG.DISASMPAGE && G_TDBG.DISASMREFRESHPENDING)
        SUBDBGREQUESTDISASSEMBLYREFRESH();
}
