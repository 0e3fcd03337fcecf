// Putting the active theme on the screen: the style sheets and the start-up choice of theme.
#include <map>

#include "editor/gui_diff.h"
#include "editor/gui_editor.h"
#include "project/project_core.h"
#include "settings/theme_manager.h"
#include "shell/gui_menu.h"
#include "shell/zunvar.h"

// Each of these stays null until load_provider first needs it, which then creates it and registers
// it with the screen. Later theme changes reload the same object instead of adding another, so the
// pointers must keep their value between calls.
GtkCssProvider* G_PSHELLCSSPROVIDER = nullptr;
GtkCssProvider* G_PSIDEBARCSSPROVIDER = nullptr;
GtkCssProvider* G_PBOTTOMCSSPROVIDER = nullptr;
// The UI font used by the last run of SUBTHEMEAPPLYTOPANELS. Empty means no run has got that far
// yet, and the first run therefore never counts as a font change.
static std::string SLASTAPPLIEDUIFONT;

namespace {

using Values = std::map<std::string, std::string>;

// One style rule as a template. The declarations are split on exactly "; " and each piece is kept
// or dropped as a whole, so a new entry needs that separator between pieces and none after the
// last one.
struct CssRule {
    const char* selectors;
    const char* declarations;  // joined by "; ", {NAME} stands for a value
};

// Pairs of a colour name that GTK style sheets can refer to with "@" and the key of its value. The
// right-hand key has to be one that shell_values fills, otherwise the definition is silently
// skipped.
const char* const SHELL_COLOURS[][2] = {
    {"theme_fg_color", "WINDOWFG"},         {"theme_bg_color", "WINDOWBG"},
    {"theme_text_color", "EDITORFG"},       {"theme_base_color", "EDITORBG"},
    {"theme_selected_fg_color", "SELFG"},   {"theme_selected_bg_color", "SELBG"},
    {"borders", "SPLITTERBG"},
};

// Order matters where selectors are equally specific, because the later rule then wins. A button
// that is both hovered and pressed matches button:hover and button:active, and gets the 0.21 mix
// rather than 0.13 because :active stands further down. In mix(a, b, f) the factor is the share of
// b: with a white WINDOWBG and a black WINDOWFG, 0.06 gives a grey that is 94% white.
const CssRule SHELL_RULES[] = {
    {"window, dialog, messagedialog, aboutdialog",
     "font-family: \"{FAMILY}\"; font-size: {SIZE}pt; color: {WINDOWFG}; background-color: {WINDOWBG}"},
    {"menubar, toolbar, button, label, entry, spinbutton, checkbutton, radiobutton, notebook > header > tabs > tab, "
     "#fb_statusbar",
     "font-family: \"{FAMILY}\"; font-size: {SIZE}pt"},
    {"dialog notebook.frame > stack, dialog notebook > stack, aboutdialog notebook > stack",
     "background-color: {WINDOWBG}; background-image: none; color: {WINDOWFG}; border: none; border-image: none; "
     "box-shadow: none; outline: none"},
    {"dialog box, dialog grid, dialog notebook.frame, dialog notebook, aboutdialog box, aboutdialog grid, "
     "aboutdialog notebook",
     "background-color: transparent; color: {WINDOWFG}; border: none; border-image: none; box-shadow: none; "
     "outline: none"},
    {"#fb_dialog_scroll, #fb_dialog_scroll viewport, dialog scrolledwindow, dialog viewport, aboutdialog "
     "scrolledwindow, aboutdialog viewport",
     "background-color: transparent; background-image: none; color: {WINDOWFG}; border: none; border-image: none; "
     "box-shadow: none; outline: none"},
    {"dialog scrolledwindow undershoot.top, dialog scrolledwindow undershoot.bottom, dialog scrolledwindow "
     "undershoot.left, dialog scrolledwindow undershoot.right, dialog scrolledwindow overshoot",
     "background-image: none; background-color: transparent; border: none; border-image: none; box-shadow: none"},
    {"dialog scrolledwindow.frame", "border: 1px solid {SPLITTERBG}"},
    {"button",
     "color: {WINDOWFG}; background-image: none; background-color: mix({WINDOWBG}, {WINDOWFG}, 0.06); "
     "border-color: {SPLITTERBG}; transition: background-color 80ms ease-out, border-color 80ms ease-out"},
    {"button:hover",
     "background-color: mix({WINDOWBG}, {WINDOWFG}, 0.13); border-color: mix({SPLITTERBG}, {WINDOWFG}, 0.25)"},
    {"button:active", "background-color: mix({WINDOWBG}, {WINDOWFG}, 0.21); border-color: {SELBG}"},
    {"button:focus, combobox button:focus",
     "border-color: {FOCUS}; outline: 1px dashed alpha({FOCUS}, 0.75); outline-offset: -3px"},
    {"button:disabled, combobox button:disabled, menuitem:disabled, entry:disabled, spinbutton:disabled, "
     "checkbutton:disabled, radiobutton:disabled",
     "opacity: 0.48"},
    {"button:checked, togglebutton:checked", "color: {SELFG}; background-color: {SELBG}; border-color: {SELBG}"},
    {"button:checked:hover, togglebutton:checked:hover",
     "background-color: mix({SELBG}, {SELFG}, 0.14); border-color: mix({SELBG}, {SELFG}, 0.14)"},
    {"button:checked:active, togglebutton:checked:active", "background-color: mix({SELBG}, #000000, 0.16)"},
    {"checkbutton, radiobutton", "color: {WINDOWFG}"},
    {"checkbutton:focus, radiobutton:focus", "outline: 1px dashed alpha({FOCUS}, 0.75); outline-offset: 2px"},
    {"entry, spinbutton, textview, textview text",
     "color: {EDITORFG}; background-color: {EDITORBG}; border-color: {SPLITTERBG}"},
    {"entry selection, spinbutton selection, textview text selection, textview selection",
     "color: {SELFG}; background-color: {SELBG}"},
    {"entry:focus, spinbutton:focus", "border-color: {FOCUS}; box-shadow: inset 0px 0px 0px 1px {FOCUS}"},
    {"treeview, treeview.view, filechooser list, listbox, list, row",
     "color: {EDITORFG}; background-color: {EDITORBG}"},
    {"treeview:selected, treeview.view:selected, listbox row:selected, list row:selected",
     "color: {SELFG}; background-color: {SELBG}"},
    {"filechooser, filechooser box, actionbar, actionbar > revealer > box",
     "color: {WINDOWFG}; background-color: {WINDOWBG}; background-image: none; border-color: {SPLITTERBG}"},
    {"placessidebar, placessidebar list, placessidebar row, filechooser placesview",
     "color: {SIDEBARFG}; background-color: {SIDEBARBG}"},
    {"placessidebar row box, placessidebar row label, placessidebar row image", "background-color: transparent"},
    {"placessidebar row:selected, placessidebar row:selected label, placessidebar row:selected image",
     "color: {SELFG}; background-color: {SELBG}"},
    {"treeview header button, treeview > header > button",
     "color: {TOOLBARFG}; background-image: none; background-color: {TOOLBARBG}; border-color: {SPLITTERBG}"},
    {"popover, popover.background", "color: {MENUFG}; background-color: {MENUBG}; border: 1px solid {SPLITTERBG}"},
    {"menubar", "color: {MENUFG}; background-color: {MENUBG}"},
    {"menubar > menuitem", "color: {MENUFG}"},
    {"menu", "color: {MENUFG}; background-color: {MENUBG}; border: 1px solid {SPLITTERBG}"},
    {"menu menuitem", "color: {MENUFG}"},
    {"menu menuitem:hover, menubar > menuitem:hover", "color: {SELFG}; background-color: {SELBG}"},
    {"toolbar", "color: {TOOLBARFG}; background-color: {TOOLBARBG}"},
    {"toolbar separator, toolbar separatortoolitem separator",
     "background-color: {SPLITTERBG}; background-image: none; min-width: 1px; margin: 4px"},
    {"toolbar button",
     "color: {TOOLBARFG}; background-color: transparent; border-color: transparent; transition: background-color "
     "80ms ease-out, border-color 80ms ease-out"},
    {"toolbar button:hover", "background-color: alpha(currentColor, 0.10); border-color: {SPLITTERBG}"},
    {"toolbar button:active", "background-color: alpha(currentColor, 0.18); border-color: {SELBG}"},
    {"toolbar button:checked, toolbar togglebutton:checked",
     "color: {SELFG}; background-color: {SELBG}; border-color: {SELBG}"},
    {"toolbar #fb_tb_combo_btn",
     "color: {EDITORFG}; background-color: {EDITORBG}; background-image: none; border: 1px solid {SPLITTERBG}; "
     "border-radius: 3px; margin: 3px 3px; padding: 0px 6px; min-height: 0px"},
    {"#fb_search_bar #fb_tb_combo_btn",
     "color: {EDITORFG}; background-color: {EDITORBG}; background-image: none; border: 1px solid {SPLITTERBG}; "
     "border-radius: 3px; margin: 0px; padding: 0px 6px; min-height: 0px"},
    {"toolbar #fb_tb_combo_btn:hover, toolbar #fb_tb_combo_btn:checked, #fb_search_bar #fb_tb_combo_btn:hover, "
     "#fb_search_bar #fb_tb_combo_btn:checked",
     "color: {EDITORFG}; background-color: {EDITORBG}; border-color: {FOCUS}"},
    {"toolbar #fb_tb_combo_btn label, toolbar #fb_tb_combo_btn image, #fb_search_bar #fb_tb_combo_btn label, "
     "#fb_search_bar #fb_tb_combo_btn image",
     "color: {EDITORFG}; background-color: transparent"},
    {"#fb_editor_host, #fb_editor_host notebook, #fb_editor_host notebook > stack", "background-color: {EDITORBG}"},
    {"#fb_editor_host > box, #fb_editor_host > box scrolledwindow, #fb_editor_host > box viewport",
     "background-color: {EDITORBG}; color: {EDITORFG}"},
    {"#fb_editor_host > box label", "color: {EDITORFG}"},
    {"#fb_welcome_page, #fb_welcome_page viewport, #fb_welcome_page box, #fb_welcome_page grid",
     "background-color: {EDITORBG}; background-image: none; border: none; color: {EDITORFG}"},
    {"#fb_welcome_page undershoot.top, #fb_welcome_page undershoot.bottom, #fb_welcome_page undershoot.left, "
     "#fb_welcome_page undershoot.right, #fb_welcome_page overshoot",
     "background-image: none; background-color: transparent; border: none; box-shadow: none"},
    {"#fb_welcome_title", "font-size: 22pt; font-weight: bold; color: {EDITORFG}"},
    {"#fb_welcome_subtitle", "font-size: 10pt; color: alpha({EDITORFG}, 0.65)"},
    {"#fb_welcome_section_hdr", "font-size: 11pt; font-weight: bold; color: {EDITORFG}"},
    {"#fb_welcome_muted, #fb_welcome_hint_text", "color: alpha({EDITORFG}, 0.65)"},
    {"#fb_welcome_action_btn, #fb_welcome_recent_btn",
     "background-color: transparent; border: 1px solid transparent; border-radius: 3px; padding: 4px 8px"},
    {"#fb_welcome_action_btn:hover, #fb_welcome_recent_btn:hover",
     "background-color: mix({EDITORBG}, {EDITORFG}, 0.08); border-color: {SPLITTERBG}"},
    {"#fb_welcome_action_btn label:not(#fb_welcome_keycap)",
     "color: mix({EDITORFG}, {SELBG}, 0.45); font-weight: bold"},
    {"#fb_welcome_recent_name", "color: mix({EDITORFG}, {SELBG}, 0.45)"},
    {"#fb_welcome_recent_dir", "color: alpha({EDITORFG}, 0.55); font-size: 9pt"},
    {"#fb_welcome_keycap, #fb_welcome_action_btn #fb_welcome_keycap",
     "color: {EDITORFG}; background-color: mix({EDITORBG}, {EDITORFG}, 0.09); border: 1px solid {SPLITTERBG}; "
     "border-radius: 3px; padding: 1px 6px; font-size: 9pt"},
    {"notebook", "background-color: {TABBARBG}; border: none; box-shadow: none"},
    {"notebook > stack", "border: none; box-shadow: none"},
    {"notebook > header",
     "background-color: {TABBARBG}; background-image: none; border: none; box-shadow: none; margin: 0px; padding: "
     "0px"},
    {"notebook > header.top", "border-bottom: none"},
    {"notebook > header > tabs",
     "background-color: {TABBARBG}; background-image: none; border: none; box-shadow: none; margin: 0px; padding: "
     "0px"},
    {"notebook > header > tabs > tab",
     "min-height: 18px; background-color: {TABBARBG}; background-image: none; color: {TABSAVEDFG}; border: none; "
     "border-radius: 0px; box-shadow: none; margin: 0px; padding: 1px 8px; outline: none"},
    {"notebook > header > tabs > tab button",
     "min-height: 14px; min-width: 14px; margin: 0px; padding: 0px 2px; border: none; background-color: "
     "transparent"},
    {"notebook > header > tabs > tab button:hover", "background-color: alpha(currentColor, 0.14)"},
    {"notebook > header > tabs > tab:hover",
     "background-color: mix({TABBARBG}, {TABSAVEDFG}, 0.08); box-shadow: none"},
    {"notebook > header > tabs > tab:checked",
     "background-color: {TABACTIVEBG}; background-image: none; box-shadow: inset 0px 2px 0px {SELBG}; outline: "
     "none"},
    {"notebook > header > tabs > arrow",
     "min-height: 18px; color: {TABSAVEDFG}; background-color: {TABBARBG}; background-image: none; border: none; "
     "box-shadow: none; padding: 0px 4px"},
    {"#fb_statusbar", "color: {STATUSBARFG}; background-color: {STATUSBARBG}"},
    {"#fb_statusbar eventbox", "background-color: transparent"},
    {"#fb_statusbar label", "color: {STATUSBARFG}; background-color: transparent"},
    {"#fb_statusbar separator",
     "background-color: {SPLITTERBG}; background-image: none; min-width: 1px; margin-top: 2px; margin-bottom: 2px"},
    {"separator", "background-color: {SPLITTERBG}; background-image: none; min-width: 1px; min-height: 1px"},
    {"paned > separator", "background-color: {SPLITTERBG}; background-image: none"},
    {"#fb_kw_paned > separator",
     "background-color: transparent; background-image: none; min-width: 3px; margin: 0px; padding: 0px; border: "
     "none"},
    {"scrollbar, scrollbar trough, junction, scrolledwindow junction",
     "background-color: {SCROLLTRACKBG}; background-image: none; border: none"},
    {"scrollbar slider",
     "background-color: {SCROLLTHUMBBG}; border-radius: 4px; min-width: 8px; min-height: 8px"},
    {"scrollbar slider:hover", "background-color: mix({SCROLLTHUMBBG}, {EDITORFG}, 0.20)"},
};

// Written with one declaration per line.
const CssRule SHELL_BLOCK_RULES[] = {
    {"*", "text-shadow: none; -gtk-icon-shadow: none"},
    {"button, combobox, combobox button", "background-image: none; box-shadow: none"},
    {"entry:not(:focus), spinbutton:not(:focus)", "background-image: none; box-shadow: none"},
    {"tooltip, tooltip decoration",
     "background-color: transparent; background-image: none; border: none; border-radius: 0px; box-shadow: none; "
     "margin: 0px; padding: 0px; opacity: 1.0"},
    {"tooltip.background",
     "color: {MENUFG}; background-color: {MENUBG}; background-image: none; border: 1px solid {SPLITTERBG}; "
     "border-radius: 0px; box-shadow: none; margin: 0px; padding: 3px 6px; opacity: 1.0"},
    {"tooltip > box, tooltip label", "color: {MENUFG}; background-color: {MENUBG}; border: none; margin: 0px; padding: "
                                     "0px"},
};

// Selectors are written after the panel's own selector and a blank; "," separates them here.
const CssRule PANEL_RULES[] = {
    {"> stack,box,grid,paned,scrolledwindow,viewport", "background-color: {BG}; color: {FG}"},
    {"label", "color: {FG}"},
    {"button:not(#fb_tb_combo_btn),combobox button,treeview header button",
     "color: {FG}; background-image: none; background-color: mix({BG}, {FG}, 0.06); border-color: {SPLITTERBG}"},
    {"button:not(#fb_tb_combo_btn):hover,combobox button:hover",
     "background-color: mix({BG}, {FG}, 0.13); border-color: {FOCUSBORDERCOLOR}"},
    {"button:not(#fb_tb_combo_btn):active", "background-color: mix({BG}, {FG}, 0.21); border-color: {UISELECTIONBG}"},
    {"button:not(#fb_tb_combo_btn):disabled,combobox button:disabled", "opacity: 0.48"},
    {"button:not(#fb_tb_combo_btn):checked,togglebutton:checked",
     "color: {UISELECTIONFG}; background-color: {UISELECTIONBG}; border-color: {UISELECTIONBG}"},
    {"#fb_tb_combo_btn",
     "color: {EDITORFG}; background-color: {EDITORBG}; background-image: none; border: 1px solid {SPLITTERBG}; "
     "border-radius: 3px; margin: 0px; padding: 0px 6px; min-height: 0px"},
    {"#fb_tb_combo_btn:hover,#fb_tb_combo_btn:checked",
     "color: {EDITORFG}; background-color: {EDITORBG}; border-color: {FOCUSBORDERCOLOR}"},
    {"#fb_tb_combo_btn label,#fb_tb_combo_btn image", "color: {EDITORFG}; background-color: transparent"},
    {"treeview,textview,textview text,entry",
     "font-family: \"{FAMILY}\"; font-size: {SIZE}pt; color: {FG}; background-color: {BG}"},
    {"entry:focus", "border-color: {FOCUSBORDERCOLOR}; box-shadow: inset 0px 0px 0px 1px {FOCUSBORDERCOLOR}"},
    {"treeview:selected,textview text selection,textview selection,entry selection",
     "color: {UISELECTIONFG}; background-color: {UISELECTIONBG}"},
};

// Cuts the text at each occurrence of sep and keeps empty pieces: "a,,b" gives "a", "" and "b",
// and an empty text gives one empty piece. The separator must not be empty, since start would then
// never move on and the loop would not end.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + sep.size();
    }
}

