// The maker's path: tracker modules and pictures into a source folder (new),
// the folder into a playable disk (pack), the disk played headless and seen
// on one sheet (preview).
#include <gtest/gtest.h>
#include <xmp.h>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <set>

#include "archive/archive.h"
#include "archive/formats.h"
#include "archive/items.h"
#include "control/startup.h"
#include "demo/disk.h"
#include "demo/disk_checks.h"
#include "demo/disk_program.h"
#include "demo/art_pictures.h"
#include "demo/disk_source.h"
#include "demo/gdm.h"
#include "demo/gdm_players.h"
#include "demo/music.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "platform/pcx.h"
#include "platform/png.h"
#include "support/fft.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"
#include "support/tracker_modules.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

const Tracker kFormats[] = {Tracker::Mod, Tracker::S3m, Tracker::Xm, Tracker::It};

// The four fixture modules written into dir; their paths.
std::vector<std::string> WriteFixtureModules(const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    for (Tracker f : kFormats) {
        const TrackerModule m = MakeTrackerModule(f);
        WriteFile(dir / m.fileName, m.bytes);
        paths.push_back((dir / m.fileName).string());
    }
    return paths;
}

// --- Likeness of two renderings of a song: short-time magnitude spectra
// compared window by window, at the best offset between the two.

constexpr std::size_t kWindow = 2048, kHop = 1024, kBins = 512;  // bins up to 11 kHz

// Unit-length spectra of the windows; an all but silent window gets a zero vector.
std::vector<std::vector<float>> Spectra(const std::vector<float>& mono) {
    std::vector<std::vector<float>> out;
    std::vector<std::complex<double>> buf(kWindow);
    for (std::size_t start = 0; start + kWindow <= mono.size(); start += kHop) {
        double energy = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * i / kWindow);
            buf[i] = mono[start + i] * hann;
            energy += double(mono[start + i]) * mono[start + i];
        }
        support::Fft(buf);
        std::vector<float> s(kBins, 0.0f);
        double norm = 0;
        for (std::size_t b = 0; b < kBins; ++b) {
            s[b] = static_cast<float>(std::abs(buf[b + 1]));
            norm += double(s[b]) * s[b];
        }
        if (norm > 0 && std::sqrt(energy / kWindow) > 30)
            for (float& v : s) v = static_cast<float>(v / std::sqrt(norm));
        else
            std::fill(s.begin(), s.end(), 0.0f);
        out.push_back(std::move(s));
    }
    return out;
}

struct Likeness {
    double score = 0;    // mean cosine similarity of the windows, 0..1
    std::size_t at = 0;  // window of the recording where the reference lines up
};

double ScoreAt(const std::vector<std::vector<float>>& reference,
               const std::vector<std::vector<float>>& recording, std::size_t lag) {
    double sum = 0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
        const float* a = reference[k].data();
        const float* b = recording[lag + k].data();
        float dot = 0;
        for (std::size_t i = 0; i < kBins; ++i) dot += a[i] * b[i];
        sum += dot;
    }
    return sum / static_cast<double>(reference.size());
}

// Every fourth offset first, then the neighbours of the best: the windows
// overlap by half, so a song never lines up with only one offset.
Likeness Compare(const std::vector<std::vector<float>>& reference,
                 const std::vector<std::vector<float>>& recording) {
    Likeness best;
    if (recording.size() < reference.size()) return best;
    const std::size_t last = recording.size() - reference.size();
    for (std::size_t lag = 0; lag <= last; lag += 4)
        if (const double s = ScoreAt(reference, recording, lag); s > best.score) best = {s, lag};
    const std::size_t coarse = best.at;
    for (std::size_t lag = coarse > 3 ? coarse - 3 : 0; lag <= std::min(last, coarse + 3); ++lag)
        if (const double s = ScoreAt(reference, recording, lag); s > best.score) best = {s, lag};
    return best;
}

std::vector<float> Mono(const std::vector<float>& stereo) {
    std::vector<float> m(stereo.size() / 2);
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    return m;
}

// The musicdisk run in-process on a disk, with its sound recorded.
int RunRecorded(const fs::path& disk, const std::string& scriptText, const fs::path& wav,
                const std::string& tail) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(scriptText, commands, error)) << error;
    HeadlessHost host(std::move(commands));
    MachineOptions o;
    o.directory = disk;
    o.commandTail = tail;
    o.recordPath = wav;
    Machine machine(host, o);
    host.SetScreenSource([&] { return machine.display.View(Cursor{}); });
    Program program{machine, {}};
    testing::internal::CaptureStdout();
    const int code = RunMusicdiskAndRestore(program);
    testing::internal::GetCapturedStdout();
    return code;
}

// From an empty directory: new with a MOD, an S3M, an XM and an IT of our
// own, pack, then the disk played; every song is heard as the sound library
// itself renders it.
TEST(DiskMaker, NewPackAndPlayEachTrackerFormat) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    std::vector<std::string> args{"new", (dir / "src").string()};
    args.insert(args.end(), modules.begin(), modules.end());
    RunResult r = RunDisk(args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    r = RunDisk({"pack", (dir / "src").string(), (dir / "disk").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "quilvan --data")) << r.out;
    EXPECT_EQ(FilesIn(dir / "disk"),
              (std::set<std::string>{"QUILVAN.DAT", "QUILVAN.GDM", "FIXTURE.MOD", "FIXTURE.S3M",
                                     "FIXTURE.XM", "FIXTURE.IT"}));
    // The first song starts the disk.
    EXPECT_EQ(ReadFile(dir / "disk" / "QUILVAN.GDM"), ReadFile(dir / "disk" / "FIXTURE.MOD"));

    // The entry text: the modules' own titles, channels, tempo and sample names.
    const std::vector<std::uint8_t> data = ReadFile(dir / "disk" / "QUILVAN.DAT");
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kArchiveSize));
    const auto& t = kArchiveItems[19];
    const EntryText text = ParseEntryText(std::span(data).subspan(t.offset, t.length));
    ASSERT_EQ(text.songs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const TrackerModule m = MakeTrackerModule(kFormats[i]);
        const EntrySong& s = text.songs[i];
        EXPECT_EQ(s.module, m.fileName);
        EXPECT_EQ(s.caption, m.title);
        const std::vector<std::string> lines = InfoLines(s.info);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], m.title);
        const std::string all = s.info;
        EXPECT_TRUE(Has(all, "4 channels, " + std::to_string(m.tempo) + " BPM, speed " +
                                 std::to_string(m.speed)))
            << all;
        for (const std::string& n : m.sampleNames) EXPECT_TRUE(Has(all, "#  " + n)) << all;
        for (const std::string& l : lines) EXPECT_LE(l.size(), 28u) << l;
    }
    EXPECT_TRUE(disk::CheckEntryText(text).empty());

    // Each song in turn from the 320x200 Play Menu, 300 frames of each.
    const fs::path wav = dir / "run.wav";
    std::string script = "idle\nkey 4\nidle\nwait 300\n";
    for (int song = 2; song <= 4; ++song) script += "key Down\nkey Enter\nidle\nwait 300\n";
    script += "key F10\n";
    ASSERT_EQ(RunRecorded(dir / "disk", script, wav, "vga"), 0);
    const Wav w = ReadWav(wav);
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.rate, demo::kPlayerRate);
    std::vector<float> recorded(w.Frames());
    for (std::size_t f = 0; f < recorded.size(); ++f)
        recorded[f] = static_cast<float>(w.Sample(f, 0) + w.Sample(f, 1)) / 2;
    const auto heard = Spectra(recorded);

    std::vector<std::size_t> where;
    for (Tracker f : kFormats) {
        const TrackerModule m = MakeTrackerModule(f);
        demo::XmpPlayer xmp(m.bytes);
        ASSERT_TRUE(xmp.Loaded()) << m.fileName;
        const Likeness own = Compare(Spectra(Mono(xmp.Render(3.0, true))), heard);
        // Measured: 0.92 to 1.00; a song that is not on the disk scores about 0.6.
        EXPECT_GT(own.score, 0.85) << m.fileName << " against libxmp's rendering";
        // Not silent where it lines up.
        const std::size_t from = own.at * kHop, to = from + 3 * demo::kPlayerRate;
        EXPECT_GT(w.Peak(from, std::min(to, w.Frames())), 4000) << m.fileName;
        where.push_back(own.at);
#ifdef QUILVAN_HAVE_OPENMPT
        demo::OpenmptPlayer mpt(m.bytes);
        std::vector<float> mptPcm = mpt.Render(3.0);
        for (float& v : mptPcm) v *= 32767.0f;  // its scale is -1..1
        const Likeness other = Compare(Spectra(mptPcm), heard);
        EXPECT_GT(other.score, 0.85) << m.fileName << " against libopenmpt's rendering";
#endif
    }
    // In menu order, each after the one before.
    for (std::size_t i = 1; i < where.size(); ++i) EXPECT_GT(where[i], where[i - 1]) << i;
    // A song that is not on the disk is not heard: the measure tells songs apart.
    const std::vector<std::uint8_t> stranger =
        demo::WriteGdm(demo::ComposeDemoTunes().back().module);
    demo::XmpPlayer xmp(stranger);
    const double strangerScore = Compare(Spectra(Mono(xmp.Render(3.0, true))), heard).score;
    EXPECT_LT(strangerScore, 0.75);
}

