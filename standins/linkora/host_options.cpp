/*
 * Turns the argument list into a HostOptions in one pass from left to right and then checks the
 * combination as a whole. The first problem ends the parse with an error text and no options, so a
 * caller never gets a half-filled set. Values are copied into strings and do not depend on the
 * arguments staying alive.
 */
#include "host_options.h"

namespace linkora {

HostOptionsResult ParseHostOptions(const std::vector<std::string_view>& arguments) {
    HostOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view a = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (a == "--telnet" || a == "--port" || a == kPortServerOption) {
            if (!has_value || arguments[i + 1].empty())
                return {std::nullopt, std::string(a) + " needs a value"};
            std::string& value = a == "--telnet" ? options.telnet
                                 : a == "--port" ? options.port
                                                 : options.port_server_for;
            // The value is taken along with its option, so one that begins with a dash is stored
            // and not read as an option. A repeated option overwrites the earlier value.
            value = std::string(arguments[++i]);
        } else if (a == "--dial") {
            // An empty number is asked for when the connect begins.
            if (!has_value) return {std::nullopt, "--dial needs a number"};
            options.dial = std::string(arguments[++i]);
            options.dial_given = true;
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
    const bool connects = !options.telnet.empty() || !options.port.empty() || !options.session_file.empty();
    if (!options.port.empty() && !options.telnet.empty())
        return {std::nullopt, "--port and --telnet cannot both be given"};
    if (options.dial_given && options.port.empty()) return {std::nullopt, "--dial needs --port"};
    // Equal flags mean both or neither: --port COM1 alone compares false with false and is
    // refused.
    if (!options.port.empty() && options.dial_given == options.answer)
        return {std::nullopt, "--port needs either --dial NUMBER or --answer"};
    if (options.answer && !connects)
        return {std::nullopt, "--answer needs --telnet, --port or a session file"};
    return {options, {}};
}

}  // namespace linkora
