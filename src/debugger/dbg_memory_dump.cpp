// The Memory page's dump: the text of the bytes read (address, sixteen hex cells, a text column in
// one of five encodings), its tags, the tables that map bytes to text columns, the highlight of a
// character's bytes, and editing memory in place from the keyboard.
#include <cstring>

#include <gdk/gdkkeysyms.h>

#include "debugger/dbg_core.h"
#include "debugger/dbg_lowlevel.h"
#include "debugger/dbg_lowlevel_private.h"
#include "debugger/gui_debug.h"
#include "project/project_core.h"

namespace {

// Draws the bytes in G_TDBG as lines of sixteen and turns cursor positions in that text back into
// bytes. While a line is decoded the mapping tables are filled, so the highlight and the jump from
// text to hex rely on the tables of the last drawing. A typed key changes the byte in the record
// and sends a write to GDB; the reply has the same address read again, and that read redraws the
// page. MEMRENDERING is set while the text is replaced, which keeps the cursor signal from working
// on half-built text.
constexpr int kTextCol = 72;
constexpr int kLineCapacity = DBG_MEMLINE_CAPACITY;

// The address and " | " take the first 21 columns and each cell takes three. The extra space
// before cell 8 moves the second half by one: cell 7 starts at 42, cell 8 at 46, cell 15 at 67,
// and after its blank and "| " the text part begins at 72.
int cell_offset(int c) { return c < 8 ? 21 + 3 * c : 22 + 3 * c; }

// The cell whose two digits stand at a line offset; -1 elsewhere.
int cell_at_offset(int x) {
    // Offsets 21 and 22 give cell 0, while the blank at 23 belongs to no cell.
    for (int c = 0; c < 16; ++c)
        if (x == cell_offset(c) || x == cell_offset(c) + 1) return c;
    return -1;
}

// The range tests stand before the array access and guard it, so callers may pass an index that
// lies outside the page.
bool byte_valid(int b) { return b >= 0 && b < G_TDBG.MEMSIZE && b < DBG_MEMPAGE_SIZE && G_TDBG.MEMBYTEVALID[(size_t)b]; }

// A partly filled last line still counts, and a page without bytes has one line.
int line_count() { return G_TDBG.MEMSIZE > 0 ? (G_TDBG.MEMSIZE + 15) / 16 : 1; }

// Encodings 0 and 1 on a single-byte system show one text column per byte, which can be typed into.
bool single_byte_text(int encoding) { return encoding == 0 || (encoding == 1 && G_TDBG.SYSISSINGLEBYTE); }

GtkTextBuffer* dump_buffer() {
    return G_TDBG.MEMTEXTVIEW ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(G_TDBG.MEMTEXTVIEW)) : nullptr;
}

// Tag names must be unique within a buffer's table, so each tag is created only when the lookup
// finds none; this can then run before every drawing.
void ensure_tags(GtkTextBuffer* buf) {
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buf);
    if (!gtk_text_tag_table_lookup(table, "mem_changed"))
        gtk_text_buffer_create_tag(buf, "mem_changed", "foreground", "#D9381E", "weight", 700, nullptr);
    if (!gtk_text_tag_table_lookup(table, "mem_unavail"))
        gtk_text_buffer_create_tag(buf, "mem_unavail", "foreground", "#888888", nullptr);
    if (!gtk_text_tag_table_lookup(table, "mem_pair_hl"))
        gtk_text_buffer_create_tag(buf, "mem_pair_hl", "background", "#D6ECFF", nullptr);
}

// Offset and length count characters, not UTF-8 bytes, which is what makes fixed columns work
// behind a text part with multi-byte characters. The line and offset must exist in the buffer.
void tag_range(GtkTextBuffer* buf, const char* tag, int line, int offset, int length) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_line_offset(buf, &a, line, offset);
    b = a;
    gtk_text_iter_forward_chars(&b, length);
    gtk_text_buffer_apply_tag_by_name(buf, tag, &a, &b);
}

