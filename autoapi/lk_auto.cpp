// LK_AUTO.dll: the exported calls, each one command text over the conversation.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "command_text.h"
#include "conversation.h"
#include "lk_auto.h"

namespace {

using lkauto::Format;
using lkauto::Reply;
using lkauto::RequestOptions;
using Command = std::optional<std::string>;

constexpr std::int64_t kNoLimit = -5000;           // extra time that makes the wait unlimited
constexpr std::int64_t kOpenSessionExtra = 25000;  // CreateSession waits up to 30000 ms
constexpr std::size_t kInputTextMax = 253;         // GetInput: the caller's buffer holds this much
constexpr std::size_t kLineMax = 255;              // batch files are read this much at a time

// No exception may leave an export: anything unexpected is a request that could not be made.
template <typename F>
auto Guard(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return static_cast<decltype(body())>(lkauto::kBadHandle);
    }
}

// Texts are inserted unchanged; a null text makes no command.
Command Text(const char* format, const char* text) {
    if (!text) return std::nullopt;
    return Format(format, text);
}
Command Text(const char* format, int value, const char* text) {
    if (!text) return std::nullopt;
    return Format(format, value, text);
}

int16_t Ack(LKAUTO h, const Command& command, RequestOptions options = {}) {
    return Guard([&] { return static_cast<int16_t>(lkauto::Request(h, command, options)); });
}

int16_t Word(LKAUTO h, const Command& command, RequestOptions options = {}) {
    return Guard([&] {
        options.expected = 2;
        Reply reply{};
        const int result = lkauto::Request(h, command, options, &reply);
        if (result != lkauto::kOk) return static_cast<int16_t>(result);
        return static_cast<int16_t>(reply[0] | reply[1] << 8);
    });
}

int32_t Long(LKAUTO h, const Command& command, RequestOptions options = {}) {
    return Guard([&] {
        options.expected = 4;
        Reply reply{};
        const int result = lkauto::Request(h, command, options, &reply);
        if (result != lkauto::kOk) return static_cast<int32_t>(result);
        return static_cast<int32_t>(static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
                                    static_cast<uint32_t>(reply[2]) << 16 |
                                    static_cast<uint32_t>(reply[3]) << 24);
    });
}

int16_t TextReply(LKAUTO h, const Command& command, uint16_t size, char* buffer,
                  RequestOptions options = {}) {
    return Guard([&] {
        if (!lkauto::Valid(h)) return static_cast<int16_t>(lkauto::kBadHandle);
        if (!buffer && size) return static_cast<int16_t>(lkauto::kNoServer);
        if (size) buffer[0] = '\0';
        options.expected = 256;
        Reply reply{};
        const int result = lkauto::Request(h, command, options, &reply);
        if (result != lkauto::kOk) return static_cast<int16_t>(result);
        return static_cast<int16_t>(lkauto::CopyTextReply(reply, buffer, size));
    });
}

int16_t Waiting(LKAUTO h, const Command& command, int32_t wait) {
    return Word(h, command, {0, wait});
}

