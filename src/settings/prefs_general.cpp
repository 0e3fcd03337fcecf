// The General and Editor tabs of the Preferences dialog.
#include <cstddef>

#include "settings/prefs_dialog.h"

#include "debugger/dbg_core.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"

namespace {

// The sixteen flags of the options grid, with their place (column, row).
struct TEDITORFLAGROW {
    // Grid cell of the check box. Row 0 is taken by the two spin buttons, so the flags start at
    // row 1.
    int COL, ROW;
    const char* KEY;
    const char* ENGLISH;
    // Pointer to the bool member of TIDESTATE that this check box shows and sets, which lets one
    // loop build the whole grid and another apply it.
    bool TIDESTATE::*FIELD;
};

// An entry's index is also its slot in EDITORCHECKS: the Editor tab stores the check box there and
// Apply reads it back from there. Entries can therefore be reordered freely, but adding one means
// enlarging this array and EDITORCHECKS together.
const TEDITORFLAGROW kEditorFlags[16] = {
    {0, 1, "PREFS_ED_USE_SPACES", "Insert spaces instead of tabs", &TIDESTATE::USESPACESFORTABS},
    {0, 2, "PREFS_ED_LINE_NUMBERS", "Show line numbers", &TIDESTATE::SHOWLINENUMBERS},
    {0, 3, "PREFS_ED_INDENT_GUIDES", "Show indentation guides", &TIDESTATE::SHOWINDENTATIONGUIDES},
    {0, 4, "PREFS_ED_HIGHLIGHT_SEL_MATCHES", "Highlight all occurrences of selected text",
     &TIDESTATE::HIGHLIGHTSELECTIONMATCHES},
    {0, 5, "PREFS_ED_CODE_FOLDING", "Enable code folding", &TIDESTATE::ENABLECODEFOLDING},
    {0, 6, "PREFS_ED_DEF_WORD_WRAP", "Enable Word Wrap by default", &TIDESTATE::DEFAULTWORDWRAP},
    {0, 7, "PREFS_ED_DEF_WHITESPACE", "Show Whitespace & Tabs by default", &TIDESTATE::DEFAULTSHOWWHITESPACE},
    {0, 8, "PREFS_ED_HIGHLIGHT_BLOCKS", "Highlight matching code blocks", &TIDESTATE::HIGHLIGHTMATCHINGBLOCKS},
    {1, 1, "PREFS_ED_AUTO_INDENT", "Auto-indent new lines on Enter", &TIDESTATE::AUTOINDENTONENTER},
    {1, 2, "PREFS_ED_AUTO_CLOSE_BLOCKS", "Auto-close code blocks on Enter", &TIDESTATE::AUTOCLOSEBLOCKS},
    {1, 3, "PREFS_ED_AUTO_COMPLETE", "Enable auto-complete popup while typing", &TIDESTATE::ENABLEAUTOCOMPLETE},
    {1, 4, "PREFS_ED_CALLTIPS", "Enable function parameter hints (CallTips)", &TIDESTATE::ENABLECALLTIPS},
    {1, 5, "PREFS_ED_MONITOR_FILES", "Monitor open files for external changes", &TIDESTATE::MONITOREXTERNALCHANGES},
    {1, 6, "PREFS_ED_CONVERT_KW_ON_SAVE", "Convert keywords to selected case on Save",
     &TIDESTATE::CONVERTKEYWORDSONSAVE},
    {1, 7, "PREFS_ED_DEF_BOM", "Include BOM by default (for Unicode encodings)", &TIDESTATE::DEFAULTBOM},
    {1, 8, "PREFS_ED_CHANGE_HISTORY", "Show line change history in margin", &TIDESTATE::SHOWCHANGEHISTORY},
};

// The encoding list as shown; row 0 also stands for every name not in the list.
const char* const kEncodings[] = {"UTF-8",    "Windows-1251", "Windows-1252", "Windows-1250", "CP866",
                                  "CP437",    "KOI8-R",       "UTF-16LE",     "UTF-32LE",     "ISO-8859-1"};

// Returns the row and hands the spin button back through the last parameter, so that Apply can
// read it later.
GtkWidget* spin_row(const std::string& label, int lo, int hi, intptr_t value, GtkWidget** spin) {
    *spin = gtk_spin_button_new_with_range(lo, hi, 1);
    // GTK clamps the value to the range. A stored tab width of 40 appears as 16, and Apply then
    // stores 16.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(*spin), (gdouble)value);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), FNPREFSLABEL(label), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), *spin, FALSE, FALSE, 0);
    return row;
}

void choice_row(GtkWidget* grid, int row, const std::string& label, GtkWidget* combo) {
    gtk_grid_attach(GTK_GRID(grid), FNPREFSLABEL(label), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
}

// A check box that was not built counts as unchecked.
bool checked(GtkWidget* check) { return check && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)); }

