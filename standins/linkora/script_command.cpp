#include "script_command.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace linkora {
namespace {

// What follows a command's name.
enum class Shape {
    Bare,          // Name
    Numbers,       // Name(n[,n...]) with a fixed count
    NumberList,    // Name(n,...) with 1 to 6 numbers
    Text,          // Name(text)
    NumberText,    // Name(n,text)
    NumbersTexts,  // Name(n,...)text|text  (the first number counts the texts)
    MessageBox,    // Name(n,n,text,text)
    PortPrefs,     // Name<text|text|text>
};

struct Form {
    std::string_view name;
    Shape shape;
    int numbers;
};

constexpr Form kForms[] = {
    {"BlockRemoteInput", Shape::Bare, 0},
    {"ClearOutputBuffer", Shape::Bare, 0},
    {"ClearDropList", Shape::Bare, 0},
    {"ClearSendList", Shape::Bare, 0},
    {"CloseSession", Shape::Bare, 0},
    {"DisconnectSession", Shape::Bare, 0},
    {"ReleaseRemoteInput", Shape::Bare, 0},
    {"ReloadPhonebook", Shape::Bare, 0},
    {"SavePhonebook", Shape::Bare, 0},
    {"SkipConnection", Shape::Bare, 0},
    {"ScriptStarted", Shape::Bare, 0},
    {"XferSendWait", Shape::Bare, 0},
    {"XferSendNowait", Shape::Bare, 0},
    {"GetPhonebookMode", Shape::Bare, 0},
    {"GetPortMode", Shape::Bare, 0},
    {"GetRings", Shape::Bare, 0},
    {"GetWindowBits", Shape::Bare, 0},
    {"GetXferFinalStatus", Shape::Bare, 0},
    {"GetXferStatus", Shape::Bare, 0},
    {"GetConnectionStatus", Shape::Bare, 0},
    {"GetBaudRate", Shape::Bare, 0},
    {"GetConnectTime", Shape::Bare, 0},
    {"GetSession", Shape::Bare, 0},
    {"GetXferParams", Shape::Bare, 0},
    {"GetCaptureFile", Shape::Bare, 0},
    {"GetEmulator", Shape::Bare, 0},
    {"GetLogFile", Shape::Bare, 0},
    {"GetPortName", Shape::Bare, 0},
    {"GetPortType", Shape::Bare, 0},
    {"GetPortDevice", Shape::Bare, 0},
    {"GetVersion", Shape::Bare, 0},

    {"CaptureControl", Shape::Numbers, 1},
    {"PrinterControl", Shape::Numbers, 1},
    {"ConnectSession", Shape::Numbers, 1},
    {"HideInput", Shape::Numbers, 1},
    {"SelectPrefix", Shape::Numbers, 1},
    {"SetAdlOverride", Shape::Numbers, 1},
    {"SetPhonebookMode", Shape::Numbers, 1},
    {"SetEcho", Shape::Numbers, 1},
    {"SetLocalEcho", Shape::Numbers, 1},
    {"SetMessageTimer", Shape::Numbers, 1},
    {"SetPortMode", Shape::Numbers, 1},
    {"SetPulseTone", Shape::Numbers, 1},
    {"SetRings", Shape::Numbers, 1},
    {"SizeZR", Shape::Numbers, 1},
    {"SizePB", Shape::Numbers, 1},
    {"SizeSession", Shape::Numbers, 1},
    {"StripTo7Bits", Shape::Numbers, 1},
    {"SendDropList", Shape::Numbers, 1},
    {"SetLocalDisplay", Shape::Numbers, 1},
    {"Pause", Shape::Numbers, 1},
    {"SetBaudRate", Shape::Numbers, 1},
    {"SetSession", Shape::Numbers, 1},
    {"SetXferParams", Shape::Numbers, 1},
    {"SendFromList", Shape::Numbers, 1},
    {"XferAbort", Shape::Numbers, 1},
    {"GetXferProtocol", Shape::Numbers, 1},
    {"GetOpenSession", Shape::Numbers, 1},
    {"GetPrefix", Shape::Numbers, 1},
    {"GetDataString", Shape::Numbers, 1},
    {"GetXferDirectory", Shape::Numbers, 1},
    {"GetDropList", Shape::Numbers, 1},
    {"GetSendList", Shape::Numbers, 1},
    {"GetAsciiSettings", Shape::Numbers, 1},
    {"WaitForActivity", Shape::Numbers, 1},
    {"WaitForOutputDone", Shape::Numbers, 1},
    {"WaitForXfer", Shape::Numbers, 1},
    {"CaptureBegin", Shape::Numbers, 2},
    {"PrinterBegin", Shape::Numbers, 2},
    {"SetXferProtocol", Shape::Numbers, 2},
    {"GetPhonebookEntry", Shape::Numbers, 2},
    {"GetRuntimeValue", Shape::Numbers, 2},
    {"WaitForConnection", Shape::Numbers, 2},
    {"WaitForLines", Shape::Numbers, 2},
    {"WaitForLull", Shape::Numbers, 2},
    {"GetTextFromScreen", Shape::Numbers, 3},
    {"GetInput", Shape::Numbers, 4},
    {"SetAsciiSettings", Shape::NumberList, 0},

    {"ComDriverSpecial", Shape::Text, 0},
    {"MenuString", Shape::Text, 0},
    {"SetCaptureFile", Shape::Text, 0},
    {"SetEmulator", Shape::Text, 0},
    {"SetLogFile", Shape::Text, 0},
    {"SetLogonScript", Shape::Text, 0},
    {"SetPortName", Shape::Text, 0},
    {"SetPortType", Shape::Text, 0},
    {"TextSend", Shape::Text, 0},
    {"WriteLog", Shape::Text, 0},
    {"AddToSendList", Shape::Text, 0},
    {"TypeText", Shape::Text, 0},
    {"TypeLocalText", Shape::Text, 0},
    {"XferSendFile", Shape::Text, 0},
    {"ReceiveW", Shape::Text, 0},
    {"ReceiveNW", Shape::Text, 0},
    {"CreateSession", Shape::Text, 0},

    {"ConnectAndDial", Shape::NumberText, 1},
    {"SetPrefix", Shape::NumberText, 1},
    {"SetDataString", Shape::NumberText, 1},
    {"SetXferDirectory", Shape::NumberText, 1},

    {"WaitForString", Shape::NumbersTexts, 2},
    {"WaitForPrompt", Shape::NumbersTexts, 3},
    {"MessageBox", Shape::MessageBox, 2},
    {"SetPortPrefs", Shape::PortPrefs, 0},
};

constexpr int kMaxListNumbers = 6;

std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 11) return std::nullopt;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// Reads |count| comma-separated numbers from the front of |text|; leaves the rest in |text|.
bool Numbers(std::string_view& text, int count, std::vector<std::int64_t>& out, char last) {
    for (int i = 0; i < count; ++i) {
        const char separator = i + 1 == count ? last : ',';
        const auto stop = text.find(separator);
        if (stop == std::string_view::npos) return false;
        const auto value = Number(text.substr(0, stop));
        if (!value) return false;
        out.push_back(*value);
        text.remove_prefix(stop + 1);
    }
    return true;
}

