// LKXWWS.dll: the connection driver of network sessions. The device library makes the network
// connection; this driver asks it to connect or to wait for a call, follows the outcome that the
// host reports as the connection status, speaks Telnet on the received data and shows a small
// "Connect" window while the connection is being made.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "connect_window_base.h"
#include "driver_entry.h"
#include "lk_cnct.h"
#include "lk_cloop.h"
#include "lk_cnct_requests.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkmutili.h"
#include "lksf.h"
#include "lkutil.h"
#include "resource_ids.h"
#include "session_items.h"
#include "telnet_negotiation.h"

extern "C" {
INT_PTR CALLBACK WinSockHostNameDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK WinSockCnctDlg(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
int16_t LKAPI WinSockNetworkVirtualTerminal(int16_t character, uintptr_t user);
uint16_t LKAPI cnctdrvConnect(void* data);
uint16_t LKAPI cnctdrvReadSysFile(void* data);
}

namespace {

using lk::drivers::CopyText;

constexpr uint32_t kLinkId = CNCT_LINK_TELNET;
constexpr char kDeviceName[] = "Telnet";
constexpr char kWindowClass[] = "LKT_WinSockDialog";
constexpr size_t kHostSize = 80;
constexpr size_t kConnectHostSize = 256;
constexpr size_t kLabelChars = 25;
constexpr uint32_t kHostMaxChars = kHostSize - 1;

constexpr uint16_t kItemHostName = 842;
constexpr uint16_t kItemHostCopy = 29;  // the host's own copy of the destination
constexpr uint16_t kHelpTable = 5200;
constexpr uint16_t kHelpFileItem = 5366;
constexpr uint16_t kStorageRegistry = 2;
constexpr UINT kHelpFrameMessage = 1426;
constexpr LPARAM kHelpFrameTopic = 53310;

constexpr uint32_t kConnectAnswerFlags = CNCT_CONNECT_ANSWER | CNCT_CONNECT_WAIT_CALL;
constexpr int kPumpLimit = 1000;       // messages dispatched so that the window shows the host
constexpr DWORD kDrainLimitMs = 2000;  // longest wait for the send queue to empty

// Messages of the connect window.
enum ConnectWindowMessage : UINT {
    kBind = 1280,
    kShow = 1281,
    kEnable = 1282,
    kStatusText = 1283,
    kSubclassCancel = 1290,
    kHostLine = 1293,
};

enum Notification : uint32_t {
    kNcConnected = 30010,
    kNcDisconnected = 30011,
    kNcPortReleased = 30023,
    kNcCarrierOn = 30027,
    kNcOffHookOn = 30028,
    kNcTerminalReadyOn = 30031,
    kNcModemReadyOn = 30032,
    kNcCarrierOff = 30034,
    kNcOffHookOff = 30035,
    kNcTerminalReadyOff = 30038,
    kNcModemReadyOff = 30039,
};
constexpr uint32_t kConnectedNotices[] = {kNcConnected, kNcCarrierOn, kNcOffHookOn, kNcTerminalReadyOn,
                                          kNcModemReadyOn};
constexpr uint32_t kDisconnectedNotices[] = {kNcCarrierOff, kNcOffHookOff, kNcTerminalReadyOff,
                                             kNcModemReadyOff, kNcDisconnected};

// The status the host sets when the device could not resolve the host name.
constexpr uint16_t kStatusNotResolved = 14;

HINSTANCE g_instance;
char g_help_file[kHostSize];

class Instance;

// The port as the negotiation sees it: commands leave outside the device's doubling of 0xFF.
class TelnetPort final : public lk::telnet::NegotiationPort {
public:
    explicit TelnetPort(COM_HANDLE com) : m_com(com) {}
    void SendRaw(std::span<const uint8_t> bytes) override;
    std::optional<uint32_t> TerminalLetter() override;
    void Beep() override { MessageBeep(0xFFFFFFFF); }

private:
    // Bytes already queued must leave under the doubling mode they were queued in.
    void Drain();
    COM_HANDLE m_com;
};

// The driver instance of one session (WinSockCnctData).
class Instance : public lk::drivers::DriverSession {
public:
    HWND window = nullptr;
    bool close_session = false;
    bool window_enabled = false;
    bool force_write = false;
    bool answer = false;
    uint16_t status = CNCT_STATUS_IDLE;
    char host[kHostSize] = {};
    char saved_host[kHostSize] = {};
    RMT_INPUT_NODE* filter = nullptr;
    lk::telnet::Negotiation negotiation;
    // The name being called; the instance's own, since messages are pumped while it is in use.
    char connect_host[kConnectHostSize] = {};
    unsigned disconnects = 0;
};

bool SameText(const char* a, const char* b, size_t size) {
    return std::strncmp(a, b, size) == 0;
}

void SetTextFromResource(HWND window, UINT id) {
    char text[128];
    if (LoadStringA(g_instance, id, text, sizeof text) <= 0) text[0] = '\0';
    SetWindowTextA(window, text);
}

void Notify(Instance& self, std::span<const uint32_t> codes) {
    for (const uint32_t code : codes) NotifyClient(self.session, code, 0);
}

// A message for the connect window: posted to ours, or handed to the client process, whose
// connection manager serves it, when the window is not in this process.
void SendToWindow(Instance& self, UINT message, WPARAM wparam, LPARAM lparam) {
    if (lk::drivers::WindowOfThisProcess(self.window)) {
        PostMessageA(self.window, message, wparam, lparam);
        return;
    }
    const CnctDlgMsgBlock record{message, static_cast<uint32_t>(wparam), static_cast<uint32_t>(lparam)};
    lk::drivers::SendToClient(self.session, &record, sizeof record);
}

void TelnetPort::Drain() {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kDrainLimitMs) {
        if (ComSndBufrBusy(m_com) == 0) {
            if (ComSendPush(m_com) != kComOk) return;
            if (ComSndBufrBusy(m_com) == 0) return;
        }
        ComSndBufrWait(m_com, 1);
    }
}

void TelnetPort::SendRaw(std::span<const uint8_t> bytes) {
    Drain();
    ComDriverSpecial(m_com, "Disable DbFF", nullptr, 0);
    for (const uint8_t byte : bytes) ComSendChar(m_com, static_cast<char>(byte));
    ComSendPush(m_com);
    Drain();
    ComDriverSpecial(m_com, "Enable DbFF", nullptr, 0);
}

std::optional<uint32_t> TelnetPort::TerminalLetter() {
    char answer[4] = {};
    if (ComDriverSpecial(m_com, "Get Ttype", answer, sizeof answer) != kComOk) return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(answer);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Every connection starts its negotiation afresh, also when a peer's close left the filter in place.
void StartNegotiation(Instance& self) {
    self.negotiation.Reset();
    if (self.filter) return;
    self.filter = CLoopRegisterRmtInputChain(self.loop, WinSockNetworkVirtualTerminal,
                                             reinterpret_cast<uintptr_t>(&self), RMT_INPUT_FRONT);
}

void StopNegotiation(Instance& self) {
    if (!self.filter) return;
    CLoopUnregisterRmtInputChain(self.filter);
    self.filter = nullptr;
}

// What connect set up for the connection, taken down again when none came of it.
void UndoConnect(Instance& self) {
    StopNegotiation(self);
    CLoopOverrideControl(self.loop, 0);
    CLoopResumeTranslation(self.loop);
    ComDeactivatePort(self.com);
}

uint16_t SetStatus(Instance& self, uint16_t status);

uint16_t Disconnect(Instance& self) {
    ++self.disconnects;
    ComDriverSpecial(self.com, "Disconnect", nullptr, 0);
    StopNegotiation(self);
    CLoopOverrideControl(self.loop, 0);
    CLoopResumeTranslation(self.loop);
    SetStatus(self, CNCT_STATUS_IDLE);
    if (ComDeactivatePort(self.com) == kComOk) NotifyClient(self.session, kNcPortReleased, 0);
    if (self.close_session) cnctCloseSession(self.connection);
    return CNCT_OK;
}

uint16_t SetStatus(Instance& self, uint16_t status) {
    switch (status) {
        case CNCT_STATUS_IDLE: {
            const uint16_t previous = self.status;
            self.status = status;
            if (previous == CNCT_STATUS_CONNECTED) {
                cnctSetEndTime(self.connection);
                Notify(self, kDisconnectedNotices);
            }
            return CNCT_OK;
        }
        case CNCT_STATUS_DIALING:
        case CNCT_STATUS_DISCONNECTING:
        case CNCT_STATUS_ANSWER_WAIT: self.status = status; return CNCT_OK;
        case CNCT_STATUS_CONNECTED: {
            self.status = status;
            cnctSetStartTime(self.connection);
            CLoopOverrideControl(self.loop, 0);
            CLoopResumeTranslation(self.loop);
            CLoopRcvControl(self.loop, 1, CLOOP_RCV_COUNTED);
            SendToWindow(self, kShow, 0, 0);
            SendToWindow(self, kEnable, 0, 0);
            Notify(self, kConnectedNotices);
            TelnetPort port(self.com);
            if (self.answer) self.negotiation.Offer(lk::telnet::kOptionEcho, port);
            self.negotiation.Offer(lk::telnet::kOptionSuppressGoAhead, port);
            return CNCT_OK;
        }
        case kStatusNotResolved:
            SendToWindow(self, kStatusText, IDS_NOT_RESOLVED, 0);
            self.close_session = false;
            return Disconnect(self);
        default: return CNCT_ERR_REFUSED;
    }
}

uint16_t Connect(Instance& self) {
    SendToWindow(self, kEnable, 0, 0);
    SendToWindow(self, kEnable, 1, 0);
    SendToWindow(self, kShow, SW_SHOW, 0);
    SendToWindow(self, kStatusText, IDS_CONNECTING, 0);
    if (ComActivatePort(self.com) != kComOk) {
        SendToWindow(self, kStatusText, IDS_WINSOCK_FAILED, 0);
        return CNCT_ERR_CONNECT;
    }
    CLoopOverrideControl(self.loop, 1);
    CLoopPauseTranslation(self.loop);
    StartNegotiation(self);

    uint16_t result;
    if (self.answer) {
        // The device may write an answer into the buffer: it gets a copy of the host name.
        char field[kHostSize];
        CopyText(field, sizeof field, self.host);
        result = ComDriverSpecial(self.com, "Answer", field, sizeof field);
    } else {
        CopyText(self.connect_host, sizeof self.connect_host, self.host, kHostSize);
        if (!self.connect_host[0]) {
            std::memset(self.connect_host, 0, sizeof self.connect_host);
            cnctQueryTempDestination(self.connection, self.connect_host, sizeof self.connect_host);
            self.connect_host[sizeof self.connect_host - 1] = '\0';
        }
        if (!self.connect_host[0]) {
            UndoConnect(self);
            return CNCT_ERR_CONNECT;
        }
        SendToWindow(self, kHostLine, 0, reinterpret_cast<LPARAM>(self.connect_host));
        // Let the window show the host before the call; a Cancel pressed meanwhile wins.
        const unsigned disconnects = self.disconnects;
        MSG msg;
        for (int i = 0; i < kPumpLimit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (self.disconnects != disconnects) return CNCT_ERR_CANCELLED;
        result = ComDriverSpecial(self.com, "Connect", self.connect_host, sizeof self.connect_host);
    }
    if (result == kComOk) return CNCT_OK;
    SendToWindow(self, kStatusText, IDS_WINSOCK_FAILED, 0);
    UndoConnect(self);
    return CNCT_ERR_CONNECT;
}

// The settings block is the host name's field.
uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull) {
    if (!pull) {
        return lk::drivers::ExchangeSettings(self.session, operation,
                                             {reinterpret_cast<const uint8_t*>(self.host), kHostSize}, {});
    }
    char field[kHostSize] = {};
    const uint16_t result = lk::drivers::ExchangeSettings(self.session, operation, {},
                                                          {reinterpret_cast<uint8_t*>(field), kHostSize});
    if (result == 0) CopyText(self.host, kHostSize, field, kHostSize);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The connect window

struct WindowRecord : lk::drivers::ConnectWindowLook {
    Instance* instance = nullptr;
    WNDPROC cancel_proc = nullptr;
    WNDPROC button_proc = nullptr;
};

WindowRecord* RecordOf(HWND window) {
    return lk::drivers::RecordOf<WindowRecord>(window);
}

LRESULT CALLBACK CancelButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = GetParent(button);
    WindowRecord* record = RecordOf(window);
    const WNDPROC previous = record ? record->cancel_proc : nullptr;
    if (record) {
        switch (message) {
            case WM_SETFOCUS: record->last_focus = button; break;
            case WM_GETDLGCODE:
                if (lparam) {
                    const auto* key = reinterpret_cast<const MSG*>(lparam);
                    if (key->message == WM_KEYDOWN &&
                        (key->wParam == VK_UP || key->wParam == VK_DOWN || key->wParam == VK_TAB ||
                         key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
                        return DLGC_WANTMESSAGE;
                }
                break;
            case WM_KEYDOWN:
                if (wparam == VK_RETURN)
                    PostMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(button));
                else if (wparam == VK_ESCAPE)
                    lk::drivers::PostClick(window, IDCANCEL);
                break;
        }
    }
    return previous ? CallWindowProcA(previous, button, message, wparam, lparam)
                    : DefWindowProcA(button, message, wparam, lparam);
}

void BindWindow(HWND window, WindowRecord& record, Instance* instance) {
    record.instance = instance;
    char name[256] = {};
    if (instance) cnctQuerySystemName(instance->connection, name, sizeof name);
    name[sizeof name - 1] = '\0';
    SetDlgItemTextA(window, IDC_SYSTEM_NAME, name);
}

LRESULT ConnectWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowRecord* record = RecordOf(window);
    if (LRESULT answer = 0; lk::drivers::CommonConnectWindowMessage(window, record, message, wparam, answer))
        return answer;
    switch (message) {
        case WM_CREATE: {
            auto* created = new (std::nothrow) WindowRecord{};
            if (!lk::drivers::AttachRecord(window, created)) return -1;
            created->button_proc = CancelButtonProc;
            PostMessageA(window, kSubclassCancel, 0, 0);
            break;
        }
        case WM_DESTROY:
            if (record) {
                lk::drivers::DetachRecord(window, record);
                delete record;
            }
            break;
        case WM_SHOWWINDOW:
            if (record && record->instance && !record->instance->window_enabled) return 0;
            break;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDCANCEL) {
                if (record && record->instance) {
                    Instance* instance = record->instance;
                    instance->close_session = false;
                    Disconnect(*instance);
                    PostMessageA(window, kShow, 0, 0);
                    PostMessageA(window, kEnable, 0, 0);
                }
                return 0;
            }
            break;
        case kBind:
            if (record) BindWindow(window, *record, reinterpret_cast<Instance*>(lparam));
            return 0;
        case kShow:
            if (wparam) {
                if (record && record->instance && record->instance->window_enabled) {
                    ShowWindow(window, static_cast<int>(wparam));
                    SetForegroundWindow(window);
                }
            } else {
                ShowWindow(window, SW_HIDE);
            }
            return 0;
        case kEnable:
            if (record && record->instance) {
                record->instance->window_enabled = wparam != 0;
                if (wparam) PostMessageA(window, kBind, 0, reinterpret_cast<LPARAM>(record->instance));
            }
            return 0;
        case kStatusText: {
            SetTextFromResource(GetDlgItem(window, IDC_STATUS_TEXT), static_cast<UINT>(wparam));
            SetTextFromResource(GetDlgItem(window, IDCANCEL), wparam == IDS_CONNECTING ? IDS_CANCEL : IDS_OK);
            return 0;
        }
        case kSubclassCancel:
            if (record) {
                const HWND cancel = GetDlgItem(window, IDCANCEL);
                if (cancel && !record->cancel_proc)
                    record->cancel_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                        cancel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->button_proc)));
            }
            return 0;
        case kHostLine:
            SetDlgItemTextA(window, IDC_HOST_LINE, reinterpret_cast<const char*>(lparam));
            return 0;
    }
    return DefDlgProcA(window, message, wparam, lparam);
}

