#include "host/video/video_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/video/video_formats.h"
#include "host/video/video_levels.h"
#include "host/video/video_picture.h"
#include "host/video/video_timeline.h"
#include "host/viewport.h"
#include "platform/native_file.h"
#include "platform/safe_output.h"

namespace quilvan {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

constexpr AVRational kTickBase{1, static_cast<int>(VideoTimeline::kTicksPerSecond)};
// Work waiting for the encoder; beyond this the program waits, so that a
// slow encoder costs time rather than memory, and the end of a run (Ctrl+C
// too) finds a fraction of a second left to write. New pictures take
// memory; frames (repeats too) take the encoder's time; sound takes both.
constexpr std::size_t kMaxQueuedPictures = 3;
constexpr std::size_t kMaxQueuedFrames = 12;
// Sound: a quarter of a second of the card's format (what the program's
// clock may run ahead of the file on a still screen).
constexpr int kQueuedSoundParts = 4;
constexpr std::size_t kLeastQueuedSoundBytes = 4096;
// The AVIO buffer between the muxer and the file.
constexpr int kIoBuffer = 1 << 16;
// A video that ends before any card was chosen has a silent track in the best card's format.
constexpr AudioFormat kDefaultAudio{44100, 2, 16};

int EncoderThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 8u));
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct Job {
    enum class Kind { Frame, AudioStart, Audio, AudioStop, Finish } kind = Kind::Frame;
    std::int64_t pts = 0, duration = 0;
    std::shared_ptr<const VideoPicture> picture;
    HostTime t = 0;
    AudioFormat format;
    std::vector<std::uint8_t> samples;
    FramePtr frame;  // a new picture, converted for the encoder
};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Until the first card is chosen the sound's format is not known, and the
// container cannot be started: the picture's packets wait in an unnamed
// temporary file (a slow start in the card menu must not cost memory).
class WaitingPackets {
  public:
    ~WaitingPackets() {
        if (file_) std::fclose(file_);
    }
    // The payloads lie back to back in the file with nothing between them; the sizes in index_ are
    // what separates them again. False leaves the reason in errno, which WritePacket reports.
    bool Add(const AVPacket* p) {
        if (!file_ && !(file_ = std::tmpfile())) return false;
        if (p->size > 0 && std::fwrite(p->data, 1, static_cast<std::size_t>(p->size), file_) !=
                               static_cast<std::size_t>(p->size))
            return false;
        index_.push_back({p->pts, p->dts, p->duration, p->flags, p->size});
        return true;
    }
    // Calls put with each packet in turn; false when one cannot be read back.
    template <typename Put>
    bool Replay(Put put) {
        // No file means that no packet was ever added, which is a success with nothing to do.
        if (!file_) return true;
        // Rewinding is also what C requires between writing to a stream and reading from it.
        std::rewind(file_);
        for (const Entry& e : index_) {
            PacketPtr p(av_packet_alloc());
            if (!p || av_new_packet(p.get(), e.size) < 0) return false;
            if (e.size > 0 && std::fread(p->data, 1, static_cast<std::size_t>(e.size), file_) !=
                                  static_cast<std::size_t>(e.size))
                return false;
            p->pts = e.pts;
            p->dts = e.dts;
            p->duration = e.duration;
            p->flags = e.flags;
            // p is freed at the end of each round, whether or not put has taken its contents.
            if (!put(p.get())) return false;
        }
        index_.clear();
        std::fclose(file_);
        file_ = nullptr;
        return true;
    }

  private:
    struct Entry {
        std::int64_t pts, dts, duration;
        int flags, size;
    };
    std::FILE* file_ = nullptr;
    std::vector<Entry> index_;
};

// A packet that is kept (until the container starts, or to repeat a frame)
// gets a buffer of its own size: some encoders hand out packets in buffers
// made for the worst case, several megabytes for one frame of FFV1.
AVPacket* KeptCopy(const AVPacket* packet) {
    // The caller owns the result; null means out of memory. The properties are copied after
    // av_new_packet, because that call resets them to defaults.
    AVPacket* copy = av_packet_alloc();
    if (!copy) return nullptr;
    if (av_new_packet(copy, packet->size) < 0 || av_packet_copy_props(copy, packet) < 0) {
        av_packet_free(&copy);
        return nullptr;
    }
    std::memcpy(copy->data, packet->data, static_cast<std::size_t>(packet->size));
    copy->stream_index = packet->stream_index;
    return copy;
}

// The writer FFmpeg drives; the program knows it only as a VideoWriter.
class FfmpegWriter final : public VideoWriter {
  public:
    struct Impl;
    explicit FfmpegWriter(std::unique_ptr<Impl> impl);
    ~FfmpegWriter() override;
    static std::unique_ptr<FfmpegWriter> Open(const VideoSettings& settings, std::string& error);

