// Placeholder sound kit: silence, no driver.
#include "platform/machine.h"
#include "platform/sound.h"

namespace quilvan {
struct SoundKit::Impl {};
SoundKit::SoundKit(Machine& m) : machine_(m) {}
SoundKit::~SoundKit() = default;
// The answer depends only on the noEms option: 0 when it is set, otherwise -1, which has every bit
// set.
std::int16_t SoundKit::ExpandedMemoryPresent() { return machine_.options.noEms ? 0 : -1; }
// Returns 6 whatever the arguments, and the three reference outputs keep the caller's values.
std::int16_t SoundKit::LoadSoundDriver(const std::string&, std::int32_t, std::int16_t, std::int16_t, std::int16_t&, std::uint8_t&, std::uint8_t&) { return 6; }
void SoundKit::ReleaseSoundDriver() {}
// The result goes back through options, which is overwritten with 2; the header is not filled in.
void SoundKit::LoadModule(int, std::int32_t, std::int16_t& options, ModuleHeaderBytes&) { options = 2; }
void SoundKit::ReleaseModule() {}
std::int32_t SoundKit::StartMixer(std::int16_t, std::int16_t) { return 0; }
void SoundKit::StopMixer() {}
void SoundKit::StartSong() {}
void SoundKit::StopSong() {}
std::uint8_t SoundKit::SetSongVolume(std::uint8_t) { return 0; }
std::uint8_t SoundKit::SongOrderPosition(std::uint8_t) { return 0; }
std::uint8_t SoundKit::ChannelLevel(int, std::uint8_t) { return 0; }
void SoundKit::MainOutputLevels(std::uint16_t& l, std::uint16_t& r) { l = r = 0; }
AudioFormat SoundKit::Format() const { return {}; }
// Writes exactly the number of bytes asked for, so no old data is left in the caller's buffer.
void SoundKit::Pull(std::uint8_t* out, std::size_t bytes) { std::fill(out, out + bytes, 0); }
}  // namespace quilvan
