#include "tapi_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace lk::tapi {
namespace {

// First sizes of the structures, those of the 1.4 layouts.
constexpr uint32_t kDevCapsSize = 240;
constexpr uint32_t kAddressCapsSize = 180;
constexpr uint32_t kAddressStatusSize = 64;
constexpr uint32_t kDevStatusSize = 76;
constexpr uint32_t kCallInfoSize = 296;
constexpr uint32_t kVarStringSize = 24;
constexpr uint32_t kTranslateOutputSize = 40;
constexpr uint32_t kProviderListSize = 24;
constexpr uint32_t kCountryListSize = 24;
constexpr uint32_t kCallParamsSize = 112;

// Where the fields are; every one of them lies in the 1.4 part of its structure.
constexpr size_t kTotalSizeAt = 0, kNeededSizeAt = 4;
static_assert(offsetof(LINECALLPARAMS, dwDisplayableAddressOffset) + 4 <= kCallParamsSize);
static_assert(offsetof(LINEDEVCAPS, dwLineFeatures) + 4 <= kDevCapsSize);
static_assert(offsetof(LINECALLINFO, dwAddressID) + 4 <= kCallInfoSize);
static_assert(offsetof(LINECOUNTRYLIST, dwNumCountries) == kCountryList.count_field &&
              offsetof(LINECOUNTRYLIST, dwCountryListOffset) == kCountryList.list_offset_field);
static_assert(sizeof(LINECOUNTRYENTRY) == kCountryList.entry_size &&
              offsetof(LINECOUNTRYENTRY, dwCountryID) == kCountryList.id_field &&
              offsetof(LINECOUNTRYENTRY, dwCountryCode) == kCountryList.code_field &&
              offsetof(LINECOUNTRYENTRY, dwCountryNameSize) == kCountryList.name_size_field &&
              offsetof(LINECOUNTRYENTRY, dwCountryNameOffset) == kCountryList.name_offset_field);

constexpr const char* kFunctionNames[kTapiFunctionCount] = {
    "lineAnswer",
    "lineAccept",
    "lineClose",
    "lineConfigDialog",
    "lineConfigProvider",
    "lineDeallocateCall",
    "lineDial",
    "lineSetCallParams",
    "lineDrop",
    "lineGetAddressCaps",
    "lineGetAddressStatus",
    "lineGetCallInfo",
    "lineGetCallStatus",
    "lineGetCountry",
    "lineGetDevCaps",
    "lineGetDevConfig",
    "lineGetID",
    "lineGetLineDevStatus",
    "lineGetNumRings",
    "lineGetProviderList",
    "lineHandoff",
    "lineInitialize",
    "lineMakeCall",
    "lineNegotiateAPIVersion",
    "lineOpen",
    "lineSetDevConfig",
    "lineSetMediaMode",
    "lineSetNumRings",
    "lineSetStatusMessages",
    "lineShutdown",
    "lineTranslateAddress",
    "lineTranslateDialog",
};

constexpr char kDataModemClass[] = "comm/datamodem";

using LineAnswerFn = LONG(WINAPI*)(HCALL, LPCSTR, DWORD);
using LineCloseFn = LONG(WINAPI*)(HLINE);
using LineConfigDialogFn = LONG(WINAPI*)(DWORD, HWND, LPCSTR);
using LineConfigProviderFn = LONG(WINAPI*)(HWND, DWORD);
using LineCallFn = LONG(WINAPI*)(HCALL);
using LineDialFn = LONG(WINAPI*)(HCALL, LPCSTR, DWORD);
using LineGetAddressCapsFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, DWORD, DWORD, void*);
using LineGetAddressStatusFn = LONG(WINAPI*)(HLINE, DWORD, void*);
using LineGetCallInfoFn = LONG(WINAPI*)(HCALL, void*);
using LineGetCountryFn = LONG(WINAPI*)(DWORD, DWORD, void*);
using LineGetDevCapsFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, DWORD, void*);
using LineGetDevConfigFn = LONG(WINAPI*)(DWORD, void*, LPCSTR);
using LineGetIDFn = LONG(WINAPI*)(HLINE, DWORD, HCALL, DWORD, void*, LPCSTR);
using LineGetLineDevStatusFn = LONG(WINAPI*)(HLINE, void*);
using LineGetNumRingsFn = LONG(WINAPI*)(HLINE, DWORD, DWORD*);
using LineGetProviderListFn = LONG(WINAPI*)(DWORD, void*);
using LineHandoffFn = LONG(WINAPI*)(HCALL, LPCSTR, DWORD);
using LineInitializeFn = LONG(WINAPI*)(HLINEAPP*, HINSTANCE, LINECALLBACK, LPCSTR, DWORD*);
using LineMakeCallFn = LONG(WINAPI*)(HLINE, HCALL*, LPCSTR, DWORD, const void*);
using LineNegotiateFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, DWORD, DWORD*, LINEEXTENSIONID*);
using LineOpenFn = LONG(WINAPI*)(HLINEAPP, DWORD, HLINE*, DWORD, DWORD, DWORD_PTR, DWORD, DWORD, const void*);
using LineSetDevConfigFn = LONG(WINAPI*)(DWORD, const void*, DWORD, LPCSTR);
using LineSetMediaModeFn = LONG(WINAPI*)(HCALL, DWORD);
using LineSetNumRingsFn = LONG(WINAPI*)(HLINE, DWORD, DWORD);
using LineSetStatusMessagesFn = LONG(WINAPI*)(HLINE, DWORD, DWORD);
using LineShutdownFn = LONG(WINAPI*)(HLINEAPP);
using LineTranslateAddressFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, LPCSTR, DWORD, DWORD, void*);
using LineTranslateDialogFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, HWND, LPCSTR);