    int Width() const override;
    int Height() const override;
    std::string Codecs() const override;
    void Frame(std::int64_t pts, std::int64_t duration,
               std::shared_ptr<const VideoPicture> picture) override;
    void AudioStarted(HostTime t, const AudioFormat& format) override;
    void Audio(const std::uint8_t* samples, std::size_t bytes) override;
    void AudioStopped() override;
    bool Finish(HostTime t, std::string& error) override;
    void Abandon() override;
    bool Failed() const override;
    std::string Failure() const override;
    double SecondsDone() const override;
    std::int64_t FramesDone() const override;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace

struct FfmpegWriter::Impl {
    VideoSettings settings;
    VideoFormatChoice choice;
    // The file, as every output is written: beside the target under a
    // hidden name (kept locked while it is written), taking the target's
    // name and mode when it is complete.
    SafeOutput out;
    std::int64_t ioPos = 0, ioSize = 0;
    AVIOContext* io = nullptr;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    AVFormatContext* oc = nullptr;
    CodecPtr video, audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    int width = 0, height = 0;
    bool intraOnly = false;  // every frame a key frame: a repeat costs nothing
    std::thread::id opener;  // the thread whose calls wait for the encoder

    // The worker's own state.
    bool headerWritten = false;
    WaitingPackets waiting;
    std::map<std::int64_t, std::int64_t> durations;  // pts -> duration, for the packets
    FramePtr lastFrame;
    // The converting thread's own: the picture of the job before.
    std::unique_ptr<PictureConverter> converter;
    std::shared_ptr<const VideoPicture> convertedPicture;
    bool convertedAny = false;
    SwrContext* swr = nullptr;
    AudioFormat swrInput{};
    AVAudioFifo* fifo = nullptr;
    std::int64_t audioPos = 0;  // samples of the stream's rate encoded or in the fifo
    std::int64_t audioPts = 0;  // samples encoded
    // True from AudioStart until DrainResampler; samples that arrive outside that stretch are
    // dropped.
    bool audioOpen = false;
    // The first failure's message. Other threads read sharedFailure instead, and this one only
    // after the join.
    std::string failure;

    // Between the threads.
    std::mutex mutex;
    std::condition_variable changed;
    // The program's jobs, then the same in order with each new picture
    // converted: the conversion of one picture overlaps the encoding of
    // the one before (at 1080p it is a tenth of the work, and the thread
    // that feeds the encoder would wait for it).
    std::deque<Job> jobs, converted;
    // Converted pictures not yet taken by the encoder: one is enough to
    // keep it busy, and each is several megabytes.
    std::size_t convertedWaiting = 0;
    std::size_t queuedPictures = 0, queuedFrames = 0, queuedSoundBytes = 0;
    std::size_t maxQueuedSoundBytes = kLeastQueuedSoundBytes;
    std::shared_ptr<const VideoPicture> pushedPicture;
    std::thread conversion, worker;
    std::atomic<bool> failed{false};
    std::atomic<std::int64_t> ticksDone{0};
    std::atomic<std::int64_t> framesDone{0};
    std::string sharedFailure;  // under mutex
    std::atomic<bool> finishing{false};

    ~Impl();
    bool Start(std::string& error);
    bool OpenVideoEncoder(std::string& error);
    bool OpenAudioEncoder(const AudioFormat& format, std::string& error);
    void Push(Job job);
    void Convert();
    void Run();
    bool Handle(Job& job);
    bool Fail(const std::string& what);
    bool EncodeVideo(AVFrame* frame);
    bool WritePacket(AVPacket* packet, AVStream* stream, AVCodecContext* codec);
    bool WriteHeader();
    bool ConvertPicture(const VideoPicture& picture, AVFrame* frame);
    bool AudioStart(HostTime t, const AudioFormat& format);
    bool AudioIn(const std::uint8_t* data, std::size_t bytes);
    bool DrainResampler();
    bool PadAudioTo(std::int64_t position);
    bool EncodeAudio(bool last);
    bool SendAudioFrame(AVFrame* frame);
    bool FinishAll(HostTime t);
    void CloseIo();
    static int IoWrite(void* opaque, std::uint8_t* data, int size);
    static std::int64_t IoSeek(void* opaque, std::int64_t offset, int whence);
    std::int64_t AudioPosition(HostTime t) const {
        return av_rescale(t, audio->sample_rate, kSecond);
    }
};

FfmpegWriter::Impl::~Impl() {
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    if (oc) avformat_free_context(oc);
    CloseIo();
}

void FfmpegWriter::Impl::CloseIo() {
    if (!io) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
    if (oc) oc->pb = nullptr;
}

int FfmpegWriter::Impl::IoWrite(void* opaque, std::uint8_t* data, int size) {
    Impl& k = *static_cast<Impl*>(opaque);
    std::string error;
    if (!k.out.WriteAt(k.ioPos, data, static_cast<std::size_t>(size), error))
        return AVERROR(k.out.LastError() ? k.out.LastError() : EIO);
    k.ioPos += size;
    k.ioSize = std::max(k.ioSize, k.ioPos);
    return size;
}

std::int64_t FfmpegWriter::Impl::IoSeek(void* opaque, std::int64_t offset, int whence) {
    Impl& k = *static_cast<Impl*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return k.ioSize;
        case SEEK_SET: k.ioPos = offset; break;
        case SEEK_CUR: k.ioPos += offset; break;
        case SEEK_END: k.ioPos = k.ioSize + offset; break;
        default: return AVERROR(EINVAL);
    }
    return k.ioPos;
}

