// How the network device splits its target text into a host and a port.
#include "host_port.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostPort, NamesAddressesAndPorts) {
    const struct {
        const char* text;
        const char* host;
        const char* port;
    } cases[] = {
        {"example.test", "example.test", "23"},
        {"example.test:2323", "example.test", "2323"},
        {"example.test:", "example.test", "23"},
        {":2323", "", "2323"},
        {"127.0.0.1:8023", "127.0.0.1", "8023"},
        {"::1", "::1", "23"},
        {"fe80::1:2", "fe80::1:2", "23"},
        {"[::1]", "::1", "23"},
        {"[::1]:8023", "::1", "8023"},
        {"[::1]:", "::1", "23"},
        {"[127.0.0.1]:8023", "127.0.0.1", "8023"},
        {"[::1", "[::1", "23"},
        {"[::1]8023", "[::1]8023", "23"},
        {"", "", "23"},
    };
    for (const auto& c : cases) {
        std::string host = "stale", port = "stale";
        lknet::SplitHost(c.text, &host, &port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

}  // namespace