TapiBinding* g_binding = nullptr;
TapiLineAppList* g_apps = nullptr;
HINSTANCE g_module = nullptr;

template <typename Fn>
Fn F(TapiFunction f) {
    return g_binding->Get<Fn>(f);
}

void Check(LONG result) {
    if (result != 0) throw TapiError{static_cast<uint32_t>(result)};
}

constexpr LONG kStructureTooSmall = static_cast<LONG>(LINEERR_STRUCTURETOOSMALL);
constexpr LONG kNoDevice = static_cast<LONG>(LINEERR_NODEVICE);
constexpr LONG kIncompatible = static_cast<LONG>(LINEERR_INCOMPATIBLEAPIVERSION);
constexpr LONG kAllocated = static_cast<LONG>(LINEERR_ALLOCATED);
constexpr LONG kResourceUnavail = static_cast<LONG>(LINEERR_RESOURCEUNAVAIL);
constexpr uint32_t kErrorNoDataCall = 0;
constexpr uint32_t kErrorNoProvider = 4;

void CALLBACK LineCallback(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                           DWORD_PTR param2, DWORD_PTR param3);

}  // namespace

template <typename Call>
TapiBlock FetchBlock(uint32_t first_size, Call call, bool accept_no_device) {
    std::vector<uint8_t> bytes(first_size, 0);
    for (int round = 0;; ++round) {
        const uint32_t total = static_cast<uint32_t>(bytes.size());
        std::memcpy(bytes.data() + kTotalSizeAt, &total, 4);
        const LONG result = call(bytes.data());
        const bool answered = result == 0 || (accept_no_device && result == kNoDevice);
        if (!answered && result != kStructureTooSmall) throw TapiError{static_cast<uint32_t>(result)};
        uint32_t needed = 0;
        std::memcpy(&needed, bytes.data() + kNeededSizeAt, 4);
        // The second answer is taken as it came, even when the need has grown meanwhile: its fixed
        // part is filled in, and what did not fit says so by its sizes.
        if (answered && (needed <= total || round > 0)) return TapiBlock(std::move(bytes));
        if (needed <= total || round > 0) throw TapiError{static_cast<uint32_t>(result)};
        if (needed > kLargestBlock) throw TapiError{static_cast<uint32_t>(LINEERR_NOMEM)};
        bytes.assign(needed, 0);
    }
}

// ---- binding

TapiBinding::TapiBinding() {
    HMODULE module = LoadLibraryA("TAPI32.DLL");
    if (!module) return;
    for (int f = 0; f < kTapiFunctionCount; ++f) {
        m_functions[f] = GetProcAddress(module, kFunctionNames[f]);
        if (!m_functions[f]) {
            FreeLibrary(module);
            std::fill(std::begin(m_functions), std::end(m_functions), nullptr);
            return;
        }
    }
    m_module = module;
}

TapiBinding::~TapiBinding() {
    if (m_module) FreeLibrary(m_module);
}

// ---- call

TapiCall::~TapiCall() {
    Deallocate();
}

