// The demo disk's five songs. Each instrument is synthesised once into an
// 8-bit sample; each song is written as a score of 16-row bars (four rows to
// the beat) from chord progressions, part patterns and hand-written melodies,
// then cut into 64-row patterns, identical ones shared.
#include "demo/music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace quilvan::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRowsPerBar = 16;
constexpr int kDrumRate = 22050;
// Loops at least this long: one of the players ends a loop a byte early, and
// over a long loop that shortfall is a fraction of a cent, not a wrong note.
constexpr int kMinLoop = 2048;

// ---------------------------------------------------------------------------
// Synthesis

// xorshift32: the same noise on every run and every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

double Frequency(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// The C-4 rate at which a cycle of period bytes sounds baseMidi.
std::uint16_t RateFor(int period, int baseMidi) {
    return static_cast<std::uint16_t>(std::lround(period * Frequency(baseMidi)));
}

// 1 at the start falling to 0 at length seconds, and 0 after: envelopes that
// end exactly, so that what follows them repeats exactly and loops cleanly.
double Fall(double t, double length) {
    const double d = std::max(0.0, 1.0 - t / length);
    return d * d;
}

double Rise(double t, double length) {
    if (t >= length) return 1.0;
    const double s = std::sin(0.5 * kPi * t / length);
    return s * s;
}

// A gentle low-pass over harmonic numbers.
double LowPass(double k, double cutoff) { return 1.0 / std::sqrt(1.0 + std::pow(k / cutoff, 4.0)); }

std::vector<std::uint8_t> ToPcm(const std::vector<double>& x) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? 124.0 / peak : 0.0;
    std::vector<std::uint8_t> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<std::uint8_t>(128 + std::lround(x[i] * scale));
    return out;
}

GdmSample MakeSample(const std::string& name, const std::vector<double>& x, std::uint16_t rate,
                     std::size_t loopStart = 0, std::size_t loopEnd = 0) {
    GdmSample s;
    s.name = name;
    std::string file = name.substr(0, 8);
    for (char& c : file) c = c == ' ' ? '_' : static_cast<char>(std::toupper(c));
    s.fileName = file + ".SMP";
    s.data = ToPcm(x);
    s.c4Rate = rate;
    s.looped = loopEnd > loopStart;
    s.loopStart = static_cast<std::uint32_t>(loopStart);
    s.loopEnd = static_cast<std::uint32_t>(loopEnd);
    s.volume = 64;
    return s;
}

// A harmonic tone: amplitude(k, t) of harmonic k at t seconds, constant once
// the attack is over; the sample loops whole cycles from there.
template <class Amplitude>
GdmSample HarmonicTone(const std::string& name, int period, int baseMidi, int harmonics,
                       double attack, Amplitude amplitude) {
    const std::uint16_t rate = RateFor(period, baseMidi);
    const int cycles = (kMinLoop + period - 1) / period;
    const std::size_t loopStart =
        static_cast<std::size_t>(std::ceil(attack * rate / period)) * period;
    const std::size_t length = loopStart + std::size_t(cycles) * period;
    std::vector<double> x(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(std::min(i, loopStart)) / rate;
        const double phase = 2.0 * kPi * double(i % period) / period;
        double v = 0;
        for (int k = 1; k <= harmonics && k < period / 2; ++k)
            v += amplitude(k, t) * std::sin(k * phase);
        x[i] = v;
    }
    return MakeSample(name, x, rate, loopStart, length);
}

GdmSample BassSample(const std::string& name = "Bass") {
    // A plucked saw: bright for a moment, then a round, steady tone.
    return HarmonicTone(name, 256, 36, 48, 0.2, [](int k, double t) {
        const double d = Fall(t, 0.2);
        const double sub = k == 1 ? 0.6 : 0.0;
        return (0.7 + 0.3 * d) * ((1.0 / k) * LowPass(k, 3.5 + 14.0 * d) + sub);
    });
}

GdmSample SoftBassSample(const std::string& name = "Soft bass") {
    // Nearly a sine, with a slow swell so that it never thumps.
    return HarmonicTone(name, 256, 36, 4, 0.08, [](int k, double t) {
        static constexpr double kLevels[] = {0, 1.0, 0.3, 0.12, 0.05};
        return Rise(t, 0.08) * kLevels[k];
    });
}

GdmSample LeadSample(const std::string& name, double brightness) {
    // A saw with a brighter bite at the start; brightness is the harmonic the
    // sustained tone rolls off at.
    return HarmonicTone(name, 32, 72, 15, 0.1, [brightness](int k, double t) {
        const double d = Fall(t, 0.1);
        return (0.8 + 0.2 * d) * (1.0 / k) * LowPass(k, brightness + 6.0 * d);
    });
}

GdmSample ElectricPianoSample(const std::string& name = "E.piano") {
    // Two-operator FM, the modulator at the carrier's frequency: a bell-like
    // strike that mellows into a soft sustain, plus a short high "tine".
    const int period = 64;
    const std::uint16_t rate = RateFor(period, 60);
    const double attack = 0.5;
    const std::size_t loopStart =
        static_cast<std::size_t>(std::ceil(attack * rate / period)) * period;
    const std::size_t length = loopStart + kMinLoop;
    std::vector<double> x(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(std::min(i, loopStart)) / rate;
        const double phase = 2.0 * kPi * double(i % period) / period;
        const double d = Fall(t, attack);
        const double index = 0.5 + 1.6 * d;
        const double amp = 0.4 + 0.6 * d;
        x[i] = amp * std::sin(phase + index * std::sin(phase)) +
               0.25 * Fall(t, 0.05) * std::sin(14.0 * phase);
    }
    return MakeSample(name, x, rate, loopStart, length);
}

GdmSample BellSample(const std::string& name = "Bell") {
    // FM with the modulator at 3.5 times the carrier: bell partials; it rings
    // out on its own, so it is not looped.
    const int period = 32;
    const std::uint16_t rate = RateFor(period, 72);
    const std::size_t length = static_cast<std::size_t>(1.6 * rate);
    std::vector<double> x(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        const double phase = 2.0 * kPi * double(i) / period;
        const double index = 2.0 * std::exp(-t / 0.35) + 0.3;
        const double amp = std::min(1.0, t / 0.003) * std::exp(-t / 0.55);
        x[i] = amp * std::sin(phase + index * std::sin(3.5 * phase));
    }
    return MakeSample(name, x, rate);
}

GdmSample PadSample(const std::string& name = "Pad") {
    // Three saws a few cents apart beat slowly against each other. Each makes
    // a whole number of cycles in the loop (128, 127 and 129 of them), so the
    // loop joins without a seam; the attack is slow, as a pad's should be.
    const int period = 128;
    const int loop = 16384;
    const std::uint16_t rate = RateFor(period, 60);
    const double attack = 0.45;
    const std::size_t loopStart = static_cast<std::size_t>(std::ceil(attack * rate));
    const std::size_t length = loopStart + loop;
    static constexpr int kCycles[] = {128, 127, 129};
    std::vector<double> x(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(std::min(i, loopStart)) / rate;
        double v = 0;
        for (int cycles : kCycles) {
            const double phase = 2.0 * kPi * double((i * cycles) % loop) / loop;
            for (int k = 1; k <= 24; ++k) v += (1.0 / k) * LowPass(k, 5.0) * std::sin(k * phase);
        }
        x[i] = Rise(t, attack) * v;
    }
    return MakeSample(name, x, rate, loopStart, length);
}

GdmSample PluckSample(const std::string& name, double duty, double decay) {
    // A pulse wave whose brightness and level die away: arpeggios and stabs.
    const int period = 64;
    const std::uint16_t rate = RateFor(period, 60);
    const std::size_t length = static_cast<std::size_t>(4.0 * decay * rate);
    std::vector<double> x(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        const double phase = 2.0 * kPi * double(i % period) / period;
        const double cutoff = 2.5 + 10.0 * std::exp(-t / (0.5 * decay));
        double v = 0;
        for (int k = 1; k <= 20; ++k)
            v += std::sin(kPi * k * duty) / k * LowPass(k, cutoff) * std::sin(k * phase);
        x[i] = std::min(1.0, t / 0.002) * std::exp(-t / decay) * v;
    }
    return MakeSample(name, x, rate);
}

// Chip waves: raw, unfiltered steps, the sound of a sound chip. Many cycles,
// looped whole.
GdmSample PulseSample(const std::string& name, int highSteps, int baseMidi) {
    const int period = 32;
    std::vector<double> x(kMinLoop);
    const double mean = double(highSteps) / period;
    for (int i = 0; i < kMinLoop; ++i) x[i] = (i % period < highSteps ? 1.0 : 0.0) - mean;
    return MakeSample(name, x, RateFor(period, baseMidi), 0, x.size());
}

GdmSample TriangleSample(const std::string& name = "Triangle") {
    // Sixteen levels up and down, as a 4-bit triangle channel has.
    const int period = 32;
    std::vector<double> x(kMinLoop);
    for (int i = 0; i < kMinLoop; ++i) {
        const int step = i % period;
        const int level = step < 16 ? step : 31 - step;
        x[i] = level - 7.5;
    }
    return MakeSample(name, x, RateFor(period, 48), 0, x.size());
}