// The credits pictures new writes are the maker's: a line for each song
// (its caption whole, then its format where it fits, else its file type),
// a line for the pictures and instruments as they are, and nothing of the
// demo's own making; every line fits the 320x200 screen as well.
TEST(DiskMaker, NewWritesTheMakersCreditsFittingBothScreens) {
    TempDir dir;
    fs::create_directories(dir / "songs");
    std::vector<std::string> paths;
    std::vector<std::string> formats;
    for (Tracker f : kFormats) {
        TrackerModule m = MakeTrackerModule(f);
        // The longest title the menu takes, in the S3M's 28-byte title field.
        if (f == Tracker::S3m) {
            const std::string longest = "The longest title it takes!";
            std::fill(m.bytes.begin(), m.bytes.begin() + 28, 0);
            std::copy(longest.begin(), longest.end(), m.bytes.begin());
        }
        WriteFile(dir / "songs" / m.fileName, m.bytes);
        paths.push_back((dir / "songs" / m.fileName).string());
        formats.push_back(demo::ReadModuleFacts(m.bytes).format);
    }
    std::vector<std::string> args{"new", (dir / "src").string()};
    args.insert(args.end(), paths.begin(), paths.end());
    ASSERT_EQ(RunDisk(args).exitCode, 0);
    const EntryText text = ParseEntryText(ReadFile(dir / "src" / "19.txt"));
    ASSERT_EQ(text.songs.size(), 4u);
    const demo::Credits credits = demo::MakerCredits(text.songs, formats);
    ASSERT_EQ(credits.music.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string ext = fs::path(text.songs[i].module).extension().string().substr(1);
        for (std::size_t width : {demo::kCreditWidthHigh, demo::kCreditWidthLow}) {
            const std::string line = demo::CreditText(credits.music[i], width);
            EXPECT_LE(line.size(), width) << line;
            EXPECT_EQ(line.rfind(text.songs[i].caption, 0), 0u) << line;
            // Never cut: the whole format, or the whole file type.
            auto endsWith = [&](const std::string& tail) {
                return line.size() >= tail.size() &&
                       line.compare(line.size() - tail.size(), std::string::npos, tail) == 0;
            };
            EXPECT_TRUE(endsWith(formats[i]) || endsWith(ext))
                << line << " / " << formats[i];
        }
    }
    ASSERT_FALSE(credits.rest.empty());
    for (const demo::CreditLine& l : credits.rest) {
        EXPECT_NE(l.composer, "synthesised");
        EXPECT_NE(l.composer, "drawn by rule");
        for (std::size_t width : {demo::kCreditWidthHigh, demo::kCreditWidthLow})
            EXPECT_EQ(demo::CreditText(l, width).rfind(l.title, 0), 0u);
    }
    // The pictures are those lines, drawn.
    auto same = [&](const fs::path& png, const demo::Canvas& c) {
        PngImage p;
        ASSERT_EQ(ReadPng(png.string(), p), "");
        ASSERT_TRUE(p.indexed);
        ASSERT_EQ(p.width, c.width);
        EXPECT_EQ(p.pixels, c.pixels) << png;
    };
    same(dir / "src" / "09.png", demo::CreditsPictureHigh(credits));
    same(dir / "src" / "15.png", demo::CreditsPictureLow(credits));
    // Nothing drawn in the 320x200 picture's outer four columns but its
    // dark background (the copper bars aside).
    const demo::Canvas low = demo::CreditsPictureLow(credits);
    for (int y = 52; y < 190; ++y)
        for (int x : {0, 1, 2, 3, 316, 317, 318, 319}) {
            const std::uint8_t e = low.Get(x, y);
            ASSERT_LE(low.palette[3 * e], 4) << x << "," << y;
        }

    // The demo's welcome, shown in both interfaces, speaks of the keys in
    // the eight lines the 320x200 window shows, and every line fits.
    const std::vector<std::string> welcome = InfoLines(demo::TheDemoDisk().songs[0].info);
    std::string first;
    for (std::size_t i = 0; i < 8 && i < welcome.size(); ++i) first += welcome[i] + "\n";
    EXPECT_TRUE(Has(first, "Up")) << first;
    EXPECT_TRUE(Has(first, "Enter")) << first;
    for (const std::string& l : welcome) {
        EXPECT_LE(l.size(), 28u) << l;
        EXPECT_FALSE(Has(l, "Click a song")) << l;
        EXPECT_FALSE(Has(l, "Right button")) << l;
    }
}

TEST(DiskMaker, NewRefusesWhatItCannotUseAndWritesNothing) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    WriteFile(dir / "songs" / "NOTES.TXT", std::vector<std::uint8_t>(100, 'x'));
    RunResult r = RunDisk(
        {"new", (dir / "src").string(), modules[0], (dir / "songs" / "NOTES.TXT").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "NOTES.TXT: not a module the musicdisk plays")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "src"));

    // Into a directory that holds something: refused, the file kept.
    fs::create_directories(dir / "busy");
    WriteFile(dir / "busy" / "mine.txt", {1, 2, 3});
    r = RunDisk({"new", (dir / "busy").string(), modules[0]});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "is not empty")) << r.err;
    EXPECT_EQ(FilesIn(dir / "busy"), std::set<std::string>{"mine.txt"});

    // Two songs of one file name.
    fs::create_directories(dir / "other");
    fs::copy_file(modules[1], dir / "other" / "FIXTURE.MOD");
    r = RunDisk(
        {"new", (dir / "src").string(), modules[0], (dir / "other" / "FIXTURE.MOD").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "a second song of this file name")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "src"));
}

