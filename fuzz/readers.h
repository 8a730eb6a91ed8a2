#pragma once
// The readers of outside data that are fuzzed, each with the body that one
// input runs through and the seeds our own generators make for it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

namespace quilvan::fuzz {

struct Seed {
    std::string name;
    Bytes bytes;
};

struct Reader {
    const char* name;
    void (*run)(Input input);
    std::vector<Seed> (*seeds)();
    std::size_t maxLength;  // the longest input worth trying
};

// Every reader, in a fixed order.
std::span<const Reader> Readers();
// The reader of this name, or nullptr.
const Reader* FindReader(std::string_view name);

// The bodies and seed makers, one pair per *_fuzz.cpp.
void FuzzPcx(Input input);
std::vector<Seed> PcxSeeds();
void FuzzScreenImage(Input input);
std::vector<Seed> ScreenImageSeeds();
void FuzzEntryText(Input input);
std::vector<Seed> EntryTextSeeds();
void FuzzArchive(Input input);
std::vector<Seed> ArchiveSeeds();
void FuzzDriver(Input input);
std::vector<Seed> DriverSeeds();
void FuzzModule(Input input);
std::vector<Seed> ModuleSeeds();

}  // namespace quilvan::fuzz
