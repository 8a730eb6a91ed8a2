// Every link of the README and the guides leads somewhere: a file of the
// repository and, after a '#', a heading of that file, by the anchor name
// the repository's web view gives it.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the bytes as they are, so a CR at a line's end stays in the text and ProseLines has to
// drop it. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The anchor of a heading as the web view makes it: small letters, digits,
// '-' and '_' kept (and every byte of a non-ASCII letter), blanks become '-',
// everything else dropped.
std::string Slug(const std::string& heading) {
    std::string out;
    // Unsigned, since a plain char may be negative: the test against 0x80 would then miss
    // non-ASCII bytes, and isalnum must not get such a value. "Keys, mice & more" becomes
    // "keys-mice--more": the comma and the & go, and the blanks on both sides of the & each leave
    // a '-'.
    for (unsigned char c : heading) {
        if (c >= 0x80 || std::isalnum(c) || c == '-' || c == '_')
            out += static_cast<char>(c >= 0x80 ? c : std::tolower(c));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

// The lines of a Markdown text that are prose: fenced and indented code left out.
std::vector<std::string> ProseLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool fenced = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind at position 0 tests for a prefix, so an opening fence with a language name after
        // it counts as well.
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

std::set<std::string> Anchors(const std::string& text) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    for (const std::string& line : ProseLines(text)) {
        std::size_t level = 0;
        while (level < line.size() && line[level] == '#') ++level;
        // A heading is one to six '#' and then a blank; "#tag" gives no anchor.
        if (level == 0 || level > 6 || level >= line.size() || line[level] != ' ') continue;
        std::string slug = Slug(line.substr(level + 1));
        // Repeated headings are numbered from the second on: n is 0 for the first "Notes", which
        // stays "notes", and 1 for the next, which becomes "notes-1".
        const int n = seen[slug]++;
        anchors.insert(n == 0 ? slug : slug + "-" + std::to_string(n));
    }
    return anchors;
}

// The targets of the inline links and pictures of a line, outside code spans.
std::vector<std::string> Targets(const std::string& line) {
    std::vector<std::string> out;
    bool code = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '`') code = !code;
        if (code || line[i] != ']' || i + 1 >= line.size() || line[i + 1] != '(') continue;
        const std::size_t end = line.find(')', i + 2);
        if (end == std::string::npos) break;
        std::string target = line.substr(i + 2, end - i - 2);
        const std::size_t blank = target.find(' ');  // a title after the address
        if (blank != std::string::npos) target.resize(blank);
        out.push_back(target);
        // Goes on after the ')', so a picture used as a link's text gives two targets, its own and
        // then the link's.
        i = end;
    }
    return out;
}

// Every link of FILE that leads nowhere, one line each; `root` bounds where
// a link may lead.
std::vector<std::string> BrokenLinks(const fs::path& file, const fs::path& root) {
    std::vector<std::string> broken;
    const std::string text = ReadText(file);
    for (const std::string& line : ProseLines(text)) {
        for (const std::string& target : Targets(line)) {
            // Web and mail addresses are passed over, so the check needs no network.
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
            const std::size_t hash = target.find('#');
            const std::string path = target.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
            // A bare "#heading" means the file itself; other paths start from the file's own
            // folder. Without the folding, docs/../../x.md would begin with docs and pass as
            // inside root.
            const fs::path to = path.empty() ? file : (file.parent_path() / path).lexically_normal();
            const std::string why = file.filename().string() + ": (" + target + ") ";
            const fs::path rel = to.lexically_relative(root);
            // Tested before existence, since a file outside root may well exist on this machine.
            // The test for an empty path comes first because begin() of one must not be
            // dereferenced.
            if (rel.empty() || *rel.begin() == "..") {
                broken.push_back(why + "leads out of the repository");
            } else if (!fs::exists(to)) {
                // Settled before the anchor: a missing file reads as empty text, and the report
                // would blame the heading instead.
                broken.push_back(why + "names a file that is not there");
            } else if (!anchor.empty() && !Anchors(ReadText(to)).count(anchor)) {
                broken.push_back(why + "names a heading that " + to.filename().string() + " lacks");
            }
        }
    }
    return broken;
}