bool FfmpegWriter::Impl::Fail(const std::string& what) {
    std::lock_guard lock(mutex);
    if (failure.empty()) failure = native::Utf8Of(settings.path) + ": cannot write the video: " + what;
    sharedFailure = failure;
    failed = true;
    return false;
}

bool FfmpegWriter::Impl::OpenVideoEncoder(std::string& error) {
    AVCodecContext* c = avcodec_alloc_context3(videoCodec);
    video.reset(c);
    c->width = width;
    c->height = height;
    c->time_base = kTickBase;
    // At a constant rate, that rate; else nominal only (the timestamps carry
    // the rate of each mode).
    const int rate = settings.shape.rate;
    c->framerate = AVRational{rate ? rate : 60, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    const std::string name = videoCodec->name;
    AVDictionary* opts = nullptr;
    const std::string threads = std::to_string(EncoderThreads());
    if (name == "ffv1") {
        // The window's colours exactly: 8-bit RGB, each frame on its own, in
        // slices that the encoder's threads share.
        c->pix_fmt = AV_PIX_FMT_BGR0;
        c->gop_size = 1;
        c->level = 3;
        av_dict_set(&opts, "slices", "16", 0);
        av_dict_set(&opts, "context", "0", 0);
        av_dict_set(&opts, "coder", "0", 0);
        av_dict_set(&opts, "slicecrc", "0", 0);
        av_dict_set(&opts, "threads", threads.c_str(), 0);
        intraOnly = true;
    } else {
        c->pix_fmt = settings.shape.chroma444 ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
        bool takes = !videoCodec->pix_fmts;
        for (const AVPixelFormat* f = videoCodec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
            takes = takes || *f == c->pix_fmt;
        if (!takes) {
            error = native::Utf8Of(settings.path) + ": the " + name +
                    " encoder cannot keep colour at every pixel (--video-chroma 444)";
            return false;
        }
        // Tagged, so that players do not guess BT.601 for a picture this small.
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->color_range = AVCOL_RANGE_MPEG;
        // A key frame every second: seeking lands close by, and each
        // fragment of the file (a second) starts with one, so that a file
        // cut short plays up to its last second.
        c->gop_size = rate ? rate : 60;
        if (name == "libx264") {
            // Flat colours and hard edges need little of x264's searching;
            // its fastest preset with CABAC keeps the file half the size.
            // Four frame threads and a lookahead of one frame in a thread of
            // its own (the rate control's look at each frame) keep the
            // encoder fed without a wait on the thread that hands it frames;
            // each frame in flight costs memory (at 1080p some 6 MB), so
            // no more than that.
            av_dict_set(&opts, "preset", "ultrafast", 0);
            av_dict_set(&opts, "x264-params", "cabac=1:sync-lookahead=1", 0);
            av_dict_set(&opts, "crf", "20", 0);
            av_dict_set(&opts, "threads", std::to_string(std::min(4, EncoderThreads())).c_str(), 0);
            // The level a player is told to be ready for, and a ceiling on
            // the bit rate that a video site's own advice for the size and
            // rate sets (and the level allows).
            const H264Limits limits = H264LimitsFor(width, height, rate ? rate : 70,
                                                    settings.shape.chroma444);
            c->level = limits.level;
            c->rc_max_rate = limits.maxRate;
            c->rc_buffer_size = static_cast<int>(limits.buffer);
        } else if (name == "libvpx-vp9") {
            av_dict_set(&opts, "deadline", "realtime", 0);
            av_dict_set(&opts, "cpu-used", "8", 0);
            av_dict_set(&opts, "row-mt", "1", 0);
            av_dict_set(&opts, "crf", "32", 0);
            av_dict_set(&opts, "b", "0", 0);
            av_dict_set(&opts, "threads", threads.c_str(), 0);
        } else if (name == "libsvtav1") {
            av_dict_set(&opts, "preset", "10", 0);
            av_dict_set(&opts, "crf", "35", 0);
        } else if (name == "libaom-av1") {
            av_dict_set(&opts, "cpu-used", "8", 0);
            av_dict_set(&opts, "usage", "realtime", 0);
            av_dict_set(&opts, "crf", "35", 0);
            av_dict_set(&opts, "threads", threads.c_str(), 0);
        }
    }
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, videoCodec, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        error = native::Utf8Of(settings.path) + ": cannot start the " + name + " encoder: " + AvError(r);
        return false;
    }
    videoStream = avformat_new_stream(oc, nullptr);
    if (!videoStream) {
        error = native::Utf8Of(settings.path) + ": cannot add the picture to the container";
        return false;
    }
    videoStream->time_base = c->time_base;
    videoStream->avg_frame_rate = rate ? AVRational{rate, 1} : AVRational{0, 1};
    avcodec_parameters_from_context(videoStream->codecpar, c);
    return true;
}

// Runs on the worker at the first sound start and fixes the stream's rate and channels for the
// whole file; later cards are converted to them. The messages carry no path, because Fail puts it
// in front.
bool FfmpegWriter::Impl::OpenAudioEncoder(const AudioFormat& format, std::string& error) {
    AVCodecContext* c = avcodec_alloc_context3(audioCodec);
    audio.reset(c);
    // The card's own rate where the codec takes it, else the next it takes
    // above (Opus: 24 or 48 kHz), so that nothing the card played is lost.
    int rate = format.rate;
    // A null list means that the codec names no limits, and the card's rate is kept.
    if (const int* rates = audioCodec->supported_samplerates) {
        int best = 0, highest = 0;
        for (; *rates; ++rates) {
            highest = std::max(highest, *rates);
            // Finds the lowest rate that is not below the card's. For 22050 and a list of 48000,
            // 24000, 16000, best becomes 48000, then 24000, and 16000 is passed over.
            if (*rates >= format.rate && (best == 0 || *rates < best)) best = *rates;
        }
        // A card faster than everything on the list gets the highest rate there is.
        rate = best ? best : highest;
    }
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, format.channels);
    // 16 bits where the codec takes them (FLAC, Opus): the card's 8-bit
    // samples widen to them exactly.
    c->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // Without 16 bits in the list its first format stays, and the resampler converts to that one.
    if (const AVSampleFormat* f = audioCodec->sample_fmts)
        for (; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16) c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, rate};
    const std::string name = audioCodec->name;
    // The lossy codecs get 64 kbit/s for mono and 128 for more channels; a lossless one has no
    // rate to set.
    if (name == "aac" || name == "libopus") c->bit_rate = format.channels == 1 ? 64000 : 128000;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(c, audioCodec, nullptr);
    if (r < 0) {
        error = "cannot start the " + name + " encoder: " + AvError(r);
        return false;
    }
    audioStream = avformat_new_stream(oc, nullptr);
    if (!audioStream) {
        error = "cannot add the sound to the container";
        return false;
    }
    audioStream->time_base = c->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, c);
    // Sits between the resampler, which delivers any number of samples, and the encoder, which
    // wants frames of its own size. 4096 is only the starting capacity.
    fifo = av_audio_fifo_alloc(c->sample_fmt, format.channels, 4096);
    if (!fifo) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool FfmpegWriter::Impl::Start(std::string& error) {
    const std::string name = native::Utf8Of(settings.path);
    // The libraries' own chatter (encoder statistics) is not for the user;
    // their errors come back as return values and are reported as ours.
    av_log_set_level(AV_LOG_ERROR);
    if (!ChooseVideoFormat(settings.path, settings.lossless, choice, error)) return false;
    for (const std::string& n : choice.videoEncoders)
        if ((videoCodec = avcodec_find_encoder_by_name(n.c_str()))) break;
    for (const std::string& n : choice.audioEncoders)
        if ((audioCodec = avcodec_find_encoder_by_name(n.c_str()))) break;
    if (!videoCodec || !audioCodec) {
        const bool noVideo = !videoCodec;
        std::string have;
        for (const std::string& n : AvailableVideoEncoders())
            have += (have.empty() ? "" : ", ") + n;
        const auto& wanted = noVideo ? choice.videoEncoders : choice.audioEncoders;
        std::string names;
        for (const std::string& n : wanted) names += (names.empty() ? "" : ", ") + n;
        error = name + ": this FFmpeg has no " + (noVideo ? choice.videoKind : choice.audioKind) +
                " encoder (" + names + "); of the encoders quilvan uses it has " +
                (have.empty() ? std::string("none") : have);
        return false;
    }

    // Only a regular file is replaced, never one the run reads; the video is
    // written beside it under a hidden name and takes the target's name when
    // it is closed.
    if (!out.Open(settings.path, settings.inputs, error)) return false;
    int r = avformat_alloc_output_context2(&oc, nullptr, choice.muxer.c_str(),
                                           out.TemporaryPath().c_str());
    if (r < 0 || !oc) {
        error = name + ": this FFmpeg cannot write " + choice.muxer + ": " + AvError(r);
        return false;
    }
    width = settings.shape.width;
    height = settings.shape.height;
    if (!OpenVideoEncoder(error)) return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    io = buffer ? avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, IoWrite, IoSeek) : nullptr;
    if (!io) {
        av_free(buffer);
        error = name + ": cannot write the video: out of memory";
        return false;
    }
    oc->pb = io;
    oc->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    const PictureRect rect{settings.shape.pictureX, settings.shape.pictureY,
                           settings.shape.pictureWidth, settings.shape.pictureHeight};
    converter = std::make_unique<PictureConverter>(width, height, rect, settings.shape.chroma444);
    opener = std::this_thread::get_id();
    conversion = std::thread([this] { Convert(); });
    worker = std::thread([this] { Run(); });
    return true;
}

