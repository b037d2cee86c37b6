// What callers get from the on-demand wrappers when the system libraries cannot be loaded: a build
// of lkmutili.dll that names libraries which do not exist, bound by ordinal.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

class Unavailable : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = LoadLibraryA(LK_PEER_DIR "/lkmutili_nosystem.dll");
        ASSERT_NE(m_library, nullptr);
    }
    template <typename Function>
    Function At(WORD ordinal) {
        auto entry = reinterpret_cast<Function>(GetProcAddress(m_library, MAKEINTRESOURCEA(ordinal)));
        EXPECT_NE(entry, nullptr) << ordinal;
        return entry;
    }
    HMODULE m_library = nullptr;
};

TEST_F(Unavailable, LoadsFailAndWrappersAnswerTheirFailureValues) {
    for (const WORD load : {5001, 6001, 7001, 8001}) EXPECT_EQ(At<BOOL(WINAPI*)()>(load)(), FALSE) << load;
    // Every wrapper is called with null arguments, six of them whatever it takes: harmless in 64-bit
    // code, where the callee cleans no stack, and none of them may reach a system function.
    using Pointer = std::intptr_t(WINAPI*)(void*, void*, void*, void*, void*, void*);
    for (const WORD wrapper : {5010, 5011, 5014, 5015, 6010, 6011, 6012, 7010, 7011, 7012, 7013, 7015, 7016,
                               7017, 8010, 8011, 8012}) {
        EXPECT_EQ(At<Pointer>(wrapper)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << wrapper;
    }
    At<void(WINAPI*)(HWND, BOOL)>(5012)(nullptr, TRUE);
    At<void(WINAPI*)(HDROP)>(5013)(nullptr);
    char title[16];
    EXPECT_EQ(At<short(WINAPI*)(LPCSTR, LPSTR, WORD)>(7014)("C:\\a.txt", title, sizeof title), -1);
    EXPECT_EQ(static_cast<WORD>(At<short(WINAPI*)(LPCSTR, LPSTR, WORD)>(7014)("C:\\a.txt", title, 16)),
              0xFFFF);
}

}  // namespace