// Gives -1 both for a missing combo and for one with no selection, so callers have a single case
// to handle.
intptr_t active_row(GtkWidget* combo) { return combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : -1; }

}  // namespace

// Compares codes without regard to case and falls back to row 0 when none matches. The loop does
// not stop at a match, so the last of several equal codes wins. With no languages it still returns
// 0, which is why the General tab passes -1 itself for an empty list.
intptr_t FNPREFSLANGUAGEROW(const std::string& code) {
    intptr_t row = 0;
    std::string wanted = FNASCIILOWER(code);
    for (intptr_t i = 0; i < FNLANGGETCOUNT(); ++i)
        if (FNASCIILOWER(FNLANGGETCODEBYINDEX(i)) == wanted) row = i;
    return row;
}

// Maps a size in pixels to the nearest of three rows by range: up to 16 is row 0, 17 to 31 is row
// 1, and 32 or more is row 2. A stored 20 therefore shows as Medium, and Apply turns it into 24.
intptr_t FNPREFSICONSIZEROW(intptr_t icon_size) { return icon_size < 17 ? 0 : icon_size < 32 ? 1 : 2; }

intptr_t FNPREFSENCODINGROW(const std::string& encoding) {
    // Blanks and case are ignored on the stored name, and the list names are upper-cased too
    // because some are in mixed case. So " koi8-r " finds row 6.
    std::string wanted = FNASCIIUPPER(FNTRIMBLANKS(encoding));
    // Row 0 needs no test, since it is the result whenever nothing else matches. An unlisted name
    // thus shows as UTF-8, and Apply replaces it with that.
    for (intptr_t i = 1; i < (intptr_t)std::size(kEncodings); ++i)
        if (FNASCIIUPPER(kEncodings[i]) == wanted) return i;
    return 0;
}

// The stored mode is not the row number: 0 means CRLF, which is row 1, and other values show as LF
// in row 0. Apply reverses this by writing 0 for row 1 and 2 otherwise, so a stored 1 becomes 2.
intptr_t FNPREFSEOLROW(intptr_t eol_mode) { return eol_mode == 0 ? 1 : 0; }

// Returns the page and leaves its controls in dlg, where SUBPREFSAPPLYGENERALANDEDITOR finds them.
GtkWidget* FNPREFSBUILDGENERALTAB(TPREFSDIALOG* dlg) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);

    std::vector<std::string> names;
    // Names are added in index order, so a combo row equals the language index; Apply relies on
    // that to turn the row back into a code.
    for (intptr_t i = 0; i < FNLANGGETCOUNT(); ++i) names.push_back(FNLANGGETNAMEBYINDEX(i));
    dlg->LANGCOMBO = FNPREFSTEXTCOMBO(names, names.empty() ? -1 : FNPREFSLANGUAGEROW(G_TIDE.LANGUAGE));
    gtk_box_pack_start(GTK_BOX(box),
                       FNPREFSROWBOX(FNLANGSTR("PREFS_GEN_LANGUAGE", "Interface Language (restart required):"),
                                     dlg->LANGCOMBO, nullptr),
                       FALSE, FALSE, 0);

    // The order of these three entries is fixed by FNPREFSICONSIZEROW and by the row test in
    // Apply; changing it means changing both.
    dlg->ICONSIZECOMBO = FNPREFSTEXTCOMBO({FNLANGSTR("PREFS_GEN_ICON_SMALL", "Small (16x16)"),
                                           FNLANGSTR("PREFS_GEN_ICON_MEDIUM", "Medium (24x24)"),
                                           FNLANGSTR("PREFS_GEN_ICON_LARGE", "Large (32x32)")},
                                          FNPREFSICONSIZEROW(G_TIDE.ICONSIZE));
    gtk_box_pack_start(GTK_BOX(box),
                       FNPREFSROWBOX(FNLANGSTR("PREFS_GEN_ICON_SIZE", "Toolbar Icon Size:"), dlg->ICONSIZECOMBO,
                                     nullptr),
                       FALSE, FALSE, 0);

    dlg->SHOWTOOLBARCHECK = FNPREFSCHECK(FNLANGSTR("PREFS_GEN_SHOW_TOOLBAR", "Show Main Toolbar"), G_TIDE.SHOWTOOLBAR);
    gtk_box_pack_start(GTK_BOX(box), dlg->SHOWTOOLBARCHECK, FALSE, FALSE, 0);
