// quilvan-disk web: the site a disk gets, from a runtime named by
// QUILVAN_WEB_RUNTIME (the browser tests run the real one).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "demo/disk.h"
#include "support/rig.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

RunResult RunWeb(const std::filesystem::path& runtime, const std::vector<std::filesystem::path>& disks,
                 const std::filesystem::path& out) {
    std::vector<std::string> args{"QUILVAN_WEB_RUNTIME=" + runtime.string(), QUILVAN_DISK_BINARY, "web"};
    for (const auto& d : disks) args.push_back(d.string());
    args.push_back(out.string());
    return RunProgram("env", args);
}
RunResult RunWeb(const std::filesystem::path& runtime, const std::filesystem::path& disk,
                 const std::filesystem::path& out) {
    return RunWeb(runtime, std::vector<std::filesystem::path>{disk}, out);
}

void FakeRuntime(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const char* f : {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        std::ofstream(dir / f) << "runtime file " << f << (std::string(f) == "index.html" ? " <title>Quilvan</title>" : "");
}

// The files of a site's disk other than the gzip copies beside them.
std::set<std::string> PlainFilesIn(const std::filesystem::path& dir) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() != ".gz") files.insert(e.path().filename().string());
    return files;
}

std::set<std::string> FilesIn(const std::filesystem::path& dir) {
    std::set<std::string> files;
    // Directory order is unspecified, so the names go into a set; subfolders are not entered.
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.insert(e.path().filename().string());
    return files;
}

std::string Read(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DiskWeb, ThePageTheRuntimeAndWhatTheMusicdiskOpens) {
    TempDir dir;
    ASSERT_EQ(RunDisk({"demo", (dir / "disk").string()}).exitCode, 0);
    const auto& modules = demo::TheDemoDisk().modules;
    ASSERT_GE(modules.size(), 2u);
    // A song's module that is missing stays missing; a file no one opens stays behind.
    const std::string missing = modules[1].fileName;
    std::filesystem::remove(dir / "disk" / missing);
    std::ofstream(dir / "disk" / "NOTES.TXT") << "not part of the disk";
    FakeRuntime(dir / "runtime");

    const RunResult r = RunWeb(dir / "runtime", dir / "disk", dir / "site");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* f : {"quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        EXPECT_EQ(Read(dir / "site" / f), Read(dir / "runtime" / f)) << f;
    // The page is the runtime's with the disk's name as its title.
    EXPECT_EQ(Read(dir / "site" / "index.html"), "runtime file index.html <title>disk</title>");
    // The snippet that embeds the player in another page.
    EXPECT_NE(r.out.find("<iframe src=\"SITE/index.html\""), std::string::npos) << r.out;
    std::set<std::string> expected{"QUILVAN.DAT", "disk.json"};
    for (const auto& m : modules)
        if (m.fileName != missing) expected.insert(m.fileName);
    if (std::filesystem::exists(dir / "disk" / "QUILVAN.GDM")) expected.insert("QUILVAN.GDM");
    EXPECT_EQ(PlainFilesIn(dir / "site" / "disk"), expected);
    EXPECT_EQ(Read(dir / "site" / "disk" / "QUILVAN.DAT"), Read(dir / "disk" / "QUILVAN.DAT"));
    // The list the page loads from: every file once with its size, nothing else.
    const std::string list = Read(dir / "site" / "disk" / "disk.json");
    for (const std::string& name : expected) {
        if (name == "disk.json") continue;
        const std::string entry = "[\"" + name + "\", " +
                                  std::to_string(std::filesystem::file_size(dir / "disk" / name)) + "]";
        EXPECT_NE(list.find(entry), std::string::npos) << entry << " in " << list;
    }
    EXPECT_EQ(list.find(missing), std::string::npos) << list;
    EXPECT_EQ(list.find("NOTES.TXT"), std::string::npos) << list;

    // Its own site again is written over; anything else is not.
    EXPECT_EQ(RunWeb(dir / "runtime", dir / "disk", dir / "site").exitCode, 0);
    std::filesystem::create_directories(dir / "mine");
    std::ofstream(dir / "mine" / "index.html") << "my own page";
    const RunResult foreign = RunWeb(dir / "runtime", dir / "disk", dir / "mine");
    EXPECT_EQ(foreign.exitCode, 2);
    EXPECT_NE(foreign.err.find("not empty"), std::string::npos) << foreign.err;
    EXPECT_EQ(Read(dir / "mine" / "index.html"), "my own page");
}

TEST(DiskWeb, NoRuntimeOrNoDataFileIsOneLineAndTwo) {
    TempDir dir;
    ASSERT_EQ(RunDisk({"demo", (dir / "disk").string()}).exitCode, 0);
    std::filesystem::create_directories(dir / "empty");
    const RunResult none = RunWeb(dir / "empty", dir / "disk", dir / "site");
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("no web runtime found"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "site"));

    FakeRuntime(dir / "runtime");
    const RunResult noData = RunWeb(dir / "runtime", dir / "empty", dir / "site");
    EXPECT_EQ(noData.exitCode, 2);
    EXPECT_NE(noData.err.find("QUILVAN.DAT: cannot read"), std::string::npos) << noData.err;
}

