// Modem discovery: telephony data modems found through the scripted telephony library and seeded
// hardware keys, and modem records composed from port descriptions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "../peers/tapi32_script.h"
#include "lkmutili_telephony.h"
#include "peer_library.h"

namespace {

constexpr const char* kClassRoot = "System\\CurrentControlSet\\Services\\Class\\";

void SetText(const std::string& key, const char* name, const std::string& value) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

// A hardware key under Enum as the system keeps it for a modem.
void SeedHardwareKey(const std::string& path, const std::string& friendlyName, const char* portName,
                     const std::string& driver) {
    const std::string key = "Enum\\" + path;
    SetText(key, "Class", "Modem");
    SetText(key, "FriendlyName", friendlyName);
    SetText(key, "HardwareID", "UNIMODEM" + friendlyName);
    if (portName) SetText(key, "PORTNAME", portName);
    SetText(key, "Driver", driver);
}

void SeedDriverKey(const std::string& driver, const char* attachedTo, const char* hardFlow,
                   const char* softFlow) {
    const std::string key = kClassRoot + driver;
    if (attachedTo) SetText(key, "AttachedTo", attachedTo);
    if (hardFlow) SetText(key + "\\Settings", "FlowControl_Hard", hardFlow);
    if (softFlow) SetText(key + "\\Settings", "FlowControl_Soft", softFlow);
    if (!hardFlow && !softFlow) {
        HKEY settings = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (key + "\\Settings").c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &settings, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(settings);
    }
}

class TelDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
        ASSERT_EQ(duTapiLoad(), 1);
        auto entry = reinterpret_cast<ScriptTapiFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptTapi")));
        ASSERT_NE(entry, nullptr) << "the system's own telephony library was loaded";
        m_script = entry();
    }
    TapiScript* m_script = nullptr;
};

TEST_F(TelDiscoveryTest, EnumReportsDataModemsWithTheirPorts) {
    const ScriptDevice devices[] = {
        {0x11, LINEBEARERMODE_VOICE, LINEMEDIAMODE_DATAMODEM, "No Key Modem", 0, FALSE},
        {0x12, LINEBEARERMODE_VOICE, LINEMEDIAMODE_DATAMODEM, "Port Modem", 0, FALSE},
        {0x14, LINEBEARERMODE_VOICE | LINEBEARERMODE_DATA, LINEMEDIAMODE_DATAMODEM, "Attached Modem", 0,
         FALSE},
        {0x13, LINEBEARERMODE_DATA, LINEMEDIAMODE_DATAMODEM, "Not A Modem", 0, FALSE},
    };
    m_script->deviceCount = 4;
    for (int i = 0; i < 4; ++i) m_script->devices[i] = devices[i];
    SeedHardwareKey("Root\\Modem\\0000", "Port Modem", "COM3", "Modem\\0000");
    SeedHardwareKey("Root\\Modem\\0001", "Attached Modem", nullptr, "Modem\\0001");
    SeedDriverKey("Modem\\0001", "COM4:", "&K3", nullptr);

    CZrcTapiModemEnumerator modems;
    ASSERT_EQ(modems.Init(), 1);
    tapi_modem_info_tag info;
    ASSERT_EQ(modems.Enum(&info), 1);
    EXPECT_STREQ(info.Name, "Port Modem");
    EXPECT_STREQ(info.HardwareID, "UNIMODEMPort Modem");
    EXPECT_EQ(info.PermanentLineID, 0x12u);
    EXPECT_STREQ(info.Port, "COM3:");
    ASSERT_EQ(modems.Enum(&info), 1);
    EXPECT_STREQ(info.Name, "Attached Modem");
    EXPECT_STREQ(info.Port, "COM4:");
    // The last device is examined and skipped, which leaves the record cleared.
    EXPECT_EQ(modems.Enum(&info), 0);
    EXPECT_STREQ(info.Name, "");
    EXPECT_EQ(modems.End(), 1);
}

TEST_F(TelDiscoveryTest, PortNamesTooLongForTheFieldAreSkipped) {
    m_script->deviceCount = 2;
    m_script->devices[0] = {0x21, LINEBEARERMODE_VOICE, LINEMEDIAMODE_DATAMODEM, "Long Port", 0, FALSE};
    m_script->devices[1] = {0x22, LINEBEARERMODE_VOICE, LINEMEDIAMODE_DATAMODEM, "Short Port", 0, FALSE};
    SeedHardwareKey("Root\\Modem\\0000", "Long Port", "COM1234", "Modem\\0000");
    SeedHardwareKey("Root\\Modem\\0001", "Short Port", "COM123:", "Modem\\0001");
    CZrcTapiModemEnumerator modems;
    ASSERT_EQ(modems.Init(), 1);
    tapi_modem_info_tag info;
    ASSERT_EQ(modems.Enum(&info), 1);
    EXPECT_STREQ(info.Name, "Short Port");
    EXPECT_STREQ(info.Port, "COM123:");
}