void FfmpegWriter::Impl::Push(Job job) {
    std::unique_lock lock(mutex);
    const bool frame = job.kind == Job::Kind::Frame;
    const bool picture = frame && job.picture && job.picture != pushedPicture;
    if (frame) pushedPicture = job.picture;
    if (job.kind == Job::Kind::AudioStart)
        maxQueuedSoundBytes =
            std::max(kLeastQueuedSoundBytes,
                     static_cast<std::size_t>(job.format.rate) * job.format.BytesPerFrame() /
                         kQueuedSoundParts);
    // Only the thread that feeds the pictures waits: a sound device's own
    // thread must never stall (the window's sound would break up).
    if (std::this_thread::get_id() == opener)
        changed.wait(lock, [&] {
            return failed || ((!picture || queuedPictures < kMaxQueuedPictures) &&
                              queuedFrames < kMaxQueuedFrames &&
                              queuedSoundBytes < maxQueuedSoundBytes);
        });
    if (picture) ++queuedPictures;
    if (frame) ++queuedFrames;
    queuedSoundBytes += job.samples.size();
    jobs.push_back(std::move(job));
    changed.notify_all();
}

void FfmpegWriter::Impl::Convert() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !jobs.empty() && convertedWaiting == 0; });
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        const bool finish = job.kind == Job::Kind::Finish;
        if (job.kind == Job::Kind::Frame && (!convertedAny || job.picture != convertedPicture) &&
            !failed) {
            FramePtr frame(av_frame_alloc());
            if (frame) {
                frame->format = video->pix_fmt;
                frame->width = width;
                frame->height = height;
            }
            if (!frame || av_frame_get_buffer(frame.get(), 0) < 0) {
                Fail("out of memory");
            } else if (job.picture) {
                if (ConvertPicture(*job.picture, frame.get())) job.frame = std::move(frame);
            } else {
                // Nothing presented yet: a black screen.
                VideoPicture none{640, 480, std::vector<std::uint32_t>(640 * 480, 0)};
                if (ConvertPicture(none, frame.get())) job.frame = std::move(frame);
            }
            convertedPicture = job.picture;
            convertedAny = true;
        }
        {
            std::lock_guard lock(mutex);
            if (job.frame) ++convertedWaiting;
            converted.push_back(std::move(job));
            changed.notify_all();
        }
        if (finish) return;
    }
}

