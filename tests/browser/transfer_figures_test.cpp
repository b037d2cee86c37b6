// The download side's figures and names: the progress dialog's percentage and time estimate, the
// names it shows, which files are checked, the antivirus library's answers, the picture program's
// tag and the transfer notice block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/transfer_figures.h"

namespace {
using namespace transfer;

// The result is rounded down: 2 of 146 is 1.36 and gives 1, while 1 of 146 gives 0. A zero total
// gives 0 instead of a division by zero, and a position beyond the total stays at 100.
TEST(ProgressFigures, PercentIsWholeCappedAndSafeFromOverflow) {
    struct Case {
        std::uint32_t position, total, percent;
    } const cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 146, 0},
        {1, 146, 0},
        {2, 146, 1},
        {146, 146, 100},
        {300, 146, 100},
        // position x 100 no longer fits in 32 bits
        {60000000, 64000000, 93},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentOf(c.position, c.total), c.percent) << c.position << "/" << c.total;
}

// Elapsed time goes in as milliseconds and the estimate comes out in seconds, as elapsed x (100 -
// percent) / percent. At 25 percent after 30 seconds, 30 x 75 / 25 leaves 90.
TEST(ProgressFigures, RemainingTimeFromElapsedAndPercent) {
    EXPECT_EQ(RemainingSeconds(10000, 50), 10u);
    EXPECT_EQ(RemainingSeconds(30000, 25), 90u);
    EXPECT_EQ(RemainingSeconds(5000, 100), 0u);
    // Twelve hours in: elapsed x 100 is past 32 bits.
    EXPECT_EQ(RemainingSeconds(12ull * 3600 * 1000, 50), 12u * 3600);
}

// A difference of 4 keeps the shown estimate and 5 replaces it. The pair 0 and 4 guards the
// subtraction, since an unsigned 0 - 4 would wrap to a huge difference.
TEST(ProgressFigures, EstimateChangesOnlyByFiveSecondsAndPicksItsForm) {
    EXPECT_FALSE(EstimateMoved(62, 58));
    EXPECT_TRUE(EstimateMoved(62, 57));
    EXPECT_TRUE(EstimateMoved(10, 4));
    EXPECT_FALSE(EstimateMoved(0, 4));
    EXPECT_EQ(EstimateFormOf(5), EstimateForm::Hidden);
    EXPECT_EQ(EstimateFormOf(6), EstimateForm::Seconds);
    EXPECT_EQ(EstimateFormOf(120), EstimateForm::Seconds);
    EXPECT_EQ(EstimateFormOf(121), EstimateForm::Minutes);
}

TEST(ProgressNames, ItemAndFolderAsTheDialogShowsThem) {
    EXPECT_EQ(ItemNameOf("C:\\Downloads\\setup.exe"), "SETUP.EXE");
    EXPECT_EQ(ItemNameOf("plain"), "PLAIN");
    EXPECT_EQ(FolderNameOf("C:\\Users\\me\\Downloads\\x.zip"), "Downloads");
    EXPECT_EQ(FolderNameOf("C:\\x.zip"), "C:\\");
    EXPECT_EQ(FolderNameOf("x.zip"), "");
    // A bare drive gains a backslash, the same form FolderNameOf gives for a file in the root.
    EXPECT_EQ(LastElement("C:"), "C:\\");
    EXPECT_EQ(LastElement("a\\b"), "b");
}

TEST(ScanChoice, OnlyFiveExtensionsAreChecked) {
    EXPECT_TRUE(IsScannedExtension("C:\\d\\setup.EXE"));
    EXPECT_TRUE(IsScannedExtension("C:\\d\\x.dat"));
    EXPECT_FALSE(IsScannedExtension("C:\\d\\page.htm"));
    // The dot belongs to a folder here, so the search for an extension must not reach past the
    // last backslash.
    EXPECT_FALSE(IsScannedExtension("C:\\d.exe\\readme"));
    EXPECT_FALSE(IsScannedExtension("C:\\d\\x.exe2"));
}

TEST(ScanChoice, LibraryAnswers) {
    std::array<char, kVirusNameSize> named{};
    std::strcpy(named.data(), "Test.Virus");
    const std::array<char, kVirusNameSize> empty{};
    std::array<char, kVirusNameSize> full;
    full.fill('V');  // not terminated within the buffer
    EXPECT_EQ(ReadScanAnswer(1, named).result, ScanResult::Infected);
    EXPECT_EQ(ReadScanAnswer(1, named).virusName, "Test.Virus");
    // An infection without a name is still one.
    EXPECT_EQ(ReadScanAnswer(1, empty).result, ScanResult::Infected);
    // With no terminator in the buffer, the name's length has to be bounded by the array, or
    // reading it would run past the end.
    EXPECT_EQ(ReadScanAnswer(1, full).virusName.size(), kVirusNameSize);
    EXPECT_EQ(ReadScanAnswer(2, named).result, ScanResult::Unchecked);
    // The buffer still holds a name, but it is passed on only with an infected answer.
    EXPECT_EQ(ReadScanAnswer(2, named).virusName, "");
    EXPECT_EQ(ReadScanAnswer(0, named).result, ScanResult::Clean);
    EXPECT_EQ(ReadScanAnswer(7, named).result, ScanResult::Clean);
}

