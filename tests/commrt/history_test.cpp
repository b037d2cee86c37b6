// Settings over session files and the history lists, through the built library and real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "lksf.h"
#include "lkutil.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Entry(const std::string& text, uint16_t mark = 0) {
    Bytes e(text.size() + 6, 0);
    e[0] = static_cast<uint8_t>(e.size());
    e[1] = static_cast<uint8_t>(e.size() >> 8);
    e[2] = static_cast<uint8_t>(mark);
    e[3] = static_cast<uint8_t>(mark >> 8);
    std::copy(text.begin(), text.end(), e.begin() + 4);
    return e;
}

Bytes Image(const std::vector<Bytes>& entries) {
    Bytes out(12, 0);
    out[0] = 12;
    for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
    out[4] = static_cast<uint8_t>(out.size());
    out[5] = static_cast<uint8_t>(out.size() >> 8);
    out[8] = static_cast<uint8_t>(entries.size());
    return out;
}

Bytes Save(FH_HANDLE h) {
    uint32_t size = 0;
    EXPECT_EQ(fhSaveToMem(nullptr, &size, h), 1);
    Bytes image(size);
    EXPECT_EQ(fhSaveToMem(image.data(), &size, h), 1);
    image[10] = image[11] = 0;
    return image;
}

class History : public ::testing::Test {
protected:
    std::string File() const { return m_dir / "session.lks"; }
    lktest::TempDir m_dir;
};

TEST_F(History, PlainTextEntryHasTheStoredImageAndSurvivesASessionFile) {
    FH_HANDLE h = nullptr;
    ASSERT_EQ(fhCreateEmptyHandle(6, 3, &h), 1);
    EXPECT_EQ(fhSetDefaultString(h, "  555 "), 0);
    const Bytes expected = {0x0C, 0, 0, 0, 0x15, 0, 0, 0, 0x01, 0, 0, 0, 0x09, 0, 0, 0, '5', '5', '5', 0, 0};
    EXPECT_EQ(Save(h), expected);
    EXPECT_EQ(fhHasHandleChanged(h), 0);  // setting the default leaves the flag alone

    SF_CONTEXT context = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, File().c_str(), &context), SFC_OK);
    ASSERT_EQ(fhSaveHandle(context, 100, h), 1);
    ASSERT_EQ(sfRelease(context), 0);
    fhDestroyHandle(h);

    ASSERT_EQ(sfInitialize(0, 0, File().c_str(), &context), SFC_OK);
    uint32_t size = 0;
    ASSERT_EQ(sfGetItem(context, 101, &size, nullptr), SFC_OK);
    EXPECT_EQ(size, 9u);
    FH_HANDLE back = nullptr;
    ASSERT_EQ(fhCreateHandle(context, 100, 6, 3, &back), 1);
    EXPECT_EQ(Save(back), expected);
    char text[260];
    EXPECT_EQ(fhGetSfDefaultString(context, 100, text), 1);
    EXPECT_STREQ(text, "555");
    EXPECT_EQ(fhGetSfDefaultString(context, 300, text), 1);  // absent: an empty history
    EXPECT_STREQ(text, "");
    fhDestroyHandle(back);
    sfRelease(context);
}

TEST_F(History, StoredListsSkipAbsentElementsAndStopAtBrokenOnes) {
    SF_CONTEXT context = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, File().c_str(), &context), SFC_OK);
    const uint8_t count[2] = {4, 0};
    ASSERT_EQ(sfPutItem(context, 10, 2, count), SFC_OK);
    const Bytes one = Entry("one"), three = Entry("three");
    Bytes broken = Entry("four");
    broken[0] = 99;  // its size word disagrees with the stored size
    ASSERT_EQ(sfPutItem(context, 11, static_cast<uint32_t>(one.size()), one.data()), SFC_OK);
    ASSERT_EQ(sfPutItem(context, 13, static_cast<uint32_t>(three.size()), three.data()), SFC_OK);
    ASSERT_EQ(sfPutItem(context, 14, static_cast<uint32_t>(broken.size()), broken.data()), SFC_OK);
    LIST_HANDLE list = nullptr;
    EXPECT_EQ(sfGetList(context, 10, &list), 2);
    ListDestroyListOfPointers(list);
    EXPECT_EQ(sfGetList(context, 500, &list), 0);
    ASSERT_NE(list, nullptr);
    ListDestroyListOfPointers(list);
    EXPECT_EQ(sfGetList(nullptr, 10, &list), SFC_NULL_CONTEXT);
    FH_HANDLE h = nullptr;
    EXPECT_EQ(fhCreateHandle(nullptr, 10, 6, 3, &h), 0);
    sfRelease(context);
}

