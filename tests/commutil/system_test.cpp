// On-demand system library bindings and dialog help lists, through lkmutili.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "lkmutili.h"
#include "test_window.h"

namespace {

// A drop handle as the shell makes one: DROPFILES followed by a double-zero-ended name list.
HDROP MakeDrop(const std::vector<std::string>& names) {
    // Names are joined in a std::string because it can hold zeros inside; its size, not strlen,
    // gives the bytes to copy. Two names of eight characters make 2 * 9 + 1 = 19 bytes.
    std::string list;
    for (const auto& n : names) list += n + '\0';
    list += '\0';
    // GHND gives movable memory, which must be locked to get a pointer, and clears it, so the
    // DROPFILES fields not set below are zero.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is an offset from the start of the structure, not a pointer. It must agree with the
    // place the list is copied to.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

// The library names the location-change message in its own string table, for every program that
// registers the same message to find it.
TEST(LibraryLoadTest, NamesTheLocationChangeMessage) {
    HMODULE library = GetModuleHandleA("lkmutili.dll");
    ASSERT_NE(library, nullptr);
    char name[64] = {};
    ASSERT_GT(LoadStringA(library, 25163, name, sizeof name), 0);
    EXPECT_STREQ(name, "ZrcLocationChange");
}

TEST(SystemBindingsTest, ShellIsLoadedOnFirstUseAndAgainAfterAnUnload) {
    // The test means something only while shell32 is absent from the process, so anything in this
    // program that loads the shell earlier, even indirectly, makes it fail here.
    ASSERT_EQ(GetModuleHandleA("shell32.dll"), nullptr) << "nothing else may have loaded the shell";
    const HDROP drop = MakeDrop({"C:\\a.txt", "C:\\b.txt"});
    // The index 0xFFFFFFFF asks for the number of names. This first call is also what brings the
    // library in, with no explicit load before it.
    EXPECT_EQ(duDragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_NE(GetModuleHandleA("shell32.dll"), nullptr);
    char name[MAX_PATH];
    EXPECT_EQ(duDragQueryFile(drop, 1, name, MAX_PATH), 8u);
    EXPECT_STREQ(name, "C:\\b.txt");
    duShellUnload();
    EXPECT_EQ(GetModuleHandleA("shell32.dll"), nullptr);
    EXPECT_EQ(duDragQueryFile(drop, 0, name, MAX_PATH), 8u);
    EXPECT_STREQ(name, "C:\\a.txt");
    EXPECT_EQ(duShellLoad(), 1);
    EXPECT_EQ(duShellLoad(), 1);
    // Two loads followed by one unload leave the shell gone, so duShellLoad does not take a
    // further reference when the library is already bound.
    duShellUnload();
    EXPECT_EQ(GetModuleHandleA("shell32.dll"), nullptr);
    GlobalFree(drop);
}

TEST(SystemBindingsTest, VersionLibraryReadsOurOwnVersionResource) {
    char path[MAX_PATH];
    GetModuleFileNameA(GetModuleHandleA("lkmutili.dll"), path, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = duGetFileVersionInfoSize(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(duGetFileVersionInfo(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root query returns a pointer into the block, not a copy, so the block has to live as
    // long as info is used.
    ASSERT_TRUE(duVerQueryValue(block.data(), "\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(HIWORD(info->dwFileVersionMS), 7);
    duVersionUnload();
    char title[MAX_PATH];
    EXPECT_EQ(duGetFileTitle("C:\\dir\\file.txt", title, MAX_PATH), 0);
    EXPECT_STREQ(title, "file.txt");
}

LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

TEST(ContextHelpTest, PairListHoldsEveryNumberedControlOnce) {
    HWND host = lktest::MakeTestWindow("LkHelpHost", Plain, WS_OVERLAPPEDWINDOW, 300, 300);
    ASSERT_NE(host, nullptr);
    constexpr int kControls = 40;
    for (int i = 0; i < kControls; ++i) {
        CreateWindowExA(0, "BUTTON", "b", WS_CHILD, 0, 0, 10, 10, host,
                        reinterpret_cast<HMENU>(INT_PTR{1000 + i}), GetModuleHandleA(nullptr), nullptr);
    }
    // Both values end up as 0xFFFF in their low 16 bits, the usual id of labels that need no
    // number. The list must leave them out, which the count of 40 checks.
    for (const INT_PTR label : {INT_PTR{0xFFFF}, INT_PTR{-1}}) {
        CreateWindowExA(0, "STATIC", "l", WS_CHILD, 0, 0, 10, 10, host, reinterpret_cast<HMENU>(label),
                        GetModuleHandleA(nullptr), nullptr);
    }
    for (int round = 0; round < 2; ++round) {  // the pair count starts again with every list
        // 128 bytes hold 16 pairs of two DWORDs. Forty controls and the end pair need 41 * 8 =
        // 328, so the callback has to enlarge the buffer it gets through the LPARAM.
        DBuffer list(128);
        EnumChildWindows(host, HelpEnumChildWindowProcCPP, reinterpret_cast<LPARAM>(&list));
        EXPECT_GT(list.GetLength(), 128);
        // This has to stop the test when it fails, because the loop below runs to the zero id and
        // would otherwise read past the buffer.
        ASSERT_GE(list.GetLength(), (kControls + 1) * 8);
        const auto* pairs = reinterpret_cast<const DWORD*>(list.GetPointer());
        std::vector<DWORD> ids;
        for (int i = 0; pairs[2 * i] != 0; ++i) {
            EXPECT_EQ(pairs[2 * i + 1], pairs[2 * i] + 0x50000);
            ids.push_back(pairs[2 * i]);
        }
        ASSERT_EQ(ids.size(), static_cast<size_t>(kControls));
        for (int i = 0; i < kControls; ++i) EXPECT_EQ(ids[i], static_cast<DWORD>(1000 + i));
        EXPECT_EQ(pairs[2 * kControls + 1], 0u);
    }
    DestroyWindow(host);
}

}  // namespace

namespace {

// A vectored handler takes no user data, so the caught text reaches the test through this
// variable.
std::string g_debugText;

// OutputDebugString raises this exception with the length in the first parameter and the address
// of the ANSI text in the second. The text is copied at once, and the search continues so that the
// system's own handler completes the call.
LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        g_debugText = reinterpret_cast<const char*>(info->ExceptionRecord->ExceptionInformation[1]);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(ContextHelpTest, HelpRequestReportsTheTopicAndAnswersOne) {
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND control = CreateWindowExA(0, "BUTTON", "b", WS_CHILD, 0, 0, 10, 10, host,
                                   reinterpret_cast<HMENU>(INT_PTR{1001}), nullptr, nullptr);
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.hItemHandle = control;
    PVOID handler = AddVectoredExceptionHandler(1, CatchDebugText);
    // Without a map the topic is the control id plus 0x50000: 1001 is 0x3E9, which gives 0x503E9.
    EXPECT_EQ(DefOnCommandHelp(host, 0, reinterpret_cast<LPARAM>(&info), "C:\\help.hlp", nullptr), 1);
    EXPECT_EQ(g_debugText, "WinHelp: help file path = \"C:\\help.hlp\" : help ID = 0x503e9\n");
    DWORD map[] = {2, 1001, 77, 0};
    // The map now replaces id 1001 by 77, or 0x4D, before 0x50000 is added, giving 0x5004D.
    EXPECT_EQ(DefOnCommandHelp(host, 0, reinterpret_cast<LPARAM>(&info), "C:\\help.hlp", map), 1);
    EXPECT_EQ(g_debugText, "WinHelp: help file path = \"C:\\help.hlp\" : help ID = 0x5004d\n");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(DefOnCommandContextMenu(host, 0, 0, "C:\\help.hlp", map), 1);
    DestroyWindow(host);
}

TEST(DatesTest, PackingAndArithmeticByOrdinal) {
    // The year counts from 1980 in the top seven bits, then four bits of month and five of day: 16
    // * 512 + 3 * 32 + 15 = 0x206F.
    EXPECT_EQ(duPackDosDate(1996, 3, 15), 0x206F);
    // Seconds are stored in halves, so 31 is kept as 15 and comes back as 30 below.
    EXPECT_EQ(duPackDosTime(13, 45, 31), 0x6DAF);
    WORD y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(duUnpackDosDate(0x206F, &y, &mo, &d), 1996);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 15);
    EXPECT_EQ(duUnpackDosTime(0x6DAF, &h, &mi, &s), 13);
    EXPECT_EQ(mi, 45);
    EXPECT_EQ(s, 30);
    WORD date = duPackDosDate(1996, 1, 31), time = duPackDosTime(23, 59, 58);
    duAddSecondsToDosDateTime(&date, &time, 2);
    EXPECT_EQ(date, duPackDosDate(1996, 2, 1));
    EXPECT_EQ(time, 0);
    y = 1999, mo = 12, d = 31, h = 23, mi = 59, s = 59;
    duAddSecondsToDateTime(&y, &mo, &d, &h, &mi, &s, 1);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20000101);
    // The values are unsigned, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(h + mi + s, 0);
    // Seconds near 2^32 carry into the date: 136 years on, not 136 years back.
    y = 2000, mo = 1, d = 1, h = 12, mi = 0, s = 0;
    // 0xFFFFFFFF seconds are a little over 136 years. Treated as a signed number it would be -1
    // and step back one second instead.
    duAddSecondsToDateTime(&y, &mo, &d, &h, &mi, &s, 0xFFFFFFFF);
    EXPECT_EQ(y, 2136);
    // The clock: one reading gives matching parts.
    WORD year = 0, month = 0, day = 0, weekDay = 9;
    duGetLocalDate(&year, &month, &day, &weekDay);
    EXPECT_GE(year, 2024);
    EXPECT_LE(weekDay, 6);
    WORD dosDate = 0, dosTime = 0;
    // Either pointer may be null, and then only the other part is filled in.
    duGetDosDateTime(&dosDate, nullptr);
    duGetDosDateTime(nullptr, &dosTime);
    EXPECT_EQ(duUnpackDosDate(dosDate, &y, &mo, &d), year);
    EXPECT_EQ(duGetDosDate() >> 9, dosDate >> 9);
    duGetLocalTime(nullptr, nullptr, nullptr, nullptr);
    duGetLocalDateTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_LT(duGetDosTime() >> 11, 24);
}

}  // namespace
