// Parameter tips and the symbol type tip.
#include "codeintel/fb_intellisense_calltips.h"

#include "codeintel/fb_intellisense_private.h"
#include "project/project_core.h"
#include "shell/lang_manager.h"
#include "shell/zunvar.h"

// Shows call tips in the Scintilla editor: parameter lists while the caret is inside a call, and a
// one-line description of the symbol at the caret on command. A caret update finds the innermost
// open "(" on the line, reads the name and member chain before it, collects matching signatures
// from the symbol tables under THISLOCK, then wraps, joins and shows them. The globals below
// record which tip is up and where, so later updates can just move the highlight. Parameter and
// type tips share one Scintilla popup, so showing either kind resets or replaces the other's
// state.
void* G_PCALLTIPSCI = nullptr;
// Editor that holds the tip. It is registered as a GObject weak pointer, so it turns null by
// itself when the widget is destroyed; assign it through set_tip_widget alone.
GtkWidget* G_PCALLTIPWIDGET = nullptr;
// Document position of the "(" that the parameter tip belongs to, or -1 for none. Together with
// G_PCALLTIPSCI it tells whether the caret is still in the same call.
int64_t G_ICALLTIPPARENPOS = -1;
// The wrapped text exactly as shown, because highlight offsets are computed on it. Empty means
// that no parameter tip is recorded.
std::string G_SCALLTIPSIG;
bool G_BCALLTIPISMULTIOVERLOAD = false;
bool G_BISTYPECALLTIPACTIVE = false;
// Caret position at which the type tip was opened; moving the caret away from it ends that tip's
// protection in SUBUPDATECALLTIPATCURSOR.
int64_t G_ITYPECALLTIPPOS = -1;

