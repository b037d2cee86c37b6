// The serial and network device libraries on real lines: a pseudo-terminal pair and TCP
// connections, both made by socat, with the test itself on the far end; in one process and with
// the port in a second one.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/scripted_device.h"
#include "../support/socat_lines.h"
#include "../support/temp_dir.h"
#include "lk_com.h"
#include "lk_com_requests.h"
#include "lk_server_host.h"

namespace {

using lktest::ComSession;
using lktest::TempDir;

// LK_BIN_DIR comes from the build, so the tests hand over a full path and the loader has no search
// order to follow.
std::string Library(const char* name) {
    return std::string(LK_BIN_DIR) + "\\" + name;
}

// The condition is tried before the clock is read, so one that already holds costs no sleep, and a
// condition that is itself slow can overrun ms by its own length. The unsigned subtraction
// survives a wrap of the tick count: start 0xFFFFFFF0 and now 0x10 give 0x20, that is 32 ms.
bool WaitUntil(const std::function<bool()>& done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        lktest::NoticeWindow::Pump();
        Sleep(10);
    }
    return true;
}

constexpr int kSocatIdleSeconds = 20;

// What the far end of a pseudo-terminal reads until count bytes have come or the wait is over.
std::string ReadAtFarEnd(HANDLE far_end, size_t count) {
    std::string got;
    char buffer[16];
    // A read that times out succeeds with n at 0, which adds nothing and lets the loop go on. Up
    // to 16 bytes come per read, so the result can be longer than count; callers compare the whole
    // string and so notice surplus bytes too.
    WaitUntil([&] {
        DWORD n = 0;
        if (ReadFile(far_end, buffer, sizeof buffer, &n, nullptr)) got.append(buffer, n);
        return got.size() >= count;
    });
    return got;
}

// Every byte value, in an order that is not periodic within a send buffer.
std::string Pattern(size_t size, unsigned seed) {
    std::string data(size, '\0');
    // The arithmetic wraps at 32 bits on purpose. Different seeds give different streams, so data
    // sent one way cannot pass for data sent the other way, except in the first 256 bytes, which
    // are the same for every seed.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The first 256 bytes run from 0 to 255, so a size of at least 256 contains every value.
        // After that the byte is bits 16 to 23 of the generator, which repeat only after 2^24
        // steps, far beyond the megabyte the tests send; a lost or repeated block therefore shows
        // up as a mismatch.
        data[i] = static_cast<char>(i < 256 ? i : x >> 16);
    }
    return data;
}