// Drums, at kDrumRate and played at C-4.
GdmSample KickSample(const std::string& name, double drive) {
    Noise noise(0x1234567u);
    const std::size_t length = static_cast<std::size_t>(0.45 * kDrumRate);
    std::vector<double> x(length);
    double phase = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        phase += 2.0 * kPi * (44.0 + 120.0 * std::exp(-t / 0.03)) / kDrumRate;
        const double body = std::sin(phase) * std::exp(-t / 0.22) * Fall(t, 0.45);
        const double click = 0.3 * noise.Next() * std::exp(-t / 0.002);
        x[i] = std::tanh(drive * (body + click));
    }
    return MakeSample(name, x, kDrumRate);
}

GdmSample SnareSample(const std::string& name = "Snare") {
    Noise noise(0xBADC0DEu);
    const std::size_t length = static_cast<std::size_t>(0.32 * kDrumRate);
    std::vector<double> x(length);
    double low = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        const double n = noise.Next();
        low += 0.35 * (n - low);
        const double hiss = (n - low) * std::exp(-t / 0.09);
        const double tone =
            (0.6 * std::sin(2 * kPi * 185 * t) + 0.3 * std::sin(2 * kPi * 330 * t)) *
            std::exp(-t / 0.045);
        x[i] = (0.8 * hiss + tone) * Fall(t, 0.32);
    }
    return MakeSample(name, x, kDrumRate);
}

GdmSample ClapSample(const std::string& name = "Clap") {
    // Three quick bursts of band-passed noise and a short tail: hands.
    Noise noise(0xC1A9u);
    const std::size_t length = static_cast<std::size_t>(0.3 * kDrumRate);
    std::vector<double> x(length);
    double low = 0, band = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        const double n = noise.Next();
        low += 0.08 * (n - low);
        band += 0.5 * ((n - low) - band);
        double env = 0;
        for (double at : {0.0, 0.011, 0.022})
            if (t >= at) env = std::max(env, std::exp(-(t - at) / 0.004));
        if (t >= 0.03) env = std::max(env, 0.7 * std::exp(-(t - 0.03) / 0.08));
        x[i] = band * env * Fall(t, 0.3);
    }
    return MakeSample(name, x, kDrumRate);
}

GdmSample HatSample(const std::string& name, double decay, std::uint32_t seed) {
    Noise noise(seed);
    const std::size_t length = static_cast<std::size_t>(std::min(0.6, 5.0 * decay) * kDrumRate);
    std::vector<double> x(length);
    double low1 = 0, low2 = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        const double n = noise.Next();
        low1 += 0.6 * (n - low1);
        const double high = n - low1;
        low2 += 0.6 * (high - low2);
        x[i] = (high - low2) * std::exp(-t / decay) * Fall(t, double(length) / kDrumRate);
    }
    return MakeSample(name, x, kDrumRate);
}

GdmSample RideSample(const std::string& name = "Ride") {
    // Six square waves at unrelated pitches, high-passed: metal.
    static constexpr double kPitches[] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
    Noise noise(0x5EEDu);
    const std::size_t length = static_cast<std::size_t>(0.9 * kDrumRate);
    std::vector<double> x(length);
    double low = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        double v = 0.25 * noise.Next();
        for (double f : kPitches) v += std::sin(2 * kPi * f * t) >= 0 ? 0.25 : -0.25;
        low += 0.7 * (v - low);
        const double env = 0.35 * std::exp(-t / 0.35) + 0.65 * std::exp(-t / 0.03);
        x[i] = (v - low) * env * Fall(t, 0.9);
    }
    return MakeSample(name, x, kDrumRate);
}

// Chip drums: a 15-bit shift-register noise held for hold steps at a time (a
// longer hold is a lower rumble), and a kick that is a falling square.
GdmSample ChipNoiseSample(const std::string& name, int hold, double decay) {
    std::uint32_t lfsr = 1;
    const std::size_t length = static_cast<std::size_t>(4.0 * decay * kDrumRate);
    std::vector<double> x(length);
    double level = 1;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % hold == 0) {
            const std::uint32_t bit = (lfsr ^ (lfsr >> 1)) & 1;
            lfsr = (lfsr >> 1) | (bit << 14);
            level = (lfsr & 1) ? 1.0 : -1.0;
        }
        x[i] = level * std::exp(-double(i) / kDrumRate / decay);
    }
    return MakeSample(name, x, kDrumRate);
}

GdmSample ChipKickSample(const std::string& name = "Chip kick") {
    const std::size_t length = static_cast<std::size_t>(0.18 * kDrumRate);
    std::vector<double> x(length);
    double phase = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = double(i) / kDrumRate;
        phase += (40.0 + 220.0 * std::exp(-t / 0.025)) / kDrumRate;
        x[i] = (std::fmod(phase, 1.0) < 0.5 ? 1.0 : -1.0) * Fall(t, 0.18);
    }
    return MakeSample(name, x, kDrumRate);
}

// ---------------------------------------------------------------------------
// Notes and chords

int PitchClass(char letter) {
    static constexpr int kClasses[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (letter < 'A' || letter > 'G') throw std::logic_error("bad note letter");
    return kClasses[letter - 'A'];
}

// "C#5", "Bb3": MIDI numbers, C4 = 60.
int ParseNote(std::string_view s) {
    if (s.size() < 2) throw std::logic_error("bad note");
    int pc = PitchClass(s[0]);
    std::size_t at = 1;
    if (s[at] == '#') ++pc, ++at;
    else if (s[at] == 'b') --pc, ++at;
    if (at + 1 != s.size() || s[at] < '0' || s[at] > '8') throw std::logic_error("bad octave");
    return 12 * (s[at] - '0' + 1) + pc;
}

struct Chord {
    int root = 0;                // pitch class
    std::vector<int> tones;      // intervals from the root, rising
    std::vector<int> priority;   // the intervals a voicing of few notes keeps first
};

Chord ParseChord(std::string_view s) {
    struct Type {
        std::string_view name;
        std::vector<int> tones, priority;
    };
    static const Type kTypes[] = {
        {"", {0, 4, 7}, {4, 7, 0}},
        {"m", {0, 3, 7}, {3, 7, 0}},
        {"7", {0, 4, 7, 10}, {4, 10, 7, 0}},
        {"m7", {0, 3, 7, 10}, {3, 10, 7, 0}},
        {"maj7", {0, 4, 7, 11}, {4, 11, 7, 0}},
        {"6", {0, 4, 7, 9}, {4, 9, 7, 0}},
        {"m9", {0, 3, 7, 10, 14}, {3, 10, 14, 7}},
        {"9", {0, 4, 7, 10, 14}, {4, 10, 14, 7}},
        {"add9", {0, 4, 7, 14}, {4, 14, 7, 0}},
        {"sus4", {0, 5, 7}, {5, 7, 0}},
        {"sus2", {0, 2, 7}, {2, 7, 0}},
    };
    if (s.empty()) throw std::logic_error("empty chord");
    Chord c;
    c.root = PitchClass(s[0]);
    std::size_t at = 1;
    if (at < s.size() && s[at] == '#') c.root += 1, ++at;
    else if (at < s.size() && s[at] == 'b') c.root += 11, ++at;
    c.root %= 12;
    const std::string_view type = s.substr(at);
    for (const Type& t : kTypes) {
        if (t.name == type) {
            c.tones = t.tones;
            c.priority = t.priority;
            return c;
        }
    }
    throw std::logic_error("unknown chord type");
}

// The lowest pitch of class pc at or above low.
int Place(int pc, int low) { return low + ((pc - low) % 12 + 12) % 12; }

struct ChordSpan {
    int start = 0, rows = 0;
    Chord chord;
};

struct Progression {
    int start = 0, rows = 0;
    std::vector<ChordSpan> spans;

    const Chord& At(int row) const {
        for (const ChordSpan& s : spans)
            if (row >= s.start && row < s.start + s.rows) return s.chord;
        throw std::logic_error("row outside progression");
    }
    // The chord after the one at row, or the first again at the end.
    const Chord& After(int row) const {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (row >= spans[i].start && row < spans[i].start + spans[i].rows)
                return spans[(i + 1) % spans.size()].chord;
        throw std::logic_error("row outside progression");
    }
};

std::vector<std::string_view> Tokens(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// "name:rows", where rows may be left off to mean the last one given.
std::pair<std::string_view, int> Split(std::string_view token, int& rows) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos) return {token, rows};
    rows = std::stoi(std::string(token.substr(colon + 1)));
    return {token.substr(0, colon), rows};
}

// "Am9 Fmaj7:8 G:8": chords from bar startBar, a bar each unless told.
Progression Chords(int startBar, std::string_view text) {
    Progression p;
    p.start = startBar * kRowsPerBar;
    int row = p.start, rows = kRowsPerBar;
    for (std::string_view token : Tokens(text)) {
        const auto [name, length] = Split(token, rows);
        p.spans.push_back({row, length, ParseChord(name)});
        row += length;
    }
    p.rows = row - p.start;
    if (p.rows % kRowsPerBar != 0) throw std::logic_error("progression is not whole bars");
    return p;
}

