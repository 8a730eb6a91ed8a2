// The plasma screen: four cosine terms from WaveTable summed per point, three
// of them drifting with phases whose speeds change at random.
#include "control/screen.h"
#include "effects/effects.h"
#include "effects/plasma.h"

#include <array>
#include <cmath>

namespace quilvan {

namespace {

constexpr int kWidth = 320, kHeight = 200;

// Every grid stretches its rows over table indices 0..127; in the sparse and
// the dense grid the last row lands on line 200, below the picture, and is
// skipped.
constexpr PlasmaGrid kSparse{79, 16, 4, 50, 255, 4};
constexpr PlasmaGrid kMedium{159, 8, 2, 66, 192, 3};
constexpr PlasmaGrid kDense{319, 4, 1, 100, 127, 2};

void WritePlasmaPalette(Display& d) {
    d.Out(0x3C8, 0);
    auto ramp = [&](bool rising, auto colourOf) {
        for (int n = 0; n < 32; ++n) {
            const int i = rising ? n : 31 - n;
            for (int v : colourOf(i)) d.Out(0x3C9, static_cast<std::uint8_t>(v));
        }
    };
    auto red = [](int i) { return std::array{2 * i, 0, 0}; };
    auto green = [](int i) { return std::array{0, 2 * i, 0}; };
    auto blue = [](int i) { return std::array{0, 0, 2 * i}; };
    auto violet = [](int i) { return std::array{i, 0, 2 * i}; };
    ramp(true, red);
    ramp(false, red);
    ramp(true, green);
    ramp(false, green);
    ramp(true, blue);
    ramp(false, blue);
    ramp(true, violet);
    ramp(false, violet);
}

}  // namespace

const PlasmaGrid& GridOf(PlasmaDensity density) {
    switch (density) {
        case PlasmaDensity::PlasmaSparse:
            return kSparse;
        case PlasmaDensity::PlasmaMedium:
            return kMedium;
        case PlasmaDensity::PlasmaDense:
            break;
    }
    return kDense;
}

PlasmaDensity PlasmaForCpu(std::int16_t cpuType) {
    if (cpuType == 386) return PlasmaDensity::PlasmaSparse;
    if (cpuType == 486) return PlasmaDensity::PlasmaMedium;
    return PlasmaDensity::PlasmaDense;
}

bool AdvancePhase(std::int16_t& phase, std::int16_t speed) {
    phase = static_cast<std::int16_t>(phase + speed);
    if (phase < 128) return false;
    phase = 0;
    return true;
}

void DrawPlasmaFrame(Program& p, PlasmaDensity density, int p1, int p2, int p3) {
    // Copies, so that the stores into the frame cannot be taken to change them.
    const PlasmaGrid g = GridOf(density);
    const auto wave = p.state.WaveTable;
    // A point's colour depends on its column only through the column's table
    // index c (0..127; several columns of the dense grid share one): per row
    // the colours of all 128 indices come from three runs of the table read
    // in step, the third through a copy with every entry doubled (its index
    // is c / 2). Then every column takes its index's colour.
    constexpr int kIndices = 128;
    std::array<std::int16_t, 2 * 257> doubled;
    for (std::size_t i = 0; i < doubled.size(); ++i) doubled[i] = wave[i / 2];
    std::array<std::uint8_t, kWidth> indexOf;
    for (int x = 0; x <= g.lastColumn; ++x)
        indexOf[x] = static_cast<std::uint8_t>((x * g.columnFactor) / 10);
    const std::int16_t* columnTerm = wave.data() + p1;
    std::uint8_t* frame = p.machine.display.Frame();
    for (int y = 0; y <= g.lastRow; ++y) {
        const int line = y * g.lineStep;
        if (line >= kHeight) break;
        const int a = (y * g.rowFactor) / 100;
        const int b = a / 2;
        // The row's two terms are the same for every column.
        const int rowTerm = wave[a + p2] + 128;
        const std::int16_t* diagonal = wave.data() + a;
        const std::int16_t* half = doubled.data() + 2 * (p3 + b);
        std::array<std::uint8_t, kIndices> colours;
        for (int c = 0; c < kIndices; ++c)
            colours[c] = static_cast<std::uint8_t>(columnTerm[c] + rowTerm + half[c] + diagonal[c]);
        std::uint8_t* out = frame + line * kWidth;
        for (int x = 0; x <= g.lastColumn; ++x) out[x * g.pixelStep] = colours[indexOf[x]];
    }
    p.machine.display.Touch();
}

void ShowPlasma(Program& p, PlasmaDensity density) {
    Machine& m = p.machine;
    m.display.Clear(0);
    WritePlasmaPalette(m.display);
    SavePalette(p, kSaveOnly);

    std::int16_t phase[3] = {0, 0, 0};
    std::int16_t speed[3] = {3, 9, 5};
    for (;;) {
        for (int k = 0; k < 3; ++k) {
            if (AdvancePhase(phase[k], speed[k])) {
                // Halves go to the even speed: 1..11, the ends half as likely.
                // The numbers go on from wherever the run's sequence stands, so
                // every showing drifts its own way.
                speed[k] = static_cast<std::int16_t>(std::nearbyint(10.0 * m.Random() + 1.0));
            }
        }
        WaitFrame(p);
        DrawPlasmaFrame(p, density, phase[0], phase[1], phase[2]);
        if (!m.ReadKey().empty()) break;
    }
    FadePalette(p, kFadeOutToBlack);
}

}  // namespace quilvan