int16_t SendFiles(LKAUTO h, int16_t wait, const auto& for_each_name) {
    return Guard([&] {
        int16_t failed = 0;
        const bool stopped = !for_each_name([&](const char* name) {
            const int16_t result = Ack(h, Text("XferSendFile(%s)", name));
            if (result != 0) failed = result;
            return result == 0;
        });
        if (stopped) return failed;
        return Ack(h, std::string(wait ? "XferSendWait" : "XferSendNowait"));
    });
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

extern "C" {

LKAUTO __stdcall ZRINITIALIZE(HWND owner, HINSTANCE caller, int16_t, const char* command_line) {
    try {
        return lkauto::Initialize(owner, caller, command_line);
    } catch (...) {
        return lkauto::kNoServer;
    }
}

int16_t __stdcall ZRTERMINATE(LKAUTO h, int16_t) {
    return Guard([&] { return static_cast<int16_t>(lkauto::Terminate(h)); });
}

HWND __stdcall ZRGETHWND(LKAUTO h) {
    const HWND window = lkauto::WindowOf(h);
    return window ? window : reinterpret_cast<HWND>(static_cast<INT_PTR>(lkauto::kBadHandle));
}

int16_t __stdcall SCRIDLEPROC(LKAUTO h, LKAUTO_IDLEPROC idle) {
    lkauto::SetIdle(h, idle);
    return 0;
}

// Kept for callers that link it; SCRIDLEPROC is the call that sets the procedure.
int16_t __stdcall ZRSETIDLEPROC(LKAUTO, LKAUTO_IDLEPROC) {
    return 0;
}

int16_t __stdcall ZRSLEEP(LKAUTO h, int32_t milliseconds) {
    return Guard([&] { return static_cast<int16_t>(lkauto::Sleep(h, milliseconds)); });
}

LRESULT __stdcall SCRWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return lkauto::WindowProc(window, message, wparam, lparam);
}

int16_t __stdcall ZRBLOCKREMOTEINPUT(LKAUTO h) {
    return Ack(h, std::string("BlockRemoteInput"));
}
int16_t __stdcall ZRCLEAROUTPUTBUFFER(LKAUTO h) {
    return Ack(h, std::string("ClearOutputBuffer"));
}
int16_t __stdcall ZRCLEARXFERDROPLIST(LKAUTO h) {
    return Ack(h, std::string("ClearDropList"));
}
int16_t __stdcall ZRCLEARXFERSENDLIST(LKAUTO h) {
    return Ack(h, std::string("ClearSendList"));
}
int16_t __stdcall ZRCLOSESESSION(LKAUTO h) {
    return Ack(h, std::string("CloseSession"));
}
int16_t __stdcall ZRDISCONNECTSESSION(LKAUTO h) {
    return Ack(h, std::string("DisconnectSession"));
}
int16_t __stdcall ZRRELEASEREMOTEINPUT(LKAUTO h) {
    return Ack(h, std::string("ReleaseRemoteInput"));
}
int16_t __stdcall ZRRELOADPHONEBOOK(LKAUTO h) {
    return Ack(h, std::string("ReloadPhonebook"));
}
int16_t __stdcall ZRSAVEPHONEBOOK(LKAUTO h) {
    return Ack(h, std::string("SavePhonebook"));
}
int16_t __stdcall ZRSKIPCONNECTION(LKAUTO h) {
    return Ack(h, std::string("SkipConnection"));
}

int16_t __stdcall ZRCAPTURECONTROL(LKAUTO h, int16_t value) {
    return Ack(h, Format("CaptureControl(%d)", value));
}
int16_t __stdcall ZRCAPTURETOPRINTERCONTROL(LKAUTO h, int16_t value) {
    return Ack(h, Format("PrinterControl(%d)", value));
}
int16_t __stdcall ZRCONNECTSESSION(LKAUTO h, int16_t value) {
    return Ack(h, Format("ConnectSession(%d)", value));
}
int16_t __stdcall ZRHIDEINPUT(LKAUTO h, int16_t value) {
    return Ack(h, Format("HideInput(%d)", value));
}
int16_t __stdcall ZRSELECTDIALINGPREFIX(LKAUTO h, int16_t value) {
    return Ack(h, Format("SelectPrefix(%d)", value));
}
int16_t __stdcall ZRSETADLOVERRIDE(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetAdlOverride(%d)", value));
}
int16_t __stdcall ZRSETDISPLAY(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetPhonebookMode(%d)", value));
}
int16_t __stdcall ZRSETECHO(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetEcho(%d)", value));
}
int16_t __stdcall ZRSETLOCALECHO(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetLocalEcho(%d)", value));
}
int16_t __stdcall ZRSETMESSAGETIMER(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetMessageTimer(%d)", value));
}
int16_t __stdcall ZRSETPORTMODE(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetPortMode(%d)", value));
}
int16_t __stdcall ZRSETPULSETONE(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetPulseTone(%d)", value));
}
int16_t __stdcall ZRSETRINGSFORANSWER(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetRings(%d)", value));
}
int16_t __stdcall ZRSIZELINKORA(LKAUTO h, int16_t value) {
    return Ack(h, Format("SizeZR(%d)", value));
}
int16_t __stdcall ZRSIZEPHONEBOOK(LKAUTO h, int16_t value) {
    return Ack(h, Format("SizePB(%d)", value));
}
int16_t __stdcall ZRSIZESESSION(LKAUTO h, int16_t value) {
    return Ack(h, Format("SizeSession(%d)", value));
}
int16_t __stdcall ZRSETSTRIPTO7BITS(LKAUTO h, int16_t value) {
    return Ack(h, Format("StripTo7Bits(%d)", value));
}
int16_t __stdcall ZRXFERDROPSEND(LKAUTO h, int16_t value) {
    return Ack(h, Format("SendDropList(%d)", value));
}

int16_t __stdcall ZRSETLOCALDISPLAY(LKAUTO h, int16_t value) {
    return Ack(h, Format("SetLocalDisplay(%ld)", static_cast<long>(value)));
}

int16_t __stdcall ZRCOMDRIVERSPECIAL(LKAUTO h, const char* text) {
    return Ack(h, Text("ComDriverSpecial(%s)", text));
}
int16_t __stdcall ZRMENUSTRING(LKAUTO h, const char* text) {
    return Ack(h, Text("MenuString(%s)", text));
}
int16_t __stdcall ZRSETCAPTUREFILENAME(LKAUTO h, const char* text) {
    return Ack(h, Text("SetCaptureFile(%s)", text));
}
int16_t __stdcall ZRSETEMULATOR(LKAUTO h, const char* text) {
    return Ack(h, Text("SetEmulator(%s)", text));
}
int16_t __stdcall ZRSETLOGFILENAME(LKAUTO h, const char* text) {
    return Ack(h, Text("SetLogFile(%s)", text));
}
int16_t __stdcall ZRSETLOGONTASK(LKAUTO h, const char* text) {
    return Ack(h, Text("SetLogonScript(%s)", text));
}
int16_t __stdcall ZRSETPORTNAME(LKAUTO h, const char* text) {
    return Ack(h, Text("SetPortName(%s)", text));
}
int16_t __stdcall ZRSETPORTTYPE(LKAUTO h, const char* text) {
    return Ack(h, Text("SetPortType(%s)", text));
}
int16_t __stdcall ZRTEXTSEND(LKAUTO h, const char* text) {
    return Ack(h, Text("TextSend(%s)", text));
}
int16_t __stdcall ZRWRITELOGENTRY(LKAUTO h, const char* text) {
    return Ack(h, Text("WriteLog(%s)", text));
}
int16_t __stdcall ZRXFERADDTOSENDLIST(LKAUTO h, const char* text) {
    return Ack(h, Text("AddToSendList(%s)", text));
}

int16_t __stdcall ZRTYPETEXT(LKAUTO h, int16_t, const char* text) {
    return Ack(h, Text("TypeText(%s)", text));
}
int16_t __stdcall ZRTYPELOCALTEXT(LKAUTO h, int16_t, const char* text) {
    return Ack(h, Text("TypeLocalText(%s)", text));
}

int16_t __stdcall ZRPAUSE(LKAUTO h, int32_t value) {
    return Ack(h, Format("Pause(%ld)", static_cast<long>(value)));
}
int16_t __stdcall ZRSETBAUDRATE(LKAUTO h, int32_t value) {
    return Ack(h, Format("SetBaudRate(%ld)", static_cast<long>(value)));
}
int16_t __stdcall ZRSETSESSION(LKAUTO h, int32_t session) {
    const int16_t result = Ack(h, Format("SetSession(%ld)", static_cast<long>(session)));
    if (result == 0) lkauto::KeepSession(h, session);
    return result;
}
int16_t __stdcall ZRSETXFERPARAMETERS(LKAUTO h, int32_t value) {
    return Ack(h, value ? Command(Format("SetXferParams(%ld)", static_cast<long>(value))) : std::nullopt);
}
int16_t __stdcall ZRXFERSENDFROMLIST(LKAUTO h, int16_t value) {
    return Ack(h, value ? Command(Format("SendFromList(%ld)", static_cast<long>(value))) : std::nullopt);
}
int16_t __stdcall ZRXFERABORT(LKAUTO h, int16_t value) {
    if (!value) return 1;
    return Ack(h, Format("XferAbort(%ld)", static_cast<long>(value))) == 0 ? 0 : 1;
}

int16_t __stdcall ZRCAPTUREBEGIN(LKAUTO h, int16_t a, int16_t b) {
    return Ack(h, Format("CaptureBegin(%d,%d)", a, b));
}
int16_t __stdcall ZRCAPTURETOPRINTERBEGIN(LKAUTO h, int16_t a, int16_t b) {
    return Ack(h, Format("PrinterBegin(%d,%d)", a, b));
}
int16_t __stdcall ZRSETXFERPROTOCOL(LKAUTO h, int16_t a, int16_t b) {
    return Ack(h, Format("SetXferProtocol(%d,%d)", a, b));
}
int16_t __stdcall ZRCONNECTANDDIAL(LKAUTO h, int16_t value, const char* text) {
    return Ack(h, Text("ConnectAndDial(%d,%s)", value, text));
}
int16_t __stdcall ZRSETDIALINGPREFIX(LKAUTO h, int16_t value, const char* text) {
    return Ack(h, Text("SetPrefix(%d,%s)", value, text));
}
int16_t __stdcall ZRSETSESSIONDATASTRING(LKAUTO h, int16_t value, const char* text) {
    return Ack(h, Text("SetDataString(%d,%s)", value, text));
}
int16_t __stdcall ZRSETXFERDIRECTORY(LKAUTO h, int16_t value, const char* text) {
    return Ack(h, Text("SetXferDirectory(%d,%s)", value, text));
}
int16_t __stdcall ZRSETPORTPREFS(LKAUTO h, const char* type, const char* name, const char* device) {
    if (!type || !name || !device) return Ack(h, std::nullopt);
    return Ack(h, Format("SetPortPrefs<%s|%s|%s>", type, name, device));
}
int16_t __stdcall ZRSETASCIISETTINGS(LKAUTO h, int16_t count, const int16_t* values) {
    if (!lkauto::Valid(h)) return lkauto::kBadHandle;
    if (count < 1 || count > lkauto::kMaxAsciiSettings) return lkauto::kFailed;
    return Ack(h, lkauto::AsciiSettings(count, values));
}
int16_t __stdcall ZRXFERRECEIVE(LKAUTO h, const char* file_name, int16_t wait) {
    return Ack(h, file_name ? Command(Format("Receive%s(%s)", wait ? "W" : "NW", file_name)) : std::nullopt);
}

int16_t __stdcall ZRXFERSEND(LKAUTO h, const char* file_name, int16_t wait) {
    if (!file_name) return Ack(h, std::nullopt);
    return SendFiles(h, wait, [&](const auto& send) { return send(file_name); });
}

int16_t __stdcall ZRXFERSENDLIST(LKAUTO h, const char* const* file_names, int16_t wait) {
    if (!file_names) return Ack(h, std::nullopt);
    return SendFiles(h, wait, [&](const auto& send) {
        for (auto name = file_names; *name; ++name)
            if (!send(*name)) return false;
        return true;
    });
}

int16_t __stdcall ZRXFERSENDBATCH(LKAUTO h, const char* list_file, int16_t wait) {
    return Guard([&]() -> int16_t {
        if (!lkauto::Valid(h)) return lkauto::kBadHandle;
        if (!list_file) return lkauto::kNoServer;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(list_file, "rt"));
        if (!file) return lkauto::kNoServer;
        return SendFiles(h, wait, [&](const auto& send) {
            char line[kLineMax + 1];
            while (std::fgets(line, sizeof line, file.get())) {
                line[std::strcspn(line, "\r\n")] = '\0';
                if (line[0] && !send(line)) return false;
            }
            return true;
        });
    });
}

