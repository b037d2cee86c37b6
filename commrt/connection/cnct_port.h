// What the connection manager asks of a session's comm port and of the fax manager.
#pragma once

#include <cstddef>

#include "cnct_record.h"

namespace lk {

// The name of the session's port; false when the session has no port or the name is not known.
bool PortName(const SESSION_RECORD* session, char* buffer, size_t size);
// Prepares the session's port for a connect; a session without a port has nothing to prepare.
bool PortPreconnect(SESSION_RECORD* session);
// Asks the fax manager to go idle so that it lets the port go; true when it did.
bool FaxManagerReleasesPort(SESSION_RECORD* session);
// Whether the fax manager says it is busy (sending, receiving or setting up the modem).
bool FaxManagerBusy(CNCT_RECORD* h);

}  // namespace lk
