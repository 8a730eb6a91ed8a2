// One player per disk on Windows: an exclusive lock (LockFileEx) on a lock
// file in the disk's directory. A directory cannot be locked there, and an
// exclusive share mode would also shut out the Explorer and virus scanners
// that merely look. The file goes when the last player lets go of it (it is
// opened to be deleted on close), and the lock goes with the player's
// process, however that ends.
#include <io.h>
#include <windows.h>

#include "platform/disk_lock.h"

#include "platform/native_file.h"

namespace quilvan {
namespace {

// Beside the musicdisk's own temporary file, named as scratch as that is.
constexpr const wchar_t* kLockFile = L"!LOCK!.TMP";

}  // namespace

DiskLock& DiskLock::operator=(DiskLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void DiskLock::Release() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
}

DiskLock::Result DiskLock::Take(const std::filesystem::path& directory, std::string& error) {
    Release();
    const std::filesystem::path lockFile = directory / kLockFile;
    HANDLE h =
        ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A player letting go deletes the file: a new one is made after that.
        if (::GetLastError() != ERROR_ACCESS_DENIED) return Result::NoLock;
        h = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Result::NoLock;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &whole)) {
        const DWORD why = ::GetLastError();
        ::CloseHandle(h);
        if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING) return Result::NoLock;
        error = native::Utf8Of(directory / "") +
                ": this disk is already playing in another quilvan (one player at a time)";
        return Result::Busy;
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd_ < 0) {
        ::CloseHandle(h);
        return Result::NoLock;
    }
    return Result::Taken;
}

}  // namespace quilvan
