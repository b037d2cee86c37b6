#include "conversation.h"

#include <dde.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace lkauto {
namespace {

constexpr char kClassName[] = "LinkoraTAVScriptClass";
constexpr char kApplication[] = "Linkora-TAV-DDE";
constexpr char kTopic[] = "Linkora-TAV-SCRIPT";
constexpr char kServerProgram[] = "LINKORA.EXE";

constexpr std::uint16_t kMagicLow = 0x4353, kMagicHigh = 0x5450, kMagicGone = 0x3F21;
constexpr std::int64_t kBaseWaitMs = 5000;
constexpr DWORD kBroadcastTimeoutMs = 2000;
constexpr DWORD kServerStartMs = 10000;
constexpr DWORD kServerRetryMs = 100;
constexpr DWORD kTerminateReplyMs = 2000;
constexpr DWORD kPollMs = 100;     // how often a blocked wait looks at the server window
constexpr DWORD kIdlePollMs = 10;  // how often the idle procedure runs while nothing arrives
constexpr WORD kAckPositive = 0x8000, kAckBusy = 0x4000;
constexpr WORD kDataRelease = 0x2000, kDataAckRequested = 0x8000;
constexpr WORD kFormatAny = 0;  // requests name no clipboard format

enum class State : std::int16_t { Initiating = -2, Waiting = -1, Negative = 0, Done = 1, ServerBusy = 2 };

struct Session {
    std::uint16_t magic_low = kMagicLow, magic_high = kMagicHigh;
    HWND server = nullptr;
    HWND own = nullptr;
    std::int64_t extra_time = 0;
    HINSTANCE caller = nullptr;
    std::int32_t session_number = 0;
    LKAUTO_IDLEPROC idle = nullptr;
    State state = State::Waiting;
    bool busy = false;
    std::uint16_t expected = 0;
    Reply buffer{};

