// FreeBASIC symbol tables, the declaration parser and the single-table queries.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codeintel/fb_text.h"
#include "editor/fb_lexer.h"

enum : intptr_t {
    FBSYM_SUB = 1,
    FBSYM_FUNCTION = 2,
    FBSYM_PROPERTY = 3,
    FBSYM_CONSTRUCTOR = 4,
    FBSYM_DESTRUCTOR = 5,
    FBSYM_OPERATOR = 6,
    FBSYM_TYPE = 7,
    FBSYM_UNION = 8,
    FBSYM_ENUM = 9,
    FBSYM_FIELD = 10,
    FBSYM_VARIABLE = 11,
    FBSYM_PARAM = 12,
    FBSYM_CONST = 13,
    FBSYM_MACRO = 14,
    FBSYM_DECLARE = 15,
};

// 64 bytes: an index holds half a million of them. Lines are 32-bit, as the cache file keeps them.
struct TFBSYMBOL {
    TFBTEXT NAME;
    TFBTEXT TYPETEXT;
    TFBTEXT BASETYPE;
    TFBTEXT SIGNATURE;
    TFBTEXT OWNER;
    TFBTEXT FILEPATH;
    int32_t STARTLINE{0};
    int32_t ENDLINE{0};
    int32_t KIND{0};
    uint8_t ISPRIVATE{0};
    uint8_t ISPOINTER{0};
};

struct TFBWITHRANGE {
    std::string TARGET;
    std::string FILEPATH;
    intptr_t STARTLINE{0};
    intptr_t ENDLINE{0};
};

// Arrays are vectors sized to their counts; the capacity fields follow the growth rules
// (symbols 256 then doubled, includes and With ranges 32 then doubled).
struct TFBSYMBOLTABLE {
    std::vector<TFBSYMBOL> SYMBOLS;
    intptr_t SYMBOLCOUNT{0};
    intptr_t SYMBOLCAPACITY{0};
    std::vector<std::string> INCLUDES;
    intptr_t INCLUDECOUNT{0};
    intptr_t INCLUDECAPACITY{0};
    std::vector<TFBWITHRANGE> WITHRANGES;
    intptr_t WITHCOUNT{0};
    intptr_t WITHCAPACITY{0};
    // Symbol indexes in 32 bits, chains as long as the symbols (room for CHAINCAPACITY reserved).
    std::vector<int32_t> NAMEBUCKETS;
    std::vector<int32_t> NAMECHAIN;
    std::vector<int32_t> OWNERBUCKETS;
    std::vector<int32_t> OWNERCHAIN;
    intptr_t BUCKETCOUNT{0};
    intptr_t CHAINCAPACITY{0};
    std::vector<int32_t> SORTEDINDEX;
    intptr_t SORTEDCOUNT{0};

    TFBSYMBOLTABLE() = default;
    TFBSYMBOLTABLE(const TFBSYMBOLTABLE&) = delete;
    TFBSYMBOLTABLE& operator=(const TFBSYMBOLTABLE&) = delete;
    TFBSYMBOLTABLE(TFBSYMBOLTABLE&&) = default;
    TFBSYMBOLTABLE& operator=(TFBSYMBOLTABLE&&) = default;
};

struct TFBPARSEPENDING;
struct TFBPARSESTATE {
    const TFBTOKENSTREAM* STREAM{nullptr};
    intptr_t POS{0};
    // While lexing goes along with the parse: the cursor that fills STREAM, the same stream
    // writable, and the token index that STREAM->TOKENS[0] holds (tokens before it are dropped).
    TFBLEXCURSOR* MORE{nullptr};
    TFBTOKENSTREAM* FEED{nullptr};
    intptr_t BASE{0};
    // STREAM's tokens and count as last seen (null and 0 until first looked at); refreshed when
    // a token beyond them is asked for and when passed tokens are dropped.
    mutable const TFBTOKEN* HELD{nullptr};
    mutable intptr_t HELDCOUNT{0};
    TFBTEXT FILEPATH;  // looked up once per file, shared by its symbols
    // Types (the first half) and owners (the second) given lately, by a hash of a few of their
    // bytes: one seen again is shared without a pool lookup. RECENTPOINTER: whether RECENT[i]
    // names a pointer.
    static constexpr int RECENT_TEXTS = 64;
    TFBTEXT RECENT[RECENT_TEXTS];
    bool RECENTPOINTER[RECENT_TEXTS]{};
    // The slots of the last type and owner given to a symbol (fields of one Type repeat them).
    int LASTTYPE{0};
    int LASTOWNER{RECENT_TEXTS / 2};
    TFBSYMBOLTABLE* TABLE{nullptr};
    std::string NAMESPACEPATH;
    std::string WITHTARGET;
    // While a whole stream is parsed: texts interned together when it ends (null: at once).
    TFBPARSEPENDING* PENDING{nullptr};
    // Room for texts built a token at a time, kept from one to the next: a parameter list's, a
    // type spec's.
    std::string SCRATCH[2];
    // When set: per line (index line - 1), LINE_PLAIN where only statements that declare nothing,
    // open or close nothing and end on that line were read at file level, LINE_SPOILED where
    // anything else was; lines the file-level loop never started on stay 0.
    std::vector<uint8_t>* LINEMARKS{nullptr};
};
constexpr uint8_t LINE_PLAIN = 1, LINE_SPOILED = 2;

