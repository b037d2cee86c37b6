// The comm-port layer and the fax-manager link live in this library too; they are reached by
// their exported names, so that the manager does not depend on how that layer is linked in.
#include "cnct_port.h"

#include <windows.h>

#include <cstring>

#include "module_state.h"

namespace lk {

namespace {

using PortNameFn = uint16_t(LKAPI*)(void* com, char* buffer, uint16_t* size);
using PreconnectFn = uint16_t(LKAPI*)(void* com);
using TelvioDownFn = int16_t(LKAPI*)(SESSION_RECORD* session, uint32_t unused);
using FaxBusyFn = uint16_t(LKAPI*)(void* connection, uint32_t unused);

template <typename F>
F Export(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(ThisModule(), name));
}

}  // namespace

bool PortName(const SESSION_RECORD* session, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    const auto get = Export<PortNameFn>("ComGetPortName");
    if (!session || !session->com_handle || !get) return false;
    uint16_t length = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    if (get(session->com_handle, buffer, &length) != 0) {
        buffer[0] = '\0';
        return false;
    }
    buffer[size - 1] = '\0';
    return true;
}

bool PortPreconnect(SESSION_RECORD* session) {
    if (!session || !session->com_handle) return true;
    const auto preconnect = Export<PreconnectFn>("ComPreconnect");
    return preconnect && preconnect(session->com_handle) == 0;
}

bool FaxManagerReleasesPort(SESSION_RECORD* session) {
    const auto down = Export<TelvioDownFn>("ComTelvioDown");
    return down && down(session, 0) == 0;
}

bool FaxManagerBusy(CNCT_RECORD* h) {
    const auto busy = Export<FaxBusyFn>("cnctIsFaxManagerBusy");
    return busy && busy(h, 0) != 0;
}

}  // namespace lk
