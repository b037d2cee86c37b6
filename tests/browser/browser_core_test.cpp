// The browser's Windows-free rules: command line, paths and names, window position, page record.
#include <gtest/gtest.h>

#include "command_line.h"
#include "page_record.h"
#include "path_names.h"

namespace {

// Runs the browser's plain helper functions over tables of inputs and expected results. Most take
// a value and return one, and those that can fail on bad text or data return an empty optional.
// Page records go through an archive instead: one is written to an archive, its bytes are compared
// or passed to a second archive, and the record is read back from there. The tests share no
// changing state, so their order does not matter.
const SwitchWords kSwitches = {"File", "Quiet", "Register", "Unregister"};

TEST(CommandLine, SwitchesThenOneArgument) {
    const struct {
        const char* line;
        // The flags stand in the order of kSwitches, so "second" is Quiet. The file flag is also
        // set without its switch when the argument is a path to a file: "\\\\server\\share\\p.htm"
        // sets it, the bare "\\\\server" does not.
        bool file, second, reg, unreg;
        // Quotes are removed, even when the closing one is missing, and an unquoted argument keeps
        // its blanks, as in "My Page.htm".
        const char* argument;
        // An unknown switch is counted and skipped; the argument after it is still read.
        size_t unknown;
    } cases[] = {
        {"C:\\Pages\\My Page.htm", true, false, false, false, "C:\\Pages\\My Page.htm", 0},
        {"\"www.a.example\" /Register", false, false, false, false, "www.a.example", 0},
        {"/bogus www.a.example", false, false, false, false, "www.a.example", 1},
        {"-file 'x y.Web' -unregister", true, false, false, false, "x y.Web", 0},
        {"\\\\server", false, false, false, false, "\\\\server", 0},
        {"\\\\server\\share\\p.htm", true, false, false, false, "\\\\server\\share\\p.htm", 0},
        {"  /QUIET  ", false, true, false, false, "", 0},
        {"/register", false, false, true, false, "", 0},
        {"/Unregister /File", true, false, false, true, "", 0},
        {"\"unterminated text", false, false, false, false, "unterminated text", 0},
        {"", false, false, false, false, "", 0},
    };
    for (const auto& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.line, kSwitches);
        EXPECT_EQ(parsed.fileArgument, c.file) << c.line;
        EXPECT_EQ(parsed.secondSwitch, c.second) << c.line;
        EXPECT_EQ(parsed.registerSwitch, c.reg) << c.line;
        EXPECT_EQ(parsed.unregisterSwitch, c.unreg) << c.line;
        EXPECT_EQ(parsed.argument, c.argument) << c.line;
        EXPECT_EQ(parsed.unknownSwitches.size(), c.unknown) << c.line;
    }
}

