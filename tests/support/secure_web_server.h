// The SSL 2.0 web server of the peers folder, run as a process of its own in a folder of its own:
// it makes its root and a certificate for "localhost", answers one request per connection and
// writes each request line to "requests.txt". It ends when its folder goes.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>

#include "browser_process.h"
#include "loopback_peer.h"
#include "temp_dir.h"

namespace lktest {

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SecureServer {
public:
    static constexpr int kTimeoutMs = 30000;

    SecureServer(const std::string& script, const std::string& mode)
        : m_port(FreeLoopbackPort()),
          m_peer(script, std::to_string(m_port) + (mode.empty() ? "" : " " + mode)) {}
    // Trusts the server's root for this user, once the server has made it.
    bool TrustRoot() {
        if (!m_peer.WaitForFile("root.der", kTimeoutMs)) return false;
        const std::string der = ReadWholeFile(m_peer.Dir() / "root.der");
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        if (!store) return false;
        const bool added = CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
        return added;
    }
    std::string Requests() const { return ReadWholeFile(m_peer.Dir() / "requests.txt"); }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "https://localhost:" + std::to_string(m_port) + path;
    }

private:
    int m_port;
    PythonPeer m_peer;
};

}  // namespace lktest
