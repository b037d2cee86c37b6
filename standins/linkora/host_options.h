// The terminal program's command line:
//     LINKORA.exe [SESSION-FILE] [--telnet HOST[:PORT] | --port NAME --dial NUMBER] [--answer] [--split]
// Without a connection to make, the program waits for scripts to connect its session; with
// --split that session too runs its port in a second process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkora {

struct HostOptions {
    std::string session_file;  // empty: a session of its own, not kept in a file
    std::string telnet;        // HOST or HOST:PORT; empty: none given
    std::string port;          // serial port of a modem session; empty: none given
    std::string dial;          // the number a modem session dials; empty: asked for
    bool dial_given = false;
    bool answer = false;  // wait for a call instead of calling
    bool split = false;   // run the port in a second process
    // Set only in the second process of a split session: the window of the first one.
    std::string port_server_for;
};

struct HostOptionsResult {
    std::optional<HostOptions> options;
    std::string error;  // why there are none
};

HostOptionsResult ParseHostOptions(const std::vector<std::string_view>& arguments);

// The name of the option that starts the second process of a split session.
constexpr std::string_view kPortServerOption = "--port-server";

}  // namespace linkora