void FfmpegWriter::Impl::Run() {
    std::shared_ptr<const VideoPicture> handled;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !converted.empty(); });
            job = std::move(converted.front());
            converted.pop_front();
            if (job.frame) {
                --convertedWaiting;
                changed.notify_all();
            }
        }
        const bool picture = job.kind == Job::Kind::Frame && job.picture && job.picture != handled;
        if (job.kind == Job::Kind::Frame) handled = job.picture;
        const bool finish = job.kind == Job::Kind::Finish;
        const bool frame = job.kind == Job::Kind::Frame;
        const std::size_t sound = job.samples.size();
        if (!failed) Handle(job);
        {
            std::lock_guard lock(mutex);
            if (picture && queuedPictures > 0) --queuedPictures;
            if (frame && queuedFrames > 0) --queuedFrames;
            queuedSoundBytes -= std::min(queuedSoundBytes, sound);
            changed.notify_all();
        }
        if (finish) return;
    }
}

bool FfmpegWriter::Impl::Handle(Job& job) {
    switch (job.kind) {
        case Job::Kind::Frame: {
            durations[job.pts] = job.duration;
            const bool repeat = !job.frame;
            if (repeat && !lastFrame) return Fail("a repeat of no picture");
            if (repeat && intraOnly) {
                // Each frame stands alone, and the container keeps each
                // frame's time: the picture before simply lasts longer.
                durations.erase(job.pts);
            } else if (repeat) {
                FramePtr again(av_frame_clone(lastFrame.get()));
                if (!again) return Fail("out of memory");
                again->pts = job.pts;
                if (!EncodeVideo(again.get())) return false;
            } else {
                job.frame->pts = job.pts;
                lastFrame = std::move(job.frame);
                if (!EncodeVideo(lastFrame.get())) return false;
            }
            ticksDone = job.pts + job.duration;
            ++framesDone;
            return true;
        }
        case Job::Kind::AudioStart:
            return AudioStart(job.t, job.format);
        case Job::Kind::Audio:
            return AudioIn(job.samples.data(), job.samples.size());
        case Job::Kind::AudioStop:
            return DrainResampler();
        case Job::Kind::Finish:
            return FinishAll(job.t);
    }
    return true;
}

bool FfmpegWriter::Impl::ConvertPicture(const VideoPicture& picture, AVFrame* frame) {
    if (picture.width <= 0 || picture.height <= 0) return Fail("an empty picture");
    if (intraOnly) {
        converter->ToXrgb(picture.xrgb.data(), picture.width, picture.height,
                          reinterpret_cast<std::uint32_t*>(frame->data[0]), frame->linesize[0] / 4);
        return true;
    }
    converter->ToYuv(picture.xrgb.data(), picture.width, picture.height,
                        {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0],
                         frame->linesize[1], frame->linesize[2]});
    return true;
}

