// The Themes tab of the Preferences dialog: its controls, the theme list, filling and reading them.
#include <cmath>
#include <cstddef>

#include "settings/prefs_dialog.h"

#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

// The kind chooses both the widget that make_control creates and the cast used later to fill or
// read that widget, so a new kind needs a case in make_control, SUBPREFSLOADTHEMETOCONTROLS and
// SUBPREFSREADCONTROLSTOTHEME alike.
enum ETHEMEFIELDKIND { TF_CHECK, TF_SPIN, TF_FONT, TF_COLOUR };

// One editable theme field; exactly one member pointer is set, by kind.
struct TTHEMEFIELD {
    // KIND tells which pointer may be followed. The load and read loops dereference the matching
    // one without a null test, so a mismatch here would crash them.
    ETHEMEFIELDKIND KIND;
    // Serves fonts as well as colours, since the theme stores both as text.
    std::string TIDETHEME::*TEXT;
    bool TIDETHEME::*FLAG;
    int32_t TIDETHEME::*NUMBER;
};

// These four builders keep kind and pointer in step, as the unused pointers are null by
// construction. That also makes the index_of_ searches work: a null member pointer never equals a
// real one, so entries of another type cannot match. A field's position in kFields is its slot in
// ctx->CONTROLS too, and the page builders look positions up by field, so the table's order need
// not follow the layout of the pages.
constexpr TTHEMEFIELD C(std::string TIDETHEME::*f) { return {TF_COLOUR, f, nullptr, nullptr}; }
constexpr TTHEMEFIELD F(std::string TIDETHEME::*f) { return {TF_FONT, f, nullptr, nullptr}; }
constexpr TTHEMEFIELD B(bool TIDETHEME::*f) { return {TF_CHECK, nullptr, f, nullptr}; }
constexpr TTHEMEFIELD N(int32_t TIDETHEME::*f) { return {TF_SPIN, nullptr, nullptr, f}; }

using T = TIDETHEME;

