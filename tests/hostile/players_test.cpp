// Several players started together on one disk: one plays, every other ends
// at once with one line, and the one that plays is not disturbed (its
// pictures come out exactly as those of a player alone on the disk).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "support/hostile.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Player {
    pid_t pid = -1;
    TempDir dir;  // its working directory: its screenshots land here
    int code = -1;
    double seconds = 0;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Starts every player at the same moment: each child waits on a pipe until
// the parent closes it, then runs quilvan headless on the disk.
void StartTogether(std::vector<Player>& players, const std::vector<std::string>& args) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    for (Player& p : players) {
        const std::string out = (p.dir / "out").string(), err = (p.dir / "err").string();
        std::vector<std::string> argv = {QUILVAN_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        p.pid = ::fork();
        if (p.pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            if (::chdir(p.dir.path().c_str()) != 0) ::_exit(120);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0) ::_exit(121);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::alarm(60);
            ::execv(cargv[0], cargv.data());
            ::_exit(122);
        }
    }
    ::close(gate[0]);
    const Clock::time_point start = Clock::now();
    ::close(gate[1]);
    for (std::size_t left = players.size(); left > 0; --left) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        ASSERT_GT(pid, 0);
        for (Player& p : players)
            if (p.pid == pid) {
                p.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                p.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                p.out = Slurp(p.dir / "out");
                p.err = Slurp(p.dir / "err");
            }
    }
}

std::map<std::string, std::vector<std::uint8_t>> Shots(const fs::path& dir) {
    std::map<std::string, std::vector<std::uint8_t>> shots;
    for (const auto& f : fs::directory_iterator(dir))
        if (f.path().extension() == ".png") shots[f.path().filename().string()] = ReadFile(f.path());
    return shots;
}

TEST(Players, FourStartedTogetherOnOneDisk) {
    TempDir disk;
    WriteDemo(disk.path());
    // The 640x480 tour; for the players together with a longer stay in the
    // plasma after its screenshot (half a second of real time, many seconds
    // under the sanitizers), so that the player who gets the disk still plays
    // while the others, however late the machine starts them, try their luck.
    const std::string shortTour = std::string(QUILVAN_SOURCE_DIR) + "/examples/tour-640x480.txt";
    std::string tour = Slurp(shortTour);
    const std::string plasma = "shot hires-8-plasma.png\n";
    ASSERT_NE(tour.find(plasma), std::string::npos);
    tour.insert(tour.find(plasma) + plasma.size(), "wait 5000\n");
    TempDir scripts;
    WriteFile(scripts / "tour.txt", std::vector<std::uint8_t>(tour.begin(), tour.end()));
    const std::vector<std::string> args = {"--headless", "--data", disk.path().string(), "--script",
                                           (scripts / "tour.txt").string()};
    // What a player alone on the disk shows (the same screenshots).
    std::vector<Player> alone(1);
    StartTogether(alone, {"--headless", "--data", disk.path().string(), "--script", shortTour});
    ASSERT_EQ(alone[0].code, 0) << alone[0].err;
    const auto expected = Shots(alone[0].dir.path());
    ASSERT_EQ(expected.size(), 9u);
    const Tree before = ReadTree(disk.path());

    std::vector<Player> players(4);
    StartTogether(players, args);
    const std::string busy = "quilvan: " + (disk.path() / "").string() +
                             ": this disk is already playing in another quilvan (one player at a "
                             "time)\n";
    // The refused ones end at once: within a second, or on a machine so busy
    // that the tour itself crawls, within a tenth of the tour's time.
    double atOnce = 1.0;
    for (const Player& p : players)
        if (p.code == 0) atOnce = std::max(atOnce, p.seconds / 10);
    int played = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const Player& p = players[i];
        SCOPED_TRACE("player " + std::to_string(i + 1));
        if (p.code == 0) {
            ++played;
            EXPECT_EQ(p.err, "");
            EXPECT_TRUE(Shots(p.dir.path()) == expected) << "a picture differs from a lone player's";
        } else {
            EXPECT_EQ(p.code, kExitMachineStopped);
            EXPECT_EQ(p.err, busy);
            EXPECT_EQ(p.out, "") << "the refused player showed something";
            EXPECT_LT(p.seconds, atOnce);
            EXPECT_TRUE(Shots(p.dir.path()).empty());
        }
    }
    EXPECT_EQ(played, 1);
    EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
}

// The lock is the kernel's: a player killed outright leaves the disk free.
TEST(Players, AKilledPlayerLeavesTheDiskFree) {
    TempDir disk;
    WriteDemo(disk.path());
    // Someone else holds the disk, as a playing quilvan would.
    {
        const int fd = ::open(disk.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const RunResult r = RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"},
                                              "", Limits{});
        EXPECT_EQ(r.exitCode, kExitMachineStopped);
        EXPECT_NE(r.err.find("this disk is already playing"), std::string::npos) << r.err;
        ::close(fd);
    }
    // Killed by its alarm while it plays on for ever; the next one plays.
    const RunResult killed =
        RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"},
                          "idle\nkey 4\nwait 1000000\n", Limits{.seconds = 1});
    EXPECT_EQ(killed.exitCode, 128 + SIGALRM) << killed.err;
    const RunResult next =
        RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"}, "idle\nkey 4\n",
                          Limits{});
    EXPECT_EQ(next.exitCode, kExitScriptEnded) << next.err;
}

}  // namespace
}  // namespace quilvan::test
