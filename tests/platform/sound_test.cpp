/*
 * Drives the sound kit as a program would and checks the result codes, sample bytes and meter
 * levels it gives back. A test loads a driver, which settles the mixing format and needs the
 * host's audio device, then a module, then starts the mixer and the song. From there music
 * advances by the blocks pulled, either by hand or by the host while it sleeps. Meters, order
 * position and device rests are therefore read between pulls. KitRig carries out the driver step
 * and offers short cuts for the rest; each rig has its own machine, so nothing carries over
 * between cases.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "archive/items.h"
#include "platform/driver_image.h"
#include "platform/native_file.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"

namespace quilvan::test {
namespace {

// A host whose sound device cannot be had.
class DeafHost : public ProbeHost {
  public:
    // Refusing here makes the driver load fail although the driver image itself is good.
    bool OpenAudio(const AudioFormat&, AudioSource&) override { return false; }
};

// Hands back just the load result. Port -1 and IRQ and DMA 255 ask the kit to detect the values;
// what it writes into these locals is dropped, so a test that wants them must call LoadSoundDriver
// itself.
std::int16_t Load(SoundKit& kit, const std::string& file, std::int32_t offset,
                  std::int16_t rate = 44) {
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    return kit.LoadSoundDriver(file, offset, rate, 4096, port, irq, dma);
}

// Bytes that are no image of ours: what an original driver looks like to the kit.
std::vector<std::uint8_t> ForeignImage() {
    std::vector<std::uint8_t> image(3000);
    // The bytes run 3, 10, 17 and so on, wrapping at 256, so the image is neither blank nor
    // constant; a stretch of zeros is a different case and is refused with 10.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

struct Format {
    int channels, bits, rate;
};
// Indexed by card row. Row 0 stands for no card and is named just by cases whose load fails, so it
// is never compared. Rows 4 to 6 are equal: a format check alone cannot tell those three cards
// apart.
constexpr Format kCardFormats[7] = {{0, 0, 0},      {1, 8, 22050},  {1, 8, 44100}, {2, 8, 22050},
                                    {2, 16, 44100}, {2, 16, 44100}, {2, 16, 44100}};

// Uses EXPECT throughout, so one wrong field does not hide the others; `what` names the case in
// the failure text.
void ExpectCard(const AudioFormat& f, int row, const std::string& what) {
    EXPECT_EQ(f.channels, kCardFormats[row].channels) << what;
    EXPECT_EQ(f.bits, kCardFormats[row].bits) << what;
    EXPECT_EQ(f.rate, kCardFormats[row].rate) << what;
}

TEST(SoundDriver, IdentificationRules) {
    const std::int32_t size = kArchiveItems[7].length;
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> contents;
        std::string file;
        std::int32_t offset;
        // Codes from 40 up carry the system's error number: 42 for the missing file is 40 plus
        // ENOENT, which is 2. The other two such cases are spelled with the errno names.
        std::int16_t code;
        int row;  // whose format the kit then mixes for
    };
    const Case cases[] = {
        {"our SB 1.xx image in the SB 16 place",
         {{23414, MakeDriverImage(1)}},
         "DRIVERS",
         23414,
         0,
         1},
        {"our PAS 16 image at the start", {{0, MakeDriverImage(6)}}, "DRIVERS", 0, 0, 6},
        {"our SB Pro image where no card lies",
         {{1000, MakeDriverImage(3)}},
         "DRIVERS",
         1000,
         0,
         3},
        {"a foreign image in the SB Pro place", {{55707, ForeignImage()}}, "DRIVERS", 55707, 0, 3},
        {"a foreign image in the GUS place", {{0, ForeignImage()}}, "DRIVERS", 0, 0, 5},
        {"a foreign image in the SB 1.xx place", {{34830, ForeignImage()}}, "DRIVERS", 34830, 0, 1},
        {"a foreign image where no card lies", {{1000, ForeignImage()}}, "DRIVERS", 1000, 10, 0},
        {"nothing but zeros in the SB 2.xx place", {}, "DRIVERS", 45260, 10, 0},
        {"an offset at the end of the file", {}, "DRIVERS", size, 10, 0},
        {"an offset past the end of the file", {}, "DRIVERS", size + 5000, 10, 0},
        {"a negative offset", {}, "DRIVERS", -1, std::int16_t(40 + EINVAL), 0},
        {"a missing file", {}, "NOSUCH.MSE", 0, 42, 0},
        {"a directory", {}, "SUB", 0, std::int16_t(40 + EISDIR), 0},
    };
    // Every case gets a fresh directory and machine, so a driver loaded by one case cannot make
    // DriverLoaded true in the next.
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::uint8_t> bytes(size, 0);
        // The vector does not grow here: an image placed in a case must end within `size` bytes,
        // or the copy would run past the buffer.
        for (const auto& [at, image] : c.contents)
            std::copy(image.begin(), image.end(), bytes.begin() + at);
        WriteFile(dir / "DRIVERS", bytes);
        std::filesystem::create_directory(dir / "SUB");
        MachineOptions o;
        o.directory = dir.path();
        Rig rig(o);
        EXPECT_EQ(Load(rig.machine.sound, c.file, c.offset), c.code) << c.what;
        EXPECT_EQ(rig.machine.sound.DriverLoaded(), c.code == 0) << c.what;
        // The format is compared for successful loads alone; after a failure `row` is 0 and means
        // nothing.
        if (c.code == 0) ExpectCard(rig.machine.sound.Format(), c.row, c.what);
    }
}

TEST(SoundDriver, EveryCardOfTheCollectionAndTheRateAskedFor) {
    TempDir dir;
    WriteFile(dir / "QUILVAN.DAT", DriverDisk());
    std::vector<std::uint8_t> disk = ReadFile(dir / "QUILVAN.DAT");
    // Cuts item 7 out of the full archive, from its offset up to offset plus length, so the driver
    // offsets used below count from the start of the cut file and not of the archive.
    WriteFile(dir / "DRIVERS", std::vector<std::uint8_t>(disk.begin() + kArchiveItems[7].offset,
                                                         disk.begin() + kArchiveItems[7].offset +
                                                             kArchiveItems[7].length));
    MachineOptions o;
    o.directory = dir.path();
    for (int row = 1; row <= 6; ++row) {
        Rig rig(o);
        // ASSERT, because the format says nothing about the card when the load failed.
        ASSERT_EQ(Load(rig.machine.sound, "DRIVERS", kDriverOffsets[row]), 0) << row;
        ExpectCard(rig.machine.sound.Format(), row, "row " + std::to_string(row));
    }
    // Slower rates are taken as asked, in the CD family for 11 and 22.
    const std::pair<int, int> rates[] = {{22, 22050}, {11, 11025}, {8, 8000}, {30, 30000}};
    // 11 and 22 become 11025 and 22050, while other values are plain thousands: 8 gives 8000 and
    // 30 gives 30000. Row 4 is used since its own rate, 44100, lies above them all.
    for (auto [asked, hz] : rates) {
        Rig rig(o);
        ASSERT_EQ(Load(rig.machine.sound, "DRIVERS", kDriverOffsets[4], asked), 0);
        EXPECT_EQ(rig.machine.sound.Format().rate, hz) << asked;
    }
    // The detected resources come back; values given are kept.
    Rig rig(o);
    // -1 and 255 are the "detect it" values. DMA 0 among the given ones matters: it is a real
    // channel number and must not be taken for "not set".
    std::int16_t port = -1, givenPort = 0x280;
    std::uint8_t irq = 255, dma = 255, givenIrq = 9, givenDma = 0;
    ASSERT_EQ(
        rig.machine.sound.LoadSoundDriver("DRIVERS", kDriverOffsets[4], 44, 4096, port, irq, dma),
        0);
    EXPECT_EQ(port, 0x220);
    EXPECT_NE(irq, 255);
    EXPECT_NE(dma, 255);
    // Loads a second driver on the same kit with no release in between; this must succeed too.
    ASSERT_EQ(rig.machine.sound.LoadSoundDriver("DRIVERS", kDriverOffsets[5], 44, 4096, givenPort,
                                                givenIrq, givenDma),
              0);
    EXPECT_EQ(givenPort, 0x280);
    EXPECT_EQ(givenIrq, 9);
    EXPECT_EQ(givenDma, 0);
}

TEST(SoundDriver, AFileThatCannotBeReadIs11) {
    // The process's own memory file opens and seeks, but offset 0 is never mapped.
    const int fd = ::open("/proc/self/mem", O_RDONLY);
    // Probes the path first, so a system without it skips the test and does not report a false
    // failure. The descriptor is closed at once because the kit opens the file by name itself.
    if (fd < 0) GTEST_SKIP() << "no /proc/self/mem here";
    native::Close(fd);
    Rig rig;
    // Open and seek succeed, so the failure comes from the read and gets its own code, not one of
    // the 40-and-up codes for files that cannot be opened.
    EXPECT_EQ(Load(rig.machine.sound, "/proc/self/mem", 0), 11);
    EXPECT_FALSE(rig.machine.sound.DriverLoaded());
}

TEST(SoundDriver, ASoundDeviceThatCannotBeOpenedIs6) {
    TempDir dir;
    WriteFile(dir / "DRIVERS", MakeDriverImage(4));
    MachineOptions o;
    o.directory = dir.path();
    DeafHost host;
    // Built directly on the refusing host, since a Rig brings a host of its own. The host is
    // declared before the machine and so outlives it.
    Machine machine(host, o);
    EXPECT_EQ(Load(machine.sound, "DRIVERS", 0), 6);
    EXPECT_FALSE(machine.sound.DriverLoaded());
}

// The answer is -1 for present, not 1, and 0 when the noEms option takes the memory away.
TEST(SoundDriver, ExpandedMemory) {
    Rig with;
    EXPECT_EQ(with.machine.sound.ExpandedMemoryPresent(), -1);
    MachineOptions o;
    o.noEms = true;
    Rig without(o);
    EXPECT_EQ(without.machine.sound.ExpandedMemoryPresent(), 0);
}

// A machine with card `row` loaded and module files at hand.
struct KitRig {
    // Declared before the rig so that it is destroyed after it: the machine is gone before its
    // directory is removed.
    TempDir dir;
    std::unique_ptr<Rig> rig;
    // Points into the machine owned by `rig`; it is valid as long as that rig is and must not be
    // deleted.
    SoundKit* kit = nullptr;
    // latency: what the test host's device holds before a pulled sample is heard.
    explicit KitRig(int row = 4, std::filesystem::path record = {}, HostTime latency = 0) {
        WriteFile(dir / "DRIVERS", MakeDriverImage(row));
        MachineOptions o;
        o.directory = dir.path();
        o.recordPath = std::move(record);
        rig = std::make_unique<Rig>(o);
        // Set before the load, because loading the driver is what opens the audio device.
        rig->host.SetAudioLatency(latency);
        kit = &rig->machine.sound;
        // EXPECT and not ASSERT: the fatal form returns from the function, which a constructor
        // does not allow. A failed load is therefore reported while the test runs on.
        EXPECT_EQ(Load(*kit, "DRIVERS", 0), 0);
    }
    // Loads the module from a file of these bytes; gives the load result.
    std::int16_t LoadModule(const std::vector<std::uint8_t>& bytes, ModuleHeaderBytes& header,
                            std::int32_t offset = 0) {
        WriteFile(dir / "MODULE", bytes);
        const int fd = native::Open(dir / "MODULE", O_RDONLY);
        // One variable serves both ways: it goes in as 1 and comes back as the load result, 0 for
        // success.
        std::int16_t options = 1;
        kit->LoadModule(fd, offset, options, header);
        native::Close(fd);
        return options;
    }
    void Play(const std::vector<std::uint8_t>& module) {
        ModuleHeaderBytes header{};
        // ASSERT leaves just this helper when the load fails, not the test that called it; the
        // test then goes on without a song.
        ASSERT_EQ(LoadModule(module, header), 0);
        kit->StartMixer(2, 1);
        kit->StartSong();
        kit->SetSongVolume(63);
    }
    std::vector<std::uint8_t> Pull(std::size_t frames = 512) {
        // Filled with 0xAA, which is silence in neither sample format, so bytes that Pull failed
        // to write would show up in the silence checks. For row 4 a frame is 2 channels of 2
        // bytes, so 512 frames make 2048 bytes.
        std::vector<std::uint8_t> out(frames * kit->Format().BytesPerFrame(), 0xAA);
        kit->Pull(out.data(), out.size());
        return out;
    }
    // The loudest of the main output levels that the meters read over the
    // next display frame (the host mixes what sounds in it).
    std::pair<int, int> NextFrameLevels() {
        rig->machine.WaitRetraceStart();
        int l = 0, r = 0;
        // One call reads one slice, and kOutputSlices calls cover the frame. Left and right peaks
        // are taken separately and may come from different slices.
        for (int i = 0; i < SoundKit::kOutputSlices; ++i) {
            std::uint16_t left = 0, right = 0;
            kit->MainOutputLevels(left, right);
            l = std::max<int>(l, left);
            r = std::max<int>(r, right);
        }
        return {l, r};
    }
};

bool AllBytes(const std::vector<std::uint8_t>& v, std::uint8_t b) {
    return std::all_of(v.begin(), v.end(), [b](std::uint8_t x) { return x == b; });
}

TEST(SoundModule, LoadResults) {
    std::vector<std::uint8_t> gdm = TinyGdm();
    std::vector<std::uint8_t> truncated(gdm.begin(), gdm.begin() + 300);
    std::vector<std::uint8_t> badId = gdm;
    // Byte 71 is the first of the four id bytes "GMFS"; changing it leaves the file a GDM by its
    // start but with a wrong format id, hence 3 and not 2.
    badId[71] = 'X';
    std::vector<std::uint8_t> text(500, 'x');
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int16_t code;
    };
    const Case cases[] = {
        {"a GDM", gdm, 0},
        {"a Protracker module", TinyMod(), 0},
        {"a truncated GDM", truncated, 1},
        {"a GDM without its format id", badId, 3},
        {"text", text, 2},
        {"an empty file", {}, 2},
    };
    for (const Case& c : cases) {
        KitRig k;
        ModuleHeaderBytes header{};
        EXPECT_EQ(k.LoadModule(c.bytes, header), c.code) << c.what;
    }
    KitRig k;
    ModuleHeaderBytes header{};
    std::int16_t options = 1;
    // Descriptor -1 is what a failed open leaves behind. The kit must answer with 2, as it does
    // for data it does not know.
    k.kit->LoadModule(-1, 0, options, header);
    EXPECT_EQ(options, 2) << "no file at all";
    // An offset equal to the file's size leaves no bytes to read, which gives the same code as the
    // empty file.
    EXPECT_EQ(k.LoadModule(gdm, header, static_cast<std::int32_t>(gdm.size())), 2)
        << "past the end";
}

TEST(SoundModule, AGdmGivesItsOwnHeaderFromTheOffset) {
    KitRig k;
    const std::vector<std::uint8_t> gdm = TinyGdm(3);
    // The 100 bytes of 0x55 in front would be met first if the offset were ignored.
    std::vector<std::uint8_t> file(100 + gdm.size(), 0x55);
    std::copy(gdm.begin(), gdm.end(), file.begin() + 100);
    ModuleHeaderBytes header;
    // Filling with 0xEE shows whether the load really writes each checked byte. The first 157 must
    // equal the module's own, and the byte after them must come back as 0, not as leftover 0xEE.
    header.fill(0xEE);
    ASSERT_EQ(k.LoadModule(file, header, 100), 0);
    EXPECT_TRUE(std::equal(gdm.begin(), gdm.begin() + 157, header.begin()));
    EXPECT_EQ(header[157], 0);
}

TEST(SoundModule, AnotherFormatGetsAGdmHeaderThatMarksItsChannels) {
    KitRig k;
    ModuleHeaderBytes header;
    header.fill(0xEE);
    ASSERT_EQ(k.LoadModule(TinyMod(), header), 0);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "GDM\xFE");
    EXPECT_EQ(std::string(header.begin() + 71, header.begin() + 75), "GMFS");
    // Read as a C string, so this also needs the name to be ended by a zero byte within the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 4)), "tiny protracker");
    // Notes on channels 1 and 3 of four: two channels in use.
    EXPECT_NE(header[81], 255);
    EXPECT_NE(header[82], 255);
    for (int i = 83; i < 113; ++i) EXPECT_EQ(header[i], 255) << i;
    EXPECT_LE(header[81], 15);
    EXPECT_LE(header[82], 15);
    // Both play: the second mixing channel is the module's third.
    k.kit->StartMixer(2, 1);
    k.kit->StartSong();
    k.Pull(4096);
    // Used channels are packed together: the module's channels 1 and 3 are asked for as 1 and 2,
    // and 3 then has nothing behind it.
    EXPECT_GT(k.kit->ChannelLevel(1, 255), 0);
    EXPECT_GT(k.kit->ChannelLevel(2, 255), 0);
    EXPECT_EQ(k.kit->ChannelLevel(3, 255), 0);
}

TEST(SoundMixing, SilentUntilTheSongStartsThenMusic) {
    KitRig k;
    EXPECT_TRUE(AllBytes(k.Pull(), 0)) << "driver only";
    ModuleHeaderBytes header{};
    ASSERT_EQ(k.LoadModule(TinyGdm(), header), 0);
    // Each step of the start-up is pulled separately: a loaded module and a running mixer alone
    // must not let a sound through.
    EXPECT_TRUE(AllBytes(k.Pull(), 0)) << "module loaded";
    k.kit->StartMixer(2, 1);
    EXPECT_TRUE(AllBytes(k.Pull(), 0)) << "mixer started";
    k.kit->StartSong();
    EXPECT_FALSE(AllBytes(k.Pull(), 0)) << "song started";
    auto [left, right] = k.NextFrameLevels();
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    k.kit->StopSong();
    EXPECT_TRUE(AllBytes(k.Pull(), 0)) << "song stopped";
    // Assigns to the two names bound above; the meters must fall to 0 along with the samples.
    std::tie(left, right) = k.NextFrameLevels();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

// The device may rest once the music has gone quiet (the program's pause is
// volume 0, or the song stopped) and the last block was silence; whatever
// makes sound again wakes it at once, without waiting for a poll.
TEST(SoundMixing, TheDeviceRestsOnlyWhileNothingAudibleIsLeft) {
    KitRig k;
    // A reference, so entries the host adds later show up here without asking again. true is a
    // rest, false a wake.
    const std::vector<bool>& rests = k.rig->host.rests;
    k.Play(TinyGdm());
    k.Pull();
    k.kit->Settle();
    EXPECT_TRUE(rests.empty()) << "playing";
    k.kit->SetSongVolume(0);
    k.kit->Settle();
    // Volume 0 is not enough by itself: the block pulled before it was loud and may still be
    // sounding. The silent pull that follows is what lets Settle rest the device.
    EXPECT_TRUE(rests.empty()) << "the last block was still heard";
    k.Pull();
    k.kit->Settle();
    EXPECT_EQ(rests, std::vector<bool>({true})) << "paused";
    k.kit->SetSongVolume(63);
    // No Settle stands between the volume call and this check, so the wake must come from
    // SetSongVolume itself.
    EXPECT_EQ(rests, std::vector<bool>({true, false})) << "resumed";
    k.Pull();
    k.kit->StopSong();
    k.kit->Settle();
    EXPECT_EQ(rests.size(), 2u) << "stopped, the last block still heard";
    k.Pull();
    k.kit->Settle();
    k.kit->StartSong();
    EXPECT_EQ(rests, std::vector<bool>({true, false, true, false})) << "stopped, then started";
}

TEST(SoundMixing, ARecordingKeepsTheDeviceAwake) {
    TempDir out;
    KitRig k(4, out / "rec.wav");
    k.Play(TinyGdm());
    k.kit->SetSongVolume(0);
    // Two silent blocks would be more than enough for a rest in the test above; here the recording
    // must go on receiving them.
    k.Pull();
    k.Pull();
    k.kit->Settle();
    EXPECT_TRUE(k.rig->host.rests.empty());
}

TEST(SoundMixing, EightBitCardsPlayUnsignedMonoOrStereo) {
    for (int row : {1, 3}) {
        KitRig k(row);
        const std::vector<std::uint8_t> quiet = k.Pull();
        EXPECT_EQ(quiet.size(), 512u * (row == 1 ? 1 : 2));
        // Unsigned 8-bit samples have their middle at 0x80, so that byte is silence and 0 would be
        // full deflection.
        EXPECT_TRUE(AllBytes(quiet, 0x80)) << row;
        k.Play(TinyGdm());
        const std::vector<std::uint8_t> loud = k.Pull();
        EXPECT_FALSE(AllBytes(loud, 0x80)) << row;
        std::uint16_t left = 0, right = 0;
        k.kit->MainOutputLevels(left, right);
        EXPECT_GT(left, 0);
        if (row == 1) {
            EXPECT_EQ(left, right) << "one channel for both sides";
        }
    }
}

TEST(SoundMixing, VolumeAppliesToTheNextSampleAndTheSongRunsOnSilently) {
    KitRig full, half;
    full.Play(TinyGdm());
    half.Play(TinyGdm());
    // Both kits must be in step before their volumes part, or the sample-by-sample comparison
    // below would mean nothing.
    EXPECT_EQ(full.Pull(), half.Pull()) << "the same calls mix the same sound";
    half.kit->SetSongVolume(21);
    const std::vector<std::uint8_t> a = full.Pull(), b = half.Pull();
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        // Joins two bytes, low one first, into a signed 16-bit sample. At volume 21 of 63 a sample
        // of 3000 should become 1000; the tolerance of 1 covers rounding.
        const int fa = static_cast<std::int16_t>(a[i] | a[i + 1] << 8);
        const int fb = static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
        ASSERT_NEAR(fb, fa * 21 / 63, 1) << "sample " << i / 2;
    }
    half.kit->SetSongVolume(0);
    EXPECT_TRUE(AllBytes(half.Pull(), 0));
    // Pulls a block that is thrown away, to match the silent one the other kit just took. Without
    // it the two songs would stand one block apart.
    full.Pull();
    half.kit->SetSongVolume(63);
    EXPECT_EQ(full.Pull(), half.Pull()) << "silent, the song went on as before";
    // 200 lies above the top volume of 63, and the call answers 63.
    EXPECT_EQ(half.kit->SetSongVolume(200), 63);
}

TEST(SoundMixing, OrderPosition) {
    KitRig k;
    k.Play(TinyGdm(2, 4));
    EXPECT_EQ(k.kit->SongOrderPosition(255), 0);
    // 22050 frames are half a second; at 0.32 s an entry that is about one and a half entries, so
    // the song stands in entry 1.
    k.Pull(44100 / 2);  // one order entry lasts 0.32 s
    EXPECT_EQ(k.kit->SongOrderPosition(255), 1);
    k.kit->SongOrderPosition(3);
    // A pull follows each move so that the mixer has taken it up before the position is read. 512
    // frames last under 12 ms, far too short to run into the next entry.
    k.Pull();
    EXPECT_EQ(k.kit->SongOrderPosition(255), 3);
    k.kit->SongOrderPosition(4);  // the song has only 0..3
    k.Pull();
    // The move to 4 is passed over, not wrapped or clamped to another entry that would show: the
    // song is still in 3.
    EXPECT_EQ(k.kit->SongOrderPosition(255), 3);
    k.kit->SongOrderPosition(0);
    k.Pull();
    EXPECT_EQ(k.kit->SongOrderPosition(255), 0);
}

TEST(SoundLevels, MainOutputFollowsPanningAndChannelsTheirOwnSound) {
    KitRig k;
    // Channel 1 plays on the left, channel 2 (the right one) is silent.
    k.Play(TinyGdm(3, 4, 1));
    k.Pull(2048);
    auto [left, right] = k.NextFrameLevels();
    EXPECT_GT(left, right);
    EXPECT_LE(left / 1024, 63);

    // The second argument 255 means "just read"; other values are stored as the new level.
    const std::uint8_t first = k.kit->ChannelLevel(1, 255);
    EXPECT_GT(first, 20);
    EXPECT_LE(first, 63);
    EXPECT_EQ(k.kit->ChannelLevel(1, 255), first) << "reading does not change it";
    EXPECT_EQ(k.kit->ChannelLevel(2, 255), 0) << "no notes";
    EXPECT_GT(k.kit->ChannelLevel(3, 255), 0);
    EXPECT_EQ(k.kit->ChannelLevel(4, 255), 0) << "not in the panning map";
    EXPECT_EQ(k.kit->ChannelLevel(0, 255), 0);

    // Gives back the level from before the call and then stores 5, as the next line shows. The
    // stored value lasts until a block is mixed, which measures the level anew.
    EXPECT_EQ(k.kit->ChannelLevel(1, 5), first);
    EXPECT_EQ(k.kit->ChannelLevel(1, 255), 5) << "until the next block";
    k.Pull();
    EXPECT_EQ(k.kit->ChannelLevel(1, 255), first);

    k.kit->SetSongVolume(0);
    k.Pull();
    EXPECT_EQ(k.kit->ChannelLevel(1, 255), 0);
    EXPECT_EQ(k.NextFrameLevels().first, 0);
}

// A meter screen opened mid-song reads, from its first frame on, what a meter
// shown from the start reads: the output it looks back on was kept though no
// one looked. Both machines run the same frames; only one of them reads.
TEST(SoundLevels, AMeterOpenedMidSongReadsWhatOneShownThroughoutReads) {
    for (int row : {1, 3, 4}) {
        KitRig shown(row), opened(row);
        shown.Play(TinyGdm(3, 4, 1));
        opened.Play(TinyGdm(3, 4, 1));
        // With `read` false the loop does not run and an empty list comes back, but the frame
        // still passes, so both machines stay at the same time.
        auto frame = [](KitRig& k, bool read) {
            k.rig->machine.WaitRetraceStart();
            std::vector<std::pair<int, int>> slices;
            for (int i = 0; read && i < SoundKit::kOutputSlices; ++i) {
                std::uint16_t left = 0, right = 0;
                k.kit->MainOutputLevels(left, right);
                slices.emplace_back(left, right);
            }
            return slices;
        };
        // Long enough for the kept output to have gone round more than once.
        const int opensAt = 2 * 16384 * 70 / kCardFormats[row].rate + 7;
        int loud = 0;
        for (int f = 0; f < opensAt + 40; ++f) {
            const auto a = frame(shown, true);
            const auto b = frame(opened, f >= opensAt);
            if (f < opensAt) continue;
            ASSERT_EQ(a, b) << "card " << row << ", frame " << f - opensAt << " after the meter opened";
            // Counts slices with sound in them. Two silent machines would agree as well, so the
            // count must end above 0 for the comparison to prove anything.
            for (auto [l, r] : a) loud += l > 0 || r > 0;
        }
        EXPECT_GT(loud, 0) << "card " << row << ": the song was heard";
    }
}

// What --stats reports as the music mixed: blocks libxmp mixed, not the
// silence before a song or after it stopped, at the card's own rate.
TEST(SoundMixing, MusicMixedCountsTheSongsBlocksOnly) {
    for (int row : {1, 4}) {
        KitRig k(row);
        const double rate = kCardFormats[row].rate;
        k.Pull(1000);
        EXPECT_EQ(k.kit->MusicMixedSeconds(), 0) << "no song yet";
        k.Play(TinyGdm());
        // 1000 and 24 frames add up to 1024, about 46 ms at 22050 Hz and 23 ms at 44100 Hz: the
        // count goes by frames pulled, whatever the size of the pulls.
        k.Pull(1000);
        k.Pull(24);
        EXPECT_DOUBLE_EQ(k.kit->MusicMixedSeconds(), 1024 / rate) << "card " << row;
        k.kit->StopSong();
        k.Pull(1000);
        EXPECT_DOUBLE_EQ(k.kit->MusicMixedSeconds(), 1024 / rate) << "card " << row << ", stopped";
    }
}

TEST(SoundRecording, TheHostsPullsAreRecordedInTheCardsFormat) {
    TempDir out;
    for (int row : {1, 4}) {
        const std::filesystem::path wav = out / ("card" + std::to_string(row) + ".wav");
        {
            KitRig k(row, wav);
            // No Pull is called in this test: as its clock moves on, the host pulls the blocks
            // itself.
            k.rig->host.SleepUntil(kSecond / 2);
            ModuleHeaderBytes header{};
            ASSERT_EQ(k.LoadModule(TinyGdm(), header), 0);
            k.kit->StartMixer(2, 1);
            k.kit->StartSong();
            k.rig->host.SleepUntil(kSecond);
            k.kit->ReleaseSoundDriver();
            k.rig->host.SleepUntil(2 * kSecond);  // no device: nothing more
        }
        const Wav w = ReadWav(wav);
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.channels, kCardFormats[row].channels);
        EXPECT_EQ(w.bits, kCardFormats[row].bits);
        EXPECT_EQ(w.rate, kCardFormats[row].rate);
        // Whole blocks of 512 frames up to the release at one second.
        EXPECT_EQ(w.Frames(), std::size_t(w.rate / 512 * 512));
        // The song starts half a second in. One block of 512 frames is left out on either side, as
        // the start need not fall on a block's edge.
        const std::size_t half = w.rate / 2;
        EXPECT_EQ(w.Peak(0, half - 512), 0) << "before the song";
        EXPECT_GT(w.Peak(half + 512, w.Frames()), 8000) << "the song";
    }
}

TEST(SoundRecording, FinishedOnEveryWayOut) {
    TempDir out;
    {
        // The driver is never released here; leaving the scope destroys the machine, and that
        // alone must finish the file so that it can be read.
        KitRig k(4, out / "unreleased.wav");
        k.Play(TinyGdm());
        k.rig->host.SleepUntil(kSecond / 4);
    }
    const Wav unreleased = ReadWav(out / "unreleased.wav");
    ASSERT_TRUE(unreleased.ok) << unreleased.error;
    EXPECT_GT(unreleased.Frames(), 0u);
    EXPECT_GT(unreleased.Peak(0, unreleased.Frames()), 0);
    {
        MachineOptions o;
        o.recordPath = out / "nodriver.wav";
        Rig rig(o);
    }
    const Wav empty = ReadWav(out / "nodriver.wav");
    ASSERT_TRUE(empty.ok) << empty.error;
    // With no driver loaded there is still a well-formed file, just without frames.
    EXPECT_EQ(empty.Frames(), 0u);
}

TEST(SoundRecording, TheSameRunRecordsTheSameSound) {
    TempDir out;
    for (const char* name : {"a.wav", "b.wav"}) {
        KitRig k(4, out / name);
        k.Play(TinyGdm(3));
        k.rig->host.SleepUntil(kSecond / 3);
        // The calls fall at fixed host times, so both runs must take them up at the same sample;
        // the files are compared whole, header included.
        k.kit->SetSongVolume(30);
        k.rig->host.SleepUntil(kSecond / 2);
        k.kit->SongOrderPosition(2);
        k.rig->host.SleepUntil(kSecond);
    }
    EXPECT_EQ(ReadFile(out / "a.wav"), ReadFile(out / "b.wav"));
}

TEST(SoundRecording, AnUnwritableRecordingStopsTheMachine) {
    TempDir dir;
    WriteFile(dir / "DRIVERS", MakeDriverImage(4));
    MachineOptions o;
    o.directory = dir.path();
    o.recordPath = dir / "no" / "such" / "dir.wav";
    Rig rig(o);
    // The folders above the file do not exist. The machine is built all the same, and the stop is
    // expected from the driver load.
    EXPECT_EQ(ExitCodeOf([&] { Load(rig.machine.sound, "DRIVERS", 0); }), kExitMachineStopped);
}

TEST(SoundThreads, ThePullOfAnotherThreadAndTheProgramsCallsMeet) {
    KitRig k;
    const std::vector<std::uint8_t> gdm = TinyGdm(4, 8);
    WriteFile(k.dir / "MODULE", gdm);
    const int fd = native::Open(k.dir / "MODULE", O_RDONLY);
    std::atomic<bool> stop = false;
    // Plays the part of the audio device: it pulls without a pause while the loop below loads,
    // starts, stops and releases, so pulls can fall between and during those calls.
    std::thread device([&] {
        std::vector<std::uint8_t> block(2048);
        while (!stop) k.kit->Pull(block.data(), block.size());
    });
    for (int i = 0; i < 30; ++i) {
        ModuleHeaderBytes header{};
        std::int16_t options = 1;
        // The same descriptor serves all 30 rounds, so each load must find offset 0 itself and not
        // read on from where the last one ended.
        k.kit->LoadModule(fd, 0, options, header);
        ASSERT_EQ(options, 0);
        k.kit->StartMixer(4, 1);
        k.kit->StartSong();
        // Steps 63, 54 and so on to 0. The counter is an int because it must go below 0 to end the
        // loop; an 8-bit unsigned one would wrap.
        for (int v = 63; v >= 0; v -= 9) k.kit->SetSongVolume(static_cast<std::uint8_t>(v));
        k.kit->SongOrderPosition(static_cast<std::uint8_t>(i % 8));
        k.kit->ChannelLevel(1 + i % 4, 255);
        k.kit->StopSong();
        k.kit->StopMixer();
        k.kit->ReleaseModule();
    }
    stop = true;
    // The thread uses `block`, `stop` and the kit, so it must have ended before the rig goes out
    // of scope.
    device.join();
    native::Close(fd);
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

// The meters read the main output as it is heard: what the device still holds
// (its latency, less the time since the last pull) is not heard yet. Each
// display frame reads the stretch of one frame of its mode: 1/60 s in
// 640x480, 1/70 s in 320x200. Here the song sounds, then is silent for 700
// frames at 44100 Hz: less than a 60 Hz frame (735), more than a 70 Hz one (630).
TEST(SoundLevels, TheMetersHearTheOutputLateByTheDevicesLatencyOverOneFrameOfTheMode) {
    struct Case {
        const char* what;
        bool hires;
        HostTime latency;
        HostTime afterPull;  // time passed since the last pull
        bool loud;
        // What the device holds from some moment after it opened on (a
        // window whose script ran out plays on from its device), -1: as opened.
        HostTime latencyLater = -1;
    };
    // Worked in frames at 44100 Hz, counting back from the last of the 700 silent ones. A 70 Hz
    // frame covers 630 and stays in the silence; a 60 Hz one covers 735 and reaches 35 into the
    // song. Holding 20 ms shifts the stretch back by 882, past the silence. Holding 10 s asks for
    // 441000 frames back, while 4796 were pulled.
    const Case cases[] = {
        {"320x200, heard at once: a 70 Hz frame of silence", false, 0, 0, false},
        {"640x480, heard at once: a 60 Hz frame reaches the song", true, 0, 0, true},
        {"320x200, 20 ms held: the song still sounds", false, 20 * kMillisecond, 0, true},
        {"320x200, 20 ms held, 20 ms since the pull: all heard", false, 20 * kMillisecond,
         20 * kMillisecond, false},
        {"320x200, more held than was ever mixed: nothing heard yet", false, 10 * kSecond, 0,
         false},
        {"320x200, opened heard at once, 20 ms held later: the song still sounds", false, 0, 0,
         true, 20 * kMillisecond},
        {"640x480, opened with 10 s held, none later: the song reached at once", true,
         10 * kSecond, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitRig k(4, {}, c.latency);
        if (c.hires) k.rig->machine.gfx.SetMode640();
        else k.rig->machine.gfx.SetMode320();
        k.Play(TinyGdm());
        // Comes after the device was opened in KitRig, so the meters must ask for the latency as
        // it is now and not keep the one from opening.
        if (c.latencyLater >= 0) k.rig->host.SetAudioLatency(c.latencyLater);
        for (int i = 0; i < 8; ++i) k.Pull();
        k.kit->SetSongVolume(0);
        // The one silent pull, longer than a block on purpose: its 700 frames lie between the two
        // frame lengths being told apart.
        k.Pull(700);
        k.rig->host.SleepUntil(k.rig->host.Now() + c.afterPull);
        int loudest = 0;
        for (int i = 0; i < SoundKit::kOutputSlices; ++i) {
            std::uint16_t left = 0, right = 0;
            k.kit->MainOutputLevels(left, right);
            loudest = std::max<int>({loudest, left, right});
        }
        EXPECT_EQ(loudest > 0, c.loud) << loudest;
    }
}

}  // namespace
}  // namespace quilvan::test
