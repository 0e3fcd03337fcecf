// Queries on one symbol table: include paths, scopes, types and definitions.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <glib.h>
#include <glib/gstdio.h>

#include "codeintel/fb_parser_private.h"
#include "debugger/dbg_core.h"
#include "project/project_core.h"

using namespace fbparser;

// ---------------------------------------------------------------------------------------------
// Queries

std::string FNJOINDIRANDREL(const std::string& dir, const std::string& rel) {
    // An empty folder gives an empty path rather than "/rel", which would point at the root;
    // callers take the empty result as "skip this folder".
    if (dir.empty()) return "";
    size_t e = dir.size();
    while (e > 0 && (dir[e - 1] == '/' || dir[e - 1] == '\\')) --e;
    // With the separators at the seam removed on both sides, exactly one slash joins the parts:
    // "C:\inc\" and "\sub\a.bi" give "C:/inc/sub/a.bi". A folder of "/" shrinks to nothing and
    // still gives "/sub/a.bi".
    size_t b = 0;
    while (b < rel.size() && (rel[b] == '/' || rel[b] == '\\')) ++b;
    std::string out = dir.substr(0, e) + "/" + rel.substr(b);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// True for a path that is no folder and can be opened for reading at this moment; an unreadable
// file counts as missing. Separators are unified before the path is converted for the system.
bool FNCHECKFILEEXISTSSIMPLE(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    p = FNDBGUTF8TOOSPATH(p);
#ifdef _WIN32
    // A folder opens for reading too, but is no include file.
    if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) return false;
    FILE* f = g_fopen(p.c_str(), FOPEN_READ_NOINHERIT);
    if (!f) return false;
    std::fclose(f);
    return true;
#else
    // A folder opens for reading too, but is no include file. A path not found is not opened: a
    // missing header is looked for again at every key.
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return FNISOPENSFORREADING(p.c_str());
#endif
}

