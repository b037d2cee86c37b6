// Choosing the handler programs for a text from their registered filters, and the command line
// that starts one. No Windows here: the registry side reads the handlers and calls these.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One handler as registered: its program, its command text, its wildcards (value name, data)
// and its filters in value order.
struct SchemeHandlerRecord {
    std::string program;
    std::string command;
    std::vector<std::pair<std::string, std::string>> wildcards;
    std::vector<std::string> filters;
};

struct SchemeLookup {
    // Sorted so that the best handler (lowest priority number) comes last.
    std::vector<std::string> programs;
    std::vector<std::string> commands;
    std::vector<int> priorities;
    // The text the handlers' marked parts took, when they agree; else empty.
    std::string extracted;
    // Exactly one handler is best.
    bool unique = false;
};

SchemeLookup ChooseSchemeHandlers(const std::vector<SchemeHandlerRecord>& handlers, const std::string& text);

// The command line that starts `serverCommand` with `argument` as its one argument; nothing
// when there is no command. The argument ends before its first CR, and nothing in it can end
// its quotes: double quotes become %22 and final backslashes are doubled.
std::optional<std::string> BuildSchemeCommandLine(const std::string& serverCommand,
                                                  const std::string& argument);