// ---------------------------------------------------------------------------------------------
// The host-name dialog

void LoadHelpFile() {
    static bool asked = false;
    if (asked || g_help_file[0]) return;
    asked = true;
    duRegisterIniResource(GetIniResourceHInst(), kHelpTable);
    DString name;
    if (duGetString(name, kStorageRegistry, kHelpTable, kHelpFileItem))
        CopyText(g_help_file, sizeof g_help_file, static_cast<const char*>(name));
}

INT_PTR HostNameMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    LoadHelpFile();
    auto* self = reinterpret_cast<Instance*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_HELP:
            DefOnCommandHelp(dialog, static_cast<UINT>(wparam), lparam, g_help_file, nullptr);
            return TRUE;
        case WM_CONTEXTMENU:
            DefOnCommandContextMenu(dialog, static_cast<UINT>(wparam), lparam, g_help_file, nullptr);
            return TRUE;
        case WM_ACTIVATE:
        case WM_NCACTIVATE: {
            const HWND frame = HLPGetFrameHwnd(dialog);
            if (frame && IsWindow(frame)) PostMessageA(frame, kHelpFrameMessage, 0, kHelpFrameTopic);
            return FALSE;
        }
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, GWL_EXSTYLE,
                              GetWindowLongPtrA(dialog, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
            self = reinterpret_cast<Instance*>(lparam);
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            const HWND combo = GetDlgItem(dialog, IDC_HOST_COMBO);
            SendMessageA(combo, CB_LIMITTEXT, kHostMaxChars, 0);
            FH_HANDLE history = nullptr;
            if (self && cnctQueryTempDestFH(self->connection, &history) == CNCT_OK && history)
                fhLoadCombo(combo, history);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK: {
                    char text[kHostSize] = {};
                    GetDlgItemTextA(dialog, IDC_HOST_COMBO, text, sizeof text);
                    if (!text[0] || !self) {
                        MessageBeep(0xFFFFFFFF);
                        return TRUE;
                    }
                    const bool save = IsDlgButtonChecked(dialog, IDC_SAVE_HOST) == BST_CHECKED;
                    const uint16_t result = save ? cnctSetDestination(self->connection, text)
                                                 : cnctSetTempDestination(self->connection, text);
                    if (result != CNCT_OK) return TRUE;
                    FH_HANDLE history = nullptr;
                    if (cnctQueryTempDestFH(self->connection, &history) == CNCT_OK && history)
                        fhUnloadCombo(GetDlgItem(dialog, IDC_HOST_COMBO), history);
                    EndDialog(dialog, CNCT_OK);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, CNCT_ERR_CANCELLED); return TRUE;
            }
            break;
    }
    return FALSE;
}

