#include "platform/disk_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/native_file.h"

namespace quilvan {

DiskLock& DiskLock::operator=(DiskLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void DiskLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

DiskLock::Result DiskLock::Take(const std::filesystem::path& directory, std::string& error) {
    Release();
    // The directory, not the data file: the temporary file that players share
    // belongs to the directory, and a data file rebuilt in place (a new inode)
    // would carry no lock over.
    int fd;
    do fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Result::NoLock;
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int why = errno;
        ::close(fd);
        if (why != EWOULDBLOCK) return Result::NoLock;
        error = native::Utf8Of(directory / "") +
                ": this disk is already playing in another quilvan (one player at a time)";
        return Result::Busy;
    }
    fd_ = fd;
    return Result::Taken;
}

}  // namespace quilvan
