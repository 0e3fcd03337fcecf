// Prints two ratios measured in the same run:
//  - indexing a CHM file of 20,000 keywords, against chmlib reading its ".hhk" unit and nothing more;
//  - finding a parameter tip's signatures with a header cache of about 30 MB, against a small one.
#include <chm_lib.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "codeintel/fb_intellisense_calltips.h"
#include "codeintel/help_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A CHM whose index names keywords like real manual entries; "" when chmcmd fails.
std::string BuildIndexChm(const std::string& dir, int entries) {
    // The number makes each keyword unique, and each fifth one carries an HTML entity: i = 8 gives
    // "Print8", i = 10 gives "Dim10 &amp; Co".
    static const char* const stems[] = {"Print", "Open", "Dim", "Type", "Declare", "Function", "Sub", "Select"};
    std::string hhk = "<HTML><BODY>\n<UL>\n";
    for (int i = 0; i < entries; ++i)
        hhk += std::string("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + stems[i % 8] +
               std::to_string(i) + (i % 5 ? "" : " &amp; Co") + "\"><param name=\"Local\" value=\"t.html\"></OBJECT>\n";
    hhk += "</UL>\n</BODY></HTML>\n";
    // The file names are relative, which works because chmcmd is started with dir as its working
    // directory.
    std::string hhp = "[OPTIONS]\nCompiled file=big.chm\nDefault topic=t.html\nIndex file=big.hhk\n\n[FILES]\nt.html\n";
    if (!g_file_set_contents((dir + "/big.hhk").c_str(), hhk.data(), (gssize)hhk.size(), nullptr) ||
        !g_file_set_contents((dir + "/big.hhp").c_str(), hhp.data(), (gssize)hhp.size(), nullptr) ||
        !g_file_set_contents((dir + "/t.html").c_str(), "<html></html>", -1, nullptr))
        return "";
    const char* argv[] = {"chmcmd", "--no-html-scan", "big.hhp", nullptr};
    // Starts as a failure; only a child that ran and exited with 0 leads to a path being returned.
    gint status = -1;
    if (!g_spawn_sync(dir.c_str(), (gchar**)argv, nullptr, (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr) ||
        status != 0)
        return "";
    return dir + "/big.chm";
}

// Called by chm_enumerate for each unit; total is the byte counter handed over by BareRead.
int BareUnit(chmFile* h, chmUnitInfo* ui, void* total) {
    size_t n = strlen(ui->path);
    // The length test comes first, since a path shorter than four characters would make the suffix
    // pointer start before the string. The suffix matches in either case.
    if (n < 4 || g_ascii_strcasecmp(ui->path + n - 4, ".hhk") != 0) return CHM_ENUMERATOR_CONTINUE;
    std::string buf(ui->length, '\0');
    *(LONGINT64*)total += chm_retrieve_object(h, ui, (unsigned char*)buf.data(), 0, (LONGINT64)ui->length);
    return CHM_ENUMERATOR_CONTINUE;
}

// Returns the average seconds per round, with opening and closing the file included. A file that
// cannot be opened, or rounds that read no bytes, give -1 instead of a meaninglessly small time.
double BareRead(const std::string& path, int rounds) {
    auto start = Clock::now();
    LONGINT64 total = 0;
    for (int r = 0; r < rounds; ++r) {
        chmFile* h = chm_open(path.c_str());
        if (!h) return -1;
        chm_enumerate(h, CHM_ENUMERATE_NORMAL, BareUnit, &total);
        chm_close(h);
    }
    return total > 0 ? Seconds(start) / rounds : -1;
}

// Rebuilds the index for the files registered in G_AHELPFILES, so main has to set the entry and
// the count first.
double Indexing(int rounds) {
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) SUBHELPREBUILDINDEX();
    return Seconds(start) / rounds;
}

// Header cache slot 0: declarations spread over visible headers, with a few overloads of one name.
void FillCache(int headers, int per_header) {
    // Held until the function returns, so the table, the set of visible headers and the ready flag
    // change together for other holders of the lock.
    THISLOCK lock;
    // The table and the visible set are both emptied, so the second fill replaces the first
    // instead of adding to it.
    SUBSYSCACHECLEAR(lock.HELD(), G_ASYSCACHES[0]);
    SUBVISITEDSETFREE(G_TVISIBLEHEADERSSET);
    for (int h = 0; h < headers; ++h) {
        std::string file = "/usr/include/freebasic/gtk/part" + std::to_string(h) + ".bi";
        FNVISITEDSETTESTANDADD(G_TVISIBLEHEADERSSET, file);
        for (int i = 0; i < per_header; ++i) {
            TFBSYMBOL s;
            // Only the first three entries of header 0 share the name that is looked up; others
            // look like gtk_widget_3_17. Small and large caches thus hold the same three matches,
            // and a difference in time comes from the cache size.
            s.NAME = h == 0 && i < 3 ? "gtk_widget_show" : "gtk_widget_" + std::to_string(h) + "_" + std::to_string(i);
            s.KIND = FBSYM_DECLARE;
            s.SIGNATURE = "(ByVal widget As GtkWidget Ptr, ByVal flags As Long, ByVal data As gpointer" +
                          std::string(i % 7 ? "" : ", ByVal more As Integer") + ")";
            s.TYPETEXT = i % 2 ? "Long" : "";
            s.FILEPATH = file;
            s.STARTLINE = s.ENDLINE = i + 1;
            SUBFBSYMBOLTABLEADD(&G_ASYSCACHES[0].SYMBOLS, s);
        }
    }
    G_BVISIBLEHEADERSREADY = true;
}

double Lookup(int rounds) {
    auto start = Clock::now();
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        // Taken anew in each round, so the cost of locking is part of a lookup's time.
        THISLOCK lock;
        found += FNISCOLLECTCALLSIGNATURES(lock.HELD(), 0, "", false, "gtk_widget_show", 1).size();
    }
    // Finding nothing gives -1, so a lookup that misses is not reported as a fast one.
    return found ? Seconds(start) / rounds : -1;
}

}  // namespace

