// Leaks on purpose, and only under the sanitizers: the suite's leak checking
// (its suppressions, the libraries kept loaded to the end) must still report
// a leak in quilvan's own code. expect_leak.sh runs this and wants the report.
#include <cstdio>

#include "host/keep_libraries.h"

namespace quilvan {

[[gnu::noinline]] void LeakOnPurpose() {
    volatile int* lost = new int[32];
    lost[0] = 1;
}

}  // namespace quilvan

int main() {
    quilvan::LeakOnPurpose();
    quilvan::KeepLoadedLibrariesUntilExit();
    std::puts("leaked 128 bytes");
    return 0;
}
