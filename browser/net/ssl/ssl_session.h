// Negotiated sessions, kept for 100 seconds so that the next connection to the same server can
// resume without a new master key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "secure_bytes.h"

constexpr std::int64_t kSessionLifetimeSeconds = 100;

// Where a session was negotiated. A session is only offered again to the same address, port and
// host name, so that resuming never skips the name check made for another host.
struct SslPeer {
    std::uint32_t address = 0;  // IPv4, host order
    std::uint16_t port = 0;
    std::string host;
};

bool SamePeer(const SslPeer& a, const SslPeer& b);

struct CSslSession {
    CSecureBytes sessionId;
    CSecureBytes clearKey;
    CSecureBytes secretKey;
    CSecureBytes keyArgument;
    int cipherKind = 0;
    SslPeer peer;
    std::int64_t expiry = 0;
    std::unique_ptr<CSslSession> next;
};

class CSslSessionCache {
public:
    ~CSslSessionCache() { Clear(); }
    void Add(std::unique_ptr<CSslSession> session, std::int64_t now);
    std::unique_ptr<CSslSession> Take(const SslPeer& peer, std::int64_t now);
    void Clear();
    std::size_t Count() const;

private:
    std::unique_ptr<CSslSession> m_head;
};

// The process's cache.
CSslSessionCache& SslSessionCache();
