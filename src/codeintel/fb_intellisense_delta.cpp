// What the GUI sends the active worker of a buffer's text. The edits of the buffer whose text the
// worker keeps are followed: while they are, a parse request carries only the bytes that changed
// since a text the worker holds; else the whole buffer goes, a large one copied over idle turns.
#include <algorithm>
#include <cstring>

#include "codeintel/fb_intellisense.h"
#include "codeintel/fb_intellisense_private.h"

namespace {

// The bytes left alone at both ends of the buffer since a text of BASELEN bytes; a span with no
// edit yet leaves everything (HEAD and TAIL the most there is).
struct TISEDITSPAN {
    size_t BASELEN{0};
    size_t HEAD{SIZE_MAX}, TAIL{SIZE_MAX};
};

// GUI thread only. DOC is 0 while no request of a kept text is followed.
// A document is known by its address and its tab's serial: a closed tab's document address may
// come back for another.
struct TISDELTATRACK {
    sptr_t DOC{0};
    uint64_t TAB{0};
    std::string PATH;
    int64_t SENT{-1};      // the version of the last request's text
    int64_t SENTBASE{-1};  // for a delta, the version of the text it was made against
    size_t LENGTH{0};      // the buffer's length after the last edit seen
    TISEDITSPAN SINCESENT, SINCEBASE;
    bool KEPT{true};  // the worker holds the text SENT: deltas may be made against it
};
TISDELTATRACK g_track;

void widen(TISEDITSPAN& s, size_t pos, size_t before, size_t removed) {
    s.HEAD = std::min(s.HEAD, pos);
    s.TAIL = std::min(s.TAIL, before - pos - removed);
}

// The span as a delta against its base text, the buffer now length bytes long.
TISTEXTDELTA delta_of(const TISEDITSPAN& s, size_t length, int64_t base) {
    TISTEXTDELTA d;
    d.BASE = base;
    size_t n = std::min(s.BASELEN, length);
    d.HEAD = std::min(s.HEAD, n);
    size_t tail = std::min(s.TAIL, n - d.HEAD);
    d.OLDSTOP = s.BASELEN - tail;
    return d;
}

// Where the delta's bytes end in the buffer now.
size_t new_end(const TISEDITSPAN& s, const TISTEXTDELTA& d, size_t length) { return length - (s.BASELEN - d.OLDSTOP); }

sptr_t doc_of(GtkWidget* editor) { return sci_call(editor, SCI_GETDOCPOINTER); }

bool follows(GtkWidget* editor, uint64_t tab, const std::string& path) {
    return g_track.DOC && tab && tab == g_track.TAB && is_sci(editor) && doc_of(editor) == g_track.DOC &&
           path == g_track.PATH;
}
}  // namespace

// Appends the text from..to, read on either side of the gap: a range across it would move the gap,
// and the next key would move it back, megabytes each way.
void SUBISAPPENDSCIRANGE(GtkWidget* editor, std::string& out, sptr_t from, sptr_t to) {
    sptr_t gap = std::clamp<sptr_t>(sci_call(editor, SCI_GETGAPPOSITION), from, to);
    if (gap > from) out.append((const char*)sci_call(editor, SCI_GETRANGEPOINTER, (uptr_t)from, gap - from),
                               (size_t)(gap - from));
    if (to > gap) out.append((const char*)sci_call(editor, SCI_GETRANGEPOINTER, (uptr_t)gap, to - gap),
                             (size_t)(to - gap));
}