// The cursor at (line, offset), the offset kept within the line.
void place_cursor(GtkTextBuffer* buf, int line, int offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_line(buf, &it, line);
    GtkTextIter end = it;
    // From a position already at the line's end, GTK would go on to the end of the next line,
    // hence the test for an empty line.
    if (!gtk_text_iter_ends_line(&end)) gtk_text_iter_forward_to_line_end(&end);
    int limit = gtk_text_iter_get_line_offset(&end);
    // GTK does not accept an offset beyond the line, and a remembered column may lie past the end
    // of a shorter text part.
    gtk_text_iter_set_line_offset(&it, offset < limit ? offset : limit);
    gtk_text_buffer_place_cursor(buf, &it);
}

bool cursor_place(int& line, int& offset) {
    GtkTextBuffer* buf = dump_buffer();
    if (!buf) return false;
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_mark(buf, &it, gtk_text_buffer_get_insert(buf));
    line = gtk_text_iter_get_line(&it);
    offset = gtk_text_iter_get_line_offset(&it);
    return line >= 0;
}

// ---- Text part by encoding --------------------------------------------------------------------

struct TLINETEXT {
    std::string TEXT;
    int LINE{0};
    int COLUMNS{0};
    // The text passed must be one character as the view counts it: COLUMNS goes up by one per call
    // and is the column recorded for the bytes, so a longer text would shift every later column of
    // the line.
    void ADD(const std::string& shown, int first_byte, int count) {
        TEXT += shown;
        SUBDBGRECORDMEMCHARMAPPING(LINE, COLUMNS, first_byte, count);
        ++COLUMNS;
    }
};

// Control characters and bytes above 126 become a dot, so each byte still fills one column and a
// line break in memory cannot split the line.
std::string ascii_char(uint8_t v) { return v >= 32 && v <= 126 ? std::string(1, (char)v) : "."; }

// One code point decoded from a byte in the system character set; "." when it gives none.
std::string system_char(GIConv conv, uint8_t v) {
    // This value also stands for a converter that could not be opened; the dump is then still
    // drawn, with dots.
    if (conv == (GIConv)-1) return ".";
    char in[1] = {(char)v};
    char out[16];
    gchar* inp = in;
    gchar* outp = out;
    gsize in_left = 1, out_left = sizeof out;
    // This call puts the converter back in its starting state, so that a byte that failed before
    // has no effect on this one.
    g_iconv(conv, nullptr, nullptr, nullptr, nullptr);
    // The byte must be used up and must yield output; one that only begins a longer character
    // fails here and becomes a dot.
    if (g_iconv(conv, &inp, &in_left, &outp, &out_left) == (gsize)-1 || in_left != 0 || outp == out) return ".";
    std::string text(out, (size_t)(outp - out));
    if (!g_utf8_validate(text.data(), (gssize)text.size(), nullptr) || g_utf8_strlen(text.c_str(), -1) != 1) return ".";
    gunichar cp = g_utf8_get_char(text.c_str());
    return FNDBGISMEMCPPRINTABLE(cp) ? text : ".";
}

void decode_utf8(TLINETEXT& t, int first, int n) {
    const auto& m = G_TDBG.MEMBYTES;
    for (int i = 0; i < n;) {
        int b = first + i;
        uint8_t v = m[(size_t)b];
        // Unread bytes and plain ASCII take one column each; only valid bytes from 128 up go on to
        // the sequence decoding.
        if (!byte_valid(b) || v < 128) {
            t.ADD(byte_valid(b) ? ascii_char(v) : ".", b, 1);
            ++i;
            continue;
        }
        // The top bits of the lead byte give the length. A length of 1 means that the byte cannot
        // start a sequence, and it ends as a dot.
        int len = (v & 0xE0) == 0xC0 ? 2 : (v & 0xF0) == 0xE0 ? 3 : (v & 0xF8) == 0xF0 ? 4 : 1;
        uint32_t cp = len == 2 ? v & 0x1F : len == 3 ? v & 0x0F : v & 0x07;
        // A sequence has to end within its own line; a character that runs over into the next line
        // is shown as dots on both.
        bool ok = len > 1 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = byte_valid(b + k) && (m[(size_t)(b + k)] & 0xC0) == 0x80;
            // Each following byte adds six bits: E2 82 AC starts with 2, goes to 0x82 and ends at
            // 0x20AC, one column for three bytes.
            cp = (cp << 6) | (m[(size_t)(b + k)] & 0x3F);
        }
        // The smallest code point for each length refuses overlong spellings: C0 80 decodes to 0,
        // which is below 0x80.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        // Only the lead byte is used up on failure, so decoding starts again at the very next byte
        // and a valid character there is not lost.
        if (!ok) len = 1;
        t.ADD(ok ? FNDBGENCODEMEMCPTOUTF8(cp) : ".", b, len);
        i += len;
    }
}