struct TFBPARSERPATHS {
    std::string FILEDIR;
    std::string PROJECTDIR;
    const std::string* PROJINCLUDEDIRS{nullptr};
    intptr_t PROJINCLUDEDIRCOUNT{0};
    const std::string* INCLUDEDIRS{nullptr};
    intptr_t INCLUDEDIRCOUNT{0};
    std::string COMPILERINCLUDEDIR1;
    std::string COMPILERINCLUDEDIR2;
};

// Symbol tables.
void SUBFBSYMBOLTABLEINIT(TFBSYMBOLTABLE* table);
void SUBFBSYMBOLTABLEFREE(TFBSYMBOLTABLE* table);
void SUBFBSYMBOLTABLEADD(TFBSYMBOLTABLE* table, const TFBSYMBOL& symbol);
// The same, taking over the symbol's strings instead of copying them.
void SUBFBSYMBOLTABLEADD(TFBSYMBOLTABLE* table, TFBSYMBOL&& symbol);
void SUBFBSYMBOLTABLEADDINCLUDE(TFBSYMBOLTABLE* table, const std::string& name);
void SUBSYMBOLTABLEADDWITHRANGE(TFBSYMBOLTABLE* table, const TFBWITHRANGE& range);
void SUBFBSYMBOLTABLEMERGE(TFBSYMBOLTABLE* dest, const TFBSYMBOLTABLE* src);
// The same, taking the source's symbols over; the source is left empty.
void SUBFBSYMBOLTABLEMERGE(TFBSYMBOLTABLE* dest, TFBSYMBOLTABLE&& src);
// Appends the tables' symbols, includes and With ranges in order, as merging them one after the
// other does, placing and linking the symbols in one step; the tables are left empty.
void SUBFBSYMBOLTABLEAPPENDALL(TFBSYMBOLTABLE* dest, std::vector<TFBSYMBOLTABLE>& tables);
// Makes room for `extra` more symbols in one step, with the layout adding them one by one gives.
void SUBFBSYMBOLTABLERESERVE(TFBSYMBOLTABLE* table, intptr_t extra);
// Makes an empty table of the records, laid out and linked as adding them one by one makes it,
// with its sorted name index.
void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* table, std::vector<TFBSYMBOL>&& records);
// What a loader of many records works out while their texts are at hand, one entry per record:
// the FOLDHASH of its name and of its owner (any value where it has none), and its name's sort
// key (FNFBSORTKEY), so that adopting them does not read every text again.
// Twenty bytes, not padded to twenty-four: half a million of them are made and sorted at a time.
#pragma pack(push, 4)
struct TFBSORTKEY {
    uint64_t HEAD;   // the first eight folded bytes of the name, big-endian
    uint64_t HEAD2;  // the next eight: most names fit in the two
    uint32_t RANK;   // the record, FBSORTKEY_PARTIAL added unless the name is all in the heads
};
#pragma pack(pop)
static_assert(sizeof(TFBSORTKEY) == 20);
inline constexpr uint32_t FBSORTKEY_PARTIAL = 1u << 31;
TFBSORTKEY FNFBSORTKEY(std::string_view name, int32_t index);
// Sorts keys in the order the name sort puts them in.
void SUBFBSORTKEYS(TFBSORTKEY* first, TFBSORTKEY* last);
struct TFBADOPTHINTS {
    std::vector<uint32_t> NAMEFOLDS;
    std::vector<uint32_t> OWNERFOLDS;
    std::vector<TFBSORTKEY> SORTKEYS;
    // Above 0: the keys come sorted (by the key order of the name sort) in runs of this many,
    // from the first on.
    intptr_t SORTEDRUN{0};
    // A bit per record with an owner (the record's number's bit of word number / 64): with the
    // folds, the records are linked without reading them.
    std::vector<uint64_t> OWNED;
    // The table's chains and buckets (all -1) and room for its name order, made ahead by
    // SUBFBADOPTMAKEROOM while the records are read: taken over when made for as many records.
    std::vector<int32_t> NAMECHAIN, OWNERCHAIN, NAMEBUCKETS, OWNERBUCKETS, SORTEDINDEX;
};
// Makes the arrays of the table adopting n records in the hints, on the index pool; false when
// memory ran out (the adopt then makes them itself).
bool FNFBADOPTMAKEROOM(TFBADOPTHINTS& hints, intptr_t n);
// The same with those hints (left empty); a hint array of the wrong size is not used.
void SUBFBSYMBOLTABLEADOPT(TFBSYMBOLTABLE* table, std::vector<TFBSYMBOL>&& records, TFBADOPTHINTS& hints);
void SUBFBPARSERENSURESORTEDINDEX(TFBSYMBOLTABLE* table);
void SUBFBPARSERGETPREFIXRANGE(TFBSYMBOLTABLE* table, const std::string& prefix, intptr_t& first, intptr_t& last);
uint32_t FNFBHASHLOWERSTR(const std::string& text);
// The same hash of any bytes.
uint32_t FNFBHASHLOWERVIEW(std::string_view text);
uint32_t FNISHASHPATHLOWER(const std::string& text);
intptr_t FNCOMPARESYMBOLNAMESLOW(const TFBSYMBOL& symbol, const std::string& text);
bool FNSYMBOLSTARTSWITHLOW(const TFBSYMBOL& symbol, const std::string& prefix);

