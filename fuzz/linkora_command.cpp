// The terminal's reading of automation command texts, which come from other programs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script_command.h"
#include "terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    linkora::ParseScriptCommand(text);
    linkora::NoSession none;
    linkora::Terminal terminal(none, "7.0.0");
    terminal.Execute(text, nullptr);
    return 0;
}