// UTF-16LE (unit 2) and UTF-32LE (unit 4): a unit whose bytes are all valid is one column.
void decode_units(TLINETEXT& t, int first, int n, int unit) {
    int i = 0;
    for (; i + unit <= n; i += unit) {
        bool ok = true;
        uint32_t v = 0;
        for (int k = 0; k < unit; ++k) {
            ok = ok && byte_valid(first + i + k);
            // The lowest byte comes first: 41 00 as a two-byte unit gives 0x0041.
            v |= (uint32_t)G_TDBG.MEMBYTES[(size_t)(first + i + k)] << (8 * k);
        }
        if (ok) {
            // Each unit is encoded by itself, so the halves of a UTF-16 surrogate pair come out as
            // two dots.
            t.ADD(FNDBGENCODEMEMCPTOUTF8(v), first + i, unit);
            continue;
        }
        // One dot per byte, and not one for the unit, keeps each byte mapped to a column of its
        // own.
        for (int k = 0; k < unit; ++k) t.ADD(".", first + i + k, 1);
    }
    for (; i < n; ++i) t.ADD(".", first + i, 1);
}

void decode_line(TLINETEXT& t, int encoding, GIConv conv, int first, int n) {
    // On a UTF-8 system the system encoding is decoded as sequences; FNDBGBUILDMEMORYDUMPTEXT
    // opens no converter in that case.
    if (encoding == 1 && G_TDBG.SYSISUTF8) encoding = 2;
    switch (encoding) {
        case 1:
            for (int i = 0; i < n; ++i)
                t.ADD(byte_valid(first + i) ? system_char(conv, G_TDBG.MEMBYTES[(size_t)(first + i)]) : ".", first + i, 1);
            break;
        case 2: decode_utf8(t, first, n); break;
        case 3: decode_units(t, first, n, 2); break;
        case 4: decode_units(t, first, n, 4); break;
        default:
            for (int i = 0; i < n; ++i)
                t.ADD(byte_valid(first + i) ? ascii_char(G_TDBG.MEMBYTES[(size_t)(first + i)]) : ".", first + i, 1);
    }
}

void tag_cells(GtkTextBuffer* buf, int encoding) {
    const int lines = line_count();
    for (int L = 0; L < lines; ++L) {
        for (int c = 0; c < 16; ++c) {
            int b = 16 * L + c;
            if (!byte_valid(b)) {
                tag_range(buf, "mem_unavail", L, cell_offset(c), 2);
                continue;
            }
            if (G_TDBG.PREVMEMSIZE <= 0) continue;
            // Bytes are compared by address and not by position, since the base can move between
            // two reads. If it went from 0x1000 to 0x1010, the first cell now is compared with
            // index 16 of the previous page.
            uint64_t address = G_TDBG.MEMBASE + (uint64_t)b;
            if (address < G_TDBG.PREVMEMBASE || address - G_TDBG.PREVMEMBASE >= (uint64_t)G_TDBG.PREVMEMSIZE) continue;
            size_t p = (size_t)(address - G_TDBG.PREVMEMBASE);
            // A byte counts as changed only if it was read both times; one that has just become
            // readable is not marked.
            if (p >= (size_t)DBG_MEMPAGE_SIZE || !G_TDBG.PREVMEMBYTEVALID[p] ||
                G_TDBG.PREVMEMBYTES[p] == G_TDBG.MEMBYTES[(size_t)b])
                continue;
            tag_range(buf, "mem_changed", L, cell_offset(c), 2);
            // Only with one column per byte does column c of the text part belong to cell c.
            if (single_byte_text(encoding)) tag_range(buf, "mem_changed", L, kTextCol + c, 1);
        }
    }
}