// The controls in field order, the annotation and diff colours moved up behind the change history.
const TTHEMEFIELD kFields[THEME_CONTROL_COUNT] = {
    B(&T::HIGHLIGHTCARETLINE), N(&T::CARETLINEALPHA), F(&T::EDITORFONT), F(&T::SIDEBARFONT), F(&T::BOTTOMFONT),
    F(&T::UIFONT), C(&T::EDITORFG), C(&T::EDITORBG), C(&T::BOTTOMFG), C(&T::BOTTOMBG), C(&T::SIDEBARFG),
    C(&T::SIDEBARBG), C(&T::LINENUMFG), C(&T::LINENUMBG), C(&T::FOLDMARGINFG), C(&T::FOLDMARGINBG),
    C(&T::MARKERBPENABLEDFG), C(&T::MARKERBPENABLEDBG), C(&T::MARKERBPDISABLEDFG), C(&T::MARKERBPDISABLEDBG),
    C(&T::MARKEREXECFG), C(&T::MARKEREXECBG), C(&T::MARKERBOOKMARKFG), C(&T::MARKERBOOKMARKBG),
    C(&T::HISTORYMODIFIEDBG), C(&T::HISTORYSAVEDBG), C(&T::HISTORYREVERTEDBG),
    C(&T::ANNOTERRORFG), C(&T::ANNOTERRORBG), C(&T::ANNOTWARNFG), C(&T::ANNOTWARNBG), C(&T::DIFFADDLINEBG),
    C(&T::DIFFADDWORDBG), C(&T::DIFFDELLINEBG), C(&T::DIFFDELWORDBG), C(&T::DIFFMODLINEBG), C(&T::DIFFMODWORDBG),
    C(&T::DIFFPHANTOMBG),
    C(&T::SELECTIONFG), C(&T::SELECTIONBG), C(&T::SELMATCHBG), N(&T::SELMATCHALPHA), C(&T::BLOCKMATCHBG),
    N(&T::BLOCKMATCHALPHA), C(&T::CARETFG), C(&T::CARETLINEBG), C(&T::TABSAVEDFG), C(&T::TABMODIFIEDACTIVEFG),
    C(&T::TABMODIFIEDINACTIVEFG), C(&T::WINDOWFG), C(&T::WINDOWBG), C(&T::MENUFG), C(&T::MENUBG), C(&T::TOOLBARFG),
    C(&T::TOOLBARBG), C(&T::TABBARBG), C(&T::TABACTIVEBG), C(&T::UISELECTIONFG), C(&T::UISELECTIONBG),
    C(&T::FOCUSBORDERCOLOR), C(&T::STATUSBARFG), C(&T::STATUSBARBG), C(&T::SPLITTERBG), C(&T::SCROLLTRACKBG),
    C(&T::SCROLLTHUMBBG), C(&T::CALLTIPFG), C(&T::CALLTIPBG), C(&T::CALLTIPHIGHLIGHTFG),
    C(&T::SYNCOMMENTFG), C(&T::SYNCOMMENTBG), B(&T::SYNCOMMENTBOLD), B(&T::SYNCOMMENTITALIC),
    C(&T::SYNNUMBERFG), C(&T::SYNNUMBERBG), B(&T::SYNNUMBERBOLD), B(&T::SYNNUMBERITALIC),
    C(&T::SYNOPERATORFG), C(&T::SYNOPERATORBG), B(&T::SYNOPERATORBOLD), B(&T::SYNOPERATORITALIC),
    C(&T::SYNIDENTIFIERFG), C(&T::SYNIDENTIFIERBG), B(&T::SYNIDENTIFIERBOLD), B(&T::SYNIDENTIFIERITALIC),
    C(&T::SYNKEYWORD1FG), C(&T::SYNKEYWORD1BG), B(&T::SYNKEYWORD1BOLD), B(&T::SYNKEYWORD1ITALIC),
    C(&T::SYNKEYWORD2FG), C(&T::SYNKEYWORD2BG), B(&T::SYNKEYWORD2BOLD), B(&T::SYNKEYWORD2ITALIC),
    C(&T::SYNKEYWORD3FG), C(&T::SYNKEYWORD3BG), B(&T::SYNKEYWORD3BOLD), B(&T::SYNKEYWORD3ITALIC),
    C(&T::SYNKEYWORD4FG), C(&T::SYNKEYWORD4BG), B(&T::SYNKEYWORD4BOLD), B(&T::SYNKEYWORD4ITALIC),
    C(&T::SYNKEYWORD5FG), C(&T::SYNKEYWORD5BG), B(&T::SYNKEYWORD5BOLD), B(&T::SYNKEYWORD5ITALIC),
    C(&T::SYNKEYWORD6FG), C(&T::SYNKEYWORD6BG), B(&T::SYNKEYWORD6BOLD), B(&T::SYNKEYWORD6ITALIC),
    C(&T::SYNSTRINGFG), C(&T::SYNSTRINGBG), B(&T::SYNSTRINGBOLD), B(&T::SYNSTRINGITALIC),
    C(&T::SYNBRACEMATCHFG), C(&T::SYNBRACEMATCHBG), B(&T::SYNBRACEMATCHBOLD), B(&T::SYNBRACEMATCHITALIC),
    C(&T::SYNBRACEBADFG),
};

// Linear search for the slot of a text field; EDITORFONT, for example, gives 2, behind one flag
// and one number. The argument must not be null, because null would match the first entry that
// holds no text; attach_row tests for this before it calls.
int index_of_text(std::string TIDETHEME::*f) {
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i)
        if (kFields[i].TEXT == f) return i;
    // A field that kFields does not list gives -1, which make_control answers with a null widget.
    return -1;
}
// Flag version of the search, with the same need for a non-null argument: HIGHLIGHTCARETLINE gives
// 0, while a null would match the spin entry at 1.
int index_of_flag(bool TIDETHEME::*f) {
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i)
        if (kFields[i].FLAG == f) return i;
    return -1;
}
// Number version of the search; CARETLINEALPHA gives 1.
int index_of_number(int32_t TIDETHEME::*f) {
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i)
        if (kFields[i].NUMBER == f) return i;
    return -1;
}

// Creates the widget for one kFields slot and records it in ctx, which is what later lets the load
// and read loops reach it. The caller must put the widget into a container. A second call for the
// same slot would replace the record, and the first widget would then no longer be filled or read.
GtkWidget* make_control(TTHEMEDLGCTX* ctx, int index, const std::string& check_label = "") {
    // Keeps a failed lookup from indexing before the start of kFields and CONTROLS.
    if (index < 0) return nullptr;
    GtkWidget* w = nullptr;
    switch (kFields[index].KIND) {
        case TF_CHECK: w = gtk_check_button_new_with_label(check_label.c_str()); break;
        // The range bounds the value to 0-255; 5 is just the step of the arrows, so a typed 128 is
        // accepted as it is.
        case TF_SPIN: w = gtk_spin_button_new_with_range(0, 255, 5); break;
        case TF_FONT: w = gtk_font_button_new(); break;
        case TF_COLOUR: w = gtk_color_button_new(); break;
    }
    ctx->CONTROLS[index] = w;
    return w;
}