// Fills the {NAME} places of one declaration; false when a value is empty (the declaration is left out,
// as the toolkit would drop it).
bool expand(const std::string& decl, const Values& values, std::string& out) {
    // The caller hands in the same string for one declaration after another, so what the previous
    // one left has to go first.
    out.clear();
    size_t i = 0;
    while (i < decl.size()) {
        // Copies the plain text up to the brace, then the value, and goes on behind the closing
        // brace. With SPLITTERBG as #808080, "border: 1px solid {SPLITTERBG}" becomes "border: 1px
        // solid #808080". Each "{" in the tables needs its "}", as the position of the closing
        // brace is used unchecked.
        size_t open = decl.find('{', i);
        if (open == std::string::npos) break;
        size_t close = decl.find('}', open);
        out.append(decl, i, open - i);
        auto it = values.find(decl.substr(open + 1, close - open - 1));
        // An unknown name is treated like an empty value, so a misspelt key in a table shows up
        // only as a missing declaration. On this path out holds a half-built text that the caller
        // must not use.
        if (it == values.end() || it->second.empty()) return false;
        out += it->second;
        i = close + 1;
    }
    // Adds what follows the last placeholder, or the whole declaration if it had none. When the
    // text ends with a placeholder, i equals its size and nothing is added.
    out.append(decl, i, std::string::npos);
    return true;
}