// ---------------------------------------------------------------------------
// The score

struct Instrument {
    int sample = 0;
    int baseMidi = 60;  // what the sample sounds at C-4
    bool pitched = true;  // drums stay where they are when a section changes key
};

struct Hit {
    char key;
    Instrument instrument;
    int volume;
    int midi = 60;
};

class Score {
public:
    Score(int channels, int bars) : channels_(channels), rows_(bars * kRowsPerBar) {
        if (rows_ % kGdmRows != 0) throw std::logic_error("song is not whole patterns");
        events_.resize(rows_);
    }

    // Off-beat eighths come late by this many ticks: swing.
    void Swing(int ticks) { swing_ = ticks; }
    // Every pitched note written from now on sounds this many semitones
    // higher: a section in another key, from the same parts.
    void Transpose(int semitones) { transpose_ = semitones; }

    // Rows past the end are dropped: the tail of an echo of the last phrase.
    void Note(int row, int channel, const Instrument& in, int midi, int volume) {
        if (row >= rows_) return;
        GdmEvent& e = At(row, channel);
        e = {};
        e.note = midi + (in.pitched ? transpose_ : 0) - in.baseMidi + GdmNote(4, 0);
        if (e.note < 0 || e.note >= kGdmOctaves * 12) throw std::logic_error("note out of range");
        e.sample = in.sample;
        e.volume = std::clamp(volume, 0, 64);
        if (swing_ > 0 && row % 4 == 2) Effect(row, channel, kGdmExtended, 0xD0 | swing_);
    }

    void Cut(int row, int channel) {
        if (row >= rows_) return;
        GdmEvent& e = At(row, channel);
        if (e.note < 0) e.volume = 0;
    }

    // Into the first free slot; an ornament that finds none is left out.
    void Effect(int row, int channel, std::uint8_t command, std::uint8_t parameter) {
        if (row >= rows_) return;
        GdmEvent& e = At(row, channel);
        const int slots = e.volume >= 0 ? 1 : 2;
        for (int i = 0; i < slots; ++i) {
            if (e.effects[i].command == kGdmNoEffect) {
                e.effects[i] = {command, parameter};
                return;
            }
        }
    }

    void Clear(int row, int rows, int channel) {
        for (int r = row; r < std::min(rows_, row + rows); ++r) At(r, channel) = {};
    }

    // An effect that must be played wherever it fits: on the first channel
    // with a free slot in that row.
    void Command(int row, std::uint8_t command, std::uint8_t parameter) {
        for (int c = 0; c < channels_; ++c) {
            GdmEvent& e = At(row, c);
            const int slots = e.volume >= 0 ? 1 : 2;
            for (int i = 0; i < slots; ++i) {
                if (e.effects[i].command == kGdmNoEffect) {
                    e.effects[i] = {command, parameter};
                    return;
                }
            }
        }
        throw std::logic_error("no free effect slot for a command");
    }

    // The pattern ends after this row: a bar cut short. The rest of its
    // pattern is never heard, so it is left empty.
    void BreakAfter(int row) {
        Command(row, kGdmPatternBreak, 0);
        for (int r = row + 1; r % kGdmRows != 0; ++r) skipped_.push_back(r);
    }

    // The last row jumps back to the pattern that holds row: the song loops
    // there, past its introduction, as a tracker musician would have it.
    void LoopBackTo(int row) {
        if (row % kGdmRows != 0) throw std::logic_error("a loop starts on a pattern");
        Command(rows_ - 1, kGdmJumpToOrder, static_cast<std::uint8_t>(row / kGdmRows));
    }

    // Rows first..last (one bar at most, inside one pattern) played times over.
    void Repeat(int first, int last, int channel, int times) {
        if (first / kGdmRows != last / kGdmRows || times < 2 || times > 16)
            throw std::logic_error("a repeat stays in its pattern");
        Effect(first, channel, kGdmExtended, 0x60);
        Effect(last, channel, kGdmExtended, static_cast<std::uint8_t>(0x60 | (times - 1)));
    }

    // The score cut into patterns, a repeated pattern stored once.
    void WriteTo(GdmModule& m) const {
        m.patterns.clear();
        m.orders.clear();
        for (int start = 0; start < rows_; start += kGdmRows) {
            GdmPattern p;
            for (int r = 0; r < kGdmRows; ++r) {
                if (std::find(skipped_.begin(), skipped_.end(), start + r) != skipped_.end())
                    continue;
                for (int c = 0; c < channels_; ++c) p.rows[r][c] = events_[start + r][c];
            }
            auto same = std::find(m.patterns.begin(), m.patterns.end(), p);
            if (same == m.patterns.end()) same = m.patterns.insert(m.patterns.end(), p);
            m.orders.push_back(static_cast<std::uint8_t>(same - m.patterns.begin()));
        }
    }

private:
    GdmEvent& At(int row, int channel) {
        if (channel < 0 || channel >= channels_) throw std::logic_error("no such channel");
        return events_.at(row)[channel];
    }

    int channels_;
    int rows_;
    int swing_ = 0;
    int transpose_ = 0;
    std::vector<int> skipped_;
    std::vector<std::array<GdmEvent, kGdmMaxChannels>> events_;
};

// One character per row, the pattern repeated over rows rows from row; keys
// not in the kit (such as '.') leave the row alone.
void Drums(Score& s, int row, int rows, int channel, std::string_view pattern,
           std::initializer_list<Hit> kit) {
    for (int r = 0; r < rows; ++r) {
        const char key = pattern[r % pattern.size()];
        for (const Hit& h : kit)
            if (h.key == key) s.Note(row + r, channel, h.instrument, h.midi, h.volume);
    }
}

// "E5:4 G5:2 r:2 ~:4 |": notes, rests and ties with their lengths in rows;
// a '|' must fall on a bar line, which catches a miscounted bar. A note
// written "/G5" glides there from the one before (tone portamento). Notes of
// vibratoRows or more get vibrato from their third row on.
int Melody(Score& s, int row, int channel, const Instrument& in, std::string_view text,
           int volume, std::uint8_t vibrato = 0, int vibratoRows = 6) {
    const int start = row;
    int rows = 4;
    for (std::string_view token : Tokens(text)) {
        if (token == "|") {
            if ((row - start) % kRowsPerBar != 0)
                throw std::logic_error("melody bar miscounted: " + std::string(text));
            continue;
        }
        const auto [name, length] = Split(token, rows);
        if (name == "r") {
            s.Cut(row, channel);
        } else if (name.size() > 1 && name[0] == '/') {
            // The glide takes the slot the vibrato would; the note is held.
            s.Note(row, channel, in, ParseNote(name.substr(1)), volume);
            for (int r = row; r < row + std::min(length, 4); ++r)
                s.Effect(r, channel, kGdmTonePorta, r == row ? 0x18 : 0x00);
        } else if (name != "~") {
            s.Note(row, channel, in, ParseNote(name), volume);
            if (vibrato != 0 && length >= vibratoRows)
                for (int r = row + 3; r < row + length; ++r)
                    s.Effect(r, channel, kGdmFineVibrato, vibrato);
        }
        row += length;
    }
    return row;
}

// The chord's tones from low upward, as far as the pattern's digits reach.
int ChordTone(const Chord& c, int index, int low) {
    std::vector<int> pitches;
    for (int t : c.tones) pitches.push_back(Place((c.root + t) % 12, low));
    std::sort(pitches.begin(), pitches.end());
    const int n = static_cast<int>(pitches.size());
    return pitches[index % n] + 12 * (index / n);
}

// A bass line from a rhythm of chord degrees: R root, 3 third, 5 fifth,
// 7 seventh, 8 the octave, '-' silence; '.' holds.
void Bass(Score& s, const Progression& p, int channel, const Instrument& in,
          std::string_view rhythm, int volume, int low) {
    for (int r = 0; r < p.rows; ++r) {
        const int row = p.start + r;
        const Chord& c = p.At(row);
        const int root = Place(c.root, low);
        const char k = rhythm[r % rhythm.size()];
        auto has = [&c](int interval) {
            return std::find(c.tones.begin(), c.tones.end(), interval) != c.tones.end();
        };
        int midi = -1;
        if (k == 'R') midi = root;
        else if (k == '8') midi = root + 12;
        else if (k == '3') midi = root + (has(3) ? 3 : has(4) ? 4 : 5);
        else if (k == '5') midi = root + 7;
        else if (k == '7') midi = root + (has(11) ? 11 : 10);
        else if (k == '-') s.Cut(row, channel);
        if (midi >= 0) s.Note(row, channel, in, midi, volume);
    }
}

// A walking bass, a note a beat: root, a chord tone, another, then a step
// into the next chord's root from a semitone away.
void WalkingBass(Score& s, const Progression& p, int channel, const Instrument& in, int volume,
                 int low) {
    int beat = 0;
    for (const ChordSpan& span : p.spans) {
        const Chord& c = span.chord;
        const int root = Place(c.root, low);
        const Chord& next = p.After(span.start);
        const int nextRoot = Place(next.root, low);
        const int approach = nextRoot + ((beat / 4) % 2 == 0 ? -1 : 1);
        const int third = root + c.tones[1];
        const int fifth = root + c.tones[2];
        const int sixth = root + (c.tones.size() > 3 ? c.tones[3] : 9);
        std::vector<int> line;
        if (span.rows >= 16) line = {root, (beat / 4) % 2 ? fifth : third, fifth, approach};
        else line = {root, approach};
        if (span.rows >= 16 && beat % 8 == 4) line[2] = sixth;
        for (std::size_t i = 0; i < line.size(); ++i)
            s.Note(span.start + int(i) * 4, channel, in, line[i], volume - (i % 2 ? 6 : 0));
        beat += span.rows / 4;
    }
}