namespace {

// The pass number is also the precedence: active file first, then project, then the cache slot.
// Any slot value other than 1 selects slot 0. The result points into shared tables, so use it
// while the lock is held.
const TFBSYMBOLTABLE* tip_table(intptr_t slot, int pass) {
    if (pass == 0) return &G_TACTIVEFILETABLE;
    if (pass == 1) return &G_TPROJSYMTABLE;
    return &G_ASYSCACHES[slot == 1 ? 1 : 0].SYMBOLS;
}

// Calls fn for each symbol named key (newest first) until it returns false.
template <class F>
void each_named(const TFBSYMBOLTABLE* t, const std::string& key, F fn) {
    if (t->BUCKETCOUNT <= 0 || t->NAMEBUCKETS.empty() || key.empty()) return;
    // The mask picks a valid bucket only if BUCKETCOUNT is a power of two. Different names can
    // share a bucket, hence the name comparison on each chain entry.
    intptr_t b = (intptr_t)(FNFBHASHLOWERSTR(key) & (uint32_t)(t->BUCKETCOUNT - 1));
    for (intptr_t i = t->NAMEBUCKETS[(size_t)b]; i >= 0; i = t->NAMECHAIN[(size_t)i]) {
        const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
        if (FNASCIIEQUALNOCASE(s.NAME, key) && !fn(s)) return;
    }
}

bool is_proc_kind(intptr_t k, bool with_macro) {
    return k == FBSYM_SUB || k == FBSYM_FUNCTION || k == FBSYM_PROPERTY || k == FBSYM_DECLARE ||
           (with_macro && k == FBSYM_MACRO);
}

// Joins the parts into, for example, "Add (a As Integer) As Long"; the " As " part is dropped when
// there is no type text.
std::string sig_of(const TFBSYMBOL& s) {
    std::string out = s.NAME + " " + s.SIGNATURE;
    if (!s.TYPETEXT.empty()) out += " As " + s.TYPETEXT;
    return out;
}

bool ident_byte(unsigned char c) { return g_ascii_isalnum(c) || c == '_' || c == '$'; }

// Methods of type t (lower case) named name: the members found in one pass.
void member_pass(const THISHELD& held, intptr_t slot, int pass, bool header, intptr_t line, const std::string& t,
                 const std::string& cur, const std::string& name, std::vector<std::string>& sigs) {
    const TFBSYMBOLTABLE* tbl = tip_table(slot, pass);
    auto admitted = [&](const TFBSYMBOL& s) {
        // In a method header the symbol starting on that very line is the one being typed, so it
        // is left out. Other symbols of the active file are admitted without the visibility check.
        if (pass == 0 && header) return s.STARTLINE != line;
        return FNISSYMBOLALLOWEDFORPASS(held, s, pass);
    };
    // Methods can be stored under the qualified name "type.method" or under the bare name with
    // OWNER set, so both forms are looked up. The first already carries the type in its name; the
    // second gets it prefixed from cur.
    each_named(tbl, t + "." + name, [&](const TFBSYMBOL& s) {
        if (is_proc_kind(s.KIND, false) && !s.SIGNATURE.empty() && admitted(s)) SUBISADDUNIQUECALLTIPSIG(sig_of(s), sigs);
        return true;
    });
    each_named(tbl, name, [&](const TFBSYMBOL& s) {
        if (is_proc_kind(s.KIND, false) && !s.SIGNATURE.empty() && FNASCIIEQUALNOCASE(s.OWNER, t) &&
            FNISSYMBOLALLOWEDFORPASS(held, s, pass))
            SUBISADDUNIQUECALLTIPSIG(cur + "." + sig_of(s), sigs);
        return true;
    });
}

// Finds the type that the chain stands for, then climbs its base types until one level yields
// signatures. At each level the tables are tried in pass order, and the first with a match wins,
// so an override hides the base type's method.
std::vector<std::string> member_signatures(const THISHELD& held, intptr_t slot, const std::string& chain, bool header,
                                           const std::string& name, intptr_t line) {
    std::vector<std::string> sigs;
    std::string scope = FNFBPARSERFINDENCLOSINGSCOPE(&G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, line);
    std::string type;
    if (header) {
        // In a method header the chain is a type name and not an expression: "Foo." becomes "Foo"
        // and is put through alias expansion. If that gives nothing, the chain is resolved as an
        // expression after all.
        std::string c = chain;
        if (!c.empty() && c.back() == '.') c.pop_back();
        c = FNTRIMWHITE(c);
        if (!c.empty()) type = FNISEXPANDTYPEALIASALLTABLES(held, slot, c);
    }
    if (type.empty()) type = FNISRESOLVEEXPRTYPEALLTABLES(held, slot, chain, scope, line);
    std::string cur = FNTRIMWHITE(type);
    // The limit of 16 levels also ends the walk when types extend each other in a circle.
    for (int level = 0; level < 16 && !cur.empty() && sigs.empty(); ++level) {
        std::string t = FNASCIILOWER(cur), base;
        for (int pass = 0; pass < 3; ++pass) {
            const TFBSYMBOLTABLE* tbl = tip_table(slot, pass);
            member_pass(held, slot, pass, header, line, t, cur, name, sigs);
            if (!sigs.empty()) return sigs;
            // With no method of that name, a field holding a procedure pointer can still be
            // called, so its type is turned into a signature. Returning true goes on to the next
            // symbol; false stops at the first usable field.
            each_named(tbl, name, [&](const TFBSYMBOL& s) {
                if (s.KIND != FBSYM_FIELD || !FNASCIIEQUALNOCASE(s.OWNER, t) || s.TYPETEXT.empty() ||
                    !FNISSYMBOLALLOWEDFORPASS(held, s, pass))
                    return true;
                std::string sig = FNISBUILDPROCVARCALLTIPSIG(held, slot, cur + "." + s.NAME, s.TYPETEXT);
                if (sig.empty()) return true;
                SUBISADDUNIQUECALLTIPSIG(sig, sigs);
                return false;
            });
            if (!sigs.empty()) return sigs;
            // The first table that names a base type decides it. The remaining passes still search
            // the current type before the walk moves up; an empty base ends the loop.
            if (base.empty())
                each_named(tbl, t, [&](const TFBSYMBOL& s) {
                    if ((s.KIND != FBSYM_TYPE && s.KIND != FBSYM_UNION) || s.BASETYPE.empty() ||
                        !FNISSYMBOLALLOWEDFORPASS(held, s, pass))
                        return true;
                    base = s.BASETYPE;
                    return false;
                });
        }
        cur = base;
    }
    return sigs;
}

// Procedures named name without owner, from the first pass that has any (all passes when all_passes).
void plain_procs(const THISHELD& held, intptr_t slot, const std::string& name, std::vector<std::string>& sigs,
                 int last_pass) {
    // last_pass is inclusive: 2 searches all three tables, 0 just the active file. The search also
    // stops after any pass that finds sigs non-empty, including entries the caller had put there.
    for (int pass = 0; pass <= last_pass; ++pass) {
        each_named(tip_table(slot, pass), name, [&](const TFBSYMBOL& s) {
            if (is_proc_kind(s.KIND, true) && !s.SIGNATURE.empty() && s.OWNER.empty() &&
                FNISSYMBOLALLOWEDFORPASS(held, s, pass))
                SUBISADDUNIQUECALLTIPSIG(sig_of(s), sigs);
            return true;
        });
        if (!sigs.empty()) return;
    }
}

// Tries four readings of an unqualified name and returns at the first that gives signatures: a
// procedure or macro, a type whose constructors are meant, a parameterless macro standing for
// another procedure, and a variable or parameter holding a procedure pointer. The name must be
// lower case, because it is compared directly with the lowered macro target.
std::vector<std::string> plain_signatures(const THISHELD& held, intptr_t slot, const std::string& name,
                                          intptr_t line) {
    std::vector<std::string> sigs;
    plain_procs(held, slot, name, sigs, 2);
    if (!sigs.empty()) return sigs;
    std::string tname = FNISEXPANDTYPEALIASALLTABLES(held, slot, name);
    if (tname.empty()) tname = name;
    std::string owner = FNASCIILOWER(tname);
    for (int pass = 0; pass < 3 && sigs.empty(); ++pass)
        each_named(tip_table(slot, pass), "constructor", [&](const TFBSYMBOL& s) {
            bool kind = s.KIND == FBSYM_CONSTRUCTOR || s.KIND == FBSYM_DECLARE;
            // The active file leaves out a constructor starting on the caret's own line, project
            // symbols are accepted as they are, and cached ones must pass the visibility check.
            bool ok = pass == 0 ? s.STARTLINE != line : pass == 1 || FNISSYMBOLALLOWEDFORPASS(held, s, pass);
            if (kind && FNASCIIEQUALNOCASE(s.OWNER, owner) && !s.SIGNATURE.empty() && ok)
                SUBISADDUNIQUECALLTIPSIG(tname + " " + s.SIGNATURE, sigs);
            return true;
        });
    if (!sigs.empty()) return sigs;
    std::vector<std::string> aliases;
    for (int pass = 0; pass < 3; ++pass)
        each_named(tip_table(slot, pass), name, [&](const TFBSYMBOL& s) {
            if (s.KIND == FBSYM_MACRO && s.SIGNATURE.empty() && !s.TYPETEXT.empty() &&
                FNISSYMBOLALLOWEDFORPASS(held, s, pass)) {
                std::string target = FNASCIILOWER(FNTRIMWHITE(s.TYPETEXT));
                // A macro that expands to its own name is skipped, as it would lead back to the
                // lookup that has just failed.
                if (!target.empty() && target != name) SUBISADDUNIQUECALLTIPSIG(target, aliases, CALLTIP_MAX_ALIASES);
            }
            return true;
        });
    // Once one alias has produced signatures, the remaining ones are looked up in the active file
    // alone.
    for (const std::string& target : aliases) plain_procs(held, slot, target, sigs, sigs.empty() ? 2 : 0);
    if (!sigs.empty()) return sigs;
    std::string scope = FNASCIILOWER(FNTRIMWHITE(FNFBPARSERFINDENCLOSINGSCOPE(&G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, line)));
    // The enclosing scope comes before the empty owner, so a local variable or parameter hides a
    // module-level one of the same name. Once a signature is found, the inner loop's condition
    // also stops the second owner.
    std::vector<std::string> owners;
    if (!scope.empty()) owners.push_back(scope);
    owners.push_back("");
    for (const std::string& owner : owners)
        for (int pass = 0; pass < 3 && sigs.empty(); ++pass)
            each_named(tip_table(slot, pass), name, [&](const TFBSYMBOL& s) {
                if ((s.KIND != FBSYM_VARIABLE && s.KIND != FBSYM_PARAM) || s.TYPETEXT.empty() ||
                    !FNASCIIEQUALNOCASE(s.OWNER, owner) || (pass == 2 && !FNISSYMBOLALLOWEDFORPASS(held, s, pass)))
                    return true;
                std::string sig = FNISBUILDPROCVARCALLTIPSIG(held, slot, s.NAME, s.TYPETEXT);
                if (sig.empty()) return true;
                SUBISADDUNIQUECALLTIPSIG(sig, sigs);
                return false;
            });
    return sigs;
}

// Byte ranges of the arguments between the first "(" and the last ")"; false without them.
bool argument_ranges(const std::string& text, std::vector<std::pair<intptr_t, intptr_t>>& out) {
    size_t b = text.find('('), e = text.rfind(')');
    if (b == std::string::npos || e == std::string::npos || b >= e) return false;
    int depth = 0;
    size_t start = b + 1;
    for (size_t i = b + 1; i <= e; ++i) {
        char c = text[i];
        if (i == e || (c == ',' && depth == 0)) {
            out.emplace_back((intptr_t)start, (intptr_t)i);
            start = i + 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    return true;
}

intptr_t parameter_count(const std::string& sig) {
    std::vector<std::pair<intptr_t, intptr_t>> r;
    if (!argument_ranges(sig, r)) return 0;
    if (r.size() == 1 && FNTRIMWHITE(sig.substr((size_t)r[0].first, (size_t)(r[0].second - r[0].first))).empty())
        return 0;
    return (intptr_t)r.size();
}

bool tip_shown(GtkWidget* w) { return is_sci(w) && sci_call(w, SCI_CALLTIPACTIVE) != 0; }

void cancel_tip_and_list(GtkWidget* w) {
    if (!is_sci(w)) return;
    if (sci_call(w, SCI_CALLTIPACTIVE)) sci_call(w, SCI_CALLTIPCANCEL);
    if (sci_call(w, SCI_AUTOCACTIVE)) sci_call(w, SCI_AUTOCCANCEL);
}

// The old registration must be removed before the variable is overwritten: GObject ties it to both
// the old widget and this variable's address, and would otherwise null the variable when the old
// widget dies.
void set_tip_widget(GtkWidget* w) {
    if (G_PCALLTIPWIDGET == w) return;
    if (G_PCALLTIPWIDGET) g_object_remove_weak_pointer(G_OBJECT(G_PCALLTIPWIDGET), (gpointer*)&G_PCALLTIPWIDGET);
    G_PCALLTIPWIDGET = w;
    if (w) g_object_add_weak_pointer(G_OBJECT(w), (gpointer*)&G_PCALLTIPWIDGET);
}

// Forgets the parameter tip, and with cancel also closes whatever call tip w shows. The recorded
// widget stays, so a later tip in another editor can still find it.
void reset_param_tip(GtkWidget* w, bool cancel) {
    if (cancel && tip_shown(w)) sci_call(w, SCI_CALLTIPCANCEL);
    G_PCALLTIPSCI = nullptr;
    G_ICALLTIPPARENPOS = -1;
    G_SCALLTIPSIG.clear();
}

void highlight(GtkWidget* w, const std::string& text, intptr_t n) {
    intptr_t a = 0, b = 0;
    SUBISCALLTIPOVERLOADARGRANGE(text, n, a, b);
    sci_call(w, SCI_CALLTIPSETHLT, (uptr_t)a, b);
}

// Words that may stand before "(" without being a call to look up. The comparison is exact, so the
// name must already be lower case.
bool statement_word(const std::string& name) {
    static const char* const words[] = {"if",  "elseif", "while",  "until", "select", "case", "for",      "with",
                                        "cast", "typeof", "sizeof", "cptr",  "dim",    "redim", "preserve", "as"};
    for (const char* s : words)
        if (name == s) return true;
    return false;
}

// A widget without a tab counts as plain.
bool plain_tab(GtkWidget* w) {
    TEDITORTAB* tab = FNGETTABFROMWIDGET(w);
    return !tab || tab->SYNTAXMODE == 0;
}

GtkWidget* command_editor() { return is_sci(G_TIDE.LASTFOCUSEDEDITOR) ? G_TIDE.LASTFOCUSEDEDITOR : active_tab_editor(); }

std::string sci_text(GtkWidget* w, sptr_t from, sptr_t to) {
    if (to <= from) return "";
    // One extra byte is reserved for the terminating NUL that Scintilla writes; the final resize
    // cuts it off again.
    std::string buf((size_t)(to - from) + 1, '\0');
    Sci_TextRange tr;
    tr.chrg.cpMin = (Sci_PositionCR)from;
    tr.chrg.cpMax = (Sci_PositionCR)to;
    tr.lpstrText = buf.data();
    sci_call(w, SCI_GETTEXTRANGE, 0, (sptr_t)&tr);
    buf.resize((size_t)(to - from));
    return buf;
}

}  // namespace

// Blank entries, duplicates differing only in letter case, and entries beyond limit are dropped
// silently; the first spelling stays.
void SUBISADDUNIQUECALLTIPSIG(const std::string& sig, std::vector<std::string>& list, size_t limit) {
    std::string s = FNTRIMWHITE(sig);
    if (s.empty() || list.size() >= limit) return;
    for (const std::string& e : list)
        if (FNASCIIEQUALNOCASE(e, s)) return;
    list.push_back(s);
}

// Scans backwards from the caret for the innermost unclosed "(" and counts the commas at its
// level. For "foo(a, bar(1, 2), " the inner pair and its comma are skipped, giving paren 3 and
// zero-based argument 2. When it returns false, the two outputs are left untouched.
bool FNISFINDOPENCALL(const std::string& t, intptr_t& paren, intptr_t& argument) {
    // Whether a byte lies in a string literal depends on the quotes before it, which a backward
    // scan cannot know, so a forward pass marks them first. A doubled quote toggles twice and
    // stays inside the string.
    std::vector<bool> marked(t.size());
    bool in = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '"') in = !in;
        marked[i] = in;
    }
    intptr_t depth = 0, commas = 0;
    for (intptr_t i = (intptr_t)t.size() - 1; i >= 0; --i) {
        if (marked[(size_t)i]) continue;
        char c = t[(size_t)i];
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (depth == 0) {
                paren = i;
                argument = commas;
                return true;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        }
    }
    return false;
}

