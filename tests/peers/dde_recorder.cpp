// A scripted DDE server for the automation tests: answers the terminal's application and topic,
// writes every request it is given to a record file, and answers each by a script file.
//
//   dde_recorder SCRIPT RECORD READY_EVENT
//
// The script is read again for every request; each line is "command<TAB>answer", where the
// command "*" stands for any other. Answers:
//   ack | nack | busy | silent | terminate | die | ack-terminate (acknowledges, then ends)
//   fill:N (N bytes of 'x' and no terminating zero)
//   u16:N | u32:N | text:TEXT | ackreq-text:TEXT | words:N,N,... | input:N,TEXT
//   late:MS:ANSWER   (the answer MS milliseconds later)
// Record lines: "INITIATE", "REQUEST <text>", "TERMINATE", "ACK <status>".
#include <windows.h>
#include <dde.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kApplication[] = "Linkora-TAV-DDE";
constexpr char kTopic[] = "Linkora-TAV-SCRIPT";
// Bits of the status word in WM_DDE_ACK. A negative answer has neither of them.
constexpr WORD kPositive = 0x8000, kBusy = 0x4000;
// Bits of the first word in a WM_DDE_DATA block. kAckRequested has the same value as kPositive,
// but the two belong to different words and are not interchangeable.
constexpr WORD kResponse = 0x1000, kRelease = 0x2000, kAckRequested = 0x8000;

std::string g_script, g_record;
HWND g_window = nullptr;

// Keeps what a delayed answer needs once the request message is gone: whom to answer, about which
// item, and with what.
struct Late {
    HWND client;
    ATOM item;
    std::string answer;
};
// Keyed by timer id. Ids only count up, so several delayed answers can wait side by side without
// taking each other's entry.
std::map<UINT_PTR, Late> g_late;
UINT_PTR g_next_timer = 1;

// Opens, appends and closes for each line, so the line is in the file before the answer goes out
// and survives a "die".
void Record(const std::string& line) {
    std::ofstream out(g_record, std::ios::app | std::ios::binary);
    out << line << "\n";
}

// The first line whose key equals the command wins, even below a "*" line, and among several "*"
// lines the last one counts. A missing script, or one without a match, gives "ack".
std::string AnswerFor(const std::string& command) {
    std::ifstream in(g_script, std::ios::binary);
    std::string line, fallback = "ack";
    while (std::getline(in, line)) {
        // The file is read in binary mode, so the CR of a Windows line end has to be removed by
        // hand or it would become part of the answer.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab), answer = line.substr(tab + 1);
        if (key == command) return answer;
        if (key == "*") fallback = answer;
    }
    return fallback;
}

// An atom that cannot be resolved has length 0 and gives an empty string.
std::string AtomText(ATOM atom) {
    char text[256];
    const UINT length = GlobalGetAtomNameA(atom, text, sizeof text);
    return std::string(text, length);
}

// The item atom of the request travels back in the acknowledgement, so no new atom is made here
// and none is deleted.
void PostAck(HWND client, WORD status, ATOM item) {
    PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(g_window),
                 PackDDElParam(WM_DDE_ACK, status, item));
}

// Builds the global memory block of a DDE data message: two bytes of flags, two of format, then
// the value. A plain answer has flags 0x3000, stored as 00 30; a requested acknowledgement makes
// them 0xB000. The release bit hands the block to the client to free.
void PostData(HWND client, ATOM item, const std::vector<std::uint8_t>& data, bool ack_requested) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4 + data.size());
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    const WORD flags = kResponse | kRelease | (ack_requested ? kAckRequested : 0);
    bytes[0] = static_cast<std::uint8_t>(flags);
    bytes[1] = static_cast<std::uint8_t>(flags >> 8);
    bytes[2] = static_cast<std::uint8_t>(CF_TEXT);
    bytes[3] = 0;
    std::copy(data.begin(), data.end(), bytes + 4);
    // Unlocked before posting, because the client may use and free the block as soon as the
    // message arrives.
    GlobalUnlock(block);
    PostMessageA(client, WM_DDE_DATA, reinterpret_cast<WPARAM>(g_window),
                 PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(block), item));
}

