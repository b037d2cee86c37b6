// LINKORA.exe: the terminal program's window and its automation server. Script programs reach it
// through LK_AUTO's DDE conversation; what it answers is the Terminal's business.
#include <windows.h>
#include <dde.h>

#include <set>
#include <string>
#include <vector>

#include "terminal.h"

namespace {

constexpr char kClassName[] = "LinkoraTerminalClass";
constexpr char kTitle[] = "Linkora";
constexpr char kApplication[] = "Linkora-TAV-DDE";
constexpr char kTopic[] = "Linkora-TAV-SCRIPT";
constexpr WORD kAckPositive = 0x8000;
constexpr WORD kDataResponse = 0x1000, kDataRelease = 0x2000;
constexpr int kMargin = 12, kLineHeight = 20;

linkora::NoSession g_no_session;
linkora::Terminal g_terminal(g_no_session, LK_VERSION_TEXT);
std::set<HWND> g_clients;

std::string AtomText(ATOM atom) {
    char text[256];
    const UINT length = GlobalGetAtomNameA(atom, text, sizeof text);
    return std::string(text, length);
}

bool Names(ATOM atom, const char* expected) {
    return !atom || lstrcmpiA(AtomText(atom).c_str(), expected) == 0;
}

void PostAck(HWND server, HWND client, WORD status, ATOM item) {
    const LPARAM packed = PackDDElParam(WM_DDE_ACK, status, item);
    if (!PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(server), packed)) {
        FreeDDElParam(WM_DDE_ACK, packed);
    }
}

void PostData(HWND server, HWND client, ATOM item, const std::vector<std::uint8_t>& data) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4 + data.size());
    if (!block) return PostAck(server, client, 0, item);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    const WORD flags = kDataResponse | kDataRelease;
    bytes[0] = static_cast<std::uint8_t>(flags);
    bytes[1] = static_cast<std::uint8_t>(flags >> 8);
    bytes[2] = static_cast<std::uint8_t>(CF_TEXT);
    bytes[3] = 0;
    std::copy(data.begin(), data.end(), bytes + 4);
    GlobalUnlock(block);
    const LPARAM packed = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), item);
    if (!PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(server), packed)) {
        FreeDDElParam(WM_DDE_DATA, packed);
        GlobalFree(block);
    }
}

void Send(HWND server, HWND client, ATOM item, const linkora::Answer& answer) {
    switch (answer.kind) {
        case linkora::Answer::Kind::Accepted: PostAck(server, client, kAckPositive, item); break;
        case linkora::Answer::Kind::Refused: PostAck(server, client, 0, item); break;
        case linkora::Answer::Kind::Data: PostData(server, client, item, answer.data); break;
    }
}

const char* StatusText(std::int16_t status) {
    switch (status) {
        case 0: return "Idle (not connected)";
        case 1: return "Dialing";
        case 2: return "Connected";
        case 3: return "Disconnecting";
        case 5:
        case 6: return "Waiting for a call";
        case 7: return "Answer mode suspended";
        default: return "Unknown";
    }
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const std::string lines[] = {
        std::string("Linkora ") + LK_VERSION_TEXT,
        std::string("Connection: ") + StatusText(g_terminal.ConnectionStatus()),
        "Scripts in conversation: " + std::to_string(g_clients.size()) + " (" +
            std::to_string(g_terminal.ScriptsStarted()) + " started)",
        std::string("Remote input: ") + (g_terminal.RemoteInputBlocked() ? "blocked" : "allowed"),
        "Last script command: " +
            (g_terminal.LastCommand().empty()
                 ? std::string("none")
                 : g_terminal.LastCommand() + (g_terminal.LastRefused() ? " (refused)" : "")),
        "Connecting, sending and waiting for text need the communications run time, which is not installed.",
    };
    int y = kMargin;
    for (const auto& line : lines) {
        TextOutA(dc, kMargin, y, line.c_str(), static_cast<int>(line.size()));
        y += kLineHeight;
    }
    EndPaint(window, &paint);
}

LRESULT OnDde(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto client = reinterpret_cast<HWND>(wparam);
    switch (message) {
        case WM_DDE_INITIATE: {
            if (client == window) return 0;
            if (!Names(LOWORD(lparam), kApplication) || !Names(HIWORD(lparam), kTopic)) return 0;
            const ATOM application = GlobalAddAtomA(kApplication), topic = GlobalAddAtomA(kTopic);
            g_clients.insert(client);
            SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(application, topic));
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_DDE_REQUEST: {
            const auto item = static_cast<ATOM>(HIWORD(lparam));
            if (!g_clients.count(client)) {
                PostAck(window, client, 0, item);
                return 0;
            }
            const auto answer =
                g_terminal.Execute(AtomText(item), [window, client, item](linkora::Answer later) {
                    if (g_clients.count(client)) Send(window, client, item, later);
                });
            if (answer) Send(window, client, item, *answer);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_DDE_ACK: {
            // Our data asks for no acknowledgement; one that comes anyway is taken and dropped.
            UINT_PTR status = 0, item = 0;
            UnpackDDElParam(WM_DDE_ACK, lparam, &status, &item);
            FreeDDElParam(WM_DDE_ACK, lparam);
            if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
            return 0;
        }
        case WM_DDE_TERMINATE:
            if (g_clients.erase(client)) {
                PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
                InvalidateRect(window, nullptr, TRUE);
            }
            return 0;
        case WM_DDE_POKE:
        case WM_DDE_ADVISE:
        case WM_DDE_UNADVISE:
        case WM_DDE_EXECUTE: {
            // Scripts only make requests.
            UINT_PTR low = 0, item = 0;
            if (message == WM_DDE_EXECUTE) {
                PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(window),
                             PackDDElParam(WM_DDE_ACK, 0, lparam));
                return 0;
            }
            UnpackDDElParam(message, lparam, &low, &item);
            FreeDDElParam(message, lparam);
            PostAck(window, client, 0, static_cast<ATOM>(item));
            return 0;
        }
    }
    return 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        if (message >= WM_DDE_FIRST && message <= WM_DDE_LAST) return OnDde(window, message, wparam, lparam);
        switch (message) {
            case WM_PAINT: Paint(window); return 0;
            case WM_DESTROY:
                for (const HWND client : g_clients)
                    PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
                g_clients.clear();
                PostQuitMessage(0);
                return 0;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) return 1;
    const HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 640, 220, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
