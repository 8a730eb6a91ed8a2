/*
 * Checks that pulling one item out of an archive writes exactly that item's bytes to the temporary
 * file, and what is left on disk when it cannot. The item table and the split into blocks are
 * checked by arithmetic alone. The other tests give a rig a directory of its own, call ExtractItem
 * through it and read that directory back.
 */
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/items.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

// An archive whose every byte tells where it came from.
std::vector<std::uint8_t> PatternArchive(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // 131 is odd, so the product alone would repeat every 256 bytes; adding i / 251 shifts the
    // pattern, so a copy taken 256 bytes off still differs (byte 0 is 0, byte 256 is 1).
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 255);
    return bytes;
}

// The directory is declared before the rig that works in it, so it is destroyed after the rig.
struct ArchiveRig {
    TempDir dir;
    std::unique_ptr<Rig> rig;
    explicit ArchiveRig(std::size_t size = kArchiveSize) {
        WriteFile(dir / kDataFile, PatternArchive(size));
        MachineOptions o;
        o.directory = dir.path();
        rig = std::make_unique<Rig>(o);
    }
};

TEST(ItemTable, ItemsLieBackToBack) {
    EXPECT_EQ(kArchiveItems[1].offset, 0);
    for (int i = 2; i <= kItemCount; ++i)
        EXPECT_EQ(kArchiveItems[i].offset, kArchiveItems[i - 1].offset + kArchiveItems[i - 1].length) << i;
    EXPECT_EQ(kArchiveItems[19].offset + kArchiveItems[19].length, kArchiveSize);
}

TEST(ExtractItem, BlocksAndTail) {
    struct Case {
        std::int32_t length;
        int blocks, tail;
    };
    // The tail can be a full block: 1536 gives 1 block and a tail of 768, while 768 gives 1 block
    // and no tail. Plain division and remainder would therefore be wrong for 1536.
    for (const Case c : {Case{768, 1, 0}, Case{3685, 4, 613}, Case{94846, 123, 382}, Case{1536, 1, 768},
                         Case{1537, 2, 1}, Case{800, 1, 32}}) {
        const CopyPlan plan = PlanCopy(c.length);
        EXPECT_EQ(plan.blocks, c.blocks) << c.length;
        EXPECT_EQ(plan.tail, c.tail) << c.length;
        EXPECT_EQ(plan.blocks * 768 + plan.tail, c.length);
    }
}

TEST(ExtractItem, EveryItemComesOutExactly) {
    ArchiveRig a;
    const auto archive = ReadFile(a.dir / kDataFile);
    for (int item = 1; item <= kItemCount; ++item) {
        ExtractItem(a.rig->p(), static_cast<std::int16_t>(item));
        const auto got = ReadFile(a.dir / kTempFile);
        const auto& it = kArchiveItems[item];
        // The size must be right before the bytes are compared, because std::equal reads as many
        // archive bytes as the extracted file has.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(it.length)) << "item " << item;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), archive.begin() + it.offset)) << "item " << item;
    }
    EXPECT_EQ(a.rig->s().TempFileExists, kTrue);
}

TEST(ExtractItem, ShorterItemReplacesLongerOne) {
    ArchiveRig a;
    ExtractItem(a.rig->p(), 11);
    ExtractItem(a.rig->p(), 12);
    EXPECT_EQ(std::filesystem::file_size(a.dir / kTempFile), 768u);
}

TEST(ExtractItem, NumbersOutsideTheTableDeleteAndCreateNothing) {
    // 0 and 20 lie just outside the items 1 to 19. Item 4 is extracted first so that there is a
    // file to delete.
    for (int item : {0, 20, -1}) {
        ArchiveRig a;
        ExtractItem(a.rig->p(), 4);
        ASSERT_TRUE(std::filesystem::exists(a.dir / kTempFile));
        ExtractItem(a.rig->p(), static_cast<std::int16_t>(item));
        EXPECT_FALSE(std::filesystem::exists(a.dir / kTempFile)) << item;
        // The flag stays set after the file is gone, so it does not tell whether the file exists
        // now.
        EXPECT_EQ(a.rig->s().TempFileExists, kTrue) << "never cleared";
    }
}

TEST(ExtractItem, FailuresStopWithExitTwoAndNoTemporaryFile) {
    {
        ArchiveRig a(714824 + 100);  // item 19 cut short
        EXPECT_EQ(ExitCodeOf([&] { ExtractItem(a.rig->p(), 19); }), kExitMachineStopped);
        EXPECT_FALSE(std::filesystem::exists(a.dir / kTempFile));
        ExtractItem(a.rig->p(), 18);  // earlier items are still whole
        EXPECT_EQ(std::filesystem::file_size(a.dir / kTempFile), 768u);
    }
    {
        TempDir dir;
        MachineOptions o;
        o.directory = dir.path();
        Rig rig(o);
        EXPECT_EQ(ExitCodeOf([&] { ExtractItem(rig.p(), 3); }), kExitMachineStopped);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(ExtractItem, SymbolicLinkIsNotFollowed) {
    ArchiveRig a;
    TempDir elsewhere;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    WriteFile(elsewhere / "precious", precious);
    std::error_code ec;
    std::filesystem::create_symlink(elsewhere / "precious", a.dir / kTempFile, ec);
    if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    // Writing through the link would overwrite a file outside the rig's directory, so the
    // extraction has to stop instead.
    EXPECT_EQ(ExitCodeOf([&] { ExtractItem(a.rig->p(), 4); }), kExitMachineStopped);
    EXPECT_EQ(ReadFile(elsewhere / "precious"), precious);
}

TEST(ExtractItem, TemporaryNameTakenByADirectory) {
    ArchiveRig a;
    std::filesystem::create_directory(a.dir / kTempFile);
    // The directory must be neither removed nor replaced to make room for the file.
    EXPECT_EQ(ExitCodeOf([&] { ExtractItem(a.rig->p(), 4); }), kExitMachineStopped);
    EXPECT_TRUE(std::filesystem::is_directory(a.dir / kTempFile));
}

}  // namespace
}  // namespace quilvan::test
