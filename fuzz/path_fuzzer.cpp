// Path splitting, dot removal and qualification on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "path_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = text.substr(0, text.find('\0'));
    lk::PathParts parts;
    lk::SplitPath(path.c_str(), &parts);
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    lk::RemoveDots(buffer.data());
    if (std::strlen(buffer.data()) > path.size()) std::abort();
    if (const auto full = lk::FullPath(path.c_str(), "C:\\work\\dir")) {
        if (full->size() > lk::kMaxPath) std::abort();
    }
    return 0;
}