    LKAUTO token = 0;
    ATOM pending = 0;  // the item of the request that is waiting, ours to delete
    bool got_data = false;
    std::deque<ATOM> abandoned;  // items of requests that ended unanswered, oldest first
    HWND partner = nullptr;      // the server whose terminate we wait for
    bool terminate_sent = false;
};

HINSTANCE g_module = nullptr;
bool g_class_registered = false;
CRITICAL_SECTION g_lock;
std::map<LKAUTO, Session*> g_live;
LKAUTO g_next_token = 1;

class Locked {
public:
    Locked() { EnterCriticalSection(&g_lock); }
    ~Locked() { LeaveCriticalSection(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

Session* Find(LKAUTO token) {
    Locked lock;
    const auto it = g_live.find(token);
    if (it == g_live.end()) return nullptr;
    Session* s = it->second;
    return s->magic_low == kMagicLow && s->magic_high == kMagicHigh ? s : nullptr;
}

Session* OfWindow(HWND window) {
    return reinterpret_cast<Session*>(GetWindowLongPtrA(window, 0));
}

void Forget(Session& s) {
    Locked lock;
    g_live.erase(s.token);
    s.magic_low = s.magic_high = kMagicGone;
}

class GlobalAtom {
public:
    explicit GlobalAtom(const char* text) : m_atom(GlobalAddAtomA(text)) {}
    ~GlobalAtom() {
        if (m_atom) GlobalDeleteAtom(m_atom);
    }
    GlobalAtom(const GlobalAtom&) = delete;
    GlobalAtom& operator=(const GlobalAtom&) = delete;
    ATOM Get() const { return m_atom; }

private:
    ATOM m_atom;
};

void PostTerminate(HWND server, HWND own) {
    if (server && IsWindow(server)) PostMessageA(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(own), 0);
}

bool ConsumeAbandoned(Session& s, ATOM item) {
    const auto it = std::find(s.abandoned.begin(), s.abandoned.end(), item);
    if (it == s.abandoned.end()) return false;
    s.abandoned.erase(it);
    GlobalDeleteAtom(item);
    return true;
}

void Acknowledge(HWND to, HWND own, WORD status, ATOM item) {
    if (!to || !IsWindow(to)) return;
    // The acknowledgement carries the item to the server, which deletes it: give it a reference.
    char name[256];
    ATOM copy = 0;
    if (item && GlobalGetAtomNameA(item, name, sizeof name)) copy = GlobalAddAtomA(name);
    const LPARAM packed = PackDDElParam(WM_DDE_ACK, status, copy);
    if (!PostMessageA(to, WM_DDE_ACK, reinterpret_cast<WPARAM>(own), packed)) {
        FreeDDElParam(WM_DDE_ACK, packed);
        if (copy) GlobalDeleteAtom(copy);
    }
}

// A reply counts only when it comes from our server and names the item that is waiting.
bool IsAnswer(const Session& s, HWND sender, ATOM item) {
    return s.state == State::Waiting && s.pending && item == s.pending && sender == s.server;
}

void OnData(Session& s, HWND sender, LPARAM lparam) {
    UINT_PTR low = 0, high = 0;
    UnpackDDElParam(WM_DDE_DATA, lparam, &low, &high);
    FreeDDElParam(WM_DDE_DATA, lparam);
    const auto data = reinterpret_cast<HGLOBAL>(low);
    const auto item = static_cast<ATOM>(high);

    const bool late = ConsumeAbandoned(s, item);
    const bool answer = !late && IsAnswer(s, sender, item);
    WORD flags = 0;
    if (data) {
        const SIZE_T size = GlobalSize(data);
        if (const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data))) {
            flags = ReadDataBlock(std::span<const std::uint8_t>(bytes, size), s.expected,
                                  answer ? &s.buffer : nullptr);
            GlobalUnlock(data);
        }
    }
    if (flags & kDataAckRequested) Acknowledge(sender, s.own, kAckPositive, item);
    if (data && (flags & kDataRelease)) GlobalFree(data);
    if (!answer) return;
    GlobalDeleteAtom(s.pending);
    s.pending = 0;
    s.got_data = true;
    s.state = State::Done;
}

void OnAck(Session& s, HWND sender, LPARAM lparam) {
    UINT_PTR low = 0, high = 0;
    UnpackDDElParam(WM_DDE_ACK, lparam, &low, &high);
    FreeDDElParam(WM_DDE_ACK, lparam);
    const auto status = static_cast<WORD>(low);
    const auto item = static_cast<ATOM>(high);
    if (ConsumeAbandoned(s, item) || !IsAnswer(s, sender, item)) return;
    GlobalDeleteAtom(s.pending);
    s.pending = 0;
    s.state = (status & kAckBusy)       ? State::ServerBusy
              : (status & kAckPositive) ? State::Done
                                        : State::Negative;
}

// A server that answers our initiate; the last one to answer is kept and earlier ones let go.
void OnInitiateAck(Session& s, HWND sender, LPARAM lparam, ATOM application, ATOM topic) {
    const auto app = static_cast<ATOM>(LOWORD(lparam)), top = static_cast<ATOM>(HIWORD(lparam));
    if (app == application && top == topic && sender) {
        if (s.server && s.server != sender) PostTerminate(s.server, s.own);
        s.server = sender;  // the state stays Initiating until the broadcast is over
    }
    if (app) GlobalDeleteAtom(app);
    if (top) GlobalDeleteAtom(top);
}

struct Initiation {
    ATOM application = 0, topic = 0;
};
thread_local Initiation g_initiation;  // the atoms of the initiate being broadcast on this thread

void OnTerminate(Session& s, HWND sender) {
    if (s.terminate_sent) {
        if (sender == s.partner) s.state = State::Done;
        return;
    }
    if (sender != s.server) return;
    // The server ended the conversation: answer once and give the handle up.
    s.terminate_sent = true;
    PostTerminate(s.server, s.own);
    s.server = nullptr;
    Forget(s);
    DestroyWindow(s.own);
}

std::string ModuleFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(g_module, path, MAX_PATH);
    if (!length || length >= MAX_PATH) return {};
    std::string folder(path, length);
    const auto slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool Broadcast(Session& s) {
    GlobalAtom application(kApplication), topic(kTopic);
    if (!application.Get() || !topic.Get()) return false;
    g_initiation = {application.Get(), topic.Get()};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(s.own),
                        MAKELPARAM(application.Get(), topic.Get()), SMTO_ABORTIFHUNG, kBroadcastTimeoutMs,
                        &ignored);
    g_initiation = {};
    return s.server != nullptr;
}

// Starts the terminal program beside this library (else wherever the system finds it) and gives
// it the time to open its window.
bool StartServer(Session& s) {
    std::string command = "\"" + ModuleFolder() + kServerProgram + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForInputIdle(process.hProcess, kServerStartMs);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else if (WinExec(kServerProgram, SW_SHOWNOACTIVATE) < 32) {
        return false;
    }
    const ULONGLONG until = GetTickCount64() + kServerStartMs;
    while (!Broadcast(s)) {
        if (GetTickCount64() >= until) return false;
        ::Sleep(kServerRetryMs);
    }
    return true;
}

enum class Ended { State, Quit, Idle, Timeout, Invalid, ServerGone };

// Keeps the thread's messages moving until the state leaves Waiting, time runs out (0: never),
// or the handle goes. With an idle procedure only the conversation window's messages are ours to
// dispatch; the procedure sees to the rest.
Ended Pump(LKAUTO token, std::int64_t limit_ms, bool sleeping) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        Session* s = Find(token);
        if (!s) return Ended::Invalid;
        if (!sleeping && s->state != State::Waiting) return Ended::State;
        if (!sleeping && (!s->server || !IsWindow(s->server))) {
            s->server = nullptr;
            return Ended::ServerGone;
        }
        if (s->idle && s->idle() != 0) return Find(token) ? Ended::Idle : Ended::Invalid;
        s = Find(token);
        if (!s) return Ended::Invalid;
        const HWND filter = s->idle ? s->own : nullptr;
        MSG msg;
        bool handled = false;
        while (PeekMessageA(&msg, filter, 0, 0, PM_REMOVE)) {
            handled = true;
            if (msg.message == WM_QUIT) return Ended::Quit;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            s = Find(token);
            if (!s) return Ended::Invalid;
            if (!sleeping && s->state != State::Waiting) return Ended::State;
        }
        const auto elapsed = static_cast<std::int64_t>(GetTickCount64() - start);
        if (limit_ms > 0 && elapsed >= limit_ms) return Ended::Timeout;
        if (limit_ms < 0) return Ended::Timeout;
        if (handled) continue;
        DWORD block = s->idle ? kIdlePollMs : kPollMs;
        if (limit_ms > 0) block = static_cast<DWORD>(std::min<std::int64_t>(block, limit_ms - elapsed));
        // Messages that the idle procedure leaves queued must not wake us again and again.
        MsgWaitForMultipleObjectsEx(0, nullptr, block, QS_ALLINPUT, s->idle ? 0 : MWMO_INPUTAVAILABLE);
    }
}