// Chords held on several channels, struck at each change and on the rhythm's
// 'x's, voiced close above low.
void Pad(Score& s, const Progression& p, std::initializer_list<int> channels, const Instrument& in,
         int volume, int low, std::string_view rhythm = {}) {
    for (const ChordSpan& span : p.spans) {
        const Chord& c = span.chord;
        std::vector<int> voicing;
        for (std::size_t i = 0; i < channels.size() && i < c.priority.size(); ++i)
            voicing.push_back(Place((c.root + c.priority[i]) % 12, low));
        std::sort(voicing.begin(), voicing.end());
        for (int r = 0; r < span.rows; ++r) {
            const int row = span.start + r;
            const char k = rhythm.empty() ? '.' : rhythm[(row - p.start) % rhythm.size()];
            const bool strike = r == 0 || k == 'x';
            const bool stop = k == '-';
            int i = 0;
            for (int ch : channels) {
                if (i < int(voicing.size()) && strike) s.Note(row, ch, in, voicing[i], volume);
                if (stop) s.Cut(row, ch);
                ++i;
            }
        }
    }
}

// Broken chords: each digit is a chord tone counted up from low.
void Arpeggio(Score& s, const Progression& p, int channel, const Instrument& in,
              std::string_view pattern, int volume, int low) {
    for (int r = 0; r < p.rows; ++r) {
        const int row = p.start + r;
        const char k = pattern[r % pattern.size()];
        if (k >= '0' && k <= '9') {
            const int accent = (r % 4 == 0) ? 0 : -8;
            s.Note(row, channel, in, ChordTone(p.At(row), k - '0', low), volume + accent);
        } else if (k == '-') {
            s.Cut(row, channel);
        }
    }
}

// A chord on one channel, tracker fashion: the arpeggio effect cycles the
// root, third and fifth every tick; it is struck at each change and on the
// rhythm's 'x's.
void ChipChords(Score& s, const Progression& p, int channel, const Instrument& in,
                std::string_view rhythm, int volume, int low) {
    for (int r = 0; r < p.rows; ++r) {
        const int row = p.start + r;
        const Chord& c = p.At(row);
        const int root = Place(c.root, low);
        const char k = rhythm[r % rhythm.size()];
        const bool change = r == 0 || &p.At(row - 1) != &c;
        if (k == 'x' || change) s.Note(row, channel, in, root, volume);
        if (k == '-') {
            s.Cut(row, channel);
            continue;
        }
        s.Effect(row, channel, kGdmArpeggio,
                 static_cast<std::uint8_t>((c.tones[1] << 4) | c.tones[2]));
    }
}

// One effect on every row of a stretch: slides, swells and fine fades.
void Slide(Score& s, int row, int rows, std::initializer_list<int> channels, std::uint8_t command,
           std::uint8_t parameter) {
    for (int r = row; r < row + rows; ++r)
        for (int ch : channels) s.Effect(r, ch, command, parameter);
}

// The channel moves across the stereo field, from one panning to another,
// a step every other row.
void PanSweep(Score& s, int row, int rows, int channel, int from, int to) {
    for (int r = 0; r < rows; r += 2) {
        const int pan = from + (to - from) * r / std::max(1, rows - 2);
        s.Effect(row + r, channel, kGdmSpecial, static_cast<std::uint8_t>(0x80 | pan));
    }
}

// ---------------------------------------------------------------------------
// The songs

class Tune {
public:
    Tune(std::string fileName, std::string title, int channels, int speed, int tempo, int bars,
         std::initializer_list<std::uint8_t> panning)
        : score(channels, bars) {
        tune_.fileName = std::move(fileName);
        tune_.title = tune_.module.title = std::move(title);
        tune_.composer = tune_.module.composer = "Quilvan";
        tune_.module.channels = channels;
        tune_.module.speed = speed;
        tune_.module.tempo = tempo;
        int c = 0;
        for (std::uint8_t pan : panning) tune_.module.panning[c++] = pan;
        if (c != channels) throw std::logic_error("panning for every channel");
    }

    Instrument Add(GdmSample sample, int baseMidi) {
        tune_.module.samples.push_back(std::move(sample));
        return {static_cast<int>(tune_.module.samples.size()), baseMidi};
    }
    // Drums sound as sampled at C-4, in every key.
    Instrument Drum(GdmSample sample) {
        Instrument in = Add(std::move(sample), 60);
        in.pitched = false;
        return in;
    }

    DemoTune Finish() {
        score.WriteTo(tune_.module);
        return std::move(tune_);
    }

    Score score;

private:
    DemoTune tune_;
};

