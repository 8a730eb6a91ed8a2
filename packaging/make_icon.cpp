// Writes Quilvan's icon as a PNG of the given size, for the desktop to install.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/app_icon.h"
#include "platform/png.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "make_icon: size from 16 to 1024\n");
        return 2;
    }
    const std::string error =
        quilvan::WriteRgbaPng(argv[2], size, size, quilvan::DrawAppIcon(size).data());
    if (!error.empty()) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
