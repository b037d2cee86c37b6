// The connection manager through the built library, with scripted drivers from peers/: binding
// and devices, the defaults, settings, session items, connect and bump, and a split session
// whose server copy runs on a thread of its own behind a real server window.
#include <gtest/gtest.h>

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cnct_record.h"
#include "cnct_test_script.h"
#include "dialog_watcher.h"
#include "fax_manager_process.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_server_host.h"
#include "lkutil.h"
#include "temp_dir.h"
#include "test_window.h"

namespace {

using lktest::Shown;
using lktest::Watcher;

constexpr UINT kMessageTextId = 0xFFFF;  // the static text of a message box

using ScriptFn = CnctTestScript*(LKAPI*)(void);

// One of the scripted drivers, loaded by the test as well, so that its script can be set and read.
class ScriptedDriver {
public:
    explicit ScriptedDriver(const char* file) {
        m_module = LoadLibraryA((std::string(LK_PEER_DIR) + "/" + file).c_str());
        if (m_module) m_script = reinterpret_cast<ScriptFn>(GetProcAddress(m_module, "cnctTestScript"))();
        if (m_script) std::memset(m_script, 0, sizeof *m_script);
    }
    ~ScriptedDriver() {
        if (m_module) FreeLibrary(m_module);
    }
    HMODULE Module() const { return m_module; }
    CnctTestScript& Script() const { return *m_script; }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        for (int i = 0; i < m_script->log_count; ++i) lines.emplace_back(m_script->log[i]);
        return lines;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : Log()) n += l == line;
        return n;
    }
    void ClearLog() const { m_script->log_count = 0; }

private:
    HMODULE m_module = nullptr;
    CnctTestScript* m_script = nullptr;
};

// A local session whose drivers are those in peers/.
class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_test.Module() && m_two.Module() && m_min.Module());
        m_session.driver_module = m_test.Module();
        m_session.report_mode = 0;
    }
    void TearDown() override {
        if (m_handle) {
            m_test.Script().destroy_result = 0;
            EXPECT_EQ(cnctDestroyHandle(&m_handle), CNCT_OK);
        }
    }
    CNCT_HANDLE Make(int32_t client = 0) {
        m_session.client_session = client;
        EXPECT_EQ(cnctCreateHandle(&m_handle, &m_session, client), CNCT_OK);
        return m_handle;
    }
    std::string ModuleName() const {
        char name[80] = {};
        cnctQueryModuleName(m_handle, name, sizeof name);
        return name;
    }

    ScriptedDriver m_test{"LKXWTEST.dll"};
    ScriptedDriver m_two{"LKXWTWO.dll"};
    ScriptedDriver m_min{"LKXWMIN.dll"};
    SESSION_RECORD m_session{};
    CNCT_HANDLE m_handle = nullptr;
};

TEST_F(Connection, ModuleNamesBindOnlyDriversFromTheDriverFolder) {
    struct Case {
        const char* name;
        uint16_t result;
        const char* bound;
    };
    const std::string too_long(80, 'X');
    const Case cases[] = {
        {"LKXWTEST", CNCT_OK, "LKXWTEST.DLL"},
        {"lkxwtest.dll", CNCT_OK, "lkxwtest.dll"},
        // A folder in the name is dropped: the file comes from the drivers' folder all the same.
        {"C:\\nowhere\\LKXWTEST", CNCT_OK, "LKXWTEST.DLL"},
        {"KERNEL32", CNCT_ERR_LOAD, ""},
        {"LKUTIL", CNCT_ERR_LOAD, ""},
        {"LKXWNONE", CNCT_ERR_LOAD, ""},
        {"", CNCT_ERR_LOAD, ""},
        {too_long.c_str(), CNCT_ERR_LOAD, ""},
    };
    for (const Case& c : cases) {
        Make();
        EXPECT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", c.name), c.bound[0] ? CNCT_OK : c.result)
            << c.name;
        EXPECT_EQ(ModuleName(), c.bound) << c.name;
        EXPECT_EQ(cnctDestroyHandle(&m_handle), CNCT_OK);
    }
}

TEST_F(Connection, BindingTheSameDriverAgainKeepsItsInstance) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line B", "LKXWTEST.DLL"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Initialize"), 1);
    EXPECT_EQ(m_test.Count("s:Destroy"), 0);
    char device[80] = {};
    EXPECT_EQ(cnctQueryDeviceName(m_handle, device, sizeof device), CNCT_OK);
    EXPECT_STREQ(device, "Test Line B");
}

TEST_F(Connection, FailedInitialisationReportsAndLeavesTheDefaults) {
    Make();
    m_session.report_mode = 1;
    m_test.Script().init_result = 5;
    std::string text;
    {
        Watcher watcher([&](const Shown& s) {
            char buffer[256] = {};
            GetDlgItemTextA(s.dialog, kMessageTextId, buffer, sizeof buffer);
            text = buffer;
            return IDOK;
        });
        EXPECT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_ERR_INIT);
    }
    EXPECT_EQ(text, "Cannot load connection driver from LKXWTEST.DLL.");
    uint16_t status = 99;
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_IDLE);
    EXPECT_EQ(cnctConnect(m_handle), CNCT_ERR_CONNECT);
    EXPECT_EQ(cnctConfigLocation(m_handle, nullptr, "5551234"), CNCT_ERR_NO_ENTRY);
    // Entry points looked up when needed are not called without an instance either.
    EXPECT_EQ(cnctDoContinue(m_handle), CNCT_ERR_NO_ENTRY);
    EXPECT_EQ(m_test.Count("-:DoContinue"), 0);

    // The same name binds once the driver can start: the field alone does not count as bound.
    m_session.report_mode = 0;
    m_test.Script().init_result = 0;
    EXPECT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Initialize"), 2);
    EXPECT_EQ(cnctConfigLocation(m_handle, nullptr, "5551234"), 0);
}

TEST_F(Connection, ModuleNameFieldAloneDoesNotBind) {
    Make();
    EXPECT_EQ(cnctSetModuleName(m_handle, "LKXWTEST.DLL"), CNCT_OK);
    EXPECT_EQ(cnctSetModuleName(m_handle, std::string(80, 'M').c_str()), CNCT_ERR_TOO_LONG);
    EXPECT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Initialize"), 1);
}