// Turns a procedure pointer type into a signature under the variable's name: display "cb" with
// type "Sub(x As Integer)" gives "cb (x As Integer)". Any type that does not lead to a Sub or
// Function with a "(" gives an empty string, which callers take as not callable.
std::string FNISBUILDPROCVARCALLTIPSIG(const THISHELD& held, intptr_t slot, const std::string& display,
                                       const std::string& type_text) {
    std::string t = FNTRIMWHITE(type_text);
    if (t.empty()) return "";
    std::vector<std::string> seen;
    // Follows type aliases and parameterless macros until the text contains a "(". The seen list
    // stops circular aliases, and 12 steps bound the chain.
    for (int step = 0; step < 12 && t.find('(') == std::string::npos; ++step) {
        std::string n = FNISEXTRACTCLEANBASETYPE(t), low = FNASCIILOWER(n);
        bool met = false;
        for (const std::string& s : seen) met = met || s == low;
        if (n.empty() || met) break;
        seen.push_back(low);
        std::string next;
        for (int pass = 0; pass < 3 && next.empty(); ++pass)
            each_named(tip_table(slot, pass), n, [&](const TFBSYMBOL& s) {
                bool kind = s.KIND == FBSYM_TYPE || s.KIND == FBSYM_UNION || (s.KIND == FBSYM_MACRO && s.SIGNATURE.empty());
                if (!kind || s.TYPETEXT.empty() || !FNISSYMBOLALLOWEDFORPASS(held, s, pass)) return true;
                next = FNTRIMWHITE(s.TYPETEXT);
                return false;
            });
        if (next.empty()) break;
        t = next;
    }
    size_t e = t.find('(');
    if (e == std::string::npos || e == 0) return "";
    std::string word = FNASCIILOWER(FNTRIMWHITE(t.substr(0, e)));
    // The prefix test lets further words stand between the keyword and the "(".
    if (word == "sub" || word == "function" || word.rfind("sub ", 0) == 0 || word.rfind("function ", 0) == 0)
        return display + " " + FNTRIMWHITE(t.substr(e));
    return "";
}

