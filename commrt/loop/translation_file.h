// Translation files: a 32-byte header, then a receive table and a send table of 256
// little-endian 16-bit entries each. Windows-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lk {

constexpr size_t kTranslationEntries = 256;
constexpr size_t kTranslationHeaderSize = 32;
constexpr size_t kTranslationTableBytes = kTranslationEntries * 2;
constexpr size_t kTranslationFileSize = kTranslationHeaderSize + 2 * kTranslationTableBytes;

using TranslationTable = std::array<int16_t, kTranslationEntries>;

TranslationTable IdentityTable();

// Reads a file's bytes into the two tables. The header must be the signature text followed by a
// zero byte (the rest of the header is ignored); each table must hold at least one entry. Entries
// a short file lacks stay the identity. False leaves both tables untouched.
bool ReadTranslationFile(const uint8_t* data, size_t size, TranslationTable& receive, TranslationTable& send);

}  // namespace lk
