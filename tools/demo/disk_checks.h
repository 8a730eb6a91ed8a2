#pragma once
// What the disk tool checks: each item against its format and its screen,
// the entry text against the reading rules of the musicdisk, and the modules
// against the player. Every finding is one line of text; no finding, no line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"

namespace quilvan::disk {

// "94,846"
std::string Grouped(long long value);

// "item 6 (main-screen backdrop, 640x480)"
std::string ItemName(int item);

// What is found in a disk, in two kinds. A problem makes a screen look
// wrong or the disk fail (a picture that does not decode, a palette missing
// or without the colours its screens take from it) and names the screen. A
// warning is something the player shows exactly as it always does, which
// the maker may not expect (a smaller picture, a long information line),
// and says what the player will do.
struct Findings {
    std::vector<std::string> problems;
    std::vector<std::string> warnings;
};

// The findings of one item's bytes (which must be the whole slot for the size checks).
Findings ReviewItem(int item, std::span<const std::uint8_t> bytes);
// Its problems alone.
std::vector<std::string> CheckItem(int item, std::span<const std::uint8_t> bytes);

// The findings of a palette for the screens drawn under it (the main-screen
// backdrop's serves the 640x480 menus): nothing for an item whose screens
// take no colours from it.
Findings ReviewPaletteNeeds(int item, const Palette& dac);

// The findings of an entry text, module names included; the module files are not looked at.
Findings ReviewEntryText(const EntryText& text);
std::vector<std::string> CheckEntryText(const EntryText& text);

// The problems of a module file in dir: present (in any letter case, as the
// musicdisk finds it), in a format the player plays, with channels in use;
// for a GDM, a panning map that marks the channels the player finds.
std::vector<std::string> CheckModule(const std::filesystem::path& dir, const std::string& name);

// The format of a module as the player names it ("Scream Tracker 3", ...), or
// "" when the player does not know it.
std::string ModuleFormat(std::span<const std::uint8_t> bytes);

// A module file as the musicdisk finds it in dir; nullopt with the problem.
std::optional<std::vector<std::uint8_t>> ReadModuleFile(const std::filesystem::path& dir,
                                                        const std::string& name,
                                                        std::string& problem);

// What a disk with this many songs shows that its maker may not want: menu
// rows off the 640x480 screen, labels under the 320x200 information window.
// The musicdisk plays such a disk as it is; these are warnings, not problems.
std::vector<std::string> MenuWarnings(const EntryText& text);

}  // namespace quilvan::disk
