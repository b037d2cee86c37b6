// URL-scheme handler programs registered under the machine's "Schemes" section: finding those
// that accept a text, and starting one with it.
#pragma once

#include <string>
#include <vector>

// Fills `programs` and `commands` with one entry per matching handler, the best last; `extracted`
// gets the text that their marked parts agree on, or an empty text. True when exactly one is best.
bool FindSchemeHandlers(const std::string& text, std::vector<std::string>& programs,
                        std::vector<std::string>& commands, std::string& extracted);
// Starts the program with the text as its one argument; true when it started.
bool LaunchSchemeHandler(const std::string& program, const std::string& argument, int showState);
// The command line of a program value: a class id in braces names its local server.
std::string GetSchemeServerCommand(const std::string& program);
