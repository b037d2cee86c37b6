// What every file that ships must be: carry a version resource that names it, and import nothing
// but Windows' own DLLs and each other.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// Examines the built programs and libraries in LK_BIN_DIR as files, without loading or running
// them. ShippedFiles lists them for all three tests; VersionString then reads a version resource
// through the Windows API, and ImportedDlls walks the import table in a file's bytes. Names are
// compared in upper case throughout, because Windows ignores case in file names.
const std::string kBin = LK_BIN_DIR;

std::string Upper(std::string text) {
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char above 0x7F may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::vector<std::string> ShippedFiles() {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((kBin + "\\*").c_str(), &found);
    // A missing directory gives an empty list, which the version test refuses explicitly.
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        const std::string name = found.cFileName;
        // Takes the last four characters as the extension; a name must be longer than that, so a
        // bare ".dll" does not count.
        const std::string ext = name.size() > 4 ? Upper(name.substr(name.size() - 4)) : "";
        if (ext == ".DLL" || ext == ".EXE") files.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// The DLL names in a PE file's import directory, read from the file itself.
std::optional<std::vector<std::string>> ImportedDlls(const std::vector<std::uint8_t>& file) {
    // Reads past the end of the file give no value, and every caller passes that on, so a
    // truncated file ends as unreadable instead of being read out of bounds.
    auto u16 = [&](std::size_t at) -> std::optional<std::uint16_t> {
        if (at + 2 > file.size()) return std::nullopt;
        return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
    };
    auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
        if (at + 4 > file.size()) return std::nullopt;
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                          file[at + 3] << 24);
    };
    const auto pe = u32(0x3C);
    if (!pe) return std::nullopt;
    // The dword at 0x3C is the file position of the PE signature; the COFF header follows its 4
    // bytes.
    const std::size_t coff = *pe + 4;
    const auto sections = u16(coff + 2), optional_size = u16(coff + 16), magic = u16(coff + 20);
    if (!sections || !optional_size || !magic) return std::nullopt;
    const std::size_t optional = coff + 20;
    // The magic 0x20B marks a 64-bit image, whose larger header fields push the data directories
    // from 96 to 112. Each directory takes 8 bytes and imports are the second one, hence the + 8
    // below.
    const std::size_t directories = optional + (*magic == 0x20B ? 112 : 96);
    const auto import_rva = u32(directories + 8);
    if (!import_rva) return std::nullopt;
    const std::size_t section_table = optional + *optional_size;
    // Turns an address in the loaded image into a position in the file. With a section at address
    // 0x2000 whose data starts at 0x600, 0x2010 becomes 0x600 + 0x10 = 0x610. An address in no
    // section gives no value.
    auto to_offset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
        for (unsigned i = 0; i < *sections; ++i) {
            const std::size_t s = section_table + i * 40;
            const auto size = u32(s + 8), address = u32(s + 12), raw = u32(s + 20);
            if (!size || !address || !raw) return std::nullopt;
            if (rva >= *address && rva < *address + *size) return *raw + (rva - *address);
        }
        return std::nullopt;
    };
    std::vector<std::string> names;
    // No import directory at all is a valid file with an empty list, unlike the missing value that
    // means unreadable.
    if (*import_rva == 0) return names;
    auto entry = to_offset(*import_rva);
    if (!entry) return std::nullopt;
    // Import descriptors are 20 bytes each with the DLL name's address at offset 12; one with a
    // zero name ends the table.
    for (;; *entry += 20) {
        const auto name_rva = u32(*entry + 12);
        if (!name_rva) return std::nullopt;
        if (*name_rva == 0) break;
        const auto name = to_offset(*name_rva);
        if (!name || *name >= file.size()) return std::nullopt;
        const auto end = std::find(file.begin() + static_cast<std::ptrdiff_t>(*name), file.end(), 0);
        names.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(*name), end);
    }
    return names;
}

// Gives an empty string if the file has no version resource or the resource lacks the key, so the
// tests see either case as a failed comparison.
std::string VersionString(const std::string& path, const char* key) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (!size) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
    char* value = nullptr;
    UINT length = 0;
    // The block is looked up under US English (0409) and code page 1252 (04E4) only; strings under
    // another pair read as missing.
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + key;
    if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !length)
        return {};
    // The value points into block, so it is copied out before block goes; the reported length may
    // include the terminator, which strnlen leaves off.
    return std::string(value, strnlen(value, length));
}

// The files the system is delivered as; the stand-ins beside them ship too but are not counted.
TEST(Deliverables, EveryDeliveredFileIsBuilt) {
    constexpr const char* kDelivered[] = {
        "web.exe",    "LKUTIL.dll",  "lkmutili.dll", "LKSF.dll",   "LKXWTAPI.dll", "LKXWSTD.dll",
        "LKXWWS.dll", "LK_AUTO.dll", "TLXCAS16.dll", "TLXCAS.dll", "TLVIEW.exe",   "TLCOVER.exe",
    };
    std::set<std::string> built;
    for (const auto& name : ShippedFiles()) built.insert(Upper(name));
    for (const char* name : kDelivered) EXPECT_TRUE(built.count(Upper(name))) << name << " is not built";
}

TEST(Deliverables, EachCarriesAVersionResourceThatNamesIt) {
    const auto files = ShippedFiles();
    // Without this an empty list would pass, as the loop would check nothing.
    ASSERT_FALSE(files.empty());
    for (const auto& name : files) {
        const std::string path = kBin + "\\" + name;
        EXPECT_EQ(Upper(VersionString(path, "OriginalFilename")), Upper(name));
        EXPECT_FALSE(VersionString(path, "FileDescription").empty()) << name;
    }
}

TEST(Deliverables, ImportOnlyWindowsAndEachOther) {
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    std::set<std::string> ours;
    for (const auto& name : ShippedFiles()) ours.insert(Upper(name));
    for (const auto& name : ShippedFiles()) {
        const auto imports = ImportedDlls(lktest::ReadFileBytes(kBin + "\\" + name));
        ASSERT_TRUE(imports) << name << " is not a readable PE file";
        for (const auto& dll : *imports) {
            // A DLL counts as Windows' own if a file of its name lies in the system directory.
            const bool from_windows =
                GetFileAttributesA((std::string(system) + "\\" + dll).c_str()) != INVALID_FILE_ATTRIBUTES;
            EXPECT_TRUE(from_windows || ours.count(Upper(dll))) << name << " imports " << dll;
            // The compiler's runtime libraries are refused even if a copy lies in the system
            // directory. Searching with rfind from position 0 matches only the start of the name,
            // so any version suffix is covered.
            EXPECT_EQ(Upper(dll).rfind("LIBSTDC++", 0), std::string::npos) << name << " imports " << dll;
            EXPECT_EQ(Upper(dll).rfind("LIBGCC", 0), std::string::npos) << name << " imports " << dll;
            EXPECT_EQ(Upper(dll).rfind("LIBWINPTHREAD", 0), std::string::npos) << name << " imports " << dll;
        }
    }
}

}  // namespace
