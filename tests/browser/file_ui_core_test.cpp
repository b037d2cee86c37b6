// The rules behind the download views that need no Windows: which paths the shell may parse, how
// its context menu is trimmed, where a row's text can be hit, where the summary window opens,
// what a rename makes of a path, and the drop block of a drag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report_hit.h"
#include "shell_menu_rules.h"
#include "summary_rules.h"

namespace {

// A full path starts with a drive letter, colon and backslash, or with two backslashes.
// "C:Down\x.zip" has a drive but is relative to that drive's current folder, so it is refused. A
// name may begin with a dot, as .profile does, but an element made only of dots is refused, even
// with three of them.
TEST(ItemPaths, OnlyFullPathsWithoutWildcardsOrDotElementsAreParsed) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"C:\\Down\\x.zip", true},      {"C:\\Down\\.profile", true},
        {"\\\\server\\share\\x", true}, {"C:\\Down\\..\\x.zip", false},
        {"C:\\Down\\.\\x.zip", false},  {"C:\\Down\\...\\x", false},
        {"Down\\x.zip", false},         {"C:Down\\x.zip", false},
        {"C:\\Down\\*.zip", false},     {"", false},
    };
    // The path is printed on failure, since the line number is the same for every case.
    for (const auto& c : cases) EXPECT_EQ(IsItemPathAccepted(c.path), c.accepted) << c.path;
}

TEST(ItemPaths, ListsAreMeasuredByTheirItemCounts) {
    // Two items of 4 and 3 bytes, then the terminator.
    const std::uint8_t list[] = {4, 0, 'a', 'b', 3, 0, 'c', 0, 0};
    // Each item begins with a two-byte count, low byte first, that includes those two bytes. The
    // walk goes from offset 0 to 4 to 7, where the zero count stops it. The terminator is not part
    // of the 7, so a copy of the whole list needs two bytes more.
    EXPECT_EQ(ItemListBytes(list), 7u);
    EXPECT_EQ(LastItemOffset(list), 4u);
    const std::uint8_t empty[] = {0, 0};
    EXPECT_EQ(ItemListBytes(empty), 0u);
    EXPECT_EQ(LastItemOffset(empty), 0u);
    // A null list measures like an empty one.
    EXPECT_EQ(ItemListBytes(nullptr), 0u);
}

// The three values are the verb, whether the entry is a separator, and the number of entries in
// its submenu. A count of -1 marks an entry that opens no submenu.
ShellMenuEntry Verb(const char* verb) {
    return {verb, false, -1};
}
ShellMenuEntry Separator() {
    return {"", true, -1};
}
ShellMenuEntry Submenu(int entries) {
    return {"", false, entries};
}

TEST(ShellMenu, ClipboardVerbsAndSingleEntrySubmenusGo) {
    const std::vector<ShellMenuEntry> menu = {Verb("open"), Verb("Cut"), Verb("copy"),
                                              Submenu(1),   Submenu(2),  Verb("delete")};
    // The result holds indices into the menu given, in their old order. "Cut" at 1 goes in spite
    // of its capital, "copy" at 2 goes too, and so does the one-entry submenu at 3; the submenu
    // with two entries stays.
    EXPECT_EQ(TrimShellMenu(menu, false), (std::vector<int>{0, 4, 5}));
}

TEST(ShellMenu, NoTwoSeparatorsStandTogether) {
    // The edge of the shell's menu: separator, separator, Properties.
    const std::vector<ShellMenuEntry> tail = {Verb("open"), Separator(), Separator(), Verb("properties")};
    // Of two neighbouring separators the earlier one goes: index 1 is dropped and 2 stays.
    EXPECT_EQ(TrimShellMenu(tail, false), (std::vector<int>{0, 2, 3}));
    // Taking out the clipboard entries must not leave the separators around them together.
    const std::vector<ShellMenuEntry> middle = {Verb("open"), Separator(), Verb("cut"),
                                                Verb("copy"), Separator(), Verb("delete")};
    // Once 2 and 3 are gone, separators 1 and 4 meet, and again the later one survives. Neighbours
    // therefore have to be judged among the entries that are kept, not in the menu as given.
    EXPECT_EQ(TrimShellMenu(middle, false), (std::vector<int>{0, 4, 5}));
}