// The start-up song: bright and quick, D major, 128 BPM. Verse, chorus, a
// breakdown, a half-time bridge, the chorus a tone higher, and a turnaround
// that leads back into the verse.
DemoTune Quilvan() {
    enum { kKick, kSnare, kHats, kBass, kArp, kLead, kPad };
    Tune t("QUILVAN.GDM", "Quilvan", 7, 6, 128, 88, {8, 7, 10, 8, 4, 11, 3});
    Score& s = t.score;
    const Instrument kick = t.Drum(KickSample("Kick", 1.3));
    const Instrument snare = t.Drum(SnareSample());
    const Instrument hat = t.Drum(HatSample("Hat", 0.025, 0xFACEu));
    const Instrument openHat = t.Drum(HatSample("Open hat", 0.14, 0xBEEFu));
    const Instrument bass = t.Add(BassSample("Pick bass"), 36);
    const Instrument pluck = t.Add(PluckSample("Pluck", 0.25, 0.16), 60);
    const Instrument lead = t.Add(LeadSample("Lead", 5.0), 72);
    const Instrument pad = t.Add(PadSample("Warm pad"), 60);

    const char* verseLead =
        "F#4:4 B4:2 C#5:2 D5:4 C#5:2 B4:2 | D5:6 B4:2 G4:4 B4:4 | "
        "A4:4 F#4:2 A4:2 D5:4 E5:2 F#5:2 | E5:8 C#5:4 r:4 | "
        "F#4:4 B4:2 C#5:2 D5:4 F#5:4 | G5:4 F#5:2 E5:2 D5:4 B4:4 | "
        "E5:4 D5:2 B4:2 G4:4 B4:2 D5:2 | C#5:8 A4:4 r:4 |";
    const char* chorusLead =
        "F#5:3 F#5:3 E5:2 D5:4 A4:4 | E5:3 E5:3 D5:2 C#5:4 A4:4 | D5:3 D5:3 C#5:2 B4:4 F#5:4 | "
        "G5:6 F#5:2 E5:4 D5:4 | F#5:3 F#5:3 E5:2 D5:4 A5:4 | A5:3 G5:3 F#5:2 E5:4 C#5:4 | "
        "D5:4 E5:4 G5:4 F#5:2 E5:2 | E5:8 r:4 C#5:2 E5:2 |";
    const char* breakLead = "B4:16 | D5:16 | F#5:16 | E5:8 C#5:8 | "
                            "/G5:16 | F#5:8 D5:8 | /E5:16 | C#5:8 A4:8 |";
    const char* bridgeLead =
        "B4:8 /D5:4 C#5:4 | B4:4 A4:4 F#4:8 | G4:4 B4:4 /E5:8 | C#5:8 /F#5:8 | "
        "G5:6 F#5:2 E5:4 D5:4 | C#5:4 D5:4 E5:8 | /B5:8 A5:4 G5:4 | A5:12 r:4 |";
    const char* turnLead = "D5:16 | E5:16 | F#5:16 | E5:8 C#5:8 | D5:16 | E5:16 | G5:16 | A5:8 r:8 |";

    const char* fourOnFloor = "x...x...x...x...";
    const char* popKick = "x.....x...x.....";
    const char* backbeat = "....x.......x...";
    const char* fill = "....x.......x.xx";
    auto drums = [&](int bar, int bars, const char* kickLine, const char* hatLine, bool fillEnd) {
        const int row = bar * kRowsPerBar, rows = bars * kRowsPerBar;
        Drums(s, row, rows, kKick, kickLine, {{'x', kick, 56}});
        Drums(s, row, rows, kSnare, backbeat, {{'x', snare, 46}});
        Drums(s, row, rows, kHats, hatLine, {{'x', hat, 30}, {'o', openHat, 26}});
        if (fillEnd) {
            s.Clear(row + rows - kRowsPerBar, kRowsPerBar, kSnare);
            Drums(s, row + rows - kRowsPerBar, kRowsPerBar, kSnare, fill, {{'x', snare, 46}});
        }
    };
    const char* verseHats = "x.x.x.x.x.x.x.x.";
    const char* chorusHats = "x.o.x.o.x.o.x.o.";

    // Intro: the arpeggio alone, then hats, kick and bass.
    Progression intro = Chords(0, "D G Bm A D G Bm A");
    Arpeggio(s, intro, kArp, pluck, "0123012301230123", 46, 62);
    Drums(s, 4 * kRowsPerBar, 4 * kRowsPerBar, kHats, verseHats, {{'x', hat, 26}});
    Drums(s, 4 * kRowsPerBar, 4 * kRowsPerBar, kKick, fourOnFloor, {{'x', kick, 52}});
    Bass(s, Chords(4, "D G Bm A"), kBass, bass, "R.....R.R.......", 40, 38);

    auto verse = [&](int at, bool padOn) {
        Progression p = Chords(at, "Bm G D A Bm G Em A");
        drums(at, 8, popKick, verseHats, true);
        Bass(s, p, kBass, bass, "R..R..R.R..R..5.", 40, 38);
        Arpeggio(s, p, kArp, pluck, "0.1.2.1.0.1.2.3.", 38, 62);
        if (padOn) Pad(s, p, {kPad}, pad, 24, 62);
        Melody(s, at * kRowsPerBar, kLead, lead, verseLead, 44, 0x43);
    };
    auto chorus = [&](int at, bool withLead) {
        Progression p = Chords(at, "D A Bm G D A G A");
        drums(at, 8, fourOnFloor, chorusHats, true);
        Bass(s, p, kBass, bass, "R.8.R.8.R.8.R.8.", 40, 38);
        Pad(s, p, {kPad}, pad, 26, 62);
        if (withLead) {
            Arpeggio(s, p, kArp, pluck, "0123123423453456", 40, 62);
            Melody(s, at * kRowsPerBar, kLead, lead, chorusLead, 48, 0x43);
        } else {
            // The arpeggio takes the tune, an octave up, while the lead rests.
            Arpeggio(s, p, kArp, pluck, "0123432101234565", 50, 74);
        }
    };

    verse(8, false);
    chorus(16, true);
    // Breakdown: the drums drop out, the bass holds, the pad swells and the
    // arpeggio wanders across the stereo field.
    Progression breakdown = Chords(24, "Em G Bm A Em G Bm A");
    Bass(s, breakdown, kBass, bass, "R...............", 38, 38);
    Arpeggio(s, breakdown, kArp, pluck, "0123210101232101", 38, 62);
    PanSweep(s, 24 * kRowsPerBar, 4 * kRowsPerBar, kArp, 2, 13);
    PanSweep(s, 28 * kRowsPerBar, 4 * kRowsPerBar, kArp, 13, 4);
    Pad(s, breakdown, {kPad}, pad, 14, 62);
    Slide(s, 24 * kRowsPerBar + 1, 2 * kRowsPerBar, {kPad}, kGdmExtended, 0xA1);
    Drums(s, 24 * kRowsPerBar, 8 * kRowsPerBar, kHats, "....x.......x...", {{'x', hat, 22}});
    Drums(s, 31 * kRowsPerBar, kRowsPerBar, kSnare, "x...x...x.x.xxxx", {{'x', snare, 40}});
    Melody(s, 24 * kRowsPerBar, kLead, lead, breakLead, 42, 0x43);
    verse(32, true);
    chorus(40, true);
    // Bridge: half time, new chords, a gliding lead.
    Progression bridge = Chords(48, "G A F#m Bm Em F#m G A");
    Drums(s, 48 * kRowsPerBar, 8 * kRowsPerBar, kKick, "x.........x.....", {{'x', kick, 54}});
    Drums(s, 48 * kRowsPerBar, 8 * kRowsPerBar, kSnare, "........x.......", {{'x', snare, 44}});
    Drums(s, 48 * kRowsPerBar, 8 * kRowsPerBar, kHats, "x...x...x...x.o.", {{'x', hat, 26}, {'o', openHat, 22}});
    Bass(s, bridge, kBass, bass, "R.......R...5...", 40, 38);
    Arpeggio(s, bridge, kArp, pluck, "0.2.1.2.0.2.1.3.", 36, 62);
    Pad(s, bridge, {kPad}, pad, 28, 62);
    Melody(s, 48 * kRowsPerBar, kLead, lead, bridgeLead, 46, 0x43);
    chorus(56, false);
    // The last choruses a tone higher, in E.
    s.Transpose(2);
    chorus(64, true);
    chorus(72, true);
    s.Transpose(0);
    // Turnaround, back in D, into the verse.
    Progression turn = Chords(80, "G A Bm A G A Em A");
    drums(80, 8, fourOnFloor, verseHats, true);
    Bass(s, turn, kBass, bass, "R.8.R.8.R.8.R.8.", 40, 38);
    Arpeggio(s, turn, kArp, pluck, "0123012301230123", 42, 62);
    Pad(s, turn, {kPad}, pad, 24, 62);
    Melody(s, 80 * kRowsPerBar, kLead, lead, turnLead, 40, 0x43, 8);
    s.LoopBackTo(8 * kRowsPerBar);
    return t.Finish();
}

// Slow and spacious: A minor, 80 BPM, pads, a soft bass and a bell with its
// echo; a flute takes the tune in a brighter middle section and again a tone
// higher, before the bells come home.
DemoTune NightFlight() {
    enum { kPadLow, kPadHigh, kBass, kBell, kEcho, kShaker, kFlute };
    Tune t("NIGHTFLT.GDM", "Night Flight", 7, 8, 106, 56, {4, 11, 8, 6, 12, 9, 5});
    Score& s = t.score;
    const Instrument pad = t.Add(PadSample("Night pad"), 60);
    const Instrument bass = t.Add(SoftBassSample("Sub bass"), 36);
    const Instrument bell = t.Add(BellSample("Glass bell"), 72);
    const Instrument shaker = t.Drum(HatSample("Shaker", 0.045, 0x5A4Eu));
    const Instrument flute = t.Add(LeadSample("Flute", 2.2), 72);

    const char* a = "Am9 Fmaj7 Cmaj7 G6";
    const char* b = "Dm7 Am7 Fmaj7 Esus4:8 E:8";
    const char* c = "Fmaj7 G Em7 Am7 Dm7 G Cmaj7 E7";
    const char* bellA =
        "E5:6 G5:2 A5:4 B5:4 | C6:8 A5:4 E5:4 | G5:6 E5:2 D5:4 E5:4 | D5:8 B4:4 r:4 |";
    const char* bellA2 = "A5:8 G5:4 E5:4 | F5:4 E5:4 C5:8 | E5:6 D5:2 E5:4 G5:4 | B5:12 r:4 |";
    const char* bellB = "A5:6 C6:2 D6:8 | C6:6 A5:2 E5:8 | F5:4 A5:4 C6:4 E6:4 | D6:8 B5:4 G#5:4 |";
    const char* bellB2 = "F5:8 A5:4 D6:4 | E6:8 C6:4 A5:4 | C6:8 A5:4 F5:4 | E5:16 |";
    const char* fluteC =
        "A4:8 /C5:8 | B4:8 D5:4 G4:4 | /E5:12 D5:4 | C5:8 A4:8 | "
        "F4:6 A4:2 D5:8 | /B4:12 G4:4 | E4:4 G4:4 C5:8 | B4:8 /G#4:8 |";
    const char* fluteCounter = "C5:16 | D5:16 | G4:16 | E4:16 | A4:16 | B4:16 | G4:16 | G#4:16 |";

    auto section = [&](int bar, const char* chords, const char* melody, int padVolume,
                       bool shakerOn) {
        Progression p = Chords(bar, chords);
        Pad(s, p, {kPadLow, kPadHigh}, pad, padVolume, 57);
        Bass(s, p, kBass, bass, "R.......5.......", 36, 33);
        if (melody) {
            Melody(s, bar * kRowsPerBar, kBell, bell, melody, 46);
            Melody(s, bar * kRowsPerBar + 3, kEcho, bell, melody, 22);
        }
        if (shakerOn)
            Drums(s, bar * kRowsPerBar, p.rows, kShaker, "x.x.xxx.x.x.xx.x", {{'x', shaker, 18}});
    };
    // Intro: the pads alone, swelling in.
    Progression intro = Chords(0, a);
    Pad(s, intro, {kPadLow, kPadHigh}, pad, 12, 57);
    Slide(s, 1, 3 * kRowsPerBar, {kPadLow, kPadHigh}, kGdmExtended, 0xA1);
    Bass(s, Chords(2, "Cmaj7 G6"), kBass, bass, "R...............", 30, 33);

    section(4, a, bellA, 36, false);
    section(8, a, bellA2, 36, false);
    section(12, b, bellB, 38, true);
    section(16, b, bellB2, 38, true);
    // The brighter middle: F major colours, the flute leads, the bell echo
    // drifts from one side to the other.
    Progression middle = Chords(20, c);
    Pad(s, middle, {kPadLow, kPadHigh}, pad, 32, 57);
    Bass(s, middle, kBass, bass, "R...5...8...5...", 36, 33);
    Drums(s, 20 * kRowsPerBar, middle.rows, kShaker, "x.x.xxx.x.x.xx.x", {{'x', shaker, 20}});
    Melody(s, 20 * kRowsPerBar, kFlute, flute, fluteC, 44, 0x32, 8);
    Melody(s, 20 * kRowsPerBar, kBell, bell, fluteCounter, 26);
    Melody(s, 20 * kRowsPerBar + 6, kEcho, bell, fluteCounter, 16);
    PanSweep(s, 20 * kRowsPerBar, 8 * kRowsPerBar, kEcho, 15, 0);
    // The bells again, the flute under them.
    section(28, a, bellA, 36, true);
    Melody(s, 28 * kRowsPerBar, kFlute, flute, "C5:16 | A4:16 | G4:16 | B4:16 |", 30, 0x32, 8);
    section(32, a, bellA2, 36, true);
    Melody(s, 32 * kRowsPerBar, kFlute, flute, "E5:16 | C5:16 | C5:16 | D5:16 |", 30, 0x32, 8);
    // A tone higher, in B minor: the second tune on the flute, no bells.
    s.Transpose(2);
    for (int bar : {36, 40}) {
        Progression p = Chords(bar, b);
        Pad(s, p, {kPadLow, kPadHigh}, pad, 34, 57);
        Bass(s, p, kBass, bass, "R.......5...8...", 36, 33);
        Melody(s, bar * kRowsPerBar, kFlute, flute, bar == 36 ? bellB : bellB2, 40, 0x32, 8);
        Melody(s, bar * kRowsPerBar + 3, kEcho, bell, bar == 36 ? bellB : bellB2, 18);
    }
    Drums(s, 36 * kRowsPerBar, 8 * kRowsPerBar, kShaker, "x.x.xxx.x.x.xx.x", {{'x', shaker, 20}});
    s.Transpose(0);
    // Home: the bells and the flute an octave apart.
    section(44, a, bellA, 38, true);
    Melody(s, 44 * kRowsPerBar, kFlute, flute,
           "E4:6 G4:2 A4:4 B4:4 | C5:8 A4:4 E4:4 | G4:6 E4:2 D4:4 E4:4 | D4:8 B3:4 r:4 |", 30,
           0x32, 8);
    section(48, a, bellA2, 36, false);
    // Turnaround into the first bells.
    Progression turn = Chords(52, "Dm7 Fmaj7 Esus4 E7");
    Pad(s, turn, {kPadLow, kPadHigh}, pad, 32, 57);
    Bass(s, turn, kBass, bass, "R...............", 34, 33);
    Melody(s, 52 * kRowsPerBar, kBell, bell, "A5:8 F5:8 | C6:8 A5:8 | B5:8 A5:8 | G#5:8 B5:8 |", 40);
    Melody(s, 52 * kRowsPerBar + 3, kEcho, bell, "A5:8 F5:8 | C6:8 A5:8 | B5:8 A5:8 | G#5:8 B5:5",
           20);
    s.LoopBackTo(4 * kRowsPerBar);
    return t.Finish();
}