// One row of a sub-page: a label, then the fields' controls in the following columns.
struct TTHEMEROW {
    const char* KEY;
    const char* ENGLISH;
    // A null pointer leaves its column empty rather than moving the next control left. The alpha
    // rows of the fonts page rely on this to put a spin button into the free cell.
    std::string TIDETHEME::*A;
    std::string TIDETHEME::*B;
    std::string TIDETHEME::*C3;
};

// A colour button shows no text of its own: a screen reader names it by its row's label.
void name_after_label(GtkWidget* control, GtkWidget* label) {
    // Links the two widgets for assistive tools; the label must already carry its final text,
    // because the name is taken from it once, here.
    AtkObject* self = gtk_widget_get_accessible(control);
    AtkObject* by = gtk_widget_get_accessible(label);
    if (!self || !by) return;
    atk_object_set_name(self, gtk_label_get_text(GTK_LABEL(label)));
    // ATK does not add the opposite relation by itself, so both directions are set: the control is
    // labelled by the label, and the label is for the control.
    atk_object_add_relationship(self, ATK_RELATION_LABELLED_BY, by);
    atk_object_add_relationship(by, ATK_RELATION_LABEL_FOR, self);
}

// Puts the label at col and control k at col + 1 + k. With col 4, for example, the label is in
// column 4 and the three controls are in columns 5, 6 and 7. The fields given must be listed in
// kFields, since the calls below expect a real widget.
void attach_row(TTHEMEDLGCTX* ctx, GtkWidget* grid, int col, int row, const TTHEMEROW& r) {
    GtkWidget* label = FNPREFSLABEL(FNLANGSTR(r.KEY, r.ENGLISH));
    gtk_grid_attach(GTK_GRID(grid), label, col, row, 1, 1);
    std::string TIDETHEME::*fields[] = {r.A, r.B, r.C3};
    for (int k = 0; k < 3; ++k) {
        // Skips the control but not its column, so the controls of different rows stay aligned.
        if (!fields[k]) continue;
        GtkWidget* control = make_control(ctx, index_of_text(fields[k]));
        name_after_label(control, label);
        gtk_grid_attach(GTK_GRID(grid), control, col + 1 + k, row, 1, 1);
    }
}

GtkWidget* new_grid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 6);
    return grid;
}

// The line starts at row 0 and spans the given number of rows, so the callers pass the height of
// their taller side, such as 11 on the fonts page.
void attach_separator(GtkWidget* grid, int col, int rows) {
    GtkWidget* sep = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_widget_set_margin_start(sep, 6);
    gtk_widget_set_margin_end(sep, 6);
    gtk_grid_attach(GTK_GRID(grid), sep, col, 0, 1, rows);
}