Instance* Self(void* data) {
    return static_cast<Instance*>(data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
        CacheDLLInit();
        CacheDLL(instance);
        lk::drivers::RegisterConnectWindowClass(instance, kWindowClass, WinSockCnctDlg);
    } else if (reason == DLL_PROCESS_DETACH) {
        if (!reserved) {
            CacheDLLDetachNotify(instance);
            UnregisterClassA(kWindowClass, instance);
        }
    }
    return TRUE;
}

uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    return lk::drivers::CreateInstance<Instance>(data, handle, [](Instance& self) -> uint16_t {
        cnctdrvReadSysFile(&self);
        if (self.Client()) return CNCT_OK;
        const HWND owner = self.session ? self.session->owner_window : nullptr;
        self.window = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_CONNECT), owner, nullptr, 0);
        if (!self.window) return CNCT_ERR_NO_INIT;
        SendMessageA(self.window, kBind, 0, reinterpret_cast<LPARAM>(&self));
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvDestroy(void** data) {
    return lk::drivers::DestroyInstance<Instance>(data, [](Instance& self) {
        StopNegotiation(self);
        if (self.window && IsWindow(self.window)) DestroyWindow(self.window);
    });
}

uint32_t LKAPI cnctdrvQueryLinkId(void) {
    return kLinkId;
}

uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t size) {
    if (index > 0 || !buffer || size == 0) return CNCT_ERR_ARGUMENT;
    CopyText(buffer, size, kDeviceName);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDeviceName(void*, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return CNCT_ERR_ARGUMENT;
    CopyText(buffer, size, kDeviceName);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetDeviceName(void*, const char* name) {
    return name && std::strcmp(name, kDeviceName) == 0 ? CNCT_OK : CNCT_ERR_REFUSED;
}

uint16_t LKAPI cnctdrvQueryDestinationLabels(char* labels, uint32_t* value) {
    if (value) *value = 0;
    if (!labels) return CNCT_ERR_ARGUMENT;
    if (LoadStringA(g_instance, IDS_HOST_LABEL, labels, kLabelChars + 1) > 0) return CNCT_OK;
    labels[0] = '\0';
    return CNCT_ERR_ARGUMENT;
}

uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text) {
    if (!data || !text) return CNCT_ERR_REFUSED;
    Instance* self = Self(data);
    if (!SameText(self->host, text, kHostSize)) CopyText(self->host, kHostSize, text);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDestination(void* data, char* buffer, uint32_t size) {
    if (!data || !buffer || size == 0) return CNCT_ERR_ARGUMENT;
    CopyText(buffer, size, Self(data)->host);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvDestinationDlg(void* data) {
    if (!data) return CNCT_ERR_NULL;
    const INT_PTR result = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_HOST_NAME), GetFocus(),
                                           WinSockHostNameDlg, reinterpret_cast<LPARAM>(data));
    if (result == -1) return CNCT_ERR_DIALOG;
    return static_cast<uint16_t>(result);
}

INT_PTR CALLBACK WinSockHostNameDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return HostNameMessage(dialog, message, wparam, lparam);
    } catch (...) {
        return FALSE;
    }
}

uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char*) {
    if (data) Self(data)->answer = (flags & kConnectAnswerFlags) != 0;
    return cnctdrvConnect(data);
}

uint16_t LKAPI cnctdrvConnect(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return Connect(*Self(data));
}

uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    self->close_session = (flags & CNCT_DISCONNECT_CLOSE_SESSION) != 0;
    return Disconnect(*self);
}

uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status) {
    if (!data || !status) return CNCT_ERR_ARGUMENT;
    *status = Self(data)->status;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status) {
    if (!data) return CNCT_ERR_NULL;
    return SetStatus(*Self(data), status);
}

uint16_t LKAPI cnctdrvShowWindow(void* data, int32_t show_command) {
    if (!data) return CNCT_ERR_NULL;
    SendToWindow(*Self(data), kShow, static_cast<WPARAM>(show_command), 0);
    return CNCT_OK;
}

LRESULT CALLBACK WinSockCnctDlg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::GuardedWindowMessage(
        [&] { return ConnectWindowMessage(window, message, wparam, lparam); });
}

int16_t LKAPI WinSockNetworkVirtualTerminal(int16_t character, uintptr_t user) {
    auto* self = reinterpret_cast<Instance*>(user);
    if (!self) return character;
    TelnetPort port(self->com);
    const int out = self->negotiation.Filter(static_cast<uint16_t>(character), port);
    return static_cast<int16_t>(out);
}

