/*
 * Runs the text helpers behind saving a download over tables of inputs and expected results. A
 * name offered by a server is first cleaned on its own, then fitted to the room its folder leaves,
 * and a cut name has to pass the cleaning rules again. Filters, extensions, locale fractions and
 * kilobyte counts are checked as plain values, with no state shared between tests.
 */
#include "download_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This entry ends in one bar and the whole filter needs one more to close it, hence the double bar
// ending each expected filter.
constexpr char kAllFiles[] = "All Files (*.*)|*.*|";

// Separators are dropped rather than followed, so "../../x.exe" keeps its four dots and loses both
// slashes. A device is matched on the part before the first dot, ignoring blanks at its end: "CON
// .txt" gets an underscore, "CONSOLE.txt" does not.
TEST(DownloadNames, ServerNamesAreCleaned) {
    const struct {
        const char* offered;
        const char* saved;
    } cases[] = {
        {"x.zip", "x.zip"},
        {"x.exe.", "x.exe"},
        {"x.exe. . ", "x.exe"},
        {"a<b>c|d.txt", "abcd.txt"},
        {"..", ""},
        {"../../x.exe", "....x.exe"},
        {"..\\boot.ini", "..boot.ini"},
        {"a:b", "ab"},
        {"COM1", "_COM1"},
        {"com1.txt", "_com1.txt"},
        {"NUL.", "_NUL"},
        {"CON .txt", "_CON .txt"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"   ", ""},
        {"a/b:c?.htm", "abc.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanDownloadName(c.offered), c.saved) << c.offered;
}

TEST(DownloadNames, LongNamesFitThePathLimit) {
    const std::string folder = "C:\\Down";
    const std::string longName = std::string(400, 'a') + ".exe";
    const std::string fitted = FitDownloadName(folder, longName);
    EXPECT_EQ(folder.size() + 1 + fitted.size(), kMaxPathLength);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), ".exe");
    EXPECT_EQ(FitDownloadName(folder, "x.zip"), "x.zip");
    // An extension longer than the room left is cut like the rest.
    EXPECT_EQ(FitDownloadName(folder, "a." + std::string(300, 'e')).size(),
              kMaxPathLength - folder.size() - 1);
    EXPECT_EQ(FitDownloadName(std::string(kMaxPathLength, 'f'), "x.zip"), "");
}

// What a cut leaves is a name the system keeps as it stands: no trailing dot or blank, no device.
TEST(DownloadNames, ACutNameIsCleanedAgain) {
    const struct {
        std::size_t room;
        const char* offered;
        const char* saved;
    } cases[] = {
        {3, "F  xyz", "F"},       {7, "report. final", "report"},
        {3, "CONSOLE", "_CO"},    {7, "NULLIFY.txt", "_NU.txt"},
        {3, "ab .longext", "ab"},
    };
    for (const auto& c : cases) {
        // "C:\" and the joining backslash take 4 characters, so exactly c.room are left. With 7,
        // "NULLIFY.txt" is cut to "NUL.txt", a device; the underscore makes it 8 long, so it is
        // cut again to "_NU.txt".
        const std::string folder = "C:\\" + std::string(kMaxPathLength - c.room - 4, 'f');
        EXPECT_EQ(FitDownloadName(folder, c.offered), c.saved) << c.offered;
    }
}

// A "*" type puts the all-files entry in its own place instead of at the end, and gives no default
// extension: that comes from the next type, "txt".
TEST(DownloadNames, FileDialogFilters) {
    const struct {
        const char* types;
        const char* filter;
        const char* extension;
    } cases[] = {
        {"", "All Files (*.*)|*.*||", ""},
        {"HTML source|htm;html", "HTML source (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*||", "htm"},
        {"Programs|EXE", "Programs (*.exe)|*.exe|All Files (*.*)|*.*||", "exe"},
        {"Any|*|Text|txt", "All Files (*.*)|*.*|Text (*.txt)|*.txt||", "txt"},
        {"Pictures|;gif;;jpg;", "Pictures (*.gif;*.jpg)|*.gif;*.jpg|All Files (*.*)|*.*||", "gif"},
        {"Lonely", "Lonely ()||All Files (*.*)|*.*||", ""},
    };
    for (const auto& c : cases) {
        const FileDialogFilter built = BuildFileDialogFilter(c.types, kAllFiles);
        EXPECT_EQ(built.filter, c.filter) << c.types;
        EXPECT_EQ(built.defaultExtension, c.extension) << c.types;
    }
}

TEST(DownloadNames, SuggestedExtensionComesFromTheLastElement) {
    EXPECT_EQ(SuggestedExtension("page.htm"), "htm");
    EXPECT_EQ(SuggestedExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(SuggestedExtension("noext"), "");
    EXPECT_EQ(SuggestedExtension("dir.d\\noext"), "");
    EXPECT_EQ(SuggestedExtension("dir.d/file.txt"), "txt");
}

// The cut is the separator's length plus the digits, 2 + 3 = 5 for "7::000". Without digits there
// is no separator either, so nothing is cut.
TEST(LocaleNumbers, FractionIsCutByTheLocaleRule) {
    EXPECT_EQ(LocaleCutCount(1, 2), 3);
    EXPECT_EQ(LocaleCutCount(2, 3), 5);
    EXPECT_EQ(LocaleCutCount(1, 0), 0);
    EXPECT_EQ(CutLocaleFraction("1,234.00", LocaleCutCount(1, 2)), "1,234");
    EXPECT_EQ(CutLocaleFraction("1,234", LocaleCutCount(1, 0)), "1,234");
    EXPECT_EQ(CutLocaleFraction("7::000", LocaleCutCount(2, 3)), "7");
    // A text no longer than the cut stays whole.
    EXPECT_EQ(CutLocaleFraction(".00", 3), ".00");
}

// 0xFFFFFC01 is the smallest size where adding 1023 in 32 bits would wrap to 0.
TEST(LocaleNumbers, KiloBytesRoundUpWithoutWrapping) {
    const struct {
        std::uint64_t bytes, kilobytes;
    } cases[] = {
        {0, 0},
        {1, 1},
        {1024, 1},
        {1025, 2},
        {1536, 2},
        {150000, 147},
        {0xFFFFFFFFull, 4194304},
        {0xFFFFFC01ull, 4194304},
    };
    for (const auto& c : cases) EXPECT_EQ(KiloBytesRoundedUp(c.bytes), c.kilobytes) << c.bytes;
}

}  // namespace
