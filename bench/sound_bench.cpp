// Mixing speed of the sound kit beside libxmp rendering the same module on
// its own, at 44,100 Hz 16-bit stereo (the Sound Blaster 16). The counter
// x_realtime says how many seconds of sound one second of work mixes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <xmp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/items.h"
#include "music/music.h"
#include "demo/gdm.h"
#include "demo/music.h"
#include "host/headless/headless_host.h"
#include "platform/driver_image.h"

namespace {

using namespace quilvan;

constexpr int kRate = 44100;
constexpr int kBlockFrames = 512;  // what the headless host pulls at a time

// The demo disk's start-up module, as the disk tool writes it.
const std::vector<std::uint8_t>& DemoModule() {
    static const std::vector<std::uint8_t> bytes = [] {
        for (const demo::DemoTune& tune : demo::ComposeDemoTunes())
            if (tune.fileName == "QUILVAN.GDM") return demo::WriteGdm(tune.module);
        return std::vector<std::uint8_t>{};
    }();
    return bytes;
}

struct BenchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quilvan-bench-" + std::to_string(::getpid()));
    BenchDir() { std::filesystem::create_directories(path); }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

void Report(benchmark::State& st) {
    const double frames = double(st.iterations()) * kBlockFrames;
    st.SetItemsProcessed(static_cast<std::int64_t>(frames));
    st.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

// The kit on the Sound Blaster 16 with the module playing.
class KitPlayer {
  public:
    explicit KitPlayer(int volume) : machine_(host_, Options()) {
        dir_.Write("DRIVERS", MakeDriverImage(4));
        dir_.Write("BENCH.GDM", DemoModule());
        SoundKit& kit = machine_.sound;
        std::int16_t port = -1;
        std::uint8_t irq = 255, dma = 255;
        if (kit.LoadSoundDriver("DRIVERS", 0, 44, 4096, port, irq, dma) != 0) return;
        const int fd = ::open((dir_.path / "BENCH.GDM").c_str(), O_RDONLY);
        std::int16_t result = 1;
        ModuleHeaderBytes header{};
        kit.LoadModule(fd, 0, result, header);
        ::close(fd);
        if (result != 0) return;
        kit.StartMixer(static_cast<std::int16_t>(CountChannelsInUse(header)), 1);
        kit.StartSong();
        kit.SetSongVolume(static_cast<std::uint8_t>(volume));
        ok_ = true;
    }
    bool Ok() const { return ok_; }
    void Block() {
        machine_.sound.Pull(block_.data(), block_.size());
        benchmark::DoNotOptimize(block_.data());
    }
    // What the level meters ask for, after every block (they ask once a frame).
    void ReadLevels() {
        std::uint16_t left = 0, right = 0;
        machine_.sound.MainOutputLevels(left, right);
        int sum = left + right;
        for (int c = 1; c <= 8; ++c) sum += machine_.sound.ChannelLevel(c, 255);
        benchmark::DoNotOptimize(sum);
    }

  private:
    BenchDir dir_;
    HeadlessHost host_{{}};
    Machine machine_;
    std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(kBlockFrames * 4);
    bool ok_ = false;
    MachineOptions Options() const {
        MachineOptions o;
        o.directory = dir_.path;
        return o;
    }
};

// libxmp alone, set up as the kit sets it up.
class BarePlayer {
  public:
    BarePlayer() {
        const std::vector<std::uint8_t> module = DemoModule();
        ctx_ = xmp_create_context();
        if (xmp_load_module_from_memory(ctx_, module.data(), long(module.size())) != 0) return;
        xmp_start_player(ctx_, kRate, 0);
        xmp_set_player(ctx_, XMP_PLAYER_AMP, 1);
        xmp_set_player(ctx_, XMP_PLAYER_MIX, 100);
        ok_ = true;
    }
    ~BarePlayer() {
        if (ok_) {
            xmp_end_player(ctx_);
            xmp_release_module(ctx_);
        }
        xmp_free_context(ctx_);
    }
    BarePlayer(const BarePlayer&) = delete;
    BarePlayer& operator=(const BarePlayer&) = delete;
    bool Ok() const { return ok_; }
    void Block() {
        xmp_play_buffer(ctx_, block_.data(), int(block_.size() * sizeof(std::int16_t)), 0);
        benchmark::DoNotOptimize(block_.data());
    }

  private:
    xmp_context ctx_;
    std::vector<std::int16_t> block_ = std::vector<std::int16_t>(kBlockFrames * 2);
    bool ok_ = false;
};

void BM_KitMix(benchmark::State& st) {
    KitPlayer kit(static_cast<int>(st.range(0)));
    if (!kit.Ok()) return st.SkipWithError("the kit does not play the module");
    for (auto _ : st) kit.Block();
    Report(st);
}
BENCHMARK(BM_KitMix)->Arg(63)->Arg(40);

void BM_BareXmp(benchmark::State& st) {
    BarePlayer bare;
    if (!bare.Ok()) return st.SkipWithError("libxmp does not play the module");
    for (auto _ : st) bare.Block();
    Report(st);
}
BENCHMARK(BM_BareXmp);

// Both in turns of 16 blocks, so that a busy machine slows both alike.
// kit_over_bare is the kit's time over libxmp's for the same sound. Args:
// the song volume, and 1 to read the levels after every block.
void BM_KitBesideBare(benchmark::State& st) {
    KitPlayer kit(static_cast<int>(st.range(0)));
    const bool levels = st.range(1) != 0;
    BarePlayer bare;
    if (!kit.Ok() || !bare.Ok()) return st.SkipWithError("the module does not play");
    using Clock = std::chrono::steady_clock;
    Clock::duration kitTime{}, bareTime{};
    for (auto _ : st) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 16; ++i) {
            kit.Block();
            if (levels) kit.ReadLevels();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < 16; ++i) bare.Block();
        kitTime += t1 - t0;
        bareTime += Clock::now() - t1;
    }
    st.counters["kit_over_bare"] = double(kitTime.count()) / double(bareTime.count());
}
BENCHMARK(BM_KitBesideBare)->Args({63, 0})->Args({40, 0})->Args({0, 0})->Args({63, 1});

}  // namespace
