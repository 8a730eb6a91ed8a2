// One libFuzzer target: the reader named by QUILVAN_FUZZ_READER.
#include <cstdio>
#include <cstdlib>

#include "readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Looked up once, on the first input, and kept for the later ones. An unknown name aborts
    // there, so reader is not null when run is called.
    static const quilvan::fuzz::Reader* reader = [] {
        const quilvan::fuzz::Reader* r = quilvan::fuzz::FindReader(QUILVAN_FUZZ_READER);
        if (!r) {
            std::fprintf(stderr, "no fuzz reader called %s\n", QUILVAN_FUZZ_READER);
            std::abort();
        }
        return r;
    }();
    reader->run({data, size});
    return 0;
}