// Four on the floor at 136 BPM in E dorian: offbeat bass, chord stabs, a
// sequenced arpeggio and a saw lead; a drive a tone higher, a second break,
// and the verse again.
DemoTune Voltage() {
    enum { kKick, kClap, kHat, kOpenHat, kBass, kStab, kLead, kArp };
    Tune t("VOLTAGE.GDM", "Voltage Drive", 8, 6, 136, 96, {8, 8, 11, 4, 8, 5, 9, 12});
    Score& s = t.score;
    const Instrument kick = t.Drum(KickSample("Hard kick", 2.2));
    const Instrument clap = t.Drum(ClapSample());
    const Instrument hat = t.Drum(HatSample("Closed hat", 0.018, 0x1D0u));
    const Instrument openHat = t.Drum(HatSample("Open hat", 0.12, 0x2D0u));
    const Instrument bass = t.Add(BassSample("Drive bass"), 36);
    const Instrument stab = t.Add(PluckSample("Stab", 0.5, 0.11), 60);
    const Instrument lead = t.Add(LeadSample("Saw lead", 7.0), 72);
    const Instrument arp = t.Add(PluckSample("Seq", 0.3, 0.07), 60);
    const Instrument pad = t.Add(PadSample("Strings"), 60);

    const char* verse = "Em A D Bm";
    const char* chorus = "Am C Em D";
    const char* leadA =
        "E5:2 G5:2 B5:4 A5:2 G5:2 F#5:2 G5:2 | E5:4 C#5:4 A5:6 E5:2 | "
        "F#5:2 A5:2 D6:4 C#6:2 B5:2 A5:2 F#5:2 | B5:8 F#5:4 D5:4 |";
    const char* leadA2 =
        "B5:4 /E6:4 D6:2 B5:2 A5:4 | C#6:4 A5:4 /E5:8 | "
        "F#5:2 A5:2 D6:4 /F#6:4 E6:4 | D6:8 B5:4 F#5:4 |";
    const char* leadB = "A5:6 C6:2 B5:4 A5:4 | G5:6 E5:2 G5:4 C6:4 | B5:6 G5:2 E5:4 G5:4 | "
                        "F#5:8 A5:4 D6:4 |";
    const char* leadB2 = "C6:4 B5:4 A5:4 E5:4 | G5:4 E5:4 C5:4 E5:4 | E5:4 F#5:4 G5:4 B5:4 | "
                         "A5:8 F#5:4 D5:4 |";

    auto beat = [&](int bar, int bars, bool clapOn, bool openHats) {
        const int row = bar * kRowsPerBar, rows = bars * kRowsPerBar;
        Drums(s, row, rows, kKick, "x...x...x...x...", {{'x', kick, 58}});
        if (clapOn) Drums(s, row, rows, kClap, "....x.......x...", {{'x', clap, 44}});
        Drums(s, row, rows, kHat, "x.xxx.xxx.xxx.xx", {{'x', hat, 22}});
        if (openHats) Drums(s, row, rows, kOpenHat, "..x...x...x...x.", {{'x', openHat, 26}});
    };
    const char* offbeatBass = "..R...R...R...R.";
    const char* rollingBass = "R.RR.RR.R.RR.R8.";
    const char* seq = "0120312041203120";
    auto verseBars = [&](int bar) {
        Progression p = Chords(bar, verse);
        beat(bar, 4, true, true);
        Bass(s, p, kBass, bass, offbeatBass, 42, 40);
        Arpeggio(s, p, kArp, arp, seq, 28, 64);
        ChipChords(s, p, kStab, stab, "x..x..x...x..x..", 36, 60);
    };
    auto chorusBars = [&](int bar, const char* melody) {
        Progression p = Chords(bar, chorus);
        beat(bar, 4, true, true);
        Bass(s, p, kBass, bass, rollingBass, 42, 40);
        Arpeggio(s, p, kArp, arp, seq, 28, 64);
        ChipChords(s, p, kStab, stab, "x..x..x...x..x..", 36, 60);
        Melody(s, bar * kRowsPerBar, kLead, lead, melody, 46, 0x52);
    };

    // Intro: kick and bass, then hats and the sequence join.
    Drums(s, 0, 8 * kRowsPerBar, kKick, "x...x...x...x...", {{'x', kick, 58}});
    Drums(s, 4 * kRowsPerBar, 4 * kRowsPerBar, kHat, "x.xxx.xxx.xxx.xx", {{'x', hat, 22}});
    Bass(s, Chords(0, "Em Em Em Em Em A D Bm"), kBass, bass, offbeatBass, 42, 40);
    Arpeggio(s, Chords(4, verse), kArp, arp, seq, 30, 64);
    // Verse, twice, the second time with the lead.
    for (int bar : {8, 12, 16, 20}) verseBars(bar);
    Melody(s, 16 * kRowsPerBar, kLead, lead, leadA, 44, 0x52);
    Melody(s, 20 * kRowsPerBar, kLead, lead, leadA2, 44, 0x52);
    chorusBars(24, leadB);
    chorusBars(28, leadB2);
    // Break: no drums, strings, the sequence sweeping across; the clap roll
    // plays its first half twice over before it builds back up.
    Progression breakdown = Chords(32, "Am C Em D Am C Em D");
    Pad(s, breakdown, {kBass, kStab}, pad, 40, 60);
    Arpeggio(s, breakdown, kArp, arp, seq, 30, 64);
    PanSweep(s, 32 * kRowsPerBar, 4 * kRowsPerBar, kArp, 12, 3);
    PanSweep(s, 36 * kRowsPerBar, 4 * kRowsPerBar, kArp, 3, 12);
    Drums(s, 36 * kRowsPerBar, 3 * kRowsPerBar, kKick, "x.......x.......", {{'x', kick, 50}});
    Drums(s, 39 * kRowsPerBar, kRowsPerBar, kClap, "x.x.x.x.x.x.xxxx", {{'x', clap, 40}});
    s.Repeat(39 * kRowsPerBar, 39 * kRowsPerBar + 7, kClap, 2);
    chorusBars(40, leadB);
    chorusBars(44, leadB2);
    // The drive: a tone higher, rolling bass that drops at each bar's end.
    s.Transpose(2);
    for (int bar : {48, 52}) {
        verseBars(bar);
        s.Clear(bar * kRowsPerBar, 4 * kRowsPerBar, kBass);
        Bass(s, Chords(bar, verse), kBass, bass, rollingBass, 42, 40);
        for (int b = bar; b < bar + 4; ++b)
            Slide(s, b * kRowsPerBar + 14, 2, {kBass}, kGdmPortaDown, 0x08);
    }
    Melody(s, 48 * kRowsPerBar, kLead, lead, leadA, 46, 0x52);
    Melody(s, 52 * kRowsPerBar, kLead, lead, leadA2, 46, 0x52);
    chorusBars(56, leadB);
    chorusBars(60, leadB2);
    s.Transpose(0);
    // Second break: half-time stabs and strings, the hats alone keeping time.
    Progression second = Chords(64, "Em A D Bm Em A D Bm");
    Pad(s, second, {kBass}, pad, 36, 60);
    ChipChords(s, second, kStab, stab, "x.......x..x....", 34, 60);
    Drums(s, 64 * kRowsPerBar, 8 * kRowsPerBar, kHat, "x.x.x.x.x.x.x.x.", {{'x', hat, 20}});
    Drums(s, 64 * kRowsPerBar, 8 * kRowsPerBar, kKick, "x...............", {{'x', kick, 50}});
    Melody(s, 64 * kRowsPerBar, kLead, lead,
           "B5:16 | /C#6:16 | A5:16 | F#5:16 | B5:8 /E6:8 | C#6:16 | /D6:8 A5:8 | F#5:8 D5:8 |", 36,
           0x52, 8);
    // Back to the verse, the chorus, and an outro that runs into the verse.
    verseBars(72);
    verseBars(76);
    Melody(s, 72 * kRowsPerBar, kLead, lead, leadA, 44, 0x52);
    Melody(s, 76 * kRowsPerBar, kLead, lead, leadA2, 44, 0x52);
    chorusBars(80, leadB);
    chorusBars(84, leadB2);
    Progression outro = Chords(88, "Em A D Bm Em A D Bm");
    beat(88, 8, false, true);
    Bass(s, outro, kBass, bass, offbeatBass, 40, 40);
    Arpeggio(s, outro, kArp, arp, seq, 32, 64);
    Drums(s, 95 * kRowsPerBar, kRowsPerBar, kClap, "x...x...x.x.xxxx", {{'x', clap, 40}});
    s.LoopBackTo(8 * kRowsPerBar);
    return t.Finish();
}

