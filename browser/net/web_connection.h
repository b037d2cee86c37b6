// A connection that hands its received bytes on in blocks of 1024 to one operation, OnData, and
// tells it once, with no data, that the data have ended.
#pragma once

#include <vector>

#include "ssl/ssl_socket.h"

class CWebConnection : public CSslSocket {
public:
    CWebConnection();

    // Reads what the socket has now, in one large gulp, and passes it on in 1024-byte blocks.
    void ReadChunk();
    // After the peer closed: everything still buffered, then the end of data, once.
    void DrainToEnd();
    bool IsEndOfData() const { return m_bEndOfData; }

protected:
    void OnSecureDataReady() override { ReadChunk(); }
    // A block of received bytes, or (null, 0) once at the end of data.
    virtual void OnData(const char* block, int length) = 0;

    bool m_bEndOfData = false;

private:
    std::vector<char> m_gulp;
};
