// Translation files of any content: either both tables come from the file or neither changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "translation_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lk::TranslationTable receive = lk::IdentityTable(), send = lk::IdentityTable();
    const bool read = lk::ReadTranslationFile(data, size, receive, send);
    if (!read && (receive != lk::IdentityTable() || send != lk::IdentityTable())) std::abort();
    if (read && size < lk::kTranslationHeaderSize + lk::kTranslationTableBytes + 2) std::abort();
    return 0;
}