// The disk's files in any letter case, as the player finds them, and under
// the names they have; a second run over the site leaves nothing of the first.
TEST(DiskWeb, FilesInAnyCaseAndASiteMadeAgainHoldsOnlyTheNewDisk) {
    TempDir dir;
    {
        std::ofstream(dir / "case-probe") << "x";
        const bool folds = std::filesystem::exists(dir / "CASE-PROBE");
        std::filesystem::remove(dir / "case-probe");
        if (folds) GTEST_SKIP() << "the file system ignores letter case: no names in other cases to find";
    }
    ASSERT_EQ(RunDisk({"demo", (dir / "disk").string()}).exitCode, 0);
    FakeRuntime(dir / "runtime");
    ASSERT_EQ(RunWeb(dir / "runtime", dir / "disk", dir / "site").exitCode, 0);
    const auto& modules = demo::TheDemoDisk().modules;
    ASSERT_GE(modules.size(), 2u);
    const std::string gone = modules[0].fileName;
    ASSERT_TRUE(std::filesystem::exists(dir / "site" / "disk" / gone));

    // The same disk with its names in other cases, one module left out.
    std::filesystem::rename(dir / "disk" / "QUILVAN.DAT", dir / "disk" / "quilvan.dat");
    std::filesystem::rename(dir / "disk" / "QUILVAN.GDM", dir / "disk" / "Quilvan.Gdm");
    std::filesystem::remove(dir / "disk" / gone);
    std::set<std::string> expected{"quilvan.dat", "Quilvan.Gdm", "disk.json"};
    for (std::size_t i = 1; i < modules.size(); ++i) {
        std::string lower = modules[i].fileName;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::filesystem::rename(dir / "disk" / modules[i].fileName, dir / "disk" / lower);
        expected.insert(lower);
    }
    const RunResult r = RunWeb(dir / "runtime", dir / "disk", dir / "site");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(expected.size() - 1) + " files"), std::string::npos) << r.out;
    EXPECT_EQ(PlainFilesIn(dir / "site" / "disk"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "site" / "disk" / (gone + ".gz")));
    const std::string list = Read(dir / "site" / "disk" / "disk.json");
    EXPECT_NE(list.find("[\"quilvan.dat\", 718509]"), std::string::npos) << list;
    // Nothing of the building is left beside the site.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Several disks: each in its own directory with its title picture, an index
// page linking to the player for each, and every large file with a gzip copy.
TEST(DiskWeb, SeveralDisksOneSiteWithAnIndexAndGzipCopies) {
    TempDir dir;
    std::error_code ec;
    std::filesystem::create_directory(dir / "second <b>", ec);
    if (ec) GTEST_SKIP() << "no folder named with < and > can be made here: " << ec.message();
    std::filesystem::remove(dir / "second <b>");
    ASSERT_EQ(RunDisk({"demo", (dir / "first").string()}).exitCode, 0);
    ASSERT_EQ(RunDisk({"demo", (dir / "second <b>").string()}).exitCode, 0);
    FakeRuntime(dir / "runtime");
    // A runtime file large enough to be worth compressing.
    std::ofstream(dir / "runtime" / "quilvan.wasm") << std::string(100000, 'w');
    const RunResult r = RunWeb(dir / "runtime", {dir / "first", dir / "second <b>"}, dir / "site");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string index = Read(dir / "site" / "index.html");
    for (const char* name : {"first", "second--b-"}) {
        const std::string link = std::string("<a href=\"player.html?disk=") + name + "\">";
        EXPECT_NE(index.find(link), std::string::npos) << index;
        EXPECT_NE(index.find(std::string("<img src=\"") + name + "/title.png\""), std::string::npos) << index;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "site" / name / "disk.json")) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "site" / name / "title.png")) << name;
        EXPECT_NE(r.out.find(std::string("SITE/player.html?disk=") + name), std::string::npos) << r.out;
    }
    // The disk's name is text on the page, never markup.
    EXPECT_EQ(index.find("<b>"), std::string::npos) << index;
    EXPECT_EQ(Read(dir / "site" / "player.html"), Read(dir / "runtime" / "index.html"));
    // The title picture is the first 640x480 title, as a PNG.
    EXPECT_EQ(Read(dir / "site" / "first" / "title.png").substr(1, 3), "PNG");
    // Gzip copies that unpack to the files they stand beside; none for small files.
    for (const auto& f : {dir / "site" / "quilvan.wasm", dir / "site" / "first" / "QUILVAN.DAT"}) {
        const RunResult gz = RunProgram("gzip", {"-dc", f.string() + ".gz"});
        EXPECT_EQ(gz.exitCode, 0) << f;
        EXPECT_TRUE(gz.out == Read(f)) << f;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "site" / "first" / "disk.json.gz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "site" / "quilvan.js.gz"));
    // The list names every disk file with a gzip copy, and the copy's size
    // (the page fetches the copy in its place), and no file without one.
    const std::string list = Read(dir / "site" / "first" / "disk.json");
    const auto gzipMap = list.substr(list.find("\"gzip\": {"));
    int copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "site" / "first")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".gz") {
            const std::string plain = name.substr(0, name.size() - 3);
            const std::string entry = "\"" + plain + "\": " + std::to_string(std::filesystem::file_size(e.path()));
            EXPECT_NE(gzipMap.find(entry), std::string::npos) << entry << " in " << list;
            ++copies;
        } else if (name != "disk.json" && name != "title.png" && !std::filesystem::exists(e.path().string() + ".gz")) {
            EXPECT_EQ(gzipMap.find("\"" + name + "\""), std::string::npos) << name << " in " << list;
        }
    }
    EXPECT_GE(copies, 1);
}

}  // namespace
}  // namespace quilvan::test
