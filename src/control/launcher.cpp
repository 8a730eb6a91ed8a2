// What quilvan says when it is started in a window where there is no disk.
#include <unistd.h>

#include "control/options.h"
#include "platform/dos.h"

namespace quilvan {
namespace {

bool HasDisk(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / FindFileName(dir, "QUILVAN.DAT").name, ec);
}

std::string Quoted(const std::filesystem::path& p) {
    const std::string s = p.string();
    if (s.find_first_of(" '\"\\$`!*?;&|<>()") == std::string::npos) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string MissingDiskAdvice(const std::filesystem::path& dataDirectory,
                              const std::filesystem::path& executable,
                              const std::filesystem::path& installedDemo) {
    if (HasDisk(dataDirectory)) return {};
    std::error_code ec;
    std::filesystem::path where = std::filesystem::absolute(dataDirectory, ec).lexically_normal();
    if (where.has_parent_path() && where.filename().empty()) where = where.parent_path();
    std::string advice =
        "quilvan: no QUILVAN.DAT in " + (ec ? dataDirectory : where).string() + "\n";
    // A build tree keeps its demo disk beside the executables; an installed
    // quilvan finds it in the data directory it was built for.
    const std::filesystem::path beside = executable.parent_path() / "demo";
    const bool inBuildTree = !executable.empty() && HasDisk(beside);
    const std::filesystem::path demo = inBuildTree ? beside : installedDemo;
    const std::string command = inBuildTree ? Quoted(executable) : "quilvan";
    if (!HasDisk(demo)) {
        return advice +
               "No demo disk was found; make one and play it with:\n  quilvan-disk demo "
               "~/quilvan-demo && " +
               command + " --data ~/quilvan-demo\n";
    }
    advice += "The demo disk is in " + demo.string() + "; play it with:\n";
    // The musicdisk writes its temporary file beside its data file.
    if (::access(demo.c_str(), W_OK) == 0)
        return advice + "  " + command + " --data " + Quoted(demo) + "\n";
    return advice + "  cp -r " + Quoted(demo) + " ~/quilvan-demo && " + command +
           " --data ~/quilvan-demo\n";
}

}  // namespace quilvan
