// Modem records in the settings store, and the data init strings from the system's modem class keys.
#include <cstring>
#include <string>

#include "dial_rules.h"
#include "lkmutili_telephony.h"
#include "telephony_internal.h"

using namespace lkmutili::settings;

namespace {

enum : WORD {
    kModemsTable = 25149,
    kItemModemCount = 25150,
    kItemNextModemID = 25152,
    kModemTable = 25131,
    kItemName = 25132,
    kItemComPort = 25133,
    kItemSpeakerVolume = 25134,
    kItemSpeakerMode = 25136,
    kItemPermID = 25151,
    kItemModemTag = 25154,
    kItemCID = 25155,
    kItemUseTapi = 25156,
    kItemTapiPort = 25160,
    kItemDeviceType = 25173,
    kItemCurrentMediaMode = 25214,
    kItemCallDiscrimination = 25215,
    kItemConfigured = 25218,
    kItemWaitForModemXon = 25221,
    kItemFaxClassSupport = 25222,
    kItemFlowControlHard = 25223,
    kItemFlowControlSoft = 25224,
};

// The items of one fax parameter group; the fax and the cellular fax group differ only in these.
struct FaxItems {
    WORD capable, init1, init2, init3, init4, flowOnlyInit, reset, ecmSend, ecmReceive, use2D, maxTx, minTx,
        maxRx, minRx, maxSpeed, minSpeed, faxClass, useHardwareFlow, initDte, dte;
};
constexpr FaxItems kFaxItems = {25157, 25192, 25193, 25194, 25195, 25216, 25138, 25139, 25140, 25141,
                                25142, 25143, 25161, 25162, 25144, 25145, 25146, 25147, 25148, 25219};
constexpr FaxItems kCellItems = {25196, 25197, 25198, 25199, 25200, 25217, 25201, 25202, 25203, 25204,
                                 25205, 25206, 25207, 25208, 25209, 25210, 25211, 25212, 25213, 25220};

enum : WORD {
    kItemVoiceCapable = 25159,
    kItemVoiceModemType = 25174,
    kItemVoiceSamplesPerSecCaps = 25175,
    kItemVoiceBitsPerSampleCaps = 25176,
    kItemVoiceCompressionModeCaps = 25177,
    kItemVoiceFlowControlInit = 25178,
    kItemVoiceFlowControlCaps = 25179,
    kItemVoiceResetString = 25180,
    kItemVoiceSpeakerPhoneCaps = 25181,
    kItemVoiceBitsPerSample = 25182,
    kItemVoiceSamplesPerSec = 25183,
    kItemVoiceCompressionMode = 25184,
    kItemDataCapable = 25158,
    kItemDataInit1 = 25165,
    kItemDataInit2 = 25166,
    kItemDataInit3 = 25167,
    kItemDataInit4 = 25168,
    kItemDataUseHardwareFlow = 25169,
    kItemDataClass = 25172,
    kItemDataInitDte = 25185,
};

void ReadFaxGroup(const char* cat, const FaxItems& items, CFaxParameters& fax) {
    GetText(kModemTable, items.init1, cat, fax.InitString1);
    GetText(kModemTable, items.init2, cat, fax.InitString2);
    GetText(kModemTable, items.init3, cat, fax.InitString3);
    GetText(kModemTable, items.init4, cat, fax.InitString4);
    GetText(kModemTable, items.flowOnlyInit, cat, fax.FlowOnlyInit);
    GetText(kModemTable, items.reset, cat, fax.ResetString);
    fax.ECMSend = GetBool(kModemTable, items.ecmSend, cat, fax.ECMSend);
    fax.ECMReceive = GetBool(kModemTable, items.ecmReceive, cat, fax.ECMReceive);
    fax.Use2D = GetBool(kModemTable, items.use2D, cat, fax.Use2D);
    fax.MaxTxSupportSpeed = GetShort(kModemTable, items.maxTx, cat, fax.MaxTxSupportSpeed);
    fax.MinTxSupportSpeed = GetShort(kModemTable, items.minTx, cat, fax.MinTxSupportSpeed);
    fax.MaxRxSupportSpeed = GetShort(kModemTable, items.maxRx, cat, fax.MaxRxSupportSpeed);
    fax.MinRxSupportSpeed = GetShort(kModemTable, items.minRx, cat, fax.MinRxSupportSpeed);
    fax.MaxSpeed = GetShort(kModemTable, items.maxSpeed, cat, fax.MaxSpeed);
    fax.MinSpeed = GetShort(kModemTable, items.minSpeed, cat, fax.MinSpeed);
    fax.Class = GetShort(kModemTable, items.faxClass, cat, fax.Class);
    fax.UseHardwareFlowControl = GetBool(kModemTable, items.useHardwareFlow, cat, fax.UseHardwareFlowControl);
    fax.InitDTESpeed = GetShort(kModemTable, items.initDte, cat, fax.InitDTESpeed);
    fax.DTESpeed = GetShort(kModemTable, items.dte, cat, fax.DTESpeed);
    fax.WaitForModemXon = GetChar(kModemTable, kItemWaitForModemXon, cat, fax.WaitForModemXon);
    fax.ClassSupport = static_cast<unsigned long>(
        GetLong(kModemTable, kItemFaxClassSupport, cat, static_cast<long>(fax.ClassSupport)));
}

// The shared items are written from the fax group only.
void WriteFaxGroup(const char* cat, const FaxItems& items, const CFaxParameters& fax, bool withShared) {
    PutText(kModemTable, items.init1, cat, fax.InitString1);
    PutText(kModemTable, items.init2, cat, fax.InitString2);
    PutText(kModemTable, items.init3, cat, fax.InitString3);
    PutText(kModemTable, items.init4, cat, fax.InitString4);
    PutText(kModemTable, items.flowOnlyInit, cat, fax.FlowOnlyInit);
    PutText(kModemTable, items.reset, cat, fax.ResetString);
    PutBool(kModemTable, items.ecmSend, cat, fax.ECMSend);
    PutBool(kModemTable, items.ecmReceive, cat, fax.ECMReceive);
    PutBool(kModemTable, items.use2D, cat, fax.Use2D);
    PutShort(kModemTable, items.maxTx, cat, fax.MaxTxSupportSpeed);
    PutShort(kModemTable, items.minTx, cat, fax.MinTxSupportSpeed);
    PutShort(kModemTable, items.maxRx, cat, fax.MaxRxSupportSpeed);
    PutShort(kModemTable, items.minRx, cat, fax.MinRxSupportSpeed);
    PutShort(kModemTable, items.maxSpeed, cat, fax.MaxSpeed);
    PutShort(kModemTable, items.minSpeed, cat, fax.MinSpeed);
    PutShort(kModemTable, items.faxClass, cat, fax.Class);
    PutBool(kModemTable, items.useHardwareFlow, cat, fax.UseHardwareFlowControl);
    PutShort(kModemTable, items.initDte, cat, fax.InitDTESpeed);
    PutShort(kModemTable, items.dte, cat, fax.DTESpeed);
    if (!withShared) return;
    PutChar(kModemTable, kItemWaitForModemXon, cat, fax.WaitForModemXon);
    PutLong(kModemTable, kItemFaxClassSupport, cat, static_cast<long>(fax.ClassSupport));
}

bool EqualsNoCase(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

// ---- the system's modem class keys ----------------------------------------------------------

constexpr const char* kModemClassKey = "System\\CurrentControlSet\\Services\\Class\\Modem";
constexpr DWORD kIdValueLimit = 256;
constexpr DWORD kIdMinimumLength = 4;
constexpr DWORD kKeyNameLimit = 260;
constexpr DWORD kInitValueLimit = 255;
// Room for the "E1V1" the first command gets and the "AT" that may be put in front of it.
constexpr size_t kInitWorkSize = kInitValueLimit + 1 + 4 + 2;

class RegKey {
public:
    RegKey() = default;
    ~RegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    bool Open(HKEY parent, const char* path) {
        return RegOpenKeyExA(parent, path, 0, KEY_READ, &m_key) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }
    HKEY Release() {
        HKEY key = m_key;
        m_key = nullptr;
        return key;
    }
    void Adopt(HKEY key) {
        if (m_key) RegCloseKey(m_key);
        m_key = key;
    }

    // A zero-ended copy of a string value, cut to limit characters; nothing when it cannot be read.
    bool ReadText(const char* name, char* out, DWORD limit) const {
        DWORD type = 0, size = limit;
        std::memset(out, 0, limit + 1);
        const LONG rc = RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
        out[limit] = '\0';
        return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
    }

private:
    HKEY m_key = nullptr;
};

// The class key whose "ID" names this TAPI port, found among all the class key's subkeys.
bool OpenModemClassKey(long tapiPort, RegKey& found) {
    RegKey root;
    if (!root.Open(HKEY_LOCAL_MACHINE, kModemClassKey)) return false;
    for (DWORD index = 0;; ++index) {
        char name[kKeyNameLimit + 1] = {};
        DWORD nameLength = kKeyNameLimit;
        if (RegEnumKeyExA(root.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return false;
        RegKey candidate;
        if (!candidate.Open(root.Get(), name)) continue;
        BYTE id[kIdValueLimit] = {};
        DWORD type = 0, size = sizeof id;
        if (RegQueryValueExA(candidate.Get(), "ID", nullptr, &type, id, &size) != ERROR_SUCCESS ||
            size < kIdMinimumLength)
            continue;
        const unsigned port = static_cast<unsigned>(id[0]) | (static_cast<unsigned>(id[1]) << 8);
        if (port == (static_cast<unsigned long>(tapiPort) & 0xFFFFu)) {
            found.Adopt(candidate.Release());
            return true;
        }
    }
}

}  // namespace

void CModemData::AddStringToDataStrings(char* text) {
    if (!text) return;
    const std::string edited = lkmutili::EditInitCommand(text);
    std::memcpy(text, edited.c_str(), edited.size() + 1);
    if (!lkmutili::IsStoredInitCommand(edited)) return;
    DString* const strings[] = {&Data.InitString1, &Data.InitString2, &Data.InitString3, &Data.InitString4};
    const long slot = DataStringCount < 0 ? 0 : (DataStringCount > 3 ? 3 : DataStringCount);
    *strings[slot] = edited.c_str();
    DataStringCount = DataStringCount + 1;
}

int CModemData::RestoreDataStringsFromRegistry() {
    RegKey classKey;
    if (!OpenModemClassKey(TapiPort, classKey)) return 0;
    Data.InitString1.Empty();
    Data.InitString2.Empty();
    Data.InitString3.Empty();
    Data.InitString4.Empty();
    DataStringCount = 0;

    RegKey init;
    if (!init.Open(classKey.Get(), "Init")) return 1;
    bool firstCommand = true;
    for (int j = 1;; ++j) {
        char work[kInitWorkSize] = {};
        if (!init.ReadText(std::to_string(j).c_str(), work, kInitValueLimit)) break;
        Data.Capable = 1;
        if (EqualsNoCase(work, "AT") || EqualsNoCase(work, "AT<cr>")) continue;
        if (firstCommand) {
            if (char* cr = std::strstr(work, "<cr>")) *cr = '\0';
            std::strcat(work, "E1V1");
            firstCommand = false;
        }
        AddStringToDataStrings(work);
    }

    RegKey settings;
    if (!settings.Open(classKey.Get(), "Settings")) return 1;
    char work[kInitWorkSize] = {};
    if (settings.ReadText("FlowControl_Hard", work, kInitValueLimit)) {
        AddStringToDataStrings(work);
        Data.UseHardwareFlowControl = 1;
    } else if (settings.ReadText("FlowControl_Soft", work, kInitValueLimit)) {
        AddStringToDataStrings(work);
        Data.UseHardwareFlowControl = 0;
    }
    return 1;
}

extern "C" {

long __stdcall duGetModemCount() {
    return GetListNumber(kModemsTable, kItemModemCount, 0);
}

BOOL __stdcall duSetModemCount(long count) {
    return PutListNumber(kModemsTable, kItemModemCount, count);
}

long __stdcall duGetNextModemID() {
    return GetListNumber(kModemsTable, kItemNextModemID, 1);
}

BOOL __stdcall duSetNextModemID(long id) {
    return PutListNumber(kModemsTable, kItemNextModemID, id);
}

BOOL __stdcall duReadModem(long n, CModemData* modem) {
    if (!modem) return FALSE;
    duRegisterTelephonyTables();
    if (n < 0 || n >= duGetModemCount()) return FALSE;
    auto& m = *modem;
    m.PrevKey = n;
    const Cat cat(n);
    m.Configured = GetBool(kModemTable, kItemConfigured, cat, m.Configured);
    GetText(kModemTable, kItemName, cat, m.Name);
    m.PermID = GetLong(kModemTable, kItemPermID, cat, m.PermID);
    GetText(kModemTable, kItemModemTag, cat, m.ModemTag);
    GetText(kModemTable, kItemComPort, cat, m.ComPort);
    m.SpeakerVolume = GetInt(kModemTable, kItemSpeakerVolume, cat, m.SpeakerVolume);
    m.SpeakerMode = GetInt(kModemTable, kItemSpeakerMode, cat, m.SpeakerMode);
    m.CID = GetChar(kModemTable, kItemCID, cat, m.CID);
    m.SetDevType(static_cast<unsigned short>(
        GetShort(kModemTable, kItemDeviceType, cat, static_cast<short>(m.DeviceType))));
    m.CallDiscriminationSupport =
        GetChar(kModemTable, kItemCallDiscrimination, cat, m.CallDiscriminationSupport);
    m.TapiPort = GetLong(kModemTable, kItemTapiPort, cat, m.TapiPort);
    GetText(kModemTable, kItemFlowControlHard, cat, m.FlowControl_Hard);
    GetText(kModemTable, kItemFlowControlSoft, cat, m.FlowControl_Soft);

    m.Fax.Capable = GetBool(kModemTable, kFaxItems.capable, cat, m.Fax.Capable);
    if (m.Fax.Capable) ReadFaxGroup(cat, kFaxItems, m.Fax);
    m.Cell.Capable = GetBool(kModemTable, kCellItems.capable, cat, m.Cell.Capable);
    if (m.Cell.Capable) ReadFaxGroup(cat, kCellItems, m.Cell);

    auto& v = m.Voice;
    v.Capable = GetBool(kModemTable, kItemVoiceCapable, cat, v.Capable);
    if (v.Capable) {
        v.ModemType = GetChar(kModemTable, kItemVoiceModemType, cat, v.ModemType);
        v.SamplesPerSecCaps = GetShort(kModemTable, kItemVoiceSamplesPerSecCaps, cat, v.SamplesPerSecCaps);
        v.BitsPerSampleCaps = GetShort(kModemTable, kItemVoiceBitsPerSampleCaps, cat, v.BitsPerSampleCaps);
        v.CompressionModeCaps =
            GetShort(kModemTable, kItemVoiceCompressionModeCaps, cat, v.CompressionModeCaps);
        GetText(kModemTable, kItemVoiceFlowControlInit, cat, v.FlowControlInit);
        v.FlowControlCaps = GetChar(kModemTable, kItemVoiceFlowControlCaps, cat, v.FlowControlCaps);
        GetText(kModemTable, kItemVoiceResetString, cat, v.ResetString);
        v.SpeakerPhoneCaps = GetLong(kModemTable, kItemVoiceSpeakerPhoneCaps, cat, v.SpeakerPhoneCaps);
        v.SamplesPerSec = GetShort(kModemTable, kItemVoiceSamplesPerSec, cat, v.SamplesPerSec);
        v.BitsPerSample = GetShort(kModemTable, kItemVoiceBitsPerSample, cat, v.BitsPerSample);
        v.CompressionMode = GetShort(kModemTable, kItemVoiceCompressionMode, cat, v.CompressionMode);
    }

    auto& d = m.Data;
    d.Capable = GetBool(kModemTable, kItemDataCapable, cat, d.Capable);
    if (d.Capable) {
        GetText(kModemTable, kItemDataInit1, cat, d.InitString1);
        GetText(kModemTable, kItemDataInit2, cat, d.InitString2);
        GetText(kModemTable, kItemDataInit3, cat, d.InitString3);
        GetText(kModemTable, kItemDataInit4, cat, d.InitString4);
        d.UseHardwareFlowControl =
            GetBool(kModemTable, kItemDataUseHardwareFlow, cat, d.UseHardwareFlowControl);
        d.InitDTE = GetShort(kModemTable, kItemDataInitDte, cat, d.InitDTE);
        d.DataClass = GetLong(kModemTable, kItemDataClass, cat, d.DataClass);
    }
    m.CurrentMediaMode = GetInt(kModemTable, kItemCurrentMediaMode, cat, m.CurrentMediaMode);
    return TRUE;
}

void __stdcall duWriteModem(long n, CModemData* modem) {
    if (!modem) return;
    duRegisterTelephonyTables();
    auto& m = *modem;
    m.PrevKey = n;
    const Cat cat(n);
    PutBool(kModemTable, kItemConfigured, cat, m.Configured);
    PutText(kModemTable, kItemName, cat, m.Name);
    PutLong(kModemTable, kItemPermID, cat, m.PermID);
    PutText(kModemTable, kItemModemTag, cat, m.ModemTag);
    PutText(kModemTable, kItemComPort, cat, m.ComPort);
    PutInt(kModemTable, kItemSpeakerVolume, cat, m.SpeakerVolume);
    PutInt(kModemTable, kItemSpeakerMode, cat, m.SpeakerMode);
    PutChar(kModemTable, kItemCID, cat, m.CID);
    PutShort(kModemTable, kItemDeviceType, cat, static_cast<short>(m.DeviceType));
    PutChar(kModemTable, kItemCallDiscrimination, cat, m.CallDiscriminationSupport);
    const bool tapiPort = m.DeviceType == kModemDeviceTapi && EqualsNoCase(m.ComPort, "TAPI");
    PutBool(kModemTable, kItemUseTapi, cat, tapiPort ? 1 : 0);
    PutLong(kModemTable, kItemTapiPort, cat, m.TapiPort);
    PutText(kModemTable, kItemFlowControlHard, cat, m.FlowControl_Hard);
    PutText(kModemTable, kItemFlowControlSoft, cat, m.FlowControl_Soft);

    PutBool(kModemTable, kFaxItems.capable, cat, m.Fax.Capable);
    if (m.Fax.Capable) WriteFaxGroup(cat, kFaxItems, m.Fax, true);
    PutBool(kModemTable, kCellItems.capable, cat, m.Cell.Capable);
    if (m.Cell.Capable) WriteFaxGroup(cat, kCellItems, m.Cell, false);

    const auto& v = m.Voice;
    PutBool(kModemTable, kItemVoiceCapable, cat, v.Capable);
    if (v.Capable) {
        PutChar(kModemTable, kItemVoiceModemType, cat, v.ModemType);
        PutShort(kModemTable, kItemVoiceSamplesPerSecCaps, cat, v.SamplesPerSecCaps);
        PutShort(kModemTable, kItemVoiceBitsPerSampleCaps, cat, v.BitsPerSampleCaps);
        PutShort(kModemTable, kItemVoiceCompressionModeCaps, cat, v.CompressionModeCaps);
        PutText(kModemTable, kItemVoiceFlowControlInit, cat, v.FlowControlInit);
        PutChar(kModemTable, kItemVoiceFlowControlCaps, cat, v.FlowControlCaps);
        PutText(kModemTable, kItemVoiceResetString, cat, v.ResetString);
        PutLong(kModemTable, kItemVoiceSpeakerPhoneCaps, cat, v.SpeakerPhoneCaps);
        PutShort(kModemTable, kItemVoiceSamplesPerSec, cat, v.SamplesPerSec);
        PutShort(kModemTable, kItemVoiceBitsPerSample, cat, v.BitsPerSample);
        PutShort(kModemTable, kItemVoiceCompressionMode, cat, v.CompressionMode);
    }

    const auto& d = m.Data;
    PutBool(kModemTable, kItemDataCapable, cat, d.Capable);
    if (d.Capable) {
        PutText(kModemTable, kItemDataInit1, cat, d.InitString1);
        PutText(kModemTable, kItemDataInit2, cat, d.InitString2);
        PutText(kModemTable, kItemDataInit3, cat, d.InitString3);
        PutText(kModemTable, kItemDataInit4, cat, d.InitString4);
        PutBool(kModemTable, kItemDataUseHardwareFlow, cat, d.UseHardwareFlowControl);
        PutShort(kModemTable, kItemDataInitDte, cat, d.InitDTE);
        PutLong(kModemTable, kItemDataClass, cat, d.DataClass);
    }
    PutInt(kModemTable, kItemCurrentMediaMode, cat, m.CurrentMediaMode);
}

BOOL __stdcall duFindModem(long id, CModemData* modem) {
    if (!modem) return FALSE;
    const long count = duGetModemCount();
    for (long i = 0; i < count; ++i) {
        // A fresh record for each position, so that groups one modem lacks are not another's.
        CModemData candidate;
        if (duReadModem(i, &candidate) && candidate.PermID == id) {
            *modem = candidate;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL __stdcall duDeleteModem(long n) {
    duRegisterTelephonyTables();
    return duRegDeleteSectionCat(kStore, kModemTable, Cat(n));
}

BOOL __stdcall duGetCurrentLocationModem(CModemData* modem) {
    CLocationData location;
    if (!duGetCurrentLocation(&location)) return FALSE;
    return duFindModem(location.ModemID, modem);
}

}  // extern "C"
