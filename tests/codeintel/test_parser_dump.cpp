// The parser's whole table, compared line by line with dumps kept in data/: a fixture of the
// constructs it handles, and generated headers and a program parsed into one table. Set
// ZUNVAR_WRITE_PARSER_DUMPS=1 to write the dumps anew after a deliberate change.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/lexparse_common.h"
#include "parser_fixture.h"

namespace {

std::string DataPath(const std::string& name) {
    return std::string(ZUNVAR_SOURCE_DIR) + "/tests/codeintel/data/" + name;
}

// Every field of every record, the chains that link them, includes and With ranges, in order.
std::string Dump(const TFBSYMBOLTABLE& t) {
    std::ostringstream out;
    out << "symbols " << t.SYMBOLCOUNT << " capacity " << t.SYMBOLCAPACITY << " buckets " << t.BUCKETCOUNT << "\n";
    for (intptr_t i = 0; i < t.SYMBOLCOUNT; ++i) {
        const TFBSYMBOL& s = t.SYMBOLS[(size_t)i];
        out << i << " k" << s.KIND << " " << s.NAME << " | " << s.TYPETEXT << " | " << s.BASETYPE << " | "
            << s.SIGNATURE << " | " << s.OWNER << " | " << s.FILEPATH << " | " << s.STARTLINE << "-" << s.ENDLINE
            << " p" << (int)s.ISPRIVATE << " *" << (int)s.ISPOINTER << " next " << t.NAMECHAIN[(size_t)i] << " "
            << t.OWNERCHAIN[(size_t)i] << "\n";
    }
    for (size_t b = 0; b < t.NAMEBUCKETS.size(); ++b)
        if (t.NAMEBUCKETS[b] >= 0 || t.OWNERBUCKETS[b] >= 0)
            out << "bucket " << b << " " << t.NAMEBUCKETS[b] << " " << t.OWNERBUCKETS[b] << "\n";
    for (intptr_t i = 0; i < t.INCLUDECOUNT; ++i) out << "include " << t.INCLUDES[(size_t)i] << "\n";
    for (intptr_t i = 0; i < t.WITHCOUNT; ++i) {
        const TFBWITHRANGE& w = t.WITHRANGES[(size_t)i];
        out << "with " << w.TARGET << " | " << w.FILEPATH << " | " << w.STARTLINE << "-" << w.ENDLINE << "\n";
    }
    return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The first line that differs is shown with its number; then the counts.
void ExpectDump(const std::string& got, const std::string& name) {
    if (std::getenv("ZUNVAR_WRITE_PARSER_DUMPS")) {
        ASSERT_TRUE(WriteFile(DataPath(name), got));
        return;
    }
    std::vector<std::string> want = Lines(ReadFile(DataPath(name))), have = Lines(got);
    ASSERT_FALSE(want.empty()) << name << " is missing";
    for (size_t i = 0; i < want.size() && i < have.size(); ++i) ASSERT_EQ(want[i], have[i]) << name << ":" << i + 1;
    EXPECT_EQ(want.size(), have.size()) << name;
}

class ParserDump : public ParserTest {
protected:
    // The same table lexed as the parse goes and from a stream lexed whole beforehand.
    std::string ParseBothWays(const std::vector<std::pair<std::string, std::string>>& files) {
        TFBSYMBOLTABLE whole;
        for (const auto& [path, text] : files) {
            Parse(text, path);
            TFBTOKENSTREAM stream;
            SUBFBTOKENSTREAMINIT(&stream);
            SUBFBLEXBUFFER(text.data(), (intptr_t)text.size(), &stream, 1);
            SUBFBPARSETOKENSTREAM(&stream, path, &whole);
            SUBFBTOKENSTREAMFREE(&stream);
        }
        std::string dump = Dump(table_);
        EXPECT_EQ(dump, Dump(whole));
        return dump;
    }
};

}  // namespace

TEST_F(ParserDump, ConstructsFixture) {
    std::string src = ReadFile(DataPath("parser_constructs.bas")), crlf;
    ASSERT_FALSE(src.empty());
    for (const std::string& line : Lines(src)) crlf += line + "\r\n";
    ExpectDump(ParseBothWays({{"/p/constructs.bas", src}, {"/p/crlf.bas", crlf}}), "parser_constructs.dump");
}

TEST_F(ParserDump, GeneratedHeadersAndProgram) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i : {0, 7, 12}) files.push_back({"/inc/h" + std::to_string(i) + ".bi", BenchGenerateHeader(i, 6000)});
    files.push_back({"/p/main.bas", BenchGenerateSource(600, 3)});
    ExpectDump(ParseBothWays(files), "parser_generated.dump");
}