// Sends out through the Com handle and reads what comes in at the same time, the reader slow for
// its first part. True when both are done within the time.
bool Exchange(COM_HANDLE com, const std::string& out, size_t expected_in, std::string* in, DWORD ms = 90000) {
    constexpr size_t kPiece = 256;
    constexpr size_t kSlowPart = 64 * 1024;
    size_t sent = 0;
    const DWORD start = GetTickCount();
    while (sent < out.size() || in->size() < expected_in) {
        if (GetTickCount() - start > ms) return false;
        if (sent < out.size()) {
            const uint16_t n = static_cast<uint16_t>(out.size() - sent < kPiece ? out.size() - sent : kPiece);
            // Only a result of 0 moves sent forward. On kComBusy the same piece is offered again
            // in the next turn, so nothing is skipped or sent twice; any other result ends the
            // exchange as failed.
            const uint16_t r = ComSndBufrSend(com, out.data() + sent, n, 0);
            if (r == 0)
                sent += n;
            else if (r != kComBusy)
                return false;
        }
        // The limit of 4096 bytes a turn keeps a steadily filling line from starving the sending
        // half of the loop. The loop does not stop at expected_in, so surplus bytes end up in the
        // string and the caller's size check sees them.
        for (int i = 0; i < 4096; ++i) {
            const int16_t c = ComRcvBufrRefill(com, 1);
            if (c < 0) break;
            in->push_back(static_cast<char>(c));
        }
        // Below 64 KiB received, each turn sleeps, so incoming data piles up and the buffers on
        // the way have to cope with being full. Later the wait on the receive event is 0 while
        // there is still something to send, and up to 20 ms once only receiving is left.
        if (in->size() < kSlowPart)
            Sleep(2);
        else if (in->size() < expected_in)
            WaitForSingleObject(com->receive_event, sent < out.size() ? 0 : 20);
        lktest::NoticeWindow::Pump();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The far end of a pseudo-terminal pair.

class PtyPair : public lktest::PtyPair {
public:
    PtyPair() : lktest::PtyPair("lkcom", kSocatIdleSeconds) {}
    // The far handle belongs to this object, so tests use what OpenFar returns without closing it.
    ~PtyPair() {
        if (m_far_handle != INVALID_HANDLE_VALUE) CloseHandle(m_far_handle);
    }
    // Meant for one call per object, because the single member holds the handle that the
    // destructor closes.
    HANDLE OpenFar() {
        m_far_handle = Open(FarPort());
        return m_far_handle;
    }
    // In the order of COMMTIMEOUTS, two MAXDWORD values and 200 make a read return at once with
    // whatever is there, or wait up to 200 ms for a first byte. A quiet line then gives a
    // successful read of 0 bytes, which the read loops here count on. The two zeros mean writes
    // have no time limit.
    static HANDLE Open(const std::string& port) { return OpenPort(port, {MAXDWORD, MAXDWORD, 200, 0, 0}); }

private:
    HANDLE m_far_handle = INVALID_HANDLE_VALUE;
};

// Writes out and reads expected bytes on a plain handle, the reader slow at first.
void FarEnd(HANDLE h, const std::string& out, size_t expected, std::string* in, std::atomic<bool>* ok) {
    // Writing has its own thread because both ends send a megabyte at the same time. If this end
    // wrote everything before reading, both sides could stand waiting for the other to empty its
    // buffers.
    std::thread writer([&] {
        size_t at = 0;
        while (at < out.size()) {
            DWORD put = 0;
            const DWORD n = static_cast<DWORD>(out.size() - at < 4096 ? out.size() - at : 4096);
            if (!WriteFile(h, out.data() + at, n, &put, nullptr)) return;
            // A write may take less than it was offered, so the position moves by what was really
            // written.
            at += put;
        }
    });
    std::vector<char> buffer(4096);
    const DWORD start = GetTickCount();
    while (in->size() < expected && GetTickCount() - start < 90000) {
        DWORD got = 0;
        if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) break;
        in->append(buffer.data(), got);
        // The pause after each read lasts until 64 KiB are in. With at most 4096 bytes a read that
        // is at least 15 pauses, enough to hold up the sender at the near end.
        if (in->size() < 64 * 1024) Sleep(3);
    }
    // The writer uses h and out by reference, so it has to finish before this function returns and
    // before the result is stored.
    writer.join();
    *ok = in->size() == expected;
}

TEST(SerialDevice, EveryByteCrossesAPseudoTerminalBothWays) {
    PtyPair pty;
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    ASSERT_EQ(ComSetPortName(s.Com(), pty.NearPort().c_str()), 0);
    ASSERT_EQ(ComSetBaud(s.Com(), 115200), 0);
    ASSERT_EQ(ComActivatePort(s.Com()), 0);
    HANDLE far_end = pty.OpenFar();
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);

    constexpr size_t kMegabyte = 1 << 20;
    const std::string to_far = Pattern(kMegabyte, 1), to_near = Pattern(kMegabyte, 2);
    std::string at_far, at_near;
    std::atomic<bool> far_ok{false};
    // The far end runs in its own thread while Exchange stays on this one, which also pumps the
    // messages. at_far and far_ok are looked at only after the join.
    std::thread far_thread([&] { FarEnd(far_end, to_near, kMegabyte, &at_far, &far_ok); });
    const bool near_ok = Exchange(s.Com(), to_far, kMegabyte, &at_near);
    far_thread.join();
    EXPECT_TRUE(near_ok);
    EXPECT_TRUE(far_ok);
    EXPECT_EQ(at_near.size(), kMegabyte);
    // The contents are compared inside EXPECT_TRUE so that a failure does not print two megabyte
    // strings. The size check before it tells lost bytes from changed ones.
    EXPECT_TRUE(at_near == to_near);
    EXPECT_EQ(at_far.size(), kMegabyte);
    EXPECT_TRUE(at_far == to_far);
    EXPECT_GT(s.Notices().Count(kNotifyDataReceived), 0);
    EXPECT_EQ(ComDeactivatePort(s.Com()), 0);
}

