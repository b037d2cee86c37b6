// The fax manager's DDE link, against a stand-in fax manager in another process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../support/fax_manager_process.h"
#include "../support/scripted_device.h"
#include "lk_com.h"

namespace {

using FaxManager = lktest::FaxManagerProcess;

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
