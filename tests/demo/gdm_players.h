#pragma once
// The two module players the GDM tests hold our files up to: libxmp, which
// the musicdisk itself plays through, and libopenmpt, when it is installed.

#include <xmp.h>

#include <cstdint>
#include <vector>

#ifdef QUILVAN_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.hpp>

#include <sstream>
#endif

namespace quilvan::demo {

constexpr int kPlayerRate = 44100;

class XmpPlayer {
public:
    explicit XmpPlayer(const std::vector<std::uint8_t>& image) : ctx_(xmp_create_context()) {
        const long size = static_cast<long>(image.size());
        loaded_ = xmp_load_module_from_memory(ctx_, image.data(), size) == 0;
        if (loaded_) xmp_get_module_info(ctx_, &info_);
    }
    ~XmpPlayer() {
        if (loaded_) xmp_release_module(ctx_);
        xmp_free_context(ctx_);
    }
    XmpPlayer(const XmpPlayer&) = delete;
    XmpPlayer& operator=(const XmpPlayer&) = delete;

    bool Loaded() const { return loaded_; }
    xmp_context Context() { return ctx_; }
    const xmp_module& Module() const { return *info_.mod; }
    const xmp_event& Event(int pattern, int row, int channel) const {
        const xmp_module& m = Module();
        return m.xxt[m.xxp[pattern]->index[channel]]->event[row];
    }
    // The length of one pass through the order list.
    double Seconds() {
        xmp_start_player(ctx_, kPlayerRate, 0);
        xmp_frame_info frame{};
        xmp_get_frame_info(ctx_, &frame);
        xmp_end_player(ctx_);
        return frame.total_time / 1000.0;
    }
    // 16-bit samples at kPlayerRate from the start, mono or interleaved stereo.
    std::vector<float> Render(double seconds, bool stereo = false) {
        const int channels = stereo ? 2 : 1;
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * kPlayerRate) * channels);
        xmp_start_player(ctx_, kPlayerRate, stereo ? 0 : XMP_FORMAT_MONO);
        xmp_play_buffer(ctx_, pcm.data(), static_cast<int>(pcm.size() * 2), 0);
        xmp_end_player(ctx_);
        return std::vector<float>(pcm.begin(), pcm.end());
    }

private:
    xmp_context ctx_;
    xmp_module_info info_{};
    bool loaded_ = false;
};

#ifdef QUILVAN_HAVE_OPENMPT
// The library's complaints go to a string, not the test's output.
class OpenmptPlayer {
public:
    explicit OpenmptPlayer(const std::vector<std::uint8_t>& image) : module_(image, log_) {}
    openmpt::module& Module() { return module_; }
    // Mono floats at kPlayerRate from the start.
    std::vector<float> Render(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * kPlayerRate));
        module_.read(kPlayerRate, out.size(), out.data());
        return out;
    }

private:
    std::ostringstream log_;
    openmpt::module module_;
};
#endif

}  // namespace quilvan::demo