// Splits the template before filling it in, so a value that itself contains "; ", such as an odd
// font family, cannot be torn into two declarations. For "color: {FG}; background-color: {BG}"
// with an empty BG the result holds the colour alone.
std::vector<std::string> declarations(const CssRule& rule, const Values& values) {
    std::vector<std::string> out;
    std::string d;
    for (const auto& decl : split(rule.declarations, "; "))
        if (expand(decl, values, d)) out.push_back(d);
    return out;
}

// Takes the selectors apart from the rule because the panel sheets put their own prefix in front
// of them, while the shell sheet passes them unchanged. If each declaration was dropped, the
// result is an empty but valid "selector { }". No line break is added; that is left to the caller.
void put_line_rule(std::string& css, const std::string& selectors, const CssRule& rule, const Values& values) {
    css += selectors;
    css += " { ";
    for (const auto& d : declarations(rule, values)) css += d + "; ";
    css += "}";
}

// Same content as put_line_rule, but spread over lines and ending in a line break of its own, so
// the caller adds none.
void put_block_rule(std::string& css, const CssRule& rule, const Values& values) {
    css += rule.selectors;
    css += " {\n";
    for (const auto& d : declarations(rule, values)) css += "  " + d + ";\n";
    css += "}\n";
}

// A family name as the inside of a CSS string.
std::string css_string_text(const std::string& text) {
    // GLib returns a new string here with invalid bytes replaced, so the style sheet stays valid
    // UTF-8 whatever the theme contains. It belongs to this function and is freed below.
    gchar* valid = g_utf8_make_valid(text.c_str(), (gssize)text.size());
    std::string out;
    for (const char* p = valid; *p; ++p) {
        // The unsigned type matters: where char is signed, the bytes of non-ASCII letters would be
        // negative, fall under the 0x20 test and vanish from the family name.
        unsigned char c = (unsigned char)*p;
        // Control characters are dropped rather than escaped, because a raw line break would end
        // the quoted CSS string too early.
        if (c < 0x20 || c == 0x7F) continue;
        // A quote or backslash gets a backslash in front, so the family My "Sans" is written as My
        // \"Sans\" and cannot close the surrounding quotes.
        if (c == '"' || c == '\\') out += '\\';
        out += (char)c;
    }
    g_free(valid);
    return out;
}