#ifdef _WIN32
    // Only GDK's Windows back end knows the switch; Linux keeps the stored value untouched.
    dlg->OLE2DNDCHECK = FNPREFSCHECK(FNLANGSTR("PREFS_GEN_WIN32_OLE2_DND",
                                               "Use experimental OLE2 Drag & Drop (Windows only, restart required)"),
                                     G_TIDE.WIN32EXPERIMENTALOLE2DND);
    gtk_box_pack_start(GTK_BOX(box), dlg->OLE2DNDCHECK, FALSE, FALSE, 0);
#endif
    return box;
}

GtkWidget* FNPREFSBUILDEDITORTAB(TPREFSDIALOG* dlg) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);

    GtkWidget* options = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(options), 6);
    gtk_grid_set_column_spacing(GTK_GRID(options), 16);
    // The two spin rows fill row 0 of the grid, one per column, above the flags.
    gtk_grid_attach(GTK_GRID(options),
                    spin_row(FNLANGSTR("PREFS_ED_TAB_WIDTH", "Tab Width (spaces):"), 1, 16, G_TIDE.TABWIDTH,
                             &dlg->TABWIDTHSPIN),
                    0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(options),
                    spin_row(FNLANGSTR("PREFS_ED_LINE_SPACING", "Line Spacing (px):"), 0, 20, G_TIDE.LINESPACING,
                             &dlg->LINESPACINGSPIN),
                    1, 0, 1, 1);
    for (size_t i = 0; i < std::size(kEditorFlags); ++i) {
        const TEDITORFLAGROW& f = kEditorFlags[i];
        // The current value is read through the member pointer; the matching write is in
        // SUBPREFSAPPLYGENERALANDEDITOR.
        GtkWidget* check = FNPREFSCHECK(FNLANGSTR(f.KEY, f.ENGLISH), G_TIDE.*f.FIELD);
        gtk_grid_attach(GTK_GRID(options), check, f.COL, f.ROW, 1, 1);
        dlg->EDITORCHECKS[i] = check;
    }
    gtk_box_pack_start(GTK_BOX(box), options, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 2);

    GtkWidget* choices = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(choices), 8);
    gtk_grid_set_column_spacing(GTK_GRID(choices), 10);
    // The setting is used directly as a row number, so a value outside 0 to 3 is replaced by 0,
    // the case left as typed. For the same reason the four entries below must keep their order.
    intptr_t kcase = G_TIDE.KEYWORDCASE >= 0 && G_TIDE.KEYWORDCASE <= 3 ? G_TIDE.KEYWORDCASE : 0;
    dlg->KEYWORDCASECOMBO = FNPREFSTEXTCOMBO(
        {FNLANGSTR("PREFS_ED_CASE_MIXED", "Mixed (As Typed)"), FNLANGSTR("PREFS_ED_CASE_UPPER", "UPPERCASE"),
         FNLANGSTR("PREFS_ED_CASE_LOWER", "lowercase"), FNLANGSTR("PREFS_ED_CASE_CAMEL", "CamelCase")},
        kcase);
    choice_row(choices, 0, FNLANGSTR("PREFS_ED_KEYWORD_CASE", "Keyword Case:"), dlg->KEYWORDCASECOMBO);
    // These names are not translated, because Apply stores the text of the chosen entry itself as
    // the setting.
    dlg->ENCODINGCOMBO = FNPREFSTEXTCOMBO(std::vector<std::string>(std::begin(kEncodings), std::end(kEncodings)),
                                          FNPREFSENCODINGROW(G_TIDE.DEFAULTENCODING));
    choice_row(choices, 1, FNLANGSTR("PREFS_ED_DEF_ENCODING", "Default Encoding (New Files):"), dlg->ENCODINGCOMBO);
    // LF must stay first and CRLF second, as FNPREFSEOLROW and Apply both count on these rows.
    dlg->EOLCOMBO = FNPREFSTEXTCOMBO(
        {FNLANGSTR("PREFS_ED_EOL_LF", "LF (Unix / Linux)"), FNLANGSTR("PREFS_ED_EOL_CRLF", "CRLF (Windows)")},
        FNPREFSEOLROW(G_TIDE.DEFAULTEOLMODE));
    choice_row(choices, 2, FNLANGSTR("PREFS_ED_DEF_EOL", "Default Line Endings:"), dlg->EOLCOMBO);
    gtk_box_pack_start(GTK_BOX(box), choices, FALSE, FALSE, 0);
    return box;
}