TEST(SerialDevice, TakesOverAHandedCommHandle) {
    PtyPair pty;
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    // The share mode of 0 means nobody else can open the near end while this handle is open, so
    // the port can work only through the handle itself. The test does not close it after handing
    // it over.
    HANDLE near_end = CreateFileA(("\\\\.\\" + pty.NearPort()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(near_end, INVALID_HANDLE_VALUE);
    // The handle travels as decimal text: a handle of 0x1A4 becomes "SET COM_HANDLE=420".
    const std::string command = "SET COM_HANDLE=" + std::to_string(reinterpret_cast<uintptr_t>(near_end));
    EXPECT_EQ(ComDriverSpecial(s.Com(), command.c_str(), nullptr, 0), 0);
    // Digits followed by a letter are refused as a whole. The exchange below also shows that the
    // refusal leaves the handle accepted before it in place.
    EXPECT_EQ(ComDriverSpecial(s.Com(), "SET COM_HANDLE=12x", nullptr, 0), kComNotSupported);
    ASSERT_EQ(ComActivatePort(s.Com()), 0);  // the port is the handle taken over, not a name
    HANDLE far_end = pty.OpenFar();
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);
    ASSERT_EQ(ComSndBufrSend(s.Com(), "hello", 5, 10), 0);
    EXPECT_TRUE(ReadAtFarEnd(far_end, 5) == "hello");
    DWORD put = 0;
    WriteFile(far_end, "back", 4, &put, nullptr);
    std::string back;
    WaitUntil([&] {
        for (int16_t c; (c = ComRcvBufrRefill(s.Com(), 1)) >= 0;) back += static_cast<char>(c);
        return back.size() >= 4;
    });
    EXPECT_TRUE(back == "back");
}

// The handle number is only text: a handle of this process that is no comm device (here a file
// with something private in it) is refused, and the open line stays the line.
TEST(SerialDevice, RefusesAHandleThatIsNoCommDevice) {
    PtyPair pty;
    TempDir dir;
    const std::string secret_file = dir / "secret.txt";
    lktest::WriteFileBytes(secret_file, {'s', 'e', 'c', 'r', 'e', 't'});
    HANDLE file = CreateFileA(secret_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    ASSERT_EQ(ComSetPortName(s.Com(), pty.NearPort().c_str()), 0);
    ASSERT_EQ(ComActivatePort(s.Com()), 0);
    HANDLE far_end = pty.OpenFar();
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);

    // This is a real, open handle of the process, so the number parses well and the refusal has to
    // come from what the handle is.
    const std::string command = "SET COM_HANDLE=" + std::to_string(reinterpret_cast<uintptr_t>(file));
    EXPECT_EQ(ComDriverSpecial(s.Com(), command.c_str(), nullptr, 0), kComNotSupported);
    ASSERT_EQ(ComSndBufrSend(s.Com(), "hello", 5, 10), 0);
    EXPECT_TRUE(ReadAtFarEnd(far_end, 5) == "hello");
    std::string received;
    // Here the wait is expected to run out: half a second of silence is the pass. Had the device
    // switched to the file, the file's text would turn up as received bytes.
    WaitUntil(
        [&] {
            for (int16_t c; (c = ComRcvBufrRefill(s.Com(), 1)) >= 0;) received += static_cast<char>(c);
            return !received.empty();
        },
        500);
    EXPECT_TRUE(received.empty()) << received.size() << " bytes came in";
    CloseHandle(file);
}

TEST(SerialDevice, PortCommandsOfTheModemDriver) {
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    char answer[10] = {};
    // The rows form one conversation and depend on their order. MODIFIED starts at 0, the
    // handshake setting raises it to 1, and the explicit reset brings it back to 0 before the next
    // query. No port is activated in this test, which fits the 0 for DCD_STATUS.
    struct Case {
        const char* command;
        uint16_t result;
        const char* answer;
    } cases[] = {
        {"Query MODIFIED", 0, "0"},    {"Set HANDSHAKE_RCV_RTS=1", 0, nullptr},
        {"Query MODIFIED", 0, "1"},    {"Set MODIFIED=0", 0, nullptr},
        {"Query MODIFIED", 0, "0"},    {"Query DCD_STATUS", 0, "0"},
        {"Query DTR_LOW", 0, "0"},     {"SET ANSWER=1", 0, nullptr},
        {"Set Connect=1", 0, nullptr}, {"Frobnicate", kComNotSupported, nullptr},
    };
    for (const Case& c : cases) {
        // Filling the buffer with '#' first means the string comparison passes only if this
        // command wrote both its digit and the ending zero. An answer left over from an earlier
        // row cannot pass.
        std::memset(answer, '#', sizeof answer);
        EXPECT_EQ(ComDriverSpecial(s.Com(), c.command, answer, sizeof answer), c.result) << c.command;
        if (c.answer) {
            EXPECT_STREQ(answer, c.answer) << c.command;
        }
    }
    // The handshake is part of the device's settings, so the session counts as changed.
    EXPECT_EQ(ComCheckSysFile(s.Com()), 1);
}

// ---------------------------------------------------------------------------------------------
// Session items of the real serial device

TEST(SerialDevice, SettingsAreStoredAndReadBack) {
    TempDir dir;
    const std::string file = dir / "serial.lks";
    {
        // The first session lives in its own block and is gone before the second one starts, so
        // the values read back below can come only from the file.
        ComSession s;
        SF_CONTEXT context = nullptr;
        ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &context), SFC_OK);
        s.Session()->settings = context;
        ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
        ASSERT_EQ(ComSetPortName(s.Com(), "COM1"), 0);
        ASSERT_EQ(ComSetBaud(s.Com(), 9600), 0);
        ASSERT_EQ(ComSetParity(s.Com(), EVENPARITY), 0);
        EXPECT_EQ(ComWriteSysFile(s.Com()), 0);
        sfFlush(context);
        sfRelease(context);
        // The test owns the settings context. The pointer is cleared after the release so that the
        // session is not left holding a released context when it is destroyed at the end of the
        // block; the second session below does the same.
        s.Session()->settings = nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The lengths 8 and 9 must be given because the literals contain zero bytes. Without them the
    // string would end at the first zero, after one byte, and the search would match almost
    // anywhere.
    EXPECT_NE(bytes.find(std::string("\x16\x00\x04\x00\x80\x25\x00\x00", 8)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x1A\x00\x05\x00\x43\x4F\x4D\x31\x00", 9)), std::string::npos);

    ComSession s;
    SF_CONTEXT context = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &context), SFC_OK);
    s.Session()->settings = context;
    // No device is set on this session beforehand, so the "Serial Port" name checked below shows
    // that reading the settings also picks the device.
    EXPECT_EQ(ComReadSysFile(s.Com()), 0);
    char name[40] = {};
    uint16_t size = sizeof name;
    ComGetDeviceName(s.Com(), name, &size);
    EXPECT_STREQ(name, "Serial Port");
    uint32_t baud = 0;
    uint16_t parity = 0;
    EXPECT_EQ(ComGetBaud(s.Com(), &baud), 0);
    EXPECT_EQ(baud, 9600u);
    EXPECT_EQ(ComGetParity(s.Com(), &parity), 0);
    EXPECT_EQ(parity, EVENPARITY);
    EXPECT_EQ(ComCheckSysFile(s.Com()), 0);
    EXPECT_EQ(ComIsActive(s.Com()), kComBuiltIn);  // reading a session opens no port
    sfRelease(context);
    s.Session()->settings = nullptr;
}