// An empty chain selects the unqualified lookup, which ignores header. Callers with a member
// access whose chain text is empty must therefore pass "." or "->".
std::vector<std::string> FNISCOLLECTCALLSIGNATURES(const THISHELD& held, intptr_t slot, const std::string& chain,
                                                   bool header, const std::string& name, intptr_t line) {
    return chain.empty() ? plain_signatures(held, slot, name, line)
                         : member_signatures(held, slot, chain, header, name, line);
}

// Breaks between arguments and not inside one. Signatures of up to 60 bytes, or with fewer than
// two arguments, come back unchanged whatever the limit.
std::string FNISWRAPSIGNATUREATLIMIT(const std::string& sig, intptr_t limit) {
    if (sig.size() <= 60 || (intptr_t)sig.size() <= limit) return sig;
    size_t b0 = sig.find('('), e0 = sig.rfind(')');
    if (b0 == std::string::npos || e0 == std::string::npos || b0 + 1 >= e0) return sig;
    std::vector<std::pair<intptr_t, intptr_t>> r;
    argument_ranges(sig, r);
    std::vector<std::string> args;
    for (const auto& a : r) args.push_back(FNTRIMWHITE(sig.substr((size_t)a.first, (size_t)(a.second - a.first))));
    if (args.size() < 2) return sig;
    intptr_t b = (intptr_t)b0 + 1;  // 1-based position of "("
    // Continuation lines align under the first argument: for "Foo(" b is 4, so they get 4 spaces.
    // From 29 columns on, a fixed indent of 4 leaves room for the arguments.
    intptr_t indent = b >= 29 ? 4 : b;
    std::string out = sig.substr(0, b0 + 1) + args[0] + ",";
    intptr_t len = b + (intptr_t)args[0].size() + 1;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (len + 1 + (intptr_t)a.size() > limit) {
            out += "\n" + std::string((size_t)indent, ' ');
            len = (intptr_t)a.size() + indent;
        } else {
            out += " ";
            len += (intptr_t)a.size() + 1;
        }
        out += a;
        // The last argument takes everything from the closing ")" on, so the return type is kept.
        out += i + 1 < args.size() ? std::string(",") : sig.substr(e0);
    }
    return out;
}

