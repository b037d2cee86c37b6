// One terminal session hosted on the communications run time: the session record with its port,
// data-loop and connection handles, the session window that receives the run time's notices, and
// a terminal without emulation: received bytes go to standard output unchanged, bytes read from
// standard input are sent.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lkutil.h"
#include "terminal.h"

namespace linkora {

class HostSession final : public SessionLink {
public:
    HostSession();
    ~HostSession() override;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Creates the handles and reads the session file when one is named; split puts the port in
    // a second process. False: the message is in Error().
    bool Open(const std::string& session_file, bool split);
    // Binds the network device and the Telnet driver and sets the destination.
    bool UseTelnet(const std::string& destination);
    // Binds the serial device on the named port and the modem driver with the first configured
    // modem; a number to dial becomes the destination (none: it is asked for at the connect).
    bool UseModem(const std::string& port, const std::string& number);
    // Uses the connection device that the session file names (its driver is bound on opening);
    // a split session hands it to the port server.
    bool UseSessionDevice();
    // Starts the connection (or, in answer mode, the wait for one).
    bool Connect(bool answer);
    // Runs the data loop until the connection ends, or for ever when |until_disconnect| is false.
    void Run(bool until_disconnect);
    // Reads standard input on a thread of its own and sends what it reads.
    void ForwardStandardInput();

    bool EverConnected() const { return m_ever_connected; }
    const std::string& Error() const { return m_error; }

    // SessionLink, for the automation conversation.
    std::int16_t ConnectionStatus() const override;
    bool ConnectSession(std::int64_t session) override;
    bool ConnectTo(std::int64_t entry, std::string_view destination) override;
    bool Disconnect() override;
    bool SendText(std::string_view text) override;
    bool WaitForText(const std::vector<std::string>& texts, std::int64_t timeout_ms,
                     std::function<void(std::int16_t)> done) override;

    // The terminal's callbacks (the data loop calls them on this thread).
    void Display(uint16_t character);
    void Flush();
    void SendChar(uint16_t character);

    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    struct Waiter {
        std::vector<std::string> texts;
        std::function<void(std::int16_t)> done;
        UINT_PTR timer = 0;
    };

    void Status(const std::string& text) const;
    bool Fail(std::string text);
    void OnNotice(uint32_t code);
    void AskDeviceForOutcome();
    void Stop();
    void FinishWait(std::int16_t which);

    bool StartPortServer();

    SESSION_RECORD m_session{};
    SERVER_LINK m_link{};
    bool m_split = false;
    HWND m_server = nullptr;
    LOOP_TERMINAL m_terminal{};
    HWND m_window = nullptr;
    STRLD_HANDLE m_strings = nullptr;
    TIMER_MUX m_timers = nullptr;
    SF_CONTEXT m_settings = nullptr;
    COM_HANDLE m_com = nullptr;
    CLOOP_HANDLE* m_loop = nullptr;
    CNCT_HANDLE m_connection = nullptr;

    std::string m_output;
    std::string m_recent;  // the end of what was received, for waits
    std::unique_ptr<Waiter> m_waiter;
    bool m_ever_connected = false;
    bool m_until_disconnect = false;
    bool m_stopped = false;
    bool m_receive_idle = true;
    bool m_connect_pending = false;  // asked for, neither made nor failed yet
    bool m_modem = false;            // the driver (modem, telephony) follows the connection itself
    std::string m_error;
};

}  // namespace linkora