// A module without a title is named by its file name, in the menu and its text.
TEST(DiskMaker, AnUntitledModuleIsCaptionedByItsFileName) {
    TempDir dir;
    TrackerModule m = MakeTrackerModule(Tracker::S3m);
    std::fill(m.bytes.begin(), m.bytes.begin() + 28, 0);  // the S3M title field
    fs::create_directories(dir / "songs");
    WriteFile(dir / "songs" / "rainy_day.s3m", m.bytes);
    ASSERT_EQ(RunDisk({"new", (dir / "src").string(), (dir / "songs" / "rainy_day.s3m").string()})
                  .exitCode,
              0);
    const std::vector<std::uint8_t> text = ReadFile(dir / "src" / "19.txt");
    const EntryText t = ParseEntryText(text);
    ASSERT_EQ(t.songs.size(), 1u);
    EXPECT_EQ(t.songs[0].module, "rainy_day.s3m");
    EXPECT_EQ(t.songs[0].caption, "rainy_day");
    EXPECT_EQ(InfoLines(t.songs[0].info).at(0), "rainy_day");
    EXPECT_EQ(ReadFile(dir / "src" / "rainy_day.s3m"), m.bytes);
}

TEST(DiskMaker, PackTakesTheStartModuleTheFolderNamesAndRefusesWhatIsMissing) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    ASSERT_EQ(RunDisk({"new", (dir / "src").string(), modules[0], modules[2]}).exitCode, 0);
    // A start-up module of the folder's own.
    fs::copy_file(modules[3], dir / "src" / "QUILVAN.GDM");
    RunResult r = RunDisk({"pack", (dir / "src").string(), (dir / "disk").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "disk" / "QUILVAN.GDM"), ReadFile(modules[3]));
    // Packed again over the disk it made: fine.
    r = RunDisk({"pack", (dir / "src").string(), (dir / "disk").string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // A song whose module is not in the folder: not packed, nothing written.
    fs::remove(dir / "src" / "FIXTURE.XM");
    r = RunDisk({"pack", (dir / "src").string(), (dir / "disk2").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "\"FIXTURE.XM\": no such module")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "disk2"));

    // Into a directory of other files: refused, they are kept.
    fs::copy_file(modules[2], dir / "src" / "FIXTURE.XM");
    fs::create_directories(dir / "mine");
    WriteFile(dir / "mine" / "letter.txt", {1});
    r = RunDisk({"pack", (dir / "src").string(), (dir / "mine").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Has(r.err, "holds files but no QUILVAN.DAT")) << r.err;
    EXPECT_EQ(FilesIn(dir / "mine"), std::set<std::string>{"letter.txt"});
}

// --- Pictures of any kind.

// A true-colour title: smooth gradients (rows of one colour, so that it packs)
// and a few discs of saturated colours.
std::vector<std::uint8_t> TrueColourPicture(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            const double t = double(y) / h;
            p[0] = static_cast<std::uint8_t>(30 + 200 * t);
            p[1] = static_cast<std::uint8_t>(120 + 100 * std::sin(6.0 * t));
            p[2] = static_cast<std::uint8_t>(220 - 180 * t);
            for (int d = 0; d < 3; ++d) {
                const int cx = w / 4 * (d + 1), cy = h / 2, r = h / 6;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) {
                    p[0] = d == 0 ? 250 : 20;
                    p[1] = d == 1 ? 240 : 40;
                    p[2] = d == 2 ? 230 : 10;
                }
            }
        }
    return rgb;
}

// The colours a PCX item shows, eight bits per component.
std::vector<std::uint8_t> Shown(std::span<const std::uint8_t> item) {
    PcxImage pcx;
    std::string error;
    EXPECT_TRUE(DecodePcx(item, pcx, error)) << error;
    const Palette dac = PcxPaletteToDac(pcx.palette);
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t p : pcx.pixels)
        for (int c = 0; c < 3; ++c) rgb.push_back(Widen6(dac[3 * p + c]));
    return rgb;
}

struct Built {
    RunResult result;
    std::vector<std::uint8_t> data;
    std::span<const std::uint8_t> Item(int i) const {
        return std::span<const std::uint8_t>(data).subspan(kArchiveItems[i].offset,
                                                           kArchiveItems[i].length);
    }
};

// A source folder from new, with the given PNGs written over its own, built.
class PictureTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::string> modules = WriteFixtureModules(dir_ / "songs");
        ASSERT_EQ(RunDisk({"new", (dir_ / "src").string(), modules[0]}).exitCode, 0);
    }
    fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
    Built Build(std::vector<std::string> options = {}) {
        Built b;
        std::vector<std::string> args{"build"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir_ / "src").string());
        args.push_back((dir_ / "NEW.DAT").string());
        b.result = RunDisk(args);
        if (fs::exists(dir_ / "NEW.DAT")) b.data = ReadFile(dir_ / "NEW.DAT");
        fs::remove(dir_ / "NEW.DAT");
        return b;
    }
    TempDir dir_;
};

TEST_F(PictureTest, ATrueColourTitleKeepsItsColours) {
    const std::vector<std::uint8_t> source = TrueColourPicture(640, 480);
    ASSERT_EQ(WriteRgbPng(Src("08.png").string(), 640, 480, source.data()), "");
    for (const bool dither : {false, true}) {
        const Built b =
            Build(dither ? std::vector<std::string>{"--dither"} : std::vector<std::string>{});
        ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
        const std::vector<std::uint8_t> shown = Shown(b.Item(8));
        ASSERT_EQ(shown.size(), source.size());
        double total = 0;
        int worst = 0;
        for (std::size_t i = 0; i < shown.size(); i += 3) {
            double d = 0;
            for (int c = 0; c < 3; ++c) d += std::pow(double(shown[i + c]) - source[i + c], 2);
            total += std::sqrt(d);
            worst = std::max(worst, static_cast<int>(std::sqrt(d)));
        }
        // Six-bit colours alone are up to 3 off per component.
        EXPECT_LT(total / (shown.size() / 3), 4.0) << (dither ? "dithered" : "plain");
        if (!dither) { EXPECT_LT(worst, 16); }
    }
}

