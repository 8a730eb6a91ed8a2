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

namespace quilvan::disk {

constexpr int kOk = 0, kProblems = 1, kFailed = 2;

int ListCommand(const std::filesystem::path& file);
int VerifyCommand(const std::filesystem::path& dir);
int ExtractCommand(const std::filesystem::path& file, int item, const std::filesystem::path& out);
int ExportCommand(const std::filesystem::path& file, const std::filesystem::path& dir);
int BuildCommand(const std::filesystem::path& source, const std::filesystem::path& out);
int DemoCommand(const std::filesystem::path& dir);

// The most the tool reads of a data file or an item file: a whole data file
// and room to spare, so that one a little too long is still reported as such.
constexpr std::size_t kDataFileReadLimit = std::size_t(kArchiveSize) + (1 << 20);

// The whole file, or nullopt with the reason in error. Only a regular file is
// read (a FIFO or a device is refused without waiting), and no more of it
// than limit bytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::string& error,
                                                       std::size_t limit = kDataFileReadLimit);

// One line on standard error: "quilvan-disk: text", escaped for the terminal.
void Fail(const std::string& text);

// A name or finding as it may be printed: without terminal control codes.
std::string Shown(const std::filesystem::path& path);
std::string Shown(const std::string& text);

// The file extension an exported item gets (without the dot).
std::string ItemExtension(int item);

}  // namespace quilvan::disk