// Texts joined by '|' with each '|' inside a text doubled.
std::vector<std::string> SplitTexts(std::string_view text) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '|') {
            out.back() += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '|') {
            out.back() += '|';
            ++i;
        } else {
            out.emplace_back();
        }
    }
    return out;
}

bool Enclosed(std::string_view& text, char open, char close) {
    if (text.size() < 2 || text.front() != open || text.back() != close) return false;
    text = text.substr(1, text.size() - 2);
    return true;
}

}  // namespace

std::optional<ScriptCommand> ParseScriptCommand(std::string_view text) {
    std::size_t name_length = 0;
    while (name_length < text.size() && ((text[name_length] >= 'A' && text[name_length] <= 'Z') ||
                                         (text[name_length] >= 'a' && text[name_length] <= 'z') ||
                                         (text[name_length] >= '0' && text[name_length] <= '9')))
        ++name_length;
    const std::string_view name = text.substr(0, name_length);
    const auto form =
        std::find_if(std::begin(kForms), std::end(kForms), [&](const Form& f) { return f.name == name; });
    if (form == std::end(kForms)) return std::nullopt;
    std::string_view rest = text.substr(name_length);
    ScriptCommand command{std::string(name), {}, {}};

    switch (form->shape) {
        case Shape::Bare:
            if (!rest.empty()) return std::nullopt;
            break;
        case Shape::Numbers:
            if (!Enclosed(rest, '(', ')')) return std::nullopt;
            rest = text.substr(name_length + 1);  // keep the ')' as the last number's end
            if (!Numbers(rest, form->numbers, command.numbers, ')') || !rest.empty()) return std::nullopt;
            break;
        case Shape::NumberList: {
            if (!Enclosed(rest, '(', ')')) return std::nullopt;
            std::size_t start = 0;
            for (;;) {
                const auto stop = rest.find(',', start);
                const auto value =
                    Number(rest.substr(start, stop == std::string_view::npos ? rest.npos : stop - start));
                if (!value) return std::nullopt;
                command.numbers.push_back(*value);
                if (stop == std::string_view::npos) break;
                start = stop + 1;
            }
            if (command.numbers.size() > kMaxListNumbers) return std::nullopt;
            break;
        }
        case Shape::Text:
            if (!Enclosed(rest, '(', ')')) return std::nullopt;
            command.texts.emplace_back(rest);
            break;
        case Shape::NumberText:
            if (!Enclosed(rest, '(', ')') || !Numbers(rest, 1, command.numbers, ',')) return std::nullopt;
            command.texts.emplace_back(rest);
            break;
        case Shape::NumbersTexts: {
            if (rest.empty() || rest.front() != '(') return std::nullopt;
            rest.remove_prefix(1);
            if (!Numbers(rest, form->numbers, command.numbers, ')')) return std::nullopt;
            const auto count = command.numbers.front();
            if (count < 0) return std::nullopt;
            if (count > 0)
                command.texts = SplitTexts(rest);
            else if (!rest.empty())
                return std::nullopt;
            if (static_cast<std::int64_t>(command.texts.size()) != count) return std::nullopt;
            break;
        }
        case Shape::MessageBox: {
            if (!Enclosed(rest, '(', ')') || !Numbers(rest, 2, command.numbers, ',')) return std::nullopt;
            // The title cannot hold a comma; the message may.
            const auto comma = rest.find(',');
            if (comma == std::string_view::npos) return std::nullopt;
            command.texts.emplace_back(rest.substr(0, comma));
            command.texts.emplace_back(rest.substr(comma + 1));
            break;
        }
        case Shape::PortPrefs:
            if (!Enclosed(rest, '<', '>')) return std::nullopt;
            for (std::size_t start = 0;;) {
                const auto stop = rest.find('|', start);
                command.texts.emplace_back(
                    rest.substr(start, stop == std::string_view::npos ? rest.npos : stop - start));
                if (stop == std::string_view::npos) break;
                start = stop + 1;
            }
            if (command.texts.size() != 3) return std::nullopt;
            break;
    }
    return command;
}

}  // namespace linkora
