// quilvan-fuzz-seeds DIR: writes the seed corpus of every fuzz target into
// DIR/<target>/, made by our own generators (the demo disk, the PCX encoder,
// the driver images, the composed modules); no file from elsewhere. Prints
// one line per reader: its name, how many seeds, the longest input to try.
#include <cstdio>
#include <fstream>

#include "readers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quilvan-fuzz-seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const quilvan::fuzz::Reader& reader : quilvan::fuzz::Readers()) {
        const std::filesystem::path dir = root / reader.name;
        std::filesystem::create_directories(dir);
        int count = 0;
        for (const quilvan::fuzz::Seed& seed : reader.seeds()) {
            std::ofstream out(dir / seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                      static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "quilvan-fuzz-seeds: cannot write %s\n",
                             (dir / seed.name).c_str());
                return 2;
            }
            ++count;
        }
        // One line per reader for scripts/fuzz.sh: name, seeds, longest input worth trying.
        std::printf("%s %d %zu\n", reader.name, count, reader.maxLength);
    }
    return 0;
}