// Lets Pango parse a font text such as "Sans Bold 12" and stores just family and size, here Sans
// and 12; weight and style do not reach the style sheet. The fallback family steps in when the
// text names none, and it is used as it stands, without escaping.
void font_family_and_size(const std::string& font, const char* fallback_family, Values& v) {
    PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
    const char* family = desc ? pango_font_description_get_family(desc) : nullptr;
    // The family pointer belongs to the description, so it is copied here, before the description
    // is freed at the end.
    std::string fam = css_string_text(family ? family : "");
    v["FAMILY"] = fam.empty() ? fallback_family : fam;
    gint size = desc ? pango_font_description_get_size(desc) : 0;
    // Pango counts 1024 units to the point. A size of 10.5 is 10752 units and becomes 10, as the
    // division drops the fraction. An unset size is 0 and, like anything below one point, turns
    // into 10.
    v["SIZE"] = std::to_string(size < 1024 ? 10 : size / 1024);
    if (desc) pango_font_description_free(desc);
}

// Used both for building the sheet and for spotting a font change, so the two agree on what an
// empty UIFONT means.
std::string ui_font_of(const TIDETHEME& t) { return t.UIFONT.empty() ? "Sans 10" : t.UIFONT; }

// Collects the values for the shell rules under the names used in braces there. A new placeholder
// in those tables needs an entry here, or expand drops the declarations that use it.
Values shell_values(const TIDETHEME& t) {
    Values v;
    const std::pair<const char*, const std::string*> fields[] = {
        {"WINDOWFG", &t.WINDOWFG},       {"WINDOWBG", &t.WINDOWBG},       {"EDITORFG", &t.EDITORFG},
        {"EDITORBG", &t.EDITORBG},       {"SPLITTERBG", &t.SPLITTERBG},   {"TOOLBARFG", &t.TOOLBARFG},
        {"TOOLBARBG", &t.TOOLBARBG},     {"SIDEBARFG", &t.SIDEBARFG},     {"SIDEBARBG", &t.SIDEBARBG},
        {"MENUFG", &t.MENUFG},           {"MENUBG", &t.MENUBG},           {"TABBARBG", &t.TABBARBG},
        {"TABSAVEDFG", &t.TABSAVEDFG},   {"TABACTIVEBG", &t.TABACTIVEBG}, {"STATUSBARFG", &t.STATUSBARFG},
        {"STATUSBARBG", &t.STATUSBARBG}, {"SCROLLTRACKBG", &t.SCROLLTRACKBG},
        {"SCROLLTHUMBBG", &t.SCROLLTHUMBBG},
    };
    // Blank theme colours are stored as empty strings rather than left out, and expand then drops
    // the declarations that mention them.
    for (const auto& f : fields) v[f.first] = FNTHEMECSSCOLOR(*f.second);
    // The UI selection colours take precedence and the general selection colours step in when they
    // are empty. With an empty UISELECTIONBG and SELECTIONBG at #3366CC, SELBG comes from #3366CC.
    v["SELFG"] = FNTHEMECSSCOLOR(t.UISELECTIONFG.empty() ? t.SELECTIONFG : t.UISELECTIONFG);
    v["SELBG"] = FNTHEMECSSCOLOR(t.UISELECTIONBG.empty() ? t.SELECTIONBG : t.UISELECTIONBG);
    // Has to follow the SELBG line, because an empty focus colour borrows the value just stored
    // there, fallback included.
    v["FOCUS"] = t.FOCUSBORDERCOLOR.empty() ? v["SELBG"] : FNTHEMECSSCOLOR(t.FOCUSBORDERCOLOR);
    font_family_and_size(ui_font_of(t), "Sans", v);
    return v;
}

