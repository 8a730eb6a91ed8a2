#pragma once
// Where things are on this system, and the directory operations that the
// demo disk's copy is made with. POSIX systems in native_places.cpp, Windows
// in native_places_windows.cpp.

#include <filesystem>
#include <string>
#include <vector>

namespace quilvan::native {

// The words the program was started with, after its own name, in UTF-8. On
// Windows they are taken from the wide command line: argv there holds them
// in the ANSI code page, which has no letters for most of the world's names.
std::vector<std::string> CommandLineWords(int argc, char** argv);
// A path named by an environment variable, or empty when it is not set.
std::filesystem::path PathFromEnvironment(const char* name);

// The running program's own file (for what is installed beside it), or
// empty when it cannot be known.
std::filesystem::path ExecutablePath(const char* argv0);

// The user's own directory for what a program keeps but could make again,
// which holds quilvan's copy of the demo disk: $XDG_STATE_HOME or
// ~/.local/state (never where an installation puts its files, not even with
// the prefix ~/.local), and %LOCALAPPDATA% on Windows. Empty when there is none.
std::filesystem::path UserStateDirectory();
// What to set when UserStateDirectory() is empty, for the line that says so.
const char* UserStateDirectoryVariables();

// A new directory beside sibling, named after it with what and a random
// ending: 0 or an errno.
int MakeTemporaryDirectory(const std::filesystem::path& sibling, const char* what,
                           std::filesystem::path& made);
// from takes the name to, which must not exist (or be an empty directory
// where the system allows that): 0 or an errno (EEXIST or ENOTEMPTY when
// something is there).
int RenameDirectory(const std::filesystem::path& from, const std::filesystem::path& to);
// a and b swap names in one step: 0, or an errno where the file system
// cannot (the caller then moves them one after the other).
int ExchangeDirectories(const std::filesystem::path& a, const std::filesystem::path& b);
// 0 or an errno (ENOTEMPTY when something is left in it).
int RemoveEmptyDirectory(const std::filesystem::path& path);
// The name as the directory holds it, for a name that was found there: on a
// file system that ignores letter case (Windows) it may be spelt otherwise.
std::string StoredName(const std::filesystem::path& directory, const std::string& name);
// The directory's entries on the disk itself.
void SyncDirectory(const std::filesystem::path& path);

}  // namespace quilvan::native