TEST(ShellMenu, TheOwnRenameStandsAboveTheSecondToLastEntry) {
    const std::vector<ShellMenuEntry> menu = {Verb("open"), Verb("delete"), Separator(), Verb("properties")};
    // With four entries the rename goes in before index 2, here a separator. Its marker stands
    // among the indices but refers to no entry of the menu given.
    EXPECT_EQ(TrimShellMenu(menu, true), (std::vector<int>{0, 1, kOwnRenameEntry, 2, 3}));
    // A one-entry menu has no second-to-last entry to stand above.
    EXPECT_EQ(TrimShellMenu({Verb("open")}, true), (std::vector<int>{0}));
}

TEST(ReportHit, OnlyTheTextOfACellHitsTheRow) {
    // Image 17 wide; column 0 is 120 wide with a 40-pixel text (insets included), column 1 is
    // right-aligned, 50 wide, with a 30-pixel text.
    const std::vector<ReportColumn> columns = {{120, ReportAlign::Left, 40}, {50, ReportAlign::Right, 30}};
    // The text's insets, 6 pixels on the left and 4 on the right, do not count as a hit. Column
    // 0's text takes 17 to 57, so 23 to 52 hit. Column 1 spans 120 to 170 and its text starts at
    // 140, so 146 to 165 hit.
    const struct {
        int x;
        ReportHitKind kind;
        int column;
    } cases[] = {
        {5, ReportHitKind::Icon, 0},           {17 + 5, ReportHitKind::Nowhere, -1},
        {17 + 6, ReportHitKind::Label, 0},     {17 + 35, ReportHitKind::Label, 0},
        {17 + 36, ReportHitKind::Nowhere, -1}, {100, ReportHitKind::Nowhere, -1},
        {125, ReportHitKind::Nowhere, -1},     {170 - 30 + 6, ReportHitKind::Label, 1},
        {170 - 4, ReportHitKind::Nowhere, -1}, {171, ReportHitKind::Nowhere, -1},
    };
    for (const auto& c : cases) {
        const ReportHit hit = HitTestReportRow(columns, 17, c.x);
        EXPECT_EQ(hit.kind, c.kind) << c.x;
        EXPECT_EQ(hit.column, c.column) << c.x;
    }
}

TEST(ReportHit, ATextWiderThanItsColumnIsCutToIt) {
    // The 500-pixel text is cut to the column's 60, which leaves 6 to 55 to hit after the insets.
    // Without the cut, 57 would still lie on the text.
    const std::vector<ReportColumn> columns = {{60, ReportAlign::Center, 500}};
    EXPECT_EQ(HitTestReportRow(columns, 0, 50).kind, ReportHitKind::Label);
    EXPECT_EQ(HitTestReportRow(columns, 0, 57).kind, ReportHitKind::Nowhere);
}

SummaryPlacementInput MainAt(int left, int top) {
    SummaryPlacementInput in;
    // The last two values are a width and a height, not a right and bottom edge. With the view 600
    // wide, the extra width is 640 - 600 = 40 wherever the window stands.
    in.main = {left, top, 640, 480};
    in.activeViewWidth = 600;
    in.desktopWidth = 1024;
    in.desktopHeight = 768;
    return in;
}

TEST(SummaryPlacement, OpensBesideTheMainWindowAndStaysOnTheDesktop) {
    SummaryPlacementInput fresh = MainAt(100, 100);
    const SummaryBox box = PlaceSummaryWindow(fresh);
    // With no stored position, the window opens 50 pixels right of and below the main window's
    // corner.
    EXPECT_EQ(box.left, 150);
    EXPECT_EQ(box.top, 150);
    EXPECT_EQ(box.height, 200);
    EXPECT_EQ(box.width, 590 + 40);  // the main window's frame and bars beside its view

    SummaryPlacementInput beyond = MainAt(100, 100);
    beyond.xPos = 5000;
    beyond.yPos = -900;
    const SummaryBox moved = PlaceSummaryWindow(beyond);
    // A position beyond the right edge is pulled back until 10 pixels remain on the desktop; one
    // above the top becomes 0.
    EXPECT_EQ(moved.left, 1024 - 10);
    EXPECT_EQ(moved.top, 0);

    SummaryPlacementInput tiny = MainAt(0, 0);
    tiny.width = 3;
    tiny.height = 9;
    const SummaryBox grown = PlaceSummaryWindow(tiny);
    // A size that is too small is replaced by the default size, not raised to some minimum: 3 by 9
    // gives the same 630 by 200 as no size at all.
    EXPECT_EQ(grown.width, 590 + 40);
    EXPECT_EQ(grown.height, 200);
}

