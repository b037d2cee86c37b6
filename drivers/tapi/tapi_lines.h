// The TAPI driver's own layer over the telephony library: the binding of TAPI32.DLL, one line
// application per thread, the line devices, their addresses and calls, and the line callback that
// routes TAPI's messages to the driver instances. Structures are asked for with the sizes of the
// API version the lines negotiate (1.4), never with the sizes of a newer header. TAPI failures are
// thrown as TapiError.
#pragma once

#include <windows.h>

#include <tapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tapi_block.h"

namespace lk::tapi {

inline constexpr DWORD kTapiVersion = 0x00010004;

// A LINEERR_ code, or one of the driver's own codes (0 no memory or no data call, 2 no partial
// dialing, 3 session items missing, 4 no service provider, 5 attempts exhausted).
struct TapiError {
    uint32_t code;
};

// What a line application routes to the driver instance of a line.
class LineClient {
public:
    virtual ~LineClient() = default;
    virtual void OnCallState(DWORD call, DWORD state, DWORD detail, DWORD privilege) = 0;
    virtual void OnReply(DWORD request, DWORD result) = 0;
    virtual void OnLineClose(HLINE line) = 0;
    virtual void OnLineState(HLINE line, DWORD states, DWORD rings) = 0;
    virtual void OnLinesChanged() = 0;
    virtual void OnReinit() = 0;
    // Whether the application keeps its registration when this client leaves.
    virtual bool KeepsApplication() const = 0;
};

// The functions of TAPI32.DLL the driver uses, in the order they are bound.
enum TapiFunction : int {
    kLineAnswer,
    kLineAccept,
    kLineClose,
    kLineConfigDialog,
    kLineConfigProvider,
    kLineDeallocateCall,
    kLineDial,
    kLineSetCallParams,
    kLineDrop,
    kLineGetAddressCaps,
    kLineGetAddressStatus,
    kLineGetCallInfo,
    kLineGetCallStatus,
    kLineGetCountry,
    kLineGetDevCaps,
    kLineGetDevConfig,
    kLineGetID,
    kLineGetLineDevStatus,
    kLineGetNumRings,
    kLineGetProviderList,
    kLineHandoff,
    kLineInitialize,
    kLineMakeCall,
    kLineNegotiateAPIVersion,
    kLineOpen,
    kLineSetDevConfig,
    kLineSetMediaMode,
    kLineSetNumRings,
    kLineSetStatusMessages,
    kLineShutdown,
    kLineTranslateAddress,
    kLineTranslateDialog,
    kTapiFunctionCount
};

class TapiBinding {
public:
    // Loads the library; an incomplete one is freed again and the binding stays empty.
    TapiBinding();
    ~TapiBinding();
    TapiBinding(const TapiBinding&) = delete;
    TapiBinding& operator=(const TapiBinding&) = delete;
    bool Complete() const { return m_module != nullptr; }
    template <typename Fn>
    Fn Get(TapiFunction f) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(m_functions[f]));
    }

private:
    HMODULE m_module = nullptr;
    FARPROC m_functions[kTapiFunctionCount] = {};
};

// A variable-size TAPI structure as a byte block, read with bounds checks.
// Fills a structure of first_size bytes, growing it once to what TAPI says it needs.
template <typename Call>
TapiBlock FetchBlock(uint32_t first_size, Call call, bool accept_no_device = false);

class TapiCall {
public:
    explicit TapiCall(HCALL call = 0) : m_call(call) {}
    ~TapiCall();
    HCALL Handle() const { return m_call; }
    HCALL* Output() { return &m_call; }
    void RefreshInfo();
    DWORD MediaMode() const;
    DWORD LineDevice() const;
    DWORD AddressId() const;
    LONG Accept();
    LONG Answer();
    LONG Drop();
    LONG Dial(const std::string& piece);
    void Deallocate();
    void SetDataMediaMode();
    uint32_t CommHandle();  // throws
    // 0 when handed off (or nothing to hand off), else the TAPI result.
    LONG HandOff(bool& handed_off);

private:
    HCALL m_call = 0;
    uint32_t m_comm = 0;
    TapiBlock m_info;
};

