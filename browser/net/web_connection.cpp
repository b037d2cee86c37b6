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

void CWebConnection::ReadChunk() {
    BusyScope busy(*this);
    const int count = Receive(m_gulp.data(), static_cast<int>(m_gulp.size()), 0);
    if (count < 0) return;  // nothing yet
    if (count == 0) {
        if (!m_bEndOfData) {
            m_bEndOfData = true;
            OnData(nullptr, 0);
        }
        return;
    }
    for (int offset = 0; offset < count && busy.Alive(); offset += kReceiveBlockSize) {
        OnData(m_gulp.data() + offset, std::min(kReceiveBlockSize, count - offset));
    }
}

void CWebConnection::DrainToEnd() {
    BusyScope busy(*this);
    for (;;) {
        const int count = Receive(m_gulp.data(), static_cast<int>(m_gulp.size()), 0);
        if (count <= 0) break;
        for (int offset = 0; offset < count; offset += kReceiveBlockSize) {
            OnData(m_gulp.data() + offset, std::min(kReceiveBlockSize, count - offset));
            if (!busy.Alive()) return;
        }
        if (m_bEndOfData) return;
    }
    if (!m_bEndOfData) {
        m_bEndOfData = true;
        OnData(nullptr, 0);
    }
}