void write_byte(int b, uint8_t value, int line, int offset) {
    // The redraw that follows the write replaces the whole text; it takes the cursor's place from
    // these two fields.
    G_TDBG.MEMCURSORLINE = line;
    G_TDBG.MEMCURSORCOL = offset;
    // The next key may come before the page is read again: it builds on the byte just written.
    G_TDBG.MEMBYTES[(size_t)b] = value;
    // Only the cursor moves here. The digits on screen change when the page has been read again
    // after the write.
    if (GtkTextBuffer* buf = dump_buffer()) place_cursor(buf, line, offset);
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", value);
    // The reply is recognised by the token 9907 in SUBDBGONMEMORYWRITTEN. Callers have already
    // tested b with byte_valid.
    SUBDBGSENDCOMMAND("9907-data-write-memory-bytes " +
                      FNDBGQUOTEMISTRING(FNDBGFORMATU64HEX16(G_TDBG.MEMBASE + (uint64_t)b)) + " \"" + hex + "\"");
}

// The place after byte b's cell (or text column): the next one, the next line's first, or b's own.
void next_place(int L, int c, bool text, int& line, int& offset) {
    if (c < 15) {
        line = L;
        offset = text ? kTextCol + c + 1 : cell_offset(c + 1);
    } else if (16 * L + 16 < G_TDBG.MEMSIZE) {
        line = L + 1;
        offset = text ? kTextCol : cell_offset(0);
    } else {
        // On the last line of a 256-byte page 16 * 15 + 16 is not below 256, so typing at the last
        // byte stays on its second digit or its text column.
        line = L;
        offset = text ? kTextCol + c : cell_offset(c) + 1;
    }
}

void type_hex_digit(guint keyval, int L, int x, int c) {
    // A larger keyval would lose its upper bits in the cast and could pass for a digit.
    int digit = keyval <= 255 ? FNDBGHEXNIBBLEVAL((char)keyval) : -1;
    int b = 16 * L + c;
    if (digit < 0 || !byte_valid(b)) return;
    uint8_t old = G_TDBG.MEMBYTES[(size_t)b];
    // The first digit replaces the high half and moves to the second, which replaces the low half
    // and moves on. Over 3F, typing A gives AF and then 1 gives A1; the second step needs the AF
    // that write_byte has stored.
    if (x == cell_offset(c)) {
        write_byte(b, (uint8_t)(digit * 16 + (old & 0x0F)), L, x + 1);
        return;
    }
    int line = L, offset = x;
    next_place(L, c, false, line, offset);
    write_byte(b, (uint8_t)((old & 0xF0) + digit), line, offset);
}

// The one byte that a typed character is in the system character set; -1 when it is none.
int system_byte_of(guint keyval) {
    gunichar u = gdk_keyval_to_unicode(keyval);
    // A key without a character gives 0 and is refused here along with the control characters.
    if (u < 32 || u == 127) return -1;
    char utf8[8];
    int n = g_unichar_to_utf8(u, utf8);
    gsize read = 0, written = 0;
    gchar* out = g_convert(utf8, n, G_TDBG.SYSCHARSET.c_str(), "UTF-8", &read, &written, nullptr);
    // The whole character must turn into exactly one byte; a longer result would overwrite the
    // neighbours. A failed conversion leaves out null, which g_free accepts.
    int result = out && read == (gsize)n && written == 1 ? (uint8_t)out[0] : -1;
    g_free(out);
    return result;
}

void type_text_char(guint keyval, int encoding, int L, int x) {
    int k = x - kTextCol, b = 16 * L + k;
    if (k < 0 || k > 15 || !byte_valid(b)) return;
    int value = -1;
    if (encoding == 0)
        value = keyval >= 32 && keyval <= 126 ? (int)keyval : -1;
    else
        value = system_byte_of(keyval);
    if (value < 0) return;
    int line = L, offset = x;
    next_place(L, k, true, line, offset);
    write_byte(b, (uint8_t)value, line, offset);
}