TEST_F(Connection, DriverWithoutOptionalEntryPointsAnswersWithTheDefaults) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "x", "LKXWMIN"), CNCT_ERR_REFUSED);  // it serves no device
    EXPECT_EQ(ModuleName(), "LKXWMIN.DLL");
    EXPECT_EQ(cnctConnect(m_handle), CNCT_ERR_CONNECT);
    uint16_t status = 0;
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_NO_DRIVER);
    char text[80] = "stale";
    EXPECT_EQ(cnctQueryDestination(m_handle, text, sizeof text), CNCT_ERR_ARGUMENT);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(cnctShowSetupDialog(m_handle, 0), CNCT_ERR_CANCELLED);
    EXPECT_EQ(cnctConfigLocation(m_handle, nullptr, "1"), CNCT_ERR_NO_ENTRY);
    EXPECT_EQ(cnctTapiServerStarted(m_handle), CNCT_ERR_NO_ENTRY);
    EXPECT_EQ(cnctReinit(m_handle), CNCT_ERR_NO_ENTRY);
    EXPECT_EQ(cnctDoContinue(m_handle), CNCT_ERR_NO_ENTRY);
    uint32_t labels_value = 0;
    char labels[16] = {};
    EXPECT_EQ(cnctQueryDestinationLabels(m_handle, labels, &labels_value), CNCT_ERR_ARGUMENT);
    uint16_t callback = 0;
    EXPECT_EQ(cnctQueryCallback(m_handle, &callback), CNCT_OK);
    EXPECT_EQ(callback, 1);
    EXPECT_EQ(cnctSetDestination(m_handle, "host"), CNCT_ERR_REFUSED) << "nothing to compare with";
}

TEST_F(Connection, DestinationLabelsComeFromTheBoundDriversFile) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    char labels[16] = {};
    uint32_t value = 0;
    EXPECT_EQ(cnctQueryDestinationLabels(m_handle, labels, &value), CNCT_OK);
    EXPECT_STREQ(labels, "Host");
    EXPECT_EQ(value, 1u);
    // A module that cannot be loaded is a failure, not an answer.
    ASSERT_EQ(cnctSetModuleName(m_handle, "LKXWGONE.DLL"), CNCT_OK);
    EXPECT_EQ(cnctQueryDestinationLabels(m_handle, labels, &value), CNCT_ERR_ARGUMENT);
    EXPECT_EQ(cnctQueryDestinationLabels(nullptr, labels, &value), CNCT_ERR_NULL);
}

TEST_F(Connection, RebindingInstallsTheDefaultsFirst) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    m_test.Script().config_result = 7;
    EXPECT_EQ(cnctConfigLocation(m_handle, nullptr, "1"), 1);
    cnctSetDeviceModule(m_handle, "x", "LKXWMIN");
    EXPECT_EQ(m_test.Count("s:Destroy"), 1);
    EXPECT_EQ(cnctConfigLocation(m_handle, nullptr, "1"), CNCT_ERR_NO_ENTRY);
    EXPECT_EQ(m_test.Count("s:ConfigLocation 1"), 1);
}

TEST_F(Connection, DriverThatRefusesToGoKeepsItsHandle) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    m_test.Script().destroy_result = 14;
    EXPECT_EQ(cnctSetDeviceModule(m_handle, "x", "LKXWMIN"), 14);
    EXPECT_EQ(ModuleName(), "LKXWTEST.DLL");
    CNCT_HANDLE kept = m_handle;
    EXPECT_EQ(cnctDestroyHandle(&m_handle), 14);
    EXPECT_EQ(m_handle, kept);
    m_test.Script().destroy_result = 0;
    EXPECT_EQ(cnctDestroyHandle(&m_handle), CNCT_OK);
    EXPECT_EQ(m_handle, nullptr);
    EXPECT_EQ(cnctDestroyHandle(&m_handle), CNCT_ERR_NULL);
}

TEST_F(Connection, DeviceOfAnotherDriverSwitchesDrivers) {
    Make(1);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    m_two.ClearLog();
    EXPECT_EQ(cnctSetDevice(m_handle, "Other Line"), CNCT_OK);
    EXPECT_EQ(ModuleName(), "LKXWTWO.DLL");
    EXPECT_EQ(m_test.Count("c:Destroy"), 1);
    // The driver whose link id asks for an instance gets one only while it lists its devices.
    // The table is counted first and filled in a second pass, which stops at the counted size.
    const std::vector<std::string> expected = {
        "c:Initialize", "-:Enum 0",  "-:Enum 1",     "c:Destroy",          "c:Initialize",
        "-:Enum 0",     "c:Destroy", "c:Initialize", "c:SetTranslation 0", "c:SetDeviceName Other Line"};
    EXPECT_EQ(m_two.Log(), expected);
    char module[80] = {};
    EXPECT_EQ(cnctQueryModuleFromDevice(m_handle, "Test Line B", module, sizeof module), CNCT_OK);
    EXPECT_STREQ(module, "LKXWTEST");
    EXPECT_EQ(cnctQueryModuleFromDevice(m_handle, "Test Line", module, sizeof module), CNCT_ERR_ARGUMENT);
    EXPECT_STREQ(module, "");
}

TEST_F(Connection, DeviceTableListsEveryDriverThatHasALinkId) {
    Make(1);
    m_min.Script().link_id_override = 0;
    uint32_t count = 0;
    ASSERT_EQ(cnctLoadDeviceNames(m_handle, nullptr, &count), CNCT_OK);
    EXPECT_EQ(count, 3u);
    std::vector<CNCT_DEVICE_ENTRY> table(count);
    uint32_t limit = 2;
    ASSERT_EQ(cnctLoadDeviceNames(m_handle, table.data(), &limit), CNCT_OK);
    EXPECT_EQ(limit, 2u);
    EXPECT_EQ(cnctLoadDeviceNames(m_handle, nullptr, nullptr), CNCT_ERR_ARGUMENT);
    EXPECT_EQ(cnctQueryLinkId("LKXWTWO"), 0u) << "bare names are looked for beside the libraries";
    EXPECT_EQ(cnctQueryLinkId((std::string(LK_PEER_DIR) + "/LKXWTWO.dll").c_str()),
              CNCT_LINK_NEEDS_INSTANCE | CNCT_LINK_TAPI);
    EXPECT_EQ(cnctQueryLinkId((std::string(LK_PEER_DIR) + "/port_server.exe").c_str()), 0u);
}

