#include "web_connection.h"

#include <algorithm>

namespace {
// A reset ends the data; the other two arrive when a closed connection is read once more.
constexpr int kConnectionIgnoredErrors[] = {kWsaConnectionReset, kWsaNotSocket, 10057, 0};
constexpr int kGulpSize = 64 * 1024;
}  // namespace

CWebConnection::CWebConnection() : m_gulp(kGulpSize) {
    SetIgnoredErrors(kConnectionIgnoredErrors);
}

void CWebConnection::Close() {
    // A delivery still on the stack sees the new count and stops; the next connection starts
    // with nothing held back.
    ++m_nConnection;
    m_bDelivering = m_bReadPending = m_bDrainPending = false;
    CSslSocket::Close();
}

bool CWebConnection::Deliver(int count, int connection) {
    BusyScope busy(*this);
    for (int offset = 0; offset < count; offset += kReceiveBlockSize) {
        OnData(m_gulp.data() + offset, std::min(kReceiveBlockSize, count - offset));
        if (!busy.Alive() || m_nConnection != connection) return false;
    }
    return true;
}

void CWebConnection::Pump(bool toEnd) {
    BusyScope busy(*this);
    const int connection = m_nConnection;
    m_bDelivering = true;
    bool more = true;
    while (more) {
        m_bReadPending = false;
        m_bDrainPending = m_bDrainPending || toEnd;
        const int count = Receive(m_gulp.data(), static_cast<int>(m_gulp.size()), 0);
        if (!busy.Alive() || m_nConnection != connection) return;
        if (count == 0 || (count < 0 && m_bDrainPending)) {
            m_bDelivering = false;
            if (!m_bEndOfData) {
                m_bEndOfData = true;
                OnData(nullptr, 0);
            }
            return;
        }
        if (count > 0 && !Deliver(count, connection)) return;
        if (m_bEndOfData) break;
        // A drain reads until nothing is left; otherwise only a notice that came in meanwhile
        // asks for another read.
        more = count > 0 && (m_bDrainPending || m_bReadPending);
        if (count < 0) more = m_bReadPending;
    }
    m_bDelivering = false;
}

void CWebConnection::ReadChunk() {
    if (m_bDelivering) {
        m_bReadPending = true;
        return;
    }
    Pump(false);
}

void CWebConnection::DrainToEnd() {
    if (m_bDelivering) {
        m_bDrainPending = true;
        return;
    }
    Pump(true);
}