#ifndef _WIN32
// Expects a path already converted for the system. The descriptor only proves that opening works
// and is closed at once; O_CLOEXEC keeps it from leaking into a process started meanwhile by
// another thread.
bool FNISOPENSFORREADING(const char* os_path) {
    // Opened as reading it would be, but a pipe without a writer must not hold the caller up.
    int fd = open(os_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}
#endif

// Resolves against the disk; the variant below takes the existence test as a parameter, so the
// search order is the same whichever test is used.
std::string FNFBRESOLVEINCLUDEPATH(const std::string& name, const TFBPARSERPATHS& paths) {
    return FNFBRESOLVEINCLUDEPATHWITH(name, paths, FNCHECKFILEEXISTSSIMPLE);
}

// The first hit wins, so earlier places shadow later ones: the name as given, the file's folder,
// the project's folder, the project's include folders, the general ones, then the two compiler
// folders. Returns "" when none has it.
std::string FNFBRESOLVEINCLUDEPATHWITH(const std::string& name, const TFBPARSERPATHS& paths,
                                       const std::function<bool(const std::string&)>& exists) {
    if (name.empty()) return "";
    if (exists(name)) return name;
    // Sets out only on a hit. An empty folder joins to an empty candidate, for which exists is not
    // called.
    auto tryIn = [&](const std::string& dir, std::string& out) {
        std::string c = FNJOINDIRANDREL(dir, name);
        if (!c.empty() && exists(c)) {
            out = c;
            return true;
        }
        return false;
    };
    std::string hit;
    // Without a project the file's folder stands for it: not looked in twice.
    if (tryIn(paths.FILEDIR, hit) || (paths.PROJECTDIR != paths.FILEDIR && tryIn(paths.PROJECTDIR, hit))) return hit;
    // A null list is skipped by the loop condition, whatever its count says.
    for (intptr_t i = 0; paths.PROJINCLUDEDIRS && i < paths.PROJINCLUDEDIRCOUNT; ++i) {
        std::string entry = Trim(paths.PROJINCLUDEDIRS[i]);
        if (entry.empty()) continue;
        // A leading separator or a colon in second place marks an absolute entry, as in "/opt/inc"
        // or "D:\inc". Anything else, such as "inc", is taken relative to the project's folder;
        // without one the join is empty and tryIn passes over it.
        bool absolute = entry[0] == '/' || entry[0] == '\\' || (entry.size() > 1 && entry[1] == ':');
        if (tryIn(absolute ? entry : FNJOINDIRANDREL(paths.PROJECTDIR, entry), hit)) return hit;
    }
    // These entries are used as written: a relative one is not joined to the project's folder.
    for (intptr_t i = 0; paths.INCLUDEDIRS && i < paths.INCLUDEDIRCOUNT; ++i) {
        std::string entry = Trim(paths.INCLUDEDIRS[i]);
        if (!entry.empty() && tryIn(entry, hit)) return hit;
    }
    if (tryIn(paths.COMPILERINCLUDEDIR1, hit) || tryIn(paths.COMPILERINCLUDEDIR2, hit)) return hit;
    return "";
}

// Returns the name of the first symbol, in table order, whose lines include the given one, both
// ends counted; "" when none does. An empty file_path accepts symbols of every file.
std::string FNFBPARSERFINDENCLOSINGSCOPE(const TFBSYMBOLTABLE* table, const std::string& file_path, intptr_t line) {
    if (!table) return "";
    std::string want = Lower(Trim(file_path));
    for (intptr_t i = 0; i < table->SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = table->SYMBOLS[(size_t)i];
        // The kinds are tested as a range, so this depends on the order of the enumerators from
        // FBSYM_SUB to FBSYM_DESTRUCTOR.
        if (s.KIND < FBSYM_SUB || s.KIND > FBSYM_DESTRUCTOR || s.STARTLINE > line || s.ENDLINE < line) continue;
        if (!want.empty() && Lower(Trim(s.FILEPATH)) != want) continue;
        return s.NAME;
    }
    return "";
}

// Only variables and constants of the same file can be hidden; whatever cannot be judged counts as
// visible. A line below 1 means no position is given and switches the test off.
bool FNISSYMBOLVISIBLEATLINE(const TFBSYMBOL& symbol, intptr_t line, const std::string& file_path) {
    if (line < 1) return true;
    // Line numbers of different files cannot be compared, so a symbol from elsewhere is visible.
    if (!file_path.empty() && !symbol.FILEPATH.empty() && NormPathKey(file_path) != NormPathKey(symbol.FILEPATH))
        return true;
    if (symbol.KIND != FBSYM_VARIABLE && symbol.KIND != FBSYM_CONST) return true;
    intptr_t s = symbol.STARTLINE, e = symbol.ENDLINE;
    if (s >= 1) {
        if (line < s) return false;
        return e >= s ? line <= e : true;
    }
    // No start is known here, only an end: visible up to and including that line.
    if (e >= s && e >= 1) return line <= e;
    return true;
}

namespace {

bool IsTypeKind(intptr_t k) { return k == FBSYM_TYPE || k == FBSYM_UNION; }

// The Extends base of the first type or union of that name that has one.
std::string BaseOf(const TFBSYMBOLTABLE* t, const std::string& type_name) {
    std::string base;
    ForEachNamed(t, type_name, [&](intptr_t i) {
        const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
        if (IsTypeKind(s.KIND) && !s.BASETYPE.empty()) {
            base = s.BASETYPE;
            // False ends the walk of ForEachNamed and true continues it; the lookups below rely on
            // the same convention.
            return false;
        }
        return true;
    });
    return base;
}

intptr_t Span(const TFBSYMBOL& s) { return s.ENDLINE < s.STARTLINE ? OPEN_SPAN : s.ENDLINE - s.STARTLINE; }

// Of the visible symbols of that name and owner (accept filters more), the one with the smallest span,
// ties to the later start; -1 when none.
template <class F>
intptr_t BestVisible(const TFBSYMBOLTABLE* t, const std::string& name, const std::string& owner, intptr_t line,
                     const std::string& file_path, F accept) {
    intptr_t best = -1;
    ForEachNamed(t, name, [&](intptr_t i) {
        const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
        // An empty owner equals only an empty OWNER, which is how callers ask for globals.
        if (!EqNoCase(s.OWNER, owner) || !accept(s) || !FNISSYMBOLVISIBLEATLINE(s, line, file_path)) return true;
        if (best < 0) {
            best = i;
            return true;
        }
        const TFBSYMBOL& b = t->SYMBOLS[(size_t)best];
        if (Span(s) < Span(b) || (Span(s) == Span(b) && s.STARTLINE > b.STARTLINE)) best = i;
        return true;
    });
    return best;
}

// First field of that name in the type or its bases (at most 16 types examined); -1 when none.
intptr_t FindFieldIndex(const TFBSYMBOLTABLE* t, const std::string& field_lower, const std::string& type_name) {
    std::string cur = Trim(type_name);
    // The limit also ends the walk when the bases form a cycle, such as A extending B and B
    // extending A.
    for (int n = 0; n < INHERITANCE_LIMIT && !cur.empty(); ++n) {
        intptr_t hit = -1;
        ForEachNamed(t, field_lower, [&](intptr_t i) {
            const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
            if (s.KIND == FBSYM_FIELD && EqNoCase(s.OWNER, cur)) {
                hit = i;
                return false;
            }
            return true;
        });
        // Checked before moving to the base, so a field of the derived type hides one of the same
        // name further up.
        if (hit >= 0) return hit;
        cur = BaseOf(t, cur);
    }
    return -1;
}

// Finds the type text of a method in the type or its bases, nearest type first. Methods without a
// type text are passed over, and "" means none was found.
std::string MemberMethodType(const TFBSYMBOLTABLE* t, const std::string& part, const std::string& type_name) {
    auto isMethod = [](intptr_t k) {
        return k == FBSYM_SUB || k == FBSYM_FUNCTION || k == FBSYM_PROPERTY || k == FBSYM_DECLARE;
    };
    std::string cur = type_name;
    for (int n = 0; n < INHERITANCE_LIMIT && !cur.empty(); ++n) {
        std::string found;
        ForEachNamed(t, part, [&](intptr_t i) {
            const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
            if (isMethod(s.KIND) && EqNoCase(s.OWNER, cur) && !s.TYPETEXT.empty()) {
                found = s.TYPETEXT;
                return false;
            }
            return true;
        });
        if (found.empty()) {
            // A method may also be recorded under its qualified name: for type TFoo and part
            // "open" this looks up "tfoo.open", whatever its OWNER holds.
            ForEachNamed(t, Lower(cur + "." + part), [&](intptr_t i) {
                const TFBSYMBOL& s = t->SYMBOLS[(size_t)i];
                if (isMethod(s.KIND) && !s.TYPETEXT.empty()) {
                    found = s.TYPETEXT;
                    return false;
                }
                return true;
            });
        }
        if (!found.empty()) return found;
        cur = BaseOf(t, cur);
    }
    return "";
}

// Turns a declared type into the name its members are filed under: "const TFoo ptr" becomes
// "TFoo", and then whatever TFoo is an alias of.
std::string ReducedType(const TFBSYMBOLTABLE* t, const std::string& type_text) {
    std::string base = FNEXTRACTBASETYPENAME(type_text);
    return base.empty() ? "" : FNEXPANDTYPEALIAS(t, base);
}

// The lookups fold case themselves, but the comparison with "this" in FNLOOKUPSYMBOLDATATYPE needs
// the key in lower case.
std::string NameKey(const std::string& name) { return Lower(FNSTRIPSUFFIX(Trim(name))); }

}  // namespace

std::string FNGETMETHODOWNERTYPE(const TFBSYMBOLTABLE* table, const std::string& scope) {
    std::string s = Trim(scope);
    if (s.empty()) return "";
    // A dotted scope is cut at its last dot: "A.B.Open" gives "A.B". The search starts at 1, so a
    // leading dot alone does not count and the part returned is never empty.
    if (s.find('.', 1) != std::string::npos) return s.substr(0, s.rfind('.'));
    std::string out;
    // Without a dot the scope may itself be a type; its name is returned as declared, not as the
    // caller spelled it.
    ForEachNamed(table, s, [&](intptr_t i) {
        const TFBSYMBOL& sym = table->SYMBOLS[(size_t)i];
        if (IsTypeKind(sym.KIND)) {
            out = sym.NAME;
            return false;
        }
        return true;
    });
    return out;
}

// An empty result means either no such field or a field recorded without a type text.
std::string FNLOOKUPFIELDWITHINHERITANCE(const TFBSYMBOLTABLE* table, const std::string& field,
                                         const std::string& type_name) {
    if (!table || table->BUCKETCOUNT == 0) return "";
    intptr_t i = FindFieldIndex(table, NameKey(field), type_name);
    return i >= 0 ? table->SYMBOLS[(size_t)i].TYPETEXT : "";
}

// Searches from the inside out: "this", names owned by the scope, fields of the owner type and its
// bases, then symbols without an owner.
std::string FNLOOKUPSYMBOLDATATYPE(const TFBSYMBOLTABLE* table, const std::string& name, const std::string& scope,
                                   bool is_member, intptr_t line, const std::string& file_path) {
    std::string key = NameKey(name);
    if (!table || table->BUCKETCOUNT == 0 || key.empty()) return "";
    std::string sc = Lower(Trim(scope));
    // For a member, scope holds the type's name, and line and file play no part.
    if (is_member) return FNLOOKUPFIELDWITHINHERITANCE(table, key, sc);
    // Owners compare ignoring case; the scope as written keeps the type's spelling in the answer.
    std::string owner_type = FNGETMETHODOWNERTYPE(table, scope);
    if (key == "this" && !owner_type.empty()) return owner_type;
    auto any = [](const TFBSYMBOL&) { return true; };
    if (!sc.empty()) {
        intptr_t local = BestVisible(table, key, sc, line, file_path, any);
        // Returned even when the type text is empty: the local name still hides fields and globals
        // of that name.
        if (local >= 0) return table->SYMBOLS[(size_t)local].TYPETEXT;
    }
    if (!owner_type.empty()) {
        std::string member = FNLOOKUPFIELDWITHINHERITANCE(table, key, owner_type);
        if (!member.empty()) return member;
    }
    intptr_t global = BestVisible(table, key, "", line, file_path, any);
    if (global < 0) return "";
    const TFBSYMBOL& g = table->SYMBOLS[(size_t)global];
    if (!g.TYPETEXT.empty()) return g.TYPETEXT;
    // A type's own name stands for itself, so an expression starting with it can be resolved
    // further.
    return IsTypeKind(g.KIND) ? g.NAME : "";
}

std::string FNEXTRACTBASETYPENAME(const std::string& type_text) {
    std::string t = Trim(type_text);
    // Everything from the first star on is dropped, be it a pointer mark or a length: "ZString *
    // 32" leaves "ZString".
    size_t star = t.find('*');
    if (star != std::string::npos) t = Trim(t.substr(0, star));
    std::string result, word;
    // Each word that is no qualifier replaces the one before, so the last one counts: "const TFoo
    // ptr" gives "TFoo" and "unsigned long" gives "long". Qualifiers alone give "".
    auto flush = [&]() {
        if (!word.empty()) {
            std::string low = Lower(word);
            if (low != "const" && low != "ptr" && low != "pointer" && low != "unsigned" && low != "signed")
                result = word;
            word.clear();
        }
    };
    for (char c : t) {
        if ((unsigned char)c <= 32 || c == '(' || c == ')') flush();
        else word += c;
    }
    flush();
    return result;
}

std::string FNEXPANDTYPEALIAS(const TFBSYMBOLTABLE* table, const std::string& type_name) {
    std::string cur = Trim(type_name);
    // One alias is followed per round. The limit ends cycles such as A to B to A, and a name that
    // is no alias comes back trimmed but otherwise unchanged.
    for (int n = 0; n < ALIAS_LIMIT; ++n) {
        std::string next;
        ForEachNamed(table, Lower(cur), [&](intptr_t i) {
            const TFBSYMBOL& s = table->SYMBOLS[(size_t)i];
            bool alias = !s.TYPETEXT.empty() &&
                         (IsTypeKind(s.KIND) || (s.KIND == FBSYM_MACRO && s.SIGNATURE.empty()));
            if (!alias) return true;
            std::string base = FNEXTRACTBASETYPENAME(s.TYPETEXT);
            // A name defined as itself is no step forward; the walk goes on to other records of
            // that name.
            if (base.empty() || EqNoCase(base, cur)) return true;
            next = base;
            return false;
        });
        if (next.empty()) return cur;
        cur = next;
    }
    return cur;
}

std::string FNSTRIPCALLANDINDEXSUFFIX(const std::string& part) {
    std::string t = Trim(part);
    bool changed = true;
    // Prefixes and enclosing parentheses can alternate, so both are stripped until neither
    // changes: "*(@(p[3]))" becomes "(@(p[3]))", "@(p[3])", "(p[3])" and "p[3]", and the cut below
    // leaves "p".
    while (changed) {
        changed = false;
        while (!t.empty() && (t[0] == '*' || t[0] == '@')) {
            t = Trim(t.substr(1));
            changed = true;
        }
        if (t.size() > 1 && t.front() == '(' && t.back() == ')') {
            intptr_t depth = 0;
            size_t close = std::string::npos;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == '(') ++depth;
                else if (t[i] == ')' && --depth == 0) {
                    close = i;
                    break;
                }
            }
            // The parentheses go only when the first one closes at the very end. In "(a).b(c)" it
            // closes at index 2, so the text is left alone.
            if (close == t.size() - 1) {
                t = Trim(t.substr(1, t.size() - 2));
                changed = true;
            }
        }
    }
    size_t cut = t.find_first_of("([");
    if (cut != std::string::npos) t = Trim(t.substr(0, cut));
    return t;
}