// The provider is passed by reference so that the object made on the first call lands in the
// caller's global. Only that first call adds it to the screen.
void load_provider(GtkCssProvider*& provider, GdkScreen* screen, const std::string& css) {
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider), 800);
    }
    // Loading replaces whatever the provider held before, so rules of the previous theme do not
    // linger. No error object is passed, so the caller learns nothing of a parse error.
    gtk_css_provider_load_from_data(provider, css.c_str(), (gssize)css.size(), nullptr);
}

// Replaces the menu bar by a newly built one. Both the old bar and MAINVBOX must exist;
// SUBTHEMEAPPLYTOPANELS checks that before calling. If the new bar cannot be built, MENUBAR stays
// null and later theme changes skip the rebuild.
void rebuild_menu_bar() {
    gtk_widget_destroy(G_TIDE.MENUBAR);
    G_TIDE.MENUBAR = FNCREATEMAINMENU();
    if (!G_TIDE.MENUBAR) return;
    gtk_box_pack_start(GTK_BOX(G_TIDE.MAINVBOX), G_TIDE.MENUBAR, FALSE, FALSE, 0);
    // Packing puts the new bar behind the children already in the box, so it is moved to position
    // 0 to sit at the top again.
    gtk_box_reorder_child(GTK_BOX(G_TIDE.MAINVBOX), G_TIDE.MENUBAR, 0);
    gtk_widget_show_all(G_TIDE.MENUBAR);
    // States set on the destroyed menu are gone with it, so these updates must run after the new
    // bar is in place.
    SUBUPDATESPLITMENUSTATE();
    SUBUPDATESAVEALLSTATE();
    SUBSYNCVIEWMENUCHECKSFROMACTIVEEDITOR();
}

