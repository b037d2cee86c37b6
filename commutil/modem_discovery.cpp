// Modem discovery: the telephony data modems with their hardware keys and ports, and modem records
// composed from a port description and the system's modem class keys.
#include <cstring>
#include <string>

#include "lkmutili_telephony.h"
#include "module.h"

namespace {

constexpr DWORD kValueLimit = 260;
constexpr DWORD kKeyNameLimit = 260;
// Registry links can make the tree loop; no hardware key lies deeper than this.
constexpr int kMaxSearchDepth = 12;
constexpr size_t kPortFieldSize = sizeof(tapi_modem_info_tag::Port);
constexpr const char* kClassRoot = "System\\CurrentControlSet\\Services\\Class\\";

class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : m_key(key) {}
    ~Key() { Close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    Key& operator=(Key&& other) noexcept {
        if (this != &other) {
            Close();
            m_key = other.m_key;
            other.m_key = nullptr;
        }
        return *this;
    }
    bool Open(HKEY parent, const std::string& path) {
        Close();
        return RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &m_key) == ERROR_SUCCESS;
    }
    explicit operator bool() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

    // A string value as text of at most 260 characters; empty when it cannot be read.
    std::string Text(const char* name) const {
        char buffer[kValueLimit + 1] = {};
        DWORD type = 0, size = kValueLimit;
        if (!m_key || RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                          ERROR_SUCCESS)
            return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
        buffer[kValueLimit] = '\0';
        return buffer;
    }

private:
    void Close() {
        if (m_key) RegCloseKey(m_key);
        m_key = nullptr;
    }
    HKEY m_key = nullptr;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Depth first: a subkey's own subkeys are searched before the subkey itself is tested.
Key FindHardwareKey(HKEY parent, const std::string& name, int depth) {
    if (depth > kMaxSearchDepth) return Key();
    for (DWORD index = 0;; ++index) {
        char subName[kKeyNameLimit + 1] = {};
        DWORD length = kKeyNameLimit;
        if (RegEnumKeyExA(parent, index, subName, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return Key();
        Key sub;
        if (!sub.Open(parent, subName)) continue;
        if (Key below = FindHardwareKey(sub.Get(), name, depth + 1)) return below;
        if (Lower(sub.Text("Class")) == "modem" && sub.Text("FriendlyName") == name) return sub;
    }
}

void CopyText(char* field, size_t size, const std::string& text) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

short FaxSpeedCode(DWORD bitsPerSecond) {
    constexpr struct {
        DWORD rate;
        short code;
    } kCodes[] = {{14400, 5}, {12000, 4}, {9600, 3}, {7200, 2}, {4800, 1}};
    for (const auto& c : kCodes) {
        if (c.rate == bitsPerSecond) return c.code;
    }
    return 0;
}

enum : short { kFaxClass1 = 1, kFaxClass2 = 2, kFaxClass4 = 4, kFaxClass15 = 15 };
enum : unsigned long { kClassBit1 = 0x01, kClassBit2 = 0x02, kClassBit4 = 0x08, kClassBit15 = 0x10 };

// The class a port's fax class code selects, and the class bits it adds.
struct FaxClassRule {
    DWORD code;
    short faxClass;
    unsigned long bits;
};
constexpr FaxClassRule kFaxClassRules[] = {
    {1, kFaxClass1, kClassBit1},
    {2, kFaxClass2, kClassBit2},
    {22, kFaxClass1, kClassBit1 | kClassBit2},
    {50, kFaxClass1, kClassBit1 | kClassBit2},
    {100, kFaxClass2, kClassBit2},
};

struct VoiceRule {
    DWORD kind;
    unsigned char modemType;
    bool capable;
    bool setsFormats;
    short samplesPerSecCaps, samplesPerSec, bitsPerSampleCaps, bitsPerSample, compressionModeCaps,
        compressionMode;
    long speakerPhoneCaps;
};
constexpr VoiceRule kVoiceRules[] = {
    {256, 25, true, false, 0, 0, 0, 0, 0, 0, 0},
    {512, 1, true, true, 8, 7200, 10, 4, 1, 0, 23},
    {1024, 20, true, true, 16, 4800, 1, 8, 1, 0, 23},
    {2048, 3, false, false, 0, 0, 0, 0, 0, 0, 0},
};

using QueryComFn = BOOL(WINAPI*)(const char* port, _cominfo* info);

using lkmutili::Library;

}  // namespace

CZrcTapiModemEnumerator::CZrcTapiModemEnumerator() : m_nextDevice(0) {}
CZrcTapiModemEnumerator::~CZrcTapiModemEnumerator() = default;
CZrcTapiModemEnumerator& CZrcTapiModemEnumerator::operator=(const CZrcTapiModemEnumerator& other) {
    m_tapi = other.m_tapi;
    m_nextDevice = other.m_nextDevice;
    return *this;
}

int CZrcTapiModemEnumerator::Init() {
    m_nextDevice = 0;
    return m_tapi.lineInitialize(nullptr);
}

int CZrcTapiModemEnumerator::End() {
    m_tapi.lineShutdown();
    return 1;
}

int CZrcTapiModemEnumerator::Enum(tapi_modem_info_tag* info) {
    if (!info) return 0;
    bool examined = false;
    while (m_nextDevice < m_tapi.m_deviceCount) {
        std::memset(info, 0, sizeof *info);
        const DWORD device = m_nextDevice++;
        examined = true;

        const DWORD version = m_tapi.lineNegotiateAPIVersion(device);
        if (!version) continue;
        LINEDEVCAPS* caps = m_tapi.lineGetDevCaps(device, version);
        if (!caps) continue;
        const bool dataModem =
            (caps->dwBearerModes & LINEBEARERMODE_VOICE) && (caps->dwMediaModes & LINEMEDIAMODE_DATAMODEM);
        std::string lineName;
        if (dataModem) {
            info->PermanentLineID = caps->dwPermanentLineID;
            const DWORD total = caps->dwTotalSize;
            const DWORD offset = caps->dwLineNameOffset, size = caps->dwLineNameSize;
            // The name is taken only as far as it lies inside the capabilities block.
            if (size && offset <= total && size <= total - offset) {
                const char* text = reinterpret_cast<const char*>(caps) + offset;
                lineName.assign(text, strnlen(text, size));
            }
        }
        HGLOBAL handle = GlobalHandle(caps);
        GlobalUnlock(handle);
        GlobalFree(handle);
        if (!dataModem) continue;
        CopyText(info->Name, sizeof info->Name, lineName);

        Key enumKey;
        if (!enumKey.Open(HKEY_LOCAL_MACHINE, "Enum")) continue;
        Key hardware = FindHardwareKey(enumKey.Get(), info->Name, 0);
        if (!hardware) continue;
        CopyText(info->HardwareID, sizeof info->HardwareID, hardware.Text("HardwareID"));
        std::string port = hardware.Text("PORTNAME");
        if (port.empty()) {
            Key driverKey;
            if (!driverKey.Open(HKEY_LOCAL_MACHINE, kClassRoot + hardware.Text("Driver"))) continue;
            port = driverKey.Text("AttachedTo");
        }
        if (port.empty()) continue;
        if (port.back() != ':') port += ':';
        // A longer name would not fit the port field with its colon.
        if (port.size() >= kPortFieldSize) continue;
        CopyText(info->Port, sizeof info->Port, port);
        return 1;
    }
    if (examined) std::memset(info, 0, sizeof *info);
    return 0;
}

int SynthesizeModemData(tapi_modem_info_tag* info, CModemData* modem) {
    if (!info || !modem) return 0;
    const Library library("REGKIT32.DLL");
    FARPROC entry = library.Entry("QueryCom");
    if (!entry) return 0;
    _cominfo description{};
    char port[kPortFieldSize + 1] = {};
    std::memcpy(port, info->Port, kPortFieldSize);
    if (!reinterpret_cast<QueryComFn>(reinterpret_cast<void*>(entry))(port, &description)) return 0;
    return SynthesizeModemData2(&description, modem);
}

int SynthesizeModemData2(_cominfo* description, CModemData* modem) {
    if (!description || !modem) return 0;
    const _cominfo& d = *description;
    if (!d.canFax && !d.hasVoice) return 0;

    Key hardware = FindHardwareKey(HKEY_LOCAL_MACHINE, static_cast<const char*>(modem->Name), 0);
    if (!hardware) return 0;
    const std::string driver = hardware.Text("Driver");
    if (driver.empty()) return 0;
    Key settings;
    if (!settings.Open(HKEY_LOCAL_MACHINE, kClassRoot + driver + "\\Settings")) return 0;
    DString hard(settings.Text("FlowControl_Hard").c_str());
    DString soft(settings.Text("FlowControl_Soft").c_str());

    if (!d.canFax) {
        modem->Configured = 1;
        return 1;
    }
    auto& fax = modem->Fax;
    fax.Capable = 1;
    if (d.faxClass15) {
        fax.MaxSpeed = 3;
        fax.MaxTxSupportSpeed = 3;
        fax.MaxRxSupportSpeed = 0;
    } else if (d.faxClass4) {
        fax.MaxSpeed = fax.MaxTxSupportSpeed = fax.MaxRxSupportSpeed = 3;
    } else {
        fax.MaxSpeed = fax.MaxTxSupportSpeed = FaxSpeedCode(d.transmitSpeed);
        fax.MaxRxSupportSpeed = FaxSpeedCode(d.receiveSpeed);
    }
    short faxClass = 0;
    unsigned long bits = 0;
    if (d.faxClass15) {
        faxClass = kFaxClass15;
        bits |= kClassBit15;
    }
    if (d.faxClass4) {
        faxClass = kFaxClass4;
        bits |= kClassBit4;
    }
    for (const auto& rule : kFaxClassRules) {
        if (rule.code == d.faxClassCode) {
            faxClass = rule.faxClass;
            bits |= rule.bits;
        }
    }
    fax.Class = faxClass;
    fax.ClassSupport = bits;

    if (!SynthesizeModemData3(hard, soft, modem)) return 0;
    modem->FlowControl_Hard = hard;
    modem->FlowControl_Soft = soft;

    if (d.hasVoice) {
        auto& voice = modem->Voice;
        voice.Capable = 1;
        const VoiceRule* rule = nullptr;
        for (const auto& r : kVoiceRules) {
            if (r.kind == d.voiceKind) rule = &r;
        }
        if (!rule) {
            voice.Capable = 0;
        } else {
            voice.ModemType = rule->modemType;
            voice.Capable = rule->capable ? 1 : 0;
            if (rule->setsFormats) {
                voice.SamplesPerSecCaps = rule->samplesPerSecCaps;
                voice.SamplesPerSec = rule->samplesPerSec;
                voice.BitsPerSampleCaps = rule->bitsPerSampleCaps;
                voice.BitsPerSample = rule->bitsPerSample;
                voice.CompressionModeCaps = rule->compressionModeCaps;
                voice.CompressionMode = rule->compressionMode;
                voice.SpeakerPhoneCaps = rule->speakerPhoneCaps;
            }
        }
    }
    modem->Configured = 1;
    return 1;
}

int SynthesizeModemData3(DString& hardFlow, DString& softFlow, CModemData* modem) {
    if (!modem) return 0;
    auto& fax = modem->Fax;
    int usesHardware = fax.UseHardwareFlowControl;
    if (!GetDefaultInit(static_cast<unsigned short>(fax.Class), hardFlow, softFlow, fax.InitString1,
                        fax.InitString2, fax.InitString3, fax.InitString4, fax.FlowOnlyInit, &usesHardware,
                        fax.ResetString))
        return 0;
    fax.UseHardwareFlowControl = usesHardware;
    switch (fax.Class) {
        case kFaxClass1:
            fax.ECMSend = 0;
            fax.ECMReceive = 1;
            fax.Use2D = 1;
            break;
        case kFaxClass2:
        case kFaxClass4:
        case kFaxClass15: fax.ECMSend = fax.ECMReceive = fax.Use2D = 0; break;
        default: return 0;
    }
    constexpr short kFaxInitDteSpeed = 9;
    constexpr short kFaxDteSpeed = 14;
    fax.InitDTESpeed = kFaxInitDteSpeed;
    fax.DTESpeed = kFaxDteSpeed;
    modem->Cell = fax;
    auto& cell = modem->Cell;
    if (cell.Class == kFaxClass1) cell.ECMSend = cell.ECMReceive = cell.Use2D = 1;
    if (cell.MaxSpeed > 3) cell.MaxSpeed = 3;
    cell.MaxRxSupportSpeed = 1;
    return 1;
}

int GetDefaultInit(unsigned short faxClass, const char* hardFlow, const char* softFlow, DString& init1,
                   DString& init2, DString& init3, DString& init4, DString& flowOnly, int* usesHardwareFlow,
                   DString& reset) {
    const std::string hard = hardFlow ? hardFlow : "";
    const std::string soft = softFlow ? softFlow : "";
    std::string first;
    int hardware = 0;
    switch (faxClass) {
        case kFaxClass1:
        case kFaxClass2: {
            // Class 1 prefers hardware flow control, class 2 software.
            const bool preferHard = faxClass == kFaxClass1;
            const std::string& preferred = preferHard ? hard : soft;
            const std::string& other = preferHard ? soft : hard;
            first = "AT&F&D2&C1";
            if (!preferred.empty()) {
                first += preferred;
                hardware = preferHard ? 1 : 0;
            } else if (!other.empty()) {
                first += other;
                hardware = preferHard ? 0 : 1;
            } else {
                return 0;
            }
            first += "S7=55";
            break;
        }
        case kFaxClass4:
        case kFaxClass15:
            first = "AT&F";
            hardware = 0;
            break;
        default: return 0;
    }
    init1 = first.c_str();
    if (hardware && !hard.empty())
        flowOnly = ("AT" + hard).c_str();
    else if (!hardware && !soft.empty())
        flowOnly = ("AT" + soft).c_str();
    else
        flowOnly.Empty();
    init2.Empty();
    init3.Empty();
    init4.Empty();
    reset = "ATZ";
    if (usesHardwareFlow) *usesHardwareFlow = hardware;
    return 1;
}