int16_t __stdcall ZRGETDISPLAY(LKAUTO h) {
    return Word(h, std::string("GetPhonebookMode"));
}
int16_t __stdcall ZRGETPORTMODE(LKAUTO h) {
    return Word(h, std::string("GetPortMode"));
}
int16_t __stdcall ZRGETRINGSFORANSWER(LKAUTO h) {
    return Word(h, std::string("GetRings"));
}
int16_t __stdcall ZRGETWINDOWSTATEBITS(LKAUTO h) {
    return Word(h, std::string("GetWindowBits"));
}
int16_t __stdcall ZRGETXFERFINALSTATUS(LKAUTO h) {
    return Word(h, std::string("GetXferFinalStatus"));
}
int16_t __stdcall ZRGETXFERSTATUS(LKAUTO h) {
    return Word(h, std::string("GetXferStatus"));
}
int16_t __stdcall ZRGETXFERPROTOCOL(LKAUTO h, int16_t value) {
    return Word(h, Format("GetXferProtocol(%d)", value));
}
int16_t __stdcall ZRGETCONNECTIONSTATUS(LKAUTO h) {
    return lkauto::ScriptConnectionStatus(Word(h, std::string("GetConnectionStatus")));
}

int32_t __stdcall ZRGETBAUDRATE(LKAUTO h) {
    return Long(h, std::string("GetBaudRate"));
}
int32_t __stdcall ZRGETCONNECTTIME(LKAUTO h) {
    return Long(h, std::string("GetConnectTime"));
}
int32_t __stdcall ZRGETSESSION(LKAUTO h) {
    return Long(h, std::string("GetSession"));
}
int32_t __stdcall ZRGETXFERPARAMETERS(LKAUTO h) {
    return Long(h, std::string("GetXferParams"));
}
int32_t __stdcall ZRGETOPENSESSION(LKAUTO h, int16_t value) {
    return Long(h, Format("GetOpenSession(%d)", value));
}
int32_t __stdcall ZROPENSESSION(LKAUTO h, const char* session_file) {
    return Long(h, Text("CreateSession(%s)", session_file), {0, kOpenSessionExtra});
}