class DocLinks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quilvan-links-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left; a folder that is not there
        // is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "docs");
        Write("docs/guide.md", "# The guide\n\n## Which disk plays\n\n## Keys, mice & more\n\n## Notes\n\n## Notes\n");
        Write("docs/picture.png", "not really a picture");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before BrokenLinks reads it. An earlier file of that name is replaced.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(DocLinks, TellsGoodLinksFromBrokenOnes) {
    struct Case {
        const char* line;
        bool broken;
    };
    const Case cases[] = {
        {"[guide](docs/guide.md)", false},
        {"[guide](docs/guide.md#which-disk-plays)", false},
        {"[keys](docs/guide.md#keys-mice--more)", false},
        {"[the second notes](docs/guide.md#notes-1)", false},
        {"![a picture](docs/picture.png)", false},
        {"[web](https://example.org/nowhere)", false},
        {"`[not a link](docs/missing.md)`", false},
        {"[top](#the-readme)", false},
        {"[missing file](docs/missing.md)", true},
        {"![missing picture](docs/screenshots/gone.png)", true},
        {"[missing heading](docs/guide.md#which-disk)", true},
        {"[a third notes](docs/guide.md#notes-2)", true},
        {"[missing here](#nowhere)", true},
        {"[outside](../elsewhere.md)", true},
    };
    for (const Case& c : cases) {
        // Each README holds a single link, so the count is 0 or 1; its heading is what
        // "#the-readme" finds.
        Write("README.md", std::string("# The README\n\nSee ") + c.line + ".\n");
        const std::vector<std::string> broken = BrokenLinks(dir_ / "README.md", dir_);
        EXPECT_EQ(broken.size(), c.broken ? 1u : 0u) << c.line << (broken.empty() ? "" : ": " + broken[0]);
    }
}

TEST_F(DocLinks, LooksPastCodeBlocks) {
    // The same missing target stands here three times, and only the one in prose may be reported:
    // a count of 1 shows that both kinds of code block were passed over.
    Write("README.md", "# R\n\n    [indented](docs/missing.md)\n\n```\n[fenced](docs/missing.md)\n```\n\n"
                       "Text [broken](docs/missing.md) and [good](docs/guide.md).\n");
    const std::vector<std::string> broken = BrokenLinks(dir_ / "README.md", dir_);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("(docs/missing.md) names a file that is not there"), std::string::npos) << broken[0];
}

TEST(Docs, EveryLinkOfTheReadmeAndTheGuidesLeadsSomewhere) {
    const fs::path root = QUILVAN_SOURCE_DIR;
    std::vector<fs::path> files = {root / "README.md", root / "FONTS.md"};
    // Takes the guides directly in docs; the iterator does not enter folders below it.
    for (const auto& e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") files.push_back(e.path());
    std::size_t links = 0;
    for (const fs::path& f : files) {
        for (const std::string& line : ProseLines(ReadText(f))) links += Targets(line).size();
        for (const std::string& b : BrokenLinks(f, root)) ADD_FAILURE() << b;
    }
    // A parser that found no links would pass anything.
    EXPECT_GT(links, 10u);
}

TEST(Docs, TheReadmeLinksEveryGuide) {
    const fs::path root = QUILVAN_SOURCE_DIR;
    std::set<std::string> linked;
    // Cutting the anchor off lets a link to a heading count as a link to its guide.
    for (const std::string& line : ProseLines(ReadText(root / "README.md")))
        for (const std::string& t : Targets(line)) linked.insert(t.substr(0, t.find('#')));
    for (const auto& e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") {
            EXPECT_TRUE(linked.count("docs/" + e.path().filename().string()))
                << "README.md has no link to docs/" << e.path().filename().string();
        }
}

}  // namespace