// Characters that fit in about 78% of the editor's width, held between 48 and 110. A width of 1000
// pixels with an "M" of 9 gives 780 / 9 = 86. Without a usable width or font measure it returns
// 85.
intptr_t FNISCALLTIPWIDTHLIMIT(GtkWidget* w) {
    if (!is_sci(w)) return 85;
    intptr_t width = gtk_widget_get_allocated_width(w);
    intptr_t m = sci_call(w, SCI_TEXTWIDTH, 38, (sptr_t) "M");
    if (width <= 120 || m <= 0) return 85;
    intptr_t limit = (width * 78 / 100) / m;
    return limit < 48 ? 48 : limit > 110 ? 110 : limit;
}

std::string FNISWRAPCALLTIPSIGNATURE(GtkWidget* w, const std::string& sig) {
    return FNISWRAPSIGNATUREATLIMIT(sig, FNISCALLTIPWIDTHLIMIT(w));
}

// Gives the byte range of argument n, counted from zero, or 0,0 when there is none. Leading blanks
// and the line breaks added by wrapping are skipped: in "f(a, b)" argument 1 is 5 to 6.
void SUBISCALLTIPARGRANGE(const std::string& text, intptr_t n, intptr_t& start, intptr_t& end) {
    start = end = 0;
    std::vector<std::pair<intptr_t, intptr_t>> r;
    if (n < 0 || !argument_ranges(text, r) || n >= (intptr_t)r.size()) return;
    intptr_t a = r[(size_t)n].first, b = r[(size_t)n].second;
    while (a < b && (text[(size_t)a] == ' ' || text[(size_t)a] == '\n')) ++a;
    start = a;
    end = b;
}