// A swung twelve-bar blues in F at 110 BPM: ride, walking bass, two-note
// piano shells, a reed lead and a muted horn. The head, a reed solo with the
// horn behind it, a piano solo, a stop-time chorus, the head in B flat, and
// the head out.
DemoTune BlueHour() {
    enum { kDrums, kRide, kBass, kPianoLow, kPianoHigh, kLead, kHorn };
    Tune t("BLUEHOUR.GDM", "Blue Hour", 7, 6, 110, 80, {7, 10, 8, 5, 11, 9, 4});
    Score& s = t.score;
    s.Swing(4);
    const Instrument kick = t.Drum(KickSample("Soft kick", 1.0));
    const Instrument snare = t.Drum(SnareSample("Brush snare"));
    const Instrument ride = t.Drum(RideSample());
    const Instrument bass = t.Add(BassSample("Upright bass"), 36);
    const Instrument piano = t.Add(ElectricPianoSample("E.piano"), 60);
    const Instrument lead = t.Add(LeadSample("Reed", 3.5), 72);
    const Instrument horn = t.Add(LeadSample("Muted horn", 2.6), 72);

    const char* blues = "F7 Bb7 F7 F7 Bb7 Bb7 F7 D7 Gm7 C7 F7:8 D7:8 Gm7:8 C7:8";
    const char* head =
        "C5:2 Eb5:2 F5:4 Ab5:2 A5:2 F5:4 | Ab5:4 F5:2 D5:2 F5:8 | "
        "C5:2 Eb5:2 F5:4 Ab5:2 A5:2 C6:4 | A5:8 r:8 | "
        "F5:2 Ab5:2 Bb5:4 D6:2 Bb5:2 Ab5:4 | F5:8 r:4 D5:2 F5:2 | "
        "A5:4 C6:4 A5:2 F5:2 Eb5:4 | F#5:8 A5:4 C6:4 | "
        "Bb5:4 G5:2 F5:2 D5:4 F5:4 | E5:4 G5:2 Bb5:2 C6:4 Bb5:4 | "
        "A5:4 F5:4 F#5:4 A5:4 | G5:4 Bb5:4 E5:4 C5:4 |";
    const char* solo =
        "F5:2 Ab5:2 A5:2 C6:2 Eb6:4 C6:2 A5:2 | D6:4 C6:2 Bb5:2 Ab5:2 F5:2 D5:4 | "
        "C5:2 D5:2 Eb5:2 E5:2 F5:4 A5:4 | C6:6 A5:2 F5:8 | "
        "Bb5:2 D6:2 F5:2 Ab5:2 Bb5:4 Ab5:4 | F5:4 D5:4 Ab5:4 F5:4 | "
        "A5:2 C6:2 A5:2 F5:2 Ab5:2 A5:2 C6:4 | C6:4 A5:2 F#5:2 D5:8 | "
        "D5:2 F5:2 G5:2 Bb5:2 D6:4 Bb5:4 | C6:4 Bb5:2 G5:2 E5:4 G5:4 | "
        "F5:2 A5:2 C6:4 C6:2 A5:2 F#5:4 | G5:2 Bb5:2 D6:4 E5:4 C5:4 |";
    const char* pianoSolo =
        "A5:2 C6:2 F6:4 Eb6:2 C6:2 A5:4 | Ab5:2 F5:2 D5:4 F5:8 | "
        "C6:4 A5:2 F5:2 G5:2 A5:2 C6:4 | Eb6:4 D6:2 C6:2 A5:8 | "
        "D6:2 F6:2 D6:4 Bb5:4 Ab5:4 | F5:4 Ab5:4 B5:4 D6:4 | "
        "C6:2 A5:2 F5:4 A5:2 C6:2 Eb6:4 | D6:4 A5:4 F#5:8 | "
        "G5:4 Bb5:4 D6:4 F6:4 | E6:4 C6:4 Bb5:4 G5:4 | "
        "A5:2 C6:2 F6:4 D6:4 A5:4 | Bb5:4 G5:4 E5:4 C5:4 |";
    // The horn's riff behind the solo: a figure on each chord of the form.
    const char* riff =
        "r:8 A4:2 C5:2 Eb5:4 | r:16 | r:8 A4:2 C5:2 Eb5:4 | r:16 | "
        "r:8 D5:2 F5:2 Ab5:4 | r:16 | r:8 A4:2 C5:2 Eb5:4 | r:8 F#4:4 A4:4 | "
        "r:8 Bb4:4 D5:4 | r:8 Bb4:4 E5:4 | r:8 A4:4 C5:4 | r:8 Bb4:4 E5:4 |";
    // The head's harmony a sixth below, for the chorus in B flat.
    const char* headHarmony =
        "Eb4:2 G4:2 A4:4 C5:2 C5:2 A4:4 | C5:4 A4:2 F4:2 A4:8 | "
        "Eb4:2 G4:2 A4:4 C5:2 C5:2 Eb5:4 | C5:8 r:8 | "
        "Ab4:2 C5:2 D5:4 F5:2 D5:2 C5:4 | Ab4:8 r:4 F4:2 Ab4:2 | "
        "C5:4 Eb5:4 C5:2 A4:2 F4:4 | A4:8 C5:4 Eb5:4 | "
        "D5:4 Bb4:2 A4:2 F4:4 A4:4 | G4:4 Bb4:2 D5:2 E5:4 D5:4 | "
        "C5:4 A4:4 A4:4 C5:4 | Bb4:4 D5:4 G4:4 E4:4 |";

    auto rhythmSection = [&](const Progression& p, bool brushes) {
        Drums(s, p.start, p.rows, kRide, "x...x.x.x...x.x.", {{'x', ride, 32}});
        Drums(s, p.start, p.rows, kDrums, brushes ? "k...s...k...s..." : "k.......k.......",
              {{'k', kick, 40}, {'s', snare, 24}});
        WalkingBass(s, p, kBass, bass, 44, 40);
        Pad(s, p, {kPianoLow, kPianoHigh}, piano, 34, 57, "x.....x.........x.....x...x.....");
    };

    // Intro: the last four bars of the form, as a turnaround.
    rhythmSection(Chords(0, "Gm7 C7 F7:8 D7:8 Gm7:8 C7:8"), false);
    // The head.
    rhythmSection(Chords(4, blues), true);
    Melody(s, 4 * kRowsPerBar, kLead, lead, head, 46, 0x42, 8);
    // The reed's solo, the horn behind it.
    rhythmSection(Chords(16, blues), true);
    Melody(s, 16 * kRowsPerBar, kLead, lead, solo, 46, 0x42, 8);
    Melody(s, 16 * kRowsPerBar, kHorn, horn, riff, 30);
    // The piano's chorus: the horn plays the piano's line, the reed rests.
    rhythmSection(Chords(28, blues), true);
    Melody(s, 28 * kRowsPerBar, kHorn, piano, pianoSolo, 44);
    // Stop time: the band hits the first beat of every other bar, the reed
    // plays into the gaps.
    Progression stops = Chords(40, blues);
    Drums(s, 40 * kRowsPerBar, stops.rows, kDrums, "k...............................",
          {{'k', kick, 44}});
    Drums(s, 40 * kRowsPerBar, stops.rows, kRide, "x.......x.......", {{'x', ride, 26}});
    Bass(s, stops, kBass, bass, "R...............................", 44, 40);
    Pad(s, stops, {kPianoLow, kPianoHigh}, piano, 38, 57, "x---------------x---------------");
    Melody(s, 40 * kRowsPerBar, kLead, lead, solo, 44, 0x42, 8);
    // The head a fourth higher, in B flat, the horn in harmony.
    s.Transpose(5);
    rhythmSection(Chords(52, blues), true);
    Melody(s, 52 * kRowsPerBar, kLead, lead, head, 44, 0x42, 8);
    Melody(s, 52 * kRowsPerBar, kHorn, horn, headHarmony, 30, 0x42, 8);
    s.Transpose(0);
    // The head out, home in F.
    rhythmSection(Chords(64, blues), true);
    Melody(s, 64 * kRowsPerBar, kLead, lead, head, 46, 0x42, 8);
    Melody(s, 64 * kRowsPerBar, kHorn, horn, riff, 26);
    // The turnaround again, into the head.
    rhythmSection(Chords(76, "Gm7 C7 F7:8 D7:8 Gm7:8 C7:8"), true);
    Melody(s, 76 * kRowsPerBar, kLead, lead,
           "Bb5:4 G5:4 F5:4 D5:4 | E5:4 G5:4 Bb5:4 C6:4 | A5:8 F#5:8 | G5:8 /E5:8 |", 44, 0x42,
           8);
    s.LoopBackTo(4 * kRowsPerBar);
    return t.Finish();
}