// A picture that cannot pack into its slot with 256 colours is tried with
// fewer, and the maker is told; one that fits with none is refused.
TEST_F(PictureTest, APictureTooRichForItsSlotGetsFewerColours) {
    std::vector<std::uint8_t> ramp(640 * 480 * 3);
    for (std::size_t i = 0; i < 640 * 480; ++i) {
        const int x = static_cast<int>(i % 640);
        ramp[3 * i] = static_cast<std::uint8_t>(x * 255 / 639);
        ramp[3 * i + 1] = static_cast<std::uint8_t>(255 - x * 255 / 639);
        ramp[3 * i + 2] = 80;
    }
    ASSERT_EQ(WriteRgbPng(Src("09.png").string(), 640, 480, ramp.data()), "");
    Built b = Build();
    ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
    const std::size_t at = b.result.out.find(
        "09.png: item 9 (second title picture, 640x480): with 256 colours the PCX needs ");
    ASSERT_NE(at, std::string::npos) << b.result.out;
    const std::size_t reduced = b.result.out.find("reduced to ", at);
    ASSERT_NE(reduced, std::string::npos) << b.result.out;
    const int colours = std::stoi(b.result.out.substr(reduced + 11));
    EXPECT_LT(colours, 256);
    PcxImage pcx;
    std::string error;
    ASSERT_TRUE(DecodePcx(b.Item(9), pcx, error)) << error;
    EXPECT_LE(std::set<std::uint8_t>(pcx.pixels.begin(), pcx.pixels.end()).size(),
              static_cast<std::size_t>(colours));

    // Noise packs with no number of colours.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    ASSERT_EQ(WriteRgbPng(Src("09.png").string(), 640, 480, ramp.data()), "");
    b = Build();
    EXPECT_EQ(b.result.exitCode, 1);
    EXPECT_TRUE(Has(b.result.out, "with 8 colours), the slot holds 38,581")) << b.result.out;
    EXPECT_TRUE(b.data.empty());
}

TEST_F(PictureTest, ATrueColourBackdropKeepsTheInterfaceColoursExact) {
    // No grey or blue near the interface colours anywhere in the picture.
    std::vector<std::uint8_t> source(640 * 480 * 3);
    for (std::size_t i = 0; i < 640 * 480; ++i) {
        source[3 * i] = static_cast<std::uint8_t>(120 + (i / 640) % 128);
        source[3 * i + 1] = static_cast<std::uint8_t>(60 + (i / 640 / 4) % 64);
        source[3 * i + 2] = 0;
    }
    ASSERT_EQ(WriteRgbPng(Src("06.png").string(), 640, 480, source.data()), "");
    const Built b = Build();
    ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
    PcxImage pcx;
    std::string error;
    ASSERT_TRUE(DecodePcx(b.Item(6), pcx, error)) << error;
    const Palette dac = PcxPaletteToDac(pcx.palette);
    for (const demo::InterfaceColour& ic : demo::kInterfaceColours) {
        const int found = demo::ProgramFindColour(dac, ic.r, ic.g, ic.b);
        EXPECT_EQ(dac[3 * found], ic.r) << ic.name;
        EXPECT_EQ(dac[3 * found + 1], ic.g) << ic.name;
        EXPECT_EQ(dac[3 * found + 2], ic.b) << ic.name;
    }
    EXPECT_TRUE(disk::CheckItem(6, b.Item(6)).empty());
    // The sound-card menu is drawn on colour 0 under this palette: black,
    // although the picture's darkest colour is a red.
    EXPECT_EQ(dac[0], 0);
    EXPECT_EQ(dac[1], 0);
    EXPECT_EQ(dac[2], 0);
    // Kept free: entry 0 and the last five entries, which the picture itself never uses.
    for (std::uint8_t p : pcx.pixels) ASSERT_TRUE(p > 0 && p < 251) << int(p);
    for (int k = 0; k < 5; ++k) {
        const demo::InterfaceColour& ic = demo::kInterfaceColours[k];
        EXPECT_EQ(dac[3 * (251 + k)], ic.r) << ic.name;
        EXPECT_EQ(dac[3 * (251 + k) + 1], ic.g) << ic.name;
        EXPECT_EQ(dac[3 * (251 + k) + 2], ic.b) << ic.name;
    }
}

// A backdrop richer than the entries left free beside the interface's: its
// pixels use the free entries only, each in the colour chosen for it.
TEST_F(PictureTest, ARichBackdropIsReducedToTheEntriesLeftFree) {
    // Every row another colour of the six-bit palette: 480 of them, in rows
    // that pack small.
    std::vector<std::uint8_t> source(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = &source[(static_cast<std::size_t>(y) * 640 + x) * 3];
            p[0] = static_cast<std::uint8_t>(Widen6(y % 64));
            p[1] = static_cast<std::uint8_t>(Widen6(y / 64 * 9));
            p[2] = static_cast<std::uint8_t>(Widen6(63 - y / 8));
        }
    ASSERT_EQ(WriteRgbPng(Src("06.png").string(), 640, 480, source.data()), "");
    const Built b = Build();
    ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
    EXPECT_FALSE(Has(b.result.out, "reduced to")) << b.result.out;
    PcxImage pcx;
    std::string error;
    ASSERT_TRUE(DecodePcx(b.Item(6), pcx, error)) << error;
    const std::set<std::uint8_t> used(pcx.pixels.begin(), pcx.pixels.end());
    EXPECT_GT(used.size(), 240u) << "a rich picture takes nearly every free entry";
    for (std::uint8_t p : used) ASSERT_TRUE(p > 0 && p < 251) << int(p);
    const std::vector<std::uint8_t> shown = Shown(b.Item(6));
    ASSERT_EQ(shown.size(), source.size());
    int worst = 0;
    for (std::size_t i = 0; i < shown.size(); i += 3) {
        double d = 0;
        for (int c = 0; c < 3; ++c) d += std::pow(double(shown[i + c]) - source[i + c], 2);
        worst = std::max(worst, static_cast<int>(std::sqrt(d)));
    }
    // Six-bit colours alone are up to 3 off per component; two neighbouring
    // rows merged into one entry, a step more.
    EXPECT_LT(worst, 16);
}

// An indexed backdrop keeps its colours when its palette holds what the
// menus take from it; one whose entry 0 is red (the card menu would be drawn
// on red) is reduced again with those entries kept, and the maker is told.
TEST_F(PictureTest, AnIndexedBackdropWithoutTheMenusColoursGetsThem) {
    std::vector<std::uint8_t> indices(640 * 480);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>((i / 640) / 60);  // eight bands
    RgbPalette own{};
    for (int i = 0; i < 8; ++i) own.colours[i] = {static_cast<std::uint8_t>(160 + 12 * i), 20, 20};
    const std::uint8_t exact[5][3] = {{160, 160, 160}, {0, 0, 0}, {240, 240, 240}, {0, 0, 192},
                                      {0, 0, 252}};
    for (const bool menus : {true, false}) {
        RgbPalette p = own;
        if (menus) {
            p.colours[0] = {0, 0, 0};
            for (int k = 0; k < 5; ++k)
                p.colours[251 + k] = {exact[k][0], exact[k][1], exact[k][2]};
        }
        ASSERT_EQ(WriteIndexedPng(Src("06.png").string(), 640, 480, indices.data(), p), "");
        const Built b = Build();
        ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
        EXPECT_EQ(Has(b.result.out, "06.png: item 6 (main-screen backdrop, 640x480): its palette "
                                    "lacks what other screens take from it (palette entry 0 is "
                                    "(40,5,5), not the black"),
                  !menus)
            << b.result.out;
        EXPECT_TRUE(disk::ReviewItem(6, b.Item(6)).problems.empty());
        PcxImage pcx;
        std::string error;
        ASSERT_TRUE(DecodePcx(b.Item(6), pcx, error)) << error;
        const Palette dac = PcxPaletteToDac(pcx.palette);
        EXPECT_EQ(dac[0] + dac[1] + dac[2], 0);
        if (menus) {
            EXPECT_EQ(pcx.pixels, indices) << "kept as it is";
        } else {
            // The bands keep their reds.
            for (int band = 0; band < 8; ++band) {
                const std::uint8_t px = pcx.pixels[static_cast<std::size_t>(band * 60 + 30) * 640];
                EXPECT_NEAR(dac[3 * px], (160 + 12 * band) >> 2, 1) << band;
            }
        }
    }
}