// Overloads are separated by an empty line, while wrapping adds single line breaks. The first
// overload with at least n + 1 parameters gets the highlight, and its range is shifted to the
// whole text: for "f(a)\n\nf(a, b)" and n = 1, the second block starts at 6, so 5 to 6 becomes 11
// to 12. If none is long enough the range stays 0,0.
void SUBISCALLTIPOVERLOADARGRANGE(const std::string& text, intptr_t n, intptr_t& start, intptr_t& end) {
    start = end = 0;
    if (text.find("\n\n") == std::string::npos) return SUBISCALLTIPARGRANGE(text, n, start, end);
    size_t at = 0;
    for (int k = 0; k < CALLTIP_MAX_SIGS && at <= text.size(); ++k) {
        size_t cut = text.find("\n\n", at);
        std::string sig = text.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
        if (parameter_count(sig) >= n + 1) {
            SUBISCALLTIPARGRANGE(sig, n, start, end);
            if (end > 0) start += (intptr_t)at, end += (intptr_t)at;
            return;
        }
        if (cut == std::string::npos) break;
        at = cut + 2;
    }
}

std::string FNISTYPETIPTEXT(const TFBSYMBOL& s) {
    // Indexed by KIND, and the switch below uses the same numbers, so both must change along with
    // the FBSYM_ values.
    static const char* const kinds[] = {"",      "Sub",   "Function", "Property", "Constructor", "Destructor",
                                        "Operator", "Type", "Union",    "Enum",     "Field",       "Dim",
                                        "Param", "Const", "#define",  "Declare"};
    std::string as = s.TYPETEXT.empty() ? "" : " As " + s.TYPETEXT;
    std::string word = s.KIND >= 1 && s.KIND <= 15 ? kinds[s.KIND] : "";
    switch (s.KIND) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 15:
            return word + " " + s.NAME + (s.SIGNATURE.empty() ? "()" : " " + s.SIGNATURE) + as;
        case 7: case 8: case 9:
            return word + " " + s.NAME + (s.BASETYPE.empty() ? as : " Extends " + s.BASETYPE);
        case 10:
            if (!s.OWNER.empty()) return s.OWNER + "." + s.NAME + as;
            break;
        case 11: case 12:
            return word + " " + s.NAME + as + (s.OWNER.empty() ? "" : "  [" + s.OWNER + "]");
        case 13:
            // For constants the type text is shown as the value, and an owner as the enum's name.
            return "Const " + s.NAME + (s.TYPETEXT.empty() ? "" : " = " + s.TYPETEXT) +
                   (s.OWNER.empty() ? "" : "  [Enum " + s.OWNER + "]");
        case 14:
            return "#define " + s.NAME + s.SIGNATURE + (s.TYPETEXT.empty() ? "" : " " + s.TYPETEXT);
        default:
            break;
    }
    return s.NAME + as;
}

