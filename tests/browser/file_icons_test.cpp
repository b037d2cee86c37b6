// File-type icons and the shell namespace helpers through the real shell: type names and shared
// images, names from pages made safe before any file is made, opening, deleting, and the shell's
// context menu as the user sees and uses it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_watcher.h"
#include "file_ui/file_icons.h"
#include "file_ui/shell_namespace.h"
#include "file_ui_fixture.h"
#include "menu_driver.h"

namespace {

using lktest::Exists;
using lktest::FileUiTest;
using lktest::MenuPicker;
using lktest::PumpUntil;

// Adds nothing of its own: the scratch folder m_dir, MakeFile, SetNewShell and WaitOpened come
// from the base fixture.
class FileIcons : public FileUiTest {};

TEST_F(FileIcons, FilesOfOneTypeShareOneImage) {
    CFileIcons icons;
    std::string display, type;
    int first = -1, second = -1;
    ASSERT_TRUE(icons.GetFileIcon(MakeFile("a.txt"), display, type, first));
    EXPECT_EQ(display, "a.txt");
    EXPECT_FALSE(type.empty());
    ASSERT_GE(first, 0);
    const int count = ImageList_GetImageCount(icons.GetImageList(CFileIcons::kSmall));
    ASSERT_TRUE(icons.GetFileIcon(MakeFile("b.txt"), display, type, second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(ImageList_GetImageCount(icons.GetImageList(CFileIcons::kSmall)), count);
    // The large list is held to the count taken from the small one, so both stay equally long and
    // one image index serves either size.
    EXPECT_EQ(ImageList_GetImageCount(icons.GetImageList(CFileIcons::kLarge)), count);
}

// A false result still fills in a usable type and image: the type is the extension in capitals
// plus " File", or plain "File" without an extension. A registered type returns true with its own
// name. The display name is left alone in each case.
TEST_F(FileIcons, AFileTheShellCannotDescribeIsNamedByItsExtension) {
    const struct {
        const char* name;
        const char* type;
        bool known;
    } cases[] = {
        {"report.xyz", "XYZ File", false},
        {"README", "File", false},
        {"notes.lkopen", "Recorded Test File", true},
    };
    CFileIcons icons;
    for (const auto& c : cases) {
        // The file does not exist, so the shell has no description of it.
        std::string display = "unchanged", type;
        int image = -2;
        EXPECT_EQ(icons.GetFileIcon(m_dir / c.name, display, type, image), c.known) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(display, "unchanged") << c.name;
        EXPECT_GE(image, 0) << c.name;
    }
}

TEST_F(FileIcons, NamesFromPagesAreMadeSafeBeforeAFileIsMade) {
    // An older file beside the icon object's folder, which a name climbing out of it would hit.
    char temp[MAX_PATH] = {};
    // The path returned ends in a backslash, so the file name is appended directly.
    GetTempPathA(MAX_PATH, temp);
    const std::string outside = std::string(temp) + "lk_outside.txt";
    lktest::WriteFileBytes(outside, {'k', 'e', 'e', 'p'});
    const std::string longName = std::string(300, 'n') + ".txt";
    // A backslash path is reduced to its last element, while a forward slash is just removed:
    // "../lk_outside.txt" becomes "..lk_outside.txt", an ordinary name inside the folder.
    const struct {
        std::string name;
        std::string display;
    } cases[] = {
        {"CON", "_CON"},     {"nul.txt", "_nul.txt"},           {"a:b.txt", "ab.txt"},
        {"x.exe.", "x.exe"}, {"C:\\elsewhere\\y.txt", "y.txt"}, {"../lk_outside.txt", "..lk_outside.txt"},
    };
    CFileIcons icons;
    for (const auto& c : cases) {
        std::string display = "unchanged", type;
        int image = -1;
        EXPECT_TRUE(icons.GetIconForName(c.name, display, type, image)) << c.name;
        EXPECT_EQ(display, c.display) << c.name;
        EXPECT_TRUE(icons.HasAssociatedProgram(c.name + ".lkopen")) << c.name;
    }
    // A name too long for any folder is cut, its extension kept, and still described by the shell.
    std::string display = "unchanged", type;
    int image = -1;
    EXPECT_TRUE(icons.GetIconForName(longName, display, type, image));
    EXPECT_NE(display, "unchanged");
    EXPECT_EQ(display.substr(display.size() - 4), ".txt");
    EXPECT_EQ(lktest::ReadText(outside), "keep");
    DeleteFileA(outside.c_str());
}

// Neither setup.lkopen exists, not even its folder in the second case, so the answer has to come
// from the extension. "<>|" consists of characters no file name may hold.
TEST_F(FileIcons, AssociatedProgramsAreFoundByTheName) {
    CFileIcons icons;
    EXPECT_TRUE(icons.HasAssociatedProgram("setup.lkopen"));
    EXPECT_TRUE(icons.HasAssociatedProgram("C:\\far\\away\\setup.lkopen"));
    EXPECT_FALSE(icons.HasAssociatedProgram("setup.qqqqq"));
    EXPECT_FALSE(icons.HasAssociatedProgram("<>|"));
}

TEST_F(FileIcons, OpenRunsTheFilesProgramInTheFilesFolder) {
    // Each round opens a file with a different name, so the record left by the first start cannot
    // satisfy the wait in the second.
    for (const bool newShell : {true, false}) {
        SetNewShell(newShell);
        const std::string path = MakeFile(newShell ? "shell.lkopen" : "plain.lkopen");
        CFileIcons::OpenFile(path);
        std::string file, folder;
        ASSERT_TRUE(WaitOpened(path, file, folder)) << newShell;
        // Compared without regard to case, as Windows paths may come back in another case than
        // they were given.
        EXPECT_EQ(lstrcmpiA(file.c_str(), path.c_str()), 0) << file;
        EXPECT_EQ(lstrcmpiA(folder.c_str(), m_dir.Path().c_str()), 0) << folder;
    }
}

// The message depends on how many paths were given and how many stayed: 62 for a single path that
// stayed, 63 when all of several stayed, 64 when some went. In the last row one locked file and
// one missing path make two paths, one of them counted as deleted, so 64 is expected and not 62.
TEST_F(FileIcons, DeletingWithoutTheShellReportsWhatStayed) {
    const struct {
        int files;
        std::vector<int> locked;
        bool oneGone;  // a path that is already gone counts as deleted
        UINT message;
    } cases[] = {
        {3, {1}, false, 64},
        {1, {0}, false, 62},
        {2, {0, 1}, false, 63},
        {1, {0}, true, 64},
    };
    SetNewShell(false);
    int round = 0;
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        std::vector<HANDLE> locks;
        // The round is part of the name because locked files of earlier rounds are still on the
        // disk.
        for (int i = 0; i < c.files; ++i)
            paths.push_back(MakeFile("d" + std::to_string(round) + "_" + std::to_string(i)));
        for (const int i : c.locked) {
            // Share mode 0 makes deletion fail for as long as the handle is open, so the locks are
            // closed after DeleteFiles has returned.
            locks.push_back(CreateFileA(paths[static_cast<size_t>(i)].c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
        }
        // Added last, so the indexes of the made files still match the results and gone.back()
        // belongs to this path.
        if (c.oneGone) paths.push_back(m_dir / "never-there");
        std::string message;
        // Set up before DeleteFiles, which waits in its message box until someone answers. The
        // text is copied first, since the box closes with the answer.
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            char text[512] = {};
            GetDlgItemTextA(shown.dialog, 0xFFFF, text, sizeof text);
            message = text;
            return IDOK;
        });
        const std::vector<bool> gone = CFileIcons::DeleteFiles(paths);
        watcher.Seen();
        for (HANDLE lock : locks) CloseHandle(lock);
        ASSERT_EQ(gone.size(), paths.size());
        for (int i = 0; i < c.files; ++i) {
            const bool wasLocked = std::find(c.locked.begin(), c.locked.end(), i) != c.locked.end();
            EXPECT_EQ(gone[static_cast<size_t>(i)], !wasLocked) << round << ":" << i;
            EXPECT_EQ(Exists(paths[static_cast<size_t>(i)]), wasLocked);
        }
        if (c.oneGone) {
            EXPECT_TRUE(gone.back());
        }
        EXPECT_EQ(message, LoadResString(ResInst, c.message)) << round;
        ++round;
    }
}

// The returned flags would look the same if the files went without a question, so asked records
// separately that a dialog came up.
TEST_F(FileIcons, DeletingThroughTheShellAsksFirst) {
    const std::vector<std::string> paths = {MakeFile("one.bin"), MakeFile("two.bin")};
    bool asked = false;
    lktest::Watcher watcher([&](const lktest::Shown&) {
        asked = true;
        return IDYES;
    });
    const std::vector<bool> gone = CFileIcons::DeleteFiles(paths);
    watcher.Seen();
    EXPECT_TRUE(asked);
    EXPECT_EQ(gone, (std::vector<bool>{true, true}));
    EXPECT_FALSE(Exists(paths[0]));
}

// Adds the raw bytes of an item list, for comparing lists by content, and an owner window for the
// menus.
class ShellNamespace : public FileUiTest {
protected:
    static std::vector<std::uint8_t> Bytes(LPCITEMIDLIST list) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
        return {bytes, bytes + GetItemIDListSize(list)};
    }
    // A window for the menus to belong to.
    HWND Owner() {
        // Made on first use and then reused, so the tests that handle only lists open no window.
        if (!m_owner) {
            m_owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
        }
        return m_owner;
    }
    void TearDown() override {
        if (m_owner) DestroyWindow(m_owner);
        FileUiTest::TearDown();
    }
    HWND m_owner = nullptr;
};

// "Down\..\Down\x.zip" leads to an existing file and is still refused for its ".." part, while
// ".profile" shows that a leading dot alone is no reason to refuse. Relative paths and wildcards
// give no list either.
TEST_F(ShellNamespace, OnlyFullPathsOfExistingItemsHaveALists) {
    CreateDirectoryA((m_dir / "Down").c_str(), nullptr);
    lktest::WriteFileBytes(m_dir / "Down\\.profile", {'p'});
    lktest::WriteFileBytes(m_dir / "Down\\x.zip", {'z'});
    const struct {
        std::string path;
        bool list;
    } cases[] = {
        {m_dir / "Down\\.profile", true}, {m_dir / "Down\\..\\Down\\x.zip", false},
        {"Down\\x.zip", false},           {m_dir / "Down\\*.zip", false},
        {m_dir / "Down\\x.zip", true},
    };
    for (const auto& c : cases) {
        LPITEMIDLIST list = nullptr;
        EXPECT_EQ(PathToItemIDList(nullptr, c.path, &list), c.list) << c.path;
        // The caller owns a returned list and frees it with CoTaskMemFree; the null start value
        // tells whether there is one.
        if (list) CoTaskMemFree(list);
    }
}

TEST_F(ShellNamespace, AListSplitsIntoParentAndLastAndJoinsAgain) {
    LPITEMIDLIST full = nullptr, parent = nullptr, joined = nullptr;
    ASSERT_TRUE(PathToItemIDList(nullptr, MakeFile("split.txt"), &full));
    // This const pointer is not among the lists freed at the end, and full is kept until the
    // comparisons that use it are over.
    LPCITEMIDLIST last = nullptr;
    ASSERT_TRUE(GetLastItemID(full, &last));
    ASSERT_TRUE(CopyParentItemIDList(full, &parent));
    // The sum holds only if the size leaves out the two-byte terminator. Each list has its own, so
    // counting it would make the parts two bytes larger than the whole.
    EXPECT_EQ(GetItemIDListSize(parent) + GetItemIDListSize(last), GetItemIDListSize(full));
    ASSERT_TRUE(ConcatItemIDLists(parent, last, &joined));
    EXPECT_EQ(Bytes(joined), Bytes(full));
    // The parent names the test's folder.
    char folder[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(parent, folder));
    EXPECT_EQ(lstrcmpiA(folder, m_dir.Path().c_str()), 0) << folder;
    LPITEMIDLIST none = nullptr;
    EXPECT_FALSE(ConcatItemIDLists(nullptr, nullptr, &none));
    // An item starts with a 16-bit size, and size zero ends the list. These bytes are therefore a
    // list without items, which has no last item to take off and no parent.
    const std::uint8_t empty[3] = {};
    EXPECT_FALSE(CopyParentItemIDList(reinterpret_cast<LPCITEMIDLIST>(empty), &none));
    CoTaskMemFree(full);
    CoTaskMemFree(parent);
    CoTaskMemFree(joined);
}

// No entry is picked here, so both flags, which start as true, must be cleared by the call and the
// file must stay.
TEST_F(ShellNamespace, TheMenuIsTrimmedAndOffersRenameAboveItsSecondToLastEntry) {
    const std::string path = MakeFile("menu.txt");
    MenuPicker picker([](const std::vector<lktest::MenuEntry>&) { return -1; });
    bool gone = true, rename = true;
    EXPECT_TRUE(ShowShellContextMenu(Owner(), path, 40, 40, &gone, &rename));
    const auto& entries = picker.Seen();
    // Also keeps the unsigned size() - 3 below from wrapping. With n entries the second to last is
    // n - 2, so Rename, just above it, is n - 3.
    ASSERT_GE(entries.size(), 3u);
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_NE(entries[i].text, "Cut");
        EXPECT_NE(entries[i].text, "Copy");
        if (i > 0) {
            EXPECT_FALSE(entries[i].separator && entries[i - 1].separator) << i;
        }
    }
    const std::string own = "Rename";
    EXPECT_EQ(entries[entries.size() - 3].text, own);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(rename);
    EXPECT_TRUE(Exists(path));
}

