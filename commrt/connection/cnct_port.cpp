// The comm-port layer and the fax-manager link as the connection manager uses them.
#include "cnct_port.h"

#include <windows.h>

#include "lk_com.h"

namespace lk {

bool PortName(const SESSION_RECORD* session, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    if (!session || !session->com_handle) return false;
    uint16_t length = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    if (ComGetPortName(static_cast<COM_HANDLE>(session->com_handle), buffer, &length) != kComOk) {
        buffer[0] = '\0';
        return false;
    }
    buffer[size - 1] = '\0';
    return true;
}

bool PortPreconnect(SESSION_RECORD* session) {
    // A session without a port of its own (a driver that reaches its peer otherwise) has
    // nothing to prepare.
    if (!session || !session->com_handle) return true;
    return ComPreconnect(static_cast<COM_HANDLE>(session->com_handle)) == kComOk;
}

bool FaxManagerReleasesPort(SESSION_RECORD* session) {
    return ComTelvioDown(session, 0) == 0;
}

bool FaxManagerBusy(CNCT_RECORD* h) {
    return cnctIsFaxManagerBusy(h, 0) != 0;
}

}  // namespace lk