_cominfo FaxPort(DWORD tx, DWORD rx, DWORD classCode) {
    _cominfo d{};
    d.canFax = 1;
    d.transmitSpeed = tx;
    d.receiveSpeed = rx;
    d.faxClassCode = classCode;
    return d;
}

TEST_F(TelDiscoveryTest, SynthesisFillsFaxAndCellularGroups) {
    SeedHardwareKey("Root\\Modem\\0000", "Fax Modem", "COM2", "Modem\\0000");
    SeedDriverKey("Modem\\0000", nullptr, "&K3", "&K4");
    CModemData modem;
    modem.Name = "Fax Modem";
    _cominfo d = FaxPort(14400, 9600, 1);
    ASSERT_EQ(SynthesizeModemData2(&d, &modem), 1);
    const auto& fax = modem.Fax;
    EXPECT_EQ(modem.Configured, 1);
    EXPECT_EQ(fax.Capable, 1);
    EXPECT_EQ(fax.MaxSpeed, 5);
    EXPECT_EQ(fax.MaxTxSupportSpeed, 5);
    EXPECT_EQ(fax.MaxRxSupportSpeed, 3);
    EXPECT_EQ(fax.Class, 1);
    EXPECT_EQ(fax.ClassSupport, 0x01u);
    EXPECT_STREQ(fax.InitString1, "AT&F&D2&C1&K3S7=55");
    EXPECT_STREQ(fax.FlowOnlyInit, "AT&K3");
    EXPECT_STREQ(fax.ResetString, "ATZ");
    EXPECT_EQ(fax.UseHardwareFlowControl, 1);
    EXPECT_EQ(fax.ECMSend, 0);
    EXPECT_EQ(fax.ECMReceive, 1);
    EXPECT_EQ(fax.Use2D, 1);
    EXPECT_EQ(fax.InitDTESpeed, 9);
    EXPECT_EQ(fax.DTESpeed, 14);
    const auto& cell = modem.Cell;
    EXPECT_EQ(cell.MaxSpeed, 3);
    EXPECT_EQ(cell.MaxRxSupportSpeed, 1);
    EXPECT_EQ(cell.ECMSend, 1);
    EXPECT_EQ(cell.ECMReceive, 1);
    EXPECT_EQ(cell.Use2D, 1);
    EXPECT_STREQ(cell.InitString1, "AT&F&D2&C1&K3S7=55");
    EXPECT_STREQ(modem.FlowControl_Hard, "&K3");
    EXPECT_STREQ(modem.FlowControl_Soft, "&K4");
}

TEST_F(TelDiscoveryTest, SynthesisFailuresAndVoice) {
    SeedHardwareKey("Root\\Modem\\0000", "Bare Modem", "COM2", "Modem\\0000");
    SeedDriverKey("Modem\\0000", nullptr, nullptr, nullptr);

    // Class code 100 without any flow command: no default init, but the fax flag is already set.
    CModemData noFlow;
    noFlow.Name = "Bare Modem";
    _cominfo d = FaxPort(9600, 9600, 100);
    EXPECT_EQ(SynthesizeModemData2(&d, &noFlow), 0);
    EXPECT_EQ(noFlow.Fax.Capable, 1);
    EXPECT_EQ(noFlow.Configured, 0);

    // Voice only: configured, and nothing else touched.
    CModemData voiceOnly;
    voiceOnly.Name = "Bare Modem";
    _cominfo voice{};
    voice.hasVoice = 1;
    voice.voiceKind = 512;
    EXPECT_EQ(SynthesizeModemData2(&voice, &voiceOnly), 1);
    EXPECT_EQ(voiceOnly.Configured, 1);
    EXPECT_EQ(voiceOnly.Voice.Capable, 0);
    EXPECT_EQ(voiceOnly.Fax.Capable, 0);

    // Neither fax nor voice.
    _cominfo nothing{};
    EXPECT_EQ(SynthesizeModemData2(&nothing, &voiceOnly), 0);
}

