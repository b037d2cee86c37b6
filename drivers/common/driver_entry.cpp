#include "driver_entry.h"

#include <algorithm>
#include <cstring>

namespace lk::drivers {

void DriverSession::Bind(CNCT_HANDLE handle) {
    connection = handle;
    session = handle ? cnctGetSessionHdl(handle) : nullptr;
    if (!session) return;
    com = static_cast<COM_HANDLE>(session->com_handle);
    loop = static_cast<CLOOP_HANDLE*>(session->cloop_handle);
}

SF_HANDLE DriverSession::File() const {
    return session ? sfGetSF_HANDLE(session->settings) : 0;
}

void CopyText(char* field, size_t size, std::string_view text) {
    if (!field || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void CopyText(char* field, size_t size, const char* text, size_t text_limit) {
    if (!field || size == 0) return;
    const size_t length = text ? strnlen(text, std::min(size - 1, text_limit)) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = '\0';
}

std::string FromField(const char* text, size_t limit) {
    return text ? std::string(text, strnlen(text, limit)) : std::string();
}

}  // namespace lk::drivers