TEST(PathNames, JoinAndSplit) {
    EXPECT_EQ(JoinPath("C:\\", "x"), "C:\\x");
    EXPECT_EQ(JoinPath("C:", "x"), "C:\\x");
    // An empty folder still gets the separator, so the result starts at the root.
    EXPECT_EQ(JoinPath("", "x"), "\\x");
    const struct {
        const char* path;
        // A drive root keeps its backslash, other folders lose it. The extension starts after the
        // last dot: "b.c.d" gives "b.c" and "d".
        const char *folder, *name, *extension;
    } cases[] = {
        {"C:\\page.htm", "C:\\", "page", "htm"},
        {"C:page", "C:", "page", ""},
        {"C:\\a\\b.c.d", "C:\\a", "b.c", "d"},
        {"plain", "", "plain", ""},
    };
    for (const auto& c : cases) {
        const SplitParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

TEST(PathNames, ValidFileNamesDropForbiddenCharactersAndDefuseDevices) {
    const struct {
        const char* in;
        // Characters are dropped first and device names checked afterwards: "au?x  " turns into
        // "aux  ", which then gets its underscore. A device name counts only as the whole part
        // before the extension, so CONSOLE stays as it is.
        const char* out;
    } cases[] = {
        {"Title: a/b\tc", "Title abc"},
        {"a*b?c\"d'e#f%g;h\\i", "abcdefghi"},
        {"<tag>|pipe", "tagpipe"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"COM3", "_COM3"},
        {"lpt9.web", "_lpt9.web"},
        {"CONSOLE", "CONSOLE"},
        {"COM0", "COM0"},
        // A blank before the extension still names the device, also once a cut character is gone.
        {"nul .txt", "_nul .txt"},
        {"au?x  ", "_aux  "},
        {"conout$", "_conout$"},
        {"caf\xE9", "caf\xE9"},
        {"\x7F\x85x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeValidFileName(c.in), c.out) << c.in;
}

TEST(PathNames, PathSegments) {
    EXPECT_EQ(GetPathSegment("first/second", 0), "first");
    EXPECT_EQ(GetPathSegment("first/second", 1), "second");
    // An index past the end gives the last segment.
    EXPECT_EQ(GetPathSegment("first/second", 5), "second");
    // A text that begins with a slash is returned whole, whatever the index.
    EXPECT_EQ(GetPathSegment("/kept/whole", 1), "/kept/whole");
}

TEST(PathNames, UrlUnescape) {
    const struct {
        const char* in;
        // A doubled percent sign gives one. A bad escape vanishes with its two characters, so
        // "%zz1" leaves "1", and one cut off by the end of the text is dropped.
        const char* out;
    } cases[] = {
        {"a%41b", "aAb"}, {"100%%", "100%"}, {"x%4", "x"},       {"%zz1", "1"},
        {"%4a%4A", "JJ"}, {"%", ""},         {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlUnescape(c.in), c.out) << c.in;
}

TEST(PathNames, FileUrlsKeepNumberAndPercentSignsInThePath) {
    EXPECT_EQ(FileUrlFromPath("C:\\Pages\\My Page.htm"), "file:///C:\\Pages\\My Page.htm");
    // In a URL a number sign would start the fragment and a percent sign an escape, so these two
    // are escaped; blanks and backslashes stay.
    EXPECT_EQ(FileUrlFromPath("C:\\a#1\\100%.htm"), "file:///C:\\a%231\\100%25.htm");
    // The unescaper gives the path back.
    EXPECT_EQ(UrlUnescape(FileUrlFromPath("C:\\a#1\\100%.htm").substr(8)), "C:\\a#1\\100%.htm");
}

TEST(PathNames, DirectorySteps) {
    EXPECT_EQ(DirectoryPathSteps("C:\\a\\b"), (std::vector<std::string>{"C:", "C:\\a", "C:\\a\\b"}));
    // The two leading backslashes belong to the server name and make no step of their own.
    EXPECT_EQ(DirectoryPathSteps("\\\\srv\\share\\d"),
              (std::vector<std::string>{"\\\\srv", "\\\\srv\\share", "\\\\srv\\share\\d"}));
    // A doubled backslash gives no extra step, but stays in the text of the later one.
    EXPECT_EQ(DirectoryPathSteps("C:\\a\\\\b"), (std::vector<std::string>{"C:", "C:\\a", "C:\\a\\\\b"}));
}

TEST(PathNames, TempNamesAndBuildStamp) {
    // Each number is written as eight upper-case hex digits, padded with zeros: 0x1A becomes
    // 0000001A.
    EXPECT_EQ(TempDirectoryName(0x1A, 0xBEEF), "__VorlaneTemp0000001A0000BEEF__");
    const auto stamp = ParseBuildStamp("Nov 25 1995", "14:02:42");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->dayNumber, 305);
    EXPECT_EQ(stamp->hour, 14);
    EXPECT_FALSE(ParseBuildStamp("Foo 25 1995", "14:02:42"));
    EXPECT_FALSE(ParseBuildStamp("Nov", ""));
}

TEST(WindowPosition, OnlyACompleteVisiblePlacementCounts) {
    const auto good = ParseWindowPosition("10,20,640,480,3");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->left, 10);
    EXPECT_EQ(good->top, 20);
    EXPECT_EQ(good->width, 640);
    EXPECT_EQ(good->height, 480);
    EXPECT_EQ(good->showCommand, 3);
    // Refused are missing fields, a width or height that is not positive, show command 0, which
    // would hide the window, and trailing characters after the last number.
    for (const char* bad : {"", "10,20", "10,20,640,480", "10,20,0,480,1", "10,20,640,-5,1",
                            "10,20,640,480,0", "10,20,640,480,1x", "a,b,c,d,e"}) {
        EXPECT_FALSE(ParseWindowPosition(bad)) << bad;
    }
    EXPECT_EQ(FormatWindowPosition(*good), "10,20,640,480,3");
    // Windows places a maximized window slightly beyond the screen edges, so a negative left or
    // top must be accepted.
    EXPECT_TRUE(ParseWindowPosition("-8,-8,1296,1000,3"));
}

// Takes ints so that numbers above 127 and character literals can stand in one list without casts.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

TEST(PageRecord, StoredLayout) {
    CArchive out;
    WritePageRecord(out, PageRecord{0, 0, "http://a.example/", "a.example", "A"});
    // Four 0xFF bytes mark this layout, two 32-bit values follow, and then come the three strings,
    // each behind its length: 17 for the URL, 9 for the host, 1 for the title.
    EXPECT_EQ(out.Bytes(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0,   0,   0,   0,   0,   0,   0,   0,   17,  'h',
                                  't',  't',  'p',  ':',  '/', '/', 'a', '.', 'e', 'x', 'a', 'm', 'p', 'l',
                                  'e',  '/',  9,    'a',  '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 1,   'A'}));
    CArchive in(out.Bytes());
    const auto back = ReadPageRecord(in);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, "http://a.example/");
    EXPECT_EQ(back->host, "a.example");
    EXPECT_EQ(back->title, "A");
}

TEST(PageRecord, OlderLayoutStartsWithValueB) {
    // Without the 0xFF mark the first four bytes are already value B, here 5 with the low byte
    // first, and value A is left at 0.
    CArchive in(Bytes({5, 0, 0, 0, 1, 'u', 0, 1, 't'}));
    const auto record = ReadPageRecord(in);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->valueA, 0);
    EXPECT_EQ(record->valueB, 5);
    EXPECT_EQ(record->url, "u");
    EXPECT_EQ(record->host, "");
    EXPECT_EQ(record->title, "t");
}

TEST(PageRecord, LongStringsUseTheEscapedLengths) {
    for (size_t length : {254u, 255u, 65533u, 65534u, 70000u}) {
        CArchive out;
        const std::string text(length, 'x');
        WritePageRecord(out, PageRecord{-1, 1, text, "", ""});
        // Lengths up to 254 take one byte, up to 65533 an escape byte and 16 bits, and from 65534
        // on seven bytes in all.
        const size_t header = length < 255 ? 1 : length < 65534 ? 3 : 7;
        // The 12 are the mark and the two values, the final 2 the length bytes of the empty
        // strings. A URL of 255 characters thus makes 12 + 3 + 255 + 2 = 272 bytes.
        EXPECT_EQ(out.Bytes().size(), 12 + header + length + 2) << length;
        CArchive in(out.Bytes());
        const auto back = ReadPageRecord(in);
        ASSERT_TRUE(back) << length;
        EXPECT_EQ(back->url.size(), length);
        // A value A of -1 has the same bytes as the layout mark, but comes after it and must be
        // read as a value.
        EXPECT_EQ(back->valueA, -1);
        EXPECT_EQ(back->valueB, 1);
    }
}

TEST(PageRecord, ShortOrOverlongRecordsAreRefused) {
    // The records end at different places: before the first byte, among the values, inside a
    // string, before the third string and in the middle of an escaped length.
    const std::vector<std::uint8_t> cases[] = {
        {},
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 3, 'a'}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        // A 32-bit length far beyond the data.
        Bytes(
            {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x10}),
    };
    for (const auto& bytes : cases) {
        CArchive in(bytes);
        EXPECT_FALSE(ReadPageRecord(in)) << bytes.size();
    }
}

}  // namespace
