// Splits the network device's target text into a host and a port.
#pragma once

#include <string>

namespace lknet {

constexpr char kDefaultPort[] = "23";

// "host", "host:port", ":port", "[address]", "[address]:port", or a bare IPv6 address such as
// "::1" (more than one colon and no brackets: all of it is the host). A missing port is the
// default. A bracket that is not closed, or is followed by anything but ":port", leaves the text
// whole as the host, which then does not resolve.
inline void SplitHost(const std::string& text, std::string* host, std::string* port) {
    *port = kDefaultPort;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        const bool ends = close != std::string::npos && close + 1 == text.size();
        const bool port_follows =
            close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':';
        if (!ends && !port_follows) {
            *host = text;
            return;
        }
        *host = text.substr(1, close - 1);
        if (port_follows && close + 2 < text.size()) *port = text.substr(close + 2);
        return;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        *host = text;
        return;
    }
    *host = text.substr(0, colon);
    if (colon + 1 < text.size()) *port = text.substr(colon + 1);
}

}  // namespace lknet