void TapiCall::RefreshInfo() {
    m_info =
        FetchBlock(kCallInfoSize, [&](void* b) { return F<LineGetCallInfoFn>(kLineGetCallInfo)(m_call, b); });
}
DWORD TapiCall::MediaMode() const {
    return m_info.Word(offsetof(LINECALLINFO, dwMediaMode));
}
DWORD TapiCall::LineDevice() const {
    return m_info.Word(offsetof(LINECALLINFO, dwLineDeviceID));
}
DWORD TapiCall::AddressId() const {
    return m_info.Word(offsetof(LINECALLINFO, dwAddressID));
}
LONG TapiCall::Accept() {
    return F<LineAnswerFn>(kLineAccept)(m_call, nullptr, 0);
}
LONG TapiCall::Answer() {
    return F<LineAnswerFn>(kLineAnswer)(m_call, nullptr, 0);
}
LONG TapiCall::Drop() {
    return F<LineAnswerFn>(kLineDrop)(m_call, nullptr, 0);
}
LONG TapiCall::Dial(const std::string& piece) {
    return F<LineDialFn>(kLineDial)(m_call, piece.c_str(), 0);
}
void TapiCall::Deallocate() {
    if (!m_call || !g_binding) return;
    const HCALL call = m_call;
    m_call = 0;
    F<LineCallFn>(kLineDeallocateCall)(call);
}
void TapiCall::SetDataMediaMode() {
    if (MediaMode() & LINEMEDIAMODE_UNKNOWN) return;
    F<LineSetMediaModeFn>(kLineSetMediaMode)(m_call, LINEMEDIAMODE_DATAMODEM);
}
uint32_t TapiCall::CommHandle() {
    const TapiBlock id = FetchBlock(kVarStringSize, [&](void* b) {
        return F<LineGetIDFn>(kLineGetID)(0, 0, m_call, LINECALLSELECT_CALL, b, kDataModemClass);
    });
    const uint32_t size = id.Word(offsetof(VARSTRING, dwStringSize));
    if (size < 4) throw TapiError{static_cast<uint32_t>(LINEERR_OPERATIONFAILED)};
    m_comm = id.Word(id.Word(offsetof(VARSTRING, dwStringOffset)));
    return m_comm;
}
LONG TapiCall::HandOff(bool& handed_off) {
    handed_off = false;
    const DWORD media = MediaMode();
    if (!(media & LINEMEDIAMODE_UNKNOWN)) return 0;
    if (media & LINEMEDIAMODE_G3FAX) {
        if (F<LineHandoffFn>(kLineHandoff)(m_call, nullptr, LINEMEDIAMODE_G3FAX | LINEMEDIAMODE_UNKNOWN) ==
            0) {
            Deallocate();
            handed_off = true;
            return 0;
        }
    }
    const LONG result = F<LineHandoffFn>(kLineHandoff)(m_call, nullptr, LINEMEDIAMODE_UNKNOWN);
    handed_off = result == 0;
    return result;
}

// ---- address

LONG TapiAddress::MakeCall(HLINE line, const char* number, const std::vector<uint8_t>& params,
                           TapiCall*& call) {
    auto made = std::make_unique<TapiCall>();
    const LONG request = F<LineMakeCallFn>(kLineMakeCall)(line, made->Output(), number, 0, params.data());
    if (request < 0) throw TapiError{static_cast<uint32_t>(request)};
    call = made.get();
    m_calls.push_back(std::move(made));
    return request;
}

size_t TapiAddress::RemoveCall(TapiCall* call) {
    const auto it =
        std::find_if(m_calls.begin(), m_calls.end(), [&](const auto& c) { return c.get() == call; });
    if (it != m_calls.end()) m_calls.erase(it);  // the call deallocates itself
    return m_calls.size();
}

// ---- line

TapiLine::TapiLine(HLINEAPP app, DWORD device) : m_app(app), m_device(device) {
    LINEEXTENSIONID extension{};
    DWORD version = 0;
    const LONG negotiated = F<LineNegotiateFn>(kLineNegotiateAPIVersion)(app, device, kTapiVersion,
                                                                         kTapiVersion, &version, &extension);
    if (negotiated == kIncompatible) throw TapiError{static_cast<uint32_t>(negotiated)};
    m_version = negotiated == 0 ? version : 0;
    if (m_version == 0) return;
    m_addresses = DevCaps().Word(offsetof(LINEDEVCAPS, dwNumAddresses));
    m_address_slots.resize(std::min<DWORD>(m_addresses, 64));
}

