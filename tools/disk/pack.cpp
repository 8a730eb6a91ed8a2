// new, pack and demo: from a maker's songs to a source folder, and from a
// source folder to a directory the musicdisk plays.
#include <stdlib.h>

#include <cstdio>
#include <set>
#include <stdexcept>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_source.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "platform/native_file.h"
#include "platform/sound.h"
#include "music/music.h"

namespace quilvan::disk {
namespace {

namespace fs = std::filesystem;

// PackCommand sees to it that a disk it writes holds a module of this exact name, copying the
// first song to it if need be.
constexpr const char* kStartModule = "QUILVAN.GDM";

// The information lines of the songs cut back, longest lists first, until
// the text fits its slot.
int FitEntryText(std::vector<EntrySong>& songs) {
    // Returns -1 when nothing had to go, otherwise the number of lines left in the list cut last.
    // Each pass writes the whole text anew and measures it against the length of item 19, and the
    // songs are changed in place.
    const std::size_t slot = static_cast<std::size_t>(kArchiveItems[19].length);
    int cut = -1;
    for (;;) {
        if (WriteEntryText(songs).size() <= slot) return cut;
        std::size_t longest = 0;
        // Only a strictly longer list takes over, so the earlier song wins a tie. Line counts of
        // 6, 5 and 5 become 5, 5, 5, then 4, 5, 5, then 4, 4, 5: the lists are levelled instead of
        // one song losing everything.
        for (std::size_t i = 1; i < songs.size(); ++i)
            if (InfoLines(songs[i].info).size() > InfoLines(songs[longest].info).size())
                longest = i;
        std::string& info = songs[longest].info;
        const std::size_t last = info.rfind('#');
        // A list without a '#', or with its only one at the very start, cannot be cut further. As
        // it is the longest one, the cutting ends here whether or not the text fits yet.
        if (last == std::string::npos || last == 0) return cut;
        // Everything from the last '#' on is dropped: "one#two#three" has it at index 7 and
        // becomes "one#two".
        info.resize(last);
        cut = static_cast<int>(InfoLines(info).size());
    }
}


}  // namespace

// Checks every song before anything is written. A song that cannot be used is reported and
// counted, and the loop goes on so that one run shows all such problems; a file that cannot be
// read ends the command at once with kFailed.
int NewCommand(const fs::path& dir, const std::vector<fs::path>& songPaths) {
    std::vector<demo::SourceModule> modules;
    std::vector<EntrySong> songs;
    std::vector<std::string> formats;
    std::set<std::string> names;
    int problems = 0;
    if (songPaths.size() > static_cast<std::size_t>(kMaxSongs)) {
        std::printf("%zu songs: the menu holds %d\n", songPaths.size(), kMaxSongs);
        return kProblems;
    }
    for (const fs::path& p : songPaths) {
        std::string error;
        const auto bytes = ReadWholeFile(p, error, static_cast<std::size_t>(kMaxModuleBytes));
        if (!bytes) {
            Fail(native::Utf8Of(p) + ": cannot read: " + error);
            return kFailed;
        }
        const std::string name = native::Utf8Of(p.filename());
        const demo::ModuleFacts facts = demo::ReadModuleFacts(*bytes);
        if (!facts.error.empty()) {
            std::printf("%s: not a module the musicdisk plays: %s\n", Shown(p).c_str(),
                        facts.error.c_str());
            ++problems;
            continue;
        }
        if (!ModuleNameProblem(name).empty() || name.find(' ') != std::string::npos) {
            std::printf("%s: the musicdisk needs a file name without blanks\n", Shown(p).c_str());
            ++problems;
            continue;
        }
        // Two songs of one file name from different directories would land on the same file in the
        // folder. The name is entered only after the other checks, so a rejected song does not
        // block a good one of the same name.
        if (!names.insert(name).second) {
            std::printf("%s: a second song of this file name; rename one\n", Shown(p).c_str());
            ++problems;
            continue;
        }
        // The three lists grow together, so an index means the same song in each of them.
        modules.push_back({name, *bytes});
        songs.push_back(demo::SongFromModule(name, facts));
        formats.push_back(facts.format);
    }
    if (problems > 0) {
        std::printf("%s: not written, %d problem%s\n", Shown(dir).c_str(), problems,
                    problems == 1 ? "" : "s");
        return kProblems;
    }
    const int cut = FitEntryText(songs);
    try {
        std::error_code ec;
        // StagedDirectory would merge into a directory that already has files, so that case is
        // turned away here. The throw shares one handler with the failures of the writing below.
        if (fs::exists(dir, ec) && fs::is_directory(dir, ec) && !fs::is_empty(dir, ec))
            throw std::runtime_error(native::Utf8Of(dir) +
                                     ": is not empty; a new source folder is written only into "
                                     "an empty or new directory");
        // On an exception staged is destroyed before the handler runs and takes the half-written
        // folder with it; dir itself appears only through Commit.
        StagedDirectory staged(dir);
        demo::WriteSourceFolder(staged.path(), modules, songs, demo::MakerCredits(songs, formats));
        staged.Commit(songPaths);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    if (cut >= 0)
        std::printf(
            "%s: the longest information texts were cut to %d lines to fit the %s bytes "
            "of item 19\n",
            native::Utf8Of(dir / "19.txt").c_str(), cut, Grouped(kArchiveItems[19].length).c_str());
    std::printf(
        "%s: a source folder with %zu song%s; edit its pictures and 19.txt, then "
        "quilvan-disk pack %s OUT\n",
        Shown(dir).c_str(), songs.size(), songs.size() == 1 ? "" : "s", Shown(dir).c_str());
    return kOk;
}

// Checks the target, then gathers the data and modules in memory while counting problems; only a
// count of zero leads to any writing in out. kProblems means the source needs mending, kFailed
// that the target was refused or that reading or writing broke off.
int PackCommand(const fs::path& source, const fs::path& out, const demo::PictureOptions& options,
                bool announce) {
    std::error_code ec;
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec)) {
            Fail(native::Utf8Of(out) + ": not a directory");
            return kFailed;
        }
        // equivalent compares the directories themselves, so another spelling of the source folder
        // or a link to it is caught too.
        if (fs::exists(source, ec) && fs::equivalent(source, out, ec)) {
            Fail(native::Utf8Of(out) + ": the playable directory must not be the source folder");
            return kFailed;
        }
        // The data file is what marks a directory as an earlier disk. Packing over one replaces
        // files of the same name and leaves its other files where they are.
        if (!fs::is_empty(out, ec) && !fs::exists(out / kDataFile, ec)) {
            Fail(native::Utf8Of(out) + ": holds files but no " + std::string(kDataFile) +
                 "; pack writes into a new or empty directory, or over a disk it made");
            return kFailed;
        }
    }
    std::vector<std::uint8_t> data;
    int problems = BuildData(source, options, data);
    // A negative result ends the command. Otherwise it is the number of problems so far, and the
    // modules are still looked at so that one run reports theirs as well.
    if (problems < 0) return kFailed;
    const ArchiveItem& textItem = kArchiveItems[19];
    const EntryText text = ParseEntryText(
        std::span<const std::uint8_t>(data).subspan(textItem.offset, textItem.length));

    // The modules: every one the entry text names, and the start-up module.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> modules;
    std::set<std::string> seen;
    // Takes problems by reference, so each report adds to the count BuildData began.
    auto report = [&](const std::string& where, const std::string& what) {
        const std::string line = Shown(where) + ": " + Shown(what);
        std::printf("%s\n", line.c_str());
        NoteProblem(line);
        ++problems;
    };
    for (const EntrySong& s : text.songs) {
        const std::string where = native::Utf8Of(source / "19.txt") + ": line " +
                                  std::to_string(s.line) + ": \"" + s.module + "\"";
        // The order matters: a name with a problem never enters seen and is not reported here. A
        // module named by several songs is read and packed once, at its first mention.
        if (!ModuleNameProblem(s.module).empty() || !seen.insert(s.module).second) continue;
        std::string error;
        if (!fs::is_regular_file(source / native::PathFromUtf8(s.module), ec)) {
            report(where, "no such module in " + native::Utf8Of(source));
            continue;
        }
        const auto bytes =
            ReadWholeFile(source / native::PathFromUtf8(s.module), error, static_cast<std::size_t>(kMaxModuleBytes));
        if (!bytes) {
            Fail(native::Utf8Of(source / native::PathFromUtf8(s.module)) + ": cannot read: " + error);
            return kFailed;
        }
        const demo::ModuleFacts facts = demo::ReadModuleFacts(*bytes);
        if (!facts.error.empty()) {
            report(native::Utf8Of(source / native::PathFromUtf8(s.module)),
                   "not a module the musicdisk plays: " + facts.error);
            continue;
        }
        modules.push_back({s.module, *bytes});
    }
    std::string startFrom;
    // seen also holds modules that were named but failed their check. Those have raised problems
    // already, so no substitute is looked for.
    if (!seen.count(kStartModule)) {
        if (fs::is_regular_file(source / kStartModule, ec)) {
            startFrom = native::Utf8Of(source / kStartModule);
            std::string error;
            const auto bytes = ReadWholeFile(source / kStartModule, error,
                                             static_cast<std::size_t>(kMaxModuleBytes));
            if (!bytes) {
                Fail(startFrom + ": cannot read: " + error);
                return kFailed;
            }
            if (const demo::ModuleFacts f = demo::ReadModuleFacts(*bytes); !f.error.empty())
                report(startFrom, "not a module the musicdisk plays: " + f.error);
            else
                modules.push_back({kStartModule, *bytes});
        } else if (!modules.empty() && !text.songs.empty() &&
                   modules.front().first == text.songs.front().module) {
            // The first song doubles as the start module, but only if it was loaded: with A.GDM
            // missing and B.GDM good, the front of modules is B.GDM while the first song says
            // A.GDM, and this branch is not taken.
            startFrom = modules.front().first;
            // The braces build a full copy of the bytes before push_back runs, so a reallocation
            // of the vector cannot pull them away.
            modules.push_back({kStartModule, modules.front().second});
        } else if (problems == 0) {
            // Said only when nothing else was wrong, as a first song that failed its check has
            // been reported by then.
            report(native::Utf8Of(source / "19.txt"), "no song to start the disk with");
        }
    }
    if (problems > 0) {
        std::printf("%s: not packed, %d problem%s\n", Shown(out).c_str(), problems,
                    problems == 1 ? "" : "s");
        return kProblems;
    }
    try {
        // The files are first written beside out, so a failed write leaves an earlier disk as it
        // was.
        StagedDirectory staged(out);
        demo::WriteFileAtomically(staged.path() / kDataFile, data);
        for (const auto& [name, bytes] : modules) demo::WriteFileAtomically(staged.path() / native::PathFromUtf8(name), bytes);
        // Nothing is written over a file of the source folder.
        staged.Commit(FilesIn(source));
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    // A disk packed on the side (preview's scratch copy) is gone by the time
    // the user reads this: nothing is said about playing it.
    if (announce)
        std::printf("%s: a musicdisk of %zu song%s (%s starts it); play it with quilvan --data %s\n",
                    Shown(out).c_str(), text.songs.size(), text.songs.size() == 1 ? "" : "s",
                    Shown(startFrom.empty() ? std::string(kStartModule) : startFrom).c_str(),
                    Shown(out).c_str());
    return kOk;
}

int DemoCommand(const fs::path& dir) {
    // The demo disk takes the maker's own way: a source folder as `new`
    // writes it (with the welcome text written into the first song's
    // information, as a maker would), then `pack`.
    try {
        // Lives to the end of the try block, so the source is there for the whole of PackCommand
        // and is removed on each way out.
        ScratchDir scratch;
        const fs::path source = scratch.path() / "source";
        demo::WriteDemoSource(source);
        // The build's own output: what pack says is of no interest there.
        std::fflush(stdout);
        // PackCommand turns its own write failures into a code, which is passed on unchanged; the
        // handler below serves the scratch directory and the demo source.
        const int code = PackCommand(source, dir);
        if (code != kOk) return code;
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    return kOk;
}

}  // namespace quilvan::disk
