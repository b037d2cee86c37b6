// LINKORA.exe: the terminal program that hosts the communications libraries, and its automation
// server. One session: received bytes go to standard output unchanged, bytes on standard input
// are sent, and status and errors go to standard error. Script programs reach the same session
// through LK_AUTO's DDE conversation; what it answers is the Terminal's business.
//
//     LINKORA.exe [SESSION-FILE] [--telnet HOST[:PORT] | --port NAME --dial NUMBER] [--answer] [--split]
#include <windows.h>
#include <dde.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host_options.h"
#include "host_session.h"
#include "port_server.h"
#include "terminal.h"

namespace {

constexpr char kClassName[] = "LinkoraTerminalClass";
constexpr char kTitle[] = "Linkora";
constexpr char kApplication[] = "Linkora-TAV-DDE";
constexpr char kTopic[] = "Linkora-TAV-SCRIPT";
constexpr WORD kAckPositive = 0x8000;
constexpr WORD kDataResponse = 0x1000, kDataRelease = 0x2000;
constexpr int kMargin = 12, kLineHeight = 20;

constexpr char kUsage[] =
    "usage: LINKORA.exe [SESSION-FILE] [--telnet HOST[:PORT] | --port NAME --dial NUMBER] [--answer] "
    "[--split]";

// Points to the Terminal that lives in Run. It must be set before the window is created, since
// Paint and OnDde use it without a check.
linkora::Terminal* g_terminal_object = nullptr;
// The windows in conversation with this one; requests from a window that is not in the set are
// refused.
std::set<HWND> g_clients;

std::string AtomText(ATOM atom) {
    // An atom's name has at most 255 characters, so it fits with its final zero. For an unknown
    // atom the length is 0 and the text comes out empty.
    char text[256];
    const UINT length = GlobalGetAtomNameA(atom, text, sizeof text);
    return std::string(text, length);
}

// A zero atom is the DDE wildcard with which a client asks for any application or topic. Names are
// compared without regard to case.
bool Names(ATOM atom, const char* expected) {
    return !atom || lstrcmpiA(AtomText(atom).c_str(), expected) == 0;
}

// Once posted, the packed parameter is the receiver's to free. Only after a failed post is it
// still ours.
void PostAck(HWND server, HWND client, WORD status, ATOM item) {
    const LPARAM packed = PackDDElParam(WM_DDE_ACK, status, item);
    if (!PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(server), packed)) {
        FreeDDElParam(WM_DDE_ACK, packed);
    }
}

// Whether a data block posted to a window of another process is still the poster's to free.
// By the conversation's rules a posted block is no longer the poster's: the system passes it on.
// Wine instead copies the block's bytes into the message and leaves the block with the poster,
// where nothing else would ever free it: every answer would stay allocated.
bool PosterKeepsDataBlocks() {
    static const bool keeps = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return keeps;
}

bool InOtherProcess(HWND window) {
    DWORD process = 0;
    return GetWindowThreadProcessId(window, &process) && process != GetCurrentProcessId();
}

void PostData(HWND server, HWND client, ATOM item, const std::vector<std::uint8_t>& data) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4 + data.size());
    // Without memory for the answer the request is refused, so that the client is not left
    // waiting.
    if (!block) return PostAck(server, client, 0, item);
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    // A DDE data block begins with two 16-bit words, flags and clipboard format, and the data
    // follows at offset 4. The flags add up to 0x3000, so the block starts with the bytes 00 30,
    // then 01 00 for CF_TEXT. The release flag leaves it to the client to free the block.
    const WORD flags = kDataResponse | kDataRelease;
    bytes[0] = static_cast<std::uint8_t>(flags);
    bytes[1] = static_cast<std::uint8_t>(flags >> 8);
    bytes[2] = static_cast<std::uint8_t>(CF_TEXT);
    bytes[3] = 0;
    std::copy(data.begin(), data.end(), bytes + 4);
    GlobalUnlock(block);
    const LPARAM packed = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), item);
    if (!PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(server), packed)) {
        // Nobody has taken over the packed parameter or the block, so both are freed here.
        FreeDDElParam(WM_DDE_DATA, packed);
        GlobalFree(block);
        return;
    }
    // The client got a copy of its own; ours goes, unless posting already took it.
    if (InOtherProcess(client) && PosterKeepsDataBlocks() && GlobalSize(block) != 0) GlobalFree(block);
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

// The lines are built anew from the current state at each paint, so a change shows as soon as the
// window is invalidated.
void Paint(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const std::string lines[] = {
        std::string("Linkora ") + LK_VERSION_TEXT,
        std::string("Connection: ") + StatusText(g_terminal_object->ConnectionStatus()),
        "Scripts in conversation: " + std::to_string(g_clients.size()) + " (" +
            std::to_string(g_terminal_object->ScriptsStarted()) + " started)",
        std::string("Remote input: ") + (g_terminal_object->RemoteInputBlocked() ? "blocked" : "allowed"),
        "Last script command: " +
            (g_terminal_object->LastCommand().empty()
                 ? std::string("none")
                 : g_terminal_object->LastCommand() + (g_terminal_object->LastRefused() ? " (refused)" : "")),
    };
    int y = kMargin;
    for (const auto& line : lines) {
        TextOutA(dc, kMargin, y, line.c_str(), static_cast<int>(line.size()));
        y += kLineHeight;
    }
    EndPaint(window, &paint);
}

