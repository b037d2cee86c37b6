// The fax manager's DDE link, against a stand-in fax manager in another process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../support/scripted_device.h"
#include "lk_com.h"

namespace {

class FaxManager {
public:
    FaxManager(const std::string& status, const std::string& after) {
        m_title = "fax manager " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(s_count++);
        std::string line = "\"" + lktest::PeerPath("fax_manager.exe") + "\" \"" + status + "\" \"" + after +
                           "\" \"" + m_title + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_info))
            return;
        CloseHandle(m_info.hThread);
        for (int i = 0; i < 400 && !m_window; ++i) {
            m_window = FindWindowA("STATIC", m_title.c_str());
            if (!m_window) Sleep(25);
        }
    }
    ~FaxManager() {
        if (!m_info.hProcess) return;
        if (m_window) PostMessageA(m_window, WM_USER, 0, 0);
        if (WaitForSingleObject(m_info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(m_info.hProcess, 1);
        CloseHandle(m_info.hProcess);
    }
    bool Ready() const { return m_window != nullptr; }

private:
    static inline int s_count = 0;
    std::string m_title;
    PROCESS_INFORMATION m_info{};
    HWND m_window = nullptr;
};

TEST(FaxManagerLink, NoFaxManagerMeansNoConversation) {
    lktest::ComSession s;
    EXPECT_EQ(ComTelvioDown(s.Session(), 0), -1);
    EXPECT_EQ(s.Notices().Count(kNotifyConnectAccepted), 0);
}

TEST(FaxManagerLink, AskedToGoIdleByItsStatus) {
    struct Case {
        const char* status;
        const char* after;
        int16_t result;
    } cases[] = {
        {"ACTIVE", "IDLE", 0},   {"ACTIVE  \t", "IDLE \r\n", 0},  // trailing blanks do not count
        {"IDLE", "IDLE", 6},                                      // the fax manager does not hold the port
        {"ACTIVE", "ACTIVE", 6},                                  // it did not let go
        {"BUSY", "IDLE", 6},     {"active", "IDLE", 6},           // the comparison is exact
    };
    for (const Case& c : cases) {
        FaxManager fax(c.status, c.after);
        ASSERT_TRUE(fax.Ready()) << c.status;
        lktest::ComSession s;
        EXPECT_EQ(ComTelvioDown(s.Session(), 0), c.result) << c.status;
        EXPECT_EQ(s.Notices().Count(kNotifyConnectAccepted), c.result == 0 ? 1 : 0) << c.status;
    }
}

}  // namespace