// Accepts null, which closes just the popups of the recorded tip widget. The cancelling must come
// before set_tip_widget(nullptr), which forgets that widget.
void SUBINTELLISENSEDISMISSPOPUPS(GtkWidget* w) {
    cancel_tip_and_list(w);
    if (G_PCALLTIPWIDGET && G_PCALLTIPWIDGET != w) cancel_tip_and_list(G_PCALLTIPWIDGET);
    G_PCALLTIPSCI = nullptr;
    set_tip_widget(nullptr);
    G_ICALLTIPPARENPOS = -1;
    G_SCALLTIPSIG.clear();
    G_BISTYPECALLTIPACTIVE = false;
    G_ITYPECALLTIPPOS = -1;
}

void SUBUPDATECALLTIPATCURSOR(GtkWidget* w) {
    if (!is_sci(w)) return;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    if (G_BISTYPECALLTIPACTIVE) {
        // While the caret has not moved, a visible type tip stays. Otherwise its state is dropped
        // and the position is handled as a possible call.
        if (tip_shown(w) && pos == G_ITYPECALLTIPPOS) return;
        G_BISTYPECALLTIPACTIVE = false;
        G_ITYPECALLTIPPOS = -1;
    }
    sptr_t ls = sci_call(w, SCI_POSITIONFROMLINE, (uptr_t)sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos));
    sptr_t k = pos - ls;
    intptr_t q = 0, argument = 0;
    // Just the text from the line start to the caret is examined, so a call opened on an earlier
    // line is not found. At column 0 or beyond 4095 bytes the text stays empty and the tip is
    // closed.
    std::string t = k >= 1 && k <= 4095 ? sci_text(w, ls, pos) : "";
    if (t.empty() || !FNISFINDOPENCALL(t, q, argument)) return reset_param_tip(w, true);
    intptr_t parenpos = ls + q;
    bool shown = tip_shown(w);
    // Still inside the same call: moving the highlight is enough, without taking the lock or
    // searching the tables again.
    if (shown && G_PCALLTIPSCI == (void*)w && G_ICALLTIPPARENPOS == parenpos && !G_SCALLTIPSIG.empty())
        return highlight(w, G_SCALLTIPSIG, argument);
    intptr_t i = q;
    while (i > 0 && (t[(size_t)i - 1] == ' ' || t[(size_t)i - 1] == '\t')) --i;
    if (i == 0) return;
    intptr_t end = i;
    while (i > 0 && ident_byte((unsigned char)t[(size_t)i - 1])) --i;
    if (end - i < 1 || end - i > 128) return;
    std::string name = FNASCIILOWER(FNTRIMWHITE(t.substr((size_t)i, (size_t)(end - i))));
    if (name.empty()) return;
    while (i > 0 && (t[(size_t)i - 1] == ' ' || t[(size_t)i - 1] == '\t')) --i;
    std::string chain;
    if (i > 0 && t[(size_t)i - 1] == '.') {
        chain = FNEXTRACTMEMBERCHAINBEFOREPOS(w, ls + i);
        // A leading "." has no expression before it. The placeholder keeps the chain non-empty, so
        // the name is still looked up as a member.
        if (chain.empty()) chain = ".";
    } else if (i > 1 && t[(size_t)i - 1] == '>' && t[(size_t)i - 2] == '-') {
        chain = FNEXTRACTMEMBERCHAINBEFOREPOS(w, ls + i);
        if (chain.empty()) chain = "->";
    } else if (statement_word(name)) {
        return;
    }
    bool header = !chain.empty() && FNISMETHODHEADERBEFORECHAIN(w, ls + i, chain);
    // Scintilla counts lines from 0, while the symbol lookups take them from 1.
    intptr_t line = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    std::vector<std::string> sigs;
    {
        // The lock covers the table search alone; sigs holds its own strings, so wrapping and the
        // Scintilla calls run after its release.
        THISLOCK lock;
        sigs = FNISCOLLECTCALLSIGNATURES(lock.HELD(), FNISACTIVESLOT(), chain, header, name, line);
    }
    if (sigs.empty()) return reset_param_tip(w, shown);
    std::string text;
    // Joins from the last collected to the first, since each_named delivers the newest first. The
    // empty line between signatures is what SUBISCALLTIPOVERLOADARGRANGE splits on.
    for (size_t n = sigs.size(); n-- > 0;) text += (text.empty() ? "" : "\n\n") + FNISWRAPCALLTIPSIGNATURE(w, sigs[n]);
    // Closes a tip left in another editor. This also clears the tip state, so it has to come
    // before the assignments below.
    if (G_PCALLTIPWIDGET && G_PCALLTIPWIDGET != w) SUBINTELLISENSEDISMISSPOPUPS(nullptr);
    if (sci_call(w, SCI_AUTOCACTIVE)) sci_call(w, SCI_AUTOCCANCEL);
    G_PCALLTIPSCI = w;
    set_tip_widget(w);
    G_ICALLTIPPARENPOS = parenpos;
    G_SCALLTIPSIG = text;
    G_BCALLTIPISMULTIOVERLOAD = sigs.size() > 1;
    sci_call(w, SCI_CALLTIPSHOW, (uptr_t)parenpos, (sptr_t)text.c_str());
    // The highlight applies to the visible tip and so must follow SCI_CALLTIPSHOW.
    highlight(w, text, argument);
}

