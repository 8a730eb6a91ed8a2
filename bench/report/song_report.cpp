// song-report: what a listener would say of a module, in figures. For each
// module named on the command line it plays the song once through to its
// loop point with libxmp and prints
//   * the length before it loops, as the player counts it;
//   * the longest stretch of silence, counted round the loop (the end of the
//     song runs on into its start), in 10 ms windows below -50 dBFS;
//   * the loudness: RMS and peak of the whole pass, in dBFS;
//   * the channels that carry notes;
//   * how alike its two halves sound: the mean correlation of the spectral
//     envelopes of second k and second k + n/2. A song that plays the same
//     section twice scores close to 1 (the "repeat" column shows what the
//     song played twice over scores); contrasting sections score lower.
//
// It is a report, not a test: the figures go to standard output, one line a
// song, and the exit code says only whether every module could be played.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fft.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr int kFftSize = 4096;
constexpr int kBands = 24;
// Ten minutes: a song that has not looped by then is reported as such.
constexpr double kMaxSeconds = 600;

struct Rendered {
    std::vector<float> mono;  // -1..1, the mean of left and right
    double peak = 0;
    double sumSquares = 0;  // over both channels
    std::size_t frames = 0;
    bool looped = false;
};

Rendered Render(xmp_context ctx) {
    Rendered r;
    xmp_start_player(ctx, kRate, 0);
    xmp_frame_info fi{};
    while (r.frames < kMaxSeconds * kRate) {
        if (xmp_play_frame(ctx) != 0) break;
        xmp_get_frame_info(ctx, &fi);
        if (fi.loop_count > 0) {
            r.looped = true;
            break;
        }
        const auto* pcm = static_cast<const std::int16_t*>(fi.buffer);
        const int n = fi.buffer_size / 4;
        for (int i = 0; i < n; ++i) {
            const double left = pcm[2 * i] / 32768.0, right = pcm[2 * i + 1] / 32768.0;
            r.peak = std::max({r.peak, std::abs(left), std::abs(right)});
            r.sumSquares += left * left + right * right;
            r.mono.push_back(static_cast<float>(0.5 * (left + right)));
        }
        r.frames += n;
    }
    xmp_end_player(ctx);
    return r;
}

double Db(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }

double LongestSilence(const std::vector<float>& x) {
    const int window = kRate / 100;
    const std::size_t windows = x.size() / window;
    if (windows == 0) return 0;
    std::vector<bool> quiet(windows);
    const double threshold = std::pow(10.0, -50.0 / 20.0);
    for (std::size_t w = 0; w < windows; ++w) {
        double s = 0;
        for (int i = 0; i < window; ++i) s += double(x[w * window + i]) * x[w * window + i];
        quiet[w] = std::sqrt(s / window) < threshold;
    }
    // Round the loop: twice over, so that a run across the join is counted whole.
    std::size_t best = 0, run = 0;
    for (std::size_t k = 0; k < 2 * windows; ++k) {
        run = quiet[k % windows] ? run + 1 : 0;
        best = std::max(best, std::min(run, windows));
    }
    return double(best * window) / kRate;
}

// Log energy in kBands bands spaced evenly in pitch from 40 Hz to 16 kHz,
// averaged over the FFT blocks of one second of audio.
std::vector<double> Envelope(const std::vector<float>& x, std::size_t start) {
    std::vector<double> bands(kBands, 0.0);
    std::vector<std::complex<double>> a(kFftSize);
    int blocks = 0;
    for (std::size_t b = start; b + kFftSize <= start + kRate && b + kFftSize <= x.size();
         b += kFftSize) {
        for (int i = 0; i < kFftSize; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (kFftSize - 1));
            a[i] = x[b + i] * hann;
        }
        quilvan::support::Fft(a);
        for (int k = 1; k < kFftSize / 2; ++k) {
            const double f = double(k) * kRate / kFftSize;
            if (f < 40 || f >= 16000) continue;
            const int band = int(kBands * std::log(f / 40.0) / std::log(16000.0 / 40.0));
            bands[band] += std::norm(a[k]);
        }
        ++blocks;
    }
    for (double& v : bands) v = std::log10(1e-9 + v / std::max(blocks, 1));
    return bands;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = a.size();
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 1.0;
}

// Second k of the first half against second k of the second half, and the
// spectra along the time axis too: each band's course over the half.
double HalvesAlike(const std::vector<float>& x) {
    const std::size_t halfStart = x.size() / 2;
    const std::size_t seconds = halfStart / kRate;
    if (seconds < 2) return 1.0;
    // Each half as one vector (time by band), each counted from its own
    // start, so that the same instruments playing other parts in another
    // order still differ.
    std::vector<double> first, second;
    for (std::size_t s = 0; s < seconds; ++s) {
        const std::vector<double> a = Envelope(x, s * kRate);
        const std::vector<double> b = Envelope(x, halfStart + s * kRate);
        first.insert(first.end(), a.begin(), a.end());
        second.insert(second.end(), b.begin(), b.end());
    }
    return Correlation(first, second);
}

int ChannelsUsed(const xmp_module& m) {
    int used = 0;
    for (int c = 0; c < m.chn; ++c) {
        bool any = false;
        for (int p = 0; p < m.pat && !any; ++p) {
            const xmp_track* t = m.xxt[m.xxp[p]->index[c]];
            for (int r = 0; r < t->rows && !any; ++r) any = t->event[r].note != 0;
        }
        used += any;
    }
    return used;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: song-report MODULE...\n");
        return 2;
    }
    int status = 0;
    std::printf("%-14s %-24s %8s %9s %9s %9s %5s %7s %7s\n", "file", "title", "loop s",
                "silence s", "RMS dBFS", "peak dBFS", "chan", "halves", "repeat");
    for (int i = 1; i < argc; ++i) {
        xmp_context ctx = xmp_create_context();
        if (xmp_load_module(ctx, argv[i]) != 0) {
            std::fprintf(stderr, "song-report: %s: cannot load\n", argv[i]);
            xmp_free_context(ctx);
            status = 1;
            continue;
        }
        xmp_module_info mi{};
        xmp_get_module_info(ctx, &mi);
        const Rendered r = Render(ctx);
        const double seconds = double(r.frames) / kRate;
        const double rms = r.frames ? std::sqrt(r.sumSquares / (2.0 * r.frames)) : 0;
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        // What the measure gives a song that is its first half played twice:
        // the level a repeated section reaches.
        std::vector<float> twice = r.mono;
        twice.insert(twice.end(), r.mono.begin(), r.mono.end());
        std::printf("%-14s %-24.24s %8.1f%s %9.2f %9.1f %9.1f %5d %7.3f %7.3f\n", name.c_str(),
                    mi.mod->name, seconds, r.looped ? " " : "+", LongestSilence(r.mono), Db(rms),
                    Db(r.peak), ChannelsUsed(*mi.mod), HalvesAlike(r.mono), HalvesAlike(twice));
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
    std::printf("(+: no loop within %.0f s; halves: 1 = the second half repeats the first; "
                "repeat: the same song played twice over, for comparison)\n",
                kMaxSeconds);
    return status;
}