// The left half uses columns 0 to 2: fonts in rows 0 to 3, the caret line box in row 4 and colour
// pairs in rows 5 to 10. Column 3 holds the separator, and the right half starts at column 4 with
// rows 0 to 10. Row numbers are fixed in the calls, so a new row on the left means moving the ones
// below it.
GtkWidget* build_fonts_page(TTHEMEDLGCTX* ctx) {
    GtkWidget* grid = new_grid();
    const struct {
        const char* KEY;
        const char* ENGLISH;
        std::string TIDETHEME::*FIELD;
    } fonts[] = {{"PREFS_TH_ED_FONT", "Editor Font:", &T::EDITORFONT},
                 {"PREFS_TH_SIDE_FONT", "Sidebar Panel Font:", &T::SIDEBARFONT},
                 {"PREFS_TH_BOT_FONT", "Bottom Panel Font:", &T::BOTTOMFONT},
                 {"PREFS_TH_UI_FONT", "Interface / Shell Font:", &T::UIFONT}};
    // The bound repeats the length of fonts, and the next free row, 4, is used by the caret box.
    for (int r = 0; r < 4; ++r) {
        gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(FNLANGSTR(fonts[r].KEY, fonts[r].ENGLISH)), 0, r, 1, 1);
        // Two columns wide, so that a font button covers the space of a foreground and background
        // pair below it.
        gtk_grid_attach(GTK_GRID(grid), make_control(ctx, index_of_text(fonts[r].FIELD)), 1, r, 2, 1);
    }
    GtkWidget* caret = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(caret),
                       make_control(ctx, index_of_flag(&T::HIGHLIGHTCARETLINE),
                                    FNLANGSTR("PREFS_TH_CARET_LINE_CHK", "Highlight Current Line")),
                       FALSE, FALSE, 0);
    // pack_end fills from the right edge inwards, so the spin button is added before its label to
    // appear to the right of it.
    gtk_box_pack_end(GTK_BOX(caret), make_control(ctx, index_of_number(&T::CARETLINEALPHA)), FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(caret), gtk_label_new(FNLANGSTR("PREFS_TH_LINE_ALPHA", "Line Alpha (0-255):").c_str()),
                     FALSE, FALSE, 4);
    // Spans columns 0 to 2, the full width of the left half.
    gtk_grid_attach(GTK_GRID(grid), caret, 0, 4, 3, 1);
    // The last two rows leave their second field null, because their second control is a number
    // and TTHEMEROW holds text fields only. The spin buttons are attached separately below.
    const TTHEMEROW left[] = {
        {"PREFS_TH_ED_TEXT_BG", "Editor Text / Bg:", &T::EDITORFG, &T::EDITORBG, nullptr},
        {"PREFS_TH_LINENUM", "Line Numbers Fg / Bg:", &T::LINENUMFG, &T::LINENUMBG, nullptr},
        {"PREFS_TH_FOLD", "Fold Margin Fg / Bg:", &T::FOLDMARGINFG, &T::FOLDMARGINBG, nullptr},
        {"PREFS_TH_SELECTION", "Selection Fg / Bg:", &T::SELECTIONFG, &T::SELECTIONBG, nullptr},
        {"PREFS_TH_SEL_MATCH", "Selection Matches Bg / Alpha:", &T::SELMATCHBG, nullptr, nullptr},
        {"PREFS_TH_BLOCK_MATCH", "Matching Blocks Bg / Alpha:", &T::BLOCKMATCHBG, nullptr, nullptr},
    };
    // Entry i lands in row 5 + i, so the two match rows, entries 4 and 5, are in rows 9 and 10.
    for (int i = 0; i < 6; ++i) attach_row(ctx, grid, 0, 5 + i, left[i]);
    // Column 2 of rows 9 and 10 is the cell left free by the null second field; these row numbers
    // must follow any change to the order or length of left.
    gtk_grid_attach(GTK_GRID(grid), make_control(ctx, index_of_number(&T::SELMATCHALPHA)), 2, 9, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), make_control(ctx, index_of_number(&T::BLOCKMATCHALPHA)), 2, 10, 1, 1);
    // 11 rows: the left half ends at row 10 and so does the right.
    attach_separator(grid, 3, 11);
    // The rows for modified diff lines and change history use the third field, which makes this
    // half reach column 7.
    const TTHEMEROW right[] = {
        {"PREFS_TH_CARET", "Caret / Line Bg:", &T::CARETFG, &T::CARETLINEBG, nullptr},
        {"PREFS_TH_BP_ACTIVE", "Breakpoint Active Fg / Bg:", &T::MARKERBPENABLEDFG, &T::MARKERBPENABLEDBG, nullptr},
        {"PREFS_TH_BP_DISABLED", "Breakpoint Disabled Fg / Bg:", &T::MARKERBPDISABLEDFG, &T::MARKERBPDISABLEDBG,
         nullptr},
        {"PREFS_TH_EXEC_MARKER", "Exec Line Marker Fg / Bg:", &T::MARKEREXECFG, &T::MARKEREXECBG, nullptr},
        {"PREFS_TH_BM_MARKER", "Bookmark Marker Fg / Bg:", &T::MARKERBOOKMARKFG, &T::MARKERBOOKMARKBG, nullptr},
        {"PREFS_TH_ANNOT_ERR", "Error Annotation Fg / Bg:", &T::ANNOTERRORFG, &T::ANNOTERRORBG, nullptr},
        {"PREFS_TH_ANNOT_WARN", "Warning Annotation Fg / Bg:", &T::ANNOTWARNFG, &T::ANNOTWARNBG, nullptr},
        {"PREFS_TH_DIFF_ADD", "Diff Added (Line / Word):", &T::DIFFADDLINEBG, &T::DIFFADDWORDBG, nullptr},
        {"PREFS_TH_DIFF_DEL", "Diff Deleted (Line / Word):", &T::DIFFDELLINEBG, &T::DIFFDELWORDBG, nullptr},
        {"PREFS_TH_DIFF_MOD", "Diff Modified (Line / Word / Spacer):", &T::DIFFMODLINEBG, &T::DIFFMODWORDBG,
         &T::DIFFPHANTOMBG},
        {"PREFS_TH_CHANGE_HISTORY", "Change History (Mod / Saved / Revert):", &T::HISTORYMODIFIEDBG,
         &T::HISTORYSAVEDBG, &T::HISTORYREVERTEDBG},
    };
    for (int i = 0; i < 11; ++i) attach_row(ctx, grid, 4, i, right[i]);
    return grid;
}

