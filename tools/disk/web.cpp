// web: a static web site that plays a disk in the browser: the page, the
// runtime built by scripts/build-web.sh, and the disk's files with a list of
// them for the page to load.
#include <cstdlib>
#include <fstream>
#include <set>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "music/music.h"
#include "disk/scratch.h"
#include "disk/tool.h"

namespace quilvan::disk {

namespace fs = std::filesystem;

namespace {

const char* const kRuntimeFiles[] = {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"};

bool IsRuntime(const fs::path& dir) {
    std::error_code ec;
    for (const char* f : kRuntimeFiles)
        if (!fs::is_regular_file(dir / f, ec)) return false;
    return true;
}

// The runtime installed beside quilvan-disk, else the one this build tree
// made (its web-runtime link, beside the tool). Both are found from the
// tool's own place, so an installed tree holds no path of the build's and
// may be moved.
fs::path FindRuntime(const fs::path& self) {
    if (const char* env = std::getenv("QUILVAN_WEB_RUNTIME"); env && *env) return env;
    std::vector<fs::path> places;
    if (!self.empty()) {
        places.push_back(self.parent_path().parent_path() / "share/quilvan/web");
        places.push_back(self.parent_path() / "web-runtime");
    }
    for (const fs::path& p : places)
        if (IsRuntime(p)) return p;
    return {};
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int WebCommand(const fs::path& dir, const fs::path& out, const fs::path& self) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        Fail(dir.string() + ": not a directory");
        return kFailed;
    }
    const fs::path runtime = FindRuntime(self);
    if (runtime.empty() || !IsRuntime(runtime)) {
        Fail("no web runtime found: build it with scripts/build-web.sh (or name it in QUILVAN_WEB_RUNTIME)");
        return kFailed;
    }
    // Only an empty directory, or a site this command wrote before, is written into.
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec)) {
            Fail(out.string() + ": exists and is not a directory");
            return kFailed;
        }
        const bool empty = fs::is_empty(out, ec);
        if (!empty && !(IsRuntime(out) && fs::is_regular_file(out / "disk" / "disk.json", ec))) {
            Fail(out.string() + ": not empty and not a site of quilvan-disk web; give a new directory");
            return kFailed;
        }
    }

    std::string error;
    const auto data = ReadWholeFile(dir / "QUILVAN.DAT", error);
    if (!data) {
        Fail((dir / "QUILVAN.DAT").string() + ": cannot read: " + error);
        return kFailed;
    }
    // The data file, the start-up module and the songs' modules: what the
    // musicdisk opens. A module that is not there stays missing on the site too.
    std::vector<std::string> names{"QUILVAN.DAT", "QUILVAN.GDM"};
    const ArchiveItem& textItem = kArchiveItems[kItemCount];
    if (textItem.kind == ItemKind::EntryText &&
        data->size() >= static_cast<std::size_t>(textItem.offset + textItem.length)) {
        const EntryText text =
            ParseEntryText(std::span<const std::uint8_t>(*data).subspan(textItem.offset, textItem.length));
        for (std::size_t i = 0; i < text.songs.size() && i < static_cast<std::size_t>(kMaxSongs); ++i)
            if (ModuleNameProblem(text.songs[i].module).empty()) names.push_back(text.songs[i].module);
    }

    try {
        StagedDirectory staged(out);
        const fs::path site = staged.path();
        fs::create_directories(site / "disk", ec);
        if (ec) throw std::runtime_error((out / "disk").string() + ": " + ec.message());
        for (const char* f : kRuntimeFiles) {
            const auto bytes = ReadWholeFile(runtime / f, error);
            if (!bytes) throw std::runtime_error((runtime / f).string() + ": cannot read: " + error);
            demo::WriteFileAtomically(site / f, *bytes);
        }
        std::string list = "{\"files\": [";
        std::set<std::string> seen;
        int count = 0;
        for (const std::string& name : names) {
            if (!seen.insert(name).second) continue;
            if (!fs::is_regular_file(dir / name, ec)) continue;
            const auto bytes = name == "QUILVAN.DAT" ? data : ReadWholeFile(dir / name, error);
            if (!bytes) throw std::runtime_error((dir / name).string() + ": cannot read: " + error);
            demo::WriteFileAtomically(site / "disk" / name, *bytes);
            list += std::string(count++ ? ", " : "") + "[" + JsonString(name) + ", " + std::to_string(bytes->size()) + "]";
        }
        list += "]}\n";
        demo::WriteFileAtomically(site / "disk" / "disk.json",
                                  std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
        staged.Commit(FilesIn(dir));
        std::printf("%s: a web site for %s, %d files (open index.html through a web server)\n",
                    out.string().c_str(), dir.string().c_str(), count);
    } catch (const std::runtime_error& e) {
        Fail(e.what());
        return kFailed;
    }
    return kOk;
}

}  // namespace quilvan::disk
