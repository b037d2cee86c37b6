// A soak of the real web.exe: 500 navigations against a loopback server that stalls, resets and
// cuts its replies, with Stop, Previous and resizing in between. The browser must neither crash
// nor hang, and its handles, threads and memory must level off.
//
// Every fault and every step of the test follows from one seed (LK_SOAK_SEED, printed), so a
// failing run can be repeated; LK_SOAK_NAVIGATIONS changes the count.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browser_process.h"
#include "browser_start.h"
#include "loopback_listener.h"
#include "process_counts.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::HandlesOf;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";

enum Command : UINT { kPrevious = 57699, kStop = 57712 };

const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
    "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

// What the server does with one request.
enum class Fault { Whole, Stall, Reset, Cut, Silent, Trickle };

// A loopback HTTP server whose every reply is chosen from the seed and the requested path, so the
// same run meets the same faults whatever order its requests come in. Each connection has a
// thread of its own, so that a stalled reply holds up nothing else.
class FaultyServer {
public:
    explicit FaultyServer(unsigned seed) : m_seed(seed) {
        m_accepter = std::thread([this] { Accept(); });
    }
    ~FaultyServer() {
        m_stop = true;
        m_listener.Close();
        m_accepter.join();
        for (auto& worker : m_workers) worker.join();
    }
    FaultyServer(const FaultyServer&) = delete;
    FaultyServer& operator=(const FaultyServer&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path;
    }
    int Requests() const { return m_requests; }
    bool Saw(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
    }
    // How many replies of each kind went out, in the order of Fault.
    std::vector<int> Counts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts;
    }

private:
    Fault Choose(const std::string& path, std::mt19937& random) const {
        // The plain pages that frame the run always come whole.
        if (path.rfind("/plain", 0) == 0) return Fault::Whole;
        const int roll = static_cast<int>(random() % 100);
        if (roll < 40) return Fault::Whole;
        if (roll < 55) return Fault::Stall;
        if (roll < 70) return Fault::Reset;
        if (roll < 85) return Fault::Cut;
        if (roll < 92) return Fault::Silent;
        return Fault::Trickle;
    }
    static std::string PageFor(const std::string& path) {
        std::string body = "<html><head><title>Soak " + path + "</title></head><body><h1>" + path + "</h1>";
        for (int i = 0; i < 3; ++i)
            body += "<img src=\"/i" + path + "_" + std::to_string(i) + ".gif\" width=16 height=16>";
        for (int i = 0; i < 60; ++i)
            body += "<p>Line " + std::to_string(i) +
                    " of a page that is long enough to scroll, with "
                    "<a href=\"/p/next" +
                    std::to_string(i) + ".html\">a link</a> in it.</p>";
        return body + "</body></html>";
    }
    static std::string ReplyFor(const std::string& path) {
        const bool image = path.rfind("/i/", 0) == 0;
        const std::string body = image ? kGif : PageFor(path);
        return std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + (image ? "image/gif" : "text/html") +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static bool SendAll(SOCKET client, const char* data, size_t size) {
        while (size) {
            const int sent = ::send(client, data, static_cast<int>(std::min<size_t>(size, 65536)), 0);
            if (sent <= 0) return false;
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    // Sleeps, but gives up early when the server stops or the peer has closed.
    bool Pause(SOCKET client, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval wait{0, 20000};
            if (::select(0, &readable, nullptr, nullptr, &wait) == 1) {
                char byte;
                if (::recv(client, &byte, 1, MSG_PEEK) <= 0) return false;
            }
        }
        return !m_stop;
    }

    void Serve(SOCKET client) {
        std::string request;
        char block[4096];
        const DWORD timeoutMs = 5000;
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                     sizeof timeoutMs);
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int got = ::recv(client, block, sizeof block, 0);
            if (got <= 0) break;
            request.append(block, static_cast<size_t>(got));
        }
        ++m_requests;
        const size_t start = request.find(' ') + 1, end = request.find(' ', start);
        const std::string path = start && end != std::string::npos ? request.substr(start, end - start) : "/";
        std::seed_seq seeds(path.begin(), path.end());
        std::mt19937 random(seeds);
        random.discard(m_seed % 1000);
        random.seed(random() ^ m_seed);
        const Fault fault = Choose(path, random);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_counts[static_cast<size_t>(fault)];
            m_paths.push_back(path);
        }
        const std::string reply = ReplyFor(path);
        const size_t part = 1 + random() % (reply.size() - 1);
        bool closeHard = false;
        switch (fault) {
            case Fault::Whole: SendAll(client, reply.data(), reply.size()); break;
            case Fault::Stall:
                if (SendAll(client, reply.data(), part) &&
                    Pause(client, static_cast<int>(200 + random() % 2300)))
                    SendAll(client, reply.data() + part, reply.size() - part);
                break;
            case Fault::Reset:
                if (random() % 2) SendAll(client, reply.data(), part);
                closeHard = true;
                break;
            case Fault::Cut: SendAll(client, reply.data(), part); break;
            case Fault::Silent: Pause(client, 8000); break;
            case Fault::Trickle:
                for (size_t at = 0; at < reply.size() && !m_stop; at += 97) {
                    if (!SendAll(client, reply.data() + at, std::min<size_t>(97, reply.size() - at))) break;
                    if (!Pause(client, 3)) break;
                }
                break;
        }
        if (closeHard) {
            const linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        } else {
            ::shutdown(client, SD_SEND);
        }
        ::closesocket(client);
    }

    void Accept() {
        while (!m_stop) {
            const SOCKET client = ::accept(m_listener.Socket(), nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            m_workers.emplace_back([this, client] { Serve(client); });
        }
    }

    unsigned m_seed;
    lktest::LoopbackListener m_listener{64};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    std::vector<int> m_counts = std::vector<int>(6);
    std::vector<std::string> m_paths;
    std::thread m_accepter;
    std::list<std::thread> m_workers;
};