TapiLine::~TapiLine() {
    m_address_slots.clear();
    try {
        Close();
    } catch (const TapiError&) {
    }
}

TapiBlock TapiLine::DevCaps() const {
    return FetchBlock(kDevCapsSize, [&](void* b) {
        return F<LineGetDevCapsFn>(kLineGetDevCaps)(m_app, m_device, m_version, 0, b);
    });
}

bool TapiLine::CanCarryData() const {
    if (m_version == 0) return false;
    const TapiBlock caps = DevCaps();
    return (caps.Word(offsetof(LINEDEVCAPS, dwBearerModes)) & LINEBEARERMODE_VOICE) &&
           (caps.Word(offsetof(LINEDEVCAPS, dwMediaModes)) & LINEMEDIAMODE_DATAMODEM);
}

std::string TapiLine::Name(DWORD& permanent_id) const {
    const TapiBlock caps = DevCaps();
    permanent_id = caps.Word(offsetof(LINEDEVCAPS, dwPermanentLineID));
    return caps.Text(offsetof(LINEDEVCAPS, dwLineNameSize), offsetof(LINEDEVCAPS, dwLineNameOffset));
}

DWORD TapiLine::DeviceCapabilities() const {
    return DevCaps().Word(offsetof(LINEDEVCAPS, dwDevCapFlags));
}

void TapiLine::OpenForDialing(DWORD address, void* instance) {
    if (!CanCarryData()) throw TapiError{kErrorNoDataCall};
    Check(F<LineOpenFn>(kLineOpen)(m_app, m_device, &m_line, m_version, 0,
                                   reinterpret_cast<DWORD_PTR>(instance), LINECALLPRIVILEGE_NONE, 0,
                                   nullptr));
    const TapiBlock status = FetchBlock(kAddressStatusSize, [&](void* b) {
        return F<LineGetAddressStatusFn>(kLineGetAddressStatus)(m_line, address, b);
    });
    if (!(status.Word(offsetof(LINEADDRESSSTATUS, dwAddressFeatures)) & LINEADDRFEATURE_MAKECALL))
        throw TapiError{static_cast<uint32_t>(kResourceUnavail)};
}

void TapiLine::OpenForAnswering(void* instance) {
    if (!CanCarryData()) throw TapiError{kErrorNoDataCall};
    const LONG opened = F<LineOpenFn>(kLineOpen)(m_app, m_device, &m_line, m_version, 0,
                                                 reinterpret_cast<DWORD_PTR>(instance),
                                                 LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr);
    if (opened != 0 && opened != kAllocated) throw TapiError{static_cast<uint32_t>(opened)};
}

void TapiLine::Close() {
    if (!m_line) return;
    const HLINE line = m_line;
    m_line = 0;
    Check(F<LineCloseFn>(kLineClose)(line));
}

bool TapiLine::InService() const {
    const TapiBlock status = FetchBlock(
        kDevStatusSize, [&](void* b) { return F<LineGetLineDevStatusFn>(kLineGetLineDevStatus)(m_line, b); });
    return (status.Word(offsetof(LINEDEVSTATUS, dwDevStatusFlags)) &
            (LINEDEVSTATUSFLAGS_CONNECTED | LINEDEVSTATUSFLAGS_INSERVICE)) != 0;
}

bool TapiLine::PartialDialCapable(DWORD address) const {
    const TapiBlock caps = FetchBlock(kAddressCapsSize, [&](void* b) {
        return F<LineGetAddressCapsFn>(kLineGetAddressCaps)(m_app, m_device, address, m_version, 0, b);
    });
    return (caps.Word(offsetof(LINEADDRESSCAPS, dwAddrCapFlags)) & LINEADDRCAPFLAGS_PARTIALDIAL) != 0;
}

void TapiLine::SetStatusMessages(DWORD states) {
    Check(F<LineSetStatusMessagesFn>(kLineSetStatusMessages)(m_line, states, 0));
}

DWORD TapiLine::NumRings(DWORD address) const {
    DWORD rings = 0;
    Check(F<LineGetNumRingsFn>(kLineGetNumRings)(m_line, address, &rings));
    return rings;
}