// Under the multi-byte encodings a digit or Enter in the text part goes to the character's first byte.
void jump_to_char_bytes(guint keyval, int L, int x) {
    // MEMLINEINFO holds the number of columns drawn in the line, which can be below 16 when
    // characters take several bytes.
    if (L >= kLineCapacity || x < kTextCol || x >= kTextCol + G_TDBG.MEMLINEINFO[(size_t)L]) return;
    bool digit = keyval <= 255 && FNDBGHEXNIBBLEVAL((char)keyval) >= 0;
    if (!digit && keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) return;
    int b = G_TDBG.MEMCELLBYTE[L][x - kTextCol];
    if (!byte_valid(b)) return;
    // Nothing is written yet: the cursor now stands on a hex cell, and the next digit edits it.
    if (GtkTextBuffer* buf = dump_buffer()) place_cursor(buf, b / 16, cell_offset(b % 16));
}

// The key handler passes these keys on, so the text view moves the cursor itself.
bool is_navigation_key(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Left: case GDK_KEY_Up: case GDK_KEY_Right: case GDK_KEY_Down:
        case GDK_KEY_Home: case GDK_KEY_End: case GDK_KEY_Page_Up: case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Left: case GDK_KEY_KP_Up: case GDK_KEY_KP_Right: case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Home: case GDK_KEY_KP_End: case GDK_KEY_KP_Page_Up: case GDK_KEY_KP_Page_Down:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mapping tables

void SUBDBGCLEARMEMORYMAPPINGTABLES() {
    // -1 stands for "no byte" or "no column" and a length of 0 for "no character"; the readers of
    // these tables test for exactly these values.
    G_TDBG.MEMBYTECOL.fill(-1);
    G_TDBG.MEMBYTECHARSTART.fill(-1);
    G_TDBG.MEMBYTECHARLEN.fill(0);
    G_TDBG.MEMLINEINFO.fill(0);
    for (int L = 0; L < kLineCapacity; ++L)
        for (int k = 0; k < DBG_MEMCELL_COLUMNS; ++k) {
            G_TDBG.MEMCELLBYTE[L][k] = -1;
            G_TDBG.MEMCELLLEN[L][k] = 0;
        }
}

void SUBDBGRECORDMEMCHARMAPPING(int line, int column, int first_byte, int byte_count) {
    if (column < 0 || column > 16 || line < 0 || line >= kLineCapacity) return;
    G_TDBG.MEMCELLBYTE[line][column] = first_byte;
    G_TDBG.MEMCELLLEN[line][column] = byte_count;
    // All bytes of a character share its column, start and length, so any of them leads to the
    // whole group. A character of bytes 3 to 5 in column 3 gives each of them column 75, start 3
    // and length 3.
    for (int b = first_byte; b < first_byte + byte_count; ++b) {
        if (b < 0 || b >= DBG_MEMPAGE_SIZE) continue;
        G_TDBG.MEMBYTECOL[(size_t)b] = kTextCol + column;
        G_TDBG.MEMBYTECHARSTART[(size_t)b] = first_byte;
        G_TDBG.MEMBYTECHARLEN[(size_t)b] = byte_count;
    }
}

bool FNDBGISMEMCPPRINTABLE(uint32_t cp) {
    if (cp >= 32 && cp <= 126) return true;
    // The gaps leave out the control characters 127 to 159 and, between this range and the next,
    // the surrogates 55296 to 57343, which are not characters by themselves.
    if (cp >= 160 && cp <= 55295) return true;
    return cp >= 57344 && cp <= 1114111 && cp != 65534 && cp != 65535;
}

// The line and paragraph separators would break the dump's lines in the text view.
std::string FNDBGENCODEMEMCPTOUTF8(uint32_t cp) {
    if (!FNDBGISMEMCPPRINTABLE(cp) || cp == 0x2028 || cp == 0x2029) return ".";
    char buf[8];
    int n = g_unichar_to_utf8((gunichar)cp, buf);
    // GLib writes no terminating zero, so the returned length has to bound the string.
    return std::string(buf, (size_t)n);
}

int32_t FNDBGGETSELECTEDMEMENCODING() {
    return G_TDBG.MEMENCINDEX >= 0 && G_TDBG.MEMENCINDEX <= 4 ? G_TDBG.MEMENCINDEX : 0;
}

// ---------------------------------------------------------------------------------------------
// Drawing

std::string FNDBGBUILDMEMORYDUMPTEXT(int encoding) {
    // Decoding records only what it draws, so entries of an earlier page or encoding would
    // otherwise remain.
    SUBDBGCLEARMEMORYMAPPINGTABLES();
    // -1 means "no converter" both when none is needed and when opening fails, and the test before
    // g_iconv_close covers both.
    GIConv conv = (GIConv)-1;
    if (encoding == 1 && !G_TDBG.SYSISUTF8) conv = g_iconv_open("UTF-8", G_TDBG.SYSCHARSET.c_str());
    const int lines = line_count();
    std::string text;
    text.reserve((size_t)lines * 100);
    for (int L = 0; L < lines; ++L) {
        if (L > 0) text += '\n';
        text += FNDBGFORMATU64HEX16(G_TDBG.MEMBASE + 16 * (uint64_t)L) + " | ";
        for (int c = 0; c < 16; ++c) {
            if (c == 8) text += ' ';
            int b = 16 * L + c;
            // Both spellings are three characters wide, so an unread byte does not shift the cells
            // after it.
            text += byte_valid(b) ? FNDBGFORMATBYTEHEX2(G_TDBG.MEMBYTES[(size_t)b]) + " " : "?? ";
        }
        text += "| ";
        // The last line may hold fewer than 16 bytes; with an empty page the single line gets
        // none.
        int n = G_TDBG.MEMSIZE - 16 * L;
        n = n < 0 ? 0 : n > 16 ? 16 : n;
        TLINETEXT t;
        t.LINE = L;
        decode_line(t, encoding, conv, 16 * L, n);
        text += t.TEXT;
        if (L < kLineCapacity) G_TDBG.MEMLINEINFO[(size_t)L] = t.COLUMNS;
    }
    if (conv != (GIConv)-1) g_iconv_close(conv);
    return text;
}

void SUBDBGRENDERMEMORYDUMPTOVIEW(bool rerender_only) {
    GtkTextBuffer* buf = dump_buffer();
    if (!buf) return;
    ensure_tags(buf);
    const int encoding = FNDBGGETSELECTEDMEMENCODING();
    std::string text = FNDBGBUILDMEMORYDUMPTEXT(encoding);
    // This stays set until the text and its tags are complete, since replacing the text moves the
    // cursor mark.
    G_TDBG.MEMRENDERING = true;
    gtk_text_buffer_set_text(buf, text.c_str(), (gint)text.size());
    tag_cells(buf, encoding);
    // A change of encoding brings no new bytes, so it leaves out the cursor's remembered place and
    // the snapshot below. The flag must be cleared before the highlight, which returns at once
    // while it is set.
    if (rerender_only) {
        G_TDBG.MEMRENDERING = false;
        SUBDBGUPDATEMEMORYPAIRHIGHLIGHT();
        return;
    }
    if (G_TDBG.MEMCURSORLINE >= 0 && G_TDBG.MEMCURSORLINE < line_count() && G_TDBG.MEMCURSORCOL >= 0)
        place_cursor(buf, G_TDBG.MEMCURSORLINE, G_TDBG.MEMCURSORCOL);
    G_TDBG.MEMRENDERING = false;
    SUBDBGUPDATEMEMORYPAIRHIGHLIGHT();
    // The snapshot is taken after tag_cells has compared the page with the older one; taken
    // earlier, no byte would ever differ.
    G_TDBG.PREVMEMBASE = G_TDBG.MEMBASE;
    G_TDBG.PREVMEMSIZE = G_TDBG.MEMSIZE;
    size_t n = (size_t)G_TDBG.MEMSIZE;
    memcpy(G_TDBG.PREVMEMBYTES.data(), G_TDBG.MEMBYTES.data(), n);
    memcpy(G_TDBG.PREVMEMBYTEVALID.data(), G_TDBG.MEMBYTEVALID.data(), n);
}

void SUBDBGONMEMORYENCODINGCHANGED() {
    // The bytes are already in the record, so a new encoding needs no request to GDB.
    if (G_TDBG.MEMSHOWN && G_TDBG.MEMSIZE > 0 && G_TDBG.MEMTEXTVIEW) SUBDBGRENDERMEMORYDUMPTOVIEW(true);
}

void CBDBGONMEMENCODINGPOPUPTOGGLED(GtkCheckMenuItem* item, gpointer index) {
    if (FNDBGTAKEDROPDOWNCHOICE(item, index, 5, &G_TDBG.MEMENCINDEX, G_TDBG.MEMENCLABEL))
        SUBDBGONMEMORYENCODINGCHANGED();
}

// ---------------------------------------------------------------------------------------------
// Highlight and cursor

void SUBDBGAPPLYMEMHEXGROUPHIGHLIGHT(GtkTextBuffer* buffer, int first_byte, int byte_count) {
    if (!buffer || first_byte < 0 || byte_count < 1) return;
    for (int b = first_byte; b < first_byte + byte_count; ++b)
        if (byte_valid(b)) tag_range(buffer, "mem_pair_hl", b / 16, cell_offset(b % 16), 2);
}

void SUBDBGUPDATEMEMORYPAIRHIGHLIGHT() {
    GtkTextBuffer* buf = dump_buffer();
    if (G_TDBG.MEMRENDERING || !buf) return;
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buf), "mem_pair_hl");
    if (!tag) return;
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    // The old highlight goes before the tests below, so it also disappears when the cursor stands
    // where nothing is to be marked.
    gtk_text_buffer_remove_tag(buf, tag, &a, &b);
    if (!G_TDBG.MEMSHOWN || G_TDBG.MEMSIZE < 1) return;
    int L = 0, x = 0;
    if (!cursor_place(L, x) || L >= kLineCapacity) return;
    int c = cell_at_offset(x);
    if (c >= 0) {
        int byte = 16 * L + c;
        if (!byte_valid(byte)) return;
        int col = G_TDBG.MEMBYTECOL[(size_t)byte];
        if (col >= kTextCol) tag_range(buf, "mem_pair_hl", L, col, 1);
        // From any byte of a character the whole group is marked: with a three-byte character in
        // cells 3 to 5, the cursor in cell 4 marks its one text column and all three cells.
        int start = G_TDBG.MEMBYTECHARSTART[(size_t)byte], len = G_TDBG.MEMBYTECHARLEN[(size_t)byte];
        // A byte without a mapped character is highlighted alone.
        if (start < 0 || len < 1) start = byte, len = 1;
        SUBDBGAPPLYMEMHEXGROUPHIGHLIGHT(buf, start, len);
        return;
    }
    int columns = G_TDBG.MEMLINEINFO[(size_t)L];
    // The address, the separators and the space after the last column have no bytes to show.
    if (columns <= 0 || x < kTextCol || x >= kTextCol + columns) return;
    int k = x - kTextCol;
    if (G_TDBG.MEMCELLBYTE[L][k] >= 0 && G_TDBG.MEMCELLLEN[L][k] > 0)
        SUBDBGAPPLYMEMHEXGROUPHIGHLIGHT(buf, G_TDBG.MEMCELLBYTE[L][k], G_TDBG.MEMCELLLEN[L][k]);
}

