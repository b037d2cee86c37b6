// The browser's command line: switches, then one argument that may be a file path.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
    bool fileArgument = false;
    bool secondSwitch = false;
    bool registerSwitch = false;
    bool unregisterSwitch = false;
    std::string argument;
    std::vector<std::string> unknownSwitches;
};

// The four switch words in order: file, second (no effect), register, unregister.
using SwitchWords = std::array<std::string, 4>;

// Switches are read until the argument begins; the argument ends parsing. A quoted argument runs
// to its closing quote, an unquoted one to the end of the line, spaces included.
CommandLine ParseCommandLine(std::string_view text, const SwitchWords& switches);

// Whether a text has the form of a file path: "X:\..." or "\\server\share...".
bool LooksLikeFilePath(std::string_view text);