// The dot counts among the four characters, so "photo.jpeg" is compared as "jpeg" and fails, and
// "gif" is too short to match.
TEST(PictureChannel, QualifyingNamesByTheirLastFourCharacters) {
    for (const char* yes : {"a.gif", "A.JPG", "x\\y.Bmp", "t.tif"})
        EXPECT_TRUE(IsPictureForImageView(yes)) << yes;
    for (const char* no : {"photo.jpeg", "a.png", "gif", ""}) EXPECT_FALSE(IsPictureForImageView(no)) << no;
}

TEST(PictureChannel, TagDropsSpacesWithTwoCharactersAndUsesForwardSlashes) {
    // In "My Pics" the space takes "Pi" with it, leaving "Mycs"; in "a b.gif" it takes "b.",
    // leaving "agif".
    EXPECT_EQ(ImageViewTag(1234, "C:\\My Pics\\a b.gif"), "1234_C:/Mycs/agif");
    // A space at the very end has nothing after it to take, so it goes alone.
    EXPECT_EQ(ImageViewTag(-5, "x.gif "), "-5_x.gif");
    EXPECT_EQ(ImageViewBlockName("7_a"), "__WAVEFARER IMAGEVIEW MAP _STARTUP_7_a");
    EXPECT_EQ(ImageViewReadyEventName("7_a"), "__WAVEFARER IMAGEVIEW MAP _TEVENT_7_a");
    EXPECT_EQ(ImageViewDataEventName("7_a"), "__WAVEFARER IMAGEVIEW MAP _TEVENT2_7_a");
    EXPECT_EQ(ImageViewCommandLine("\"C:\\p\\picmgr.exe\"", "7_a"),
              "\"C:\\p\\picmgr.exe\" WaveFarer_Memory_File7_a");
    const std::string tag = ImageViewTag(1, "C:\\" + std::string(400, 'd') + ".gif");
    for (const std::string& name :
         {ImageViewBlockName(tag), ImageViewReadyEventName(tag), ImageViewDataEventName(tag)})
        EXPECT_LE(name.size(), kMaxObjectName);
    EXPECT_EQ(ImageViewDataEventName(tag).size(), kMaxObjectName);
    // Windows reserves the backslash in kernel object names for the namespace prefix, so one left
    // in the tag would make the names invalid.
    EXPECT_EQ(tag.find('\\'), std::string::npos);
}

// Reads a little-endian value byte by byte, whatever the alignment. The top byte is widened first
// because shifting it as a signed int could reach the sign bit.
std::uint32_t U32(const std::array<std::uint8_t, kNoticeSize>& block, std::size_t at) {
    return block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
           static_cast<std::uint32_t>(block[at + 3]) << 24;
}

TEST(TransferNotice, BlockLayout) {
    std::array<std::uint8_t, kNoticeSize> block;
    // The filler makes any field that WriteNotice leaves unwritten show up, including the zero
    // expected at 280.
    block.fill(0xEE);
    NoticeFields complete;
    complete.path = "C:\\d\\x.zip";
    complete.lastTransfer = 1;
    complete.pictureShowing = 1;
    complete.scanResult = 1;
    complete.download = 1;
    complete.event = 0x1234;
    ASSERT_TRUE(WriteNotice(complete, block));
    EXPECT_EQ(U32(block, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 4)), complete.path);
    EXPECT_EQ(U32(block, 264), 1u);
    EXPECT_EQ(U32(block, 268), 1u);
    EXPECT_EQ(U32(block, 272), 1u);
    EXPECT_EQ(U32(block, 276), 1u);
    EXPECT_EQ(U32(block, 280), 0u);
    EXPECT_EQ(U32(block, 284), 0x1234u);

    NoticeFields failed;
    failed.kind = NoticeKind::Failed;
    failed.path = "p";
    failed.pictureShowing = failed.scanResult = failed.download = 1;  // not part of a failure
    // The block still holds the ones from the completed notice, so the zeros below show that these
    // fields are overwritten and not skipped.
    ASSERT_TRUE(WriteNotice(failed, block));
    EXPECT_EQ(U32(block, 0), 1u);
    EXPECT_EQ(U32(block, 268) | U32(block, 272) | U32(block, 276), 0u);
}

// The path field is 260 bytes, from 4 to 263, terminator included: 259 characters fit and 260 do
// not.
TEST(TransferNotice, PathMustFitItsField) {
    std::array<std::uint8_t, kNoticeSize> block;
    block.fill(0xEE);
    NoticeFields fields;
    fields.path = std::string(259, 'a');
    EXPECT_TRUE(WriteNotice(fields, block));
    EXPECT_EQ(block[4 + 259], 0);
    fields.path = std::string(260, 'a');
    // The successful write changed the block, so it is filled again to show that a refused path
    // leaves the first byte untouched.
    block.fill(0xEE);
    EXPECT_FALSE(WriteNotice(fields, block));
    EXPECT_EQ(block[0], 0xEE);
}

}  // namespace
