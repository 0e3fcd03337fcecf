// The FreeBASIC declaration parser: token access, the statement parsers and the file-level driver.
#include "codeintel/fb_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "codeintel/fb_parser_private.h"

using namespace fbparser;

namespace {

constexpr int BLOCK_STACK_SIZE = 32;
// Push still accepts a block at DEPTH 30 and puts it in slot 31, the last of the 32, so this limit
// has to stay two below BLOCK_STACK_SIZE.
constexpr int BLOCK_PUSH_LIMIT = 30;
constexpr int TYPE_STACK_SIZE = 16;
// Nested With blocks recurse; deeper ones than this are skipped like other statements.
constexpr int WITH_NEST_LIMIT = 256;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Token access

namespace {

// Tokens asked for beyond the ones lexed so far are lexed this many at a time.
constexpr intptr_t LEX_AHEAD = 1024;
// The top-level loop drops the tokens it has passed once there are this many.
constexpr intptr_t DROP_AFTER = 8192;

// The tokens the stream holds now, for Tok.
inline void SeeHeld(const TFBPARSESTATE& st) {
    // HELD and HELDCOUNT are a copy of the stream's window. After a change of TOKENS or COUNT they
    // must be taken again before the next Tok, which would otherwise go by the old count.
    st.HELD = st.STREAM->TOKENS;
    st.HELDCOUNT = st.STREAM->COUNT;
}

// Beyond the tokens seen: lexes more of them when the parse lexes as it goes.
__attribute__((noinline)) const TFBTOKEN* TokBeyond(const TFBPARSESTATE& st, intptr_t i) {
    // i counts from the start of the window, not of the file. A negative i means a token already
    // dropped, and gives null like one past the end.
    if (!st.STREAM || i < 0) return nullptr;
    // A parse of a ready token stream has no MORE and goes straight to the range test below.
    // Otherwise the first token of an empty window (i = 0) asks for 0 + 1 + 1024 = 1025 tokens, so
    // that the next thousand reads stay on the short path in Tok.
    if (i >= st.STREAM->COUNT && st.MORE && !st.MORE->DONE)
        SUBFBLEXMORE(st.MORE, st.FEED, i + 1 + LEX_AHEAD);  // the room never runs out: nothing moves
    SeeHeld(st);
    if (i >= st.STREAM->COUNT) return nullptr;
    return &st.STREAM->TOKENS[i];
}

// POS counts tokens from the start of the file and BASE is how many of them were dropped, so POS +
// k - BASE is the place in the window. Cast to unsigned, a negative place becomes huge and fails
// the same single comparison as one past the end. Null means no such token; the helpers below turn
// it into an end of file or an empty text.
[[gnu::always_inline]] inline const TFBTOKEN* Tok(const TFBPARSESTATE& st, intptr_t k) {
    intptr_t i = st.POS + k - st.BASE;
    if ((uintptr_t)i < (uintptr_t)st.HELDCOUNT) return st.HELD + i;
    return TokBeyond(st, i);
}

// Between top-level statements no token is held: those before POS go, the rest move down.
void DropPassedTokens(TFBPARSESTATE& st) {
    intptr_t drop = st.POS - st.BASE;
    // Without FEED the stream belongs to the caller and is left as it is. Waiting for 8192 passed
    // tokens keeps the move below rare.
    if (!st.FEED || drop < DROP_AFTER || drop > st.FEED->COUNT) return;
    // With POS 9000, BASE 0 and COUNT 10000, the last 1000 tokens move to the front, COUNT becomes
    // 1000 and BASE 9000, so Tok(st, 0) finds the same token at place 0. The two ranges can
    // overlap, hence memmove.
    std::memmove(st.FEED->TOKENS, st.FEED->TOKENS + drop, sizeof(TFBTOKEN) * (size_t)(st.FEED->COUNT - drop));
    st.FEED->COUNT -= drop;
    st.BASE = st.POS;
    SeeHeld(st);
}

// The text of a token of the stream.
[[gnu::always_inline]] inline std::string_view TextOf(const TFBPARSESTATE& st, const TFBTOKEN* t) {
    // The view points into the source text, not into the token, so it stays good when tokens are
    // dropped or the parser moves on.
    if (!t || !st.STREAM->SRC || t->LENGTH <= 0) return {};
    return std::string_view(st.STREAM->SRC + t->START, (size_t)t->LENGTH);
}

[[gnu::always_inline]] inline std::string_view TokView(const TFBPARSESTATE& st, intptr_t k) {
    return TextOf(st, Tok(st, k));
}

// The FBW_ id is one of the words (none of them FBW_NONE); the compiler makes one bit test of it.
template <intptr_t... WORDS>
[[gnu::always_inline]] inline bool WordIn(intptr_t w) {
    // Tokens whose text is no known word carry FBW_NONE; with that id in the list, every unknown
    // identifier would match.
    static_assert(((WORDS != FBW_NONE) && ...), "words are ids");
    return ((w == WORDS) || ...);
}

// A missing token counts as end of file, so loops that run until FBTOK_EOF also end when the
// stream has no such token at its end.
[[gnu::always_inline]] inline intptr_t Kind(const TFBPARSESTATE& st, intptr_t k) {
    const TFBTOKEN* t = Tok(st, k);
    return t ? (intptr_t)t->KIND : FBTOK_EOF;
}

[[gnu::always_inline]] inline intptr_t Line(const TFBPARSESTATE& st) {
    const TFBTOKEN* t = Tok(st, 0);
    return t ? t->LINE : 1;
}

// The statement ends before the token: line end, end of text or ":".
[[gnu::always_inline]] inline bool IsEnd(const TFBPARSESTATE& st, intptr_t k) {
    const TFBTOKEN* t = Tok(st, k);
    if (!t || t->KIND == FBTOK_EOF || t->KIND == FBTOK_EOL) return true;
    return t->KIND == FBTOK_OPERATOR && t->WORD == FBW_COLON;
}

// The FBW_ id of the token's text; FBW_NONE for none.
[[gnu::always_inline]] inline intptr_t WordOf(const TFBPARSESTATE& st, intptr_t k) {
    const TFBTOKEN* t = Tok(st, k);
    return t ? (intptr_t)t->WORD : (intptr_t)FBW_NONE;
}

// The token's text equals the word (an FBW_ id) ignoring case.
[[gnu::always_inline]] inline bool Is(const TFBPARSESTATE& st, intptr_t k, intptr_t word) {
    // The test for FBW_NONE matters when the word comes in a variable: without it, "no word" would
    // equal any token that has no id.
    return word != FBW_NONE && WordOf(st, k) == word;
}

template <intptr_t... WORDS>
[[gnu::always_inline]] inline bool IsAny(const TFBPARSESTATE& st, intptr_t k) {
    return WordIn<WORDS...>(WordOf(st, k));
}

// The same for a lower-case text that may be none of the FBW_ words.
bool IsText(const TFBPARSESTATE& st, intptr_t k, std::string_view lower_word) {
    // A word with an id is settled by comparing ids. For the rest only the token's side is folded,
    // so lower_word has to be lower-case already.
    if (intptr_t id = FNFBWORDID(lower_word)) return Is(st, k, id);
    std::string_view v = TokView(st, k);
    if (v.size() != lower_word.size()) return false;
    for (size_t i = 0; i < v.size(); ++i)
        if (Fold((unsigned char)v[i]) != (unsigned char)lower_word[i]) return false;
    return true;
}

[[gnu::always_inline]] inline bool IsWord(const TFBPARSESTATE& st, intptr_t k) {
    intptr_t kind = Kind(st, k);
    return kind == FBTOK_KEYWORD || kind == FBTOK_IDENT;
}

[[gnu::always_inline]] inline bool IsKeywordTok(const TFBPARSESTATE& st, intptr_t k, intptr_t word) {
    const TFBTOKEN* t = Tok(st, k);
    return t && t->KIND == FBTOK_KEYWORD && t->WORD == word;
}

// FBSYM_SUB .. FBSYM_OPERATOR for the words that open a procedure, 0 for others.
inline intptr_t ProcKindOfWord(intptr_t w) {
    // The 0 for "no procedure" lets callers use the result as a condition and as the symbol kind
    // at once, as ParseStream does.
    switch (w) {
        case FBW_SUB: return FBSYM_SUB;
        case FBW_FUNCTION: return FBSYM_FUNCTION;
        case FBW_PROPERTY: return FBSYM_PROPERTY;
        case FBW_CONSTRUCTOR: return FBSYM_CONSTRUCTOR;
        case FBW_DESTRUCTOR: return FBSYM_DESTRUCTOR;
        case FBW_OPERATOR: return FBSYM_OPERATOR;
        default: return 0;
    }
}

inline intptr_t ProcKindOf(const TFBPARSESTATE& st, intptr_t k) { return ProcKindOfWord(WordOf(st, k)); }

inline bool IsProcWord(const TFBPARSESTATE& st, intptr_t k) { return ProcKindOf(st, k) != 0; }

// Some word of the trimmed text (at its start or after a space) starts with "ptr" or "pointer",
// ignoring case.
bool TypeHasPointer(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    auto startsWith = [](std::string_view s, std::string_view lower) {
        return s.size() >= lower.size() && EqNoCase(s.substr(0, lower.size()), lower);
    };
    // "ZString Ptr" matches at index 8, after the blank; "MyPtr" does not, since its "Ptr" starts
    // inside a word. Only a blank starts a new word here, which suits TypeSpec, as it joins tokens
    // with single blanks.
    for (size_t i = 0; i < t.size(); ++i)
        if ((i == 0 || t[i - 1] == ' ') && (startsWith(t.substr(i), "ptr") || startsWith(t.substr(i), "pointer")))
            return true;
    return false;
}

TFBSYMBOL& Sym(TFBPARSESTATE& st, intptr_t index) { return st.TABLE->SYMBOLS[(size_t)index]; }

// SetText and InternPending both pick the field here, so a queued text lands where a direct write
// would have put it. Any value other than NAME and SIGNATURE means BASETYPE.
TFBTEXT& FieldOf(TFBSYMBOL& s, uint8_t field) {
    switch (field) {
        case TFBPARSEPENDING::NAME: return s.NAME;
        case TFBPARSEPENDING::SIGNATURE: return s.SIGNATURE;
        default: return s.BASETYPE;
    }
}

// Sets a text field of symbol i, queued for the batch while a stream is parsed.
void SetText(TFBPARSESTATE& st, intptr_t i, uint8_t field, std::string_view text) {
    // Three ways are tried in turn. A text that lies in the source is queued as offset and length,
    // without a copy; any other is copied into BYTES and queued by its offset there; without a
    // batch, with offsets beyond 32 bits or without memory, the field is written at once. A text
    // placed before the source wraps to a huge `at` and fails the size test.
    TFBPARSEPENDING* p = st.PENDING;
    // Pointers compared as numbers: a text of the source lies between its ends.
    if (uintptr_t at = (uintptr_t)text.data() - (uintptr_t)(p ? p->SOURCE.data() : nullptr);
        p && !text.empty() && at < p->SOURCE.size() && text.size() <= p->SOURCE.size() - at &&
        at + text.size() <= UINT32_MAX) {
        try {
            p->TEXTS.push_back({(uint32_t)at, (uint32_t)text.size(), (int32_t)i, field, true});
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    if (p && p->BYTES.size() + text.size() <= UINT32_MAX) {
        try {
            // The offset is noted, not an address, because BYTES may move as it grows. Callers may
            // therefore pass views into the scratch buffers, which are soon overwritten.
            p->TEXTS.push_back({(uint32_t)p->BYTES.size(), (uint32_t)text.size(), (int32_t)i, field, false});
            try {
                p->BYTES.append(text);
                return;
            } catch (const std::bad_alloc&) {
                // The entry was queued before its bytes were there. Left in place, it would make
                // InternPending read bytes that were not stored; the text is written directly
                // below instead.
                p->TEXTS.pop_back();
            }
        } catch (const std::bad_alloc&) {
        }
    }
    FieldOf(Sym(st, i), field) = text;
}

// The RECENT slot holding the text, in the half from `half` on, filled from the pool when it
// holds another.
int RecentText(TFBPARSESTATE& st, std::string_view text, int half) {
    // A small cache with one possible slot per text: types use the lower half and owners the
    // upper, so neither pushes the other out. HALF has to be a power of two for the mask to work.
    // "Long" gives 4*7 + 76 + 103*3 + 110*5 = 963, then masked; an empty text takes the first slot
    // of its half without reading a character.
    constexpr int HALF = TFBPARSESTATE::RECENT_TEXTS / 2;
    size_t n = text.size();
    int r = half + (n == 0 ? 0
                           : (int)((n * 7 + (unsigned char)text[0] + (unsigned char)text[n - 1] * 3 +
                                    (unsigned char)text[n / 2] * 5) &
                                   (HALF - 1)));
    // Another text in the slot is simply overwritten. The pointer flag is worked out here once, so
    // a type that keeps coming back is not searched for "ptr" each time.
    if (std::string_view(st.RECENT[r]) != text) {
        st.RECENT[r] = text;
        st.RECENTPOINTER[r] = TypeHasPointer(text);
    }
    return r;
}

// Returns the index of the new symbol, or -1 when it was not added, which callers must test before
// they use the index. While a batch is open the symbol's NAME is not filled in yet, so nothing in
// the parse may read it back from the table.
intptr_t AddSymbol(TFBPARSESTATE& st, intptr_t kind, std::string_view name, std::string_view type,
                   std::string_view owner, intptr_t line, bool is_private, bool pointer_from_type) {
    TFBSYMBOL s;
    TFBPARSEPENDING* p = st.PENDING;
    if (!p) s.NAME = name;
    s.KIND = kind;
    // Neighbouring symbols often share a type, so the slot used last is compared first and the
    // hash is worked out only on a change. The same goes for the owner below.
    if (std::string_view(st.RECENT[st.LASTTYPE]) != type) st.LASTTYPE = RecentText(st, type, 0);
    s.TYPETEXT = st.RECENT[st.LASTTYPE];
    s.ISPOINTER = pointer_from_type && st.RECENTPOINTER[st.LASTTYPE] ? 1 : 0;
    if (std::string_view(st.RECENT[st.LASTOWNER]) != owner) st.LASTOWNER = RecentText(st, owner, TFBPARSESTATE::RECENT_TEXTS / 2);
    s.OWNER = st.RECENT[st.LASTOWNER];
    s.FILEPATH = st.FILEPATH;
    s.STARTLINE = line;
    // An end equal to the start marks the symbol as still open. CloseSince, the end of a routine
    // and the end of ParseStream move ENDLINE only for symbols in that state.
    s.ENDLINE = line;
    s.ISPRIVATE = is_private ? 1 : 0;
    intptr_t before = st.TABLE->SYMBOLCOUNT;
    if (!p) {
        SUBFBSYMBOLTABLEADD(st.TABLE, std::move(s));
        return st.TABLE->SYMBOLCOUNT > before ? before : -1;
    }
    try {
        // NAMEFOLDS holds one hash per symbol of the batch, found later by symbol index minus
        // FIRST. It is pushed before the record and taken back if the record fails; a stray entry
        // would give all later names the wrong hash.
        p->NAMEFOLDS.push_back(FNFBHASHLOWERVIEW(name));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!AddRecord(st.TABLE, std::move(s), p)) {
        p->NAMEFOLDS.pop_back();
        return -1;
    }
    // Only after the record exists, because SetText may fall back to writing straight into symbol
    // `before`.
    SetText(st, before, TFBPARSEPENDING::NAME, name);
    return before;
}

// Skips the tokens up to a "," at parenthesis depth 0 or the statement end.
void SkipToCommaOrEnd(TFBPARSESTATE& st) {
    // In "= f(1, 2), b" the comma between 1 and 2 is at depth 1 and is passed; POS stops on the
    // one before b. A statement end stops the walk even inside an open parenthesis.
    intptr_t depth = 0;
    while (!IsEnd(st, 0)) {
        if (Is(st, 0, FBW_LPAREN)) ++depth;
        else if (Is(st, 0, FBW_RPAREN) && depth > 0) --depth;
        else if (depth == 0 && Is(st, 0, FBW_COMMA)) return;
        st.POS++;
    }
}

// Block stack of a body: word and the symbol count when it opened; entry 0 is never popped.
struct TBLOCKSTACK {
    // The words are held as views, so Push must be given text that outlives the stack; its callers
    // pass string literals.
    std::string_view WORD[BLOCK_STACK_SIZE];
    intptr_t COUNT[BLOCK_STACK_SIZE]{};
    int DEPTH{0};
    void Push(std::string_view word, intptr_t count) {
        if (DEPTH > BLOCK_PUSH_LIMIT) return;
        ++DEPTH;
        WORD[DEPTH] = word;
        COUNT[DEPTH] = count;
    }
};

// What a closing word ends: inside a routine everything added since the block opened, at file
// level the variables of a loop, and the variables and constants of a Scope.
enum : int { CLOSE_VARIABLES = 1, CLOSE_VARS_AND_CONSTS = 2, CLOSE_ALL = 3 };

bool ClosesKind(int which, intptr_t kind) {
    if (which == CLOSE_ALL) return true;
    if (kind == FBSYM_VARIABLE) return true;
    return which == CLOSE_VARS_AND_CONSTS && kind == FBSYM_CONST;
}

void CloseSince(TFBPARSESTATE& st, intptr_t since, intptr_t line, int which) {
    for (intptr_t i = since; i < st.TABLE->SYMBOLCOUNT; ++i) {
        TFBSYMBOL& s = Sym(st, i);
        if (ClosesKind(which, s.KIND) && s.ENDLINE <= s.STARTLINE) s.ENDLINE = line;
    }
}

// Closes the innermost open block of that word; without one the stack is emptied to entry 0.
void CloseBlock(TFBPARSESTATE& st, TBLOCKSTACK& stack, std::string_view word, intptr_t line, int which) {
    // Blocks opened later and still open go with the one found. With for, do, scope on the stack,
    // "loop" closes from the do on, which includes the symbols of the scope, and leaves only the
    // for.
    for (int j = stack.DEPTH; j >= 1; --j) {
        if (stack.WORD[j] == word) {
            CloseSince(st, stack.COUNT[j], line, which);
            stack.DEPTH = j - 1;
            return;
        }
    }
    stack.DEPTH = 0;
}

// Unlike CloseBlock, this looks at the top entry alone: a Next with another block on top changes
// nothing, so it cannot drop blocks that are still open.
void CloseTopFor(TFBPARSESTATE& st, TBLOCKSTACK& stack, intptr_t line, int which) {
    if (stack.DEPTH >= 1 && stack.WORD[stack.DEPTH] == "for") {
        CloseSince(st, stack.COUNT[stack.DEPTH], line, which);
        stack.DEPTH--;
    }
}

// A "For name As type" loop variable at POS (just after "for"); false when there is none.
void ParseForVariable(TFBPARSESTATE& st, intptr_t line, const std::string& owner, bool is_private) {
    // Nothing is consumed for "For i = 1 To 10", which uses a variable declared elsewhere. The
    // caller skips the rest of the statement in both cases.
    if (!IsWord(st, 0) || !Is(st, 1, FBW_AS)) return;
    std::string name = FNSTRIPSUFFIX(FNTOKTEXT(st, 0));
    st.POS += 2;
    std::string type = FNPARSETYPESPEC(st, false);
    AddSymbol(st, FBSYM_VARIABLE, name, type, owner, line, is_private, true);
}

bool OpensBlock(const TFBPARSESTATE& st) {
    return (Is(st, 0, FBW_SCOPE) && IsEnd(st, 1)) || Is(st, 0, FBW_DO) || Is(st, 0, FBW_WHILE);
}

void ParseWith(TFBPARSESTATE& st, const std::string& owner, std::string_view end_word, bool is_private, int nest);

}  // namespace

intptr_t FNTOKTYPE(const TFBPARSESTATE& st, intptr_t k) { return Kind(st, k); }

std::string FNTOKTEXT(const TFBPARSESTATE& st, intptr_t k) { return std::string(TokView(st, k)); }

std::string FNTOKLOW(const TFBPARSESTATE& st, intptr_t k) { return Lower(TokView(st, k)); }

intptr_t FNTOKLINE(const TFBPARSESTATE& st) { return Line(st); }

bool FNISSTATEMENTEND(const TFBPARSESTATE& st, intptr_t k) { return IsEnd(st, k); }

void SUBSKIPTOLINEEND(TFBPARSESTATE& st) {
    // Ends after the line end, but stays on the end of file without passing it, so that the
    // callers' loops still see it. A ":" does not stop it, which is why directives and #macro
    // lines use this one.
    while (const TFBTOKEN* t = Tok(st, 0)) {
        if (t->KIND == FBTOK_EOF) return;
        st.POS++;
        if (t->KIND == FBTOK_EOL) return;
    }
}

void SUBSKIPTOSTATEMENTEND(TFBPARSESTATE& st) {
    // After "Dim a As Long : b = 1" has been skipped, POS is on b. As in SUBSKIPTOLINEEND, the end
    // of file is not passed.
    while (const TFBTOKEN* t = Tok(st, 0)) {
        if (t->KIND == FBTOK_EOF) return;
        bool end = t->KIND == FBTOK_EOL || (t->KIND == FBTOK_OPERATOR && t->WORD == FBW_COLON);
        st.POS++;
        if (end) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Names and types

std::string FNSTRIPSUFFIX(const std::string& name) {
    // A one-character name is kept whole: "&" can be the name of an operator, and taking it for a
    // suffix would leave nothing.
    if (name.size() > 1) {
        char c = name.back();
        if (c == '%' || c == '&' || c == '!' || c == '#' || c == '$') return name.substr(0, name.size() - 1);
    }
    return name;
}

namespace {
// The type a name's suffix gives it, "" for none.
std::string_view InferSuffixType(std::string_view name) {
    if (name.empty()) return "";
    switch (name.back()) {
        case '%': return "Integer";
        case '&': return "Long";
        case '!': return "Single";
        case '#': return "Double";
        case '$': return "String";
        default: return "";
    }
}
}  // namespace

std::string FNINFERSUFFIXTYPE(const std::string& name) { return std::string(InferSuffixType(name)); }

bool FNTYPEHASPOINTER(const std::string& type_text) { return TypeHasPointer(type_text); }

namespace {

// Room for a text: where it ends and where the room ends.
struct TROOM {
    char* AT;
    char* LIMIT;
};

// Grows the buffer to hold `used` bytes and `need` more.
__attribute__((noinline)) TROOM GrowText(std::string& buf, size_t used, size_t need) {
    // At least doubling keeps the number of copies low for long texts; the second term covers an
    // empty buffer, where a need of 16 gives 272 bytes. The resize may move the bytes, so the old
    // pointers are invalid and new ones are returned.
    buf.resize(std::max(buf.size() * 2, used + need + 256));
    return TROOM{buf.data() + used, buf.data() + buf.size()};
}

// A text appended to in place: the buffer's size is its room, which only grows, so a buffer kept
// from one text to the next is allocated once. The ends are held here, in registers where the
// builder is a local, so that writing bytes does not make them be loaded again.
struct TTEXTBUILDER {
    std::string& BUF;
    char* START;
    TROOM ROOM;
    // Writing starts at the front over whatever the buffer held before. The string's own size says
    // nothing about the text, so the result must be read through View.
    explicit TTEXTBUILDER(std::string& buf) : BUF(buf), START(buf.data()), ROOM{buf.data(), buf.data() + buf.size()} {}
    // Makes sure of n bytes at AT but does not advance it; the caller does that once the bytes are
    // written. START is taken again after growth because Size and View count from it.
    [[gnu::always_inline]] char* Room(size_t n) {
        if ((size_t)(ROOM.LIMIT - ROOM.AT) < n) [[unlikely]] {
            ROOM = GrowText(BUF, (size_t)(ROOM.AT - START), n);
            START = BUF.data();
        }
        return ROOM.AT;
    }
    [[gnu::always_inline]] void Put(char c) {
        *Room(1) = c;
        ROOM.AT++;
    }
    // v must not point into this builder's own buffer, which may move when room is made. ParamList
    // keeps to this by putting a type from SCRATCH[1] into SCRATCH[0].
    void Put(std::string_view v) {
        std::memcpy(Room(v.size()), v.data(), v.size());
        ROOM.AT += v.size();
    }
    // A token's text of the source src (len bytes), sixteen bytes at a time where it has them.
    [[gnu::always_inline]] void PutToken(const char* src, intptr_t len, const TFBTOKEN* t) {
        // Sixteen bytes are copied for a short token but AT advances by n, so the surplus is
        // overwritten by the next text or lies beyond View. The source has to have all sixteen:
        // "Long" at offset 100 of 110 bytes takes the exact copy. LENGTH must be positive, which
        // the callers test.
        size_t n = (size_t)t->LENGTH;
        if (n <= 16 && t->START + 16 <= len) {
            std::memcpy(Room(16), src + t->START, 16);
            ROOM.AT += n;
        } else {
            Put(std::string_view(src + t->START, n));
        }
    }
    size_t Size() const { return (size_t)(ROOM.AT - START); }
    // Needs at least one byte written before; ParamList puts its "(" first.
    char Back() const { return ROOM.AT[-1]; }
    std::string_view View() const { return std::string_view(START, Size()); }
};

// Reads tokens from st.POS on with the window and the source in locals, for loops that build a
// text: its byte writes would make every read through the state load the state again. POS is
// handed back with Done before anything else reads the state, and taken again with Again.
struct TREADER {
    TFBPARSESTATE& ST;
    intptr_t AT;  // POS - BASE
    const TFBTOKEN* HELD;
    intptr_t COUNT;
    const char* SRC;
    intptr_t SRCLEN;
    explicit TREADER(TFBPARSESTATE& st)
        : ST(st), AT(st.POS - st.BASE), HELD(st.HELD), COUNT(st.HELDCOUNT), SRC(st.STREAM->SRC),
          SRCLEN(st.STREAM->SRCLEN) {}
    // On a miss TokBeyond may lex more and refreshes the window in the state, so the local copies
    // are taken again from there.
    [[gnu::always_inline]] const TFBTOKEN* Tok() {
        if ((uintptr_t)AT < (uintptr_t)COUNT) return HELD + AT;
        const TFBTOKEN* t = TokBeyond(ST, AT);
        HELD = ST.HELD;
        COUNT = ST.HELDCOUNT;
        return t;
    }
    // AT can be turned back into POS because BASE does not change while a reader is in use: tokens
    // are dropped only at the top of ParseStream's loop.
    [[gnu::always_inline]] void Done() { ST.POS = ST.BASE + AT; }
    [[gnu::always_inline]] void Again() {
        AT = ST.POS - ST.BASE;
        HELD = ST.HELD;
        COUNT = ST.HELDCOUNT;
    }
    std::string_view Text(const TFBTOKEN* t) const {
        if (!SRC || t->LENGTH <= 0) return {};
        return std::string_view(SRC + t->START, (size_t)t->LENGTH);
    }
};

// The text without the blanks and line ends around it.
inline std::string_view TrimView(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    return s;
}

// The type spec at POS as FNPARSETYPESPEC gives it, in st.SCRATCH[1] until the next one is read.
std::string_view TypeSpec(TFBPARSESTATE& st, bool stop_after_name) {
    // Two modes. Normally the spec runs on to a token that cannot belong to it. With
    // stop_after_name, used for "Dim As Long a, b", it must end before the first variable name.
    // The flags below track whether the type's own name has been read, and POS is left on the
    // token that ended the spec.
    TTEXTBUILDER text{st.SCRATCH[1]};
    TREADER rd(st);
    intptr_t depth = 0;
    bool took_type_word = false, free_token = false;
    bool glue_next = false;
    while (const TFBTOKEN* t = rd.Tok()) {
        const intptr_t kind = t->KIND, w = t->WORD;
        if (kind == FBTOK_EOF) break;
        // These ends count only outside parentheses, so a comma or "=" inside a bracketed
        // expression stays part of the type. The "," or ")" is left for ParamList, which needs it
        // to finish the parameter.
        if (depth == 0) {
            if (kind == FBTOK_EOL || (kind == FBTOK_OPERATOR && w == FBW_COLON) ||
                WordIn<FBW_COMMA, FBW_RPAREN, FBW_EQUALS>(w))
                break;
            // For "As ZString * 16 s", ZString sets took_type_word, "*" is allowed and sets
            // free_token, which lets 16 through whatever it is; s then ends the spec, giving
            // "ZString * 16".
            if (stop_after_name && took_type_word && !free_token &&
                !WordIn<FBW_PTR, FBW_POINTER, FBW_CONST, FBW_LPAREN, FBW_STAR>(w))
                break;
            if (kind == FBTOK_KEYWORD && WordIn<FBW_ALIAS, FBW_EXPORT, FBW_LIB, FBW_OVERLOAD, FBW_OVERRIDE,
                                                FBW_ABSTRACT, FBW_VIRTUAL, FBW_STATIC>(w))
                break;
            // A Const in front belongs to the type, as in "Const ZString Ptr". After other words
            // it ends the spec, except with stop_after_name, where it is read as a part of the
            // type.
            if (kind == FBTOK_KEYWORD && w == FBW_CONST && text.Size() > 0 && !stop_after_name) break;
        }
        if (kind == FBTOK_EOL) {  // a line end inside parentheses adds nothing
            rd.AT++;
            continue;
        }
        // Blanks in the source are not kept; tokens are joined by this rule. TypeOf ( x . y )
        // becomes "TypeOf( x.y)": no blank before a parenthesis or around a dot, but one after
        // "(". Texts built this way compare equal however the source was spaced.
        bool glue = WordIn<FBW_LPAREN, FBW_RPAREN, FBW_DOT>(w);
        if (text.Size() > 0 && !glue && !glue_next) text.Put(' ');
        if (t->LENGTH > 0) text.PutToken(rd.SRC, rd.SRCLEN, t);
        glue_next = w == FBW_DOT;
        if (depth == 0 && stop_after_name) {
            // The order matters: the token after a "*" is used up first and must not count as a
            // type name. Const and Unsigned do not count either, so in "Unsigned Long a" the name
            // is Long and a ends the spec.
            if (free_token) free_token = false;
            else if (took_type_word && w == FBW_STAR) free_token = true;
            else if (!WordIn<FBW_CONST, FBW_UNSIGNED, FBW_SIGNED, FBW_PTR, FBW_POINTER, FBW_STAR, FBW_LPAREN,
                             FBW_RPAREN>(w))
                took_type_word = true;
        }
        if (w == FBW_LPAREN) ++depth;
        else if (w == FBW_RPAREN && depth > 0) --depth;
        rd.AT++;
    }
    rd.Done();
    return TrimView(text.View());
}

}  // namespace

// Returns a copy, for callers such as the common type of "Dim As Long a, b" that keep the text
// while further type specs are read.
std::string FNPARSETYPESPEC(TFBPARSESTATE& st, bool stop_after_name) { return std::string(TypeSpec(st, stop_after_name)); }

namespace {

// The name without its type suffix.
inline std::string_view StripSuffix(std::string_view name) {
    if (name.size() > 1) {
        char c = name.back();
        if (c == '%' || c == '&' || c == '!' || c == '#' || c == '$') name.remove_suffix(1);
    }
    return name;
}

// The parameter list at POS ("(" ... ")") as FNPARSEPARAMLIST gives it, in st.SCRATCH; an empty
// view when the list is not closed on its line. The view lasts until the next list is read.
std::string_view ParamList(TFBPARSESTATE& st, std::string_view owner, intptr_t line, bool add_params) {
    // Without a "(" nothing is consumed, so callers may try this where the list is optional.
    if (!Is(st, 0, FBW_LPAREN)) return {};
    TTEXTBUILDER text{st.SCRATCH[0]};
    text.Put('(');
    // Has to come before the reader is made, which copies POS when it is constructed.
    st.POS++;
    TREADER rd(st);
    intptr_t depth = 1;
    std::string_view name;  // in the source, which outlives the parse
    std::string_view type;  // in the type spec room: no other type spec is read before it is used
    bool has_default = false, named = false;
    // Dots keep to what they touch in the source: "...", "args...", "a.b".
    bool after_dot = false;
    int32_t prev_end = -1;
    // Runs at each top-level comma and at the closing parenthesis. A parameter without "As" gets
    // its type from the suffix: "s$" is added as s of type String. An empty slot, as in "()", has
    // no name and adds nothing.
    auto addParam = [&]() {
        if (!add_params || name.empty()) return;
        std::string_view t = type;
        if (t.empty()) t = InferSuffixType(name);
        AddSymbol(st, FBSYM_PARAM, StripSuffix(name), t, owner, line, true, true);
    };
    while (true) {
        const TFBTOKEN* t = rd.Tok();
        // A line end inside the list gives up: the signature is empty and POS stays on the line
        // end. Parameters already finished by a comma remain in the table.
        if (!t || t->KIND == FBTOK_EOF || t->KIND == FBTOK_EOL) {
            rd.Done();
            return {};
        }
        const intptr_t w = t->WORD;
        // Reached for "a() As Long": the name is taken already, and the depth keeps the inner ")"
        // from closing the list.
        if (w == FBW_LPAREN) {
            text.Put('(');
            ++depth;
            rd.AT++;
            continue;
        }
        if (w == FBW_RPAREN) {
            if (depth == 1) {
                addParam();
                text.Put(')');
                rd.AT++;
                rd.Done();
                return text.View();
            }
            text.Put(')');
            --depth;
            rd.AT++;
            continue;
        }
        if (w == FBW_COMMA && depth == 1) {
            addParam();
            text.Put(", ");
            name = {};
            type = {};
            has_default = named = false;
            rd.AT++;
            continue;
        }
        // For "args..." each dot starts where the token before it ended, so no blank goes in. A
        // dot written apart from its neighbours keeps one.
        bool touches_dot = (w == FBW_DOT || after_dot) && t->START == prev_end;
        if (!(text.Back() == '(' || text.Back() == ' ') && w != FBW_COMMA && !touches_dot) text.Put(' ');
        if (t->LENGTH > 0) text.PutToken(rd.SRC, rd.SRCLEN, t);
        after_dot = w == FBW_DOT;
        prev_end = t->START + t->LENGTH;
        bool word = t->KIND == FBTOK_KEYWORD || t->KIND == FBTOK_IDENT;
        rd.AT++;
        // Inside inner parentheses and after "=", tokens only add to the text. In "a As Long = b"
        // the b therefore cannot be taken for a name.
        if (depth != 1 || has_default) continue;
        if (w == FBW_EQUALS) {
            has_default = true;
        } else if (w == FBW_BYVAL || w == FBW_BYREF) {
        } else if (w == FBW_AS) {
            // TypeSpec has a reader of its own that starts at POS and may load more tokens. Done
            // hands it the place and Again takes over where it stopped, which is the ",", ")" or
            // "=" this loop has to see next.
            rd.Done();
            type = TypeSpec(st, false);
            rd.Again();
            if (!type.empty()) {
                text.Put(' ');
                text.Put(type);
            }
        } else if (word && !named) {
            // The first word that is not ByVal, ByRef or As is the name; later words of the same
            // parameter do not replace it.
            named = true;
            name = rd.Text(t);
        }
    }
}

}  // namespace

std::string FNPARSEPARAMLIST(TFBPARSESTATE& st, const std::string& owner, intptr_t line, bool add_params) {
    return std::string(ParamList(st, owner, line, add_params));
}

// ---------------------------------------------------------------------------------------------
// Statement parsers

void SUBPARSEVARORFIELDLIST(TFBPARSESTATE& st, intptr_t kind, const std::string& owner, bool is_private) {
    intptr_t line = Line(st);
    std::string common;
    // "Dim As Long a, b" has one type in front for all names, while "Dim a As Long, b As String"
    // has one after each. An empty `common` tells the second form, and the loop then looks for
    // "As" after every name.
    if (Is(st, 0, FBW_AS)) {
        st.POS++;
        common = FNPARSETYPESPEC(st, true);
    }
    while (!IsEnd(st, 0)) {
        if (Is(st, 0, FBW_BYREF) || !IsWord(st, 0)) {
            st.POS++;
            continue;
        }
        std::string_view written = TokView(st, 0);
        st.POS++;
        if (Is(st, 0, FBW_LPAREN)) {  // array bounds
            // The bounds are passed as a whole, so that names and commas in "a(1 To N, 3)" do not
            // turn into variables. A list that is not closed ends at the line end.
            intptr_t depth = 0;
            while (Kind(st, 0) != FBTOK_EOF && Kind(st, 0) != FBTOK_EOL) {
                if (Is(st, 0, FBW_LPAREN)) ++depth;
                else if (Is(st, 0, FBW_RPAREN) && --depth == 0) {
                    st.POS++;
                    break;
                }
                st.POS++;
            }
        }
        // In "flags : 3 As Long" the colon would otherwise end the statement and lose the type. It
        // counts as a width only with a number behind it and a type either in front of the names
        // or right after the number.
        if (kind == FBSYM_FIELD && Is(st, 0, FBW_COLON) && Kind(st, 1) == FBTOK_NUMBER &&
            (!common.empty() || Is(st, 2, FBW_AS)))
            st.POS += 2;  // bit-field width
        std::string_view type = common;
        if (common.empty() && Is(st, 0, FBW_AS)) {
            st.POS++;
            type = TypeSpec(st, false);
        }
        if (type.empty()) type = InferSuffixType(written);
        // Passes an initialiser. `type` may be a view into the type spec scratch, which stays
        // intact because no other type spec is read before AddSymbol.
        SkipToCommaOrEnd(st);
        AddSymbol(st, kind, StripSuffix(written), type, owner, line, is_private, true);
        if (!Is(st, 0, FBW_COMMA)) break;
        st.POS++;
    }
    SUBSKIPTOSTATEMENTEND(st);
}

void SUBPARSECONSTLIST(TFBPARSESTATE& st, const std::string& owner, bool is_private) {
    intptr_t line = Line(st);
    // "Const As Long a = 1, b = 2": one type for every name.
    std::string common;
    if (Is(st, 0, FBW_AS)) {
        st.POS++;
        common = FNPARSETYPESPEC(st, true);
    }
    while (!IsEnd(st, 0)) {
        if (!IsWord(st, 0)) {
            st.POS++;
            continue;
        }
        std::string_view written = TokView(st, 0);
        st.POS++;
        std::string_view type = common;
        if (common.empty() && Is(st, 0, FBW_AS)) {
            st.POS++;
            type = TypeSpec(st, false);
        }
        if (type.empty()) type = InferSuffixType(written);
        // "Const A = f(1, 2), B = 3" adds A and B: the value is skipped after the name is added,
        // and a comma inside parentheses does not start a new constant.
        AddSymbol(st, FBSYM_CONST, StripSuffix(written), type, owner, line, is_private, true);
        SkipToCommaOrEnd(st);
        if (Is(st, 0, FBW_COMMA)) st.POS++;
    }
    SUBSKIPTOSTATEMENTEND(st);
}

namespace {

void ParseWith(TFBPARSESTATE& st, const std::string& owner, std::string_view end_word, bool is_private, int nest) {
    intptr_t line = Line(st);
    // The target's tokens are joined without blanks, so "a . b" and "a.b" give the same text.
    std::string target;
    while (!IsEnd(st, 0)) {
        target += TokView(st, 0);
        st.POS++;
    }
    TrimInPlace(target);
    if (target.empty()) {
        SUBSKIPTOSTATEMENTEND(st);
        return;
    }
    // A target that starts with "." or "->" refers to the enclosing With: ".pos" inside "With
    // player" is stored as "player.pos".
    bool relative = target.rfind(".", 0) == 0 || target.rfind("->", 0) == 0;
    std::string stored = relative && !st.WITHTARGET.empty() ? st.WITHTARGET + target : target;
    TFBWITHRANGE range;
    range.TARGET = stored;
    range.FILEPATH = st.FILEPATH;
    range.STARTLINE = line;
    range.ENDLINE = line;
    intptr_t index = st.TABLE->WITHCOUNT;
    SUBSYMBOLTABLEADDWITHRANGE(st.TABLE, range);
    // The count did not rise, so the range was not stored. setEnd then does nothing, but the block
    // is still read for its variables.
    if (st.TABLE->WITHCOUNT == index) index = -1;
    // Nested blocks see this target through WITHTARGET; it is put back at the end so that the
    // outer block goes on with its own.
    std::string saved = st.WITHTARGET;
    st.WITHTARGET = stored;
    SUBSKIPTOSTATEMENTEND(st);
    auto setEnd = [&](intptr_t l) {
        if (index >= 0) st.TABLE->WITHRANGES[(size_t)index].ENDLINE = l;
    };
    while (Kind(st, 0) != FBTOK_EOF) {
        if (Kind(st, 0) == FBTOK_EOL || Is(st, 0, FBW_COLON)) {
            st.POS++;
            continue;
        }
        if (Is(st, 0, FBW_END) && Is(st, 1, FBW_WITH)) {
            setEnd(Line(st));
            SUBSKIPTOSTATEMENTEND(st);
            break;
        }
        // The End of the enclosing procedure also ends an unclosed With. It is left unread, so
        // every outer With sees it too and takes the same end line, and ParseRoutineBody can then
        // close the procedure. At file level end_word is empty and this test is off.
        if (!end_word.empty() && Is(st, 0, FBW_END) && IsText(st, 1, end_word)) {
            setEnd(Line(st));
            break;
        }
        if (Is(st, 0, FBW_WITH) && nest < WITH_NEST_LIMIT) {
            st.POS++;
            ParseWith(st, owner, end_word, is_private, nest + 1);
        } else if (IsAny<FBW_DIM, FBW_REDIM, FBW_STATIC>(st, 0)) {
            st.POS++;
            if (IsAny<FBW_PRESERVE, FBW_SHARED>(st, 0)) st.POS++;
            SUBPARSEVARORFIELDLIST(st, FBSYM_VARIABLE, owner, is_private);
        } else {
            // Other statements in the block leave nothing in the table; only nested With blocks
            // and variable declarations do.
            SUBSKIPTOSTATEMENTEND(st);
        }
    }
    st.WITHTARGET = saved;
}

// The body of a procedure up to its End statement.
void ParseRoutineBody(TFBPARSESTATE& st, intptr_t index, const std::string& full_name, intptr_t end_word) {
    TBLOCKSTACK stack;
    stack.WORD[0] = "routine";
    stack.COUNT[0] = st.TABLE->SYMBOLCOUNT;
    while (const TFBTOKEN* t = Tok(st, 0)) {  // a statement's first token is read once
        const intptr_t k = t->KIND, w = t->WORD, line = t->LINE;
        if (k == FBTOK_EOF) break;
        if (k == FBTOK_EOL || w == FBW_COLON) {
            st.POS++;
            continue;
        }
        // Only End with the procedure's own word ends the body; "End If" and the like fall through
        // to the skip at the bottom. Without a matching End the body runs to the end of the file
        // and the routine keeps its start line as its end.
        if (w == FBW_END && Is(st, 1, end_word)) {
            if (index >= 0) Sym(st, index).ENDLINE = line;
            // The owner chain holds exactly the symbols owned by this procedure: parameters and locals.
            // A same-named procedure parsed earlier from another file may own symbols below this line's
            // start; their range is never turned backwards.
            ForEachOwned(st.TABLE, full_name, [&](intptr_t i) {
                TFBSYMBOL& s = Sym(st, i);
                if (s.ENDLINE <= s.STARTLINE && s.STARTLINE <= line) s.ENDLINE = line;
            });
            SUBSKIPTOSTATEMENTEND(st);
            return;
        }
        if ((w == FBW_SCOPE && IsEnd(st, 1)) || w == FBW_DO || w == FBW_WHILE) {
            // The statement's first word decides, so "Do While x" opens a do and nothing else, and
            // the While in "Loop While x" opens no block.
            stack.Push(w == FBW_DO ? "do" : w == FBW_WHILE ? "while" : "scope", st.TABLE->SYMBOLCOUNT);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_LOOP) {
            CloseBlock(st, stack, "do", line, CLOSE_ALL);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_WEND) {
            CloseBlock(st, stack, "while", line, CLOSE_ALL);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_END && Is(st, 1, FBW_SCOPE)) {
            CloseBlock(st, stack, "scope", line, CLOSE_ALL);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_NEXT) {
            CloseTopFor(st, stack, line, CLOSE_ALL);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_FOR) {
            // Counted before the loop variable is added, so that the variable ends at Next along
            // with the rest of the loop. A For without its own variable is pushed as well, because
            // its Next has to find it.
            intptr_t before = st.TABLE->SYMBOLCOUNT;
            st.POS++;
            ParseForVariable(st, line, full_name, true);
            stack.Push("for", before);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (WordIn<FBW_DIM, FBW_REDIM, FBW_STATIC>(w)) {
            st.POS++;
            if (IsAny<FBW_PRESERVE, FBW_SHARED>(st, 0)) st.POS++;
            SUBPARSEVARORFIELDLIST(st, FBSYM_VARIABLE, full_name, true);
        } else if (w == FBW_CONST) {
            st.POS++;
            SUBPARSECONSTLIST(st, full_name, true);
        } else if (w == FBW_ASM && IsEnd(st, 1)) {
            while (Kind(st, 0) != FBTOK_EOF && !(Is(st, 0, FBW_END) && Is(st, 1, FBW_ASM))) st.POS++;
            // POS is now on the End of End Asm. The block is passed token by token because
            // assembler words such as loop would otherwise be read as BASIC statements.
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_WITH) {
            st.POS++;
            // The closing word is handed down so that a With left open stops at this procedure's
            // End and does not run into the next one.
            ParseWith(st, full_name, FNFBWORDTEXT(end_word), true, 1);
        } else {
            SUBSKIPTOSTATEMENTEND(st);
        }
    }
}

// Reads a method or operator name at POS ("[" "]" give "[]"); "" when there is none.
std::string ReadProcName(TFBPARSESTATE& st) {
    intptr_t kind = Kind(st, 0);
    // Keywords are accepted as names, since a method may be called by one, and operator tokens
    // serve for "Operator +" and the like.
    if (kind != FBTOK_KEYWORD && kind != FBTOK_IDENT && kind != FBTOK_OPERATOR) return "";
    std::string name = FNTOKTEXT(st, 0);
    st.POS++;
    if (name == "[" && Is(st, 0, FBW_RBRACKET)) {
        name = "[]";
        st.POS++;
    }
    return name;
}

// The type after the first "as" before the statement end, or "" when there is none.
std::string_view ReadReturnType(TFBPARSESTATE& st, bool& found) {
    // found tells "no As" from an empty type, and SUBPARSEROUTINE falls back to the name's suffix
    // only in the first case. Call this after ParamList, or the "As" of a parameter would be taken
    // for the return type.
    found = false;
    while (!IsEnd(st, 0)) {
        if (Is(st, 0, FBW_AS)) {
            st.POS++;
            found = true;
            return TypeSpec(st, false);
        }
        st.POS++;
    }
    return {};
}

void ParseMethodDeclaration(TFBPARSESTATE& st, const std::string& full_type) {
    intptr_t line = Line(st);
    bool ctor = IsAny<FBW_CONSTRUCTOR, FBW_DESTRUCTOR>(st, 0);
    std::string proc_word = FNTOKLOW(st, 0);
    st.POS++;
    std::string name;
    // "Declare Constructor()" names nothing, so the lower-case word itself becomes the name.
    if (ctor && (Is(st, 0, FBW_LPAREN) || IsEnd(st, 0))) name = proc_word;
    else name = FNSTRIPSUFFIX(ReadProcName(st));
    while (Kind(st, 0) == FBTOK_KEYWORD && IsAny<FBW_CDECL, FBW_STDCALL, FBW_PASCAL, FBW_OVERLOAD, FBW_NAKED>(st, 0))
        st.POS++;
    std::string_view sig = ParamList(st, {}, line, false);  // parameters are not added: no owner
    bool found;
    // Signature and return type live in different scratch buffers, SCRATCH[0] and SCRATCH[1], so
    // reading the type leaves sig intact until it is stored.
    std::string_view ret = ReadReturnType(st, found);
    if (!name.empty()) {
        intptr_t i = AddSymbol(st, FBSYM_DECLARE, name, ret, full_type, line, false, true);
        if (i >= 0) SetText(st, i, TFBPARSEPENDING::SIGNATURE, sig);
    }
    SUBSKIPTOSTATEMENTEND(st);
}

}  // namespace

void SUBPARSEWITHBLOCK(TFBPARSESTATE& st, const std::string& owner, const std::string& end_word, bool is_private) {
    ParseWith(st, owner, end_word, is_private, 1);
}

void SUBPARSEROUTINE(TFBPARSESTATE& st, intptr_t kind, bool is_declare, bool is_private) {
    intptr_t k0 = Kind(st, 0);
    if (k0 != FBTOK_KEYWORD && k0 != FBTOK_IDENT && k0 != FBTOK_OPERATOR) {
        SUBSKIPTOSTATEMENTEND(st);
        return;
    }
    intptr_t line = Line(st);
    std::string written = ReadProcName(st);
    std::string base = FNSTRIPSUFFIX(written);
    std::string owner_type;
    // "Sub T.Move" gives owner T and base "T.Move"; inside namespace NS the full name is
    // "NS.T.Move" while the owner stays T. written is read again here, so a type suffix is looked
    // for on the method's name and not on T.
    if (Is(st, 0, FBW_DOT)) {
        st.POS++;
        intptr_t k = Kind(st, 0);
        if (k != FBTOK_KEYWORD && k != FBTOK_IDENT && k != FBTOK_OPERATOR) {
            SUBSKIPTOSTATEMENTEND(st);
            return;
        }
        owner_type = base;
        written = ReadProcName(st);
        base = owner_type + "." + FNSTRIPSUFFIX(written);
    } else if (kind == FBSYM_CONSTRUCTOR || kind == FBSYM_DESTRUCTOR) {
        owner_type = base;
    }
    std::string full_name = st.NAMESPACEPATH.empty() ? base : st.NAMESPACEPATH + "." + base;
    // These words may come in any order and number, as in "Lib "x" Alias "y" Cdecl". The string
    // after Alias or Lib belongs to them and must be passed before the parameter list is looked
    // for.
    while (true) {
        if (Kind(st, 0) == FBTOK_KEYWORD &&
            IsAny<FBW_CDECL, FBW_STDCALL, FBW_PASCAL, FBW_OVERLOAD, FBW_NAKED, FBW_EXPORT>(st, 0)) {
            st.POS++;
        } else if (Kind(st, 0) == FBTOK_KEYWORD && IsAny<FBW_ALIAS, FBW_LIB>(st, 0)) {
            st.POS++;
            if (Kind(st, 0) == FBTOK_STRING) st.POS++;
        } else {
            break;
        }
    }
    // Parameters are added only for a procedure with a body, and before the procedure itself. They
    // are tied to it by full_name as owner, not by position, and ParseRoutineBody finds them by it
    // to set their end line.
    std::string_view sig = ParamList(st, full_name, line, !is_declare);
    bool found;
    std::string_view ret = ReadReturnType(st, found);
    if (!found) ret = InferSuffixType(written);
    intptr_t index = AddSymbol(st, is_declare ? FBSYM_DECLARE : kind, full_name, ret, owner_type, line, is_private, true);
    if (index >= 0) SetText(st, index, TFBPARSEPENDING::SIGNATURE, sig);
    SUBSKIPTOSTATEMENTEND(st);
    if (is_declare) return;
    // Indexed by kind - 1, so the order has to follow the kinds 1 to 6 from FBSYM_SUB to
    // FBSYM_OPERATOR. A kind outside that range is read up to End Sub.
    static const intptr_t end_words[] = {FBW_SUB,         FBW_FUNCTION,   FBW_PROPERTY,
                                         FBW_CONSTRUCTOR, FBW_DESTRUCTOR, FBW_OPERATOR};
    ParseRoutineBody(st, index, full_name, end_words[(kind >= 1 && kind <= 6 ? kind : 1) - 1]);
}

void SUBPARSETYPEORUNIONBLOCK(TFBPARSESTATE& st, bool is_union, bool is_private) {
    intptr_t kind = is_union ? FBSYM_UNION : FBSYM_TYPE;
    if (IsEnd(st, 0)) {
        SUBSKIPTOSTATEMENTEND(st);
        return;
    }
    std::string name = FNTOKTEXT(st, 0);
    intptr_t line = Line(st);
    st.POS++;
    // "Type T As Long" is an alias: the aliased type becomes the symbol's type text and there is
    // no body to read.
    if (Is(st, 0, FBW_AS)) {
        st.POS++;
        std::string aliased = FNPARSETYPESPEC(st, false);
        AddSymbol(st, kind, name, aliased, "", line, is_private, true);
        SUBSKIPTOSTATEMENTEND(st);
        return;
    }
    std::string base;
    while (!IsEnd(st, 0)) {
        // "Extends Object" leaves the base empty, as Object is the language's built-in root and
        // not a type to look up.
        if (Is(st, 0, FBW_EXTENDS) && IsWord(st, 1) && !Is(st, 1, FBW_OBJECT)) base = FNTOKTEXT(st, 1);
        st.POS++;
    }
    std::string full = st.NAMESPACEPATH.empty() ? name : st.NAMESPACEPATH + "." + name;
    intptr_t index = AddSymbol(st, kind, full, "", "", line, is_private, false);
    if (index >= 0) SetText(st, index, TFBPARSEPENDING::BASETYPE, base);
    SUBSKIPTOSTATEMENTEND(st);
    // The words of the open blocks, the type itself at the bottom. In a Type holding a Union, End
    // Union takes depth from 2 to 1; End Type then takes it to 0, sets the end line and ends the
    // loop. An End that does not fit the innermost block is passed over.
    intptr_t stack[TYPE_STACK_SIZE];
    int depth = 1;
    stack[0] = is_union ? FBW_UNION : FBW_TYPE;
    while (depth > 0 && Kind(st, 0) != FBTOK_EOF) {
        intptr_t k = Kind(st, 0);
        if (k == FBTOK_EOL || Is(st, 0, FBW_COLON)) {
            st.POS++;
        } else if (k == FBTOK_DIRECTIVE) {
            // A directive in the body is passed whole, so an #include or #define there is not
            // recorded.
            SUBSKIPTOLINEEND(st);
        } else if (Is(st, 0, FBW_END)) {
            if (Is(st, 1, stack[depth - 1]) && --depth == 0 && index >= 0) Sym(st, index).ENDLINE = Line(st);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (IsAny<FBW_TYPE, FBW_UNION>(st, 0) &&
                   (IsEnd(st, 1) || (Is(st, 1, FBW_FIELD) && Is(st, 2, FBW_EQUALS)))) {
            // An unnamed inner block makes no symbol of its own, and its fields are added to the
            // outer type. A field called "type" has more words behind it and goes to the field
            // list below.
            if (depth < TYPE_STACK_SIZE) stack[depth++] = Is(st, 0, FBW_UNION) ? FBW_UNION : FBW_TYPE;
            SUBSKIPTOSTATEMENTEND(st);
        } else if (IsAny<FBW_PUBLIC, FBW_PRIVATE, FBW_PROTECTED>(st, 0)) {
            // The section words are passed but not kept: the members below are added as not
            // private in every section.
            st.POS++;
            if (Is(st, 0, FBW_COLON)) st.POS++;
        } else if (Is(st, 0, FBW_CONST)) {
            st.POS++;
            SUBPARSECONSTLIST(st, full, false);
        } else if (Is(st, 0, FBW_DECLARE)) {
            st.POS++;
            if (IsAny<FBW_STATIC, FBW_VIRTUAL, FBW_ABSTRACT, FBW_OVERRIDE, FBW_OVERLOAD>(st, 0)) st.POS++;
            if (IsProcWord(st, 0)) ParseMethodDeclaration(st, full);
            else SUBSKIPTOSTATEMENTEND(st);
        } else if (IsProcWord(st, 0)) {
            SUBSKIPTOSTATEMENTEND(st);
        } else {
            if (IsAny<FBW_DIM, FBW_STATIC>(st, 0)) st.POS++;
            SUBPARSEVARORFIELDLIST(st, FBSYM_FIELD, full, false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// File-level driver

namespace {

void ParseEnum(TFBPARSESTATE& st, bool is_private) {
    intptr_t line = Line(st);
    std::string name;
    // In "Enum Explicit" the word is a modifier and not a name.
    if (IsWord(st, 0) && !Is(st, 0, FBW_EXPLICIT)) {
        name = FNTOKTEXT(st, 0);
        st.POS++;
    }
    intptr_t index = name.empty() ? -1 : AddSymbol(st, FBSYM_ENUM, name, "", "", line, is_private, false);
    SUBSKIPTOSTATEMENTEND(st);
    // An unnamed enum gets no symbol. Its members are still added, with type Integer and no owner;
    // the members of "Enum Color" have Color as both type and owner.
    std::string member_type = name.empty() ? "Integer" : name;
    while (Kind(st, 0) != FBTOK_EOF) {
        if (Kind(st, 0) == FBTOK_EOL || Is(st, 0, FBW_COLON)) {
            st.POS++;
            continue;
        }
        if (Is(st, 0, FBW_END) && Is(st, 1, FBW_ENUM)) {
            if (index >= 0) Sym(st, index).ENDLINE = Line(st);
            SUBSKIPTOSTATEMENTEND(st);
            return;
        }
        // One statement may hold several members: "Red = 1, Green" adds Red, passes "= 1" and the
        // comma, then adds Green.
        while (!IsEnd(st, 0)) {
            if (IsWord(st, 0)) AddSymbol(st, FBSYM_CONST, TokView(st, 0), member_type, name, Line(st),
                                         is_private, false);
            st.POS++;
            while (!IsEnd(st, 0) && !Is(st, 0, FBW_COMMA)) st.POS++;
            if (Is(st, 0, FBW_COMMA)) st.POS++;
        }
    }
}

// Blanks are dropped and case is folded, so "#  Include" compares equal to "#include".
std::string DirectiveWord(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += (char)Fold((unsigned char)c);
    return out;
}

void ParseDirective(TFBPARSESTATE& st) {
    std::string word = DirectiveWord(TokView(st, 0));
    intptr_t line = Line(st);
    st.POS++;
    if (word == "#include") {
        if (Is(st, 0, FBW_ONCE)) st.POS++;
        if (Kind(st, 0) == FBTOK_STRING) {
            std::string_view s = TokView(st, 0);
            // The quotes are cut off: "a.bi" is six characters with them, and substr(1, 4) leaves
            // a.bi. A lone quote is too short and is ignored.
            if (s.size() > 1) SUBFBSYMBOLTABLEADDINCLUDE(st.TABLE, std::string(s.substr(1, s.size() - 2)));
            st.POS++;
        }
    } else if (word == "#define" || word == "#macro") {
        std::string name;
        if (IsWord(st, 0)) {
            name = FNTOKTEXT(st, 0);
            st.POS++;
        }
        std::string_view sig;
        // Becomes the macro's type text, and is set only when the whole body is one word other
        // than the macro's own name. "#define A B" stores B; "#define A 1" and "#define A B + 1"
        // store nothing.
        std::string value;
        if (Is(st, 0, FBW_LPAREN)) sig = ParamList(st, name, line, false);
        else if (word == "#define" && IsWord(st, 0) && IsEnd(st, 1) && !EqNoCase(TokView(st, 0), name))
            value = FNTOKTEXT(st, 0);
        if (!name.empty()) {
            intptr_t i = AddSymbol(st, FBSYM_MACRO, name, value, "", line, false, false);
            if (i >= 0) SetText(st, i, TFBPARSEPENDING::SIGNATURE, sig);
        }
        if (word == "#macro") {
            SUBSKIPTOLINEEND(st);
            // The body is template text, so it is passed unread up to the directive containing
            // endmacro; otherwise its declarations would be added as if they stood in the file.
            while (Kind(st, 0) != FBTOK_EOF) {
                bool end = Kind(st, 0) == FBTOK_DIRECTIVE &&
                           DirectiveWord(TokView(st, 0)).find("endmacro") != std::string::npos;
                st.POS++;
                if (end) break;
            }
        }
    }
    SUBSKIPTOLINEEND(st);
}

}  // namespace

namespace {
// After a file-level statement that started on line: that line stays plain when the statement
// left no trace and ended there; every line the statement reached is spoiled otherwise.
void MarkStatementLines(TFBPARSESTATE& st, intptr_t line, bool traceless) {
    std::vector<uint8_t>& m = *st.LINEMARKS;
    // The token just before POS is the last one the statement read, and its line tells how far it
    // reached. This works only before DropPassedTokens, which may make BASE equal to POS and so
    // leave no token before it.
    const TFBTOKEN* last = st.POS > st.BASE ? Tok(st, -1) : nullptr;
    intptr_t end = last && last->LINE > line ? last->LINE : line;
    if (line < 1) return;
    if ((size_t)end > m.size()) m.resize((size_t)end, 0);
    if (traceless && end == line) {
        uint8_t& v = m[(size_t)line - 1];
        // Spoiled wins over plain: in "Dim a As Long : x = 1" the first statement spoils the line
        // and the second, though traceless, must not undo that. Marks are indexed by line - 1, and
        // 0 stays on lines no statement reached.
        if (v != LINE_SPOILED) v = LINE_PLAIN;
        return;
    }
    for (intptr_t l = line; l <= end; ++l) m[(size_t)l - 1] = LINE_SPOILED;
}

// Directives that add nothing to the table and hide no lines.
bool IsTracelessDirective(std::string_view text) {
    // The directives left out are the ones ParseDirective acts on, and #endmacro.
    std::string word = DirectiveWord(text);
    return word != "#include" && word != "#define" && word != "#macro" && word.find("endmacro") == std::string::npos;
}

void ParseStream(TFBPARSESTATE& st) {
    TFBSYMBOLTABLE* table = st.TABLE;
    // The table may already hold symbols from other files; the closing loop at the end starts here
    // so that it leaves those alone.
    const intptr_t first = table->SYMBOLCOUNT;
    TBLOCKSTACK stack;
    stack.WORD[0] = "module";
    stack.COUNT[0] = first;
    // Set by words in front of a declaration and kept while the loop goes round by `continue`. In
    // "Private Declare Sub f" both are true when Sub is reached; a finished statement resets them
    // at the bottom.
    bool declare = false, priv = false;
    // The statement read last, for the line marks.
    intptr_t marked_line = 0;
    bool traceless = false;
    while (Kind(st, 0) != FBTOK_EOF) {
        // The statement read in the pass before is marked here, ahead of the drop, because marking
        // needs its last token. This one place also serves all the branches that leave by
        // `continue`.
        if (st.LINEMARKS && marked_line > 0) MarkStatementLines(st, marked_line, traceless);
        DropPassedTokens(st);
        intptr_t k = Kind(st, 0), w = WordOf(st, 0);
        intptr_t line = Line(st);
        marked_line = line;
        traceless = false;
        if (k == FBTOK_EOL || w == FBW_COLON) {
            declare = priv = false;
            st.POS++;
            traceless = true;
            continue;
        }
        if (k == FBTOK_DIRECTIVE) {
            // Asked before ParseDirective, which moves POS off the directive.
            traceless = st.LINEMARKS && IsTracelessDirective(TokView(st, 0));
            ParseDirective(st);
            declare = priv = false;
            continue;
        }
        if (w == FBW_PRIVATE) {
            priv = true;
            st.POS++;
            continue;
        }
        if (w == FBW_PUBLIC) {
            priv = false;
            st.POS++;
            continue;
        }
        if (w == FBW_DECLARE) {
            declare = true;
            st.POS++;
            continue;
        }
        if (WordIn<FBW_OVERLOAD, FBW_OVERRIDE, FBW_ABSTRACT, FBW_VIRTUAL, FBW_EXPORT>(w)) {
            st.POS++;
            continue;
        }
        if (intptr_t kind = ProcKindOfWord(w)) {
            st.POS++;
            SUBPARSEROUTINE(st, kind, declare, priv);
        } else if (w == FBW_NAMESPACE) {
            if (IsWord(st, 1)) {
                std::string part = FNTOKTEXT(st, 1);
                st.NAMESPACEPATH = st.NAMESPACEPATH.empty() ? part : st.NAMESPACEPATH + "." + part;
            }
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_END) {
            if (Is(st, 1, FBW_NAMESPACE) || Is(st, 1, FBW_EXTERN)) {
                if (Is(st, 1, FBW_NAMESPACE)) {
                    // Takes off the innermost part: "A.B" becomes "A", and "A" becomes empty.
                    size_t dot = st.NAMESPACEPATH.rfind('.');
                    st.NAMESPACEPATH = dot == std::string::npos ? "" : st.NAMESPACEPATH.substr(0, dot);
                }
                SUBSKIPTOSTATEMENTEND(st);
                continue;  // the flags stay
            }
            if (Is(st, 1, FBW_SCOPE)) CloseBlock(st, stack, "scope", line, CLOSE_VARS_AND_CONSTS);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (OpensBlock(st)) {
            stack.Push(Is(st, 0, FBW_DO) ? "do" : Is(st, 0, FBW_WHILE) ? "while" : "scope", table->SYMBOLCOUNT);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_SCOPE) {
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_LOOP || w == FBW_WEND) {
            // Loops at file level end variables only; a constant declared inside one stays open
            // until the end of the file or of an enclosing Scope.
            CloseBlock(st, stack, w == FBW_LOOP ? "do" : "while", line, CLOSE_VARIABLES);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_NEXT) {
            CloseTopFor(st, stack, line, CLOSE_VARIABLES);
            SUBSKIPTOSTATEMENTEND(st);
        } else if (w == FBW_TYPE || w == FBW_UNION) {
            bool is_union = w == FBW_UNION;
            st.POS++;
            SUBPARSETYPEORUNIONBLOCK(st, is_union, priv);
        } else if (w == FBW_ENUM) {
            st.POS++;
            ParseEnum(st, priv);
        } else if (WordIn<FBW_DIM, FBW_REDIM, FBW_SHARED, FBW_COMMON, FBW_STATIC, FBW_EXTERN>(w)) {
            bool is_extern = w == FBW_EXTERN;
            st.POS++;
            // An Extern followed by a string or nothing opens a linkage block, whose contents are
            // read as ordinary statements. Followed by anything else it declares a variable.
            if (is_extern && (Kind(st, 0) == FBTOK_STRING || IsEnd(st, 0))) {
                SUBSKIPTOSTATEMENTEND(st);
            } else {
                while (Kind(st, 0) == FBTOK_KEYWORD && IsAny<FBW_SHARED, FBW_PRESERVE, FBW_COMMON, FBW_EXTERN>(st, 0))
                    st.POS++;
                if (IsProcWord(st, 0)) {
                    declare = true;
                    continue;
                }
                SUBPARSEVARORFIELDLIST(st, FBSYM_VARIABLE, st.NAMESPACEPATH, priv);
            }
        } else if (w == FBW_CONST) {
            st.POS++;
            SUBPARSECONSTLIST(st, "", priv);
        } else if (w == FBW_WITH) {
            st.POS++;
            SUBPARSEWITHBLOCK(st, st.NAMESPACEPATH, "", false);
        } else if (w == FBW_FOR) {
            intptr_t before = table->SYMBOLCOUNT;
            st.POS++;
            ParseForVariable(st, line, st.NAMESPACEPATH, false);
            stack.Push("for", before);
            SUBSKIPTOSTATEMENTEND(st);
        } else {
            SUBSKIPTOSTATEMENTEND(st);
            traceless = true;
        }
        declare = priv = false;
    }
    // Marks are made at the start of the following pass, so the last statement of the file still
    // needs its own.
    if (st.LINEMARKS && marked_line > 0) MarkStatementLines(st, marked_line, traceless);
    const TFBTOKENSTREAM* stream = st.STREAM;
    // What no block closed is visible to the end of the file, taken as the line of the last token
    // held. Variables with an owner, such as those of a namespace, are not extended.
    intptr_t last_line = stream->COUNT > 0 ? stream->TOKENS[stream->COUNT - 1].LINE : 1;
    for (intptr_t i = first; i < table->SYMBOLCOUNT; ++i) {
        TFBSYMBOL& s = table->SYMBOLS[(size_t)i];
        if ((s.KIND == FBSYM_VARIABLE || s.KIND == FBSYM_CONST) && s.OWNER.empty() && s.ENDLINE <= s.STARTLINE)
            s.ENDLINE = last_line;
    }
}
// The queued texts go to their fields, one pool lookup per distinct text and one lock per shard.
void InternPending(TFBSYMBOLTABLE* t, TFBPARSEPENDING& p) {
    if (p.TEXTS.empty()) return;
    TFBTEXTBATCH batch;
    try {
        batch.RESERVE(p.TEXTS.size());
        for (const TFBPARSEPENDING::TTEXT& q : p.TEXTS) {
            // BYTES has stopped growing now that the parse is over, so its address can be taken.
            // The queue names symbols by index for the same reason: the table grew while it was
            // filled.
            std::string_view text((q.INSOURCE ? p.SOURCE.data() : p.BYTES.data()) + q.AT, q.LEN);
            TFBTEXT& target = FieldOf(t->SYMBOLS[(size_t)q.SYMBOL], q.FIELD);
            // The hash from AddSymbol is used again: with FIRST 200, symbol 203 has its hash at
            // place 3.
            if (q.FIELD == TFBPARSEPENDING::NAME) batch.ADDFOLDED(text, target, p.NAMEFOLDS[(size_t)(q.SYMBOL - p.FIRST)]);
            else batch.ADD(text, target);
        }
        batch.INTERN();
    } catch (const std::bad_alloc&) {
        // out of memory: the texts not interned stay empty
    }
}

void ParseAndIntern(TFBPARSESTATE& st) {
    TFBPARSEPENDING pending;
    // Has to be read before the parse adds anything, since the places in NAMEFOLDS count from it.
    pending.FIRST = st.TABLE->SYMBOLCOUNT;
    if (st.STREAM->SRC) pending.SOURCE = std::string_view(st.STREAM->SRC, (size_t)st.STREAM->SRCLEN);
    st.PENDING = &pending;
    ParseStream(st);
    // The batch is a local and must not stay reachable through the state. Until InternPending has
    // run, the queued names and signatures are missing from the table.
    st.PENDING = nullptr;
    InternPending(st.TABLE, pending);
}
}  // namespace

void SUBFBPARSETOKENSTREAM(const TFBTOKENSTREAM* stream, const std::string& file_path, TFBSYMBOLTABLE* table) {
    // The stream is the caller's and already complete: FEED and MORE stay unset, so nothing more
    // is lexed and no token is dropped.
    if (!stream || !table) return;
    TFBPARSESTATE st;
    st.STREAM = stream;
    st.FILEPATH = file_path;
    st.TABLE = table;
    ParseAndIntern(st);
}

// The text is lexed as the parse goes: only a window of tokens is ever held, so a large file
// touches no more token memory than a small one.
namespace {
void ParseBuffer(const char* text, intptr_t length, const std::string& file_path, TFBSYMBOLTABLE* table,
                 std::vector<uint8_t>* marks) {
    TFBTOKENSTREAM stream;
    SUBFBTOKENSTREAMINIT(&stream);
    TFBLEXCURSOR cursor;
    // Held here so that it lives until the parse ends, since the cursor is used for lexing all the
    // way through.
    std::shared_ptr<const TKWSNAPSHOT> snap;
    SUBFBLEXBEGIN(text, length, &stream, 1, snap, &cursor);
    TFBPARSESTATE st;
    st.STREAM = &stream;
    // The same stream twice: the parser reads tokens through STREAM, which is const, while lexing
    // and dropping change it through FEED.
    st.FEED = &stream;
    st.MORE = &cursor;
    st.FILEPATH = file_path;
    st.TABLE = table;
    st.LINEMARKS = marks;
    ParseAndIntern(st);
    // The tokens can go now: the texts were interned by ParseAndIntern, and the table keeps
    // nothing that points into the stream.
    SUBFBTOKENSTREAMFREE(&stream);
}
}  // namespace

void SUBFBPARSEBUFFER(const char* text, intptr_t length, const std::string& file_path, TFBSYMBOLTABLE* table) {
    if (table) ParseBuffer(text, length, file_path, table, nullptr);
}

void SUBFBPARSEBUFFERMARKED(const char* text, intptr_t length, const std::string& file_path, TFBSYMBOLTABLE* table,
                            std::vector<uint8_t>& marks) {
    // Cleared even when there is no table, so the caller does not read marks of an earlier text.
    // The parse lets it grow to the last line a statement reached, so it may be shorter than the
    // text has lines.
    marks.clear();
    if (table) ParseBuffer(text, length, file_path, table, &marks);
}
