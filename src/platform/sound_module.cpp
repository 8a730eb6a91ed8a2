// The module: read from the open file, loaded into libxmp, its level channels mapped.
#include "platform/sound_impl.h"

#include <new>

#include "platform/module_header.h"
#include "platform/native_file.h"

namespace quilvan {

using namespace sound_detail;


void SoundKit::LoadModule(int handle, std::int32_t offset, std::int16_t& options,
                          ModuleHeaderBytes& header) {
    // Keeping the module in expanded memory (options 1 on the way in) has no
    // counterpart here; the module is held in ordinary memory either way.
    Impl& k = *impl_;
    {
        std::lock_guard lock(k.mutex);
        k.FreeModule();
    }

    // Nothing to read (no open file, an empty one, an offset past its end)
    // leaves nothing to recognise; a read that fails part way leaves a torn module.
    const std::int64_t size = handle < 0 ? 0 : native::SizeOf(handle);
    if (handle < 0 || offset < 0 || offset >= size) {
        options = kLoadUnknownType;
        return;
    }
    const std::int64_t length = size - offset;
    if (length > kMaxModuleBytes) {
        options = kLoadOutOfMemory;
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        options = kLoadOutOfMemory;
        return;
    }
    if (!ReadAll(handle, offset, bytes.data(), bytes.size())) {
        options = kLoadCorrupt;
        return;
    }

    std::lock_guard lock(k.mutex);
    if (!k.ctx) {
        options = kLoadOutOfMemory;
        return;
    }
    const int result =
        xmp_load_module_from_memory(k.ctx, bytes.data(), static_cast<long>(bytes.size()));
    if (result != 0) {
        const bool gdm = HasGdmSignature(bytes);
        if (result == -XMP_ERROR_FORMAT)
            options = !gdm                    ? kLoadUnknownType
                      : HasGdmFormatId(bytes) ? kLoadCorrupt
                                              : kLoadBadFormatId;
        else if (result == -XMP_ERROR_SYSTEM && xmp_syserrno() == ENOMEM)
            options = kLoadOutOfMemory;
        else
            options = kLoadCorrupt;
        return;
    }
    xmp_module_info info{};
    xmp_get_module_info(k.ctx, &info);
    k.module = info.mod;
    k.moduleLoaded = true;

    ChannelMap map = IdentityChannels();
    header = HasGdmSignature(bytes) ? GdmHeaderOf(bytes) : HeaderFromModule(*info.mod, map);
    k.levelChannel.fill(-1);
    int n = 0;
    for (int i = 0; i < kPanningMapSize; ++i)
        if (header[kPanningMapAt + i] != kChannelUnused) k.levelChannel[++n] = map[i];
    options = kLoadOk;
}

void SoundKit::ReleaseModule() {
    std::lock_guard lock(impl_->mutex);
    impl_->FreeModule();
}

}  // namespace quilvan