// Splits at "." and "->" outside parentheses and brackets: "a(b.c).d->e" gives "a(b.c)", "d" and
// "e". Empty parts are dropped, as are parts past EXPR_PART_LIMIT.
std::vector<std::string> FNSPLITMEMBERCHAIN(const std::string& e) {
    std::vector<std::string> parts;
    std::string cur;
    intptr_t paren = 0, bracket = 0;
    auto flush = [&]() {
        std::string p = Trim(cur);
        if (!p.empty() && (intptr_t)parts.size() < EXPR_PART_LIMIT) parts.push_back(p);
        cur.clear();
    };
    for (size_t i = 0; i < e.size(); ++i) {
        char c = e[i];
        // Closers without an opener are not counted: a negative depth would never equal zero again
        // at the following separators, and the rest would stay unsplit.
        if (c == '(') ++paren;
        else if (c == ')' && paren > 0) --paren;
        else if (c == '[') ++bracket;
        else if (c == ']' && bracket > 0) --bracket;
        if (paren == 0 && bracket == 0) {
            if (c == '.') {
                flush();
                continue;
            }
            if (c == '-' && i + 1 < e.size() && e[i + 1] == '>') {
                flush();
                ++i;
                continue;
            }
        }
        cur += c;
    }
    flush();
    return parts;
}