// Copies the controls of both tabs into G_TIDE. It must run while the dialog's widgets still
// exist, because it reads them directly.
void SUBPREFSAPPLYGENERALANDEDITOR(TPREFSDIALOG* dlg) {
    intptr_t lang = active_row(dlg->LANGCOMBO);
    // With no selection, as when the language list is empty, the current language stays.
    if (lang >= 0) SUBLANGSETACTIVEBYCODE(FNLANGGETCODEBYINDEX(lang));

    intptr_t icon = active_row(dlg->ICONSIZECOMBO);
    // Row 0 gives 16, row 2 gives 32, and the rest, including -1 for no selection, gives 24.
    G_TIDE.ICONSIZE = icon == 0 ? 16 : icon == 2 ? 32 : 24;

    G_TIDE.SHOWTOOLBAR = checked(dlg->SHOWTOOLBARCHECK);
#ifdef _WIN32
    G_TIDE.WIN32EXPERIMENTALOLE2DND = checked(dlg->OLE2DNDCHECK);
#endif
    // While the debugger has a target its own toolbar stands in the main toolbar's place.
    if (G_TIDE.TOOLBAR && G_TDBG.TARGETSTATE == 0) gtk_widget_set_visible(G_TIDE.TOOLBAR, G_TIDE.SHOWTOOLBAR);

    // A missing spin button leaves the old number in place, unlike a missing check box, which
    // clears its flag.
    if (dlg->TABWIDTHSPIN) G_TIDE.TABWIDTH = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dlg->TABWIDTHSPIN));
    if (dlg->LINESPACINGSPIN)
        G_TIDE.LINESPACING = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(dlg->LINESPACINGSPIN));
    for (size_t i = 0; i < std::size(kEditorFlags); ++i) G_TIDE.*kEditorFlags[i].FIELD = checked(dlg->EDITORCHECKS[i]);

    intptr_t kcase = active_row(dlg->KEYWORDCASECOMBO);
    // The row is the stored value; -1 for no selection becomes 0.
    G_TIDE.KEYWORDCASE = kcase >= 0 && kcase <= 3 ? kcase : 0;

    if (dlg->ENCODINGCOMBO) {
        // GTK returns a newly allocated string that must be freed, or null when nothing is
        // selected. In the null case the old encoding stays, and g_free accepts null.
        gchar* enc = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(dlg->ENCODINGCOMBO));
        if (enc) G_TIDE.DEFAULTENCODING = enc;
        g_free(enc);
    }
    // Reverse of FNPREFSEOLROW: row 1, CRLF, is stored as 0, and LF or no selection as 2.
    G_TIDE.DEFAULTEOLMODE = active_row(dlg->EOLCOMBO) == 1 ? 0 : 2;
}
