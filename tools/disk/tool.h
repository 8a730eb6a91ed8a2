#pragma once
// The commands of quilvan-disk and what they share. Each command returns the
// exit code: 0 all well, 1 problems found, 2 something could not be read or
// written. Findings go to standard output, one line each, naming the file and
// the item; failures to read or write go to standard error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/items.h"
#include "platform/video_options.h"
#include "demo/disk_source.h"
#include "platform/safe_output.h"

namespace quilvan::disk {

constexpr int kOk = 0, kProblems = 1, kFailed = 2;

int ListCommand(const std::filesystem::path& file);
int VerifyCommand(const std::filesystem::path& dir);
int ExtractCommand(const std::filesystem::path& file, int item, const std::filesystem::path& out);
// PNGs of the pictures and the items that are no pictures; with raw, every item's bytes too.
int ExportCommand(const std::filesystem::path& file, const std::filesystem::path& dir,
                  bool raw = false);
int BuildCommand(const std::filesystem::path& source, const std::filesystem::path& out,
                 const demo::PictureOptions& options = {});
int DemoCommand(const std::filesystem::path& dir);
// One site for the disks in dirs (an index page when there are several).
// self: this executable, to find the web runtime installed beside it.
int WebCommand(const std::vector<std::filesystem::path>& dirs, const std::filesystem::path& out,
               const std::filesystem::path& self);
int NewCommand(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& songs);
// announce: say what was made and how to play it (not for a disk packed on the side).
int PackCommand(const std::filesystem::path& source, const std::filesystem::path& out,
                const demo::PictureOptions& options = {}, bool announce = true);
// The tour video of a disk: the shipped tours of both interfaces, one after
// the other, in one video file (its container by its name, as for --video).
int VideoCommand(const std::filesystem::path& disk, const std::filesystem::path& out,
                 const VideoOptions& options);
int PreviewCommand(const std::filesystem::path& disk, const std::filesystem::path& out,
                   bool overlay);

// Runs the musicdisk in-process on the headless host (a virtual clock, as
// fast as the machine goes) on a disk directory, with a script; its
// text-mode echo is kept off our standard output. Returns its exit code, or
// -1 with a malformed script (error says why).
int RunHeadless(const std::filesystem::path& disk, const std::string& scriptText,
                bool lowResolution, std::string& error);

// Packs src and shows the named screen of the disk again on every saved
// change (shots: written as numbered PNGs into that directory instead of a
// window). Runs until it is closed or stopped.
int WatchCommand(const std::filesystem::path& source, const std::string& screen,
                 const std::filesystem::path& shots, const demo::PictureOptions& options);

// The data file from a source folder: warnings and problems printed, one
// line each; returns the number of problems, or -1 when something could not
// be read (said on standard error).
int BuildData(const std::filesystem::path& source, const demo::PictureOptions& options,
              std::vector<std::uint8_t>& data);

// The most the tool reads of a data file or an item file: a whole data file
// and room to spare, so that one a little too long is still reported as such.
constexpr std::size_t kDataFileReadLimit = std::size_t(kArchiveSize) + (1 << 20);

// The whole file, or nullopt with the reason in error. Only a regular file is
// read (a FIFO or a device is refused without waiting), and no more of it
// than limit bytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::string& error,
                                                       std::size_t limit = kDataFileReadLimit);

// The regular files of a directory (the inputs of build and pack).
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir);

// Every problem line that build and pack print is also kept here, so that
// watch can show the first one; TakeProblems hands them over and forgets them.
void NoteProblem(const std::string& line);
std::vector<std::string> TakeProblems();

// One line on standard error: "quilvan-disk: text", escaped for the terminal.
void Fail(const std::string& text);

// The file extension an exported item gets (without the dot).
std::string ItemExtension(int item);

}  // namespace quilvan::disk