int16_t __stdcall ZRGETCAPTUREFILENAME(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetCaptureFile"), size, buffer);
}
int16_t __stdcall ZRGETEMULATOR(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetEmulator"), size, buffer);
}
int16_t __stdcall ZRGETLOGFILENAME(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetLogFile"), size, buffer);
}
int16_t __stdcall ZRGETPORTNAME(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetPortName"), size, buffer);
}
int16_t __stdcall ZRGETPORTTYPE(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetPortType"), size, buffer);
}
int16_t __stdcall ZRGETVERSION(LKAUTO h, uint16_t size, char* buffer) {
    return TextReply(h, std::string("GetVersion"), size, buffer);
}
int16_t __stdcall ZRGETDIALINGPREFIX(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetPrefix(%d)", value), size, buffer);
}
int16_t __stdcall ZRGETPHONEBOOKENTRY(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetPhonebookEntry(0,%d)", value), size, buffer);
}
int16_t __stdcall ZRGETSELECTEDPHONEBOOKENTRY(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetPhonebookEntry(1,%d)", value), size, buffer);
}
int16_t __stdcall ZRGETSESSIONDATASTRING(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetDataString(%d)", value), size, buffer);
}
int16_t __stdcall ZRGETXFERDIRECTORY(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetXferDirectory(%d)", value), size, buffer);
}
int16_t __stdcall ZRGETXFERDROPLIST(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetDropList(%d)", value), size, buffer);
}
int16_t __stdcall ZRGETXFERSENDLIST(LKAUTO h, int16_t value, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetSendList(%d)", value), size, buffer);
}