TEST(DeviceDiscovery, FindsTheDeviceLibrariesBesideTheRunTime) {
    // The zeroed structure starts the search, and it carries the position from one call to the
    // next. A result other than 0 ends the loop.
    COM_DEVICE_SEARCH search{};
    std::vector<std::string> names;
    while (ComFindDevices(&search) == 0) {
        std::string file = search.file;
        // Upper-casing in place makes the comparison independent of how the file name is spelled
        // on disk. The checks below ask only whether the two entries are present, so further
        // device libraries and a different order do no harm.
        CharUpperA(file.data());
        names.push_back(file + "=" + search.device_name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "LKCWSER.DLL=Serial Port"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "LKCWTCP.DLL=TCP/IP Network"), names.end());
    char file[16];
    // The lower-case spelling shows that the lookup ignores case. The answer has 11 characters and
    // an ending zero, so below a size of 11 is refused and 12 is just enough.
    EXPECT_EQ(ComGetFileNameFromDeviceName("serial port", file, sizeof file), 0);
    EXPECT_EQ(_stricmp(file, "LKCWSER.DLL"), 0) << file;
    EXPECT_EQ(ComGetFileNameFromDeviceName("Serial Port", file, 11), kComRefused);  // one short
    EXPECT_EQ(ComGetFileNameFromDeviceName("Serial Port", file, 12), 0);

    ComSession s;
    EXPECT_EQ(ComSetDeviceFromName(s.Com(), "TCP/IP Network"), 0);
    uint32_t id = 0;
    EXPECT_EQ(ComGetCnctLinkID("LKCWTCP.DLL", &id), 0);
    EXPECT_EQ(id, 2u);
    const char* driver = nullptr;
    ComDeviceGetModemDriver(s.Com(), &driver);
    EXPECT_STREQ(driver, "LKXWWS.DLL");
}

// ---------------------------------------------------------------------------------------------
// TCP

class Winsock {
public:
    // Winsock counts startups per process, so each object pairs its own WSAStartup with one
    // WSACleanup.
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

using lktest::ListenOnLoopback;

// A refused command gives "?", which equals none of the status digits the tests wait for. Polling
// loops can therefore treat a refusal as "not yet" without a case of their own.
std::string Query(COM_HANDLE com, const char* command) {
    char answer[16] = {};
    return ComDriverSpecial(com, command, answer, sizeof answer) == 0 ? answer : "?";
}

// The time is checked between recv calls, not during one. A closed connection makes recv return 0
// and ends the loop early, so an empty result can stand for a hang-up; as with any stream, more
// than count bytes may come back.
std::string Recv(SOCKET s, size_t count, DWORD ms = 10000) {
    std::string got;
    const DWORD start = GetTickCount();
    char buffer[4096];
    while (got.size() < count && GetTickCount() - start < ms) {
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, n);
    }
    return got;
}

// The CONNECT_STATUS answers these tests rely on: "0" after a hang-up, "1" while a call or a wait
// for a caller is pending, "2" when connected and "14" when the host name was not resolved.
// Activating the port in SetUp makes no connection yet; each test does that with Connect or
// Answer.
class NetDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ComSetDeviceFromFile(m_s.Com(), Library("LKCWTCP.DLL").c_str()), 0);
        ASSERT_EQ(ComSetPortName(m_s.Com(), "TCP"), 0);
        ASSERT_EQ(ComActivatePort(m_s.Com()), 0);
    }
    COM_HANDLE Com() { return m_s.Com(); }
    // Connects through a socat relay to a listener of the test; the test's end of it.
    SOCKET ConnectThroughSocat() {
        // The path is device, relay, m_listener, and the accepted socket is the test's end. That
        // socket belongs to the caller, while the listener is closed in TearDown.
        uint16_t far_port = 0;
        m_listener = ListenOnLoopback(&far_port);
        const uint16_t relay = lktest::FreeLoopbackPort();
        m_socat = lktest::StartTcpRelay(relay, far_port, kSocatIdleSeconds);
        const std::string target = "127.0.0.1:" + std::to_string(relay);
        bool up = WaitUntil(
            [&] {
                // The same buffer is handed over for the command's argument and its answer, so it
                // is built afresh for each try. The zero fill supplies the end of the text.
                char host[256] = {};
                std::memcpy(host, target.data(), target.size());
                // The relay may not be listening yet when the first attempt is made, so failed
                // attempts are repeated for up to 15 seconds. A new Connect is issued only when
                // none is pending; an attempt that outlasts the inner 2 seconds is simply waited
                // for again.
                if (Query(Com(), "Query CONNECT_STATUS") != "1" &&
                    ComDriverSpecial(Com(), "Connect", host, sizeof host) != 0)
                    return false;
                WaitUntil([&] { return Query(Com(), "Query CONNECT_STATUS") != "1"; }, 2000);
                return Query(Com(), "Query CONNECT_STATUS") == "2";
            },
            15000);
        if (!up) return INVALID_SOCKET;
        return accept(m_listener, nullptr, nullptr);
    }
    void TearDown() override {
        if (m_listener != INVALID_SOCKET) closesocket(m_listener);
    }

    // Members are destroyed in reverse order, so Winsock, declared first, is still up while the
    // relay and the session with its sockets are taken down.
    Winsock m_winsock;
    ComSession m_s;
    SOCKET m_listener = INVALID_SOCKET;
    std::unique_ptr<lktest::ChildProcess> m_socat;
};