void TapiLine::SetNumRings(DWORD address, DWORD rings) {
    Check(F<LineSetNumRingsFn>(kLineSetNumRings)(m_line, address, rings));
}

TapiBlock TapiLine::GetDevConfig() const {
    return FetchBlock(
        kVarStringSize,
        [&](void* b) { return F<LineGetDevConfigFn>(kLineGetDevConfig)(m_device, b, kDataModemClass); },
        true);
}

void TapiLine::SetDevConfig(const std::vector<uint8_t>& config) {
    const TapiBlock block(config);
    const uint64_t size = block.Word(offsetof(VARSTRING, dwStringSize));
    const uint64_t offset = block.Word(offsetof(VARSTRING, dwStringOffset));
    if (config.empty() || offset + size > config.size()) return;
    Check(F<LineSetDevConfigFn>(kLineSetDevConfig)(m_device, config.data() + offset, static_cast<DWORD>(size),
                                                   kDataModemClass));
}

TapiAddress* TapiLine::AddressFor(DWORD id) {
    if (id >= m_address_slots.size()) m_address_slots.resize(id + 1);
    if (!m_address_slots[id]) {
        const TapiBlock caps = FetchBlock(kAddressCapsSize, [&](void* b) {
            return F<LineGetAddressCapsFn>(kLineGetAddressCaps)(m_app, m_device, id, m_version, 0, b);
        });
        m_address_slots[id] =
            std::make_unique<TapiAddress>(id, caps.Word(offsetof(LINEADDRESSCAPS, dwMaxNumActiveCalls)));
    }
    return m_address_slots[id].get();
}

LONG TapiLine::MakeCall(DWORD address, const char* number, const std::string& displayable, bool pass_through,
                        TapiAddress*& out_address, TapiCall*& out_call) {
    TapiAddress* target = AddressFor(address);
    const std::vector<uint8_t> params = CallParams(address, displayable, pass_through);
    const LONG request = target->MakeCall(m_line, number, params, out_call);
    out_address = target;
    return request;
}

TapiAddress* TapiLine::AdoptCall(std::unique_ptr<TapiCall> call) {
    TapiAddress* target = AddressFor(call->AddressId());
    target->AddCall(std::move(call));
    return target;
}

void TapiLine::RemoveCall(TapiAddress* address, TapiCall* call) {
    if (!address) return;
    if (address->RemoveCall(call) != 0) return;
    for (auto& slot : m_address_slots) {
        if (slot.get() == address) slot.reset();
    }
}

int32_t TapiLine::Translate(const std::string& number, std::string& dialable, std::string& displayable) {
    try {
        const TapiBlock out = FetchBlock(kTranslateOutputSize, [&](void* b) {
            return F<LineTranslateAddressFn>(kLineTranslateAddress)(
                m_app, m_device, m_version, number.c_str(), 0, LINETRANSLATEOPTION_CANCELCALLWAITING, b);
        });
        dialable = out.Text(offsetof(LINETRANSLATEOUTPUT, dwDialableStringSize),
                            offsetof(LINETRANSLATEOUTPUT, dwDialableStringOffset));
        displayable = out.Text(offsetof(LINETRANSLATEOUTPUT, dwDisplayableStringSize),
                               offsetof(LINETRANSLATEOUTPUT, dwDisplayableStringOffset));
        return 0;
    } catch (const TapiError& e) {
        return static_cast<int32_t>(e.code);
    }
}

LONG TapiLine::TranslateDialog(HWND owner, const char* number) {
    return F<LineTranslateDialogFn>(kLineTranslateDialog)(m_app, m_device, m_version, owner, number);
}

// ---- application

TapiLineApp::~TapiLineApp() {
    m_lines.clear();
    if (m_app) F<LineShutdownFn>(kLineShutdown)(m_app);
}

bool TapiLineApp::Attach(LineClient* client) {
    if (client && !Holds(client)) m_clients.push_back(client);
    ++m_uses;
    if (m_uses > 1 && m_app) return true;
    m_thread = GetCurrentThreadId();
    DWORD devices = 0;
    if (F<LineInitializeFn>(kLineInitialize)(&m_app, g_module, LineCallback, nullptr, &devices) != 0) {
        m_app = 0;
        return false;
    }
    m_devices = devices;
    m_lines.clear();
    m_lines.resize(devices);
    for (DWORD d = 0; d < devices; ++d) {
        try {
            m_lines[d] = std::make_unique<TapiLine>(m_app, d);
        } catch (const TapiError& e) {
            if (e.code == LINEERR_NODEVICE || e.code == LINEERR_INCOMPATIBLEAPIVERSION) continue;
            m_lines.clear();
            F<LineShutdownFn>(kLineShutdown)(m_app);
            m_app = 0;
            return false;
        }
    }
    return m_app != 0;
}