bool FfmpegWriter::Impl::EncodeVideo(AVFrame* frame) {
    int r = avcodec_send_frame(video.get(), frame);
    if (r < 0) return Fail("the " + std::string(videoCodec->name) + " encoder: " + AvError(r));
    PacketPtr packet(av_packet_alloc());
    int got = 0;
    for (;;) {
        r = avcodec_receive_packet(video.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return Fail("the " + std::string(videoCodec->name) + " encoder: " + AvError(r));
        if (auto it = durations.find(packet->pts); it != durations.end()) {
            packet->duration = it->second;
            durations.erase(it);
        }
        ++got;
        if (!WritePacket(packet.get(), videoStream, video.get())) return false;
        av_packet_unref(packet.get());
    }
    return true;
}

// Takes a packet in the encoder's time base and, once the header is written, uses up its contents.
// Only video packets can arrive before that, because AudioStart writes the header before it
// encodes any sound.
bool FfmpegWriter::Impl::WritePacket(AVPacket* packet, AVStream* stream, AVCodecContext* codec) {
    packet->stream_index = stream->index;
    if (!headerWritten) {
        // The container starts once the sound's format is known; until then
        // the picture's packets wait, in the encoder's time base.
        if (!waiting.Add(packet))
            return Fail(std::string("a temporary file: ") + std::strerror(errno));
        return true;
    }
    // In a container that counts milliseconds, a pts of 6000 ticks (one frame at 70 Hz, 14.29 ms)
    // becomes 14.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    // The muxer holds packets back to interleave them with the sound.
    if (packet->buf && packet->buf->size > static_cast<std::size_t>(packet->size) + 65536) {
        PacketPtr kept(KeptCopy(packet));
        if (!kept) return Fail("out of memory");
        // av_packet_move_ref overwrites its target without releasing it, so the large buffer has
        // to be let go first.
        av_packet_unref(packet);
        av_packet_move_ref(packet, kept.get());
    }
    // Takes over the packet's data and leaves the packet blank, on failure too; the caller's unref
    // then has nothing left to release.
    const int r = av_interleaved_write_frame(oc, packet);
    if (r < 0) return Fail(AvError(r));
    return true;
}

bool FfmpegWriter::Impl::WriteHeader() {
    AVDictionary* opts = nullptr;
    // Written so that it can be read at every moment: MP4 in fragments of
    // a second, each starting with a key frame (the index of the whole, for
    // seeking, goes in front at the end), Matroska in clusters of a second.
    if (choice.muxer == "mp4")
        av_dict_set(&opts, "movflags", "+frag_keyframe+empty_moov+default_base_moof+global_sidx", 0);
    else
        av_dict_set(&opts, "cluster_time_limit", "1000", 0);
    const int r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (r < 0) return Fail(AvError(r));
    headerWritten = true;
    if (!waiting.Replay([this](AVPacket* p) { return WritePacket(p, videoStream, video.get()); }))
        return failed ? false : Fail("a temporary file cannot be read back");
    return true;
}

// Begins a stretch of sound at t on the video's clock. The first one also opens the encoder and
// starts the container.
bool FfmpegWriter::Impl::AudioStart(HostTime t, const AudioFormat& format) {
    if (!audio) {
        std::string error;
        if (!OpenAudioEncoder(format, error)) return Fail(error);
        if (!WriteHeader()) return false;
    }
    // Ends a stretch that was never stopped. Its tail must be counted in audioPos before the gap
    // is measured.
    if (!DrainResampler()) return false;
    // The gap becomes silence: sound that ended at 1 s and starts again at 1.5 s gets 22050
    // samples at 44100 Hz. If audioPos is already past t, nothing is cut and the new sound follows
    // on.
    if (!PadAudioTo(AudioPosition(t))) return false;
    // Only a change of the card's format needs a new resampler; the output side stays as the first
    // card set it.
    if (!swr || swrInput.rate != format.rate || swrInput.channels != format.channels ||
        swrInput.bits != format.bits) {
        swr_free(&swr);
        AVChannelLayout in;
        av_channel_layout_default(&in, format.channels);
        // 8-bit samples are unsigned, with silence in the middle of the range, while 16-bit ones
        // are signed.
        const AVSampleFormat inFormat = format.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        int r = swr_alloc_set_opts2(&swr, &audio->ch_layout, audio->sample_fmt, audio->sample_rate,
                                    &in, inFormat, format.rate, 0, nullptr);
        if (r >= 0) r = swr_init(swr);
        if (r < 0) return Fail("cannot convert the sound: " + AvError(r));
        swrInput = format;
    }
    audioOpen = true;
    return true;
}

bool FfmpegWriter::Impl::AudioIn(const std::uint8_t* data, std::size_t bytes) {
    if (!audioOpen || !swr) return true;
    // Counts whole sample frames; at 4 bytes a frame, 4098 bytes give 1024 and the last two are
    // dropped.
    const int inFrames =
        static_cast<int>(bytes / static_cast<std::size_t>(swrInput.BytesPerFrame()));
    if (inFrames <= 0) return true;
    // An upper bound that includes what the resampler still holds from earlier calls; the real
    // number comes from swr_convert.
    const int outMax = swr_get_out_samples(swr, inFrames);
    if (av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + outMax) < 0)
        return Fail("out of memory");
    // One pointer per channel for planar formats, a single one for interleaved. The samples are
    // one block that starts at planes[0], so that block and the pointer array are freed
    // separately.
    std::uint8_t** planes = nullptr;
    int lines = 0;
    if (av_samples_alloc_array_and_samples(&planes, &lines, audio->ch_layout.nb_channels, outMax,
                                           audio->sample_fmt, 0) < 0)
        return Fail("out of memory");
    // The card's samples are interleaved, so one input pointer serves all channels.
    const std::uint8_t* in[1] = {data};
    const int got = swr_convert(swr, planes, outMax, in, inFrames);
    bool ok = true;
    if (got < 0) ok = Fail("cannot convert the sound: " + AvError(got));
    if (ok && got > 0) {
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
        // Counts the samples on entering the fifo, not when encoded, so that PadAudioTo knows
        // where the sound ends even with some still waiting.
        audioPos += got;
    }
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok && EncodeAudio(false);
}