TEST_F(NetDevice, EveryByteCrossesTcpBothWays) {
    SOCKET far_end = ConnectThroughSocat();
    ASSERT_NE(far_end, INVALID_SOCKET);
    EXPECT_EQ(Query(Com(), "Query DCD_STATUS"), "1");
    // The pattern contains 0xFF, the first time at position 255. With doubling on, the far end
    // would receive two bytes for each of them and at_far could not equal to_far.
    ASSERT_EQ(ComDriverSpecial(Com(), "Disable DbFF", nullptr, 0), 0);
    constexpr size_t kMegabyte = 1 << 20;
    const std::string to_far = Pattern(kMegabyte, 3), to_near = Pattern(kMegabyte, 4);
    std::string at_far, at_near;
    std::thread far_thread([&] {
        // As with the serial line, sending and receiving run at the same time, so that full
        // buffers in both directions cannot bring the transfer to a standstill.
        std::thread writer([&] {
            size_t at = 0;
            while (at < to_near.size()) {
                const int n = send(far_end, to_near.data() + at, static_cast<int>(to_near.size() - at), 0);
                if (n <= 0) return;
                at += static_cast<size_t>(n);
            }
        });
        char buffer[4096];
        const DWORD start = GetTickCount();
        while (at_far.size() < kMegabyte && GetTickCount() - start < 90000) {
            const int n = recv(far_end, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            at_far.append(buffer, n);
            if (at_far.size() < 64 * 1024) Sleep(3);
        }
        writer.join();
    });
    EXPECT_TRUE(Exchange(Com(), to_far, kMegabyte, &at_near));
    far_thread.join();
    EXPECT_EQ(at_near.size(), kMegabyte);
    EXPECT_TRUE(at_near == to_near);
    EXPECT_EQ(at_far.size(), kMegabyte);
    EXPECT_TRUE(at_far == to_far);

    // The far end hangs up: the carrier goes.
    closesocket(far_end);
    // The hang-up has to travel through the relay first, so the status is polled rather than
    // checked once.
    EXPECT_TRUE(WaitUntil([&] { return Query(Com(), "Query DCD_STATUS") == "0"; }));
}

TEST_F(NetDevice, DoublesSentIacUnlessTold) {
    SOCKET far_end = ConnectThroughSocat();
    ASSERT_NE(far_end, INVALID_SOCKET);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows it:
    // "\xFFA" would be a single, oversized character rather than 0xFF and the letter A.
    ASSERT_EQ(ComSndBufrSend(Com(),
                             "\xFF"
                             "A",
                             2, 10),
              0);
    EXPECT_EQ(Recv(far_end, 3),
              "\xFF\xFF"
              "A");
    ComDriverSpecial(Com(), "Disable DbFF", nullptr, 0);
    // With doubling off, a three-byte sequence that begins with 0xFF has to arrive exactly as
    // sent. The last send below, after doubling is switched on again, shows that the setting works
    // in both directions during one connection.
    ASSERT_EQ(ComSndBufrSend(Com(), "\xFF\xFB\x01", 3, 10), 0);
    EXPECT_EQ(Recv(far_end, 3), "\xFF\xFB\x01");
    ComDriverSpecial(Com(), "Enable DbFF", nullptr, 0);
    ASSERT_EQ(ComSndBufrSend(Com(), "\xFF", 1, 10), 0);
    EXPECT_EQ(Recv(far_end, 2), "\xFF\xFF");
    // Received bytes are passed on as they come; undoing the doubling is the Telnet driver's.
    send(far_end, "\xFF\xFFz", 3, 0);
    std::string got;
    WaitUntil([&] {
        for (int16_t c; (c = ComRcvBufrRefill(Com(), 1)) >= 0;) got += static_cast<char>(c);
        return got.size() >= 3;
    });
    EXPECT_EQ(got, "\xFF\xFFz");
    char ttype[4] = {};
    EXPECT_EQ(ComDriverSpecial(Com(), "Get Ttype", ttype, sizeof ttype), 0);
    // Comparing all four bytes, with the length given, checks that nothing but zeros follows the
    // letter.
    EXPECT_EQ(std::string(ttype, 4), std::string("o\0\0\0", 4));
    EXPECT_EQ(ComDriverSpecial(Com(), "Disconnect", nullptr, 0), 0);
    // After the disconnect, recv at the far end returns 0, so the empty string shows that the
    // connection was closed and that no stray byte came before that.
    EXPECT_EQ(Recv(far_end, 1), "");
    closesocket(far_end);
}

TEST_F(NetDevice, AnswersACaller) {
    const uint16_t port = lktest::FreeLoopbackPort();
    char where[80] = {};
    const std::string text = "127.0.0.1:" + std::to_string(port);
    std::memcpy(where, text.data(), text.size());
    ASSERT_EQ(ComDriverSpecial(Com(), "Answer", where, sizeof where), 0);
    EXPECT_EQ(Query(Com(), "Query CONNECT_STATUS"), "1");
    SOCKET caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The system can complete this connect before the device has accepted the caller, which is why
    // the status is then polled until it becomes "2".
    ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(WaitUntil([&] { return Query(Com(), "Query CONNECT_STATUS") == "2"; }));
    send(caller, "hi", 2, 0);
    std::string got;
    WaitUntil([&] {
        for (int16_t c; (c = ComRcvBufrRefill(Com(), 1)) >= 0;) got += static_cast<char>(c);
        return got.size() >= 2;
    });
    EXPECT_EQ(got, "hi");
    closesocket(caller);
}

TEST_F(NetDevice, ConnectsToABracketedIpv6Address) {
    SOCKET listener = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    int length = sizeof a;
    // The address was bound with port 0, so the system chose the port and getsockname has to fetch
    // it before the target text can be made.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    char target[80] = {};
    // The brackets keep the colons of the address apart from the one before the port: for port
    // 50000 the text is "[::1]:50000".
    std::snprintf(target, sizeof target, "[::1]:%u", ntohs(a.sin6_port));
    ASSERT_EQ(ComDriverSpecial(Com(), "Connect", target, sizeof target), 0);
    EXPECT_TRUE(WaitUntil([&] { return Query(Com(), "Query CONNECT_STATUS") == "2"; })) << target;
    SOCKET far_end = accept(listener, nullptr, nullptr);
    ASSERT_NE(far_end, INVALID_SOCKET);
    send(far_end, "v6", 2, 0);
    std::string got;
    WaitUntil([&] {
        for (int16_t c; (c = ComRcvBufrRefill(Com(), 1)) >= 0;) got += static_cast<char>(c);
        return got.size() >= 2;
    });
    EXPECT_EQ(got, "v6");
    closesocket(far_end);
    closesocket(listener);
}

TEST_F(NetDevice, HangingUpAPendingAttemptClosesNoOtherSocket) {
    // A listener whose queue is full: a further connect to it stays pending.
    uint16_t jammed_port = 0;
    SOCKET jammed = ListenOnLoopback(&jammed_port);
    SOCKET queued = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(jammed_port);
    ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    SOCKET queued_too = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long non_blocking = 1;
    ioctlsocket(queued_too, FIONBIO, &non_blocking);
    // The socket is non-blocking, so this connect returns at once. Its result is not checked,
    // because being left pending is a normal outcome here.
    connect(queued_too, reinterpret_cast<sockaddr*>(&to), sizeof to);

    // Sockets of this process come and go meanwhile; one closed twice by the device could be one
    // of them, and would then be gone while still in use.
    std::atomic<bool> done{false};
    std::atomic<int> used{0}, lost{0};
    std::thread others([&] {
        while (!done) {
            const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (s == INVALID_SOCKET) continue;
            ++used;
            int type = 0, size = sizeof type;
            // Keeping the socket open for a moment gives a stray close time to hit it. The option
            // query or the closing below would then fail and be counted in lost.
            Sleep(1);
            if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) != 0) ++lost;
            if (closesocket(s) != 0) ++lost;
        }
    });
    const uint16_t answer_port = lktest::FreeLoopbackPort();
    constexpr int kAttempts = 60;
    for (int i = 0; i < kAttempts; ++i) {
        char text[80] = {};
        // Even rounds wait for a caller and odd rounds call the jammed port, 30 of each, so both
        // kinds of pending attempt are called off. The answering rounds reuse one port, so each
        // has to have let go of it before the next.
        const bool answer = i % 2 == 0;
        std::snprintf(text, sizeof text, "127.0.0.1:%u", answer ? answer_port : jammed_port);
        ASSERT_EQ(ComDriverSpecial(Com(), answer ? "Answer" : "Connect", text, sizeof text), 0) << i;
        // The pause lets the attempt get under way, so that Disconnect meets it while it is
        // pending.
        Sleep(5);
        EXPECT_EQ(Query(Com(), "Query CONNECT_STATUS"), "1") << i;
        const DWORD start = GetTickCount();
        EXPECT_EQ(ComDriverSpecial(Com(), "Disconnect", nullptr, 0), 0);
        EXPECT_LT(GetTickCount() - start, 5000u) << "the pending attempt was not called off";
        EXPECT_EQ(Query(Com(), "Query CONNECT_STATUS"), "0") << i;
    }
    done = true;
    others.join();
    // Without this check a thread that never got a socket would leave lost at 0 and the test would
    // prove nothing.
    EXPECT_GT(used.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    // The device still answers after all that.
    char text[80] = {};
    std::snprintf(text, sizeof text, "127.0.0.1:%u", answer_port);
    ASSERT_EQ(ComDriverSpecial(Com(), "Answer", text, sizeof text), 0);
    SOCKET caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    to.sin_port = htons(answer_port);
    // The device may not be listening yet when Answer returns, so a refused connect is tried again
    // on the same socket.
    EXPECT_TRUE(WaitUntil([&] { return connect(caller, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Query(Com(), "Query CONNECT_STATUS") == "2"; }));
    for (SOCKET s : {caller, queued, queued_too, jammed}) closesocket(s);
}

TEST_F(NetDevice, UnknownHostIsReportedAsUnresolved) {
    // Names under .invalid are reserved and do not resolve. Connect still returns 0, since the
    // lookup goes on in the background and its failure appears only in the status; the long limit
    // leaves room for a slow resolver.
    char host[256] = "no-such-host.invalid:23";
    ASSERT_EQ(ComDriverSpecial(Com(), "Connect", host, sizeof host), 0);
    EXPECT_TRUE(WaitUntil([&] { return Query(Com(), "Query CONNECT_STATUS") == "14"; }, 30000));
    char empty[256] = "";
    EXPECT_EQ(ComDriverSpecial(Com(), "Connect", empty, sizeof empty), kComNotFound);
}

// ---------------------------------------------------------------------------------------------
// The port in a second process

HWND WaitForServer(const char* title) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowA("LkPortServer", title)) != nullptr; });
    return found;
}

