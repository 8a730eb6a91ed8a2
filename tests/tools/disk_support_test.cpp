// Support code for the disk-tool tests (a *_test.cpp so the test binary picks it up).
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tools/disk_support.h"

namespace quilvan::test {
namespace {
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

RunResult RunDisk(const std::vector<std::string>& args) {
    TempDir io;
    std::string cmd = Quote(QUILVAN_DISK_BINARY);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd +=
        " >" + Quote((io / "out").string()) + " 2>" + Quote((io / "err").string()) + " </dev/null";
    RunResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    return r;
}

}  // namespace quilvan::test