// Same column plan as the fonts page, with 7 rows on both sides. The left rows have at most two
// controls, so column 3 is free for the separator; a third control there would share its cell.
GtkWidget* build_shell_page(TTHEMEDLGCTX* ctx) {
    GtkWidget* grid = new_grid();
    const TTHEMEROW left[] = {
        {"PREFS_TH_SIDE_FG_BG", "Sidebar Panel Fg / Bg:", &T::SIDEBARFG, &T::SIDEBARBG, nullptr},
        {"PREFS_TH_BOT_FG_BG", "Bottom Panel Fg / Bg:", &T::BOTTOMFG, &T::BOTTOMBG, nullptr},
        {"PREFS_TH_TAB_SAVED", "Tab Saved Text:", &T::TABSAVEDFG, nullptr, nullptr},
        {"PREFS_TH_TAB_UNSAVED", "Tab Unsaved (Act / Inact):", &T::TABMODIFIEDACTIVEFG, &T::TABMODIFIEDINACTIVEFG,
         nullptr},
        {"PREFS_TH_TABBAR", "Tab Bar / Active Tab Bg:", &T::TABBARBG, &T::TABACTIVEBG, nullptr},
        {"PREFS_TH_WINDOW", "Window & Dialogs Fg / Bg:", &T::WINDOWFG, &T::WINDOWBG, nullptr},
        {"PREFS_TH_MENU", "Menu Bar & Popups Fg / Bg:", &T::MENUFG, &T::MENUBG, nullptr},
    };
    const TTHEMEROW right[] = {
        {"PREFS_TH_TOOLBAR", "Toolbar Fg / Bg:", &T::TOOLBARFG, &T::TOOLBARBG, nullptr},
        {"PREFS_TH_UI_SELECTION", "UI Selection & Accent (Fg / Bg):", &T::UISELECTIONFG, &T::UISELECTIONBG, nullptr},
        {"PREFS_TH_FOCUS_BORDER", "Focus Outline Color:", &T::FOCUSBORDERCOLOR, nullptr, nullptr},
        {"PREFS_TH_STATUSBAR", "Status Bar Fg / Bg:", &T::STATUSBARFG, &T::STATUSBARBG, nullptr},
        {"PREFS_TH_SPLITTER", "Splitters Color:", &T::SPLITTERBG, nullptr, nullptr},
        {"PREFS_TH_SCROLLBAR", "Scrollbar Track / Thumb:", &T::SCROLLTRACKBG, &T::SCROLLTHUMBBG, nullptr},
        {"PREFS_TH_CALLTIP", "CallTip (Fg / Bg / Active Arg):", &T::CALLTIPFG, &T::CALLTIPBG, &T::CALLTIPHIGHLIGHTFG},
    };
    for (int i = 0; i < 7; ++i) attach_row(ctx, grid, 0, i, left[i]);
    attach_separator(grid, 3, 7);
    for (int i = 0; i < 7; ++i) attach_row(ctx, grid, 4, i, right[i]);
    return grid;
}

// A row of the syntax page: colours plus an optional pair of style flags.
struct TSYNTAXROW {
    const char* KEY;
    const char* ENGLISH;
    std::string TIDETHEME::*FG;
    std::string TIDETHEME::*BG;
    // A null BOLD marks a row without style boxes. ITALIC must be set whenever BOLD is, because
    // BOLD alone is tested.
    bool TIDETHEME::*BOLD;
    bool TIDETHEME::*ITALIC;
};

