/*
 * Builds the list of paths that make up a disk, taking the song modules from the information text
 * read straight out of the data file. DiskFiles looks each name up in the directory, and
 * EntryTextOf supplies the text, empty if the data file cannot be opened.
 */
#include "control/disk_files.h"

#include <cerrno>
#include <vector>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/items.h"
#include "music/music.h"
#include "platform/dos.h"
#include "platform/native_file.h"
#include "platform/safe_output.h"

namespace quilvan {

namespace {

std::vector<std::uint8_t> EntryTextOf(const std::filesystem::path& directory) {
    const ArchiveItem& item = kArchiveItems[19];
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(item.length));
    int why = 0;
    const std::filesystem::path data =
        ResolveInside(directory, directory / native::PathFromUtf8(FindFileName(directory, kDataFile).name), why);
    std::string error;
    const int fd = why == 0 ? OpenRegularFile(data, error) : -1;
    if (fd < 0) return {};
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A read may return less than asked: after 3000 of item 19's 3685 bytes, the next asks for
        // 685 at 714824 + 3000 = 717824.
        const long n = native::ReadAt(fd, bytes.data() + got, bytes.size() - got,
                                      item.offset + std::int64_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    native::Close(fd);
    // Drops the unread rest of the buffer, whose zero bytes would otherwise be parsed as text.
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::vector<std::pair<std::string, std::filesystem::path>> DiskFiles(
    const std::filesystem::path& directory) {
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    auto add = [&](const std::string& what, const std::string& name) {
        files.emplace_back(what, directory / native::PathFromUtf8(FindFileName(directory, name).name));
    };
    for (const char* name : {kDataFile, kTempFile, "QUILVAN.GDM"})
        add(std::string("the disk's ") + name, name);
    // Songs past kMaxSongs are listed too, since the parser keeps every one.
    for (const EntrySong& song : ParseEntryText(EntryTextOf(directory)).songs)
        if (ModuleNameProblem(song.module).empty())
            add("a song the disk's information text names (" + song.module + ")", song.module);
    return files;
}

}  // namespace quilvan