// The Play Menu backdrop is shown under the ramp palette: a picture with
// colours of its own (true colour, or indexed in another palette) is mapped
// to the ramp's shades, with a warning; one already in the ramp's colours
// keeps its pixels.
TEST_F(PictureTest, ThePlayMenuBackdropIsMappedToTheRampPalette) {
    const Palette ramp = demo::ProgramRampPalette();
    std::vector<std::uint8_t> indices(320 * 200);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7);
    RgbPalette own;  // yellow, white, a cyan: nothing the ramp has
    own.colours[0] = {250, 250, 0};
    own.colours[1] = {255, 255, 255};
    for (int i = 2; i < 256; ++i) own.colours[i] = {0, static_cast<std::uint8_t>(40 * i), 200};
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = own.colours[indices[i]][c];
    for (const bool indexed : {true, false}) {
        if (indexed)
            ASSERT_EQ(WriteIndexedPng(Src("05.png").string(), 320, 200, indices.data(), own), "");
        else
            ASSERT_EQ(WriteRgbPng(Src("05.png").string(), 320, 200, rgb.data()), "");
        const Built b = Build();
        ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
        EXPECT_TRUE(Has(b.result.out,
                        "05.png: item 5 (Play Menu backdrop, 320x200): the Play Menu "
                        "backdrop is shown under the program's fixed ramp palette"))
            << b.result.out;
        ScreenImage image;
        std::string error;
        ASSERT_TRUE(ReadScreenImage(b.Item(5), image, error)) << error;
        // Each pixel the ramp entry nearest its colour.
        for (std::size_t i = 0; i < 7; ++i) {
            const std::uint8_t p = image.pixels[i];
            ASSERT_LT(p, 192);
            int best = 1 << 30;
            for (int e = 0; e < 192; ++e) {
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d += std::abs(Widen6(ramp[3 * e + c]) - rgb[3 * i + c]) *
                         std::abs(Widen6(ramp[3 * e + c]) - rgb[3 * i + c]);
                best = std::min(best, d);
            }
            int got = 0;
            for (int c = 0; c < 3; ++c)
                got += (Widen6(ramp[3 * p + c]) - rgb[3 * i + c]) *
                       (Widen6(ramp[3 * p + c]) - rgb[3 * i + c]);
            EXPECT_EQ(got, best) << "pixel " << i;
        }
    }
    // Exported in the ramp's colours, it comes back unchanged and without a word.
    const std::vector<std::uint8_t> demoData = demo::TheDemoDisk().DataFile();
    WriteFile(dir_ / "demo.dat", demoData);
    ASSERT_EQ(RunDisk({"export", (dir_ / "demo.dat").string(), (dir_ / "exp").string()}).exitCode,
              0);
    // Removed first: MinGW's copy_file does not overwrite, whatever the options say.
    fs::remove(Src("05.png"));
    fs::copy_file(dir_ / "exp" / "05.png", Src("05.png"));
    const Built b = Build();
    ASSERT_EQ(b.result.exitCode, 0) << b.result.out;
    EXPECT_FALSE(Has(b.result.out, "ramp")) << b.result.out;
    const auto& five = kArchiveItems[5];
    EXPECT_TRUE(std::equal(b.data.begin() + five.offset, b.data.begin() + five.offset + five.length,
                           demoData.begin() + five.offset));
}

// A picture of another size: fitted by default, centred with --center,
// covering the screen with --fill, on the maker's background colour.
TEST_F(PictureTest, AnotherSizeIsFittedCentredOrFilled) {
    const std::vector<std::uint8_t> small = TrueColourPicture(300, 180);
    ASSERT_EQ(WriteRgbPng(Src("13.png").string(), 300, 180, small.data()), "");
    struct Case {
        std::vector<std::string> options;
        std::string said;
        int top;  // the first row of the picture; above it the background
        std::array<int, 3> background;
    };
    const Case cases[] = {
        // 5:3 seen on the 4:3 screen: 320 wide, 192 of 240 high, so 160 of 200 rows.
        {{}, "the 300x180 PNG is fitted into 320x200 (seen at 4:3): scaled to 320x160 at (0,20), "
             "the rest in #000000", 20, {0, 0, 0}},
        {{"--fit", "--background=#406080"},
         "scaled to 320x160 at (0,20), the rest in #406080", 20, {0x40, 0x60, 0x80}},
        {{"--center"}, "the 300x180 PNG is centred in 320x200 at (10,10), on #000000", 10, {0, 0, 0}},
        {{"--fill"}, "the 300x180 PNG fills 320x200 (seen at 4:3): scaled to 400x200 at (-40,0), "
                     "cut to the screen", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Built b = Build(c.options);
        ASSERT_EQ(b.result.exitCode, 0) << b.result.out << b.result.err;
        EXPECT_TRUE(Has(b.result.out, "13.png: item 13 (first title picture, 320x200): the 300x180 PNG"))
            << b.result.out;
        EXPECT_TRUE(Has(b.result.out, c.said)) << b.result.out;
        ScreenImage image;
        std::string error;
        ASSERT_TRUE(ReadScreenImage(b.Item(13), image, error)) << error;
        Palette palette;
        ASSERT_TRUE(ReadPalette(b.Item(14), palette, error)) << error;
        auto colour = [&](int x, int y, int k) {
            return Widen6(palette[3 * image.pixels[static_cast<std::size_t>(y) * 320 + x] + k]);
        };
        for (int k = 0; k < 3; ++k) {
            if (c.top > 0) {
                EXPECT_NEAR(colour(160, c.top - 1, k), c.background[k], 3) << c.said;
                EXPECT_NEAR(colour(160, 199 - (c.top - 1), k), c.background[k], 3) << c.said;
            }
            // The picture's top row, where it starts.
            EXPECT_NEAR(colour(160, c.top + 1, k), small[150 * 3 + k], 24) << c.said;
        }
    }
    // A 640x480 screen takes a larger one, fitted.
    const std::vector<std::uint8_t> large = TrueColourPicture(700, 500);
    fs::remove(Src("13.png"));
    ASSERT_EQ(WriteRgbPng(Src("06.png").string(), 700, 500, large.data()), "");
    const Built b = Build();
    EXPECT_TRUE(Has(b.result.out, "the 700x500 PNG is fitted into 640x480: scaled to 640x457 at "
                                  "(0,11), the rest in #000000"))
        << b.result.out;
    EXPECT_TRUE(Has(b.result.out, "item 13 (first title picture, 320x200): no file")) << b.result.out;
}

// --- Pictures of other sizes and shapes, as the musicdisk shows them.

// A picture of solid colour with a disc of another colour.
std::vector<std::uint8_t> DiscPicture(int w, int h, int cx, int cy, int r,
                                      std::array<std::uint8_t, 3> ground,
                                      std::array<std::uint8_t, 3> disc) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = in ? disc[c] : ground[c];
        }
    return rgb;
}

