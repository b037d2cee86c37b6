#include "host_options.h"

namespace linkora {

HostOptionsResult ParseHostOptions(const std::vector<std::string_view>& arguments) {
    HostOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (a == "--telnet" || a == kPortServerOption) {
            if (!has_value || arguments[i + 1].empty())
                return {std::nullopt, std::string(a) + " needs a value"};
            (a == "--telnet" ? options.telnet : options.port_server_for) = std::string(arguments[++i]);
        } else if (a == "--answer") {
            options.answer = true;
        } else if (a == "--split") {
            options.split = true;
        } else if (a.starts_with("-")) {
            return {std::nullopt, "unknown option " + std::string(a)};
        } else if (options.session_file.empty()) {
            options.session_file = std::string(a);
        } else {
            return {std::nullopt, "only one session file may be given"};
        }
    }
    if (options.answer && options.telnet.empty() && options.session_file.empty())
        return {std::nullopt, "--answer needs --telnet or a session file"};
    if (options.split && options.telnet.empty() && options.session_file.empty())
        return {std::nullopt, "--split needs --telnet or a session file"};
    return {options, {}};
}

}  // namespace linkora