class TapiAddress {
public:
    TapiAddress(DWORD id, DWORD capacity) : m_id(id), m_capacity(capacity) {}
    LONG MakeCall(HLINE line, const char* number, const std::vector<uint8_t>& params, TapiCall*& call);
    void AddCall(std::unique_ptr<TapiCall> call) { m_calls.push_back(std::move(call)); }
    // Deallocates and forgets the call; the number of calls left.
    size_t RemoveCall(TapiCall* call);

private:
    DWORD m_id;
    DWORD m_capacity;
    std::vector<std::unique_ptr<TapiCall>> m_calls;
};

class TapiLine {
public:
    TapiLine(HLINEAPP app, DWORD device);  // throws
    ~TapiLine();
    TapiLine(const TapiLine&) = delete;
    TapiLine& operator=(const TapiLine&) = delete;

    HLINE Handle() const { return m_line; }
    DWORD Device() const { return m_device; }
    DWORD Version() const { return m_version; }
    bool CanCarryData() const;
    std::string Name(DWORD& permanent_id) const;
    void OpenForDialing(DWORD address, void* instance);
    void OpenForAnswering(void* instance);
    void Close();
    bool InService() const;
    bool PartialDialCapable(DWORD address) const;
    DWORD DeviceCapabilities() const;
    void SetStatusMessages(DWORD states);
    DWORD NumRings(DWORD address) const;
    void SetNumRings(DWORD address, DWORD rings);
    TapiBlock GetDevConfig() const;
    void SetDevConfig(const std::vector<uint8_t>& config);
    // Starts a call; the request id. The call and its address are the line's.
    LONG MakeCall(DWORD address, const char* number, const std::string& displayable, bool pass_through,
                  TapiAddress*& out_address, TapiCall*& out_call);
    // Takes an incoming call; its address object.
    TapiAddress* AdoptCall(std::unique_ptr<TapiCall> call);
    void RemoveCall(TapiAddress* address, TapiCall* call);
    int32_t Translate(const std::string& number, std::string& dialable, std::string& displayable);
    LONG TranslateDialog(HWND owner, const char* number);

private:
    TapiAddress* AddressFor(DWORD id);
    TapiBlock DevCaps() const;

    HLINE m_line = 0;
    HLINEAPP m_app;
    DWORD m_device;
    DWORD m_addresses = 0;
    DWORD m_version = 0;
    std::vector<std::unique_ptr<TapiAddress>> m_address_slots;
};

struct LineEntry {
    std::string name;
    DWORD device;
    DWORD permanent_id;
};

class TapiLineApp {
public:
    ~TapiLineApp();
    bool Attach(LineClient* client);
    uint32_t Detach(LineClient* client);  // the uses left; throws when shutting down fails
    TapiLine* Line(int32_t index) const;
    std::vector<LineEntry> Lines() const;
    DWORD ThreadId() const { return m_thread; }
    HLINEAPP Handle() const { return m_app; }
    void NewLineDevice(DWORD index);
    void Reinit();
    // The dialing-location dialog of the telephony service, for device 0.
    LONG TranslateDialog(HWND owner, const char* number) const;
    bool Holds(LineClient* client) const;

private:
    DWORD m_thread = 0;
    uint32_t m_uses = 0;
    HLINEAPP m_app = 0;
    DWORD m_devices = 0;
    std::vector<std::unique_ptr<TapiLine>> m_lines;
    std::vector<LineClient*> m_clients;
};

class TapiLineAppList {
public:
    TapiLineApp* Attach(LineClient* client);  // null when TAPI cannot be initialised
    void Detach(LineClient* client);          // throws when shutting down fails
    TapiLineApp* Find() const;
    bool LineOpenAnywhere(DWORD device) const;

private:
    std::vector<std::unique_ptr<TapiLineApp>> m_apps;
};

// Module-wide: the binding and the applications (null when TAPI is not there).
TapiBinding* Tapi();
TapiLineAppList* LineApps();
void StartTapi(HINSTANCE module);
void StopTapi();

// The call parameters of a call: the 1.4 LINECALLPARAMS followed by the displayable address.
std::vector<uint8_t> CallParams(DWORD address, const std::string& displayable, bool pass_through);

// TAPI's country list: one row per country (name, id, code); a single country for an id.
std::vector<TapiCountry> TapiCountries(DWORD id);

// The first telephony service provider's configuration dialog.
LONG ConfigureProvider(HWND owner);
LONG ConfigureLine(HWND owner, DWORD device);

}  // namespace lk::tapi
