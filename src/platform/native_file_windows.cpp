#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/native_file.h"
#include "platform/native_windows.h"

namespace quilvan::native {

int ErrnoOf(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
        default:
            return EINVAL;
    }
}

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Every sharing allowed, so that another program's reader never keeps a
// file of ours from being replaced or removed, nor ours one of theirs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle to look at what is at path, which may be a directory.
HANDLE Inspect(const std::filesystem::path& path, bool followLinks) {
    return ::CreateFileW(
        path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

Kind KindOfHandle(HANDLE h) {
    switch (::GetFileType(h)) {
        case FILE_TYPE_CHAR:
            return Kind::Device;
        case FILE_TYPE_PIPE:
            return Kind::Pipe;
        case FILE_TYPE_DISK:
            break;
        default:
            return Kind::Other;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return Kind::Other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::Link;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Directory;
    return Kind::Regular;
}

bool IdentityOfHandle(HANDLE h, Identity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info)) return false;
    id.volume = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return std::filesystem::path(std::move(wide));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr,
                          nullptr);
    return text;
}

int Open(const std::filesystem::path& path, int flags, int) {
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
        case O_WRONLY:
            access = GENERIC_WRITE;
            break;
        case O_RDWR:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            access = GENERIC_READ;
            break;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    // A directory opens too, for reading: the caller looks at what it got,
    // as it does on POSIX systems, and says it is a directory.
    const DWORD attributes =
        FILE_ATTRIBUTE_NORMAL | (access == GENERIC_READ ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    // Not inherited: the default security attributes give no child the handle.
    HANDLE h =
        ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h),
                                     _O_BINARY | (access == GENERIC_READ ? _O_RDONLY : 0));
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

void ClearNonBlocking(int) {}

int Close(int fd) {
    return ::_close(fd);
}

long Read(int fd, void* buffer, std::size_t n) {
    return ::_read(fd, buffer, n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n));
}

long Write(int fd, const void* buffer, std::size_t n) {
    return ::_write(fd, buffer, n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n));
}

// ReadFile and WriteFile at an offset move a synchronous handle's position:
// it is put back, as pread and pwrite leave it.
long ReadAt(int fd, void* buffer, std::size_t n, std::int64_t pos) {
    HANDLE h = HandleOf(fd);
    const __int64 was = ::_lseeki64(fd, 0, SEEK_CUR);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    DWORD got = 0;
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    const bool ok = ::ReadFile(h, buffer, want, &got, &at) || ::GetLastError() == ERROR_HANDLE_EOF;
    const DWORD error = ::GetLastError();
    if (was >= 0) ::_lseeki64(fd, was, SEEK_SET);
    if (!ok) {
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<long>(got);
}

long WriteAt(int fd, const void* buffer, std::size_t n, std::int64_t pos) {
    HANDLE h = HandleOf(fd);
    const __int64 was = ::_lseeki64(fd, 0, SEEK_CUR);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(pos);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    DWORD put = 0;
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    const bool ok = ::WriteFile(h, buffer, want, &put, &at);
    const DWORD error = ::GetLastError();
    if (was >= 0) ::_lseeki64(fd, was, SEEK_SET);
    if (!ok) {
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<long>(put);
}

int Truncate(int fd, std::int64_t length) {
    const int error = ::_chsize_s(fd, length);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int Sync(int fd) {
    if (::FlushFileBuffers(HandleOf(fd))) return 0;
    errno = ErrnoOf(::GetLastError());
    return -1;
}

Kind KindOf(const std::filesystem::path& path, bool followLinks) {
    HANDLE h = Inspect(path, followLinks);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME
                   ? Kind::Missing
                   : Kind::Other;
    }
    const Kind kind = KindOfHandle(h);
    ::CloseHandle(h);
    return kind;
}

Kind KindOf(int fd) {
    HANDLE h = HandleOf(fd);
    return h == INVALID_HANDLE_VALUE ? Kind::Missing : KindOfHandle(h);
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Directory:
            return "a directory";
        case Kind::Device:
            return "a device";
        case Kind::Pipe:
            return "a pipe";
        case Kind::Link:
            return "a link";
        default:
            return "not a regular file";
    }
}

bool IdentityOf(const std::filesystem::path& path, Identity& id) {
    HANDLE h = Inspect(path, true);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdentityOfHandle(h, id);
    ::CloseHandle(h);
    return ok;
}

bool IdentityOf(int fd, Identity& id) {
    return IdentityOfHandle(HandleOf(fd), id);
}

int NameCount(int fd) {
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(HandleOf(fd), &info) ? static_cast<int>(info.nNumberOfLinks)
                                                             : 1;
}

std::int64_t SizeOf(int fd) {
    LARGE_INTEGER size;
    return ::GetFileSizeEx(HandleOf(fd), &size) ? size.QuadPart : 0;
}

// Windows files take their permissions from the folder's access list; the
// POSIX bits have nothing to carry over.
int ModeOf(const std::filesystem::path& path) {
    return KindOf(path) == Kind::Missing ? -1 : 0666;
}

int SetMode(int, int) {
    return 0;
}

int Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return ErrnoOf(::GetLastError());
}

int Remove(const std::filesystem::path& path) {
    if (::DeleteFileW(path.c_str())) return 0;
    return ErrnoOf(::GetLastError());
}

void MarkAlive(int fd) {
    OVERLAPPED whole{};
    ::LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                 MAXDWORD, &whole);
}

// The user's own files only, as the folder's access list allows: a file
// that cannot be opened for deletion is not ours to remove.
bool RemoveIfAbandoned(const std::filesystem::path& path) {
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool removed = false;
    OVERLAPPED whole{};
    if (KindOfHandle(h) == Kind::Regular &&
        ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &whole)) {
        // Deleted through this very handle: the file looked at is the one removed.
        FILE_DISPOSITION_INFO disposition{TRUE};
        removed = ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
    }
    ::CloseHandle(h);
    return removed;
}

int ProcessId() {
    return static_cast<int>(::GetCurrentProcessId());
}

bool IsTerminal(int fd) {
    DWORD mode;
    return ::GetConsoleMode(HandleOf(fd), &mode) != 0;
}

std::filesystem::path RealPath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) {
        errno = ENOENT;
        return {};
    }
    return real;
}

bool SizeOf(int fd, std::int64_t& size) {
    size = SizeOf(fd);
    return true;
}

// Windows has no SIGINT, SIGTERM and SIGHUP to hold.
void HoldEndSignals(SignalMask&) {}
void ReleaseEndSignals(const SignalMask&) {}

// A console control handler runs on a thread of its own, not inside a
// signal: the path may be converted as anywhere else.
void RemoveInSignalHandler(const char* path, bool directory) {
    const std::filesystem::path wide = PathFromUtf8(path);
    if (directory) {
        std::error_code ec;
        std::filesystem::remove_all(wide, ec);
    } else {
        ::DeleteFileW(wide.c_str());
    }
}

}  // namespace quilvan::native