uint32_t TapiLineApp::Detach(LineClient* client) {
    const bool keeps = client && client->KeepsApplication();
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    if (keeps) return m_uses;
    if (m_uses == 0) return 0;
    if (--m_uses == 0) {
        m_lines.clear();
        m_thread = 0;
        const HLINEAPP app = m_app;
        m_app = 0;
        if (app) Check(F<LineShutdownFn>(kLineShutdown)(app));
    }
    return m_uses;
}

TapiLine* TapiLineApp::Line(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return nullptr;
    return m_lines[static_cast<size_t>(index)].get();
}

std::vector<LineEntry> TapiLineApp::Lines() const {
    std::vector<LineEntry> entries;
    for (const auto& line : m_lines) {
        if (!line || line->Version() == 0) continue;
        try {
            DWORD id = 0;
            std::string name = line->Name(id);
            entries.push_back({std::move(name), line->Device(), id});
        } catch (const TapiError&) {
        }
    }
    return entries;
}

void TapiLineApp::NewLineDevice(DWORD index) {
    if (index > 4096) return;
    if (index >= m_lines.size()) {
        m_lines.resize(index + 1);
        m_devices = index + 1;
    }
    try {
        m_lines[index] = std::make_unique<TapiLine>(m_app, index);
    } catch (const TapiError&) {
        m_lines[index].reset();
    }
    for (LineClient* client : std::vector<LineClient*>(m_clients)) client->OnLinesChanged();
}

LONG TapiLineApp::TranslateDialog(HWND owner, const char* number) const {
    return F<LineTranslateDialogFn>(kLineTranslateDialog)(m_app, 0, kTapiVersion, owner, number);
}

void TapiLineApp::Reinit() {
    for (LineClient* client : std::vector<LineClient*>(m_clients)) client->OnReinit();
}