// Lets attach_row place the label and the colours, then adds the two check boxes as one cell. The
// third text field is passed as null, which keeps column col + 3 free for that cell.
void attach_syntax_row(TTHEMEDLGCTX* ctx, GtkWidget* grid, int col, int row, const TSYNTAXROW& r) {
    attach_row(ctx, grid, col, row, {r.KEY, r.ENGLISH, r.FG, r.BG, nullptr});
    // The brace mismatch row ends here, with its single foreground button.
    if (!r.BOLD) return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(box), make_control(ctx, index_of_flag(r.BOLD), FNLANGSTR("PREFS_SYN_BOLD", "Bold")),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       make_control(ctx, index_of_flag(r.ITALIC), FNLANGSTR("PREFS_SYN_ITALIC", "Italic")), FALSE,
                       FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), box, col + 3, row, 1, 1);
}

// Builds the four member pointers by pasting suffixes: SYNCOMMENT becomes SYNCOMMENTFG,
// SYNCOMMENTBG, SYNCOMMENTBOLD and SYNCOMMENTITALIC. A style therefore needs members with all four
// suffixes; the brace mismatch row has just a foreground and is written out by hand.
#define SYN(key, english, style) \
    {key, english, &T::style##FG, &T::style##BG, &T::style##BOLD, &T::style##ITALIC}

// Rows here are one column wider than on the other pages because of the style boxes: columns 0 to
// 3 are the left half, 4 is the separator and 5 to 8 are the right half.
GtkWidget* build_syntax_page(TTHEMEDLGCTX* ctx) {
    GtkWidget* grid = new_grid();
    const TSYNTAXROW left[] = {
        SYN("PREFS_SYN_COMMENTS", "Comments:", SYNCOMMENT),
        SYN("PREFS_SYN_NUMBERS", "Numbers:", SYNNUMBER),
        SYN("PREFS_SYN_OPERATORS", "Operators:", SYNOPERATOR),
        SYN("PREFS_SYN_IDENTIFIERS", "Identifiers:", SYNIDENTIFIER),
        SYN("PREFS_SYN_KW1", "Keywords 1 (macroses):", SYNKEYWORD1),
        SYN("PREFS_SYN_KW2", "Keywords 2 (types):", SYNKEYWORD2),
        SYN("PREFS_SYN_KW3", "Keywords 3 (core):", SYNKEYWORD3),
    };
    const TSYNTAXROW right[] = {
        SYN("PREFS_SYN_KW4", "Keywords 4 (user):", SYNKEYWORD4),
        SYN("PREFS_SYN_KW5", "Keywords 5 (user):", SYNKEYWORD5),
        SYN("PREFS_SYN_KW6", "Keywords 6 (user):", SYNKEYWORD6),
        SYN("PREFS_SYN_STRINGS", "Strings:", SYNSTRING),
        SYN("PREFS_SYN_BRACE_MATCH", "Brace Match (Fg / Bg):", SYNBRACEMATCH),
        {"PREFS_SYN_BRACE_BAD", "Brace Mismatch Fg:", &T::SYNBRACEBADFG, nullptr, nullptr, nullptr},
    };
    for (int i = 0; i < 7; ++i) attach_syntax_row(ctx, grid, 0, i, left[i]);
    attach_separator(grid, 4, 7);
    // The right side has one row fewer than the left, so its bound is 6 while the separator spans
    // 7.
    for (int i = 0; i < 6; ++i) attach_syntax_row(ctx, grid, 5, i, right[i]);
    return grid;
}

#undef SYN

}  // namespace

// Gives the button's colour as the text the theme stores. A null button yields opaque black, the
// value rgba starts with.
std::string FNPREFSGETCOLORBTN(GtkWidget* button) {
    GdkRGBA rgba{0, 0, 0, 1};
    if (button) gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &rgba);
    return FNTHEMEGDKRGBATOHEX(&rgba);
}