TEST_F(Connection, UnknownDeviceIsReportedOnce) {
    Make(1);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    m_session.report_mode = 1;
    int shown = 0;
    std::string text;
    {
        Watcher watcher([&](const Shown& s) {
            char buffer[300] = {};
            GetDlgItemTextA(s.dialog, kMessageTextId, buffer, sizeof buffer);
            text = buffer;
            ++shown;
            return IDOK;
        });
        EXPECT_EQ(cnctSetDevice(m_handle, "Nothing Here"), CNCT_ERR_NO_DEVICE);
    }
    EXPECT_EQ(text.rfind("This session's connection device was not found", 0), 0u) << text;
    EXPECT_EQ(cnctSetDevice(m_handle, "Nothing Here"), CNCT_ERR_NO_DEVICE);  // a box would hang here
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cnctSetDevice(m_handle, ""), CNCT_ERR_NO_DEVICE);
    EXPECT_EQ(cnctSetDevice(nullptr, "x"), CNCT_ERR_NULL);
    EXPECT_EQ(cnctSetDeviceName(m_handle, std::string(80, 'd').c_str()), CNCT_ERR_TOO_LONG);
}

TEST_F(Connection, ServerSideAndLocalHandlesDoNotSearchDevices) {
    Make(0);
    char module[80] = {};
    EXPECT_EQ(cnctQueryModuleFromDevice(m_handle, "Other Line", module, sizeof module), CNCT_ERR_NOT_CLIENT);
    EXPECT_EQ(cnctShowWindow(m_handle, SW_SHOW), CNCT_ERR_NOT_CLIENT);
    EXPECT_EQ(cnctWaitForCallbackDlg(m_handle), CNCT_OK);
    EXPECT_EQ(cnctSwapOnDisconnect(m_handle), CNCT_ERR_NOT_CLIENT);
}

TEST_F(Connection, DuplicateHasItsOwnDriverInstance) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line B", "LKXWTEST"), CNCT_OK);
    cnctSetSystemName(m_handle, "Main office");
    cnctSetTempDestination(m_handle, "host.example");
    CNCT_HANDLE copy = nullptr;
    ASSERT_EQ(cnctDuplicateHandle(m_handle, &copy), CNCT_OK);
    char text[80] = {};
    cnctQueryDeviceName(copy, text, sizeof text);
    EXPECT_STREQ(text, "Test Line B");
    cnctQuerySystemName(copy, text, sizeof text);
    EXPECT_STREQ(text, "Main office");
    cnctQueryTempDestination(copy, text, sizeof text);
    EXPECT_STREQ(text, "host.example");
    cnctQueryModuleName(copy, text, sizeof text);
    EXPECT_EQ(text, ModuleName()) << "the copy names its driver as the first handle does";
    EXPECT_EQ(m_test.Count("s:Initialize"), 2);
    EXPECT_EQ(cnctDestroyHandle(&copy), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Destroy"), 1);
}

TEST_F(Connection, KeptSettingsCallTheDriverOnlyOnChange) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctClearSystemFile(m_handle);
    EXPECT_EQ(cnctSetCarrierWait(m_handle, 45), CNCT_OK);
    EXPECT_EQ(cnctSetCarrierWait(m_handle, 45), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetCarrierWait 45"), 1);
    EXPECT_NE(cnctCheckSystemFile(m_handle), 0);

    // A refused value is neither stored nor marked.
    cnctClearSystemFile(m_handle);
    m_test.Script().setter_result = 14;
    EXPECT_EQ(cnctSetAttempts(m_handle, 9), 14);
    uint16_t attempts = 1;
    cnctQueryAttempts(m_handle, &attempts);
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0);
}

