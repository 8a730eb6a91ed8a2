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

// Runs the disk tool's web command as a separate program and checks the site it leaves: four
// runtime files copied unchanged, a disk folder, and a disk.json naming that folder's files with
// their sizes. Each test first makes a demo disk in a TempDir, prepares a runtime folder, then
// calls RunWeb, which sets QUILVAN_WEB_RUNTIME through env so that the variable reaches that one
// run and not the test process. Results are judged by exit code, error text and the files left
// behind.
RunResult RunWeb(const std::filesystem::path& runtime, const std::filesystem::path& disk,
                 const std::filesystem::path& out) {
    return RunProgram("env", {"QUILVAN_WEB_RUNTIME=" + runtime.string(), QUILVAN_DISK_BINARY, "web",
                              disk.string(), out.string()});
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
    // modules[1] is deleted below, so a second module is needed for one to remain.
    ASSERT_GE(modules.size(), 2u);
    // A song's module that is missing stays missing; a file no one opens stays behind.
    const std::string missing = modules[1].fileName;
    std::filesystem::remove(dir / "disk" / missing);
    // The temporary stream closes at the end of the statement, so the text is written before the
    // tool runs.
    std::ofstream(dir / "disk" / "NOTES.TXT") << "not part of the disk";
    std::filesystem::create_directories(dir / "runtime");
    for (const char* f : {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        std::ofstream(dir / "runtime" / f) << "runtime file " << f;

    const RunResult r = RunWeb(dir / "runtime", dir / "disk", dir / "site");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* f : {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        EXPECT_EQ(Read(dir / "site" / f), Read(dir / "runtime" / f)) << f;
    std::set<std::string> expected{"QUILVAN.DAT", "disk.json"};
    for (const auto& m : modules)
        if (m.fileName != missing) expected.insert(m.fileName);
    // This file is expected on the site only if the demo disk has it.
    if (std::filesystem::exists(dir / "disk" / "QUILVAN.GDM")) expected.insert("QUILVAN.GDM");
    EXPECT_EQ(FilesIn(dir / "site" / "disk"), expected);
    EXPECT_EQ(Read(dir / "site" / "disk" / "QUILVAN.DAT"), Read(dir / "disk" / "QUILVAN.DAT"));
    // The list the page loads from: every file once with its size, nothing else.
    const std::string list = Read(dir / "site" / "disk" / "disk.json");
    for (const std::string& name : expected) {
        // The list does not name itself, though it lies in the same folder.
        if (name == "disk.json") continue;
        // An entry looks like ["QUILVAN.DAT", 1234], with the size taken from the source disk
        // rather than from the copy.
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
    // The foreign page must survive the refusal untouched, so its text is read again after the
    // exit code is checked.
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
    // A refused run must not leave even the output folder behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "site"));

    std::filesystem::create_directories(dir / "runtime");
    for (const char* f : {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        std::ofstream(dir / "runtime" / f) << f;
    // The empty folder now serves as the disk; the runtime is complete, so the data file is what
    // the run lacks.
    const RunResult noData = RunWeb(dir / "runtime", dir / "empty", dir / "site");
    EXPECT_EQ(noData.exitCode, 2);
    EXPECT_NE(noData.err.find("QUILVAN.DAT: cannot read"), std::string::npos) << noData.err;
}

}  // namespace
}  // namespace quilvan::test