// Closes the current stretch and fetches the samples the resampler holds back for its filter.
// Clearing audioOpen first makes a second call do nothing, so stopping, starting again and
// finishing can all call it.
bool FfmpegWriter::Impl::DrainResampler() {
    if (!swr || !audioOpen) return true;
    audioOpen = false;
    const int pending = swr_get_out_samples(swr, 0);
    if (pending <= 0) return true;
    std::uint8_t** planes = nullptr;
    int lines = 0;
    if (av_samples_alloc_array_and_samples(&planes, &lines, audio->ch_layout.nb_channels, pending,
                                           audio->sample_fmt, 0) < 0)
        return Fail("out of memory");
    // Null input tells the resampler that no more is coming, so it gives out its tail.
    const int got = swr_convert(swr, planes, pending, nullptr, 0);
    if (got > 0) {
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), got);
        audioPos += got;
    }
    av_freep(&planes[0]);
    av_freep(&planes);
    return EncodeAudio(false);
}

bool FfmpegWriter::Impl::PadAudioTo(std::int64_t position) {
    while (audioPos < position) {
        // Silence goes in blocks that are encoded at once, so a long gap does not pile up in the
        // fifo: 10000 missing samples go as 4096, 4096 and 1808.
        const int n = static_cast<int>(std::min<std::int64_t>(position - audioPos, 4096));
        std::uint8_t** planes = nullptr;
        int lines = 0;
        if (av_samples_alloc_array_and_samples(&planes, &lines, audio->ch_layout.nb_channels, n,
                                               audio->sample_fmt, 0) < 0)
            return Fail("out of memory");
        av_samples_set_silence(planes, 0, n, audio->ch_layout.nb_channels, audio->sample_fmt);
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), n);
        av_freep(&planes[0]);
        av_freep(&planes);
        audioPos += n;
        if (!EncodeAudio(false)) return false;
    }
    return true;
}

// Null flushes the encoder; after that it takes no more frames.
bool FfmpegWriter::Impl::SendAudioFrame(AVFrame* frame) {
    int r = avcodec_send_frame(audio.get(), frame);
    if (r < 0) return Fail("the " + std::string(audioCodec->name) + " encoder: " + AvError(r));
    PacketPtr packet(av_packet_alloc());
    for (;;) {
        r = avcodec_receive_packet(audio.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) return Fail("the " + std::string(audioCodec->name) + " encoder: " + AvError(r));
        if (!WritePacket(packet.get(), audioStream, audio.get())) return false;
        av_packet_unref(packet.get());
    }
    return true;
}

// Cuts the fifo into frames of the codec's size. With 2500 samples and a size of 1024 it sends two
// frames and leaves 452 for the next call; with last set, those go out as well.
bool FfmpegWriter::Impl::EncodeAudio(bool last) {
    const bool variable = audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    const bool smallLast = audioCodec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    // A frame_size of 0 means that the codec takes any number of samples.
    const int size = audio->frame_size > 0 ? audio->frame_size : 4096;
    for (;;) {
        const int have = av_audio_fifo_size(fifo);
        if (have == 0 || (have < size && !last)) return true;
        int n = std::min(have, size);
        // The last frame is filled up with silence where the codec wants whole frames.
        const int frameSamples = (n < size && !variable && !smallLast) ? size : n;
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = frameSamples;
        frame->format = audio->sample_fmt;
        frame->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) return Fail("out of memory");
        // The whole frame is silenced first and the samples are read over its beginning, so any
        // filled-up part is quiet.
        av_samples_set_silence(frame->data, 0, frameSamples, audio->ch_layout.nb_channels,
                               audio->sample_fmt);
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n);
        // The encoder's time base is one sample, so the running count is the timestamp.
        frame->pts = audioPts;
        audioPts += frameSamples;
        if (!SendAudioFrame(frame.get())) return false;
    }
}

// The order matters: the sound is completed up to t, both encoders are flushed, and the trailer
// comes after the last packet.
bool FfmpegWriter::Impl::FinishAll(HostTime t) {
    // A video without any sound start still has its header and all video packets outstanding;
    // opening the default format at 0 writes them.
    if (!audio && !AudioStart(0, kDefaultAudio)) return false;
    if (!DrainResampler()) return false;
    if (!PadAudioTo(AudioPosition(t))) return false;
    if (!EncodeAudio(true)) return false;
    if (!SendAudioFrame(nullptr)) return false;
    if (!EncodeVideo(nullptr)) return false;
    // Also writes the packets the muxer still holds for interleaving.
    const int r = av_write_trailer(oc);
    if (r < 0) return Fail(AvError(r));
    return true;
}

FfmpegWriter::FfmpegWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<FfmpegWriter> FfmpegWriter::Open(const VideoSettings& settings, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->settings = settings;
    if (!impl->Start(error)) {
        impl->out.Abandon();
        return nullptr;
    }
    return std::make_unique<FfmpegWriter>(std::move(impl));
}