// The first part is looked up as a name seen from scope and line, each later part as a member of
// the type found so far. For "p->pos.x" that is the type of p, then of its pos, then of that
// type's x. An unknown link gives "".
std::string FNFBPARSERRESOLVEEXPRTYPE(const TFBSYMBOLTABLE* table, const std::string& expr, const std::string& scope,
                                      const std::string& file_path, intptr_t line) {
    if (!table || table->BUCKETCOUNT == 0) return "";
    std::string e = Trim(expr);
    if (e.empty()) return "";
    if ((e[0] == '.' || e.rfind("->", 0) == 0) && line >= 1 && table->WITHCOUNT > 0) {
        std::string want = Lower(Trim(file_path));
        // The range added last that includes the line wins. Its target is put in front: ".x" under
        // a target "pt" becomes "pt.x".
        for (intptr_t i = table->WITHCOUNT - 1; i >= 0; --i) {
            const TFBWITHRANGE& r = table->WITHRANGES[(size_t)i];
            if (r.STARTLINE > line || r.ENDLINE < line) continue;
            if (!want.empty() && Lower(Trim(r.FILEPATH)) != want) continue;
            e = r.TARGET + e;
            break;
        }
    }
    // A chain ending in an operator asks for the type of what stands before it: "foo->" is
    // resolved as "foo".
    if (e.size() >= 2 && e.compare(e.size() - 2, 2, "->") == 0) e = Trim(e.substr(0, e.size() - 2));
    else if (!e.empty() && e.back() == '.') e = Trim(e.substr(0, e.size() - 1));
    if (e.empty()) return "";
    std::vector<std::string> parts = FNSPLITMEMBERCHAIN(e);
    if (parts.empty()) return "";
    std::string first = FNSTRIPCALLANDINDEXSUFFIX(parts[0]);
    if (first.empty()) return "";
    std::string type = ReducedType(table, FNLOOKUPSYMBOLDATATYPE(table, first, scope, false, line, file_path));
    for (size_t p = 1; p < parts.size() && !type.empty(); ++p) {
        std::string member = FNSTRIPCALLANDINDEXSUFFIX(parts[p]);
        if (member.empty()) return "";
        std::string member_type = FNLOOKUPSYMBOLDATATYPE(table, member, type, true, 0, "");
        if (member_type.empty()) member_type = MemberMethodType(table, NameKey(member), type);
        type = ReducedType(table, member_type);
    }
    return type;
}

