// The automation commands that script programs send to the terminal program: reading one
// command text into its name, numbers and texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkora {

struct ScriptCommand {
    std::string name;
    std::vector<std::int64_t> numbers;
    std::vector<std::string> texts;
};

// The command, or nothing when the text is not one of the vocabulary's forms.
std::optional<ScriptCommand> ParseScriptCommand(std::string_view text);

}  // namespace linkora