struct Figures {
    int navigations = 0;
    int handles = 0;
    int threads = 0;
    double residentMb = 0, virtualMb = 0;
};

// Threads and memory as the system's process list gives them (Wine takes the memory figures from
// the process's own accounting on the host).
void ReadProcessList(DWORD id, Figures& f) {
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    constexpr int kSystemProcessInformation = 5;
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return;
    std::vector<std::uint8_t> buffer(1 << 20);
    ULONG needed = 0;
    while (query(kSystemProcessInformation, buffer.data(), ULONG(buffer.size()), &needed) == LONG(0xC0000004))
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 65536));
    // The head of each entry of the list, with the process's memory counters.
    struct Entry {
        ULONG next;
        ULONG threads;
        LARGE_INTEGER times[6];
        UNICODE_STRING name;
        LONG basePriority;
        HANDLE process;
        HANDLE parent;
        ULONG handles;
        ULONG terminalId;
        ULONG_PTR key;
        SIZE_T peakVirtual, virtualSize;
        ULONG faults;
        SIZE_T peakResident, resident;
    };
    for (size_t at = 0; at + sizeof(Entry) <= buffer.size();) {
        Entry entry;
        std::memcpy(&entry, buffer.data() + at, sizeof entry);
        if (reinterpret_cast<ULONG_PTR>(entry.process) == id) {
            f.threads = static_cast<int>(entry.threads);
            f.residentMb = static_cast<double>(entry.resident) / (1024.0 * 1024.0);
            f.virtualMb = static_cast<double>(entry.virtualSize) / (1024.0 * 1024.0);
            return;
        }
        if (!entry.next) return;
        at += entry.next;
    }
}

Figures Measure(DWORD id, int navigations) {
    Figures f;
    f.navigations = navigations;
    f.handles = HandlesOf(id);
    ReadProcessList(id, f);
    return f;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        lktest::SetQuietStart();
        // Every page is a request the server sees.
        BrowserRegistry::SetInt(kSettings, "Cache Mode", 0);
    }

    void Type(const std::string& text) {
        m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), m_edit);
        ::PostMessageA(m_edit, WM_KEYDOWN, VK_RETURN, 1);
    }
    // Answers whatever the browser asks: network warnings and message boxes.
    int DismissDialogs() {
        int dismissed = 0;
        for (int round = 0; round < 20; ++round) {
            HWND dialog = m_web.FindDialog();
            if (!dialog) break;
            BrowserProcess::PressButton(dialog, IDCANCEL);
            if (!WaitFor([&] { return !::IsWindow(dialog); }, 2000))
                BrowserProcess::PressButton(dialog, IDOK);
            WaitFor([&] { return !::IsWindow(dialog); }, 2000);
            ++dismissed;
        }
        return dismissed;
    }
    // The program's window thread answers within the limit.
    bool Answers(int limitMs = 10000) {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutA(m_web.MainWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                     static_cast<UINT>(limitMs), &result) != 0;
    }
    bool Shows(const std::string& title) {
        return WindowText(m_web.MainWindow()).find(title) != std::string::npos;
    }

    BrowserProcess m_web;
    HWND m_edit = nullptr;
};

