// verify: a whole musicdisk directory, as the musicdisk would use it.
#include <cstdio>
#include <set>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk_checks.h"
#include "disk/tool.h"
#include "music/music.h"
#include "platform/dos.h"
#include "platform/native_file.h"

namespace quilvan::disk {

// Checks a disk in one pass and reports as much as it can: only an unreadable directory or data
// file ends it early, with kFailed. The data file is held in memory and reviewed item by item, and
// the entry text parsed on the way decides which module files are checked after it. Problems are
// printed and counted as they turn up, and that count alone picks between kOk and kProblems;
// warnings are gathered and printed after them.
int VerifyCommand(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        Fail(native::Utf8Of(dir) + ": not a directory");
        return kFailed;
    }
    // Found as the musicdisk finds it: in any letter case.
    const std::filesystem::path data = dir / native::PathFromUtf8(FindFileName(dir, "QUILVAN.DAT").name);
    std::string error;
    const auto bytes = ReadWholeFile(data, error);
    if (!bytes) {
        Fail(native::Utf8Of(data) + ": cannot read: " + error);
        return kFailed;
    }
    int problems = 0;
    auto report = [&](const std::string& what, const std::string& problem) {
        std::printf("%s: %s\n", Shown(what).c_str(), Shown(problem).c_str());
        ++problems;
    };
    // A wrong size is one problem but does not end the check: the items that still fit are
    // reviewed below.
    if (bytes->size() != static_cast<std::size_t>(kArchiveSize))
        report(native::Utf8Of(data), Grouped(static_cast<long long>(bytes->size())) +
                                  " bytes, a data file has " + Grouped(kArchiveSize));
    // Not problems: the musicdisk plays such a disk, but its maker should know.
    std::vector<std::string> warnings;
    EntryText text;
    bool haveText = false;
    for (int i = 1; i <= kItemCount; ++i) {
        const ArchiveItem& it = kArchiveItems[i];
        const std::string where = native::Utf8Of(data) + ": " + ItemName(i);
        // Must come before the subspan, which has undefined behaviour past the end of the bytes.
        // An item at offset 100 with length 50 passes in a file of 150 bytes and is missing in one
        // of 149.
        if (bytes->size() < static_cast<std::size_t>(it.offset + it.length)) {
            report(where, "missing: the file ends before the item does");
            continue;
        }
        const auto item = std::span<const std::uint8_t>(*bytes).subspan(it.offset, it.length);
        const Findings found = ReviewItem(i, item);
        for (const std::string& p : found.problems) report(where, p);
        for (const std::string& w : found.warnings) warnings.push_back(where + ": warning: " + w);
        // Parsed even when the review found problems in it. If the file ends before this item,
        // haveText stays false, and only the start-up module is checked.
        if (it.kind == ItemKind::EntryText) {
            text = ParseEntryText(item);
            haveText = true;
        }
    }

    // The start-up module, then every song's module once, in menu order; the
    // songs the menu has no room for are never loaded.
    std::vector<std::pair<std::string, std::string>> modules{
        {"QUILVAN.GDM", "the start-up module"}};
    if (haveText)
        for (std::size_t i = 0; i < text.songs.size() && i < static_cast<std::size_t>(kMaxSongs);
             ++i)
            if (quilvan::ModuleNameProblem(text.songs[i].module).empty())
                modules.push_back({text.songs[i].module, "song " + std::to_string(i + 1)});
    std::set<std::string> seen;
    for (const auto& [name, use] : modules) {
        // The first use gives the label: a song that names QUILVAN.GDM again is skipped, and its
        // problems appear under "the start-up module".
        if (!seen.insert(name).second) continue;
        for (const std::string& p : CheckModule(dir, name))
            report(native::Utf8Of(dir / native::PathFromUtf8(name)) + " (" + use + ")", p);
    }
    if (haveText)
        for (const std::string& w : MenuWarnings(text))
            warnings.push_back(native::Utf8Of(data) + ": " + ItemName(19) + ": warning: " + w);
    for (const std::string& w : warnings) std::printf("%s\n", Shown(w).c_str());
    // Warnings do not count here, so a disk with two warnings and no problems still returns kOk,
    // with "(2 warnings)" at the end of its line.
    if (problems == 0) {
        std::printf("%s: an intact musicdisk: %s, %zu song%s, %zu modules%s\n", Shown(dir).c_str(),
                    "all 19 items in their formats", haveText ? text.songs.size() : 0,
                    haveText && text.songs.size() == 1 ? "" : "s", seen.size(),
                    warnings.empty() ? ""
                    : warnings.size() == 1 ? " (1 warning)"
                                           : (" (" + std::to_string(warnings.size()) + " warnings)").c_str());
        return kOk;
    }
    std::printf("%s: %d problem%s\n", Shown(dir).c_str(), problems, problems == 1 ? "" : "s");
    return kProblems;
}

}  // namespace quilvan::disk