int main() {
    gchar* home = g_dir_make_tmp("zunvar-bench-help-XXXXXX", nullptr);
    if (!home) return 1;
    // Set before the first help or code index call, so that paths built from HOME point into the
    // temporary directory and not at the user's own files.
    g_setenv("HOME", home, TRUE);
    std::string chm = BuildIndexChm(home, 20000);
    if (chm.empty()) {
        std::fprintf(stderr, "chmcmd could not build the CHM file (package fp-utils)\n");
        return 1;
    }
    G_AHELPFILES[0].FILEPATH = chm;
    G_IHELPFILECOUNT = 1;
    // An untimed first run, so one-time costs such as reading the file into the system's cache
    // stay out of the average.
    Indexing(1);
    // The declarators are evaluated from left to right: the bare read finishes before the indexing
    // starts.
    double bare = BareRead(chm, 20), ours = Indexing(20);
    std::printf("help index: %zu keywords, %.2f ms per file, chmlib bare read %.2f ms, ratio %.2f\n",
                G_AHELPINDEXES[0].KEYWORDS.size(), ours * 1e3, bare * 1e3, ours / bare);

    SUBINTELLISENSEINIT();
    // 1,000 declarations as the baseline; the same number of lookups follows each fill.
    FillCache(20, 50);
    double small = Lookup(20000);
    FillCache(1000, 200);  // 200,000 declarations, about 30 MB of symbol text and records
    double large = Lookup(20000);
    std::printf("call tip lookup: small cache %.2f us, large cache %.2f us, ratio %.2f\n", small * 1e6, large * 1e6,
                large / small);
    SUBINTELLISENSESHUTDOWN();
    SUBHELPSHUTDOWN();
    // The directory still holds the CHM and its sources, and g_rmdir removes only empty
    // directories. This runs after both shutdowns.
    gchar* argv[] = {(gchar*)"rm", (gchar*)"-rf", home, nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_free(home);
    return 0;
}