TEST_F(Soak, FiveHundredNavigationsAgainstAFaultyServer) {
    const unsigned seed = EnvNumber("LK_SOAK_SEED", 14);
    const int total = static_cast<int>(EnvNumber("LK_SOAK_NAVIGATIONS", 500));
    std::printf("soak: seed %u, %d navigations\n", seed, total);
    FaultyServer server(seed);
    std::mt19937 random(seed);

    ASSERT_TRUE(m_web.Start());
    HWND main = m_web.MainWindow();
    ASSERT_TRUE(main);
    HWND combo = m_web.FindChild("ComboBox");
    m_edit = combo ? m_web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(m_edit);
    const DWORD id = m_web.ProcessId();

    // Settles: the page shows and the threads of its transfers are gone.
    const auto settle = [&](const std::string& path) {
        Type(server.Url(path));
        EXPECT_TRUE(WaitFor(
            [&] {
                DismissDialogs();
                return Shows("Soak " + path);
            },
            30000))
            << path << ": the window says \"" << WindowText(m_web.MainWindow()) << "\", the URL box \""
            << WindowText(m_edit) << "\", the status bar \"" << m_web.StatusText() << "\"; the server "
            << (server.Saw(path) ? "had" : "never had") << " the request";
        int threads = Measure(id, 0).threads;
        WaitFor(
            [&] {
                ::Sleep(300);
                const int now = Measure(id, 0).threads;
                const bool level = now == threads;
                threads = now;
                return level;
            },
            10000);
    };

    std::vector<Figures> figures;
    const auto start = std::chrono::steady_clock::now();
    int stops = 0, previous = 0, resizes = 0, dialogs = 0, shown = 0;
    settle("/plain0");
    figures.push_back(Measure(id, 0));
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", navigation " + std::to_string(n));
        const std::string path = "/p/" + std::to_string(n);
        Type(server.Url(path));
        const int action = static_cast<int>(random() % 100);
        if (action < 15) {
            ::Sleep(random() % 300);
            m_web.PostCommand(kStop);
            ++stops;
        } else if (action < 30) {
            ::Sleep(random() % 500);
            m_web.PostCommand(kPrevious);
            ++previous;
        } else if (action < 40) {
            const int width = 300 + static_cast<int>(random() % 700),
                      height = 200 + static_cast<int>(random() % 500);
            ::SetWindowPos(main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            ++resizes;
        }
        if (action >= 15 && action < 90) {
            // Waits a while for the page, answering the warnings that faults bring.
            const int limit = 200 + static_cast<int>(random() % 2500);
            if (WaitFor(
                    [&] {
                        dialogs += DismissDialogs();
                        return Shows("Soak " + path);
                    },
                    limit))
                ++shown;
        }
        dialogs += DismissDialogs();
        ASSERT_TRUE(m_web.Running()) << "the browser ended";
        ASSERT_TRUE(Answers()) << "the browser does not answer";
        if (n % 50 == 0) {
            // Counts are taken on a quiet, plain page, so that they compare.
            settle("/plain" + std::to_string(n));
            figures.push_back(Measure(id, n));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto counts = server.Counts();
    std::printf(
        "soak: %.1f s, %d requests (whole %d, stalled %d, reset %d, cut %d, silent %d, trickled %d); "
        "%d pages seen, %d stops, %d previous, %d resizes, %d dialogs answered\n",
        seconds, server.Requests(), counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], shown,
        stops, previous, resizes, dialogs);
    for (const Figures& f : figures)
        std::printf(
            "soak: after %3d navigations: %4d handles, %3d threads, %6.1f MB resident, %7.1f MB virtual\n",
            f.navigations, f.handles, f.threads, f.residentMb, f.virtualMb);
    std::fflush(stdout);

    // Levelled off: the second half of the run adds next to nothing to what the first half
    // reached. A leak of one handle, thread or page per navigation would add hundreds.
    ASSERT_GE(figures.size(), 3u);
    const Figures& half = figures[figures.size() / 2];
    const Figures& last = figures.back();
    EXPECT_LE(last.handles, half.handles + 25);
    EXPECT_LE(last.threads, half.threads + 2);
    EXPECT_LE(last.residentMb, half.residentMb + 12.0);
    EXPECT_TRUE(m_web.Close());
}

}  // namespace
