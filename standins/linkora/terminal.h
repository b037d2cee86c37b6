// The terminal program's side of the automation conversation: what it answers to each command.
// Connecting, sending and waiting belong to the terminal session, which the communications run
// time provides through SessionLink; until one is attached those commands are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkora {

// The terminal session that automation drives. Connection status values are the run time's:
// 0 idle, 1 dialing, 2 connected, 3 disconnecting, 5 and 6 waiting for a call, 7 answer mode
// suspended.
class SessionLink {
public:
    virtual ~SessionLink() = default;
    virtual std::int16_t ConnectionStatus() const = 0;
    virtual bool ConnectSession(std::int64_t session) = 0;
    virtual bool ConnectTo(std::int64_t entry, std::string_view destination) = 0;
    virtual bool Disconnect() = 0;
    virtual bool SendText(std::string_view text) = 0;
    // Starts waiting for any of |texts| in the received data; |done| later gets the 1-based number
    // of the text that came, or 0 when |timeout_ms| passed first. False: cannot wait.
    virtual bool WaitForText(const std::vector<std::string>& texts, std::int64_t timeout_ms,
                             std::function<void(std::int16_t)> done) = 0;
};

// No communications run time: nothing is connected and nothing can be.
class NoSession final : public SessionLink {
public:
    std::int16_t ConnectionStatus() const override { return 0; }
    bool ConnectSession(std::int64_t) override { return false; }
    bool ConnectTo(std::int64_t, std::string_view) override { return false; }
    bool Disconnect() override { return false; }
    bool SendText(std::string_view) override { return false; }
    bool WaitForText(const std::vector<std::string>&, std::int64_t,
                     std::function<void(std::int16_t)>) override {
        return false;
    }
};

struct Answer {
    enum class Kind { Accepted, Refused, Data } kind = Kind::Refused;
    std::vector<std::uint8_t> data;

    static Answer Accepted() { return {Kind::Accepted, {}}; }
    static Answer Refused() { return {Kind::Refused, {}}; }
    static Answer Word(std::int16_t value);
    static Answer Long(std::int32_t value);
    static Answer Text(std::string_view text);
};

class Terminal {
public:
    Terminal(SessionLink& link, std::string version) : m_link(link), m_version(std::move(version)) {}

    // The answer to one command text, or nothing when it will come later through |later|.
    std::optional<Answer> Execute(std::string_view text, std::function<void(Answer)> later);

    int ScriptsStarted() const { return m_scripts_started; }
    bool RemoteInputBlocked() const { return m_remote_input_blocked; }
    std::int16_t ConnectionStatus() const { return m_link.ConnectionStatus(); }
    const std::string& LastCommand() const { return m_last_command; }
    bool LastRefused() const { return m_last_refused; }

private:
    SessionLink& m_link;
    std::string m_version;
    std::int32_t m_session = 0;  // no session is open
    int m_scripts_started = 0;
    bool m_remote_input_blocked = false;
    std::string m_last_command;
    bool m_last_refused = false;
};

}  // namespace linkora
