// Which file a connection driver's module name stands for. Windows-free, so that the checks on
// names read from session files are tested natively too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lk {

// How far into a module name a '.' is looked for before ".DLL" is added.
constexpr size_t kBindNameScan = 15;
constexpr size_t kQueryNameScan = 20;
// Module names of 80 characters or more name no file.
constexpr size_t kModuleNameLimit = 80;
// The longest driver file name the binding keeps.
constexpr size_t kDriverFileLimit = 27;

// The file name of the driver that a module name (perhaps read from a session file) stands for:
// any folder part is dropped, ".DLL" is added when the name has no '.' within its first scan
// characters and ends within them, and only names of the form LKXW*.DLL are kept. Anything
// else gives an empty text.
std::string DriverFileName(std::string_view module, size_t scan);

// Whether a file name is that of a connection driver (LKXW*.DLL, any case).
bool IsDriverFileName(std::string_view file);

// The characters of a file name before its first '.', at most limit of them.
std::string BaseName(std::string_view file, size_t limit);

// The length of a text within a field of size bytes: up to its first NUL, at most size - 1.
size_t FieldLength(const char* text, size_t size);

}  // namespace lk
