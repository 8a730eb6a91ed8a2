#include "platform/bytes.h"
#include "platform/wav_recorder.h"

#include <cstring>

namespace quilvan {

namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit; a recording stops growing before it would overflow them.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

}  // namespace

WavRecorder::~WavRecorder() {
    std::string ignored;
    Close(ignored);
}

bool WavRecorder::Open(const std::filesystem::path& path, const AudioFormat& format,
                       std::string& error, const std::vector<std::filesystem::path>& inputs) {
    std::string ignored;
    Close(ignored);
    format_ = format;
    dataBytes_ = headerBytes_ = 0;
    writeError_.clear();
    // Published at once: a recording is worth having even if the run never ends well.
    if (!out_.Open(path, inputs, error) || !WriteHeader(0, error) || !out_.Publish(error)) {
        out_.Abandon();
        return false;
    }
    return true;
}

bool WavRecorder::WriteHeader(std::uint64_t dataSize, std::string& error) {
    std::uint8_t h[kHeaderBytes] = {};
    const std::uint32_t data = static_cast<std::uint32_t>(dataSize);
    const std::uint32_t pad = data & 1;
    std::memcpy(h, "RIFF", 4);
    PutLeDword(h, 4, static_cast<std::uint32_t>(kHeaderBytes - 8) + data + pad);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLeDword(h, 16, 16);
    PutLeWord(h, 20, 1);  // PCM
    PutLeWord(h, 22, static_cast<std::uint32_t>(format_.channels));
    PutLeDword(h, 24, static_cast<std::uint32_t>(format_.rate));
    PutLeDword(h, 28, static_cast<std::uint32_t>(format_.rate * format_.BytesPerFrame()));
    PutLeWord(h, 32, static_cast<std::uint32_t>(format_.BytesPerFrame()));
    PutLeWord(h, 34, static_cast<std::uint32_t>(format_.bits));
    std::memcpy(h + 36, "data", 4);
    PutLeDword(h, 40, data);
    // Rewriting the header never makes the file longer, so it still succeeds
    // at a size limit or on a full disk.
    if (!out_.WriteAt(0, h, sizeof h, error)) return false;
    headerBytes_ = dataSize;
    return true;
}

void WavRecorder::Write(const std::uint8_t* samples, std::size_t bytes) {
    if (!out_.IsOpen() || !writeError_.empty()) return;
    if (dataBytes_ + bytes > kMaxDataBytes) return;
    std::string error;
    if (!out_.WriteAt(static_cast<std::int64_t>(kHeaderBytes + dataBytes_), samples, bytes, error)) {
        writeError_ = error;
        return;
    }
    dataBytes_ += bytes;
    // Whole frames and an even count, so that a header written now needs no pad byte.
    const std::uint64_t frame = static_cast<std::uint64_t>(format_.BytesPerFrame());
    const std::uint64_t align = frame % 2 == 0 ? frame : 2 * frame;
    const std::uint64_t second = static_cast<std::uint64_t>(format_.rate) * frame;
    if (dataBytes_ - headerBytes_ >= second) WriteHeader(dataBytes_ - dataBytes_ % align, error);
}

bool WavRecorder::Close(std::string& error) {
    if (!out_.IsOpen()) return true;
    std::string why = writeError_;
    if (why.empty()) {
        // An odd-sized data chunk is followed by a pad byte, as RIFF asks.
        const std::uint8_t zero = 0;
        if ((dataBytes_ & 1) &&
            !out_.WriteAt(static_cast<std::int64_t>(kHeaderBytes + dataBytes_), &zero, 1, why)) {
        }
        if (why.empty()) WriteHeader(dataBytes_, why);
    } else {
        // What did get written stays playable: the header says how much of it.
        const std::uint64_t frame = static_cast<std::uint64_t>(format_.BytesPerFrame());
        const std::uint64_t align = frame % 2 == 0 ? frame : 2 * frame;
        std::string ignored;
        WriteHeader(dataBytes_ - dataBytes_ % align, ignored);
    }
    std::string closing;
    if (!out_.Commit(closing) && why.empty()) why = closing;
    if (!why.empty()) {
        error = why;
        return false;
    }
    return true;
}

}  // namespace quilvan
