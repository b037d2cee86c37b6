// What web.exe's disk cache holds, read from its folder as files.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_process.h"

namespace nettest {

inline std::string CacheFolder() {
    const auto extensions = lktest::BrowserRegistry::GetString(
        lktest::BrowserRegistry::ProductPath() + "\\General", "ExtensionPath");
    return extensions ? *extensions + "\\Web\\Cache\\" : std::string();
}

inline std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    const std::string folder = CacheFolder();
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the cache's folder, joined.
inline std::string CacheContents() {
    std::string all;
    for (const std::string& file : CacheFiles()) all += ReadBytes(file);
    return all;
}

}  // namespace nettest