TEST_F(Connection, DestinationComparesTheWholeText) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    const std::string base(100, 'a');
    EXPECT_EQ(cnctSetDestination(m_handle, base.c_str()), CNCT_OK);
    EXPECT_EQ(cnctSetDestination(m_handle, base.c_str()), CNCT_OK);
    EXPECT_EQ(cnctSetDestination(m_handle, (base + "b").c_str()), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetDestination " + base), 1);
    EXPECT_EQ(m_test.Count("s:UpdateSysFile"), 2);
    EXPECT_EQ(cnctSetDestination(m_handle, std::string(266, 'z').c_str()), CNCT_ERR_TOO_LONG);
    EXPECT_EQ(cnctConnectSpecial(m_handle, 0, std::string(266, 'z').c_str()), CNCT_ERR_TOO_LONG);

    // A driver that leaves the buffer alone when it has no extra commands still gets them.
    EXPECT_EQ(cnctSetXtraCmds(m_handle, "ATM0"), CNCT_OK);
    EXPECT_EQ(cnctSetXtraCmds(m_handle, "ATM0"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetXtraCmds ATM0"), 1);
    uint16_t tone = 7;
    EXPECT_EQ(cnctQueryTonePulse(m_handle, &tone), CNCT_OK);
    EXPECT_EQ(tone, 0);
    EXPECT_EQ(cnctSetTonePulse(m_handle, 0), CNCT_OK);
    EXPECT_EQ(cnctSetTonePulse(m_handle, 1), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetTonePulse 1"), 1);
    EXPECT_EQ(m_test.Count("s:SetTonePulse 0"), 0);
}

TEST_F(Connection, ExtendedDestinationComparesCountryEntries) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctSetTranslation(m_handle, 6);
    auto countries = [](uint32_t second_id) {
        auto* array = new CountryData[3];
        array[0].init("Canada", 6, 1, 2);
        array[1].init("France", 6, 33, second_id);
        return array;
    };
    CountryData* first = countries(7);
    CountryData* same = countries(7);
    CountryData* other = countries(8);
    EXPECT_EQ(cnctSetDestinationEx(m_handle, "5551234", "416", first, 1), CNCT_OK);
    EXPECT_EQ(cnctSetDestinationEx(m_handle, "5551234", "416", same, 1), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetDestinationEx 5551234 416 1"), 1);
    EXPECT_EQ(cnctSetDestinationEx(m_handle, "5551234", "416", other, 1), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetDestinationEx 5551234 416 1"), 2);
    delete[] first;
    delete[] same;
    delete[] other;
}

TEST_F(Connection, TranslationWordsAndManagerValues) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctClearSystemFile(m_handle);
    EXPECT_EQ(cnctSetTranslation(m_handle, 15), CNCT_OK);
    uint32_t flags = 0;
    cnctQueryTranslation(m_handle, &flags);
    EXPECT_EQ(flags, 15u);
    EXPECT_EQ(m_test.Count("s:SetTranslation 15"), 1);
    EXPECT_NE(cnctCheckSystemFile(m_handle), 0);

    EXPECT_EQ(cnctSetTempDestination(m_handle, std::string(80, 't').c_str()), CNCT_ERR_TOO_LONG);
    EXPECT_EQ(cnctSetTempDestination(m_handle, std::string(79, 't').c_str()), CNCT_OK);
    char small[4] = "xyz";
    EXPECT_EQ(cnctQueryTempDestination(m_handle, small, 0), CNCT_OK);
    EXPECT_STREQ(small, "xyz") << "nothing is copied into a buffer of size 0";
    EXPECT_EQ(cnctQueryTempDestination(m_handle, small, sizeof small), CNCT_OK);
    EXPECT_STREQ(small, "ttt");

    cnctClearSystemFile(m_handle);
    EXPECT_EQ(cnctSetSessionOnlyDevice(m_handle, "Test Line A", "LKXWTEST", "3", "4"), CNCT_OK);
    EXPECT_NE(cnctCheckSystemFile(m_handle), 0);
    cnctClearSystemFile(m_handle);
    EXPECT_EQ(cnctSetSessionOnlyDevice(m_handle, "Test Line A", "LKXWTEST", "3", "4"), CNCT_OK);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0);
    EXPECT_EQ(cnctSetSessionOnlyDevice(m_handle, nullptr, nullptr, nullptr, nullptr), CNCT_OK);
    EXPECT_NE(cnctCheckSystemFile(m_handle), 0);
    char device[80] = "x", module[40] = "x";
    cnctQuerySessionOnlyDevice(m_handle, device, module, nullptr, nullptr);
    EXPECT_STREQ(device, "");
    EXPECT_STREQ(module, "");
    EXPECT_EQ(cnctSetSessionOnlyDevice(m_handle, nullptr, std::string(40, 'm').c_str(), nullptr, nullptr),
              CNCT_ERR_TOO_LONG);
}

TEST_F(Connection, LocalConnectGoesStraightToTheDriver) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctSetTranslation(m_handle, 15);
    EXPECT_EQ(cnctConnectSpecial(m_handle, 0, "host"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Connect 0 host"), 1);
    EXPECT_EQ(m_test.Count("s:DestinationDlg"), 0);
    uint16_t status = 0;
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_CONNECTED);
    EXPECT_EQ(cnctSetStartTime(m_handle), CNCT_OK);
    uint32_t seconds = 99;
    EXPECT_EQ(cnctQueryTime(m_handle, &seconds), CNCT_OK);
    EXPECT_LE(seconds, 1u);
    EXPECT_EQ(cnctDisconnect(m_handle, 0), CNCT_OK);
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_IDLE);
    EXPECT_EQ(cnctConnect(m_handle), CNCT_OK) << "the same session connects again";
}

TEST_F(Connection, ConnectionTimeOutsideADayRestartsTheClock) {
    Make();
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    ASSERT_EQ(cnctConnect(m_handle), CNCT_OK);
    const int32_t now = static_cast<int32_t>(time(nullptr));
    for (int32_t start : {now + 600, now - 86400 - 5}) {
        // The start time is set the way the server link sets it.
        uint8_t block[SERVER_BLOCK_SIZE] = {};
        const uint32_t head[2] = {SERVER_CLASS_CONNECTION, 1};
        const uint16_t field[2] = {lk::kFieldStartTime, sizeof start};
        std::memcpy(block, head, sizeof head);
        std::memcpy(block + 8, field, sizeof field);
        std::memcpy(block + 12, &start, sizeof start);
        ASSERT_EQ(cnctCallFunc(m_handle, block), CNCT_OK);
        uint32_t seconds = 99;
        EXPECT_EQ(cnctQueryTime(m_handle, &seconds), CNCT_OK);
        EXPECT_EQ(seconds, 0u) << start - now;
        time_t restarted = 0;
        cnctQueryStartTime(m_handle, &restarted);
        EXPECT_NEAR(static_cast<double>(restarted), static_cast<double>(now), 2.0) << start - now;
    }
}

// ---- Session items --------------------------------------------------------------------------

class SessionItems : public Connection {
protected:
    void Open() {
        ASSERT_EQ(sfInitialize(0, 0, (m_dir / "session.lks").c_str(), &m_context), SFC_OK);
        m_session.settings = m_context;
    }
    void Close() {
        if (m_handle) {
            EXPECT_EQ(cnctDestroyHandle(&m_handle), CNCT_OK);
        }
        sfFlush(m_context);
        sfRelease(m_context);
        m_context = nullptr;
        m_session.settings = nullptr;
    }
    void TearDown() override {
        if (m_context) Close();
        Connection::TearDown();
    }
    bool Has(uint16_t item) {
        uint32_t size = 0;
        return sfGetItem(m_context, item, &size, nullptr) == SFC_OK;
    }

    lktest::TempDir m_dir;
    SF_CONTEXT m_context = nullptr;
};

TEST_F(SessionItems, NewSessionFileReadsNothingAndHasNothingToSave) {
    Open();
    Make();
    EXPECT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    EXPECT_EQ(ModuleName(), "");
    FH_HANDLE history = nullptr;
    EXPECT_EQ(cnctQueryTempDestFH(m_handle, &history), CNCT_OK);
    EXPECT_NE(history, nullptr);
    EXPECT_EQ(fhGetDefaultString(history), nullptr);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0);
}

