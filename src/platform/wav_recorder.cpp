#include "platform/bytes.h"
#include "platform/wav_recorder.h"

#include <cerrno>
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
                       std::string& error) {
    std::string ignored;
    Close(ignored);
    path_ = path;
    format_ = format;
    dataBytes_ = 0;
    writeError_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = std::strerror(errno);
        return false;
    }
    if (!WriteHeader()) {
        error = std::strerror(writeError_);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool WavRecorder::WriteHeader() {
    std::uint8_t h[kHeaderBytes] = {};
    const std::uint32_t data = static_cast<std::uint32_t>(dataBytes_);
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
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
        writeError_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

void WavRecorder::Write(const std::uint8_t* samples, std::size_t bytes) {
    if (!file_ || writeError_) return;
    if (dataBytes_ + bytes > kMaxDataBytes) return;
    errno = 0;
    if (std::fwrite(samples, 1, bytes, file_) != bytes) {
        writeError_ = errno ? errno : EIO;
        return;
    }
    dataBytes_ += bytes;
}

bool WavRecorder::Close(std::string& error) {
    if (!file_) return true;
    if (!writeError_) {
        // An odd-sized data chunk is followed by a pad byte, as RIFF asks.
        if (dataBytes_ & 1) {
            const std::uint8_t zero = 0;
            errno = 0;
            if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(&zero, 1, 1, file_) != 1)
                writeError_ = errno ? errno : EIO;
        }
        if (!writeError_) WriteHeader();
    }
    if (std::fclose(file_) != 0 && !writeError_) writeError_ = errno ? errno : EIO;
    file_ = nullptr;
    if (writeError_) {
        error = std::strerror(writeError_);
        return false;
    }
    return true;
}

}  // namespace quilvan
