// Carries out what a change of the connection status tells the client and the port, as the
// drivers' status table lists it (EffectsOfStatus): notifications to the client, port commands,
// the connection's start and end time and the message that tells the server link the line is
// gone. The data loop is the caller's: loop_connected() runs for its effect.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "driver_entry.h"
#include "settings_block.h"

namespace lk::drivers {

// What the server link's window is told when the connection is gone.
constexpr UINT kDisconnectedMessage = 1708;

template <class LoopConnected>
void RunStatusEffects(const DriverSession& self, const lk::modem::StatusEffects& effects,
                      LoopConnected&& loop_connected) {
    using Action = lk::modem::StatusEffects::Action;
    for (const auto& effect : effects.effects) {
        switch (effect.action) {
            case Action::Notify: NotifyClient(self.session, effect.code, 0); break;
            case Action::PortCommand: {
                char answer[8] = {};
                ComDriverSpecial(self.com, std::string(effect.text).c_str(), answer, 5);
                break;
            }
            case Action::NotifyIfDsr: {
                char answer[8] = {};
                if (ComDriverSpecial(self.com, "Query DSR_STATUS", answer, 5) == kComOk && answer[0] != '0')
                    NotifyClient(self.session, effect.code, 0);
                break;
            }
            case Action::StartTime: cnctSetStartTime(self.connection); break;
            case Action::EndTime: cnctSetEndTime(self.connection); break;
            case Action::LoopConnected: loop_connected(); break;
            case Action::PostDisconnected: {
                const HWND server = self.session && self.session->server_link
                                        ? self.session->server_link->server_window
                                        : nullptr;
                if (server && IsWindow(server)) PostMessageA(server, kDisconnectedMessage, 0, 0);
                break;
            }
        }
    }
}

}  // namespace lk::drivers
