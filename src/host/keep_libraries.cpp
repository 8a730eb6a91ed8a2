#include "host/keep_libraries.h"

#include <cstddef>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace quilvan {

void KeepLoadedLibrariesUntilExit() {
#if defined(__linux__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            // The executable itself has an empty name; it is never unloaded.
            if (info->dlpi_name && info->dlpi_name[0]) {
                // RTLD_NOLOAD only finds what is loaded; RTLD_NODELETE pins it.
                // The extra reference this takes is never given back on purpose.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace quilvan