bool TapiLineApp::Holds(LineClient* client) const {
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

TapiLineApp* TapiLineAppList::Attach(LineClient* client) {
    TapiLineApp* app = Find();
    if (!app) {
        m_apps.push_back(std::make_unique<TapiLineApp>());
        app = m_apps.back().get();
    }
    if (app->Attach(client)) return app;
    app->Detach(client);
    return nullptr;
}

void TapiLineAppList::Detach(LineClient* client) {
    TapiLineApp* app = Find();
    if (!app) return;
    uint32_t left = 0;
    try {
        left = app->Detach(client);
    } catch (const TapiError&) {
        // The registration is gone all the same.
        m_apps.erase(
            std::remove_if(m_apps.begin(), m_apps.end(), [&](const auto& a) { return a.get() == app; }),
            m_apps.end());
        throw;
    }
    if (left == 0)
        m_apps.erase(
            std::remove_if(m_apps.begin(), m_apps.end(), [&](const auto& a) { return a.get() == app; }),
            m_apps.end());
}

TapiLineApp* TapiLineAppList::Find() const {
    const DWORD thread = GetCurrentThreadId();
    for (const auto& app : m_apps) {
        if (app->ThreadId() == thread || (app->ThreadId() == 0 && app->Handle() == 0)) return app.get();
    }
    return nullptr;
}

bool TapiLineAppList::LineOpenAnywhere(DWORD device) const {
    for (const auto& app : m_apps) {
        if (TapiLine* line = app->Line(static_cast<int32_t>(device)); line && line->Handle()) return true;
    }
    return false;
}

// ---- module

TapiBinding* Tapi() {
    return g_binding && g_binding->Complete() ? g_binding : nullptr;
}
TapiLineAppList* LineApps() {
    return Tapi() ? g_apps : nullptr;
}

void StartTapi(HINSTANCE module) {
    g_module = module;
    g_binding = new (std::nothrow) TapiBinding();
    if (g_binding && g_binding->Complete()) g_apps = new (std::nothrow) TapiLineAppList();
}

void StopTapi() {
    delete g_apps;
    g_apps = nullptr;
    delete g_binding;
    g_binding = nullptr;
}

std::vector<uint8_t> CallParams(DWORD address, const std::string& displayable, bool pass_through) {
    const size_t text = displayable.size() + 1;
    std::vector<uint8_t> params(kCallParamsSize + text, 0);
    auto put = [&](size_t at, DWORD value) { std::memcpy(params.data() + at, &value, 4); };
    put(offsetof(LINECALLPARAMS, dwTotalSize), static_cast<DWORD>(params.size()));
    put(offsetof(LINECALLPARAMS, dwBearerMode),
        pass_through ? LINEBEARERMODE_PASSTHROUGH : LINEBEARERMODE_VOICE);
    put(offsetof(LINECALLPARAMS, dwMediaMode), LINEMEDIAMODE_DATAMODEM);
    put(offsetof(LINECALLPARAMS, dwCallParamFlags), LINECALLPARAMFLAGS_IDLE);
    put(offsetof(LINECALLPARAMS, dwAddressMode), LINEADDRESSMODE_ADDRESSID);
    put(offsetof(LINECALLPARAMS, dwAddressID), address);
    put(offsetof(LINECALLPARAMS, dwDisplayableAddressSize), static_cast<DWORD>(text));
    put(offsetof(LINECALLPARAMS, dwDisplayableAddressOffset), kCallParamsSize);
    std::memcpy(params.data() + kCallParamsSize, displayable.c_str(), text);
    return params;
}

std::vector<TapiCountry> TapiCountries(DWORD id) {
    std::vector<TapiCountry> countries;
    if (!Tapi()) return countries;
    try {
        const TapiBlock list = FetchBlock(kCountryListSize, [&](void* b) {
            return F<LineGetCountryFn>(kLineGetCountry)(id, kTapiVersion, b);
        });
        countries = ReadCountries(list);
    } catch (const TapiError&) {
        countries.clear();
    }
    return countries;
}

LONG ConfigureProvider(HWND owner) {
    if (!Tapi()) return static_cast<LONG>(LINEERR_OPERATIONFAILED);
    try {
        const TapiBlock list = FetchBlock(kProviderListSize, [&](void* b) {
            return F<LineGetProviderListFn>(kLineGetProviderList)(kTapiVersion, b);
        });
        if (list.Word(offsetof(LINEPROVIDERLIST, dwNumProviders)) == 0)
            return static_cast<LONG>(kErrorNoProvider);
        const uint32_t at = list.Word(offsetof(LINEPROVIDERLIST, dwProviderListOffset));
        const DWORD provider = list.Word(at + offsetof(LINEPROVIDERENTRY, dwPermanentProviderID));
        F<LineConfigProviderFn>(kLineConfigProvider)(owner, provider);
        return 0;
    } catch (const TapiError& e) {
        return static_cast<LONG>(e.code);
    }
}

LONG ConfigureLine(HWND owner, DWORD device) {
    if (!Tapi()) return static_cast<LONG>(LINEERR_OPERATIONFAILED);
    return F<LineConfigDialogFn>(kLineConfigDialog)(device, owner, kDataModemClass);
}

namespace {

void CALLBACK LineCallback(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                           DWORD_PTR param2, DWORD_PTR param3) {
    try {
        TapiLineApp* app = g_apps ? g_apps->Find() : nullptr;
        if (!app) return;
        auto* client = reinterpret_cast<LineClient*>(instance);
        // A message for an instance that has gone is dropped.
        const bool live = client && app->Holds(client);
        switch (message) {
            case LINE_CALLSTATE:
                if (live)
                    client->OnCallState(device, static_cast<DWORD>(param1), static_cast<DWORD>(param2),
                                        static_cast<DWORD>(param3));
                break;
            case LINE_CLOSE:
                if (live) client->OnLineClose(static_cast<HLINE>(device));
                break;
            case LINE_LINEDEVSTATE:
                if (param1 & LINEDEVSTATE_REINIT)
                    app->Reinit();
                else if (live)
                    client->OnLineState(static_cast<HLINE>(device), static_cast<DWORD>(param1),
                                        static_cast<DWORD>(param3));
                break;
            case LINE_REPLY:
                if (live) client->OnReply(static_cast<DWORD>(param1), static_cast<DWORD>(param2));
                break;
            case LINE_CREATE: app->NewLineDevice(static_cast<DWORD>(param1)); break;
            default: break;
        }
    } catch (...) {
    }
}

}  // namespace

}  // namespace lk::tapi
