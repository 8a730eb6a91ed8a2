#include "platform/native_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quilvan::native {

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string Utf8Of(const std::filesystem::path& path) {
    return path.string();
}

int Open(const std::filesystem::path& path, int flags, int mode) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

void ClearNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

int Close(int fd) {
    return ::close(fd);
}

long Read(int fd, void* buffer, std::size_t n) {
    return ::read(fd, buffer, n);
}

long Write(int fd, const void* buffer, std::size_t n) {
    return ::write(fd, buffer, n);
}

long ReadAt(int fd, void* buffer, std::size_t n, std::int64_t pos) {
    return ::pread(fd, buffer, n, static_cast<off_t>(pos));
}

long WriteAt(int fd, const void* buffer, std::size_t n, std::int64_t pos) {
    return ::pwrite(fd, buffer, n, static_cast<off_t>(pos));
}

int Truncate(int fd, std::int64_t length) {
    int r;
    do r = ::ftruncate(fd, static_cast<off_t>(length));
    while (r != 0 && errno == EINTR);
    return r;
}

int Sync(int fd) {
    return ::fsync(fd);
}

namespace {

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
    if (S_ISFIFO(mode)) return Kind::Pipe;
    if (S_ISSOCK(mode)) return Kind::Socket;
    if (S_ISLNK(mode)) return Kind::Link;
    return Kind::Other;
}

}  // namespace

Kind KindOf(const std::filesystem::path& path, bool followLinks) {
    struct stat st {};
    const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return r == 0 ? KindOfMode(st.st_mode) : Kind::Missing;
}

Kind KindOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? KindOfMode(st.st_mode) : Kind::Missing;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Directory:
            return "a directory";
        case Kind::Device:
            return "a device";
        case Kind::Pipe:
            return "a pipe (FIFO)";
        case Kind::Socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

bool IdentityOf(const std::filesystem::path& path, Identity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool IdentityOf(int fd, Identity& id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

int NameCount(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int>(st.st_nlink) : 1;
}

std::int64_t SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

int ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

int SetMode(int fd, int mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

int Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    int r;
    do r = ::rename(from.c_str(), to.c_str());
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

int Remove(const std::filesystem::path& path) {
    int r;
    do r = ::unlink(path.c_str());
    while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

std::filesystem::path RealPath(const std::filesystem::path& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::filesystem::path out = real;
    std::free(real);
    return out;
}

bool SizeOf(int fd, std::int64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

static_assert(sizeof(sigset_t) <= sizeof(SignalMask));

void HoldEndSignals(SignalMask& saved) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved));
}

void ReleaseEndSignals(const SignalMask& saved) {
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved), nullptr);
}

namespace {

// Everything under the directory fd; a tree deeper than a scratch directory
// ever is is left as it is.
void RemoveInside(int fd, int depth) {
    if (depth > 24) return;
    alignas(8) char buffer[4096];
    for (;;) {
#ifdef __EMSCRIPTEN__
        // No scratch directory is ever made in the browser.
        (void)fd;
        const long n = 0;
#else
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
#endif
        if (n <= 0) return;
        bool removed = false;
        for (long at = 0; at < n;) {
            struct Entry {
                std::uint64_t ino;
                std::int64_t off;
                unsigned short reclen;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(buffer + at);
            at += e->reclen;
            const char* name = e->name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (::unlinkat(fd, name, 0) == 0) {
                removed = true;
                continue;
            }
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            RemoveInside(sub, depth + 1);
            ::close(sub);
            if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
        }
        // Entries went while the directory was read: read it again from the start.
        if (removed) ::lseek(fd, 0, SEEK_SET);
    }
}

}  // namespace

void RemoveInSignalHandler(const char* path, bool directory) {
    if (!directory) {
        ::unlink(path);
        return;
    }
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    RemoveInside(fd, 0);
    ::close(fd);
    ::rmdir(path);
}

void MarkAlive(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

bool RemoveIfAbandoned(const std::filesystem::path& path) {
    const int fd = Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {}, now {};
    const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &now) == 0 &&
                         now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                         ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

}  // namespace quilvan::native
