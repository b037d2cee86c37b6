// Reads translation files.
#include "translation_file.h"

#include <cstring>

#include "byte_order.h"

namespace lk {

namespace {

// "LKT TF Ver. 1.0 \r\n" and the end-of-file mark, then a zero byte.
constexpr char kSignature[] = "LKT TF Ver. 1.0 \r\n\x1A";
constexpr size_t kSignatureLength = sizeof kSignature - 1;
static_assert(kSignatureLength == 19);

// Entries a table gets from the bytes that start at offset; a partial entry counts as none.
size_t ReadTable(const uint8_t* data, size_t size, size_t offset, TranslationTable& table) {
    if (offset >= size) return 0;
    size_t entries = (size - offset) / 2;
    if (entries > kTranslationEntries) entries = kTranslationEntries;
    for (size_t i = 0; i < entries; ++i) table[i] = static_cast<int16_t>(ReadLe16(data + offset + 2 * i));
    return entries;
}

}  // namespace

TranslationTable IdentityTable() {
    TranslationTable table;
    for (size_t i = 0; i < kTranslationEntries; ++i) table[i] = static_cast<int16_t>(i);
    return table;
}

bool ReadTranslationFile(const uint8_t* data, size_t size, TranslationTable& receive,
                         TranslationTable& send) {
    if (!data || size == 0) return false;
    uint8_t header[kTranslationHeaderSize] = {};
    std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    if (std::memcmp(header, kSignature, kSignatureLength) != 0 || header[kSignatureLength] != 0) return false;

    TranslationTable in = IdentityTable(), out = IdentityTable();
    if (ReadTable(data, size, kTranslationHeaderSize, in) < kTranslationEntries) {
        // A short receive table leaves the stream at its end: the send table gets nothing.
        return false;
    }
    if (ReadTable(data, size, kTranslationHeaderSize + kTranslationTableBytes, out) == 0) return false;
    receive = in;
    send = out;
    return true;
}

}  // namespace lk
