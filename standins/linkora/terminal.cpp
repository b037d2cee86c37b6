#include "terminal.h"

#include "script_command.h"

namespace linkora {

Answer Answer::Word(std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return {Kind::Data, {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)}};
}

Answer Answer::Long(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {Kind::Data,
            {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
}

Answer Answer::Text(std::string_view text) {
    Answer answer{Kind::Data, std::vector<std::uint8_t>(text.begin(), text.end())};
    answer.data.push_back(0);
    return answer;
}

namespace {

Answer AcceptedIf(bool done) {
    return done ? Answer::Accepted() : Answer::Refused();
}

}  // namespace

std::optional<Answer> Terminal::Execute(std::string_view text, std::function<void(Answer)> later) {
    m_last_command = std::string(text);
    m_last_refused = false;
    const auto command = ParseScriptCommand(text);
    const auto answer = [&]() -> std::optional<Answer> {
        if (!command) return Answer::Refused();
        const std::string& name = command->name;
        if (name == "ScriptStarted") {
            ++m_scripts_started;
            return Answer::Accepted();
        }
        if (name == "BlockRemoteInput" || name == "ReleaseRemoteInput") {
            m_remote_input_blocked = name == "BlockRemoteInput";
            return Answer::Accepted();
        }
        if (name == "GetVersion") return Answer::Text(m_version);
        if (name == "GetConnectionStatus") return Answer::Word(m_link.ConnectionStatus());
        if (name == "GetSession") return Answer::Long(m_session);
        if (name == "SetSession") return AcceptedIf(command->numbers[0] == m_session);
        if (name == "ConnectSession") return AcceptedIf(m_link.ConnectSession(command->numbers[0]));
        if (name == "ConnectAndDial")
            return AcceptedIf(m_link.ConnectTo(command->numbers[0], command->texts[0]));
        if (name == "DisconnectSession") return AcceptedIf(m_link.Disconnect());
        if (name == "TextSend" || name == "TypeText") return AcceptedIf(m_link.SendText(command->texts[0]));
        if (name == "WaitForString") {
            const bool waiting =
                m_link.WaitForText(command->texts, command->numbers[1], [later](std::int16_t which) {
                    if (later) later(Answer::Word(which));
                });
            if (waiting) return std::nullopt;
            return Answer::Refused();
        }
        // Everything else needs parts of the terminal that this program does not have.
        return Answer::Refused();
    }();
    if (answer && answer->kind == Answer::Kind::Refused) m_last_refused = true;
    return answer;
}

}  // namespace linkora