TEST_F(TelDiscoveryTest, VoiceKindsSetTheVoiceGroup) {
    SeedHardwareKey("Root\\Modem\\0000", "Voice Modem", "COM2", "Modem\\0000");
    SeedDriverKey("Modem\\0000", nullptr, nullptr, "&K4");
    const struct {
        DWORD kind;
        int capable;
        int modemType;
        short samplesPerSec;
        long speakerPhoneCaps;
    } cases[] = {{256, 1, 25, 0, 0},
                 {512, 1, 1, 7200, 23},
                 {1024, 1, 20, 4800, 23},
                 {2048, 0, 3, 0, 0},
                 {7, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        CModemData modem;
        modem.Name = "Voice Modem";
        _cominfo d = FaxPort(14400, 14400, 2);
        d.hasVoice = 1;
        d.voiceKind = c.kind;
        ASSERT_EQ(SynthesizeModemData2(&d, &modem), 1) << c.kind;
        EXPECT_EQ(modem.Voice.Capable, c.capable) << c.kind;
        EXPECT_EQ(modem.Voice.ModemType, c.modemType) << c.kind;
        EXPECT_EQ(modem.Voice.SamplesPerSec, c.samplesPerSec) << c.kind;
        EXPECT_EQ(modem.Voice.SpeakerPhoneCaps, c.speakerPhoneCaps) << c.kind;
        // Class 2 prefers software flow control.
        EXPECT_STREQ(modem.Fax.InitString1, "AT&F&D2&C1&K4S7=55") << c.kind;
        EXPECT_EQ(modem.Fax.UseHardwareFlowControl, 0) << c.kind;
    }
}

TEST_F(TelDiscoveryTest, PortLibraryDescribesThePort) {
    SeedHardwareKey("Root\\Modem\\0000", "Lib Modem", "COM5", "Modem\\0000");
    SeedDriverKey("Modem\\0000", nullptr, "&K3", nullptr);
    const _cominfo d = FaxPort(7200, 4800, 22);
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\LkTest\\PortLibrary", "COM5:", REG_BINARY, &d,
                              sizeof d),
              ERROR_SUCCESS);
    tapi_modem_info_tag info{};
    std::strcpy(info.Port, "COM5:");
    CModemData modem;
    modem.Name = "Lib Modem";
    ASSERT_EQ(SynthesizeModemData(&info, &modem), 1);
    EXPECT_EQ(modem.Fax.MaxSpeed, 2);
    EXPECT_EQ(modem.Fax.MaxRxSupportSpeed, 1);
    EXPECT_EQ(modem.Fax.Class, 1);
    EXPECT_EQ(modem.Fax.ClassSupport, 0x03u);

    std::strcpy(info.Port, "COM6:");
    CModemData untouched;
    untouched.Name = "Lib Modem";
    EXPECT_EQ(SynthesizeModemData(&info, &untouched), 0);
    EXPECT_EQ(untouched.Fax.Capable, 0);
    EXPECT_EQ(untouched.Configured, 0);
}

TEST(TelDefaultInitTest, DefaultFaxCommandsByClass) {
    const struct {
        unsigned short faxClass;
        const char* hard;
        const char* soft;
        int ok;
        const char* init;
        const char* flowOnly;
        int hardware;
    } cases[] = {
        {1, "&K3", "&K4", 1, "AT&F&D2&C1&K3S7=55", "AT&K3", 1},
        {1, "", "&K4", 1, "AT&F&D2&C1&K4S7=55", "AT&K4", 0},
        {2, "&K3", "&K4", 1, "AT&F&D2&C1&K4S7=55", "AT&K4", 0},
        {2, "&K3", "", 1, "AT&F&D2&C1&K3S7=55", "AT&K3", 1},
        {4, "&K3", "&K4", 1, "AT&F", "AT&K4", 0},
        {15, "&K3", "", 1, "AT&F", "", 0},
        {1, "", "", 0, "old", "old", 7},
        {3, "&K3", "&K4", 0, "old", "old", 7},
    };
    for (const auto& c : cases) {
        DString init1("old"), init2("x"), init3("x"), init4("x"), flowOnly("old"), reset("old");
        int hardware = 7;
        EXPECT_EQ(GetDefaultInit(c.faxClass, c.hard, c.soft, init1, init2, init3, init4, flowOnly, &hardware,
                                 reset),
                  c.ok)
            << c.faxClass;
        EXPECT_STREQ(init1, c.init) << c.faxClass;
        EXPECT_STREQ(flowOnly, c.flowOnly) << c.faxClass;
        EXPECT_EQ(hardware, c.hardware) << c.faxClass;
        EXPECT_STREQ(reset, c.ok ? "ATZ" : "old") << c.faxClass;
        if (c.ok) {
            EXPECT_STREQ(init2, "");
        }
    }
}

}  // namespace