// A chiptune in G at 150 BPM on six channels: pulse lead and its echo,
// arpeggio chords, triangle bass, chip drums and a noise hat. A dungeon in E
// minor, the tunes a tone higher, a boss fight, and home.
DemoTune PixelQuest() {
    enum { kLead, kEcho, kChords, kBass, kDrum, kHat };
    Tune t("PIXELQST.GDM", "Pixel Quest", 6, 6, 150, 100, {5, 12, 10, 7, 8, 3});
    Score& s = t.score;
    const Instrument pulse = t.Add(PulseSample("Pulse 25", 8, 72), 72);
    const Instrument thin = t.Add(PulseSample("Pulse 12", 4, 72), 72);
    const Instrument square = t.Add(PulseSample("Square", 16, 60), 60);
    const Instrument triangle = t.Add(TriangleSample("Triangle bass"), 48);
    const Instrument kick = t.Drum(ChipKickSample());
    const Instrument snare = t.Drum(ChipNoiseSample("Chip snare", 2, 0.05));
    const Instrument hat = t.Drum(ChipNoiseSample("Chip hat", 1, 0.012));

    const char* a = "G Em C D";
    const char* b = "C D Bm Em C D G G";
    const char* leadA =
        "D5:2 G5:2 B5:2 G5:2 D6:4 B5:4 | E5:2 G5:2 B5:2 G5:2 E6:4 B5:4 | "
        "C6:4 B5:2 A5:2 G5:4 E5:4 | F#5:4 A5:4 D6:8 |";
    const char* leadA2 =
        "B5:4 A5:2 G5:2 A5:4 B5:4 | G5:4 E5:4 B4:8 | C5:2 E5:2 G5:2 C6:2 G5:4 E5:4 | "
        "A5:6 F#5:2 D5:4 F#5:2 A5:2 |";
    const char* leadB =
        "E6:4 D6:4 C6:4 G5:4 | D6:4 C6:4 A5:4 F#5:4 | B5:6 A5:2 F#5:4 D5:4 | "
        "E5:6 F#5:2 G5:4 B5:4 | C6:6 B5:2 A5:4 G5:4 | A5:4 B5:4 C6:4 D6:4 | "
        "B5:8 D6:8 | G5:12 r:4 |";
    const char* dungeon =
        "E5:8 /G5:8 | F#5:8 /B4:8 | C5:4 E5:4 /A5:8 | G5:4 F#5:4 D#5:8 | "
        "E5:8 /B5:8 | A5:8 /F#5:8 | G5:4 E5:4 C5:4 A4:4 | B4:16 |";
    const char* boss = "0415041504150415";

    auto band = [&](const Progression& p, const char* drums, const char* bassLine) {
        ChipChords(s, p, kChords, square, "x.x.x.x.x.x.x.x.", 22, 55);
        Bass(s, p, kBass, triangle, bassLine, 44, 43);
        Drums(s, p.start, p.rows, kDrum, drums, {{'k', kick, 46}, {'s', snare, 34}});
        Drums(s, p.start, p.rows, kHat, "..h...h...h...hh", {{'h', hat, 20}});
    };
    const char* beat = "k...s...k.k.s...";
    const char* bounce = "R.R.8.R.R.R.8.R.";
    auto lead = [&](int at, const char* melody, int volume) {
        Melody(s, at * kRowsPerBar, kLead, pulse, melody, volume, 0x42, 8);
        Melody(s, at * kRowsPerBar + 3, kEcho, thin, melody, volume / 3);
    };
    auto partA = [&](int at, const char* melody) {
        band(Chords(at, a), beat, bounce);
        lead(at, melody, 44);
    };
    auto partB = [&](int at) {
        band(Chords(at, b), "k...s..kk...s..s", "R.5.8.5.R.5.8.5.");
        lead(at, leadB, 46);
    };

    band(Chords(0, a), "k.......k.......", "R.......R.......");
    partA(4, leadA);
    partA(8, leadA2);
    partB(12);
    partA(20, leadA);
    partA(24, leadA2);
    // Bridge: the lead rests while the chords climb and the echo arpeggiates.
    Progression bridge = Chords(28, "Em C Am D");
    band(bridge, "k.ss..s.k.ss..ss", "R.8.R.8.R.8.R.8.");
    Arpeggio(s, bridge, kEcho, thin, "0123432101234321", 26, 67);
    // The dungeon: E minor, half time, a gliding lead.
    Progression cave = Chords(32, "Em C D B7 Em C Am B7");
    ChipChords(s, cave, kChords, square, "x.......x.......", 24, 55);
    Bass(s, cave, kBass, triangle, "R.......5.......", 44, 43);
    Drums(s, 32 * kRowsPerBar, cave.rows, kDrum, "k.......s.......", {{'k', kick, 46}, {'s', snare, 34}});
    Drums(s, 32 * kRowsPerBar, cave.rows, kHat, "h.h.h.h.h.h.h.h.", {{'h', hat, 14}});
    lead(32, dungeon, 42);
    partB(40);
    partA(48, leadA);
    partA(52, leadA2);
    // A stop: the phrase's last bar is cut to two beats.
    s.BreakAfter(55 * kRowsPerBar + 7);
    // The tunes a tone higher, in A.
    s.Transpose(2);
    partA(56, leadA);
    partA(60, leadA2);
    partB(64);
    s.Transpose(0);
    // The boss: the lead fires arpeggios, the bass drives in eighths.
    Progression fight = Chords(72, "Em C Am B7 Em C Am B7");
    band(fight, "k.s.k.s.k.s.kss.", "R.R.R.R.8.8.R.R.");
    Arpeggio(s, fight, kLead, pulse, boss, 40, 67);
    Arpeggio(s, fight, kEcho, thin, "4..3..2..1..0...", 22, 67);
    partA(80, leadA);
    partA(84, leadA2);
    partB(88);
    // Ending: a turnaround into the first tune.
    Progression end = Chords(96, "C D C D");
    band(end, "k...s...k.k.s.ss", bounce);
    lead(96, "E6:8 D6:8 | C6:8 A5:8 | E6:8 /G6:8 | F#6:8 D6:8 |", 42);
    s.LoopBackTo(4 * kRowsPerBar);
    return t.Finish();
}

}  // namespace

std::vector<DemoTune> ComposeDemoTunes() {
    std::vector<DemoTune> tunes;
    tunes.push_back(Quilvan());
    tunes.push_back(NightFlight());
    tunes.push_back(Voltage());
    tunes.push_back(BlueHour());
    tunes.push_back(PixelQuest());
    return tunes;
}

GdmModule MakeTinyModule(int channels) {
    GdmModule m;
    m.title = "Tiny";
    m.composer = "Quilvan";
    m.channels = channels;
    for (int c = 0; c < channels; ++c) m.panning[c] = c % 2 ? 12 : 3;
    m.samples.push_back(PulseSample("Square", 16, 60));
    m.patterns.resize(1);
    for (int c = 0; c < channels; ++c) {
        for (int r = 0; r < 4; ++r) {
            GdmEvent& e = m.patterns[0].At(r * 4, c);
            e.note = GdmNote(4, (c * 4 + r * 3) % 12);
            e.sample = 1;
            e.volume = 32;
        }
    }
    m.orders = {0};
    return m;
}

}  // namespace quilvan::demo
