// A Hayes modem played from a script, for the modem driver's tests. It reads what the driver sends
// one command at a time (a CR ends a command; "+++" and ESC stand alone) and answers as its rules
// say: the text the modem sends back, and whether its carrier comes up or goes down. Two ends
// carry it: the scripted device (ScriptedDevice) and a real serial line (any byte pipe).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripted_device.h"

namespace lktest {

struct ModemReply {
    std::string text;             // what the modem sends back
    std::optional<bool> carrier;  // the carrier it raises or drops with it
};

class ModemScript {
public:
    // A rule answers a command, or gives nothing to leave it to the ones after it.
    using Rule = std::function<std::optional<ModemReply>(const std::string& command)>;

    // Rules tried first, in order; then the modem's usual answers: OK to every AT command but a
    // dial, which it leaves unanswered, OK to "+++", and OK with the carrier down to "ATH0".
    std::vector<Rule> rules;

    // Every command the modem got, in order, with the line events a carrier makes ("<DTR low>",
    // "<DTR high>") between them.
    std::vector<std::string> log;

    // Bytes the driver sent; the replies they earn, in order.
    std::vector<ModemReply> Take(std::string_view sent) {
        std::vector<ModemReply> replies;
        for (const char c : sent) {
            if (c == '\x1b') {
                Command("\x1b", replies);
                continue;
            }
            if (c == '\r') {
                if (!m_pending.empty()) Command(m_pending, replies);
                m_pending.clear();
                continue;
            }
            m_pending.push_back(c);
            if (m_pending == "+++") {
                Command(m_pending, replies);
                m_pending.clear();
            }
        }
        return replies;
    }

    // Commands that begin with text, in order.
    std::vector<std::string> Commands(std::string_view start = "") const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            if (line.rfind(start, 0) == 0 && line.rfind("<", 0) != 0) out.push_back(line);
        }
        return out;
    }

    void Note(const std::string& event) { log.push_back(event); }

private:
    void Command(const std::string& command, std::vector<ModemReply>& replies) {
        log.push_back(command);
        for (const auto& rule : rules) {
            if (auto reply = rule(command)) {
                replies.push_back(*reply);
                return;
            }
        }
        if (command == "+++")
            replies.push_back({"\r\nOK\r\n", std::nullopt});
        else if (command.rfind("ATH", 0) == 0)
            replies.push_back({"\r\nOK\r\n", false});
        else if (command.rfind("ATD", 0) == 0)
            return;
        else if (command.size() >= 2 && (command[0] == 'A' || command[0] == 'a') &&
                 (command[1] == 'T' || command[1] == 't'))
            replies.push_back({"\r\nOK\r\n", std::nullopt});
    }

    std::string m_pending;
};

// The modem behind the scripted device: Poll() takes what was sent, answers, and moves the
// device's carrier ("dcd"), which makes the device report a port event.
class DeviceModem {
public:
    explicit DeviceModem(const ScriptedDevice& device) : m_device(device) {}

    void Poll() {
        const int dtr = m_device.Get("dtr");
        if (dtr != m_dtr) {
            if (m_dtr >= 0) script.Note(dtr ? "<DTR high>" : "<DTR low>");
            m_dtr = dtr;
        }
        for (const auto& reply : script.Take(m_device.TakeSent())) {
            if (!reply.text.empty()) m_device.Receive(reply.text);
            if (reply.carrier) m_device.Set("dcd", *reply.carrier ? 1 : 0);
        }
    }

    // Bytes from the modem without a command before them (a ring, a caller's data).
    void Say(const std::string& text) { m_device.Receive(text); }

    ModemScript script;

private:
    const ScriptedDevice& m_device;
    int m_dtr = -1;
};

}  // namespace lktest
