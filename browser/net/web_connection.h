// A connection that hands its received bytes on in blocks of 1024 to one operation, OnData, and
// tells it once, with no data, that the data have ended.
#pragma once

#include <vector>

#include "ssl/ssl_socket.h"

class CWebConnection : public CSslSocket {
public:
    CWebConnection();

    void Close() override;
    // Reads what the socket has now, in one large gulp, and passes it on in 1024-byte blocks.
    void ReadChunk();
    // After the peer closed: everything still buffered, then the end of data, once.
    void DrainToEnd();

protected:
    void OnSecureDataReady() override { ReadChunk(); }
    // A block of received bytes, or (null, 0) once at the end of data.
    virtual void OnData(const char* block, int length) = 0;

    bool m_bEndOfData = false;

private:
    // Hands the gulp's first |count| bytes on; false once the object is gone or the connection
    // was closed or made anew meanwhile.
    bool Deliver(int count, int connection);
    // Reads and delivers until the socket has nothing more for now, or until its end.
    void Pump(bool toEnd);

    std::vector<char> m_gulp;
    // OnData may run a modal loop (the save question, the authorization dialog) that dispatches
    // socket notices. Reads and the close that arrive meanwhile wait until the block being
    // delivered has returned, so the bytes stay in order and the end comes after all of them.
    bool m_bDelivering = false;
    bool m_bReadPending = false;
    bool m_bDrainPending = false;
    int m_nConnection = 0;  // counts closes, so a delivery sees that its connection is gone
};
