// The database tools, bound by ordinal from a copy of lkmutili.dll in a folder of its own, with and
// without the outside tool library beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "temp_dir.h"

namespace {

using Tool = DWORD(WINAPI*)(DWORD);

std::string CurrentFolder() {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}

class DatabaseTools : public ::testing::Test {
protected:
    // `tools` names the peer to place beside the copy as the tool library, or is null for none.
    HMODULE LoadCopy(const char* tools) {
        EXPECT_TRUE(CopyFileA(LK_BIN_DIR "/lkmutili.dll", (m_dir / "lkmutili.dll").c_str(), FALSE));
        if (tools) {
            const std::string peer = std::string(LK_PEER_DIR "/") + tools;
            EXPECT_TRUE(CopyFileA(peer.c_str(), (m_dir / "ZRCDA32K.DLL").c_str(), FALSE));
        }
        // The current folder is elsewhere, so only the library's own folder can supply the tools.
        SetCurrentDirectoryA(m_elsewhere.Path().c_str());
        return LoadLibraryA((m_dir / "lkmutili.dll").c_str());
    }
    static Tool Ordinal(HMODULE library, WORD ordinal) {
        return reinterpret_cast<Tool>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)));
    }
    lktest::TempDir m_dir, m_elsewhere;
};

TEST_F(DatabaseTools, WithoutTheToolLibraryEveryToolAnswersMinusOne) {
    HMODULE library = LoadCopy(nullptr);
    ASSERT_NE(library, nullptr);
    const std::string before = CurrentFolder();
    for (const WORD ordinal : {10600, 10601, 10602}) {
        const Tool tool = Ordinal(library, ordinal);
        ASSERT_NE(tool, nullptr) << ordinal;
        EXPECT_EQ(tool(5), static_cast<DWORD>(-1)) << ordinal;
    }
    EXPECT_EQ(CurrentFolder(), before);
}

TEST_F(DatabaseTools, ToolsBesideTheLibraryAreCalledWithTheArgument) {
    HMODULE library = LoadCopy("ZRCDA32K.dll");
    ASSERT_NE(library, nullptr);
    const std::string before = CurrentFolder();
    EXPECT_EQ(Ordinal(library, 10600)(5), 6u);
    EXPECT_EQ(Ordinal(library, 10601)(5), 10u);
    EXPECT_EQ(Ordinal(library, 10602)(5), 5u ^ 0xFFFFu);
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_NE(GetModuleHandleA((m_dir / "ZRCDA32K.DLL").c_str()), nullptr);
}

TEST_F(DatabaseTools, AToolTheLibraryLacksAnswersMinusOne) {
    HMODULE library = LoadCopy("zrcda32k_partial.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Ordinal(library, 10600)(5), 6u);
    EXPECT_EQ(Ordinal(library, 10601)(5), static_cast<DWORD>(-1));
    EXPECT_EQ(Ordinal(library, 10602)(5), static_cast<DWORD>(-1));
    // The library stays loaded, and the tool it has still answers.
    EXPECT_NE(GetModuleHandleA((m_dir / "ZRCDA32K.DLL").c_str()), nullptr);
    EXPECT_EQ(Ordinal(library, 10600)(7), 8u);
}

}  // namespace