int16_t __stdcall ZRGETPORTPREFS(LKAUTO h, uint16_t type_size, char* type, uint16_t name_size, char* name,
                                 uint16_t device_size, char* device) {
    int16_t result = TextReply(h, std::string("GetPortType"), type_size, type);
    if (result == 0) result = TextReply(h, std::string("GetPortName"), name_size, name);
    if (result == 0) result = TextReply(h, std::string("GetPortDevice"), device_size, device);
    return result;
}

int16_t __stdcall ZRGETTEXTFROMSCREEN(LKAUTO h, int16_t row, int16_t column, int16_t length, char* buffer) {
    if (length < 0)
        return Guard(
            [&] { return static_cast<int16_t>(lkauto::Valid(h) ? lkauto::kFailed : lkauto::kBadHandle); });
    return TextReply(h, Format("GetTextFromScreen(%d,%d,%d)", row, column, length),
                     static_cast<uint16_t>(length), buffer);
}

int16_t __stdcall ZRGETRUNTIMEVALUE(LKAUTO h, int16_t a, int16_t b, uint16_t size, char* buffer) {
    return TextReply(h, Format("GetRuntimeValue(%d,%d)", a, b), size, buffer, {0, kNoLimit});
}

int16_t __stdcall ZRMESSAGEBOX(LKAUTO h, const char* first, const char* second, uint16_t size, char* buffer,
                               int16_t style) {
    if (!first || !second) return Ack(h, std::nullopt);
    const std::string command = Format("MessageBox(%d,%d,%s,%s)", style, size ? 1 : 0, first, second);
    // No room for an answer: the box is shown and nothing is written.
    if (!size) return Ack(h, command, {0, kNoLimit});
    return TextReply(h, command, size, buffer, {0, kNoLimit});
}