// Builds the tab and returns its page for the caller to place. ctx->WORKTHEME must already hold
// the theme to show, and ctx must outlive the widgets, as the button and combo handlers keep its
// address. The row, the buttons, the hint and the pages come first because the final load fills
// them through ctx.
GtkWidget* FNPREFSBUILDTHEMESTAB(TTHEMEDLGCTX* ctx) {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(page), 8);

    // Must exist before the combo is rebuilt, since SUBPREFSREBUILDTHEMECOMBO packs a new combo
    // only into an existing row. The label goes in first and keeps position 0.
    ctx->THEMEROW = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(ctx->THEMEROW), gtk_label_new(FNLANGSTR("PREFS_THEME_LBL", "Theme:").c_str()), FALSE,
                       FALSE, 0);
    SUBPREFSREBUILDTHEMECOMBO(ctx, ctx->WORKTHEME.NAME);
    GtkWidget* create = gtk_button_new_with_label(FNLANGSTR("PREFS_THEME_NEW_BTN", "New / Clone...").c_str());
    g_signal_connect(create, "clicked", G_CALLBACK(CBONPREFSTHEMENEWCLICKED), ctx);
    ctx->SAVEBUTTON = gtk_button_new_with_label(FNLANGSTR("COMMON_SAVE", "Save").c_str());
    g_signal_connect(ctx->SAVEBUTTON, "clicked", G_CALLBACK(CBONPREFSTHEMESAVECLICKED), ctx);
    ctx->DELETEBUTTON = gtk_button_new_with_label(FNLANGSTR("COMMON_DELETE", "Delete").c_str());
    g_signal_connect(ctx->DELETEBUTTON, "clicked", G_CALLBACK(CBONPREFSTHEMEDELETECLICKED), ctx);
    // The row is the widest thing of the tab: its buttons shorten their texts in a narrow dialog.
    for (GtkWidget* b : {create, ctx->SAVEBUTTON, ctx->DELETEBUTTON}) {
        // The child of a text button is its label; the type test skips a button built with other
        // content.
        GtkWidget* text = gtk_bin_get_child(GTK_BIN(b));
        if (GTK_IS_LABEL(text)) gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(ctx->THEMEROW), b, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(page), ctx->THEMEROW, FALSE, FALSE, 0);

    // Starts empty; SUBPREFSLOADTHEMETOCONTROLS writes the hint that fits the theme.
    ctx->HINTLABEL = FNPREFSLABEL("");
    gtk_box_pack_start(GTK_BOX(page), ctx->HINTLABEL, FALSE, FALSE, 0);

    GtkWidget* inner = FNPREFSNOTEBOOK();
    gtk_box_pack_start(GTK_BOX(page), inner, TRUE, TRUE, 0);
    SUBPREFSAPPENDPAGE(inner, build_fonts_page(ctx), FNLANGSTR("PREFS_TH_SUB_FONTS_ED", "Fonts & Editor"), true);
    SUBPREFSAPPENDPAGE(inner, build_shell_page(ctx), FNLANGSTR("PREFS_TH_SUB_UI_SHELL", "Interface & Shell"), true);
    SUBPREFSAPPENDPAGE(inner, build_syntax_page(ctx), FNLANGSTR("PREFS_TH_SUB_SYNTAX", "Syntax"), true);

    // Comes last: slots of CONTROLS that are still null are skipped, so an earlier call would
    // leave the controls unfilled.
    SUBPREFSLOADTHEMETOCONTROLS(ctx);
    return page;
}

// Fills the list with the known themes and selects the one called name, ignoring case; without a
// match the first entry is selected. With a theme row the combo is replaced by a new one,
// otherwise an existing combo is emptied and reused.
void SUBPREFSREBUILDTHEMECOMBO(TTHEMEDLGCTX* ctx, const std::string& name) {
    if (!ctx) return;
    // Stays up while the combo is filled, because the selection made below emits "changed"
    // although the user chose nothing.
    ctx->LOADING = true;
    if (ctx->THEMEROW) {
        if (ctx->THEMECOMBO) gtk_widget_destroy(ctx->THEMECOMBO);
        ctx->THEMECOMBO = gtk_combo_box_text_new();
        // The returned list belongs to the caller, but the cells in it do not, so just the list is
        // freed. Ellipsizing keeps a long theme name from widening the row.
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(ctx->THEMECOMBO));
        for (GList* c = cells; c; c = c->next)
            if (GTK_IS_CELL_RENDERER_TEXT(c->data)) g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        gtk_box_pack_start(GTK_BOX(ctx->THEMEROW), ctx->THEMECOMBO, TRUE, TRUE, 0);
        // Packing appends, so on a rebuild the combo would end up behind the buttons; position 1
        // is directly after the label.
        gtk_box_reorder_child(GTK_BOX(ctx->THEMEROW), ctx->THEMECOMBO, 1);
        g_signal_connect(ctx->THEMECOMBO, "changed", G_CALLBACK(CBONPREFSTHEMECOMBOCHANGED), ctx);
    } else if (ctx->THEMECOMBO) {
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(ctx->THEMECOMBO));
    }
    if (ctx->THEMECOMBO) {
        intptr_t select = 0;
        TIDETHEME theme;
        for (intptr_t i = 0; i < FNTHEMEGETCOUNT(); ++i) {
            if (!FNTHEMEGETBYINDEX(i, theme)) continue;
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ctx->THEMECOMBO), theme.NAME.c_str());
            if (FNASCIIEQUALNOCASE(theme.NAME, name)) select = i;
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(ctx->THEMECOMBO), (gint)select);
        // GTK widgets start hidden, and a combo created after the dialog was shown would otherwise
        // stay invisible.
        gtk_widget_show(ctx->THEMECOMBO);
    }
    ctx->LOADING = false;
}

