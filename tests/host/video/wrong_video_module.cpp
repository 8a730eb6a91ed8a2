// A video module from another build: its interface number is not the
// program's, and it must never be asked to open a writer.
#include <cstdlib>

#include "host/video/video_writer.h"

extern "C" __attribute__((visibility("default"))) int quilvan_video_module_interface() {
    return quilvan::kVideoModuleInterface + 1;
}
extern "C" __attribute__((visibility("default"))) quilvan::VideoWriter* quilvan_video_module_open(
    const quilvan::VideoSettings&, std::string&) {
    std::abort();
}