TEST_F(SessionItems, ItemsAndHistorySurviveTheSessionFile) {
    Open();
    Make();
    ASSERT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctSetSessionOnlyDevice(m_handle, "Test Line B", "LKXWTEST", "third", "fourth");
    cnctSetTranslation(m_handle, 15);
    FH_HANDLE history = nullptr;
    cnctQueryTempDestFH(m_handle, &history);
    fhSetDefaultString(history, "first.example");
    fhSetDefaultString(history, "second.example");
    ASSERT_EQ(cnctWriteSystemFile(m_handle), CNCT_OK);
    EXPECT_TRUE(Has(kCnctTestDriverItem)) << "the driver wrote its items";
    Close();

    Open();
    Make();
    m_test.ClearLog();
    ASSERT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    EXPECT_EQ(ModuleName(), "LKXWTEST.DLL");
    char device[80] = {}, module[40] = {}, third[40] = {}, fourth[40] = {};
    cnctQuerySessionOnlyDevice(m_handle, device, module, third, fourth);
    EXPECT_STREQ(device, "Test Line B");
    EXPECT_STREQ(module, "LKXWTEST");
    EXPECT_STREQ(third, "third");
    EXPECT_STREQ(fourth, "fourth");
    cnctQueryDeviceName(m_handle, device, sizeof device);
    EXPECT_STREQ(device, "Test Line B");
    uint32_t flags = 0;
    cnctQueryTranslation(m_handle, &flags);
    EXPECT_EQ(flags, 15u);
    cnctQueryTempDestFH(m_handle, &history);
    EXPECT_STREQ(fhGetDefaultString(history), "second.example");
    // Opening keeps what the driver corrected while it read its items.
    EXPECT_EQ(m_test.Count("s:ClearSysFile"), 0);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0);
}

TEST_F(SessionItems, SavingWritesOnlyWhatChanged) {
    Open();
    Make();
    ASSERT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0) << "a module change alone is nothing to save";
    EXPECT_EQ(cnctSetCarrierWait(m_handle, 30), CNCT_OK);
    ASSERT_EQ(cnctUpdateSystemFile(m_handle), CNCT_OK);
    EXPECT_TRUE(Has(786));
    EXPECT_TRUE(Has(836));
    for (uint16_t item : {785, 787, 796, 797, 832, 833, 834, 835}) EXPECT_FALSE(Has(item)) << item;
    cnctClearSystemFile(m_handle);
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 0);
    m_test.Script().check_result = 1;
    EXPECT_EQ(cnctCheckSystemFile(m_handle), 1);
}

TEST_F(SessionItems, FailedDriverWriteIsReportedAfterTheRest) {
    Open();
    Make();
    ASSERT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
    cnctSetRetryAfter(m_handle, 12);
    m_test.Script().write_result = 7;
    EXPECT_EQ(cnctUpdateSystemFile(m_handle), CNCT_ERR_SAVE);
    EXPECT_TRUE(Has(787));
}

TEST_F(SessionItems, ForeignModuleInTheSessionFileLoadsNothing) {
    Open();
    const char foreign[] = "..\\bin\\LKUTIL";
    ASSERT_EQ(sfPutItem(m_context, 833, sizeof foreign, foreign), SFC_OK);
    // Stored without a terminator: the field is cut and terminated.
    const std::string device(80, 'D');
    ASSERT_EQ(sfPutItem(m_context, 832, 80, device.data()), SFC_OK);
    Make();
    EXPECT_EQ(cnctReadSystemFile(m_handle), CNCT_OK);
    EXPECT_EQ(ModuleName(), "");
    char read[80] = {};
    cnctQuerySessionOnlyDevice(m_handle, read, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(read), std::string(79, 'D'));
}

// ---- Split sessions -------------------------------------------------------------------------

constexpr UINT_PTR kMuxTimer = 77;
constexpr DWORD kWaitMs = 10000;

// The port server's side of a session, on a thread of its own: a server window that serves
// connection requests on the server-side handle with cnctCallFunc.
class ServerThread {
public:
    ServerThread() {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready) Sleep(5);
    }
    ~ServerThread() { Stop(); }
    void Stop() {
        if (!m_thread.joinable()) return;
        PostMessageA(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    HWND Window() const { return m_window; }
    CNCT_HANDLE Handle() const { return m_handle; }
    CnctTestScript* script = nullptr;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<ServerThread*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        switch (message) {
            case WM_SERVERREQUEST:
                return lk::ServeRequest(lparam, [&](void* data, uint32_t) -> LRESULT {
                    return cnctCallFunc(self->m_handle, data);
                });
            case WM_CLOSE: DestroyWindow(window); return 0;
            case WM_DESTROY: PostQuitMessage(0); return 0;
            default: return DefWindowProcA(window, message, wparam, lparam);
        }
    }
    void Run() {
        m_window = lktest::MakeTestWindow("CnctTestServer", Proc);
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_session.driver_module = GetModuleHandleA("LKXWTEST.dll");
        cnctCreateHandle(&m_handle, &m_session, 0);
        m_ready = true;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        cnctDestroyHandle(&m_handle);
    }

    SESSION_RECORD m_session{};
    CNCT_HANDLE m_handle = nullptr;
    HWND m_window = nullptr;
    std::atomic<bool> m_ready{false};
    std::thread m_thread;
};

// The client's session window and status line, which count what reaches them.
class ClientWindows {
public:
    explicit ClientWindows(SESSION_RECORD* session) : m_session(session) {
        session->session_window = lktest::MakeTestWindow("CnctTestClient", Proc);
        session->status_window = lktest::MakeTestWindow("CnctTestClient", Proc);
        s_self = this;
        TimerMuxCreate(session->session_window, kMuxTimer, &session->timer_mux);
    }
    ~ClientWindows() {
        TimerMuxDestroy(&m_session->timer_mux);
        DestroyWindow(m_session->session_window);
        DestroyWindow(m_session->status_window);
        s_self = nullptr;
    }
    // Pumps messages until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, DWORD limit = kWaitMs) {
        const ULONGLONG start = GetTickCount64();
        while (!done()) {
            if (GetTickCount64() - start > limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        return true;
    }
    std::vector<uint32_t> notices;
    int ticks = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        ClientWindows* self = s_self;
        if (self && message == WM_TIMER && wparam == kMuxTimer) TimerMuxProc(self->m_session->timer_mux);
        if (self && message == WM_NOTIFYCLIENT)
            self->notices.push_back(static_cast<uint32_t>(static_cast<uint64_t>(lparam) >> 16 & 0xFFFF));
        if (self && message == CNCT_STATUS_LINE_MESSAGE && window == self->m_session->status_window)
            ++self->ticks;
        return DefWindowProcA(window, message, wparam, lparam);
    }
    static inline ClientWindows* s_self = nullptr;
    SESSION_RECORD* m_session;
};

