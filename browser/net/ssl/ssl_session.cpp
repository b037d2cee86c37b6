/*
 * Compares peers and keeps negotiated sessions in a singly linked list that owns its entries. Add
 * puts the newest session at the head, so Take finds it before older ones for the same peer. Take
 * hands over ownership and unlinks the entry; to be offered again, a session must be added again.
 */
#include "ssl_session.h"

#include <cctype>

bool SamePeer(const SslPeer& a, const SslPeer& b) {
    if (a.address != b.address || a.port != b.port || a.host.size() != b.host.size()) return false;
    for (std::size_t n = 0; n < a.host.size(); ++n) {
        if (std::tolower(static_cast<unsigned char>(a.host[n])) !=
            std::tolower(static_cast<unsigned char>(b.host[n]))) {
            return false;
        }
    }
    return true;
}

void CSslSessionCache::Add(std::unique_ptr<CSslSession> session, std::int64_t now) {
    if (!session || session->peer.address == 0) return;
    session->expiry = now + kSessionLifetimeSeconds;
    session->next = std::move(m_head);
    m_head = std::move(session);
}

std::unique_ptr<CSslSession> CSslSessionCache::Take(const SslPeer& peer, std::int64_t now) {
    std::unique_ptr<CSslSession>* link = &m_head;
    while (*link) {
        CSslSession& session = **link;
        // A session added at 1000 expires at 1100: it is still offered at 1100 and removed at
        // 1101. Removal happens only during this walk, so Count may include expired sessions.
        if (session.expiry < now) {
            *link = std::move(session.next);
            continue;
        }
        if (SamePeer(session.peer, peer)) {
            // Taken out of the link first, so that relinking the rest of the list does not destroy
            // it.
            auto taken = std::move(*link);
            *link = std::move(taken->next);
            return taken;
        }
        link = &session.next;
    }
    return nullptr;
}

void CSslSessionCache::Clear() {
    // Unlinked one by one: a long chain must not recurse through the destructors.
    while (m_head) m_head = std::move(m_head->next);
}

std::size_t CSslSessionCache::Count() const {
    std::size_t count = 0;
    for (const CSslSession* s = m_head.get(); s; s = s->next.get()) ++count;
    return count;
}

CSslSessionCache& SslSessionCache() {
    static CSslSessionCache cache;
    return cache;
}
