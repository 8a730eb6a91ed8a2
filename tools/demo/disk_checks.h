#pragma once
// What the disk tool checks: each item against its format and its screen,
// the entry text against the reading rules of the musicdisk, and the modules
// against the player. Every finding is one line of text; no finding, no line.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"

namespace quilvan::disk {

// "94,846"
std::string Grouped(long long value);

// "item 6 (main-screen backdrop, 640x480)"
std::string ItemName(int item);

// The problems of one item's bytes (which must be the whole slot for the size checks).
std::vector<std::string> CheckItem(int item, std::span<const std::uint8_t> bytes);

// The problems of an entry text, module names included; the module files are not looked at.
std::vector<std::string> CheckEntryText(const EntryText& text);

// The problems of a module file in dir: present under exactly that name,
// loads in the player, a GDM whose panning map marks the channels it uses.
std::vector<std::string> CheckModule(const std::filesystem::path& dir, const std::string& name);

}  // namespace quilvan::disk