// Serves the DDE side of the window. An initiate enters the client in g_clients, a request is
// passed to the terminal only for a client in that set, and a terminate takes it out again. The
// client's window comes in wparam.
LRESULT OnDde(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto client = reinterpret_cast<HWND>(wparam);
    switch (message) {
        case WM_DDE_INITIATE: {
            // An initiate that is broadcast also reaches the window that sent it, and that window
            // must not talk to itself.
            if (client == window) return 0;
            if (!Names(LOWORD(lparam), kApplication) || !Names(HIWORD(lparam), kTopic)) return 0;
            // The receiver of this acknowledgement deletes its atoms, so each one sent needs
            // references of its own.
            const ATOM application = GlobalAddAtomA(kApplication), topic = GlobalAddAtomA(kTopic);
            g_clients.insert(client);
            // The answer to an initiate is sent and carries its two atoms directly in lparam,
            // while later acknowledgements are posted with a packed parameter.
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
            // Execute either answers at once or returns nothing and calls the function later. The
            // function holds copies, because this call is over by then, and it looks the client up
            // again, since the conversation may have ended in between.
            const auto answer =
                g_terminal_object->Execute(AtomText(item), [window, client, item](linkora::Answer later) {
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
            // The atom in an acknowledgement passes to the receiver and would stay in the global
            // table if it were not deleted.
            if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
            return 0;
        }
        case WM_DDE_TERMINATE:
            // Only the first terminate from a client is answered. If an unknown client got an
            // answer too, two sides could go on terminating each other without end.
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
            // An execute message has no item: lparam is the handle of the command text itself. It
            // goes back in the refusal so that the client can free it.
            if (message == WM_DDE_EXECUTE) {
                PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(window),
                             PackDDElParam(WM_DDE_ACK, 0, lparam));
                return 0;
            }
            UnpackDDElParam(message, lparam, &low, &item);
            FreeDDElParam(message, lparam);
            // Status 0 refuses the message, which leaves a data or options block that came with it
            // to the client.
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
                // Emptied so that an answer arriving later finds no client and is not sent in the
                // name of a destroyed window.
                g_clients.clear();
                PostQuitMessage(0);
                return 0;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Null means that the class or the window could not be made. A window that is not shown is still a
// top-level one and so receives broadcast initiates, which a message-only window would not.
HWND CreateServerWindow(HINSTANCE instance, bool shown) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) return nullptr;
    const HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 640, 220, nullptr, nullptr, instance, nullptr);
    if (window && shown) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

// Hands back the code it is given, so that a caller can report and return in one statement. With
// code 0 it only prints a notice.
int Fail(const std::string& text, int code) {
    std::fprintf(stderr, "linkora: %s\n", text.c_str());
    return code;
}

int Run(const linkora::HostOptions& options) {
    linkora::HostSession session;
    if (!session.Open(options.session_file, options.split)) return Fail(session.Error(), 1);
    // Declared after the session it is built on, so it is destroyed first.
    linkora::Terminal terminal(session, LK_VERSION_TEXT);
    g_terminal_object = &terminal;
    const bool connects = !options.telnet.empty() || !options.port.empty() || !options.session_file.empty();
    // The automation server is there in every session; its window is shown only when no
    // connection was asked for on the command line.
    const HWND window = CreateServerWindow(GetModuleHandleA(nullptr), !connects);
    if (!window && !connects) return Fail("cannot create the window", 1);
    // Without a display there is no automation server, but the session itself still runs.
    if (!window) Fail("no window for scripts: automation is not served", 0);
    // With nothing to connect, standard input is not read, and the run goes on after a disconnect
    // so that scripts can connect again.
    if (!connects) {
        session.Run(false);
        return 0;
    }
    // At most one of the first two steps applies, since the parser refuses --port together with
    // --telnet. An option goes before the session file: with both a file and --telnet, the file
    // still supplies the settings, but the device it names is not used.
    if (!options.telnet.empty() && !session.UseTelnet(options.telnet)) return Fail(session.Error(), 1);
    if (!options.port.empty() && !session.UseModem(options.port, options.dial))
        return Fail(session.Error(), 1);
    if (options.telnet.empty() && options.port.empty() && !session.UseSessionDevice())
        return Fail(session.Error(), 1);
    if (!session.Connect(options.answer)) return Fail(session.Error(), 1);
    // Reading starts only once the connect has begun, so that a failed start takes nothing from
    // standard input.
    session.ForwardStandardInput();
    session.Run(true);
    if (!session.EverConnected())
        return Fail(session.Error().empty() ? "no connection could be made" : session.Error(), 1);
    return 0;
}

}  // namespace

// A command line that cannot be used ends with 2 and a session that fails with 1; the port server
// returns a code of its own.
int main(int argc, char** argv) {
    try {
        std::vector<std::string_view> arguments(argv + 1, argv + argc);
        const auto parsed = linkora::ParseHostOptions(arguments);
        if (!parsed.options) {
            std::fprintf(stderr, "linkora: %s\n%s\n", parsed.error.c_str(), kUsage);
            return 2;
        }
        // This is the second process of a split session. It goes straight to the port server and
        // ignores the other options.
        if (!parsed.options->port_server_for.empty()) {
            // The handle is read in base 10, the form in which StartPortServer writes it, and in
            // 64 bits so that no part of it is lost.
            const auto window = std::strtoull(parsed.options->port_server_for.c_str(), nullptr, 10);
            return linkora::RunPortServer(reinterpret_cast<HWND>(static_cast<uintptr_t>(window)));
        }
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stdin), _O_BINARY);
        return Run(*parsed.options);
    } catch (...) {
        return Fail("out of memory", 1);
    }
}