// Names the notebook and builds its sheet from the same name, which is what makes "#fb_sidebar_nb
// ..." match that widget and its contents. A panel that does not exist is skipped before a
// provider is made for it.
void apply_panel(GtkWidget* notebook, const char* name, GtkCssProvider*& provider, GdkScreen* screen,
                 const std::string& font, const std::string& fg, const std::string& bg) {
    if (!notebook) return;
    gtk_widget_set_name(notebook, name);
    load_provider(provider, screen, FNTHEMEBUILDPANELCSS(std::string("#") + name, font, fg, bg));
}

}  // namespace

// Brings a theme colour into one hex form by way of GdkRGBA. Blank text returns an empty string
// instead of being parsed, and that empty string is the signal on which expand leaves a
// declaration out.
std::string FNTHEMECSSCOLOR(const std::string& text) {
    if (FNTRIMWHITE(text).empty()) return "";
    GdkRGBA rgba;
    SUBTHEMEHEXTOGDKRGBA(text, &rgba);
    return FNTHEMEGDKRGBATOHEX(&rgba);
}

// Builds the whole shell sheet from the theme passed in, without reading G_TIDE: first the named
// colours, then the one-line rules, then the block rules.
std::string FNTHEMEBUILDSHELLCSS(const TIDETHEME& theme) {
    Values v = shell_values(theme);
    std::string css;
    for (const auto& c : SHELL_COLOURS) {
        const std::string& value = v[c[1]];
        // A definition without a value would not be valid CSS, so an empty colour gets no line at
        // all.
        if (!value.empty()) css += std::string("@define-color ") + c[0] + " " + value + ";\n";
    }
    for (const auto& rule : SHELL_RULES) {
        put_line_rule(css, rule.selectors, rule, v);
        css += '\n';
    }
    // These come after the line rules and so win over equally specific ones. The entry rule here
    // carries :not(:focus), so it does not wipe out the inset shadow that marks a focused entry.
    for (const auto& rule : SHELL_BLOCK_RULES) put_block_rule(css, rule, v);
    return css;
}