FfmpegWriter::~FfmpegWriter() {
    // The thread is still joinable only if neither Finish nor Abandon was called. The video is
    // then ended at the last frame handled so far, and an error has nobody to go to.
    if (impl_->worker.joinable()) {
        std::string ignored;
        Finish(impl_->ticksDone * kSecond / VideoTimeline::kTicksPerSecond, ignored);
    }
}

int FfmpegWriter::Width() const {
    return impl_->width;
}
int FfmpegWriter::Height() const {
    return impl_->height;
}
std::string FfmpegWriter::Codecs() const {
    return std::string(impl_->videoCodec->name) + " and " + impl_->audioCodec->name;
}

void FfmpegWriter::Frame(std::int64_t pts, std::int64_t duration,
                        std::shared_ptr<const VideoPicture> picture) {
    // After a failure or the end, calls are dropped without a word; the caller learns of a failure
    // from Failed or Finish.
    if (impl_->failed || impl_->finishing) return;
    Job job;
    job.kind = Job::Kind::Frame;
    job.pts = pts;
    job.duration = duration;
    job.picture = std::move(picture);
    impl_->Push(std::move(job));
}

void FfmpegWriter::AudioStarted(HostTime t, const AudioFormat& format) {
    if (impl_->failed || impl_->finishing) return;
    Job job;
    job.kind = Job::Kind::AudioStart;
    job.t = t;
    job.format = format;
    impl_->Push(std::move(job));
}

void FfmpegWriter::Audio(const std::uint8_t* samples, std::size_t bytes) {
    if (impl_->failed || impl_->finishing || bytes == 0) return;
    Job job;
    job.kind = Job::Kind::Audio;
    // Copied, because the worker reads the samples after this call has returned and the caller's
    // buffer may have changed.
    job.samples.assign(samples, samples + bytes);
    impl_->Push(std::move(job));
}

void FfmpegWriter::AudioStopped() {
    if (impl_->failed || impl_->finishing) return;
    Job job;
    job.kind = Job::Kind::AudioStop;
    impl_->Push(std::move(job));
}

bool FfmpegWriter::Finish(HostTime t, std::string& error) {
    Impl& k = *impl_;
    if (!k.worker.joinable()) {
        error = k.failure;
        return k.failure.empty();
    }
    {
        std::lock_guard lock(k.mutex);
        k.finishing = true;
        Job job;
        job.kind = Job::Kind::Finish;
        job.t = t;
        k.jobs.push_back(std::move(job));
        k.changed.notify_all();
    }
    k.conversion.join();
    k.worker.join();
    if (k.io) {
        avio_flush(k.io);
        if (k.io->error < 0 && k.failure.empty()) k.Fail(AvError(k.io->error));
        k.CloseIo();
    }
    std::string why;
    if (k.failure.empty() && !k.out.Commit(why)) {
        // The line names the file already.
        const std::string named = native::Utf8Of(k.settings.path) + ": ";
        k.Fail(why.rfind(named, 0) == 0 ? why.substr(named.size()) : why);
    }
    if (!k.failure.empty()) {
        k.out.Abandon();
        error = k.failure;
        return false;
    }
    return true;
}

void FfmpegWriter::Abandon() {
    Impl& k = *impl_;
    if (!k.worker.joinable()) return;
    {
        std::lock_guard lock(k.mutex);
        k.failed = true;
        k.finishing = true;
        Job job;
        job.kind = Job::Kind::Finish;
        k.jobs.push_back(std::move(job));
        k.changed.notify_all();
    }
    k.conversion.join();
    k.worker.join();
    k.CloseIo();
    k.out.Abandon();
}

bool FfmpegWriter::Failed() const {
    return impl_->failed;
}
std::string FfmpegWriter::Failure() const {
    // The worker may be storing the message at this moment; a string, unlike the flag and the
    // counters, needs the lock for that.
    std::lock_guard lock(impl_->mutex);
    return impl_->sharedFailure;
}
double FfmpegWriter::SecondsDone() const {
    return double(impl_->ticksDone) / double(VideoTimeline::kTicksPerSecond);
}
std::int64_t FfmpegWriter::FramesDone() const {
    return impl_->framesDone;
}

}  // namespace quilvan

// What the program looks up after loading the module.
extern "C" __attribute__((visibility("default"))) int quilvan_video_module_interface() {
    return quilvan::kVideoModuleInterface;
}
extern "C" __attribute__((visibility("default"))) quilvan::VideoWriter* quilvan_video_module_open(
    const quilvan::VideoSettings& settings, std::string& error) {
    // Hands ownership to the caller as a plain pointer; null means failure, with the reason in
    // error.
    return quilvan::FfmpegWriter::Open(settings, error).release();
}
// A symbol found by name carries no type, so a signature that no longer matches the declared one
// is stopped here, at compile time.
static_assert(std::is_same_v<decltype(quilvan_video_module_interface), quilvan::VideoModuleInterfaceFn>);
static_assert(std::is_same_v<decltype(quilvan_video_module_open), quilvan::VideoModuleOpenFn>);
