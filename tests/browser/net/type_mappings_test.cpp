// The stored text of mapping rows and the lookups by type and extension.
#include <gtest/gtest.h>

#include "type_mappings.h"

namespace {

// Checks the text form of mapping rows, the lookups, edits and name rule of the table, and the
// command line for launching, all in memory without the registry. Several tests start from
// BuiltIns, which copies kBuiltInMappings into rows 0 to 5 with no command and the first two flags
// set, so the first row a test adds gets index 6. Formatting and parsing are tested separately and
// then as a round trip.
CTypeMappings BuiltIns() {
    CTypeMappings table;
    for (const auto& m : kBuiltInMappings)
        table.Add(static_cast<int>(m.kind), m.name, "", m.mimeTypes, m.extensions, 1, 1, 0);
    return table;
}

TEST(TypeMappingValue, BuiltInRowIsWrittenInTheStoredForm) {
    const CTypeMappings table = BuiltIns();
    EXPECT_EQ(FormatMappingValue(table.GetAt(0)), "3, \"\", \"text/html\", \".htm, .html, .shtml\", 1, 1, 0");
}

TEST(TypeMappingValue, ReadsFieldsAsTheyAreStored) {
    // Besides complete rows, the cases fix what damaged text yields. A lone "5" serves as every
    // field, and being odd it sets all three flags, giving 7. Blanks around a number or inside the
    // quotes are trimmed, a text without its closing quote reads as empty along with what follows,
    // and a kind that is no number becomes 0.
    const struct {
        const char* value;
        int kind;
        const char* command;
        const char* mime;
        const char* extensions;
        // The three stored flags packed into bits: 1, 1, 0 gives 3 and 0, 0, 1 gives 4.
        unsigned flags;
    } cases[] = {
        {"3, \"\", \"text/html\", \".htm, .html, .shtml\", 1, 1, 0", 3, "", "text/html",
         ".htm, .html, .shtml", 3},
        {"5", 5, "5", "5", "5", 7},
        {"9, \"a.exe `%1`\", \"x/y\", \".q\", 0, 0, 1", 9, "a.exe \"%1\"", "x/y", ".q", 4},
        {"  7 , \" p \", \"m", 7, "p", "", "", 0},
        {"x, \"c\"", 0, "c", "", "", 0},
        {"", 0, "", "", "", 0},
    };
    for (const auto& c : cases) {
        // The name is passed separately because the stored text does not contain it.
        const CTypeMapping row = ParseMappingValue("Row", c.value);
        EXPECT_EQ(row.kind, c.kind) << c.value;
        EXPECT_EQ(row.command, c.command) << c.value;
        EXPECT_EQ(row.mimeTypes, c.mime) << c.value;
        EXPECT_EQ(row.extensions, c.extensions) << c.value;
        EXPECT_EQ(row.flags, c.flags) << c.value;
    }
}

TEST(TypeMappingValue, QuotesInTextsSurviveAsBackquotes) {
    CTypeMappings table;
    // The MIME field holds a comma as well as quotes, so the round trip also shows that a comma
    // inside a quoted text does not end the field.
    table.Add(9, "Viewer", "\"C:\\Program Files\\v.exe\" \"%1\"", "a/b, c/\"d\"", ".v", 0, 1, 1);
    const std::string value = FormatMappingValue(table.GetAt(0));
    EXPECT_EQ(value, "9, \"`C:\\Program Files\\v.exe` `%1`\", \"a/b, c/`d`\", \".v\", 0, 1, 1");
    const CTypeMapping back = ParseMappingValue("Viewer", value);
    EXPECT_EQ(back.command, table.GetAt(0).command);
    EXPECT_EQ(back.mimeTypes, table.GetAt(0).mimeTypes);
    EXPECT_EQ(back.flags, table.GetAt(0).flags);
}

TEST(TypeMappings, FindsRowsByExtensionAndType) {
    CTypeMappings table = BuiltIns();
    table.Add(9, "Archive", "unzip", "application/zip, Application/X-Zip", ".zip, .gz", 0, 0, 1);
    // Shares ".gz" with "Archive" in the row before, so the lookup for b.tar.gz shows that the
    // earlier row wins. Its empty type list must not match the empty type searched for below.
    table.Add(9, "Second", "", "", ".gz", 0, 0, 0);
    // Only what follows the last dot of the file name counts: the dot in the directory "/a.b" is
    // ignored, and "x." has no extension to look up.
    const struct {
        const char* path;
        const char* row;  // null: none
    } byExtension[] = {
        {"/a/b.HTML", "HTML Text"}, {"/a/b.tar.gz", "Archive"}, {"/a/readme", nullptr},
        {"/a.b/c", nullptr},        {"x.jpeg", "JPEG Image"},   {"x.", nullptr},
    };
    for (const auto& c : byExtension) {
        const CTypeMapping* row = table.FindByExtension(c.path);
        EXPECT_EQ(row ? row->name.c_str() : "(none)", std::string(c.row ? c.row : "(none)")) << c.path;
    }
    // A type must match a whole list entry, ignoring case. Parameters are not cut off, so
    // "text/html; charset=x" finds nothing.
    const struct {
        const char* type;
        const char* row;
    } byType[] = {
        {"TEXT/HTML", "HTML Text"},
        {"application/x-zip", "Archive"},
        {"text/html; charset=x", nullptr},
        {"image/x-xbitmap", "X-Windows Bitmap"},
        {"", nullptr},
    };
    for (const auto& c : byType) {
        const CTypeMapping* row = table.FindByMimeType(c.type);
        EXPECT_EQ(row ? row->name.c_str() : "(none)", std::string(c.row ? c.row : "(none)")) << c.type;
    }
    EXPECT_TRUE(table.GetAt(0).ShowsInline());
    // Row 6 is "Archive", added with only its third flag set.
    EXPECT_FALSE(table.GetAt(6).ShowsInline());
}

TEST(TypeMappings, EditsKeepOrderAndCountFlagsByTheirLowestBit) {
    CTypeMappings table = BuiltIns();
    // Add returns the index of the new row. Of 2, 3 and 5 the lowest bits are 0, 1 and 1, so the
    // first flag stays off although its argument is not zero.
    EXPECT_EQ(table.Add(9, "New", "", "", "", 2, 3, 5), 6);
    EXPECT_EQ(table.GetAt(6).flags, unsigned{kMappingInlineViewer | kMappingAutoLaunch});
    EXPECT_EQ(table.SetAt(1, 4, "Text", "notepad", "text/plain", ".txt", 1, 0, 0), 1);
    EXPECT_EQ(table.GetAt(1).command, "notepad");
    // Later rows move up, so "Text" goes from index 1 to 0.
    table.RemoveAt(0);
    EXPECT_EQ(table.GetCount(), 6);
    EXPECT_EQ(table.GetAt(0).name, "Text");
    // An index beyond the end is ignored and the count stays at 6.
    table.RemoveAt(99);
    EXPECT_EQ(table.GetCount(), 6);
}

}  // namespace

