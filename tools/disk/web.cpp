// web: a static web site that plays one or more disks in the browser: the
// page, the runtime built by scripts/build-web.sh, and each disk's files with
// a list of them for the page to load. With several disks, an index page
// shows each one's title picture and name, linking to its player.
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "archive/formats.h"
#include "archive/items.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "music/music.h"
#include "platform/dos.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/pcx.h"
#include "platform/png.h"

namespace quilvan::disk {

namespace fs = std::filesystem;

namespace {

const char* const kRuntimeFiles[] = {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"};
// Left in a site this command wrote, so that running it again may replace the site.
const char* const kSiteMark = ".quilvan-site";
// Files from this size on get a gzip copy beside them, for servers that send
// precompressed files (smaller ones gain too little to be worth a second file).
constexpr std::size_t kCompressFrom = 8 * 1024;

bool IsRuntime(const fs::path& dir) {
    std::error_code ec;
    for (const char* f : kRuntimeFiles)
        if (!fs::is_regular_file(dir / native::PathFromUtf8(f), ec)) return false;
    return true;
}

// A site this command wrote: its mark, or (written before there was one) the
// runtime beside a disk's list.
bool IsOurSite(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kSiteMark, ec) ||
           (IsRuntime(dir) && fs::is_regular_file(dir / "disk" / "disk.json", ec));
}

// The runtime installed beside quilvan-disk, else the one this build tree
// made (its web-runtime link, beside the tool). Both are found from the
// tool's own place, so an installed tree holds no path of the build's and
// may be moved.
fs::path FindRuntime(const fs::path& self) {
    if (fs::path env = native::PathFromEnvironment("QUILVAN_WEB_RUNTIME"); !env.empty()) return env;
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
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string HtmlText(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The gzip form of bytes (as gzip -9 makes it), or nothing when zlib fails.
std::optional<std::vector<std::uint8_t>> Gzipped(std::span<const std::uint8_t> bytes) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::vector<std::uint8_t> out(deflateBound(&z, bytes.size()) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

// One file of the site, and its gzip copy when it is large and gains: the
// copy's size, or 0 without one.
std::size_t WriteSiteFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    demo::WriteFileAtomically(path, bytes);
    if (bytes.size() < kCompressFrom) return 0;
    const auto gz = Gzipped(bytes);
    if (gz && gz->size() < bytes.size() - bytes.size() / 10) {
        fs::path gzPath = path;
        gzPath += ".gz";
        demo::WriteFileAtomically(gzPath, *gz);
        return gz->size();
    }
    return 0;
}

struct Disk {
    fs::path dir;
    std::string name;   // its directory on the site
    std::string title;  // what the page and the index call it
};

// The disk's directory's own name.
std::string TitleOf(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    std::string base = native::Utf8Of(p.filename());
    if (base.empty()) base = native::Utf8Of(p.parent_path().filename());
    return base.empty() ? "disk" : base;
}

// A title as a plain name of the site: letters, digits, '.', '_' and '-'
// (what the page accepts in its address).
std::string SiteNameOf(const std::string& title) {
    std::string out;
    for (const char c : title)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') ? c : '-';
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    if (out.empty()) out = "disk";
    return out;
}

// The title picture of the 640x480 interface (item 8) as a PNG, for the index.
bool WriteTitlePicture(const std::vector<std::uint8_t>& data, const fs::path& png) {
    const ArchiveItem& item = kArchiveItems[8];
    if (data.size() < static_cast<std::size_t>(item.offset + item.length)) return false;
    PcxImage pcx;
    std::string error;
    if (!DecodePcx(std::span(data).subspan(item.offset, item.length), pcx, error) || !pcx.hasPalette) return false;
    const Palette dac = PcxPaletteToDac(pcx.palette);
    RgbPalette rgb;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgb.colours[i][c] = Widen6(dac[3 * i + c]);
    return WriteIndexedPng(native::Utf8Of(png), pcx.width, pcx.height, pcx.pixels.data(), rgb).empty();
}

// One disk's files into site/name: what the musicdisk opens, found in any
// letter case as the player finds them. Gives the number of files.
int WriteDisk(const Disk& disk, const fs::path& site, const std::map<std::string, std::uintmax_t>& runtimeSizes,
              bool titlePicture) {
    std::string error;
    const FoundName dataName = FindFileName(disk.dir, "QUILVAN.DAT");
    const auto data = ReadWholeFile(disk.dir / native::PathFromUtf8(dataName.name), error);
    if (!data) throw std::runtime_error(native::Utf8Of(disk.dir / native::PathFromUtf8(dataName.name)) + ": cannot read: " + error);
    // The data file, the start-up module and the songs' modules: what the
    // musicdisk opens, in the order it needs them (the page fetches them so). A module that is not there stays missing on the site too.
    std::vector<std::string> names{"QUILVAN.DAT", "QUILVAN.GDM"};
    const ArchiveItem& textItem = kArchiveItems[kItemCount];
    if (textItem.kind == ItemKind::EntryText &&
        data->size() >= static_cast<std::size_t>(textItem.offset + textItem.length)) {
        const EntryText text =
            ParseEntryText(std::span<const std::uint8_t>(*data).subspan(textItem.offset, textItem.length));
        for (std::size_t i = 0; i < text.songs.size() && i < static_cast<std::size_t>(kMaxSongs); ++i)
            if (ModuleNameProblem(text.songs[i].module).empty()) names.push_back(text.songs[i].module);
    }
    const fs::path out = site / native::PathFromUtf8(disk.name);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) throw std::runtime_error(native::Utf8Of(out) + ": " + ec.message());
    std::string list = "{\"title\": " + JsonString(disk.title) + ", \"runtime\": {";
    bool first = true;
    for (const auto& [file, size] : runtimeSizes) {
        list += std::string(first ? "" : ", ") + JsonString(file) + ": " + std::to_string(size);
        first = false;
    }
    list += "}, \"files\": [";
    // The page fetches a file's gzip copy where there is one (and unpacks it
    // itself), so the disk goes packed over any server.
    std::string packed;
    std::set<std::string> seen;
    int count = 0;
    for (const std::string& wanted : names) {
        const std::string name = wanted == "QUILVAN.DAT" ? dataName.name : FindFileName(disk.dir, wanted).name;
        if (!seen.insert(name).second) continue;
        if (!fs::is_regular_file(disk.dir / native::PathFromUtf8(name), ec)) continue;
        const auto bytes = wanted == "QUILVAN.DAT"
                               ? data
                               : ReadWholeFile(disk.dir / native::PathFromUtf8(name), error, static_cast<std::size_t>(kMaxModuleBytes) + 1);
        if (!bytes) throw std::runtime_error(native::Utf8Of(disk.dir / native::PathFromUtf8(name)) + ": cannot read: " + error);
        if (const std::size_t gz = WriteSiteFile(out / native::PathFromUtf8(name), *bytes))
            packed += std::string(packed.empty() ? "" : ", ") + JsonString(name) + ": " + std::to_string(gz);
        list += std::string(count++ ? ", " : "") + "[" + JsonString(name) + ", " + std::to_string(bytes->size()) + "]";
    }
    list += "], \"gzip\": {" + packed + "}}\n";
    demo::WriteFileAtomically(out / "disk.json", Bytes(list));
    if (titlePicture && !WriteTitlePicture(*data, out / "title.png"))
        std::printf("%s: no title picture for the index (item 8 is no usable picture)\n",
                    Shown(disk.dir).c_str());
    return count;
}

std::string IndexPage(const std::vector<Disk>& disks) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Musicdisks</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>\n"
        "  body { margin: 0; padding: 16px; background: #000; color: #ddd; font: 16px sans-serif; }\n"
        "  ul { list-style: none; margin: 0; padding: 0; display: flex; flex-wrap: wrap; gap: 24px; }\n"
        "  a { color: #ddd; text-decoration: none; display: block; width: 320px; }\n"
        "  a:hover span, a:focus span { text-decoration: underline; }\n"
        "  img { display: block; width: 320px; height: 240px; image-rendering: pixelated; background: #111; }\n"
        "  span { display: block; margin-top: 6px; }\n"
        "</style>\n</head>\n<body>\n<ul>\n";
    for (const Disk& d : disks) {
        const std::string href = "player.html?disk=" + d.name;
        html += "<li><a href=\"" + HtmlText(href) + "\"><img src=\"" + HtmlText(d.name + "/title.png") +
                "\" alt=\"\" width=\"320\" height=\"240\"><span>" + HtmlText(d.title) + "</span></a></li>\n";
    }
    return html + "</ul>\n</body>\n</html>\n";
}

}  // namespace

int WebCommand(const std::vector<fs::path>& dirs, const fs::path& out, const fs::path& self) {
    std::error_code ec;
    for (const fs::path& dir : dirs)
        if (!fs::is_directory(dir, ec)) {
            Fail(native::Utf8Of(dir) + ": not a directory");
            return kFailed;
        }
    const fs::path runtime = FindRuntime(self);
    if (runtime.empty() || !IsRuntime(runtime)) {
        Fail("no web runtime found: build it with scripts/build-web.sh (or name it in QUILVAN_WEB_RUNTIME)");
        return kFailed;
    }
    // Only an empty directory, or a site this command wrote before, is replaced.
    bool replace = false;
    if (fs::exists(fs::symlink_status(out, ec))) {
        if (!fs::is_directory(fs::symlink_status(out, ec))) {
            Fail(native::Utf8Of(out) + ": exists and is not a directory");
            return kFailed;
        }
        if (!fs::is_empty(out, ec) && !IsOurSite(out)) {
            Fail(native::Utf8Of(out) + ": not empty and not a site of quilvan-disk web; give a new directory");
            return kFailed;
        }
        replace = true;
    }

    std::vector<Disk> disks;
    std::set<std::string> taken{"index.html", "player.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"};
    for (const fs::path& dir : dirs) {
        Disk d;
        d.dir = dir;
        d.title = TitleOf(dir);
        if (dirs.size() == 1) {
            d.name = "disk";
        } else {
            const std::string plain = SiteNameOf(d.title);
            d.name = plain;
            for (int n = 2; taken.count(d.name); ++n) d.name = plain + "-" + std::to_string(n);
        }
        taken.insert(d.name);
        disks.push_back(d);
    }

    // The site is made beside its place under a hidden name (removed on a
    // failure or a signal) and put there in one step: a failure leaves the
    // old site (or none) as it was, and a site made again holds nothing of
    // the one before.
    int total = 0;
    try {
        StagedDirectory staged(out);
        const fs::path building = staged.path();
        std::map<std::string, std::uintmax_t> sizes;
        std::string error;
        for (const char* f : kRuntimeFiles) {
            const auto bytes = ReadWholeFile(runtime / native::PathFromUtf8(f), error, std::size_t(64) << 20);
            if (!bytes) throw std::runtime_error(native::Utf8Of(runtime / native::PathFromUtf8(f)) + ": cannot read: " + error);
            if (std::string(f) == "quilvan.js" || std::string(f) == "quilvan.wasm") sizes[f] = bytes->size();
            if (std::string(f) == "index.html") {
                // The player's page carries the disk's name as its title (one
                // disk), or is the player beside the index (several).
                std::string page(bytes->begin(), bytes->end());
                if (disks.size() == 1) {
                    const std::size_t at = page.find("<title>Quilvan</title>");
                    if (at != std::string::npos)
                        page.replace(at, 22, "<title>" + HtmlText(disks[0].title) + "</title>");
                    WriteSiteFile(building / "index.html", Bytes(page));
                } else {
                    WriteSiteFile(building / "player.html", Bytes(page));
                }
                continue;
            }
            WriteSiteFile(building / native::PathFromUtf8(f), *bytes);
        }
        for (const Disk& d : disks) total += WriteDisk(d, building, sizes, disks.size() > 1);
        if (disks.size() > 1) WriteSiteFile(building / "index.html", Bytes(IndexPage(disks)));
        demo::WriteFileAtomically(building / kSiteMark, Bytes("made by quilvan-disk web\n"));

        if (!replace || fs::is_empty(out, ec)) {
            std::vector<fs::path> inputs;
            for (const Disk& d : disks)
                for (const fs::path& f : FilesIn(d.dir)) inputs.push_back(f);
            staged.Commit(inputs);
        } else {
            // A site of ours is replaced whole: the old one steps aside, the
            // new one takes its name, the old one goes.
            fs::path parent = out.parent_path();
            if (parent.empty()) parent = ".";
            const fs::path old = parent / native::PathFromUtf8("." + native::Utf8Of(building.filename()) + ".old");
            fs::rename(out, old, ec);
            if (ec) throw std::runtime_error(native::Utf8Of(out) + ": cannot be replaced: " + ec.message());
            fs::rename(building, out, ec);
            if (ec) {
                fs::rename(old, out);
                throw std::runtime_error(native::Utf8Of(out) + ": cannot be written: " + ec.message());
            }
            fs::remove_all(old, ec);
        }
    } catch (const std::exception& e) {
        Fail(e.what());
        return kFailed;
    }

    std::string what;
    for (const Disk& d : disks) what += (what.empty() ? "" : ", ") + Shown(d.dir);
    std::printf("%s: a web site for %s, %d files (open %s through a web server)\n", Shown(out).c_str(),
                what.c_str(), total, disks.size() > 1 ? "index.html, the list of disks," : "index.html");
    // 960x720 is the picture at 1.5 times; the page's bar takes 32 more.
    std::printf("to embed it in another page (SITE: the address where %s is served):\n", Shown(out).c_str());
    for (const Disk& d : disks) {
        const std::string src = disks.size() > 1 ? "SITE/player.html?disk=" + d.name : std::string("SITE/index.html");
        std::printf("  <iframe src=\"%s\" width=\"960\" height=\"752\" title=\"%s\" allow=\"autoplay; fullscreen\" "
                    "allowfullscreen style=\"border: 0\"></iframe>\n",
                    HtmlText(src).c_str(), HtmlText(d.title).c_str());
    }
    return kOk;
}

}  // namespace quilvan::disk