void CBDBGONMEMBUFFERMARKSET(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer) {
    // The signal is sent for every mark in the buffer, the selection's other end included; only
    // the cursor mark matters here.
    if (!buffer || !mark || G_TDBG.MEMRENDERING || mark != gtk_text_buffer_get_insert(buffer)) return;
    SUBDBGUPDATEMEMORYPAIRHIGHLIGHT();
}

bool FNDBGGETMEMCURSORTARGETADDRESS(uint64_t& address) {
    if (!G_TDBG.MEMTEXTVIEW || !G_TDBG.MEMSHOWN || G_TDBG.MEMSIZE < 1) return false;
    int L = 0, x = 0;
    if (!cursor_place(L, x)) return false;
    // A text column names one byte only under the single-byte encodings; under the others the
    // cursor has to stand on a hex cell to give an address.
    int c = cell_at_offset(x), b = -1;
    if (c >= 0)
        b = 16 * L + c;
    else if (single_byte_text(FNDBGGETSELECTEDMEMENCODING()) && x - kTextCol >= 0 && x - kTextCol <= 15)
        b = 16 * L + (x - kTextCol);
    if (b < 0 || b >= G_TDBG.MEMSIZE) return false;
    address = G_TDBG.MEMBASE + (uint64_t)b;
    return true;
}