void SUBISNOTEBUFFEREDIT(GtkWidget* editor, int type, intptr_t pos, intptr_t len) {
    if (!g_track.DOC || len <= 0 || !(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
    if (!is_sci(editor) || doc_of(editor) != g_track.DOC) return;
    size_t now = (size_t)sci_call(editor, SCI_GETLENGTH);
    bool insert = type & SC_MOD_INSERTTEXT;
    size_t before = insert ? now - (size_t)len : now + (size_t)len;
    // Every view of a document reports its edits: the second notice of one finds the length
    // already counted, and widening again changes nothing. Any other length means an edit went by
    // unseen.
    if (before != g_track.LENGTH && now != g_track.LENGTH) {
        SUBISFORGETDELTAS();
        return;
    }
    size_t removed = insert ? 0 : (size_t)len;
    widen(g_track.SINCESENT, (size_t)pos, before, removed);
    widen(g_track.SINCEBASE, (size_t)pos, before, removed);
    g_track.LENGTH = now;
}

bool FNISPLANDELTA(GtkWidget* editor, uint64_t tab, const std::string& path, int64_t dropped, TISDELTAPLAN& plan) {
    // The edits since a dropped text are still followed: the next whole text tells where it changed.
    if (g_track.SENTBASE < 0 && g_track.SENT == dropped) g_track.KEPT = false;
    if (!g_track.KEPT || !follows(editor, tab, path)) return false;
    size_t length = (size_t)sci_call(editor, SCI_GETLENGTH);
    if (length != g_track.LENGTH) return false;
    plan.SENT = delta_of(g_track.SINCESENT, length, g_track.SENT);
    plan.WIDE = g_track.SENTBASE >= 0 ? delta_of(g_track.SINCEBASE, length, g_track.SENTBASE) : TISTEXTDELTA();
    auto copy = [&](TISTEXTDELTA& d, const TISEDITSPAN& span) {
        SUBISAPPENDSCIRANGE(editor, d.BYTES, (sptr_t)d.HEAD, (sptr_t)new_end(span, d, length));
    };
    copy(plan.SENT, g_track.SINCESENT);
    if (plan.WIDE.BASE >= 0) copy(plan.WIDE, g_track.SINCEBASE);
    plan.LENGTH = length;
    return true;
}

int64_t G_IISDELTACOUNTS[4] = {0, 0, 0, 0};

void SUBISDELTASENT(const TISDELTAPLAN& plan, int64_t version, EDELTASENT how) {
    ++G_IISDELTACOUNTS[(int)how];
    if (how == EDELTASENT::INTOFULL) {
        g_track.SENTBASE = -1;
    } else if (how == EDELTASENT::SENT) {
        g_track.SENTBASE = g_track.SENT;
        g_track.SINCEBASE = g_track.SINCESENT;
    }  // WIDE: the request replaced still waiting was made against the same older text
    g_track.SENT = version;
    g_track.SINCESENT = TISEDITSPAN{plan.LENGTH};
}

bool FNISEDITSPAN(GtkWidget* editor, uint64_t tab, const std::string& path, size_t length, TISTEXTSPAN& span) {
    if (!follows(editor, tab, path) || length != g_track.LENGTH) return false;
    TISTEXTDELTA d = delta_of(g_track.SINCESENT, length, g_track.SENT);
    span.BASE = g_track.SENT;
    span.OLDSIZE = g_track.SINCESENT.BASELEN;
    span.HEAD = d.HEAD;
    span.NEWSTOP = new_end(g_track.SINCESENT, d, length);
    return true;
}

void SUBISFULLTEXTSENT(GtkWidget* editor, uint64_t tab, const std::string& path, int64_t version, size_t length) {
    g_track = TISDELTATRACK();
    if (!is_sci(editor) || !tab) return;
    g_track.DOC = doc_of(editor);
    g_track.TAB = tab;
    g_track.PATH = path;
    g_track.SENT = version;
    g_track.LENGTH = length;
    g_track.SINCESENT = TISEDITSPAN{length};
}

void SUBISFORGETDELTAS() { g_track = TISDELTATRACK(); }

namespace {
// A large buffer is copied for its parse a slice per main-loop turn: copied at once, megabytes of
// fresh pages would be faulted in within one iteration. A new request or an edit starts it over.
constexpr sptr_t kCopySlice = 256 << 10;
struct TBUFFERCOPY {
    GtkWidget* EDITOR{nullptr};  // a weak pointer
    uint64_t TAB{0};
    std::string PATH, TEXT;
    sptr_t LENGTH{0};
    guint SOURCE{0};
};
TBUFFERCOPY g_copy;
}  // namespace

bool FNISBUFFERCOPYING() { return g_copy.SOURCE != 0; }

void SUBISCANCELBUFFERCOPY() {
    if (g_copy.SOURCE) g_source_remove(g_copy.SOURCE);
    if (g_copy.EDITOR) g_object_remove_weak_pointer(G_OBJECT(g_copy.EDITOR), (gpointer*)&g_copy.EDITOR);
    g_copy = TBUFFERCOPY();
}

namespace {
gboolean FNIDLECOPYBUFFERSLICE(gpointer) {
    if (!g_copy.EDITOR) {
        g_copy.SOURCE = 0;
        SUBISCANCELBUFFERCOPY();
        return G_SOURCE_REMOVE;
    }
    ScintillaObject* sci = SCINTILLA(g_copy.EDITOR);
    sptr_t len = scintilla_send_message(sci, SCI_GETTEXTLENGTH, 0, 0);
    if (len != g_copy.LENGTH) {  // changed without an edit notice: from the start again
        g_copy.LENGTH = len;
        g_copy.TEXT.clear();
    }
    sptr_t from = (sptr_t)g_copy.TEXT.size(), to = std::min(len, from + kCopySlice);
    if (g_copy.TEXT.capacity() < (size_t)len) {
        if (from == 0) g_copy.TEXT = FNISTAKETEXTROOM((size_t)len);
        else g_copy.TEXT.reserve((size_t)len + (size_t)len / 32 + 256);
    }
    SUBISAPPENDSCIRANGE(g_copy.EDITOR, g_copy.TEXT, from, to);
    if (to < len) return G_SOURCE_CONTINUE;
    g_copy.SOURCE = 0;
    GtkWidget* editor = g_copy.EDITOR;
    uint64_t tab = g_copy.TAB;
    std::string path = std::move(g_copy.PATH), text = std::move(g_copy.TEXT);
    SUBISCANCELBUFFERCOPY();
    SUBISREQUESTKEPTPARSE(editor, tab, path, std::move(text));
    return G_SOURCE_REMOVE;
}
}  // namespace

void SUBISSTARTBUFFERCOPY(GtkWidget* editor, uint64_t tab, const std::string& path, sptr_t len) {
    g_copy.EDITOR = editor;
    g_copy.TAB = tab;
    g_object_add_weak_pointer(G_OBJECT(editor), (gpointer*)&g_copy.EDITOR);
    g_copy.PATH = path;
    g_copy.LENGTH = len;
    g_copy.SOURCE = g_idle_add(FNIDLECOPYBUFFERSLICE, nullptr);
}

std::string_view FNISSLIDINGVIEW(const TISSLIDINGTEXT& t) { return {t.STORE.data() + t.OFF, t.SIZE}; }

void SUBISSLIDINGADOPT(TISSLIDINGTEXT& t, std::string text) {
    t.SIZE = text.size();
    t.OFF = 0;
    t.STORE = std::move(text);
}

namespace {
// Where the text starts after an edit that adds grow bytes, when neither side has room for them:
// in the middle of the storage's spare room, made larger when little is left.
size_t make_room(TISSLIDINGTEXT& t, size_t grow) {
    std::string& s = t.STORE;
    if (s.size() < s.capacity()) s.resize(s.capacity());
    const size_t size = t.SIZE + grow;
    if (s.size() >= size + size / 64 + 64) return (s.size() - size) / 2;
    const size_t room = size / 16 + 8192;
    std::string bigger(size + room, '\0');
    std::memcpy(bigger.data() + room / 2, s.data() + t.OFF, t.SIZE);
    s.swap(bigger);
    t.OFF = room / 2;
    return room / 2;
}
}  // namespace

void SUBISSLIDINGREPLACE(TISSLIDINGTEXT& t, size_t at, size_t removed, std::string_view bytes) {
    const size_t head = at, tail = t.SIZE - at - removed, n = bytes.size();
    // The bytes before the edit move by the size change, or those after it do.
    size_t off = t.OFF;
    if (n > removed) {
        const size_t grow = n - removed;
        const bool front = t.OFF >= grow, back = t.STORE.size() - t.OFF - t.SIZE >= grow;
        if (front && (head <= tail || !back)) off = t.OFF - grow;
        else if (!back) off = make_room(t, grow);
    } else if (head < tail) {
        off = t.OFF + (removed - n);
    }
    char* p = t.STORE.data();
    const size_t from_tail = t.OFF + head + removed, to_tail = off + head + n;
    // Each side goes to where it ends up without writing over the other's bytes not yet moved.
    if (off > t.OFF) {
        if (to_tail != from_tail) std::memmove(p + to_tail, p + from_tail, tail);
        std::memmove(p + off, p + t.OFF, head);
    } else {
        if (off != t.OFF) std::memmove(p + off, p + t.OFF, head);
        if (to_tail != from_tail) std::memmove(p + to_tail, p + from_tail, tail);
    }
    if (n) std::memcpy(p + off + head, bytes.data(), n);
    t.OFF = off;
    t.SIZE = t.SIZE - removed + n;
}