// Only the font, foreground and background come from the arguments. The remaining colours are read
// from G_TIDE.ACTIVETHEME, so the theme must already be stored there when this is called.
std::string FNTHEMEBUILDPANELCSS(const std::string& panel, const std::string& font, const std::string& fg,
                                 const std::string& bg) {
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    // Unlike in shell_values, the selection and focus colours have no substitute here: an empty
    // FOCUSBORDERCOLOR drops the panel declarations that use it.
    Values v = {
        {"FG", FNTHEMECSSCOLOR(fg)},
        {"BG", FNTHEMECSSCOLOR(bg)},
        {"SPLITTERBG", FNTHEMECSSCOLOR(t.SPLITTERBG)},
        {"FOCUSBORDERCOLOR", FNTHEMECSSCOLOR(t.FOCUSBORDERCOLOR)},
        {"UISELECTIONFG", FNTHEMECSSCOLOR(t.UISELECTIONFG)},
        {"UISELECTIONBG", FNTHEMECSSCOLOR(t.UISELECTIONBG)},
        {"EDITORFG", FNTHEMECSSCOLOR(t.EDITORFG)},
        {"EDITORBG", FNTHEMECSSCOLOR(t.EDITORBG)},
    };
    font_family_and_size(font, "Monospace", v);
    std::string css;
    for (const auto& rule : PANEL_RULES) {
        std::string selectors;
        // Puts the panel in front of each selector, not just the first, as the rest of the list
        // would otherwise apply to the whole window. For "#fb_sidebar_nb", the list "label,entry"
        // becomes "#fb_sidebar_nb label, #fb_sidebar_nb entry". A comma inside a selector's
        // brackets would be cut as well, so the table must not use one.
        for (const auto& s : split(rule.selectors, ",")) selectors += (selectors.empty() ? "" : ", ") + panel + " " + s;
        put_line_rule(css, selectors, rule, v);
    }
    return css;
}