// Copies WORKTHEME into the widgets and sets the buttons and hint to match.
// SUBPREFSREADCONTROLSTOTHEME is the way back, and both walk kFields and CONTROLS with the same
// index.
void SUBPREFSLOADTHEMETOCONTROLS(TTHEMEDLGCTX* ctx) {
    if (!ctx) return;
    // Marks the changes that the setters below cause as made by code; it must be lowered again on
    // the way out.
    ctx->LOADING = true;
    const TIDETHEME& t = ctx->WORKTHEME;
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i) {
        GtkWidget* w = ctx->CONTROLS[i];
        // A field without a widget is skipped here and also when reading, so its theme value stays
        // as it is.
        if (!w) continue;
        const TTHEMEFIELD& f = kFields[i];
        switch (f.KIND) {
            case TF_CHECK: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), t.*f.FLAG); break;
            // The spin button clamps to its range: a stored 300 shows as 255, and the next read
            // writes 255 into the theme.
            case TF_SPIN: gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), t.*f.NUMBER); break;
            case TF_FONT: gtk_font_chooser_set_font(GTK_FONT_CHOOSER(w), (t.*f.TEXT).c_str()); break;
            case TF_COLOUR: {
                GdkRGBA rgba;
                SUBTHEMEHEXTOGDKRGBA(t.*f.TEXT, &rgba);
                gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &rgba);
                break;
            }
        }
    }
    // Save and Delete are disabled for a built-in theme, while New / Clone stays usable as the way
    // to derive a custom one.
    if (ctx->SAVEBUTTON) gtk_widget_set_sensitive(ctx->SAVEBUTTON, !t.ISBUILTIN);
    if (ctx->DELETEBUTTON) gtk_widget_set_sensitive(ctx->DELETEBUTTON, !t.ISBUILTIN);
    if (ctx->HINTLABEL)
        gtk_label_set_text(GTK_LABEL(ctx->HINTLABEL),
                           t.ISBUILTIN ? FNLANGSTR("PREFS_THEME_BUILTIN_HINT",
                                                   "Built-in preset (click 'New / Clone' to save custom theme)")
                                             .c_str()
                                       : FNLANGSTR("PREFS_THEME_CUSTOM_HINT", "Custom user theme (.ini)").c_str());
    ctx->LOADING = false;
}

// Writes the widgets' values into WORKTHEME in memory; nothing is saved here. Members that have no
// entry in kFields, such as NAME and ISBUILTIN, keep their values.
void SUBPREFSREADCONTROLSTOTHEME(TTHEMEDLGCTX* ctx) {
    if (!ctx) return;
    TIDETHEME& t = ctx->WORKTHEME;
    for (int i = 0; i < THEME_CONTROL_COUNT; ++i) {
        GtkWidget* w = ctx->CONTROLS[i];
        if (!w) continue;
        const TTHEMEFIELD& f = kFields[i];
        switch (f.KIND) {
            case TF_CHECK: t.*f.FLAG = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); break;
            case TF_SPIN: t.*f.NUMBER = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)); break;
            case TF_FONT: {
                // The chooser returns a new string that must be freed. A null result leaves the
                // theme's font unchanged, and g_free accepts null.
                gchar* font = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(w));
                if (font) t.*f.TEXT = font;
                g_free(font);
                break;
            }
            // The text is produced anew from the button's colour, even where the user did not
            // touch it.
            case TF_COLOUR: t.*f.TEXT = FNPREFSGETCOLORBTN(w); break;
        }
    }
}