int16_t __stdcall ZRGETASCIISETTINGS(LKAUTO h, int16_t count, int16_t* values) {
    return Guard([&]() -> int16_t {
        if (!lkauto::Valid(h)) return lkauto::kBadHandle;
        if (count < 1 || count > lkauto::kMaxAsciiSettings) return lkauto::kFailed;
        if (!values) return lkauto::kNoServer;
        Reply reply{};
        const int result = lkauto::Request(h, Format("GetAsciiSettings(%d)", count),
                                           {static_cast<uint16_t>(2 * count), std::nullopt}, &reply);
        if (result != lkauto::kOk) return lkauto::kFailed;
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<int16_t>(reply[2 * i] | reply[2 * i + 1] << 8);
        return 0;
    });
}

int16_t __stdcall ZRGETINPUT(LKAUTO h, int16_t a, int16_t b, int32_t c, int32_t d, char* buffer) {
    return Guard([&]() -> int16_t {
        if (!buffer || !lkauto::Valid(h)) return 0;
        Reply reply{};
        const int result = lkauto::Request(
            h, Format("GetInput(%d,%d,%ld,%ld)", a, b, static_cast<long>(c), static_cast<long>(d)),
            {256, kNoLimit}, &reply);
        if (result != lkauto::kOk) return 0;
        const auto value = static_cast<int16_t>(reply[0] | reply[1] << 8);
        if (value < 0) return value;
        std::string text = lkauto::ReplyText(reply, 2);
        if (text.size() > kInputTextMax) text.resize(kInputTextMax);
        std::memcpy(buffer, text.data(), text.size());
        return static_cast<int16_t>(text.size());
    });
}

int16_t __stdcall ZRWAITFORACTIVITY(LKAUTO h, int32_t wait) {
    return Waiting(h, Format("WaitForActivity(%ld)", static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFORCONNECTION(LKAUTO h, int16_t kind, int32_t wait) {
    const auto status = lkauto::TerminalStatusForKind(kind);
    if (!status)
        return Guard(
            [&] { return static_cast<int16_t>(lkauto::Valid(h) ? lkauto::kNoServer : lkauto::kBadHandle); });
    return Waiting(h, Format("WaitForConnection(%d,%ld)", *status, static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFORLINES(LKAUTO h, int16_t lines, int32_t wait) {
    return Waiting(h, Format("WaitForLines(%d,%ld)", lines, static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFORLULL(LKAUTO h, int32_t lull, int32_t wait) {
    return Waiting(h, Format("WaitForLull(%ld,%ld)", static_cast<long>(lull), static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFOROUTPUTDONE(LKAUTO h, int32_t wait) {
    return Waiting(h, Format("WaitForOutputDone(%ld)", static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFORXFER(LKAUTO h, int32_t wait) {
    return Waiting(h, Format("WaitForXfer(%ld)", static_cast<long>(wait)), wait);
}
int16_t __stdcall ZRWAITFORPROMPT(LKAUTO h, int16_t count, const char* texts, int32_t value, int32_t wait) {
    return Guard([&] {
        const Command command = lkauto::WithTexts(
            Format("WaitForPrompt(%d,%ld,%ld)", count, static_cast<long>(value), static_cast<long>(wait)),
            count, texts);
        return Waiting(h, command, wait);
    });
}
int16_t __stdcall ZRWAITFORSTRING(LKAUTO h, int16_t count, const char* texts, int32_t wait) {
    return Guard([&] {
        const Command command =
            lkauto::WithTexts(Format("WaitForString(%d,%ld)", count, static_cast<long>(wait)), count, texts);
        return Waiting(h, command, wait);
    });
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        lkauto::OnLoad(module);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // Freed by its caller (not at process exit, when the window system is going away).
        lkauto::OnUnload();
    }
    return TRUE;
}

}  // extern "C"