// ---------------------------------------------------------------------------------------------
// System character set

void SUBDBGINITSYSTEMLOCALEINFO() {
    const char* charset = nullptr;
    G_TDBG.SYSISUTF8 = g_get_charset(&charset);
    G_TDBG.SYSCHARSET = charset && *charset ? charset : G_TDBG.SYSISUTF8 ? "UTF-8" : "ANSI";
    static const char* const kMultiByte[] = {"CP932", "CP936", "CP949", "CP950", "CP54936", "CP65001",
                                             "932",   "936",   "949",   "950",   "54936",   "65001"};
    // A system character set that is neither UTF-8 nor one of the listed multi-byte code pages
    // counts as one byte per character. That opens the text part to typing under encoding 1 and
    // lets its changed bytes be marked there.
    G_TDBG.SYSISSINGLEBYTE = !G_TDBG.SYSISUTF8;
    std::string name = FNASCIIUPPER(FNTRIMWHITE(G_TDBG.SYSCHARSET));
    for (const char* m : kMultiByte)
        if (name == m) G_TDBG.SYSISSINGLEBYTE = false;
}

// ---------------------------------------------------------------------------------------------
// Editing

gboolean CBDBGONMEMVIEWKEYPRESS(GtkWidget*, GdkEventKey* ev, gpointer) {
    // Memory is edited only while the program is paused and a dump is on screen; otherwise the
    // view handles the key itself.
    if (!ev || G_TDBG.TARGETSTATE != 2 || G_TDBG.MEMSIZE <= 0 || G_TDBG.ISRUNNING || G_TDBG.MEMRENDERING ||
        !G_TDBG.MEMSHOWN)
        return FALSE;
    // Shortcuts with Ctrl or Alt pass as well, so copying from the dump still works.
    if (is_navigation_key(ev->keyval) || (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
    int L = 0, x = 0;
    if (!cursor_place(L, x)) return TRUE;
    const int encoding = FNDBGGETSELECTEDMEMENCODING();
    // The cursor's column decides what a key means: a digit in a hex cell, a character in a
    // one-column-per-byte text part, or a jump to the bytes.
    int c = cell_at_offset(x);
    if (c >= 0)
        type_hex_digit(ev->keyval, L, x, c);
    else if (single_byte_text(encoding))
        type_text_char(ev->keyval, encoding, L, x);
    else
        jump_to_char_bytes(ev->keyval, L, x);
    // The remaining keys are swallowed even when nothing came of them, so the text view never
    // inserts a character of its own into the dump.
    return TRUE;
}

void SUBDBGONMEMORYWRITTEN(const std::string& line) {
    if (line.rfind("9907^done", 0) != 0) return;
    // MEMADDRSENT is the form last sent, offset included, so the same page comes back and is
    // redrawn with the new byte.
    if (!G_TDBG.MEMADDRSENT.empty()) SUBDBGSENDMEMREAD(G_TDBG.MEMADDRSENT);
    // Watched variables may lie in the memory just written, so GDB is asked for their new values
    // too.
    SUBDBGSENDCOMMAND("-var-update --all-values *");
}
