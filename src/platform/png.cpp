#include "platform/png.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/safe_output.h"

namespace quilvan {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng hands its output here; a failed write ends the image through libpng's error path.
void WriteToOutput(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<SafeOutput*>(png_get_io_ptr(png));
    bool written;
    {
        // Gone before png_error jumps past this frame.
        std::string error;
        written = out->Write(data, length, error);
    }
    if (!written) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

std::string WritePng(const std::string& path, int width, int height, int colourType,
                     const std::uint8_t* data, int bytesPerPixel, const RgbPalette* palette,
                     const InputFiles& inputs) {
    SafeOutput out;
    std::string error;
    if (!out.Open(path, inputs, error)) return error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int why = out.LastError();
        out.Abandon();
        return path + ": cannot write" + (why ? std::string(": ") + std::strerror(why) : "");
    }
    png_set_write_fn(png, &out, WriteToOutput, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colours[256];
        for (int i = 0; i < palette->count; ++i)
            colours[i] = {palette->colours[i][0], palette->colours[i][1], palette->colours[i][2]};
        png_set_PLTE(png, info, colours, palette->count);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + static_cast<std::size_t>(y) * width * bytesPerPixel));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!out.Commit(error)) return error;
    return {};
}

}  // namespace

std::string WriteIndexedPng(const std::string& path, int width, int height,
                            const std::uint8_t* pixels, const RgbPalette& palette,
                            const InputFiles& inputs) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, 1, &palette, inputs);
}

std::string WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                        const InputFiles& inputs) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB, rgb, 3, nullptr, inputs);
}

std::string WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* rgba,
                         const InputFiles& inputs) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, rgba, 4, nullptr, inputs);
}

std::string ReadPng(const std::string& path, PngImage& image) {
    std::string why;
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) return path + ": cannot open: " + why;
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return path + ": cannot open";
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return path + ": not a PNG file";
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return "out of memory";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": damaged PNG file";
    }
    png_init_io(png, file.get());
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (width > 8192 || height > 8192) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": picture too large";
    }
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        if (depth < 8) png_set_packing(png);
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image.palette = {};
        image.palette.count = count;
        for (int i = 0; i < count && i < 256; ++i)
            image.palette.colours[i] = {colours[i].red, colours[i].green, colours[i].blue};
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (depth < 8 && colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        if (colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(rowBytes * height, 0);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

}  // namespace quilvan
