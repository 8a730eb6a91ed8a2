/*
 * Writes and reads PNG pictures through libpng. The three public writers differ only in colour
 * type and bytes per pixel and meet in WritePng, which encodes into memory and then hands the
 * finished image to a SafeOutput. ReadPng goes through ReadHeader, SetUpTransforms and ReadRows in
 * that order, since each builds on the state the one before left in the png structure. Each helper
 * that runs libpng's encoding or decoding sets its own jump target and turns an error into false;
 * the callers own the buffers and destroy the libpng structures on success and failure alike.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/native_file.h"
#include "platform/safe_output.h"

namespace quilvan {
namespace {

// unique_ptr calls this only for a non-null pointer, so fclose never gets a null one.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng hands its output here, a few bytes to a compressed block at a
// time; the file gets the whole image in one write once it is encoded. Out
// of memory ends the image through libpng's error path, so no C++ object
// may live in this frame at the jump.
void AppendToImage(png_structp png, png_bytep data, png_size_t length) {
    auto* image = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool kept = true;
    try {
        image->insert(image->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        // Only noted here and raised after the handler has ended: a longjmp out of the catch block
        // would skip the clean-up of the caught exception.
        kept = false;
    }
    if (!kept) png_error(png, "out of memory");
}

// libpng has to be given a flush function: with a null one it falls back to its own, which would
// take the vector behind the io pointer for a FILE.
void FlushNothing(png_structp) {}

// libpng reports an error by a longjmp back to the setjmp below, past every
// frame in between: so only libpng's own calls and plain values live between
// the two, and the C++ objects stay in the callers.
bool WriteRows(png_structp png, png_infop info, std::vector<std::uint8_t>* image, int width,
               int height, int colourType, const std::uint8_t* data, int bytesPerPixel,
               const png_color* colours, int colourCount, PngPacking packing) {
    // setjmp returns 0 when first called and non-zero when libpng jumps back, so any later error
    // in this function ends here as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, image, AppendToImage, FlushNothing);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours) png_set_PLTE(png, info, colours, colourCount);
    if (packing == PngPacking::Quick) {
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);
    // Rows lie in data without padding: row y starts at y * width * bytesPerPixel, so row 2 of an
    // RGB picture 10 pixels wide starts at byte 60.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + static_cast<std::size_t>(y) * width * bytesPerPixel));
    png_write_end(png, nullptr);
    return true;
}

std::string WritePng(const std::string& path, int width, int height, int colourType,
                     const std::uint8_t* data, int bytesPerPixel, const RgbPalette* palette,
                     const InputFiles& inputs, PngPacking packing) {
    SafeOutput out;
    std::string error;
    // The output is opened before any encoding, so a path that is refused costs no work.
    if (!out.Open(native::PathFromUtf8(path), inputs, error)) return error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Serves both failures: a null png is accepted, and a png whose info could not be made is
        // released.
        png_destroy_write_struct(&png, &info);
        return "out of memory";
    }
    // colours and image live in this frame, not in WriteRows, so they outlast a jump there and
    // image is still destroyed normally. The table has 256 places, which palette->count must not
    // exceed.
    png_color colours[256];
    if (palette)
        for (int i = 0; i < palette->count; ++i)
            colours[i] = {palette->colours[i][0], palette->colours[i][1], palette->colours[i][2]};
    std::vector<std::uint8_t> image;
    image.reserve(64 * 1024);
    const bool encoded = WriteRows(png, info, &image, width, height, colourType, data,
                                   bytesPerPixel, palette ? colours : nullptr,
                                   palette ? palette->count : 0, packing);
    // Released before the result is looked at, so both outcomes below are covered.
    png_destroy_write_struct(&png, &info);
    if (!encoded || !out.Write(image.data(), image.size(), error)) {
        // Encoding and writing failures share this path; when there is no error number, the
        // message simply ends after "cannot write".
        const int why = out.LastError();
        out.Abandon();
        return path + ": cannot write" + (why ? std::string(": ") + std::strerror(why) : "");
    }
    if (!out.Commit(error)) return error;
    return {};
}

// What ReadHeader learns; plain values only (see WriteRows).
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int colourType = 0, depth = 0;
};

bool ReadHeader(png_structp png, png_infop info, std::FILE* file, PngHeader& h) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // ReadPng has already read the 8 signature bytes from the file, so libpng must be told not to
    // expect them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.colourType = png_get_color_type(png, info);
    h.depth = png_get_bit_depth(png, info);
    return true;
}

// Asks for 8-bit indices, or 8-bit RGB, and gives the bytes of one row.
bool SetUpTransforms(png_structp png, png_infop info, const PngHeader& h, std::size_t& rowBytes) {
    // A jump target is valid only while the function that called setjmp is running. ReadHeader has
    // returned, so its target must be replaced before libpng is called again.
    if (setjmp(png_jmpbuf(png))) return false;
    if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads indices of 1, 2 or 4 bits to a byte each without changing their values: the byte
        // 3A at 4 bits becomes 3 and 10.
        if (h.depth < 8) png_set_packing(png);
    } else {
        if (h.depth == 16) png_set_strip_16(png);
        if (h.colourType == PNG_COLOR_TYPE_GRAY || h.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // Unlike packed indices, grey levels are scaled to the full range: 15 at 4 bits becomes
        // 255. Grey with alpha needs no such step, as PNG allows it only at 8 or 16 bits.
        if (h.depth < 8 && h.colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        // Alpha is dropped, not blended with a background, which leaves three bytes a pixel.
        if (h.colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked for after the update, so it counts the converted row: 10 bytes for 10 indexed pixels,
    // 30 for 10 pixels of any other type.
    rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool ReadRows(png_structp png, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads on to the end of the PNG, so a file cut off after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::string WriteIndexedPng(const std::string& path, int width, int height,
                            const std::uint8_t* pixels, const RgbPalette& palette,
                            const InputFiles& inputs, PngPacking packing) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_PALETTE, pixels, 1, &palette, inputs,
                    packing);
}

std::string WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                        const InputFiles& inputs, PngPacking packing) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB, rgb, 3, nullptr, inputs, packing);
}

std::string WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* rgba,
                         const InputFiles& inputs) {
    return WritePng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, rgba, 4, nullptr, inputs,
                    PngPacking::Small);
}

// Checks run from cheap to costly: file type, signature, header, size, and only then the pixel
// buffer. A failure after the size check can leave image partly filled, so its contents count only
// when the result is empty.
std::string ReadPng(const std::string& path, PngImage& image) {
    std::string why;
    const int fd = OpenRegularFile(native::PathFromUtf8(path), why);
    if (fd < 0) return path + ": cannot open: " + why;
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        // fdopen did not take over the descriptor, so it is closed by hand; once it succeeds, file
        // closes it on every return.
        native::Close(fd);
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
    PngHeader h;
    if (!ReadHeader(png, info, file.get(), h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": damaged PNG file";
    }
    // Checked before pixels is sized from the header's numbers; at the limit, an RGB picture takes
    // 8192 x 8192 x 3 bytes, about 201 million.
    if (h.width > 8192 || h.height > 8192) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": picture too large";
    }
    image.indexed = h.colourType == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        image.palette = {};
        image.palette.count = count;
        for (int i = 0; i < count && i < 256; ++i)
            image.palette.colours[i] = {colours[i].red, colours[i].green, colours[i].blue};
    }
    std::size_t rowBytes = 0;
    if (!SetUpTransforms(png, info, h, rowBytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": damaged PNG file";
    }
    image.width = static_cast<int>(h.width);
    image.height = static_cast<int>(h.height);
    image.pixels.assign(rowBytes * h.height, 0);
    std::vector<png_bytep> rows(h.height);
    // The row pointers lead into image.pixels, which must not be resized until ReadRows is done.
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = image.pixels.data() + y * rowBytes;
    const bool read = ReadRows(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read) return path + ": damaged PNG file";
    return {};
}

}  // namespace quilvan