// The busy flag for the length of one request or sleep, cleared only while the handle lives.
class BusyScope {
public:
    explicit BusyScope(LKAUTO token) : m_token(token) {
        if (Session* s = Find(token)) s->busy = true;
    }
    ~BusyScope() {
        if (Session* s = Find(m_token)) {
            s->busy = false;
            s->expected = 0;
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    LKAUTO m_token;
};

}  // namespace

int Request(LKAUTO token, const std::optional<std::string>& command, const RequestOptions& options,
            Reply* reply) {
    Session* s = Find(token);
    if (!s) return kBadHandle;
    if (s->busy) return kInProgress;
    if (!command || command->size() > kMaxCommand) return kNoServer;
    BusyScope busy(token);
    s->state = State::Waiting;
    s->expected = options.expected;
    s->got_data = false;
    s->buffer.fill(0);
    if (options.extra_time) s->extra_time = *options.extra_time;
    if (!s->server) return kBadHandle;

    const ATOM item = GlobalAddAtomA(command->c_str());
    if (!item) return kBadHandle;
    if (!PostMessageA(s->server, WM_DDE_REQUEST, reinterpret_cast<WPARAM>(s->own),
                      MAKELPARAM(kFormatAny, item))) {
        GlobalDeleteAtom(item);
        return kBadHandle;
    }
    s->pending = item;
    const std::int64_t limit = s->extra_time + kBaseWaitMs;  // 64 bits: a wait argument cannot overflow it
    const Ended ended = Pump(token, limit == 0 ? 0 : (limit < 0 ? -1 : limit), false);

    s = Find(token);
    if (!s) return kBadHandle;
    if (s->pending) {
        // Unanswered: its answer may still come, and must not be taken for a later request's.
        s->abandoned.push_back(s->pending);
        s->pending = 0;
    }
    s->extra_time = 0;
    const bool wants_data = options.expected != 0;
    switch (ended) {
        case Ended::Invalid:
        case Ended::ServerGone: return kBadHandle;
        case Ended::Timeout: return kFailed;
        case Ended::Quit:
        case Ended::Idle: return wants_data ? kFailed : kOk;
        case Ended::State: break;
    }
    if (s->state != State::Done) return kFailed;
    if (wants_data && !s->got_data) return kFailed;
    if (reply) *reply = s->buffer;
    return kOk;
}

void KeepSession(LKAUTO token, std::int32_t session) {
    if (Session* s = Find(token)) s->session_number = session;
}

bool Valid(LKAUTO token) {
    return Find(token) != nullptr;
}

LKAUTO Initialize(HWND owner, HINSTANCE caller, const char* command_line) {
    if (!caller && owner && IsWindow(owner))
        caller = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
    if (!caller) return kNoServer;
    {
        Locked lock;
        if (!g_class_registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = WindowProc;
            wc.cbWndExtra = sizeof(Session*);
            wc.hInstance = g_module;
            wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(2));
            wc.lpszClassName = kClassName;
            g_class_registered = RegisterClassA(&wc) != 0;
        }
        if (!g_class_registered) return kNoServer;
    }
    const HWND own = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, g_module, nullptr);
    if (!own) return kNoServer;
    Session* s = OfWindow(own);
    const LKAUTO token = s->token;
    s->caller = caller;
    s->state = State::Initiating;
    if (!Broadcast(*s) && !StartServer(*s)) {
        DestroyWindow(own);  // frees the record and the window; the broadcast's atoms are gone
        return kNoServer;
    }
    s->state = State::Done;
    if (const auto session = SessionFromCommandLine(command_line)) {
        if (Request(token, Format("SetSession(%ld)", static_cast<long>(*session)), {}) == kOk)
            KeepSession(token, *session);
        Request(token, std::string("BlockRemoteInput"), {});
    }
    Request(token, std::string("ScriptStarted"), {});
    return Find(token) ? token : kNoServer;
}

