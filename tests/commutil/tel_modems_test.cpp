// Modem records through lkmutili.dll, and the data init strings taken from the system's modem class
// keys, which the tests seed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "lkmutili_telephony.h"

namespace {

constexpr const char* kModemKeys = "Software\\Vorlane\\Orbitline\\7.0\\Modems\\";
constexpr const char* kClassKey = "System\\CurrentControlSet\\Services\\Class\\Modem\\";

bool ValueExists(const std::string& key, const char* name) {
    return RegGetValueA(HKEY_CURRENT_USER, (kModemKeys + key).c_str(), name, RRF_RT_ANY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

DWORD StoredNumber(const std::string& key, const char* name) {
    DWORD value = 0xDEAD, size = sizeof value;
    RegGetValueA(HKEY_CURRENT_USER, (kModemKeys + key).c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                 &size);
    return value;
}

TEST(TelModemsTest, GroupsAreStoredOnlyWhileCapable) {
    CModemData modem;
    modem.Name = "Fast";
    modem.PermID = 4;
    modem.Fax.Capable = 0;
    modem.Data.Capable = 1;
    modem.Data.InitString1 = "ATZ";
    duWriteModem(0, &modem);
    EXPECT_EQ(modem.GetPrevKey(), 0);
    EXPECT_FALSE(ValueExists("Modem0", "FaxInitString"));
    EXPECT_FALSE(ValueExists("Modem0", "FaxMaxSpeed"));
    EXPECT_TRUE(ValueExists("Modem0", "DataInitString1"));
    ASSERT_TRUE(duSetModemCount(1));

    CModemData read;
    read.Fax.InitString1 = "kept";
    read.Fax.MaxSpeed = 5;
    ASSERT_TRUE(duReadModem(0, &read));
    EXPECT_STREQ(read.Name, "Fast");
    EXPECT_STREQ(read.Data.InitString1, "ATZ");
    EXPECT_STREQ(read.Fax.InitString1, "kept");
    EXPECT_EQ(read.Fax.MaxSpeed, 5);
}

TEST(TelModemsTest, UseTapiIsWrittenFromTypeAndPort) {
    const struct {
        unsigned short type;
        const char* port;
        DWORD stored;
    } cases[] = {
        {kModemDeviceTapi, "TAPI", 1},
        {kModemDeviceTapi, "tapi", 1},
        {kModemDeviceTapi, "COM2", 0},
        {kModemDeviceSerial, "TAPI", 0},
    };
    long n = 0;
    for (const auto& c : cases) {
        CModemData modem;
        modem.SetDevType(c.type);
        modem.ComPort = c.port;
        duWriteModem(n, &modem);
        EXPECT_EQ(StoredNumber("Modem" + std::to_string(n), "UseTapi"), c.stored) << c.port;
        ++n;
    }
}

TEST(TelModemsTest, PrevKeyFollowsReadsAndFailedReadsChangeNothing) {
    for (long n = 0; n < 4; ++n) {
        CModemData modem;
        modem.PermID = 100 + n;
        duWriteModem(n, &modem);
    }
    ASSERT_TRUE(duSetModemCount(4));
    CModemData modem;
    ASSERT_TRUE(duReadModem(3, &modem));
    EXPECT_EQ(modem.GetPrevKey(), 3);
    EXPECT_EQ(modem.PermID, 103);
    EXPECT_FALSE(duReadModem(9, &modem));
    EXPECT_FALSE(duReadModem(-1, &modem));
    EXPECT_EQ(modem.GetPrevKey(), 3);
    ASSERT_TRUE(duFindModem(101, &modem));
    EXPECT_EQ(modem.GetPrevKey(), 1);
    EXPECT_FALSE(duFindModem(7, &modem));
}

TEST(TelModemsTest, FindReadsEachModemIntoAFreshRecord) {
    CModemData first;
    first.PermID = 1;
    first.Data.Capable = 1;
    first.Data.InitString1 = "AT&F1";
    first.Voice.Capable = 1;
    first.Voice.SpeakerPhoneCaps = 23;
    duWriteModem(0, &first);
    CModemData second;
    second.PermID = 2;
    duWriteModem(1, &second);
    ASSERT_TRUE(duSetModemCount(2));

    CModemData found;
    ASSERT_TRUE(duFindModem(2, &found));
    EXPECT_STREQ(found.Data.InitString1, "");
    EXPECT_EQ(found.Voice.SpeakerPhoneCaps, 0);
    EXPECT_EQ(found.Data.Capable, 0);
}

TEST(TelModemsTest, CurrentLocationNamesItsModem) {
    CModemData modem;
    modem.PermID = 1;  // the default location's ModemID
    modem.Name = "Desk";
    duWriteModem(0, &modem);
    CModemData found;
    EXPECT_FALSE(duGetCurrentLocationModem(&found));  // no modem counted yet
    ASSERT_TRUE(duSetModemCount(1));
    ASSERT_TRUE(duGetCurrentLocationModem(&found));
    EXPECT_STREQ(found.Name, "Desk");
}

TEST(TelModemsTest, CommandsFillTheDataInitStrings) {
    CModemData modem;
    const struct {
        const char* text;
        const char* edited;
    } commands[] = {
        {"ATZ<cr>", "ATZ"}, {"&C1", "AT&C1"}, {" ATE0 ", "ATE0"}, {"at ", "at"},
        {"AT", "AT"},       {"ATX4", "ATX4"}, {"ATM0", "ATM0"},
    };
    for (const auto& c : commands) {
        char buffer[32];
        std::strcpy(buffer, c.text);
        modem.AddStringToDataStrings(buffer);
        EXPECT_STREQ(buffer, c.edited) << c.text;
    }
    EXPECT_STREQ(modem.Data.InitString1, "ATZ");
    EXPECT_STREQ(modem.Data.InitString2, "AT&C1");
    EXPECT_STREQ(modem.Data.InitString3, "ATE0");
    EXPECT_STREQ(modem.Data.InitString4, "ATM0");  // the fifth command replaced the fourth
    EXPECT_EQ(modem.DataStringCount, 5);
}

// One modem class key as the system keeps it: "ID" begins with the TAPI port in its low word.
void SeedClassKey(const char* index, WORD port, const std::vector<const char*>& init, const char* hardFlow) {
    const std::string key = std::string(kClassKey) + index;
    const BYTE id[8] = {static_cast<BYTE>(port), static_cast<BYTE>(port >> 8), 0x55, 0x66, 1, 2, 3, 4};
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "ID", REG_BINARY, id, sizeof id),
              ERROR_SUCCESS);
    int j = 1;
    for (const char* value : init) {
        ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, (key + "\\Init").c_str(), std::to_string(j++).c_str(),
                                  REG_SZ, value, static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
    }
    if (hardFlow) {
        ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, (key + "\\Settings").c_str(), "FlowControl_Hard",
                                  REG_SZ, hardFlow, static_cast<DWORD>(std::strlen(hardFlow) + 1)),
                  ERROR_SUCCESS);
    }
}