// Copying the bytes avoids any demand on the alignment of at. The caller must leave room for four
// bytes there.
void Put(void* block, size_t at, uint32_t v) {
    std::memcpy(static_cast<uint8_t*>(block) + at, &v, 4);
}

TEST(SplitPort, ClientDrivesThePortInTheServerProcess) {
    // The process id in the title lets test runs at the same time each find their own server
    // window. The title contains spaces, hence the quotes around it in the command line.
    const std::string title = "com server " + std::to_string(GetCurrentProcessId());
    lktest::ChildProcess server("\"" + lktest::PeerPath("port_server.exe") + "\" \"" + title + "\"");
    HWND server_window = WaitForServer(title.c_str());
    ASSERT_NE(server_window, nullptr);
    PtyPair pty;
    ComSession s;
    SERVER_LINK link{};
    ASSERT_TRUE(lk::CreateServerLink(&link, s.Session(), server_window));
    // The session points to a local structure that is destroyed before the session is. The pointer
    // must therefore be cleared, and the link destroyed, before the test ends.
    s.Session()->server_link = &link;

    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    ASSERT_EQ(ComSetPortName(s.Com(), pty.NearPort().c_str()), 0);
    ASSERT_EQ(ComStartWudge(s.Com()), 0);
    EXPECT_EQ(ComSetBaud(s.Com(), 4800), 0);  // pushed to the server's device
    ASSERT_EQ(ComActivatePort(s.Com()), 0);
    EXPECT_EQ(ComIsActive(s.Com()), 0);
    char answer[10] = {};
    EXPECT_EQ(ComDriverSpecial(s.Com(), "Set HANDSHAKE_SND_CTS=1", nullptr, 0), 0);
    EXPECT_EQ(ComDriverSpecial(s.Com(), "Query MODIFIED", answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "1");
    uint32_t baud = 0;
    // The value is read through the client after it was set there, so equality shows that both
    // directions agree on 4800.
    EXPECT_EQ(ComGetBaud(s.Com(), &baud), 0);  // pulled back from the server
    EXPECT_EQ(baud, 4800u);

    // Bytes at the far end arrive at the server's port, which tells the client.
    HANDLE far_end = pty.OpenFar();
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(far_end, "ping", 4, &put, nullptr);
    EXPECT_TRUE(s.Notices().WaitFor(kNotifyDataReceived, 1));

    // Forged requests: refused, and the server serves on. The server's copy is the first handle
    // its process made, so a forger can guess its token; the checks must hold all the same.
    constexpr uint32_t kServerCopy = 1;
    // Only the first row names a wrong target. The others carry the token of the server's real
    // copy, so they have to be refused for their operation or their payload.
    struct Forged {
        uint32_t op, target;
        std::string payload;
    } forged[] = {
        {lk::kComOpDeactivate, 0xBAD, ""},
        {lk::kComOpSetDeviceFile, kServerCopy, "C:\\windows\\system32\\evil.dll"},
        {lk::kComOpReadMember, kServerCopy, ""},
        {lk::kComOpSpecial, kServerCopy, std::string(400, 'x')},
        {99, kServerCopy, ""},
    };
    for (const Forged& f : forged) {
        void* block = serverGetRequestBlock(&link);
        ASSERT_NE(block, nullptr);
        // The block is cleared before it is filled so that nothing from an earlier request remains
        // in it, and a short payload is followed by zeros. The class goes at offset 0, the
        // operation at 4, the target at 8 and the payload at its own fixed offset.
        std::memset(block, 0, lk::kComRequestSize);
        Put(block, 0, lk::kComRequestClass);
        Put(block, 4, f.op);
        Put(block, 8, f.target);
        std::memcpy(static_cast<char*>(block) + lk::kComRequestPayloadAt, f.payload.data(), f.payload.size());
        EXPECT_EQ(serverRPC(&link, block, lk::kComRequestSize, 0), lk::kComRequestRefused) << f.op;
        serverReleaseRequestBlock(&link, block);
    }
    EXPECT_TRUE(IsWindow(server_window));
    // A port that is still active shows that the refused deactivation was not carried out either.
    EXPECT_EQ(ComIsActive(s.Com()), 0);

    // A playback runs in the server; the client keeps its mark until told the playback ended.
    TempDir dir;
    { std::ofstream(dir / "capture.bin", std::ios::binary) << "played"; }
    // The "ping" above already produced a notice of the same kind. Without clearing, the wait
    // below could be satisfied by that one and not by the playback.
    s.Notices().Clear();
    EXPECT_EQ(ComRawPlayback(s.Com(), (dir / "capture.bin").c_str()), 0);
    EXPECT_EQ(ComIsRawPlayback(s.Com()), 1);
    EXPECT_TRUE(s.Notices().WaitFor(kNotifyDataReceived, 1));
    EXPECT_EQ(ComIsRawPlayback(s.Com()), 1);
    ComEventPlaybackDone(s.Com());
    EXPECT_EQ(ComIsRawPlayback(s.Com()), 0);
    // The path is too long to be taken, and the check after it makes sure that a refused playback
    // does not leave the client's mark set.
    EXPECT_EQ(ComRawPlayback(s.Com(), std::string(400, 'f').c_str()), kComNotSupported);
    EXPECT_EQ(ComIsRawPlayback(s.Com()), 0);

    s.Notices().Clear();
    EXPECT_EQ(ComDeactivatePort(s.Com()), 0);
    EXPECT_EQ(ComIsActive(s.Com()), kComBuiltIn);
    EXPECT_TRUE(s.Notices().WaitFor(kNotifyPortClosed, 1));
    ComDestroyHandle(nullptr);
    // The session lets go of the link before the link is destroyed, because the session's own
    // destructor runs later.
    s.Session()->server_link = nullptr;
    lk::DestroyServerLink(&link);
    PostMessageA(server_window, WM_CLOSE, 0, 0);
}

}  // namespace