// Turns G_TIDE.ACTIVETHEME into style sheets and loads them. It can be called repeatedly, and
// widgets that do not exist yet are passed over, so it has to run again once they have been
// created. Without a default screen it returns before changing anything.
void SUBTHEMEAPPLYTOPANELS() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    const TIDETHEME& t = G_TIDE.ACTIVETHEME;
    // The editor rules of the shell sheet find this widget by its name, so it must match the
    // "#fb_editor_host" selectors.
    if (G_TIDE.EDITORAREA) gtk_widget_set_name(G_TIDE.EDITORAREA, "fb_editor_host");
    std::string ui_font = ui_font_of(t);
    // Case and surrounding blanks do not count: "Sans 10 " and "sans 10" are the same font and
    // cause no menu rebuild.
    bool font_changed = !SLASTAPPLIEDUIFONT.empty() &&
                        FNASCIILOWER(FNTRIMBLANKS(SLASTAPPLIEDUIFONT)) != FNASCIILOWER(FNTRIMBLANKS(ui_font));
    // Must come after the comparison, which needs the previous font. It is stored even if there is
    // no menu bar to rebuild.
    SLASTAPPLIEDUIFONT = ui_font;
    load_provider(G_PSHELLCSSPROVIDER, screen, FNTHEMEBUILDSHELLCSS(t));
    // Makes the widgets on the screen work out their style again with the sheet just loaded.
    gtk_style_context_reset_widgets(screen);
    // The menu is rebuilt only for a changed font, and after the shell sheet is loaded, so that
    // the new bar is created with the new font in force. A change of colours alone keeps the
    // existing bar.
    if (font_changed && G_TIDE.MAINVBOX && G_TIDE.MENUBAR) rebuild_menu_bar();
    apply_panel(G_TIDE.SIDEBARNOTEBOOK, "fb_sidebar_nb", G_PSIDEBARCSSPROVIDER, screen, t.SIDEBARFONT, t.SIDEBARFG,
                t.SIDEBARBG);
    apply_panel(G_TIDE.BOTTOMNOTEBOOK, "fb_bottom_nb", G_PBOTTOMCSSPROVIDER, screen, t.BOTTOMFONT, t.BOTTOMFG,
                t.BOTTOMBG);
}

// Makes the theme active and redraws with it, but saves nothing itself, so a caller can try out a
// theme and return to the old one by passing that in.
void SUBTHEMEAPPLYPREVIEW(const TIDETHEME& theme) {
    // Has to come first, since the panel step below takes its theme from G_TIDE and not from the
    // argument.
    G_TIDE.ACTIVETHEME = theme;
    // The editor font is held a second time outside the theme. Both copies must change together,
    // before the editors are refreshed in the next step.
    G_TIDE.EDITORFONT = G_TIDE.ACTIVETHEME.EDITORFONT;
    SUBAPPLYALLEDITORSPREFERENCES();
    SUBDIFFREFRESHTHEME();
    SUBREFRESHALLTABHEADERSVISUALS();
    SUBREFRESHWELCOMEPAGE();
    SUBTHEMEAPPLYTOPANELS();
}

// The lasting form of the preview. Saving comes second because it is given no theme, so the choice
// must already be in G_TIDE by then.
void SUBTHEMESETACTIVE(const TIDETHEME& theme) {
    SUBTHEMEAPPLYPREVIEW(theme);
    SUBSAVEIDEPREFERENCESTOINI();
}

// The active theme's name in the settings file: the last non-empty "ActiveTheme" line anywhere.
static std::string stored_theme_name() {
    // This name is returned when the file cannot be read or holds no usable entry.
    std::string name = "Default Light", text;
    if (!FNIDEREADFILE(FNIDEPREFSREADPATH(), text)) return name;
    for (const auto& raw : FNINISPLITLINES(text)) {
        std::string key, value;
        // Section headings are not looked at and the loop does not stop at a hit: with the values
        // A, B and then an empty one, the result is B. The test relies on FNINISPLITENTRY giving
        // keys in lower case.
        if (FNINISPLITENTRY(FNTRIMWHITE(raw), key, value) && key == "activetheme" && !value.empty()) name = value;
    }
    return name;
}

// Chooses the start-up theme and stores it in G_TIDE, without loading a style sheet. For it to
// show, SUBTHEMEAPPLYTOPANELS has to run afterwards. The catalog is loaded first because the
// lookup and G_ATHEMES depend on it.
void SUBTHEMESYSTEMINIT() {
    SUBTHEMERELOADCATALOG();
    TIDETHEME wanted;
    // Only the name is filled in, as the search goes by name; the full theme is then taken from
    // the catalog.
    wanted.NAME = stored_theme_name();
    intptr_t index = FNTHEMEFINDINDEXBYNAME(wanted);
    // A negative index means the stored name is not in the catalog, for instance after a theme was
    // removed, and the first entry is taken instead. The catalog must therefore hold at least one
    // theme.
    G_TIDE.ACTIVETHEME = G_ATHEMES[index < 0 ? 0 : index];
    G_TIDE.EDITORFONT = G_TIDE.ACTIVETHEME.EDITORFONT;
}