TEST(SummaryPlacement, AMinimizedMainWindowCountsFromTheDesktopCorner) {
    SummaryPlacementInput in = MainAt(300, 300);
    in.mainMinimized = true;
    in.frameWidth = 4;
    const SummaryBox box = PlaceSummaryWindow(in);
    // The main window's own 300 is left out, or this would be 350. The extra width comes from two
    // frame edges, 2 * 4 = 8, and not from 640 - 600.
    EXPECT_EQ(box.left, 50);
    EXPECT_EQ(box.top, 50);
    EXPECT_EQ(box.width, 590 + 8);
    // A view wider than its window gives no negative extra width.
    SummaryPlacementInput wide = MainAt(0, 0);
    // 640 - 900 would be -260.
    wide.activeViewWidth = 900;
    EXPECT_EQ(SummaryExtraWidth(wide), 0);
}

TEST(SummaryRename, TheTypedNameKeepsTheFileInItsFolder) {
    // The label tells whether the shell showed the extension. "report" lacks it, so .txt is added
    // to the typed name; "report.txt" is the full name, so the typed extension replaces the old
    // one. Either slash or a colon in the typed name could lead out of the folder and gives no
    // plan.
    const struct {
        const char* label;
        const char* typed;
        const char* newPath;  // null: no rename
        bool fullName;
    } cases[] = {
        {"report", "summary", "C:\\Down\\summary.txt", false},  // the shell hid the extension
        {"report.txt", "summary.log", "C:\\Down\\summary.log", true},
        {"report.txt", "", nullptr, false},
        {"report", "sub\\x", nullptr, false},
        {"report", "../x", nullptr, false},
        {"report", "..\\x", nullptr, false},
        {"report", "D:x", nullptr, false},
    };
    for (const auto& c : cases) {
        const auto plan = PlanRename("C:\\Down\\report.txt", c.label, c.typed);
        // This has to stop the test: a plan where none is expected would be compared with a null
        // path below.
        ASSERT_EQ(plan.has_value(), c.newPath != nullptr) << c.typed;
        if (!plan) continue;
        EXPECT_EQ(plan->newPath, c.newPath);
        EXPECT_EQ(plan->labelWasFullName, c.fullName);
    }
    EXPECT_FALSE(PlanRename("", "x", "y"));
}

TEST(SummaryDrag, TheDropBlockListsEachPathAfterItsHeader) {
    const auto block = BuildDropFileList({"C:\\a.zip", "C:\\b"});
    const std::uint8_t header[20] = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // After the 20 header bytes come 8 + 1 and 4 + 1 bytes for the two paths with their
    // terminators, then one more zero that ends the list.
    ASSERT_EQ(block.size(), 20u + 9 + 5 + 1);
    EXPECT_EQ(std::memcmp(block.data(), header, sizeof header), 0);
    const std::string list(block.begin() + 20, block.end());
    // The length is given because a string built from the bare literal would end at the first zero
    // byte.
    EXPECT_EQ(list, std::string("C:\\a.zip\0C:\\b\0\0", 15));
}

TEST(SummaryMenu, OneMenuCoversTheFilesOfTheFirstRowsFolder) {
    // Folders are compared without regard to case, so "c:\down" joins the first row's folder,
    // whose spelling is kept. Both index lists refer to the rows given, and names runs parallel to
    // inFolder.
    const auto selection = SplitByFirstFolder({"C:\\Down\\a.zip", "D:\\Other\\b.zip", "c:\\down\\c.txt"});
    EXPECT_EQ(selection.folder, "C:\\Down");
    EXPECT_EQ(selection.inFolder, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(selection.names, (std::vector<std::string>{"a.zip", "c.txt"}));
    EXPECT_EQ(selection.elsewhere, (std::vector<std::size_t>{1}));
    const auto root = SplitByFirstFolder({"C:\\x.zip"});
    // A drive's root keeps its backslash, since "C:" alone would mean the drive's current folder.
    EXPECT_EQ(root.folder, "C:\\");
    EXPECT_EQ(root.names, (std::vector<std::string>{"x.zip"}));
}

}  // namespace