// A gentle vertical gradient (wide bands in six-bit colours), with a bright
// square and disc over it.
std::vector<std::uint8_t> GradientWithShapes(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            const double t = double(y) / (h - 1);
            p[0] = static_cast<std::uint8_t>(std::lround(40 + 60 * t));
            p[1] = static_cast<std::uint8_t>(std::lround(20 + 40 * t));
            p[2] = static_cast<std::uint8_t>(std::lround(110 - 50 * t));
            const bool square = x > w / 10 && x < w / 4 && y > h / 10 && y < h / 4;
            const bool disc = (x - 3 * w / 4) * (x - 3 * w / 4) + (y - h / 5) * (y - h / 5) <
                              (h / 10) * (h / 10);
            if (square || disc) p[0] = 250, p[1] = 240, p[2] = 40;
        }
    return rgb;
}

// A screenshot's colours, eight bits per component.
struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // No colour at all outside the picture, or for a screenshot that was
    // never written (ReadScreen has said so): the test fails, it does not
    // read through a pointer into nothing.
    std::array<int, 3> At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height ||
            rgb.size() < static_cast<std::size_t>(width) * height * 3)
            return {-1, -1, -1};
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Screen ReadScreen(const fs::path& path) {
    PngImage png;
    EXPECT_EQ(ReadPng(path.string(), png), "") << path;
    Screen s{png.width, png.height, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(png.width) * png.height; ++i)
        for (int c = 0; c < 3; ++c)
            s.rgb.push_back(png.indexed ? png.palette.colours[png.pixels[i]][c] : png.pixels[3 * i + c]);
    return s;
}

// The length of the run of pixels of (about) the colour at (x, y) through it.
int RunThrough(const Screen& s, int x, int y, bool across) {
    const std::array<int, 3> want = s.At(x, y);
    auto same = [&](int px, int py) {
        const std::array<int, 3> c = s.At(px, py);
        return std::abs(c[0] - want[0]) + std::abs(c[1] - want[1]) + std::abs(c[2] - want[2]) < 40;
    };
    int n = 1;
    for (int d = 1; across ? x - d >= 0 : y - d >= 0; ++d, ++n)
        if (!(across ? same(x - d, y) : same(x, y - d))) break;
    for (int d = 1; across ? x + d < s.width : y + d < s.height; ++d, ++n)
        if (!(across ? same(x + d, y) : same(x, y + d))) break;
    return n;
}

// From real tracker modules and true-colour pictures of other sizes: new,
// pack (fitted by default), and the disk played headless. The screenshots
// show the card menu on black in the exact interface colours, each picture
// at its place and aspect, and the dithered gradient smoother than the
// undithered one, within its slot.
TEST(DiskMaker, PicturesOfOtherSizesFitTheirScreens) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    ASSERT_EQ(RunDisk({"new", (dir / "src").string(), modules[1], modules[2]}).exitCode, 0);
    // The main backdrop: 1024x768, a red ground (no black, no grey, no blue)
    // with a yellow disc at (512, 200), radius 96.
    const std::vector<std::uint8_t> backdrop =
        DiscPicture(1024, 768, 512, 200, 96, {150, 40, 30}, {250, 230, 20});
    ASSERT_EQ(WriteRgbPng((dir / "src" / "06.png").string(), 1024, 768, backdrop.data()), "");
    const std::vector<std::uint8_t> gradient = GradientWithShapes(1024, 768);
    ASSERT_EQ(WriteRgbPng((dir / "src" / "08.png").string(), 1024, 768, gradient.data()), "");
    // 16:9 on the 4:3 screen: bands above and below.
    const std::vector<std::uint8_t> wide =
        DiscPicture(1280, 720, 640, 360, 200, {40, 120, 60}, {230, 230, 230});
    ASSERT_EQ(WriteRgbPng((dir / "src" / "09.png").string(), 1280, 720, wide.data()), "");
    // A 4:3 picture for a 320x200 screen, a round disc in its middle.
    const std::vector<std::uint8_t> fourThree =
        DiscPicture(640, 480, 320, 240, 120, {20, 60, 140}, {240, 200, 40});
    ASSERT_EQ(WriteRgbPng((dir / "src" / "13.png").string(), 640, 480, fourThree.data()), "");

    struct Seen {
        Screen card, title1, title2, main, low;
        std::string packed;
    };
    auto packAndPlay = [&](const std::vector<std::string>& options, const std::string& name) {
        Seen out;
        std::vector<std::string> args{"pack"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir / "src").string());
        args.push_back((dir / name).string());
        const RunResult r = RunDisk(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        out.packed = r.out;
        const fs::path shots = dir / (name + "-shots");
        fs::create_directories(shots);
        auto shot = [&](const char* f) { return "shot " + (shots / f).string() + "\n"; };
        const std::string high = "idle\nmouse 330 305\nwait 2\n" + shot("card.png") +
                                 "click left\nwait 1100\n" + shot("title1.png") + "wait 440\n" +
                                 shot("title2.png") + "idle\n" + shot("main.png") + "key F10\n";
        EXPECT_EQ(RunRecorded(dir / name, high, dir / "high.wav", ""), 0);
        EXPECT_EQ(RunRecorded(dir / name, "idle\nkey 4\nwait 200\n" + shot("low.png") + "idle\nkey F10\n",
                              dir / "low.wav", "vga"),
                  0);
        out.card = ReadScreen(shots / "card.png");
        out.title1 = ReadScreen(shots / "title1.png");
        out.title2 = ReadScreen(shots / "title2.png");
        out.main = ReadScreen(shots / "main.png");
        out.low = ReadScreen(shots / "low.png");
        return out;
    };
    const Seen plain = packAndPlay({"--fit"}, "plain");
    EXPECT_TRUE(Has(plain.packed, "06.png: item 6 (main-screen backdrop, 640x480): the 1024x768 "
                                  "PNG is fitted into 640x480: scaled to 640x480 at (0,0)"))
        << plain.packed;
    EXPECT_TRUE(Has(plain.packed, "the 1280x720 PNG is fitted into 640x480: scaled to 640x360 at "
                                  "(0,60), the rest in #000000"))
        << plain.packed;
    EXPECT_TRUE(Has(plain.packed, "the 640x480 PNG is fitted into 320x200 (seen at 4:3): scaled "
                                  "to 320x200 at (0,0)"))
        << plain.packed;

    // The card menu: black all around, the box only in the five colours, exact.
    std::set<std::array<int, 3>> exact;
    for (const demo::InterfaceColour& ic : demo::kInterfaceColours)
        exact.insert({Widen6(static_cast<std::uint8_t>(ic.r)), Widen6(static_cast<std::uint8_t>(ic.g)),
                      Widen6(static_cast<std::uint8_t>(ic.b))});
    ASSERT_EQ(plain.card.width, 640);
    std::set<std::array<int, 3>> inBox;
    int notBlack = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool box = x >= 146 && x <= 493 && y >= 240 && y <= 369;
            if (box)
                inBox.insert(plain.card.At(x, y));
            else
                notBlack += plain.card.At(x, y) != std::array<int, 3>{0, 0, 0};
        }
    EXPECT_EQ(notBlack, 0) << "the card menu is drawn on black";
    EXPECT_EQ(inBox, exact) << "box, frame and text, title bar, highlighted row";
    // The main screen in the same exact colours: the menu box's grey and the info title bar.
    EXPECT_EQ(plain.main.At(100, 260), (std::array<int, 3>{Widen6(40), Widen6(40), Widen6(40)}));
    EXPECT_EQ(plain.main.At(403, 246), (std::array<int, 3>{0, 0, Widen6(48)}));

    // The 1024x768 backdrop at 5/8: the disc at (320, 125), radius 60, round.
    EXPECT_NEAR(RunThrough(plain.main, 320, 125, true), 120, 4);
    EXPECT_NEAR(RunThrough(plain.main, 320, 125, false), 120, 4);
    EXPECT_GT(plain.main.At(320, 125)[1], 180) << "yellow";
    // 16:9 in 4:3: 640x360 from y 60, black above and below.
    EXPECT_EQ(plain.title2.At(320, 30), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(plain.title2.At(320, 455), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NEAR(RunThrough(plain.title2, 320, 240, false), 200, 4);  // radius 200 at a half
    EXPECT_NEAR(RunThrough(plain.title2, 320, 240, true), 200, 4);
    // The 4:3 picture on the 320x200 screen: its disc (240 of 640 across)
    // 120 pixels wide and 100 rows high, which the 4:3 monitor shows round.
    ASSERT_EQ(plain.low.width, 320);
    EXPECT_NEAR(RunThrough(plain.low, 160, 100, true), 120, 3);
    EXPECT_NEAR(RunThrough(plain.low, 160, 100, false), 100, 3);

    // The gradient: undithered in flat bands; dithered at the strongest level
    // that fits the 66,626 bytes of item 8, said so, and measurably smoother.
    const Seen dithered = packAndPlay({"--dither"}, "dithered");
    EXPECT_TRUE(Has(dithered.packed, "08.png: item 8 (first title picture, 640x480): fully dithered "
                                     "the PCX needs "))
        << dithered.packed;
    EXPECT_TRUE(Has(dithered.packed, "the slot holds 66,626: dithered at level 0.")) << dithered.packed;
    // The source as the screen should show it, row by row (a vertical gradient).
    auto expected = [&](int y, int c) {
        const double t = std::clamp(((y + 0.5) * 768.0 / 480 - 0.5) / 767, 0.0, 1.0);
        const double v[3] = {40 + 60 * t, 20 + 40 * t, 110 - 50 * t};
        return v[c];
    };
    struct Measure {
        double bandRows = 0, blockError = 0;
    };
    auto measure = [&](const Screen& s) {
        Measure m;
        // Columns 300..339 of rows 130..470 hold only the gradient.
        int runs = 0, rows = 0;
        for (int x = 300; x < 340; ++x) {
            int run = 1;
            for (int y = 131; y < 470; ++y) {
                if (s.At(x, y) == s.At(x, y - 1)) {
                    ++run;
                } else {
                    ++runs;
                    rows += run;
                    run = 1;
                }
            }
            ++runs;
            rows += run;
        }
        m.bandRows = double(rows) / runs;
        // What the eye sees: 8x8 means against the source's.
        int blocks = 0;
        for (int by = 136; by + 8 <= 470; by += 8)
            for (int bx = 300; bx + 8 <= 340; bx += 8)
                for (int c = 0; c < 3; ++c) {
                    double got = 0, want = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x) got += s.At(x, y)[c], want += expected(y, c);
                    m.blockError += std::abs(got - want) / 64;
                    ++blocks;
                }
        m.blockError /= blocks;
        return m;
    };
    const Measure flat = measure(plain.title1), smooth = measure(dithered.title1);
    EXPECT_GT(flat.bandRows, 10) << "undithered: bands of many rows";
    EXPECT_LT(smooth.bandRows, flat.bandRows / 3) << "dithered: no flat bands";
    EXPECT_LT(smooth.blockError, flat.blockError * 0.85)
        << "dithered " << smooth.blockError << ", undithered " << flat.blockError << "\n"
        << dithered.packed;
}