bool FNISCALLTIPWANTSCHAR(GtkWidget* w, int ch) {
    if (ch == '(' || ch == ',') return G_TIDE.ENABLECALLTIPS;
    // A ")" also counts while a tip is visible, so one opened by command is updated even with
    // automatic tips switched off.
    return ch == ')' && (G_TIDE.ENABLECALLTIPS || tip_shown(w));
}

void SUBINTELLISENSEONUPDATEUI(GtkWidget* w) {
    if (!is_sci(w) || !plain_tab(w)) return;
    SUBINTELLISENSESYNCSYMBOLSSELECTIONFORLINE(sci_call(w, SCI_LINEFROMPOSITION, sci_call(w, SCI_GETCURRENTPOS)) + 1);
    // With automatic tips off, an open tip is still followed, so it can move its highlight or
    // close.
    if (G_TIDE.ENABLECALLTIPS || tip_shown(w)) SUBUPDATECALLTIPATCURSOR(w);
}

// Does not consult ENABLECALLTIPS, so the command works with automatic tips switched off.
void SUBINTELLISENSETRIGGERCALLTIP() {
    GtkWidget* w = command_editor();
    if (w && plain_tab(w)) SUBUPDATECALLTIPATCURSOR(w);
}

// Returns an empty string when there is no word of 1 to 128 bytes at pos, but a "not found"
// message when the lookup fails, so that case still shows a tip. ws receives the word's start,
// where the caller anchors the tip.
std::string FNISTYPETIPATPOS(GtkWidget* w, intptr_t pos, intptr_t& ws) {
    ws = sci_call(w, SCI_WORDSTARTPOSITION, (uptr_t)pos, 1);
    sptr_t we = sci_call(w, SCI_WORDENDPOSITION, (uptr_t)pos, 1);
    if (we - ws < 1 || we - ws > 128) return "";
    std::string word = FNTRIMWHITE(sci_text(w, ws, we));
    if (word.empty()) return "";
    intptr_t line = sci_call(w, SCI_LINEFROMPOSITION, (uptr_t)pos) + 1;
    std::string chain = FNEXTRACTMEMBERCHAINBEFOREPOS(w, ws);
    bool member = !chain.empty() && (chain.back() == '.' || (chain.size() >= 2 && chain.compare(chain.size() - 2, 2, "->") == 0));
    // Covers a "." with no expression before it, which would otherwise be looked up as a plain
    // name.
    if (!member && ws > 0 && sci_text(w, ws - 1, ws) == ".") chain = ".", member = true;
    TFBSYMBOL found;
    bool ok;
    {
        THISLOCK lock;
        intptr_t slot = FNISACTIVESLOT();
        std::string scope = FNFBPARSERFINDENCLOSINGSCOPE(&G_TACTIVEFILETABLE, G_SACTIVEFILEPATH, line);
        ok = member ? FNISFINDMEMBERALLTABLES(lock.HELD(), slot, chain, word, scope, line, found)
                    : FNISFINDDEFINITIONALLTABLES(lock.HELD(), slot, word, scope, found, line);
    }
    return ok ? FNISTYPETIPTEXT(found) : FNLANGFMT1("IS_TIP_SYMBOL_NOT_FOUND", "%1: symbol info not found", word);
}

void SUBINTELLISENSESHOWSYMBOLTYPETIP() {
    GtkWidget* w = command_editor();
    if (!w || !plain_tab(w)) return;
    sptr_t pos = sci_call(w, SCI_GETCURRENTPOS);
    intptr_t ws = 0;
    std::string text = FNISTYPETIPATPOS(w, pos, ws);
    if (text.empty()) return;
    if (G_PCALLTIPWIDGET && G_PCALLTIPWIDGET != w) SUBINTELLISENSEDISMISSPOPUPS(nullptr);
    // The parameter state is cleared so that the next caret update does not take this popup for a
    // parameter tip and highlight in it.
    G_PCALLTIPSCI = nullptr;
    set_tip_widget(w);
    G_ICALLTIPPARENPOS = -1;
    G_SCALLTIPSIG.clear();
    G_BISTYPECALLTIPACTIVE = true;
    G_ITYPECALLTIPPOS = pos;
    sci_call(w, SCI_CALLTIPSHOW, (uptr_t)ws, (sptr_t)text.c_str());
}