uint16_t LKAPI cnctdrvReadSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    const SF_HANDLE file = self->File();
    if (file <= 0) return CNCT_OK;
    char item[kHostSize] = {};
    unsigned long length = sizeof item;
    const int result = sfGetSessionItem(file, kItemHostName, &length, item);
    if (result == 0) CopyText(self->host, kHostSize, item, length);
    CopyText(self->saved_host, kHostSize, self->host);
    return static_cast<uint16_t>(result);
}

uint16_t LKAPI cnctdrvWriteSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    const SF_HANDLE file = self->File();
    if (file <= 0) return CNCT_ERR_REFUSED;
    if (!SameText(self->host, self->saved_host, kHostSize) || self->force_write) {
        const std::string_view host(self->host, strnlen(self->host, kHostMaxChars));
        const bool written = lk::drivers::WriteTextItem(file, kItemHostName, host);
        const bool copied = lk::drivers::WriteTextItem(file, kItemHostCopy, host);
        // What could not be written stays unsaved.
        if (!written || !copied) return CNCT_ERR_SAVE;
    }
    CopyText(self->saved_host, kHostSize, self->host);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvCheckSysFile(void* data) {
    if (!data) return 0;
    const Instance* self = Self(data);
    return SameText(self->host, self->saved_host, kHostSize) ? 0 : 1;
}

uint16_t LKAPI cnctdrvClearSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    self->force_write = false;
    CopyText(self->host, kHostSize, self->saved_host);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvUpdateSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->force_write = true;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvGetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpGetSettings, true);
    if (block) std::memcpy(block, self->host, kHostSize);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpSetSettings, false);
    if (block) CopyText(self->host, kHostSize, static_cast<const char*>(block));
    return CNCT_OK;
}

}  // extern "C"
