#include "platform/native_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quilvan::native {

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
    return ::ftruncate(fd, static_cast<off_t>(length));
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
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Remove(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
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
