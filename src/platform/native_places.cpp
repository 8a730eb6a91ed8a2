#include "platform/native_places.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/native_file.h"

namespace quilvan::native {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::filesystem::path PathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
    const std::string name = argv0 ? argv0 : "";
    if (name.find('/') == std::string::npos) return {};
    return std::filesystem::absolute(name, ec);
}

std::filesystem::path UserStateDirectory() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) return {};
    return std::filesystem::path(h) / ".local" / "state";
}

const char* UserStateDirectoryVariables() {
    return "HOME or XDG_STATE_HOME";
}

int MakeTemporaryDirectory(const std::filesystem::path& sibling, const char* what,
                           std::filesystem::path& made) {
    std::string pattern =
        (sibling.parent_path() / ("." + sibling.filename().string() + "." + what + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return errno;
    made = pattern;
    return 0;
}

int RenameDirectory(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ExchangeDirectories(const std::filesystem::path& a, const std::filesystem::path& b) {
#ifdef __EMSCRIPTEN__
    // The browser's memory file system has no exchange (and no tool runs there).
    (void)a, (void)b;
    return ENOSYS;
#else
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#endif
}

int RemoveEmptyDirectory(const std::filesystem::path& path) {
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// A POSIX file system knows a name in one spelling only.
std::string StoredName(const std::filesystem::path&, const std::string& name) { return name; }

void SyncDirectory(const std::filesystem::path& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace quilvan::native
