// Every fuzz target's body without libFuzzer: over the seeds our generators
// make, and over every input a fuzz run found a fault with, kept under
// tests/data/fuzz/<reader>/. A broken promise aborts the test, and so does
// an input that hangs (SIGALRM), long before the suite's own time limit.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "readers.h"

namespace quilvan::fuzz {
namespace {

constexpr unsigned kSecondsPerInput = 60;

// SIGALRM ends a hanging input; Windows has no alarm, and a hang there is
// ended by the time limit of the run under Wine (tests/windows/run.sh).
void Watchdog(unsigned seconds) {
#ifdef _WIN32
    (void)seconds;
#else
    ::alarm(seconds);
#endif
}

class FuzzReplay : public testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, SeedsAndKeptInputs) {
    const Reader* reader = FindReader(GetParam());
    ASSERT_NE(reader, nullptr);
    const std::vector<Seed> seeds = reader->seeds();
    EXPECT_FALSE(seeds.empty());
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        EXPECT_LE(seed.bytes.size(), reader->maxLength) << "a seed the fuzzer would cut";
        Watchdog(kSecondsPerInput);
        reader->run(seed.bytes);
        Watchdog(0);
    }
    const std::filesystem::path kept =
        std::filesystem::path(QUILVAN_SOURCE_DIR) / "tests" / "data" / "fuzz" / reader->name;
    if (!std::filesystem::is_directory(kept)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kept))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        Watchdog(kSecondsPerInput);
        reader->run(bytes);
        Watchdog(0);
    }
}

std::vector<std::string> ReaderNames() {
    std::vector<std::string> names;
    for (const Reader& r : Readers()) names.push_back(r.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, testing::ValuesIn(ReaderNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace quilvan::fuzz
