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

    SecureServer(const std::string& script, const std::string& mode) : m_port(FreeLoopbackPort()) {
        std::string command = "/usr/bin/python3 " + std::string(LK_PEER_DIR) + "/" + script + " " +
                              UnixPath(m_dir.Path()) + " " + std::to_string(m_port) +
                              (mode.empty() ? "" : " " + mode);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        m_started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process);
        if (m_started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // Trusts the server's root for this user, once the server has made it.
    bool TrustRoot() {
        const std::string path = m_dir / "root.der";
        if (!m_started ||
            !WaitFor([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, kTimeoutMs))
            return false;
        Sleep(200);  // the file is written in one go; let it close
        const std::string der = ReadWholeFile(path);
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        if (!store) return false;
        const bool added = CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
        return added;
    }
    std::string Requests() const { return ReadWholeFile(m_dir / "requests.txt"); }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "https://localhost:" + std::to_string(m_port) + path;
    }

private:
    TempDir m_dir;
    int m_port;
    bool m_started = false;
};

}  // namespace lktest