TEST_F(History, LoadingDropsUnterminatedEntriesAndCutsToTheMaximum) {
    Bytes unterminated = Entry("abc");
    unterminated[7] = 'x';
    unterminated[8] = 'y';
    std::vector<Bytes> entries = {Entry("a"), unterminated};
    for (int i = 0; i < 7; ++i) entries.push_back(Entry(std::string(1, static_cast<char>('b' + i))));
    const Bytes image = Image(entries);
    FH_HANDLE h = nullptr;
    ASSERT_EQ(fhCreateHandleFromMem(image.data(), 6, 3, &h), 1);
    EXPECT_EQ(Save(h), Image({Entry("a"), Entry("b"), Entry("c"), Entry("d"), Entry("e"), Entry("f")}));
    fhDestroyHandle(h);
    EXPECT_EQ(fhDestroyHandle(h), 0);
    EXPECT_EQ(fhGetDefaultString(h), nullptr);
}

TEST_F(History, DefaultTextIsCutTo259Characters) {
    const Bytes image = Image({Entry(std::string(400, 'x'))});
    SF_CONTEXT context = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, File().c_str(), &context), SFC_OK);
    FH_HANDLE h = nullptr;
    ASSERT_EQ(fhCreateHandleFromMem(image.data(), 6, 1, &h), 1);
    ASSERT_EQ(fhSaveHandle(context, 20, h), 1);
    std::vector<char> text(400, '#');
    ASSERT_EQ(fhGetSfDefaultString(context, 20, text.data()), 1);
    EXPECT_EQ(std::string(text.data()), std::string(259, 'x'));
    EXPECT_EQ(text[260], '#');
    fhDestroyHandle(h);
    sfRelease(context);
}

TEST_F(History, EqualityByKind) {
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    FH_HANDLE folders = nullptr;
    ASSERT_EQ(fhCreateEmptyHandle(6, FH_KIND_FOLDERS, &folders), 1);
    fhSetDefaultString(folders, "c:\\windows\\");
    fhSetDefaultString(folders, "C:\\TEMP");
    fhSetDefaultString(folders, "C:\\WINDOWS");
    EXPECT_STREQ(fhGetDefaultString(folders), "C:\\WINDOWS");
    EXPECT_EQ(Save(folders), Image({Entry("C:\\WINDOWS"), Entry("C:\\TEMP")}));
    fhDestroyHandle(folders);

    FH_HANDLE files = nullptr;
    ASSERT_EQ(fhCreateEmptyHandle(6, FH_KIND_FILES, &files), 1);
    fhSetDefaultString(files, "c:\\dir\\Name.txt");
    fhSetDefaultString(files, "C:\\DIR\\name.TXT");
    EXPECT_STREQ(fhGetDefaultString(files), "c:\\dir\\Name.txt");  // the same entry, kept as it was
    fhDestroyHandle(files);
}

class Combo : public History {
protected:
    void SetUp() override {
        m_parent = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        m_combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWN | WS_CHILD | WS_VISIBLE, 0, 0, 200, 200,
                                m_parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_combo, nullptr);
        const Bytes image = Image({Entry("one"), Entry("two"), Entry("three")});
        ASSERT_EQ(fhCreateHandleFromMem(image.data(), 6, 3, &m_history), 1);
    }
    void TearDown() override {
        fhDestroyHandle(m_history);
        DestroyWindow(m_parent);
    }
    std::string EditText() {
        char text[300];
        GetWindowTextA(m_combo, text, sizeof text);
        return text;
    }
    HWND m_parent = nullptr;
    HWND m_combo = nullptr;
    FH_HANDLE m_history = nullptr;
};

