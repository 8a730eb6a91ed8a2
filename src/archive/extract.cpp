// ExtractItem: every user of an archive item gets it through the temporary file.
#include <vector>

#include "archive/archive.h"
#include "archive/items.h"
#include "platform/native_file.h"

namespace quilvan {

const char* const kTempFile = "!TEMP!.TMP";
const char* const kDataFile = "QUILVAN.DAT";

CopyPlan PlanCopy(std::int32_t length) {
    // 768-byte blocks while more than 768 bytes remain (the first block always),
    // then the rest byte by byte, so a final remainder of exactly 768 goes bytewise.
    CopyPlan plan;
    std::int32_t pos = 0;
    const std::int32_t last = length - 1;
    do {
        ++plan.blocks;
        pos += 768;
    } while (pos + 768 <= last);
    plan.tail = last >= pos ? last - pos + 1 : 0;
    return plan;
}

void ExtractItem(Program& p, std::int16_t item) {
    State& s = p.state;
    Dos& dos = p.machine.dos;
    if (s.TempFileExists) dos.Delete(kTempFile);
    if (item < 1 || item > kItemCount) return;
    const std::int32_t first = kArchiveItems[item].offset;
    const std::int32_t length = kArchiveItems[item].length;
    const std::int32_t last = first + length - 1;
    const std::string where = " (item " + std::to_string(item) + ")";

    // DOS found the data file in any letter case; a disk copied from a FAT
    // stick or an archive often has it in lower case.
    const std::string dataFile = dos.FindName(kDataFile);
    int error = 0;
    DosFile archive = dos.TryOpen(dataFile, OpenMode::Read, error);
    if (!archive.IsOpen())
        p.machine.Fail(native::Utf8Of(dos.PathOf(dataFile)) + ": cannot open" + where + ": " +
                       Dos::OpenErrorText(error));
    // A short archive is found before anything is written, so that no
    // truncated item is ever passed on as good.
    if (archive.Size() < std::int64_t(last) + 1)
        p.machine.Fail(native::Utf8Of(dos.PathOf(dataFile)) + ": too short for item " +
                       std::to_string(item) + ": it has " + std::to_string(archive.Size()) +
                       " bytes, the item ends at byte " + std::to_string(last + 1));
    DosFile temp = dos.TryOpen(kTempFile, OpenMode::Create, error);
    if (!temp.IsOpen()) {
        p.machine.Fail(native::Utf8Of(dos.PathOf(kTempFile)) + ": cannot create" + where + ": " +
                       Dos::OpenErrorText(error));
    }

    try {
        const CopyPlan plan = PlanCopy(length);
        std::vector<std::uint8_t> block(768);
        std::int32_t pos = first;
        for (int i = 0; i < plan.blocks; ++i, pos += 768) {
            if (archive.ReadAt(pos, block.data(), 768) != 768)
                p.machine.Fail(native::Utf8Of(dos.PathOf(dataFile)) + ": short read" + where);
            temp.WriteAt(pos - first, block.data(), 768);
        }
        for (int i = 0; i < plan.tail; ++i, ++pos) {
            std::uint8_t byte;
            if (archive.ReadAt(pos, &byte, 1) != 1)
                p.machine.Fail(native::Utf8Of(dos.PathOf(dataFile)) + ": short read" + where);
            temp.WriteAt(pos - first, &byte, 1);
        }
        temp.Flush();
    } catch (const ProgramExit&) {
        temp.Abandon();
        dos.Discard(kTempFile);
        throw;
    }
    temp.Close();
    s.TempFileExists = kTrue;
}

}  // namespace quilvan