// Parser.
void SUBFBPARSEBUFFER(const char* text, intptr_t length, const std::string& file_path, TFBSYMBOLTABLE* table);
// The same, marking in marks (emptied first) which lines were plain file-level statements.
void SUBFBPARSEBUFFERMARKED(const char* text, intptr_t length, const std::string& file_path, TFBSYMBOLTABLE* table,
                            std::vector<uint8_t>& marks);
void SUBFBPARSETOKENSTREAM(const TFBTOKENSTREAM* stream, const std::string& file_path, TFBSYMBOLTABLE* table);

// Token access and declaration parsers.
intptr_t FNTOKTYPE(const TFBPARSESTATE& st, intptr_t k);
std::string FNTOKTEXT(const TFBPARSESTATE& st, intptr_t k);
std::string FNTOKLOW(const TFBPARSESTATE& st, intptr_t k);
intptr_t FNTOKLINE(const TFBPARSESTATE& st);
bool FNISSTATEMENTEND(const TFBPARSESTATE& st, intptr_t k);
void SUBSKIPTOLINEEND(TFBPARSESTATE& st);
void SUBSKIPTOSTATEMENTEND(TFBPARSESTATE& st);
std::string FNSTRIPSUFFIX(const std::string& name);
std::string FNINFERSUFFIXTYPE(const std::string& name);
bool FNTYPEHASPOINTER(const std::string& type_text);
std::string FNPARSETYPESPEC(TFBPARSESTATE& st, bool stop_after_name);
std::string FNPARSEPARAMLIST(TFBPARSESTATE& st, const std::string& owner, intptr_t line, bool add_params);
void SUBPARSEVARORFIELDLIST(TFBPARSESTATE& st, intptr_t kind, const std::string& owner, bool is_private);
void SUBPARSECONSTLIST(TFBPARSESTATE& st, const std::string& owner, bool is_private);
void SUBPARSEWITHBLOCK(TFBPARSESTATE& st, const std::string& owner, const std::string& end_word, bool is_private);
void SUBPARSEROUTINE(TFBPARSESTATE& st, intptr_t kind, bool is_declare, bool is_private);
void SUBPARSETYPEORUNIONBLOCK(TFBPARSESTATE& st, bool is_union, bool is_private);

// Queries on one table.
std::string FNFBRESOLVEINCLUDEPATH(const std::string& name, const TFBPARSERPATHS& paths);
// The same with each candidate path tested by exists (FNCHECKFILEEXISTSSIMPLE's answer, say remembered).
std::string FNFBRESOLVEINCLUDEPATHWITH(const std::string& name, const TFBPARSERPATHS& paths,
                                       const std::function<bool(const std::string&)>& exists);
std::string FNJOINDIRANDREL(const std::string& dir, const std::string& rel);
bool FNCHECKFILEEXISTSSIMPLE(const std::string& path);
#ifndef _WIN32
// Whether the file at the system path opens for reading, asked without waiting on a pipe.
bool FNISOPENSFORREADING(const char* os_path);
#endif
std::string FNFBPARSERFINDENCLOSINGSCOPE(const TFBSYMBOLTABLE* table, const std::string& file_path, intptr_t line);
bool FNISSYMBOLVISIBLEATLINE(const TFBSYMBOL& symbol, intptr_t line, const std::string& file_path);
std::string FNGETMETHODOWNERTYPE(const TFBSYMBOLTABLE* table, const std::string& scope);
std::string FNLOOKUPFIELDWITHINHERITANCE(const TFBSYMBOLTABLE* table, const std::string& field,
                                         const std::string& type_name);
std::string FNLOOKUPSYMBOLDATATYPE(const TFBSYMBOLTABLE* table, const std::string& name, const std::string& scope,
                                   bool is_member, intptr_t line, const std::string& file_path);
std::string FNEXTRACTBASETYPENAME(const std::string& type_text);
std::string FNEXPANDTYPEALIAS(const TFBSYMBOLTABLE* table, const std::string& type_name);
std::string FNSTRIPCALLANDINDEXSUFFIX(const std::string& part);
// Splits a member chain at "." and "->" outside parentheses and brackets; at most 32 parts.
std::vector<std::string> FNSPLITMEMBERCHAIN(const std::string& expr);
std::string FNFBPARSERRESOLVEEXPRTYPE(const TFBSYMBOLTABLE* table, const std::string& expr, const std::string& scope,
                                      const std::string& file_path, intptr_t line);
bool FNFBPARSERFINDDEFINITION(const TFBSYMBOLTABLE* table, const std::string& name, const std::string& scope,
                              TFBSYMBOL& out, intptr_t line, const std::string& file_path);