// A download of a type without a program is not started: the line would be the file itself.
TEST(TypeMappingLaunch, BuildsALineOnlyForAProgram) {
    // An empty optional means that nothing is launched. namesFile tells whether the whole command
    // is the name of a file, which decides if a command with blanks is quoted as one path.
    struct Case {
        const char* command;
        bool namesFile;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"", false, std::nullopt},
        {"  ", false, std::nullopt},
        {"viewer.exe", true, R"(viewer.exe "C:\T\x.t")"},
        // Browse stores a path with blanks as it is; the launch quotes it when it names a file.
        {R"(C:\Program Files\View\view.exe)", true, R"("C:\Program Files\View\view.exe" "C:\T\x.t")"},
        {R"(C:\Program Files\View\view.exe)", false, R"(C:\Program Files\View\view.exe "C:\T\x.t")"},
        {R"("C:\Program Files\v.exe" /open %1)", false, R"("C:\Program Files\v.exe" /open "C:\T\x.t")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The file is always passed in quotes: it replaces %1 where the command has one and is
        // appended after a blank otherwise.
        EXPECT_EQ(MappingLaunchLine(c.command, R"(C:\T\x.t)", c.namesFile), c.line);
    }
}

TEST(TypeMappings, NamesMustBeGivenAndUniqueIgnoringCase) {
    CTypeMappings table;
    table.Add(3, "HTML Text", "", "text/html", ".htm", 1, 1, 0);
    table.Add(9, "Zip", "unzip.exe", "application/zip", ".zip", 0, 0, 1);
    // The last argument is the index of the row being edited, whose own name does not count as
    // taken; -1 exempts no row. Empty and blank names are refused.
    EXPECT_FALSE(IsMappingNameFree(table, "", -1));
    EXPECT_FALSE(IsMappingNameFree(table, " ", -1));
    EXPECT_FALSE(IsMappingNameFree(table, "html text", -1));
    // Exempting row 0 does not help here, since "Zip" belongs to row 1.
    EXPECT_FALSE(IsMappingNameFree(table, "ZIP", 0));
    // A row keeps its own name when it is modified.
    EXPECT_TRUE(IsMappingNameFree(table, "zip", 1));
    // Names are compared whole, so a letter that merely occurs in "HTML Text" is free.
    EXPECT_TRUE(IsMappingNameFree(table, "T", -1));
}