TEST(TelModemsTest, DataStringsComeFromTheModemsClassKey) {
    SeedClassKey("0000", 0x0007, {"ATQ0"}, nullptr);
    // 0001 was removed: the search goes on past the gap.
    SeedClassKey("0002", 0x0102, {"AT", "ATZ<cr>", "AT&F"}, "&K3");
    CModemData modem;
    modem.TapiPort = 0x00010102;  // only the low word names the key
    modem.Data.UseHardwareFlowControl = 0;
    EXPECT_EQ(modem.RestoreDataStringsFromRegistry(), 1);
    EXPECT_STREQ(modem.Data.InitString1, "ATZE1V1");
    EXPECT_STREQ(modem.Data.InitString2, "AT&F");
    EXPECT_STREQ(modem.Data.InitString3, "AT&K3");
    EXPECT_STREQ(modem.Data.InitString4, "");
    EXPECT_EQ(modem.Data.UseHardwareFlowControl, 1);
    EXPECT_EQ(modem.Data.Capable, 1);
}

TEST(TelModemsTest, NoMatchingClassKeyLeavesTheRecordAlone) {
    SeedClassKey("0000", 0x0007, {"ATQ0"}, nullptr);
    const std::string shortId = std::string(kClassKey) + "0001";
    const BYTE id[2] = {0x09, 0x00};  // too short to hold a port
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, shortId.c_str(), "ID", REG_BINARY, id, sizeof id),
              ERROR_SUCCESS);
    CModemData modem;
    modem.TapiPort = 9;
    modem.Data.InitString1 = "ATZ";
    modem.DataStringCount = 1;
    EXPECT_EQ(modem.RestoreDataStringsFromRegistry(), 0);
    EXPECT_STREQ(modem.Data.InitString1, "ATZ");
    EXPECT_EQ(modem.DataStringCount, 1);
}

}  // namespace
