// FreeBASIC lexer, token stream, keyword dictionary and keyword files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : intptr_t {
    FBTOK_EOF = 0,
    FBTOK_EOL = 1,
    FBTOK_KEYWORD = 2,
    FBTOK_IDENT = 3,
    FBTOK_NUMBER = 4,
    FBTOK_STRING = 5,
    FBTOK_OPERATOR = 6,
    FBTOK_DIRECTIVE = 7,
    FBTOK_CONTINUATION = 8,
};

// Words and operators the declaration parser asks about. The lexer gives every word and
// operator token the id of its lower-cased text (FBW_NONE when it is none of these), so the
// parser compares integers instead of texts.
enum : int16_t {
    FBW_NONE = 0,
    FBW_ABSTRACT, FBW_ALIAS, FBW_AS, FBW_ASM, FBW_BYREF, FBW_BYVAL, FBW_CDECL, FBW_COMMON, FBW_CONST,
    FBW_CONSTRUCTOR, FBW_DECLARE, FBW_DESTRUCTOR, FBW_DIM, FBW_DO, FBW_END, FBW_ENUM, FBW_EXPLICIT, FBW_EXPORT,
    FBW_EXTENDS, FBW_EXTERN, FBW_FIELD, FBW_FOR, FBW_FUNCTION, FBW_LIB, FBW_LOOP, FBW_NAKED, FBW_NAMESPACE,
    FBW_NEXT, FBW_OBJECT, FBW_ONCE, FBW_OPERATOR, FBW_OVERLOAD, FBW_OVERRIDE, FBW_PASCAL, FBW_POINTER,
    FBW_PRESERVE, FBW_PRIVATE, FBW_PROPERTY, FBW_PROTECTED, FBW_PTR, FBW_PUBLIC, FBW_REDIM, FBW_SCOPE,
    FBW_SHARED, FBW_SIGNED, FBW_STATIC, FBW_STDCALL, FBW_SUB, FBW_TYPE, FBW_UNION, FBW_UNSIGNED, FBW_VIRTUAL,
    FBW_WEND, FBW_WHILE, FBW_WITH,
    FBW_LPAREN, FBW_RPAREN, FBW_COMMA, FBW_EQUALS, FBW_COLON, FBW_DOT, FBW_STAR, FBW_LBRACKET, FBW_RBRACKET,
    FBW_COUNT
};

// The id of an exact lower-case word or operator text; FBW_NONE for any other text.
int16_t FNFBWORDID(std::string_view lower);
// The text of an id; "" for FBW_NONE and ids out of range.
std::string_view FNFBWORDTEXT(intptr_t id);

// 20 bytes: a stream holds a token for every few bytes of source. Buffers are lexed up to
// INT32_MAX bytes, so every field fits.
struct TFBTOKEN {
    int32_t KIND;
    int32_t START;
    int32_t LENGTH;
    int32_t LINE;
    int16_t KWGROUP;
    int16_t WORD;  // FBW_ id of a word or operator token, FBW_NONE for other kinds
};

// Tokens are byte ranges into SRC, which the caller keeps alive and unchanged.
struct TFBTOKENSTREAM {
    const char* SRC;
    intptr_t SRCLEN;
    TFBTOKEN* TOKENS;
    intptr_t COUNT;
    intptr_t CAPACITY;
};

struct TFBKEYWORDENTRY {
    std::string WORD;       // lower-cased: the sort and search key
    std::string CANONICAL;  // as written in its file
    intptr_t GROUP{0};
};

constexpr int KW_FILE_COUNT = 11;
constexpr int KW_FB_GROUPS = 6;
constexpr int KW_EXTRA_LISTS = 5;
constexpr intptr_t KW_COLLECT_LIMIT = 120;