// Writes out only when it returns true. The order is names owned by the scope, fields of the owner
// type and its bases, then symbols without an owner.
bool FNFBPARSERFINDDEFINITION(const TFBSYMBOLTABLE* table, const std::string& name, const std::string& scope,
                              TFBSYMBOL& out, intptr_t line, const std::string& file_path) {
    std::string key = NameKey(name);
    if (!table || table->BUCKETCOUNT == 0 || key.empty()) return false;
    std::string sc = Lower(Trim(scope));
    auto any = [](const TFBSYMBOL&) { return true; };
    if (!sc.empty()) {
        intptr_t local = BestVisible(table, key, sc, line, file_path, any);
        if (local >= 0) {
            out = table->SYMBOLS[(size_t)local];
            return true;
        }
    }
    std::string owner_type = FNGETMETHODOWNERTYPE(table, scope);
    if (!owner_type.empty()) {
        intptr_t field = FindFieldIndex(table, key, owner_type);
        if (field >= 0) {
            out = table->SYMBOLS[(size_t)field];
            return true;
        }
    }
    // Kept as a fallback: the newest declaration without an owner is used only if no definition is
    // visible.
    intptr_t declaration = -1;
    ForEachNamed(table, key, [&](intptr_t i) {
        const TFBSYMBOL& s = table->SYMBOLS[(size_t)i];
        if (s.KIND == FBSYM_DECLARE && s.OWNER.empty() && declaration < 0) declaration = i;
        return true;
    });
    // Declarations are left out so that one with a smaller span cannot win over the definition.
    intptr_t best = BestVisible(table, key, "", line, file_path, [](const TFBSYMBOL& s) {
        return s.KIND != FBSYM_FIELD && s.KIND != FBSYM_DECLARE;
    });
    if (best < 0) best = declaration;
    if (best < 0) return false;
    out = table->SYMBOLS[(size_t)best];
    return true;
}