class SplitSession : public Connection {
protected:
    void SetUp() override {
        Connection::SetUp();
        m_session.client_session = 1;
        ASSERT_TRUE(lk::CreateServerLink(&m_link, &m_session, m_server.Window()));
        m_session.server_link = &m_link;
        Make(1);
    }
    void TearDown() override {
        Connection::TearDown();
        m_server.Stop();
        lk::DestroyServerLink(&m_link);
    }
    void Launch() {
        ASSERT_EQ(cnctSetDeviceModule(m_handle, "Test Line A", "LKXWTEST"), CNCT_OK);
        ASSERT_EQ(cnctLaunchWudge(m_handle), CNCT_OK);
    }

    ServerThread m_server;
    SERVER_LINK m_link{};
    ClientWindows m_windows{&m_session};
};

TEST_F(SplitSession, ConnectRunsInTheServerCopyWithTicksEverySecond) {
    Launch();
    // The server copy bound its own instance of the driver for the same device.
    EXPECT_EQ(m_test.Count("s:SetDeviceName Test Line A"), 1);
    ASSERT_EQ(cnctSetDestination(m_handle, "far.example"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:SetDestination far.example"), 0) << "set in the client, pushed to the server";
    // Bits 0 and 3 of the first word and bit 2 of the second become dialing options.
    cnctSetTranslation(m_handle, 13);
    EXPECT_EQ(cnctConnect(m_handle), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Connect 0x580 far.example") + m_test.Count("s:Connect 0x580 (none)"), 1)
        << ::testing::PrintToString(m_test.Log());
    EXPECT_EQ(m_test.Count("c:DestinationDlg"), 0);
    EXPECT_TRUE(m_windows.PumpUntil([&] { return m_windows.ticks >= 2; }, 5000));
    EXPECT_EQ(std::count(m_windows.notices.begin(), m_windows.notices.end(), NC_CONNECT_STARTED), 1);
    uint16_t status = 0;
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_CONNECTED);
    char destination[80] = {};
    EXPECT_EQ(cnctQueryDestination(m_handle, destination, sizeof destination), CNCT_OK);
    EXPECT_STREQ(destination, "far.example");
    EXPECT_EQ(cnctSetStartTime(m_handle), CNCT_OK);
    time_t start = 0;
    EXPECT_EQ(cnctQueryStartTime(m_handle, &start), CNCT_OK);
    EXPECT_NEAR(static_cast<double>(start), static_cast<double>(time(nullptr)), 2.0);

    EXPECT_EQ(cnctCloseSession(m_handle), CNCT_OK);
    const int ticks = m_windows.ticks;
    m_windows.PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(m_windows.ticks, ticks) << "closing the session stops the status line";

    m_server.Stop();
    EXPECT_EQ(cnctDisconnect(m_handle, 0), SERVER_RESULT_NO_BLOCK);
}

TEST_F(SplitSession, ConnectThatFindsNoRequestBlockStartsNothing) {
    Launch();
    m_session.server_link = nullptr;  // every request finds no block
    EXPECT_EQ(cnctConnectSpecial(m_handle, CNCT_CONNECT_ANSWER, nullptr), SERVER_RESULT_NO_BLOCK);
    m_windows.PumpUntil([] { return false; }, 1500);
    m_session.server_link = &m_link;
    EXPECT_EQ(std::count(m_windows.notices.begin(), m_windows.notices.end(), NC_CONNECT_STARTED), 0);
    EXPECT_EQ(m_windows.ticks, 0) << "no status line for a connect that never went out";
    EXPECT_EQ(m_test.Count("s:Connect 0x8 (none)"), 0);
}

TEST_F(SplitSession, DestinationDialogRunsInTheClientWhenNothingIsKnown) {
    Launch();
    m_test.Script().dialog_result = 1;
    EXPECT_EQ(cnctConnect(m_handle), CNCT_ERR_CANCELLED);
    EXPECT_EQ(m_test.Count("c:DestinationDlg"), 1);
    // Answer mode and a caller's destination ask nothing.
    EXPECT_EQ(cnctConnectSpecial(m_handle, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    EXPECT_EQ(m_test.Count("c:DestinationDlg"), 1);
    uint16_t status = 0;
    cnctQueryStatus(m_handle, &status);
    EXPECT_EQ(status, CNCT_STATUS_ANSWER_WAIT);
    // A driver that needs no destination connects without one.
    cnctDisconnect(m_handle, 0);
    m_test.Script().destination_result = CNCT_NO_DESTINATION;
    EXPECT_EQ(cnctConnect(m_handle), CNCT_OK);
    EXPECT_EQ(m_test.Count("c:DestinationDlg"), 1);
}

TEST_F(SplitSession, ConnectWindowBlockThatNoDriverTakesIsFreed) {
    Launch();
    lk::SharedBlock block = lk::SharedBlock::Create(sizeof(CnctDlgMsgBlock));
    ASSERT_TRUE(block);
    const uint32_t token = block.GiveTo(m_session.session_window);
    ASSERT_NE(token, 0u);
    EXPECT_EQ(cnctProcessCnctDlgMsg(m_handle, token), CNCT_OK);
    EXPECT_FALSE(lk::SharedBlock::Adopt(token)) << "the handle given to the manager is closed";
    EXPECT_EQ(cnctShowWindow(m_handle, SW_SHOW), CNCT_OK);
}

TEST_F(SplitSession, UnlaunchedClientRefusesToConnect) {
    uint16_t status = 9;
    EXPECT_EQ(cnctQueryStatus(m_handle, &status), CNCT_OK);
    EXPECT_EQ(status, CNCT_STATUS_IDLE);
    EXPECT_EQ(cnctConnect(m_handle), CNCT_ERR_CONNECT);
    EXPECT_EQ(cnctDisconnect(m_handle, 0), CNCT_ERR_CONNECT);
    // Without a driver the window request gets the built-in answer, while the callback dialogs
    // want an instance.
    EXPECT_EQ(cnctShowWindow(m_handle, SW_SHOW), CNCT_OK);
    EXPECT_EQ(cnctWaitForCallbackDlg(m_handle), CNCT_ERR_ARGUMENT);
}

TEST_F(SplitSession, ForgedFieldRequestIsRefused) {
    Launch();
    auto* block = static_cast<uint8_t*>(serverGetRequestBlock(&m_link));
    ASSERT_NE(block, nullptr);
    const uint32_t head[2] = {SERVER_CLASS_CONNECTION, 0};
    std::memcpy(block, head, sizeof head);
    const uint16_t where[2] = {0, 8};  // the session pointer is no field that travels
    std::memcpy(block + 8, where, sizeof where);
    EXPECT_EQ(serverRPC(&m_link, block, 12, 0), 10);
    serverReleaseRequestBlock(&m_link, block);
}

// Two client sessions of the program on one port, both served by one server thread each.
class Bump : public ::testing::Test {
protected:
    struct Side {
        ServerThread server;
        SERVER_LINK link{};
        SESSION_RECORD session{};
        CNCT_HANDLE handle = nullptr;
        COM_HANDLE com = nullptr;
    };
    void SetUp() override {
        m_sessions = ListCreateList();
        for (Side* side : {&m_waiting, &m_calling}) {
            side->session.client_session = 1;
            side->session.driver_module = m_test.Module();
            ASSERT_TRUE(lk::CreateServerLink(&side->link, &side->session, side->server.Window()));
            side->session.server_link = &side->link;
            ASSERT_EQ(ComCreateHandle(nullptr, 0, &side->com), 0);
            ASSERT_EQ(ComSetPortName(side->com, "COM7"), 0);
            side->session.com_handle = side->com;
            ASSERT_EQ(cnctCreateHandle(&side->handle, &side->session, 1), CNCT_OK);
            side->session.cnct_handle = side->handle;
            ASSERT_EQ(cnctSetDeviceModule(side->handle, "Test Line A", "LKXWTEST"), CNCT_OK);
            ASSERT_EQ(cnctLaunchWudge(side->handle), CNCT_OK);
            SESSION_RECORD* pointer = &side->session;
            ListAddItem(m_sessions, LIST_LAST, &pointer, sizeof pointer, nullptr);
            cnctSetSessionList(side->handle, m_sessions);
        }
    }
    void TearDown() override {
        for (Side* side : {&m_waiting, &m_calling}) {
            cnctDestroyHandle(&side->handle);
            side->server.Stop();
            ComDestroyHandle(&side->com);
            lk::DestroyServerLink(&side->link);
        }
        ListDestroyList(m_sessions);
    }
    static uint16_t Status(Side& side) {
        uint16_t status = 99;
        cnctQueryStatus(side.handle, &status);
        return status;
    }

    ScriptedDriver m_test{"LKXWTEST.dll"};
    LIST_HANDLE m_sessions = nullptr;
    Side m_waiting;
    Side m_calling;
};

TEST_F(Bump, WaitingSessionGivesWayAndIsResumed) {
    ASSERT_EQ(cnctConnectSpecial(m_waiting.handle, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    ASSERT_EQ(Status(m_waiting), CNCT_STATUS_ANSWER_WAIT);
    m_test.Script().port_held = 1;
    EXPECT_EQ(cnctConnectSpecial(m_calling.handle, 0, "peer"), CNCT_OK);
    EXPECT_EQ(Status(m_waiting), CNCT_STATUS_ANSWER_SUSPENDED);
    EXPECT_EQ(Status(m_calling), CNCT_STATUS_CONNECTED);
    EXPECT_EQ(m_test.Count("s:Disconnect 2"), 1);

    EXPECT_EQ(cnctDisconnect(m_calling.handle, 0), CNCT_OK);
    EXPECT_EQ(cnctSwapOnDisconnect(m_calling.handle), CNCT_OK);
    EXPECT_EQ(Status(m_waiting), CNCT_STATUS_ANSWER_WAIT);
    EXPECT_EQ(cnctSwapOnDisconnect(m_calling.handle), CNCT_OK) << "nothing more to resume";
}

TEST_F(Bump, PortHeldByAConnectedSessionIsNotTaken) {
    ASSERT_EQ(cnctConnectSpecial(m_waiting.handle, 0, "busy"), CNCT_OK);
    m_test.Script().port_held = 100;
    m_calling.session.report_mode = 0;
    EXPECT_EQ(cnctConnectSpecial(m_calling.handle, 0, "peer"), CNCT_ERR_CONNECT);
    EXPECT_EQ(Status(m_waiting), CNCT_STATUS_CONNECTED);
    // One request, and no retry without a bump or a fax manager that let go.
    EXPECT_EQ(m_test.Count("s:Connect 0 peer"), 1);
    EXPECT_EQ(m_test.Script().port_held, 99);
}

}  // namespace

namespace {

// ---- Country entries and the connect-mode dialog --------------------------------------------

TEST(CountryEntries, NamesCodesAndComparison) {
    CountryData canada;
    EXPECT_FALSE(canada.isValid());
    canada.init("Canada and more", 6, 1, 2);
    EXPECT_STREQ(canada.getName(), "Canada (1)");
    EXPECT_EQ(canada.getCode(), 1u);
    EXPECT_EQ(canada.getId(), 2u);
    EXPECT_TRUE(canada.isValid());

    CountryData germany(49);
    EXPECT_STREQ(germany.getName(), "49");
    EXPECT_EQ(germany.getId(), 0u);
    germany.init(33);
    EXPECT_STREQ(germany.getName(), "33");
    EXPECT_EQ(germany.getId(), 0u);

    CountryData a, b, c, unnamed, other_unnamed;
    a.init("United Kingdom", 14, 44, 7);
    b.init("UK", 2, 44, 7);
    c.init("UK", 2, 44, 8);
    EXPECT_EQ(a != b, 0) << "names do not count";
    EXPECT_EQ(a != c, 1);
    EXPECT_EQ(a != unnamed, 1);
    EXPECT_EQ(unnamed != other_unnamed, 0);

    // A length near 2^32 is bounded by the name itself rather than sized (or wrapped) as asked.
    CountryData huge;
    huge.init("France", 0xFFFFFFF0ul, 33, 3);
    ASSERT_NE(huge.getName(), nullptr);
    EXPECT_STREQ(huge.getName(), "France (33)");
    EXPECT_EQ(_msize(const_cast<char*>(huge.getName())), std::strlen("France (33)") + 1);
    huge.init("Fr", 0xFFFFul, 33, 3);
    EXPECT_EQ(_msize(const_cast<char*>(huge.getName())), 0xFFFFu + 2 + 4)
        << "ordinary lengths are sized as asked";

    // Arrays made here are freed by the library and the other way round: one heap for all.
    auto* array = new CountryData[2];
    array[0].init("Norway", 6, 47, 1);
    delete[] array;
}

// Runs the connect-mode dialog, checks the radio button |radio| (0: leaves the dialog's own
// choice) and presses |button|.
INT_PTR RunConnectMode(int* choice, int radio, int button) {
    Watcher watcher([&](const Shown& s) {
        if (radio) CheckRadioButton(s.dialog, CNCT_IDC_MODE_CALLBACK, CNCT_IDC_MODE_ANSWER, radio);
        return button;
    });
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100), nullptr, cnctConnectSpecialDlg,
                           reinterpret_cast<LPARAM>(choice));
}

TEST(ConnectModeDialog, ChoiceComesFromTheCheckedButton) {
    struct Case {
        int radio;
        int button;
        INT_PTR result;
        int choice;
    };
    const Case cases[] = {
        {0, IDOK, 0, 2},                       // opens on the normal connect
        {CNCT_IDC_MODE_ANSWER, IDOK, 0, 1},    // answer mode
        {CNCT_IDC_MODE_CALLBACK, IDOK, 0, 4},  // wait for a call back
        {CNCT_IDC_MODE_ANSWER, IDCANCEL, CNCT_ERR_CANCELLED, 0},
    };
    for (const Case& c : cases) {
        int choice = -1;
        EXPECT_EQ(RunConnectMode(&choice, c.radio, c.button), c.result) << c.radio << " " << c.button;
        EXPECT_EQ(choice, c.choice) << c.radio << " " << c.button;
    }
}

// What the connect-mode dialog tells the host's help frame.
std::vector<std::pair<UINT, LPARAM>> g_frame_messages;

LRESULT CALLBACK HelpFrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == 1426 || message == WM_HELP) {
        g_frame_messages.emplace_back(message, lparam);
        EXPECT_EQ(wparam, 0u);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(ConnectModeDialog, TellsTheHelpFrameWhenItOpensAndOnHelp) {
    const HWND frame =
        lktest::MakeTestWindow("ConnectModeHelpFrame", HelpFrameProc, WS_OVERLAPPEDWINDOW, 200, 100);
    ASSERT_TRUE(frame);
    g_frame_messages.clear();
    int choice = -1;
    {
        Watcher watcher([&](const Shown& s) {
            PostMessageA(s.dialog, WM_COMMAND, CNCT_IDC_HELP, 0);
            return IDOK;
        });
        EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(100), frame,
                                  cnctConnectSpecialDlg, reinterpret_cast<LPARAM>(&choice)),
                  0);
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    const std::vector<std::pair<UINT, LPARAM>> expected = {{1426u, 53264},
                                                           {static_cast<UINT>(WM_HELP), 53264}};
    EXPECT_EQ(g_frame_messages, expected);
    DestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(Bump, RetryAfterABumpIsMadeOnce) {
    ASSERT_EQ(cnctConnectSpecial(m_waiting.handle, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    m_test.Script().port_held = 5;
    EXPECT_EQ(cnctConnectSpecial(m_calling.handle, 0, "peer"), CNCT_ERR_CONNECT);
    EXPECT_EQ(m_test.Count("s:Connect 0 peer"), 2) << "the first request and one retry after the bump";
    EXPECT_EQ(m_test.Count("s:Disconnect 2"), 1);
    EXPECT_EQ(Status(m_waiting), CNCT_STATUS_ANSWER_SUSPENDED) << "resumed only by the swap";
}

}  // namespace

namespace {

using FaxManager = lktest::FaxManagerProcess;

TEST_F(Bump, FaxManagerThatLetsGoGetsOneRetry) {
    FaxManager fax("ACTIVE", "IDLE");
    ASSERT_TRUE(fax.Ready());
    m_test.Script().port_held = 1;
    EXPECT_EQ(cnctConnectSpecial(m_calling.handle, 0, "peer"), CNCT_OK);
    EXPECT_EQ(m_test.Count("s:Connect 0 peer"), 2);
    EXPECT_EQ(Status(m_calling), CNCT_STATUS_CONNECTED);
}

TEST_F(Bump, BusyFaxManagerIsNamedInTheMessage) {
    FaxManager fax("BUSY", "BUSY");
    ASSERT_TRUE(fax.Ready());
    m_test.Script().port_held = 100;
    m_calling.session.report_mode = 1;
    std::string text;
    {
        Watcher watcher([&](const Shown& s) {
            char buffer[300] = {};
            GetDlgItemTextA(s.dialog, kMessageTextId, buffer, sizeof buffer);
            text = buffer;
            return IDOK;
        });
        EXPECT_EQ(cnctConnectSpecial(m_calling.handle, 0, "peer"), CNCT_ERR_CONNECT);
    }
    EXPECT_EQ(text.rfind("Cannot open 'COM7'.  Telvio TAV may be initializing the modem", 0), 0u) << text;
    EXPECT_EQ(m_test.Count("s:Connect 0 peer"), 1);
}

}  // namespace