// The dictionary with the switches it was built with; published whole, never changed after.
struct TKWSNAPSHOT {
    std::vector<TFBKEYWORDENTRY> ENTRIES;  // sorted by WORD, unsigned byte order
    // Open-addressed hash of the words the lexer looks up (every identifier): the first ENTRIES
    // index holding a word and the FBW_ id it has. A slot holds the word's first 16 bytes, so a
    // lookup reads no entry unless the word is longer. Empty: lookups search ENTRIES instead.
    struct TSLOT {
        uint64_t HEAD[2];  // the first 16 bytes, zero-padded, in memory order
        uint32_t HASH;
        int32_t INDEX;     // -1: free; -2: a parser word that is no keyword
        int32_t LEN;
        int16_t GROUP;     // the entry's group, -1 for none
        int16_t WORD;
    };
    std::vector<TSLOT> LOOKUP;
    // Per slot its HASH with the low bit set, 0 when free: probed first, an eighth of the size.
    std::vector<uint32_t> LOOKUPTAGS;
    // A bit per length and first two bytes of the words in LOOKUP: most identifiers find their
    // bit clear and are told apart without hashing them.
    std::vector<uint64_t> LOOKUPFILTER;
    std::string SCIFB[KW_FB_GROUPS];
    std::string SCIEXTRA[KW_EXTRA_LISTS];
    bool HIGHLIGHT[KW_FB_GROUPS]{};
    bool AUTOCOMPLETE[KW_FB_GROUPS]{};
    bool LOADED{false};
};

// The current snapshot; any thread. Never null.
std::shared_ptr<const TKWSNAPSHOT> FNFBLEXERKEYWORDSNAPSHOT();

// Token stream.
void SUBFBTOKENSTREAMINIT(TFBTOKENSTREAM* stream);
void SUBFBTOKENSTREAMFREE(TFBTOKENSTREAM* stream);
// Frees the token arrays every thread keeps for its next stream (after a scan, before trimming).
void SUBFBLEXERDROPSPARETOKENS();
void SUBFBLEXBUFFER(const char* buffer, intptr_t length, TFBTOKENSTREAM* stream, intptr_t join);
std::string FNFBGETTOKENTEXT(const TFBTOKENSTREAM* stream, intptr_t index);
// Lexing a part at a time, for a reader that drops the tokens it is done with: the same tokens
// SUBFBLEXBUFFER gives, produced as they are asked for.
struct TFBLEXCURSOR {
    const char* SRC{nullptr};
    intptr_t LEN{0};
    intptr_t POS{0};
    intptr_t LINE{1};
    bool STMT{true};
    bool PENDING{false};
    bool JOIN{false};
    bool DONE{false};
    const TKWSNAPSHOT* SNAP{nullptr};
};
// Starts lexing buffer into an empty stream with room for every token; snap keeps the keyword
// snapshot alive for the cursor.
void SUBFBLEXBEGIN(const char* buffer, intptr_t length, TFBTOKENSTREAM* stream, intptr_t join,
                   std::shared_ptr<const TKWSNAPSHOT>& snap, TFBLEXCURSOR* cur);
// Adds tokens until the stream holds count of them or the text has ended (EOF added, DONE set).
void SUBFBLEXMORE(TFBLEXCURSOR* cur, TFBTOKENSTREAM* stream, intptr_t count);
void SUBAPPENDTOKEN(TFBTOKENSTREAM* stream, intptr_t kind, intptr_t start, intptr_t length, intptr_t line,
                    intptr_t kwgroup, intptr_t word = FBW_NONE);
intptr_t FNSCANSTRINGLITERAL(const char* buffer, intptr_t length, intptr_t& pos, intptr_t& line, bool escaped);
// Re-cases keywords in place: 1 upper, 2 lower, 3 canonical. GUI thread.
void SUBFBLEXERFORMATKEYWORDSCASE(char* buffer, intptr_t length, intptr_t keyword_case);

// Keyword files and dictionary.
std::string FNFBLEXERGETDICTFILENAME(intptr_t group);
std::string FNFBLEXERGETUSERKEYWORDSDIR();
std::string FNNORMALIZEPATHSEP(const std::string& path);
void SUBFBLEXERENSUREUSERKEYWORDSDIR();
void SUBFBLEXERRELOADKEYWORDS();
void SUBFBLEXERLOADKEYWORDS();
// Publishes the current G_TIDE keyword switches with the loaded words. GUI thread.
void SUBFBLEXERPUBLISHSWITCHES();
// Scintilla keyword lists; an empty text means none (group off, out of range or empty).
std::string FNFBLEXERGETSCIKEYWORDSTRING(intptr_t group);
std::string FNFBLEXERGETEXTRASCIKEYWORDSTRING(intptr_t index);
intptr_t FNFBLEXERLOOKUPKEYWORDSET(const std::string& lower_word);
std::string FNFBLEXERGETCANONICALKEYWORD(const std::string& lower_word);
void SUBFBLEXERCOLLECTKEYWORDSBYPREFIX(const std::string& prefix, bool types_only, std::vector<std::string>& out,
                                       intptr_t& count);