TEST_F(Combo, ChoosingTheSecondLineMovesItToTheFront) {
    ASSERT_EQ(fhLoadCombo(m_combo, m_history), 1);
    EXPECT_EQ(EditText(), "one");
    SendMessageA(m_combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(fhUnloadCombo(m_combo, m_history), 1);
    EXPECT_EQ(fhHasHandleChanged(m_history), 1);
    EXPECT_EQ(Save(m_history), Image({Entry("two"), Entry("one"), Entry("three")}));
    EXPECT_EQ(fhSetHandleChanged(m_history, 0), 1);
    ASSERT_EQ(fhLoadCombo(m_combo, m_history), 1);
    EXPECT_EQ(fhUnloadCombo(m_combo, m_history), 0);  // unchanged choice
}

TEST_F(Combo, ClearingTheTextMarksTheFirstEntry) {
    ASSERT_EQ(fhLoadCombo(m_combo, m_history), 1);
    SetWindowTextA(m_combo, "   ");
    EXPECT_EQ(fhUnloadCombo(m_combo, m_history), 1);
    EXPECT_EQ(fhGetDefaultString(m_history), nullptr);
    EXPECT_EQ(Save(m_history), Image({Entry("one", 0x5A5A), Entry("two"), Entry("three")}));
    ASSERT_EQ(fhLoadCombo(m_combo, m_history), 1);
    EXPECT_EQ(EditText(), "");
    EXPECT_EQ(SendMessageA(m_combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(fhUnloadCombo(m_combo, m_history), 0);  // already marked
    SetWindowTextA(m_combo, "four");
    EXPECT_EQ(fhUnloadCombo(m_combo, m_history), 1);
    EXPECT_EQ(Save(m_history), Image({Entry("four"), Entry("one"), Entry("two"), Entry("three")}));
}

TEST_F(Combo, DuplicateIsACopy) {
    FH_HANDLE copy = nullptr;
    ASSERT_EQ(fhDuplicateHandle(&copy, m_history), 0);
    EXPECT_EQ(Save(copy), Save(m_history));
    ASSERT_EQ(fhPurgeList(copy), 1);
    EXPECT_EQ(Save(copy).size(), 12u);
    EXPECT_EQ(Save(m_history).size(), 12u + 9 + 9 + 11);
    fhDestroyHandle(copy);
    EXPECT_EQ(fhDuplicateHandle(&copy, nullptr), 1);
}

TEST(SessionContext, ResultsOfTheSessionFileLibraryAreMapped) {
    SF_CONTEXT context = nullptr;
    EXPECT_EQ(sfGetItem(nullptr, 1, nullptr, nullptr), SFC_NULL_CONTEXT);
    EXPECT_EQ(sfRelease(nullptr), SFC_NULL_CONTEXT);
    lktest::TempDir dir;
    ASSERT_EQ(sfInitialize(0, 0, (dir / "a.lks").c_str(), &context), SFC_OK);
    uint32_t size = 0;
    EXPECT_EQ(sfGetItem(context, 7, &size, nullptr), SFC_NOT_PRESENT);
    EXPECT_GT(sfGetSF_HANDLE(context), 0);
    EXPECT_EQ(sfFlush(context), 0);
    sfRelease(context);
    // A file that is not a session file.
    const std::string junk = dir / "junk.lks";
    HANDLE f = CreateFileA(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "not a session file at all", 25, &written, nullptr);
    CloseHandle(f);
    EXPECT_EQ(sfInitialize(0, 0, junk.c_str(), &context), SFC_FAILED);
    ASSERT_NE(context, nullptr);
    EXPECT_LT(sfGetSF_HANDLE(context), 0);
    sfRelease(context);
    // With every slot of the session-file library in use, the open fails with 407.
    std::vector<SF_CONTEXT> open;
    for (int i = 0; i < 64; ++i) {
        SF_CONTEXT c = nullptr;
        if (sfInitialize(0, 0, (dir / ("s" + std::to_string(i) + ".lks")).c_str(), &c) == SFC_OK)
            open.push_back(c);
        else
            sfRelease(c);
    }
    EXPECT_EQ(open.size(), 64u);
    EXPECT_EQ(sfInitialize(0, 0, (dir / "one-too-many.lks").c_str(), &context), SFC_OPEN);
    ASSERT_NE(context, nullptr);
    EXPECT_LT(sfGetSF_HANDLE(context), 0);
    sfRelease(context);
    for (SF_CONTEXT c : open) sfRelease(c);
}

}  // namespace