// --- watch: the folder packed and a screen shown again on every saved change.
// (Linux's inotify; the Windows build has no watch, and the child is started
// with fork: tests/windows/posix_only_test.cpp says so.)
#ifndef _WIN32

// quilvan-disk watch as a child, its standard output read line by line.
class Watch {
  public:
    explicit Watch(const std::vector<std::string>& args) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv{const_cast<char*>(QUILVAN_DISK_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(QUILVAN_DISK_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
    }
    ~Watch() {
        if (pid_ > 0) Stop();
        if (fd_ >= 0) ::close(fd_);
    }
    // The next line that holds part, waiting up to bound for it; "" when none came.
    std::string LineWith(const std::string& part, std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        for (;;) {
            const std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                seen_ += line + "\n";
                if (Has(line, part)) return line;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    const std::string& Seen() const { return seen_; }
    // SIGTERM, and the exit code it ended with.
    int Stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_, seen_;
};

// A saved picture is packed and shown again; a broken one is named with its
// problem and the last good screen stays. The feature promises the new
// screen within two seconds; a loaded test machine gets a generous bound,
// and the time it took is recorded.
TEST(DiskMaker, WatchShowsEverySavedChangeAgain) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    ASSERT_EQ(RunDisk({"new", (dir / "src").string(), modules[0], modules[2]}).exitCode, 0);
    const fs::path shots = dir / "shots";
    Watch watch({"watch", "--screen", "main", "--shots", shots.string(), (dir / "src").string()});
    const std::string first = watch.LineWith("watch-001.png: the main screen of", std::chrono::seconds(120));
    ASSERT_FALSE(first.empty()) << watch.Seen();
    const Screen before = ReadScreen(shots / "watch-001.png");
    ASSERT_EQ(before.width, 640);

    // A new backdrop, a teal of its own, saved as a paint program saves it.
    const std::vector<std::uint8_t> teal = DiscPicture(640, 480, 320, 120, 60, {0, 128, 128}, {250, 250, 0});
    ASSERT_EQ(WriteRgbPng((dir / "06.png.new").string(), 640, 480, teal.data()), "");
    const auto saved = std::chrono::steady_clock::now();
    fs::rename(dir / "06.png.new", dir / "src" / "06.png");
    const std::string second = watch.LineWith("watch-002.png: the main screen of", std::chrono::seconds(120));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
    ASSERT_FALSE(second.empty()) << watch.Seen();
    RecordProperty("seconds_to_the_new_screen", std::to_string(took));
    const Screen after = ReadScreen(shots / "watch-002.png");
    EXPECT_NE(before.At(320, 120), after.At(320, 120));
    EXPECT_GT(after.At(320, 120)[0], 200) << "the disc";
    EXPECT_EQ(after.At(600, 50), (std::array<int, 3>{0, Widen6(128 >> 2), Widen6(128 >> 2)}))
        << "the teal, in six bits";
    // The menus over it, in their exact colours.
    EXPECT_EQ(after.At(100, 260), (std::array<int, 3>{Widen6(40), Widen6(40), Widen6(40)}));

    // A text saved with a problem: named, and nothing new shown.
    const std::vector<std::uint8_t> text = ReadFile(dir / "src" / "19.txt");
    std::string broken(text.begin(), text.end());
    broken.replace(broken.find(".MOD"), 4, ".NOPE");
    WriteFile(dir / "src" / "19.txt", std::vector<std::uint8_t>(broken.begin(), broken.end()));
    const std::string refused = watch.LineWith("not shown again", std::chrono::seconds(120));
    ASSERT_FALSE(refused.empty()) << watch.Seen();
    EXPECT_TRUE(Has(refused, "no such module")) << refused;
    EXPECT_TRUE(Has(refused, "the last good one stays")) << refused;
    // Mended: shown again.
    WriteFile(dir / "src" / "19.txt", text);
    EXPECT_FALSE(watch.LineWith("watch-003.png: the main screen of", std::chrono::seconds(120)).empty())
        << watch.Seen();
    EXPECT_FALSE(fs::exists(shots / "watch-004.png"));
    EXPECT_EQ(watch.Stop(), 0);
}
#endif

// A preview sheet holds every screen as the musicdisk shows it: the title,
// card and farewell pictures exactly as their items are.
TEST(DiskMaker, PreviewShowsEveryScreen) {
    TempDir dir;
    const std::vector<std::string> modules = WriteFixtureModules(dir / "songs");
    ASSERT_EQ(RunDisk({"new", (dir / "src").string(), modules[0], modules[1]}).exitCode, 0);
    // A source folder is packed on the way, and nothing lands in it.
    const std::set<std::string> before = FilesIn(dir / "src");
    const RunResult r =
        RunDisk({"preview", "--overlay", (dir / "src").string(), (dir / "sheet.png").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(FilesIn(dir / "src"), before);
    PngImage sheet;
    ASSERT_EQ(ReadPng((dir / "sheet.png").string(), sheet), "");
    ASSERT_FALSE(sheet.indexed);
    // Four columns of 640x480 screens under 22-pixel captions, 8 pixels apart.
    constexpr int kCellW = 648, kCellH = 510;
    ASSERT_EQ(sheet.width, 4 * kCellW + 8);
    ASSERT_EQ(sheet.height, 4 * kCellH + 8);  // 12 screens and 2 backdrops
    auto pixel = [&](int tile, int x, int y, int c) {
        const int x0 = 8 + (tile % 4) * kCellW, y0 = 8 + (tile / 4) * kCellH + 22;
        return sheet.pixels[(static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x) * 3 + c];
    };
    // 640x480 pictures: tiles 2, 3, 5; 320x200 ones (doubled, centred): tiles 6..11.
    ASSERT_EQ(RunDisk({"pack", (dir / "src").string(), (dir / "disk").string()}).exitCode, 0);
    const std::vector<std::uint8_t> data = ReadFile(dir / "disk" / "QUILVAN.DAT");
    auto item = [&](int i) {
        return std::span<const std::uint8_t>(data).subspan(kArchiveItems[i].offset,
                                                           kArchiveItems[i].length);
    };
    const std::pair<int, int> high[] = {{2, 8}, {3, 9}, {5, 10}};
    for (const auto& [tile, number] : high) {
        const std::vector<std::uint8_t> shown = Shown(item(number));
        int differ = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c)
                    differ += pixel(tile, x, y, c) !=
                              shown[(static_cast<std::size_t>(y) * 640 + x) * 3 + c];
        EXPECT_EQ(differ, 0) << "tile " << tile << ", item " << number;
    }
    const std::pair<int, int> low[] = {{6, 3}, {7, 13}, {8, 15}, {10, 17}, {11, 11}};
    for (const auto& [tile, number] : low) {
        ScreenImage image;
        Palette palette;
        std::string error;
        ASSERT_TRUE(ReadScreenImage(item(number), image, error)) << error;
        ASSERT_TRUE(ReadPalette(item(number + 1), palette, error)) << error;
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                for (int c = 0; c < 3; ++c)
                    differ +=
                        pixel(tile, 2 * x + 1, 40 + 2 * y + 1, c) !=
                        Widen6(
                            palette[3 * image.pixels[static_cast<std::size_t>(y) * 320 + x] + c]);
        EXPECT_EQ(differ, 0) << "tile " << tile << ", item " << number;
    }
    // The main screen and the Play Menu: their backdrops with the menus drawn
    // over them; the opening animation and the card menu are not black.
    for (int tile : {0, 1, 4, 9}) {
        std::set<int> colours;
        for (int y = 0; y < 400; y += 3)
            for (int x = 0; x < 640; x += 3)
                colours.insert(pixel(tile, x, y, 0) << 16 | pixel(tile, x, y, 1) << 8 |
                               pixel(tile, x, y, 2));
        EXPECT_GT(colours.size(), 2u) << "tile " << tile;
    }
    const std::vector<std::uint8_t> backdrop = Shown(item(6));
    int differ = 0;
    for (int y = 240; y < 440; ++y)
        for (int x = 10; x < 240; ++x)
            differ += pixel(4, x, y, 0) != backdrop[(static_cast<std::size_t>(y) * 640 + x) * 3];
    EXPECT_GT(differ, 1000) << "no play menu on the main screen";
    // The overlay: the menu area of item 6 outlined in magenta.
    EXPECT_EQ(pixel(12, 8, 300, 0), 255);
    EXPECT_EQ(pixel(12, 8, 300, 1), 0);
    EXPECT_EQ(pixel(12, 8, 300, 2), 255);
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

// The guide's worked example, command by command, in an empty directory with
// three modules of the names it uses.
TEST(DiskMaker, TheGuidesExampleWorks) {
    const std::vector<std::uint8_t> guide =
        ReadFile(std::filesystem::path(QUILVAN_SOURCE_DIR) / "docs" / "making-a-disk.md");
    const std::string text(guide.begin(), guide.end());
    const std::size_t from = text.find("<!-- example -->");
    const std::size_t to = text.find("<!-- end of example -->");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::vector<std::vector<std::string>> commands;
    std::size_t at = from;
    while ((at = text.find("    $ ", at)) != std::string::npos && at < to) {
        const std::size_t end = text.find('\n', at);
        std::vector<std::string> words;
        std::string word;
        for (char c : text.substr(at + 6, end - at - 6)) {
            if (c == ' ') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        commands.push_back(words);
        at = end;
    }
    ASSERT_EQ(commands.size(), 5u);

    TempDir dir;
    const std::pair<const char*, Tracker> songs[] = {
        {"intro.xm", Tracker::Xm}, {"groove.s3m", Tracker::S3m}, {"finale.it", Tracker::It}};
    for (const auto& [name, format] : songs) WriteFile(dir / name, MakeTrackerModule(format).bytes);
    for (const std::vector<std::string>& c : commands) {
        ASSERT_GE(c.size(), 2u);
        const std::vector<std::string> args(c.begin() + 1, c.end());
        RunResult r;
        if (c[0] == "quilvan-disk") {
            r = RunProgram(QUILVAN_DISK_BINARY, args, dir.path());
        } else {
            ASSERT_EQ(c[0], "quilvan");
            // Played headless: the card, the titles, the second song, the end.
            const std::string script =
                "idle\nmouse 330 305\nwait 2\nclick left\nidle\nmouse 60 285\nwait 2\n"
                "click left\nidle\nwait 100\nkey F10\n";
            WriteFile(dir / "tour.txt", std::vector<std::uint8_t>(script.begin(), script.end()));
            std::vector<std::string> run{"--headless", "--script", (dir / "tour.txt").string()};
            run.insert(run.end(), args.begin(), args.end());
            r = RunQuilvan(run, "", dir.path());
        }
        EXPECT_EQ(r.exitCode, 0) << c[0] << " " << c[1] << "\n" << r.out << r.err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "sheet.png"));
    EXPECT_EQ(ReadFile(dir / "mydisk" / "QUILVAN.GDM"), MakeTrackerModule(Tracker::Xm).bytes);
}

}  // namespace
}  // namespace quilvan::test