namespace {

// Fills the device dialog of this thread's next ComDeviceDialog from another thread and ends it.
class DialogDriver {
public:
    // Create it before the dialog call, which blocks its thread until the dialog ends. The thread
    // copies the caption pointer, not its text, so the caption must outlive the object; the
    // literals used here do.
    DialogDriver(const char* caption, std::vector<std::pair<int, std::string>> edits, int button)
        : m_thread([=] {
              HWND dialog = nullptr;
              const DWORD start = GetTickCount();
              // A modal dialog is shown only once WM_INITDIALOG has filled its controls; a window
              // found earlier would have the texts set here overwritten.
              while (!((dialog = FindWindowA("#32770", caption)) && IsWindowVisible(dialog)) &&
                     GetTickCount() - start < 10000)
                  Sleep(20);
              if (!dialog) return;
              // These messages are sent and so are finished when the call returns, while the
              // button click below is posted. The texts are therefore in place before the click is
              // handled, and this thread does not wait for the dialog to close.
              for (const auto& [id, text] : edits)
                  SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
              PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
          }) {}
    ~DialogDriver() { m_thread.join(); }

private:
    std::thread m_thread;
};

TEST(DeviceDialogs, SerialSettingsChangeThroughTheDialog) {
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWSER.DLL").c_str()), 0);
    {
        // The inner block ends the driver's thread before the values are read. The text "2" is the
        // number of EVENPARITY, which is what the parity query must give afterwards.
        DialogDriver driver("Serial Port Settings", {{100, "19200"}, {102, "2"}}, IDOK);
        EXPECT_EQ(ComDeviceDialog(s.Com(), 0), 0);
    }
    uint32_t baud = 0;
    uint16_t parity = 0;
    ComGetBaud(s.Com(), &baud);
    ComGetParity(s.Com(), &parity);
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(parity, EVENPARITY);
    {
        // The text is changed and then cancelled: the dialog reports 1, and the rate stays at the
        // 19200 accepted before, not 300.
        DialogDriver driver("Serial Port Settings", {{100, "300"}}, IDCANCEL);
        EXPECT_EQ(ComDeviceDialog(s.Com(), 0), 1);
    }
    ComGetBaud(s.Com(), &baud);
    EXPECT_EQ(baud, 19200u);
}

TEST(DeviceDialogs, NetworkTerminalLetterThroughTheDialog) {
    ComSession s;
    ASSERT_EQ(ComSetDeviceFromFile(s.Com(), Library("LKCWTCP.DLL").c_str()), 0);
    {
        DialogDriver driver("Network Settings", {{100, "q"}}, IDOK);
        EXPECT_EQ(ComDeviceDialog(s.Com(), 0), 0);
    }
    char ttype[4] = {};
    EXPECT_EQ(ComDriverSpecial(s.Com(), "Get Ttype", ttype, sizeof ttype), 0);
    // The letter typed in the dialog comes back through the same command that a terminal driver
    // would use, with no connection made.
    EXPECT_EQ(ttype[0], 'q');
}

}  // namespace
