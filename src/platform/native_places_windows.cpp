#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#include <shlobj.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/native_windows.h"

namespace quilvan::native {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> words;
    for (int i = 1; i < n; ++i) words.push_back(Utf8Of(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return words;
}

std::filesystem::path PathFromEnvironment(const char* name) {
    const wchar_t* value = ::_wgetenv(PathFromUtf8(name).c_str());
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path ExecutablePath(const char*) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        // Cut short: a longer path than MAX_PATH (the \\?\ form) needs more room.
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

std::filesystem::path UserStateDirectory() {
    // The folder a user's programs keep their data in, never roamed to other machines.
    PWSTR folder = nullptr;
    std::filesystem::path found;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK)
        found = folder;
    ::CoTaskMemFree(folder);
    if (!found.empty()) return found;
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    return local && local[0] ? std::filesystem::path(local) : std::filesystem::path();
}

const char* UserStateDirectoryVariables() {
    return "LOCALAPPDATA";
}

int MakeTemporaryDirectory(const std::filesystem::path& sibling, const char* what,
                           std::filesystem::path& made) {
    static std::mt19937_64 random{std::random_device{}() ^
                                  (std::uint64_t(::GetCurrentProcessId()) << 32) ^
                                  ::GetTickCount64()};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t n = random();
        std::string suffix;
        // Lower case and digits only: the names differ on a file system that ignores case.
        for (int i = 0; i < 8; ++i, n /= 36) suffix += kLetters[n % 36];
        const std::filesystem::path candidate =
            sibling.parent_path() /
            (L"." + sibling.filename().wstring() + L"." + PathFromUtf8(what).wstring() + L"-" +
             PathFromUtf8(suffix).wstring());
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            made = candidate;
            return 0;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return ErrnoOf(::GetLastError());
    }
    return EEXIST;
}

int RenameDirectory(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
    DWORD error = ::GetLastError();
    // POSIX's rename takes the place of an empty directory; Windows asks for it to go first.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
        error == ERROR_ACCESS_DENIED) {
        if (!::RemoveDirectoryW(to.c_str()))
            return ::GetLastError() == ERROR_DIR_NOT_EMPTY ? ENOTEMPTY : ErrnoOf(::GetLastError());
        if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return 0;
        error = ::GetLastError();
    }
    return ErrnoOf(error);
}

// Windows has no exchange of two names in one step.
int ExchangeDirectories(const std::filesystem::path&, const std::filesystem::path&) {
    return ENOSYS;
}

int RemoveEmptyDirectory(const std::filesystem::path& path) {
    if (::RemoveDirectoryW(path.c_str())) return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_DIR_NOT_EMPTY ? ENOTEMPTY : ErrnoOf(error);
}

std::string StoredName(const std::filesystem::path& directory, const std::string& name) {
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileW((directory / PathFromUtf8(name)).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return name;
    ::FindClose(h);
    try {
        const std::string stored = native::Utf8Of(std::filesystem::path(found.cFileName));
        // The same name in another case only, never another file (a short 8.3 alias).
        if (stored.size() != name.size()) return name;
        for (std::size_t i = 0; i < name.size(); ++i) {
            auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
            if (upper(stored[i]) != upper(name[i])) return name;
        }
        return stored;
    } catch (const std::exception&) {
        return name;
    }
}

// NTFS keeps its directory entries in its journal; there is nothing to flush.
void SyncDirectory(const std::filesystem::path&) {}

}  // namespace quilvan::native