// Low byte first, and higher bits are dropped: 0x1234 gives 34 12, and 65537 gives 01 00.
void PutWord(std::vector<std::uint8_t>& out, long value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Splits the answer at its first colon only, so "text:a:b" carries "a:b". Kinds that are not data
// return early, and the rest build bytes that go out in one data message. An unknown kind falls
// through and sends empty data.
void Answer(HWND client, ATOM item, const std::string& answer) {
    const auto colon = answer.find(':');
    const std::string kind = answer.substr(0, colon),
                      rest = colon == std::string::npos ? "" : answer.substr(colon + 1);
    std::vector<std::uint8_t> data;
    if (kind == "ack") return PostAck(client, kPositive, item);
    if (kind == "nack") return PostAck(client, 0, item);
    if (kind == "busy") return PostAck(client, kBusy, item);
    if (kind == "silent") return;
    if (kind == "terminate") {
        PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(g_window), 0);
        return;
    }
    // Ends the process on the spot, with no terminate message, so the client sees a partner that
    // vanished.
    if (kind == "die") ExitProcess(3);
    if (kind == "ack-terminate") {
        // Both messages are posted to the same window, so they arrive in this order and the client
        // gets its acknowledgement before the end.
        PostAck(client, kPositive, item);
        PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(g_window), 0);
        return;
    }
    if (kind == "late") {
        // For "late:500:ack" rest is "500:ack": the part before the second colon is the delay and
        // the part after it is a full answer, which may itself hold colons or be another "late".
        const auto second = rest.find(':');
        const UINT_PTR id = g_next_timer++;
        g_late[id] = {client, item, rest.substr(second + 1)};
        SetTimer(g_window, id, static_cast<UINT>(std::atoi(rest.substr(0, second).c_str())), nullptr);
        return;
    }
    if (kind == "u16") {
        PutWord(data, std::strtol(rest.c_str(), nullptr, 0));
    } else if (kind == "u32") {
        // Parsed as 64 bits because long has 32 on Windows: 4294967295 comes through as FF FF FF
        // FF and is not clipped to the signed maximum.
        const auto value = static_cast<unsigned long>(std::strtoll(rest.c_str(), nullptr, 0));
        PutWord(data, static_cast<long>(value & 0xFFFF));
        PutWord(data, static_cast<long>(value >> 16));
    } else if (kind == "text" || kind == "ackreq-text") {
        data.assign(rest.begin(), rest.end());
        data.push_back(0);
    } else if (kind == "fill") {
        // Exactly N bytes and no zero after them, to see how a client copes with text that does
        // not end.
        data.assign(static_cast<std::size_t>(std::atoi(rest.c_str())), 'x');
    } else if (kind == "words") {
        std::stringstream in(rest);
        std::string value;
        while (std::getline(in, value, ',')) PutWord(data, std::strtol(value.c_str(), nullptr, 0));
    } else if (kind == "input") {
        // The number goes first as a word, then the text with its zero: "input:2,ab" becomes 02 00
        // 61 62 00. Later commas stay in the text.
        const auto comma = rest.find(',');
        PutWord(data, std::strtol(rest.substr(0, comma).c_str(), nullptr, 0));
        const std::string text = rest.substr(comma + 1);
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    }
    PostData(client, item, data, kind == "ackreq-text");
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto client = reinterpret_cast<HWND>(wparam);
    switch (message) {
        case WM_DDE_INITIATE: {
            const auto app = static_cast<ATOM>(LOWORD(lparam)), topic = static_cast<ATOM>(HIWORD(lparam));
            // An initiate is broadcast, so the window must not start a conversation with itself.
            if (client == window) return 0;
            // lstrcmpiA returns 0 for equal names, so the request is ignored if either name
            // differs; letter case does not matter.
            if (lstrcmpiA(AtomText(app).c_str(), kApplication) || lstrcmpiA(AtomText(topic).c_str(), kTopic))
                return 0;
            Record("INITIATE");
            // The reply to an initiate is sent, not posted, and carries its two atoms in a plain
            // lparam. Later acknowledgements are packed with PackDDElParam instead.
            SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(GlobalAddAtomA(kApplication), GlobalAddAtomA(kTopic)));
            return 0;
        }
        case WM_DDE_REQUEST: {
            const auto item = static_cast<ATOM>(HIWORD(lparam));
            const std::string command = AtomText(item);
            // Recorded before answering, since "die" does not come back.
            Record("REQUEST " + command);
            Answer(client, item, AnswerFor(command));
            return 0;
        }
        case WM_DDE_ACK: {
            UINT_PTR status = 0, item = 0;
            UnpackDDElParam(WM_DDE_ACK, lparam, &status, &item);
            // The packed lparam is freed once its two values are taken out. The item atom comes
            // back with the client's acknowledgement and is deleted here as well.
            FreeDDElParam(WM_DDE_ACK, lparam);
            Record("ACK " + std::to_string(status));
            if (item) GlobalDeleteAtom(static_cast<ATOM>(item));
            return 0;
        }
        case WM_DDE_TERMINATE:
            Record("TERMINATE");
            PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
            return 0;
        case WM_TIMER: {
            // Windows timers repeat, so the timer is stopped before the answer goes out.
            KillTimer(window, wparam);
            const auto it = g_late.find(wparam);
            if (it != g_late.end()) {
                // Copied out and erased first, because Answer may put a new entry into g_late when
                // the delayed answer is itself a "late".
                const Late late = it->second;
                g_late.erase(it);
                Answer(late.client, late.item, late.answer);
            }
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    g_script = argv[1];
    g_record = argv[2];
    WNDCLASSA wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LkDdeRecorder";
    RegisterClassA(&wc);
    // An ordinary top-level window that is never shown: a message-only window would miss the
    // broadcast that opens a DDE conversation.
    g_window = CreateWindowExA(0, wc.lpszClassName, "dde recorder", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                               nullptr, wc.hInstance, nullptr);
    if (!g_window) return 1;
    // Signalled once the window exists, so a waiting test cannot start the conversation too early.
    // If the event cannot be opened, the server runs all the same.
    if (HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3])) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
