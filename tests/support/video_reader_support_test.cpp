// The video reader of the tests (kept in a *_test.cpp so the test binary picks it up).
#if QUILVAN_HAVE_VIDEO
#include <cstring>

#include "support/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace quilvan::test {

// Decodes the best picture and sound streams of a file, handing pictures to onFrame one at a time
// and gathering the sound in one buffer. Slot 0 of dec and index is the video and slot 1 the
// sound; a negative index means that the file has no such stream. Packets are read in file order,
// and drain empties a decoder right after each packet it gets. One packet, frame and picture are
// reused throughout. After the file is open, an error is noted in out.error and reading goes on.
DecodedVideo ReadVideo(const std::filesystem::path& path,
                       const std::function<void(const DecodedFrame&)>& onFrame) {
    DecodedVideo out;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path.string();
        return out;
    }
    avformat_find_stream_info(fc, nullptr);
    const int vi = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* dec[2] = {nullptr, nullptr};
    const int index[2] = {vi, ai};
    for (int s = 0; s < 2; ++s) {
        if (index[s] < 0) continue;
        const AVCodecParameters* par = fc->streams[index[s]]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        dec[s] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec[s], par);
        dec[s]->pkt_timebase = fc->streams[index[s]]->time_base;
        if (avcodec_open2(dec[s], codec, nullptr) < 0) out.error = "cannot open a decoder";
        (s == 0 ? out.videoCodec : out.audioCodec) = codec->name;
    }
    if (ai >= 0) {
        out.rate = dec[1]->sample_rate;
        out.channels = dec[1]->ch_layout.nb_channels;
        // What the container says the encoder put in front (AAC's priming, Opus's pre-skip).
        out.audioDelay = fc->streams[ai]->codecpar->initial_padding;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    DecodedFrame picture;
    auto drain = [&](int s) {
        // One packet can give no frame or several, so frames are taken until the decoder has none
        // ready.
        while (avcodec_receive_frame(dec[s], frame) == 0) {
            if (s == 0) {
                const AVRational tb = fc->streams[vi]->time_base;
                // Times count in units of the stream's time base: 512 units of 1/15360 are 1/30 s.
                picture.start = double(frame->best_effort_timestamp) * av_q2d(tb);
                picture.duration = double(frame->pkt_duration) * av_q2d(tb);
                picture.width = frame->width;
                picture.height = frame->height;
                picture.xrgb.resize(static_cast<std::size_t>(frame->width) * frame->height);
                // Bytes in the order B, G, R, X read as XRGB in a little-endian 32-bit word, so
                // these two formats can be copied without conversion.
                if (frame->format != AV_PIX_FMT_BGR0 && frame->format != AV_PIX_FMT_BGRA) {
                    out.error = "not an RGB picture";
                } else {
                    // Copied row by row, because linesize may be larger than the 4 bytes per pixel
                    // that a row needs.
                    for (int y = 0; y < frame->height; ++y)
                        std::memcpy(
                            &picture.xrgb[static_cast<std::size_t>(y) * frame->width],
                            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                            static_cast<std::size_t>(frame->width) * 4);
                    onFrame(picture);
                }
                ++out.frames;
            } else if (frame->format == AV_SAMPLE_FMT_S16) {
                const auto* p = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                // nb_samples counts per channel: 1024 in stereo are 2048 values.
                out.samples.insert(out.samples.end(), p, p + frame->nb_samples * out.channels);
            } else {
                out.error = "the sound is not 16-bit";
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fc, packet) >= 0) {
        for (int s = 0; s < 2; ++s)
            if (packet->stream_index == index[s] && dec[s]) {
                avcodec_send_packet(dec[s], packet);
                drain(s);
            }
        av_packet_unref(packet);
    }
    for (int s = 0; s < 2; ++s)
        if (dec[s]) {
            // A null packet tells the decoder that the stream has ended, and it gives up the
            // frames it still holds; without it the last ones would be lost.
            avcodec_send_packet(dec[s], nullptr);
            drain(s);
            avcodec_free_context(&dec[s]);
        }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&fc);
    return out;
}

}  // namespace quilvan::test
#endif