int Terminate(LKAUTO token) {
    Session* s = Find(token);
    if (!s) return kBadHandle;
    // Called from inside a wait (an idle procedure, a dispatched message) the pending request
    // cannot be joined by another; the conversation just ends and that wait returns -3.
    if (!s->busy) Request(token, std::string("ReleaseRemoteInput"), {});
    s = Find(token);
    if (!s) return kOk;
    {
        BusyScope busy(token);
        if (s->server && IsWindow(s->server)) {
            s->partner = s->server;
            s->terminate_sent = true;
            s->state = State::Waiting;
            PostTerminate(s->server, s->own);
            s->server = nullptr;
            const ULONGLONG until = GetTickCount64() + kTerminateReplyMs;
            while (GetTickCount64() < until) {
                s = Find(token);
                if (!s || s->state != State::Waiting || !IsWindow(s->partner)) break;
                MSG msg;
                while (PeekMessageA(&msg, s->own, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                MsgWaitForMultipleObjectsEx(0, nullptr, kPollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            }
        }
    }
    s = Find(token);
    if (!s) return kOk;
    const HWND own = s->own;
    Forget(*s);
    DestroyWindow(own);
    return kOk;
}

HWND WindowOf(LKAUTO token) {
    Session* s = Find(token);
    return s ? s->own : nullptr;
}

bool SetIdle(LKAUTO token, LKAUTO_IDLEPROC idle) {
    Session* s = Find(token);
    if (!s) return false;
    s->idle = idle;
    return true;
}

int Sleep(LKAUTO token, std::int32_t milliseconds) {
    Session* s = Find(token);
    if (!s) return kBadHandle;
    if (s->busy) return kInProgress;
    BusyScope busy(token);
    s->state = State::Waiting;
    if (milliseconds <= 0) return kOk;
    return Pump(token, milliseconds, true) == Ended::Invalid ? kBadHandle : kOk;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        if (message == WM_NCCREATE) {
            auto record = std::make_unique<Session>();
            record->own = window;
            Locked lock;
            record->token = g_next_token++;
            if (g_next_token <= 0) g_next_token = 1;
            g_live[record->token] = record.get();
            SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record.release()));
            return TRUE;
        }
        Session* s = OfWindow(window);
        if (!s) return DefWindowProcA(window, message, wparam, lparam);
        const auto sender = reinterpret_cast<HWND>(wparam);
        switch (message) {
            case WM_NCDESTROY: {
                Forget(*s);
                if (s->pending) GlobalDeleteAtom(s->pending);
                for (const ATOM item : s->abandoned) GlobalDeleteAtom(item);
                if (s->server) PostTerminate(s->server, window);
                SetWindowLongPtrA(window, 0, 0);
                delete s;
                return DefWindowProcA(window, message, wparam, lparam);
            }
            case WM_CLOSE: DestroyWindow(window); return 0;
            case WM_DDE_ACK:
                if (s->state == State::Initiating) {
                    if (g_initiation.application)
                        OnInitiateAck(*s, sender, lparam, g_initiation.application, g_initiation.topic);
                    return 0;
                }
                OnAck(*s, sender, lparam);
                return 0;
            case WM_DDE_DATA:
                if (s->state == State::Initiating) return 0;
                OnData(*s, sender, lparam);
                return 0;
            case WM_DDE_TERMINATE:
                if (s->state == State::Initiating) return 0;
                OnTerminate(*s, sender);
                return 0;
            default:
                if (s->state == State::Initiating && message >= WM_DDE_FIRST && message <= WM_DDE_LAST)
                    return 0;
                return DefWindowProcA(window, message, wparam, lparam);
        }
    } catch (...) {
        return 0;
    }
}

void OnLoad(HINSTANCE module) {
    g_module = module;
    InitializeCriticalSection(&g_lock);
}

void OnUnload() {
    if (g_class_registered) UnregisterClassA(kClassName, g_module);
    DeleteCriticalSection(&g_lock);
}

}  // namespace lkauto
