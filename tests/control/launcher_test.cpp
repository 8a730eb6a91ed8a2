#include <gtest/gtest.h>
#include <unistd.h>

#include "control/options.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

void MakeDisk(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    WriteFile(dir / "QUILVAN.DAT", {0});
}

TEST(Launcher, NoAdviceWhenTheDiskIsThere) {
    TempDir d;
    MakeDisk(d.path());
    EXPECT_EQ(MissingDiskAdvice(d.path(), d / "bin" / "quilvan", d / "installed"), "");
}

TEST(Launcher, BuildTreeDemoBesideTheExecutableComesFirst) {
    TempDir d;
    MakeDisk(d / "build" / "demo");
    MakeDisk(d / "installed");
    std::filesystem::create_directories(d / "here");
    const std::string advice =
        MissingDiskAdvice(d / "here", d / "build" / "quilvan", d / "installed");
    EXPECT_NE(advice.find("no QUILVAN.DAT in " + (d / "here").string() + "\n"), std::string::npos)
        << advice;
    EXPECT_NE(advice.find("  " + (d / "build" / "quilvan").string() + " --data " +
                          (d / "build" / "demo").string() + "\n"),
              std::string::npos)
        << advice;
}

TEST(Launcher, InstalledDemoAndWhereNoneIsFound) {
    TempDir d;
    std::filesystem::create_directories(d / "here");
    // No demo at all: how to make one.
    std::string advice = MissingDiskAdvice(d / "here", d / "bin" / "quilvan", d / "installed");
    EXPECT_NE(advice.find("quilvan-disk demo ~/quilvan-demo && quilvan --data ~/quilvan-demo"),
              std::string::npos)
        << advice;
    MakeDisk(d / "installed");
    advice = MissingDiskAdvice(d / "here", d / "bin" / "quilvan", d / "installed");
    EXPECT_NE(advice.find("The demo disk is in " + (d / "installed").string()), std::string::npos)
        << advice;
    EXPECT_NE(advice.find("  quilvan --data " + (d / "installed").string() + "\n"),
              std::string::npos)
        << advice;
}

TEST(Launcher, ReadOnlyInstalledDemoIsPlayedFromACopy) {
    // The musicdisk writes its temporary file beside the data file.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir d;
    std::filesystem::create_directories(d / "here");
    MakeDisk(d / "installed");
    std::filesystem::permissions(d / "installed", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const std::string advice =
        MissingDiskAdvice(d / "here", d / "bin" / "quilvan", d / "installed");
    EXPECT_NE(advice.find("cp -r " + (d / "installed").string() +
                          " ~/quilvan-demo && quilvan --data ~/quilvan-demo"),
              std::string::npos)
        << advice;
}

TEST(Launcher, WindowRunWithoutDiskSaysWhereTheDemoIsAndOpensNothing) {
    TempDir empty;
    const RunResult r = RunQuilvan({}, "", empty.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "") << "the musicdisk did not start";
    EXPECT_NE(r.err.find("no QUILVAN.DAT in " + empty.path().string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--data"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quilvan::test