// The call renames nothing itself: it reports the wish through the flag, and the file still has
// its old name afterwards.
TEST_F(ShellNamespace, ChoosingTheOwnEntryAsksForARename) {
    const std::string path = MakeFile("rename.txt");
    MenuPicker picker(
        [](const std::vector<lktest::MenuEntry>& entries) { return static_cast<int>(entries.size()) - 3; });
    bool gone = true, rename = false;
    EXPECT_TRUE(ShowShellContextMenu(Owner(), path, 40, 40, &gone, &rename));
    picker.Seen();
    EXPECT_TRUE(rename);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(Exists(path));
}

TEST_F(ShellNamespace, DeletingFromTheMenuLeavesTheFileGone) {
    // A file whose program records every start: Delete must not open it.
    const std::string path = MakeFile("delete.lkopen");
    MenuPicker picker(
        [](const std::vector<lktest::MenuEntry>& entries) { return lktest::FindEntry(entries, "Delete"); });
    // Answers the question the shell may ask before deleting, so it has to be in place before the
    // menu is shown.
    lktest::Watcher confirm([](const lktest::Shown&) { return IDYES; });
    bool gone = false, rename = true;
    EXPECT_TRUE(ShowShellContextMenu(Owner(), path, 40, 40, &gone, &rename));
    ASSERT_GE(lktest::FindEntry(picker.Seen(), "Delete"), 0);
    confirm.Seen();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(rename);
    EXPECT_FALSE(Exists(path));
    // The condition is never met, so messages are pumped for the full time. A program started by
    // mistake gets the chance to leave its ".opened" file before the check.
    PumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(Exists(path + ".opened"));
}

TEST_F(ShellNamespace, TheFirstEntryAndTheDefaultVerbRunInTheFilesFolder) {
    // The first entry has the first command number; choosing it must run it.
    const std::string chosen = MakeFile("first.lkopen");
    MenuPicker picker([](const std::vector<lktest::MenuEntry>&) { return 0; });
    // Both result pointers may be null when the caller does not need the outcome.
    EXPECT_TRUE(ShowShellContextMenu(Owner(), chosen, 40, 40, nullptr, nullptr));
    picker.Seen();
    const std::string byDefault = MakeFile("default.lkopen");
    EXPECT_TRUE(InvokeShellDefaultVerb(Owner(), byDefault));
    // The programs run on their own, so each start is waited for by its path; two separate files
    // keep the menu's start apart from the default verb's.
    for (const std::string& path : {chosen, byDefault}) {
        std::string file, folder;
        ASSERT_TRUE(WaitOpened(path, file, folder)) << path;
        EXPECT_EQ(lstrcmpiA(folder.c_str(), m_dir.Path().c_str()), 0) << folder;
    }
}

}  // namespace
