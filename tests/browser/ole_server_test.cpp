// web.exe as an OLE server, driven by a recording test container: an embedded page drawn while
// inactive, stored into and loaded from a compound file, shown in its own window and active in
// place with the browser's bars, and the server process ending with its last object.
#include <windows.h>
#include <ole2.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "screen_shot.h"
#include "temp_dir.h"

namespace {

using lktest::WaitFor;

// The braces belong to the text: CLSIDFromString needs them, and so does the key name under CLSID
// that RegisterServer opens.
const char kClassId[] = "{6F1A2B3C-4D5E-11CF-8A9B-00A0C9D1E2F3}";
// Ids of two tool bar buttons. PressButton finds a button by its id, and the container reports the
// same number back, as in "event command 57603".
constexpr UINT kSaveCommand = 57603;
constexpr UINT kPreviousCommand = 57699;

// Widens byte by byte with no code page, so it is right for ASCII text only; a path handed to the
// storage functions must keep to that.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

CLSID DocumentClass() {
    CLSID clsid{};
    ::CLSIDFromString(Wide(kClassId).c_str(), &clsid);
    return clsid;
}

// Gives an absolute path with backslashes, also for a relative path or one with forward slashes.
// The download test compares the result character for character with the path the browser reports.
std::string DosPath(const std::string& path) {
    char full[MAX_PATH] = {};
    ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The program's registration switch writes the server class that COM starts it by.
void RegisterServer() {
    // The ASSERT macros return from this helper alone, so SetUp has to ask HasFatalFailure
    // afterwards before it goes on.
    lktest::BrowserProcess web;
    ASSERT_TRUE(web.Start("/Register"));
    // If WaitForExit comes back empty, the comparison fails just as it does for a nonzero exit
    // code, because an empty optional never equals 0.
    ASSERT_EQ(web.WaitForExit(30000), std::optional<DWORD>(0));
    HKEY key = nullptr;
    // LocalServer32 is where COM looks up the program to start for an out-of-process class, so
    // being able to open this key shows that the switch did its work.
    const std::string server = std::string("CLSID\\") + kClassId + "\\LocalServer32";
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ::RegCloseKey(key);
}

// Finds servers by program name across the whole machine, not by parentage, because COM starts
// them and this test does not. Another web.exe running at the same time would therefore upset the
// counts that the tests expect.
std::vector<DWORD> ServerProcesses() {
    std::vector<DWORD> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry)) {
        if (::lstrcmpiA(entry.szExeFile, "web.exe") == 0) found.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return found;
}

// A visible top-level window of the process whose title holds the text.
HWND VisibleWindowOf(DWORD process, const std::string& title) {
    // A lambda converts to a plain callback only if it captures nothing, so the question and the
    // answer both travel in this structure through the LPARAM.
    struct Search {
        DWORD process;
        std::string title;
        HWND found;
    } search{process, title, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // TRUE goes on to the next window and FALSE ends the enumeration, so the first match
            // wins. When nothing matches, found stays null and callers can poll on it.
            if (owner != s->process || !::IsWindowVisible(window) ||
                lktest::WindowText(window).find(s->title) == std::string::npos)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The container peer, with its command pipe and the lines it reports.
class Container {
public:
    // The order matters. The container is asked to quit while its input is still open, then gets
    // five seconds before it is terminated. Its end closes the pipe that ReadLines is blocked on,
    // so the join comes after that, and m_out is closed last because the reader uses it until
    // then.
    ~Container() {
        if (m_in) {
            Send("quit", 5000);
            ::CloseHandle(m_in);
        }
        if (m_process.hProcess) {
            if (::WaitForSingleObject(m_process.hProcess, 5000) != WAIT_OBJECT_0)
                ::TerminateProcess(m_process.hProcess, 1);
            ::CloseHandle(m_process.hProcess);
            ::CloseHandle(m_process.hThread);
        }
        if (m_reader.joinable()) m_reader.join();
        if (m_out) ::CloseHandle(m_out);
    }

    bool Start() {
        // Standard handles reach the child only if they are inheritable. The ends this process
        // keeps lose that flag again below; otherwise the child would hold a write end of its own
        // input pipe, and closing m_in would not end that input.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!::CreatePipe(&childIn, &m_in, &inherit, 0) || !::CreatePipe(&m_out, &childOut, &inherit, 0))
            return false;
        ::SetHandleInformation(m_in, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(m_out, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        // Error output shares the pipe, so the container's complaints land in the same list of
        // lines that TearDown prints after a failure.
        startup.hStdError = childOut;
        const bool started = lktest::StartProcess("\"" + std::string(LK_PEER_DIR) + "\\ole_container.exe\"",
                                                  &m_process, {&startup, true});
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
        // This process's copies of the child's ends are closed by now, whether or not the start
        // worked. A write end left open here would keep ReadFile in ReadLines waiting after the
        // container has ended, and the destructor's join would hang.
        if (!started) return false;
        // The reader has to run before the wait for "ready", since WaitForLine looks only at lines
        // that ReadLines has stored.
        m_reader = std::thread([this] { ReadLines(); });
        return WaitForLine("ready", 20000).has_value();
    }

    // Runs a command; the container's result code, or nothing when it did not answer in time.
    std::optional<std::string> Send(const std::string& command, int timeoutMs = 30000) {
        const std::string line = command + "\n";
        DWORD written = 0;
        if (!::WriteFile(m_in, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
            return std::nullopt;
        // The answer repeats the first word of the command. A command without arguments has no
        // space, and substr with npos then takes the whole of it.
        const std::string word = command.substr(0, command.find(' '));
        auto answer = WaitForLine("ok " + word + " ", timeoutMs);
        if (!answer) return std::nullopt;
        // Cuts off "ok ", the word and one space. For "draw a.bmp 240 120" the word is "draw", the
        // line begins with "ok draw " and the result text starts at index 8.
        return answer->substr(4 + word.size());
    }
    // The result text starts with eight hexadecimal digits: "00000000 12000 6000" gives S_OK, and
    // "80004005" would give E_FAIL. A missing answer becomes E_ABORT, so a timeout fails the
    // HRESULT assertions like any other error.
    HRESULT Run(const std::string& command, int timeoutMs = 30000) {
        const auto answer = Send(command, timeoutMs);
        return answer ? static_cast<HRESULT>(std::stoul(answer->substr(0, 8), nullptr, 16)) : E_ABORT;
    }

    // The first line not taken yet that begins with the text; it is taken, the others stay.
    std::optional<std::string> WaitForLine(const std::string& prefix, int timeoutMs = 15000) {
        std::optional<std::string> found;
        WaitFor(
            [&] {
                // The lock is taken anew for each look, so the reader thread can add lines between
                // two looks.
                std::lock_guard<std::mutex> lock(m_mutex);
                for (size_t i = 0; i < m_lines.size(); ++i) {
                    // Skipping taken lines lets a test wait for the same event several times and
                    // get a new occurrence each time. rfind with position 0 tries the start of the
                    // line and nowhere else.
                    if (!m_taken[i] && m_lines[i].rfind(prefix, 0) == 0) {
                        found = m_lines[i];
                        m_taken[i] = true;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Whether any line so far begins with the text.
    bool Saw(const std::string& prefix) {
        // Unlike WaitForLine this neither waits nor takes the line, and lines already taken count
        // too. A false result means that no such line has been stored since the container started.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    std::vector<std::string> Lines() {
        // A copy is handed out because the reader thread may still be adding lines while the
        // caller goes through them.
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<std::string>(m_lines.begin(), m_lines.end());
    }
    HWND Frame() {
        const auto answer = Send("window");
        if (!answer) return nullptr;
        unsigned long long window = 0, process = 0, frame = 0;
        // The offset 9 skips the eight-digit result code and a space. The three numbers are the
        // object's window, its process id and the container's frame. If the scan falls short,
        // frame stays 0 and the caller gets a null window.
        std::sscanf(answer->c_str() + 9, "%llu %llu %llu", &window, &process, &frame);
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(frame));
    }

private:
    // Runs on m_reader until the pipe breaks, which happens when the container has ended and no
    // write end is left open.
    void ReadLines() {
        std::string pending;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(m_out, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            pending.append(buffer, got);
            // One read may bring several lines or part of one. After "rea" and then "dy\r\nok",
            // the line "ready" is stored and "ok" waits in pending for the rest of its line.
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::string line = pending.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // Both lists grow under one lock, so an index in m_lines always has its entry in
                // m_taken.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(line);
                m_taken.push_back(false);
            }
        }
    }

    // Zeroed at first; a null hProcess tells the destructor that no container was started.
    PROCESS_INFORMATION m_process{};
    HANDLE m_in = nullptr;
    HANDLE m_out = nullptr;
    std::thread m_reader;
    // Guards m_lines and m_taken, which the reader thread fills and the test's thread searches and
    // marks.
    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::deque<bool> m_taken;
};

struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, from the top row
    // Swaps the order of red and blue, since a COLORREF keeps red in its lowest byte: pixel
    // 0x00FF0000 becomes RGB(255, 0, 0), which is 0x000000FF. The caller must keep x and y inside
    // the picture, as nothing is checked here.
    COLORREF At(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

std::optional<Bitmap> ReadBitmap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (!in.read(reinterpret_cast<char*>(&file), sizeof file) ||
        !in.read(reinterpret_cast<char*>(&info), sizeof info))
        return std::nullopt;
    // 0x4D42 is "BM" read as a little-endian word. Only 32-bit pictures are taken, because the
    // rows are read straight into 32-bit pixels below.
    if (file.bfType != 0x4D42 || info.biBitCount != 32 || info.biWidth <= 0) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = info.biWidth;
    // A negative height marks a bitmap whose rows are stored from the top down.
    bitmap.height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    // Rows of 32-bit pixels already end on a four-byte boundary, so there is no padding and the
    // whole picture can be read in one go.
    std::vector<std::uint32_t> rows(static_cast<size_t>(bitmap.width) * bitmap.height);
    in.seekg(file.bfOffBits);
    if (!in.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size() * 4)))
        return std::nullopt;
    bitmap.pixels.resize(rows.size());
    for (int y = 0; y < bitmap.height; ++y) {
        // A positive height means the bottom row comes first. With 120 rows, row 0 of the result
        // is read from stored row 119.
        const int from = info.biHeight > 0 ? bitmap.height - 1 - y : y;
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(from) * bitmap.width, bitmap.width,
                    bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width);
    }
    return bitmap;
}

// The page record of a compound file's "Contents" stream, read after the stored layout: -1, A,
// B, then counted strings (one-byte lengths suffice for these tests).
struct StoredRecord {
    CLSID clsid{};
    std::int32_t mark = 0, a = 0, b = 0;
    // In the order of the stream. The tests use entry 0 as the page's URL and entry 2 as its
    // title.
    std::vector<std::string> strings;
};

std::optional<StoredRecord> ReadStoredRecord(const std::string& path) {
    IStorage* storage = nullptr;
    // Nothing is returned when the file is missing, is no compound file or is still open
    // elsewhere, as the exclusive mode allows no sharing. Polling callers simply try again.
    if (FAILED(::StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                &storage)))
        return std::nullopt;
    StoredRecord record;
    ::ReadClassStg(storage, &record.clsid);
    IStream* stream = nullptr;
    std::vector<std::uint8_t> bytes(4096);
    // Stays 0 when the stream cannot be opened, so the size check below turns a storage without
    // "Contents" into an empty result.
    ULONG read = 0;
    if (SUCCEEDED(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        stream->Release();
    }
    storage->Release();
    // Cut down to what was really read; otherwise the zeros left in the buffer would be taken for
    // empty strings. No more than the first 4096 bytes of the stream are looked at.
    bytes.resize(read);
    if (bytes.size() < 12) return std::nullopt;
    std::memcpy(&record.mark, bytes.data(), 4);
    std::memcpy(&record.a, bytes.data() + 4, 4);
    std::memcpy(&record.b, bytes.data() + 8, 4);
    // Each step goes past the length byte and its text: a three-byte string at 12 has its text at
    // 13 to 15, and the next length is at 16.
    for (size_t at = 12; at < bytes.size();) {
        const size_t length = bytes[at];
        // A byte of 255 is not read as a length, and a string that would run past the end is
        // dropped. The strings found so far are kept, which is why callers check their number
        // before they index.
        if (length == 255 || at + 1 + length > bytes.size()) break;
        record.strings.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
        at += 1 + length;
    }
    return record;
}

// A stored page as a container keeps it: the class id and the record with the page's URL.
void WritePageStorage(const std::string& path, const std::string& url) {
    IStorage* storage = nullptr;
    ASSERT_HRESULT_SUCCEEDED(::StgCreateDocfile(
        Wide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    ::WriteClassStg(storage, DocumentClass());
    IStream* stream = nullptr;
    ASSERT_HRESULT_SUCCEEDED(storage->CreateStream(
        L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));
    // The same header that ReadStoredRecord takes apart: -1 as four bytes of 0xFF, then A and B as
    // zero.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    // The title "Stored" differs from the title of every page the tests write. A record that later
    // names the page's real title therefore shows that the server has loaded the page and not just
    // copied the old record.
    for (const std::string& text : {url, std::string(), std::string("Stored"), url}) {
        // The length must fit in one byte below 255, so the page's URL, with the temporary folder
        // in it, has to be shorter than that.
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
    // The file was opened for exclusive use, so the container can open it only after the last
    // release below has closed it.
    storage->Commit(STGC_DEFAULT);
    storage->Release();
}

std::string FileUrl(const std::string& path) {
    std::string url = "file:///" + DosPath(path);
    for (char& c : url) {
        if (c == '\\') c = '/';
    }
    return url;
}

class OleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::OleInitialize(nullptr);
        // Comes before the container starts, because COM can start web.exe for the container's
        // objects only once the class is registered.
        RegisterServer();
        // A failed ASSERT in RegisterServer has ended that function but not this one.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_container.Start());
    }
    void TearDown() override {
        // What the container saw tells where a failed exchange went wrong.
        if (HasFailure()) {
            // The container is a member of the fixture and outlives TearDown, so its lines can
            // still be read here.
            for (const auto& line : m_container.Lines()) std::printf("container: %s\n", line.c_str());
        }
        ::OleUninitialize();
    }

    // The server ends once the container has let go of its object.
    void CloseAndSeeServerEnd() {
        // EXPECT and not ASSERT, so that the object is released even if closing it failed. The
        // process may take a moment to go after the last release, hence the polling.
        EXPECT_HRESULT_SUCCEEDED(m_container.Run("close"));
        EXPECT_HRESULT_SUCCEEDED(m_container.Run("release"));
        EXPECT_TRUE(WaitFor([] { return ServerProcesses().empty(); }, 20000)) << "web.exe still runs";
    }

    // Checks the picture drawn for an object that is not active: button-face grey inside and white
    // at the edges.
    void ExpectPlaceholder(const std::string& bitmapPath) {
        const auto bitmap = ReadBitmap(bitmapPath);
        ASSERT_TRUE(bitmap);
        // The grey is asked from the system and not written as a number, so the check follows the
        // colour scheme in use.
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255);
        const int w = bitmap->width, h = bitmap->height;
        // For a picture of 240 by 120 the four points are (120, 60) and (60, 40) inside, (0, 60)
        // on the left edge and (120, 0) on the top edge.
        EXPECT_EQ(bitmap->At(w / 2, h / 2), face);
        EXPECT_EQ(bitmap->At(w / 4, h / 3), face);
        EXPECT_EQ(bitmap->At(0, h / 2), white);
        EXPECT_EQ(bitmap->At(w / 2, 0), white);
        // A magenta pixel counts as one the object did not paint. This looks at the whole picture,
        // where the points above are mere samples.
        for (const auto pixel : bitmap->pixels) ASSERT_NE(pixel, 0xFF00FFu) << "the picture leaves a gap";
    }

    // Declared before the container and so destroyed after it: the container's process has ended
    // by the time the folder goes.
    lktest::TempDir m_dir;
    Container m_container;
};

TEST_F(OleServerTest, NewObjectIsDrawnInactiveStoredReloadedAndEndsItsServer) {
    ASSERT_HRESULT_SUCCEEDED(m_container.Run(std::string("create ") + kClassId));
    // Exactly one web.exe shows that the object lives in a server process of its own.
    EXPECT_EQ(ServerProcesses().size(), 1u);

    const auto extent = m_container.Send("extent");
    ASSERT_TRUE(extent);
    // The result code, then width and height. The size is two to one, the same shape as the 240 by
    // 120 and 300 by 150 pictures drawn in this test.
    EXPECT_EQ(*extent, "00000000 12000 6000");

    const std::string picture = (m_dir / "inactive.bmp");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("draw " + picture + " 240 120"));
    ExpectPlaceholder(picture);

    const std::string stored = (m_dir / "page.stg");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("save " + stored));
    const auto record = ReadStoredRecord(stored);
    ASSERT_TRUE(record);
    EXPECT_TRUE(::IsEqualCLSID(record->clsid, DocumentClass()));
    EXPECT_EQ(record->mark, -1);
    EXPECT_EQ(record->a, 0);
    EXPECT_EQ(record->b, 0);
    ASSERT_GE(record->strings.size(), 3u);
    EXPECT_EQ(record->strings[0], "");  // a new object has no page yet
    // The first server has to be gone before the load, or the count of one after it would not show
    // that a new server was started for the stored object.
    CloseAndSeeServerEnd();

    ASSERT_HRESULT_SUCCEEDED(m_container.Run("load " + stored));
    EXPECT_EQ(ServerProcesses().size(), 1u);
    const std::string again = (m_dir / "reloaded.bmp");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("draw " + again + " 300 150"));
    ExpectPlaceholder(again);
    CloseAndSeeServerEnd();
}

TEST_F(OleServerTest, StoredPageOpensInItsOwnWindowAndKeepsItsUrl) {
    const std::string page = (m_dir / "page.htm");
    const std::string html = "<html><head><title>Embedded Page</title></head><body>Hello</body></html>";
    lktest::WriteFileBytes(page, std::vector<std::uint8_t>(html.begin(), html.end()));
    const std::string stored = (m_dir / "stored.stg");
    WritePageStorage(stored, FileUrl(page));
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("noinplace"));
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("load " + stored));
    // Verb -2 is OLEIVERB_OPEN, which asks an object to open in a window of its own.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("verb -2"));
    EXPECT_TRUE(m_container.WaitForLine("event OnShowWindow 1"));

    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    HWND shown = nullptr;
    // Polled because the window gets the page's title only when the page has loaded; until then
    // VisibleWindowOf returns null.
    EXPECT_TRUE(WaitFor([&] {
        shown = VisibleWindowOf(servers[0], "Embedded Page");
        return shown != nullptr;
    }));
    if (shown) lktest::SaveScreenShot(shown, "ole_open_window");

    const std::string saved = (m_dir / "saved.stg");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("save " + saved));
    const auto record = ReadStoredRecord(saved);
    ASSERT_TRUE(record);
    ASSERT_GE(record->strings.size(), 4u);
    EXPECT_EQ(record->strings[0], FileUrl(page));
    // The storage was written with the title "Stored", so this title can only come from the loaded
    // page.
    EXPECT_EQ(record->strings[2], "Embedded Page");
    CloseAndSeeServerEnd();
    EXPECT_TRUE(m_container.Saw("event OnClose"));
}

}  // namespace

namespace {

// The first tool bar that the server made in the container's frame.
HWND ServerToolBar(HWND containerFrame, DWORD server) {
    // Carries the process id in and the window out, as in VisibleWindowOf.
    struct Search {
        DWORD server;
        HWND found;
    } search{server, nullptr};
    ::EnumChildWindows(
        containerFrame,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // The owning process tells the browser's bars from any the container has itself.
            // EnumChildWindows also goes through children of children, so it does not matter how
            // deep the bar sits. Null means there is none, and the tests use that to see the bars
            // taken away.
            if (owner != s->server || lktest::ClassName(window) != TOOLBARCLASSNAMEA) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Presses a button of a tool bar in another process. Its place is found by moving the mouse over
// the bar until the button is the hot one, since the bar's rectangles cannot be read from here.
// A button's state follows the page when the browser is next idle, and a disabled button never
// becomes the hot item: the press waits for the button to be enabled first.
bool PressButton(HWND toolBar, UINT command) {
    if (!WaitFor([&] { return ::SendMessageA(toolBar, TB_ISBUTTONENABLED, command, 0) != 0; }, 10000))
        return false;
    // TB_GETHOTITEM answers with an index and not a command id, so the id is turned into an index
    // for the comparison below.
    const LRESULT index = ::SendMessageA(toolBar, TB_COMMANDTOINDEX, command, 0);
    // The button's width comes in the low word and its height in the high word; half the height
    // gives a line through the middle of the buttons.
    const DWORD size = static_cast<DWORD>(::SendMessageA(toolBar, TB_GETBUTTONSIZE, 0, 0));
    RECT client{};
    ::GetClientRect(toolBar, &client);
    const int y = HIWORD(size) / 2;
    // Steps of two pixels meet each button within two pixels of its left edge, which the
    // calculation of the middle relies on.
    for (int x = 1; x < client.right; x += 2) {
        ::SendMessageA(toolBar, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        if (::SendMessageA(toolBar, TB_GETHOTITEM, 0, 0) != index) continue;
        // For a button 24 wide that begins at 30, the first hit is at x = 31 and the click goes to
        // 31 + 12 - 2 = 41, next to the true middle at 42.
        const int middle = x + LOWORD(size) / 2 - 2;
        ::SendMessageA(toolBar, WM_MOUSEMOVE, 0, MAKELPARAM(middle, y));
        ::PostMessageA(toolBar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle, y));
        ::PostMessageA(toolBar, WM_LBUTTONUP, 0, MAKELPARAM(middle, y));
        // The click is posted, so true means that it was queued and not that the command has run.
        // Callers wait for the container's event line.
        return true;
    }
    return false;
}

// Paints the container with the object's windows, for a picture of both.
void ShowAll(HWND containerFrame, HWND object) {
    ::RedrawWindow(containerFrame, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::RedrawWindow(object, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // WM_NULL does nothing, but the call returns only when the window's thread has got round to
    // it. The wait for a hung window is limited, so the test cannot stall here.
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(object, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ::SendMessageTimeoutA(containerFrame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

}  // namespace

TEST_F(OleServerTest, PageActiveInPlaceCarriesTheBrowsersBarsAndHandsFileCommandsToTheContainer) {
    const std::string second = (m_dir / "second.htm");
    const std::string secondHtml =
        "<html><head><title>Second Page</title></head><body>The second page</body></html>";
    lktest::WriteFileBytes(second, std::vector<std::uint8_t>(secondHtml.begin(), secondHtml.end()));
    const std::string first = (m_dir / "first.htm");
    // The link is the first thing in the body and its text is long, so that the click posted at
    // (30, 14) falls on it.
    const std::string firstHtml =
        "<html><head><title>First Page</title></head><body><a href=\"second.htm\">"
        "GO TO THE SECOND PAGE NOW</a></body></html>";
    lktest::WriteFileBytes(first, std::vector<std::uint8_t>(firstHtml.begin(), firstHtml.end()));
    const std::string stored = (m_dir / "stored.stg");
    WritePageStorage(stored, FileUrl(first));
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("load " + stored));
    // Verb 0 is OLEIVERB_PRIMARY, the object's main action, which for this object is activation in
    // place.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("verb 0"));
    EXPECT_TRUE(m_container.WaitForLine("event OnInPlaceActivate"));
    EXPECT_TRUE(m_container.WaitForLine("event OnUIActivate"));
    // The merged menu is handed to the container. (Wine keeps menus inside their process, so the
    // container cannot read its items here.)
    const auto menu = m_container.WaitForLine("event SetMenu ");
    ASSERT_TRUE(menu);
    EXPECT_NE(*menu, "event SetMenu null");
    EXPECT_TRUE(m_container.WaitForLine("event SetActiveObject Web Page"));

    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    const auto window = m_container.Send("window");
    ASSERT_TRUE(window);
    unsigned long long object = 0, owner = 0, frame = 0;
    // Object window, process id and frame, after the nine characters of result code and space.
    ASSERT_EQ(std::sscanf(window->c_str() + 9, "%llu %llu %llu", &object, &owner, &frame), 3);
    HWND containerFrame = reinterpret_cast<HWND>(static_cast<UINT_PTR>(frame));
    EXPECT_EQ(owner, servers[0]);
    // The object's window belongs to the server's process but must have the container's frame as
    // its root, which is what being in place means for the windows.
    EXPECT_EQ(::GetAncestor(reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)), GA_ROOT), containerFrame);

    // The browser's tool bar sits in the border space it asked the container for.
    HWND toolBar = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (toolBar = ServerToolBar(containerFrame, servers[0])) != nullptr; }));
    EXPECT_TRUE(::IsWindowVisible(toolBar));
    RECT bar{};
    ::GetWindowRect(toolBar, &bar);
    // The prefix asks for a left border of 0, so it passes over the "null" line that gives the
    // space back.
    const auto border = m_container.WaitForLine("event SetBorderSpace 0 ");
    ASSERT_TRUE(border);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(border->c_str(), "event SetBorderSpace %d %d %d %d", &left, &top, &right, &bottom),
              4);
    // The space asked for at the top must be exactly as high as the bar. The next check rules out
    // that both are zero.
    EXPECT_EQ(top, bar.bottom - bar.top);
    EXPECT_GT(top, 0);

    // The page is shown in place: its record names its title once it has loaded.
    const std::string probe = (m_dir / "probe.stg");
    // Saves the object again and again and reads the copy, since the server's state can be seen
    // only through what it stores. The title is compared as well as the URL because the URL is in
    // the record from the start. A failed save counts as "not yet".
    auto recordHas = [&](const std::string& url, const std::string& title) {
        return WaitFor(
            [&] {
                if (FAILED(m_container.Run("save " + probe))) return false;
                const auto record = ReadStoredRecord(probe);
                return record && record->strings.size() >= 3 && record->strings[0] == url &&
                       record->strings[2] == title;
            },
            20000);
    };
    EXPECT_TRUE(recordHas(FileUrl(first), "First Page"));
    EXPECT_TRUE(m_container.Saw("event SetStatusText ~~~F__VorlaneIpStatusMap"));
    // Under Wine a window of one process inside a window of another is placed and takes input but
    // never reaches the screen, so this picture shows the container's own windows only; the page is
    // checked through its record and its windows instead.
    ShowAll(containerFrame, reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)));
    lktest::SaveScreenShot(containerFrame, "ole_in_place");

    // A link followed in place.
    HWND view = ::GetDlgItem(reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)), 0xE900);
    // The child window with this id takes the mouse input for the page. It has to exist before the
    // click, because PostMessageA with a null window would post to the test's own thread.
    ASSERT_TRUE(view);
    ::PostMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(30, 14));
    ::PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 14));
    ::PostMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(30, 14));
    // The link is relative, so this also shows that it was resolved against the folder of the
    // first page.
    EXPECT_TRUE(recordHas(FileUrl(second), "Second Page"));
    ShowAll(containerFrame, reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)));
    lktest::SaveScreenShot(containerFrame, "ole_in_place_second");

    // Save and Previous Page belong to the container: the browser posts them to its window.
    EXPECT_TRUE(PressButton(toolBar, kSaveCommand));
    EXPECT_TRUE(m_container.WaitForLine("event command " + std::to_string(kSaveCommand)));
    EXPECT_TRUE(PressButton(toolBar, kPreviousCommand));
    EXPECT_TRUE(m_container.WaitForLine("event command " + std::to_string(kPreviousCommand)));

    // Deactivation takes the bars, the menu and the border space back.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("deactivate"));
    EXPECT_TRUE(m_container.WaitForLine("event SetMenu null"));
    EXPECT_TRUE(m_container.WaitForLine("event SetBorderSpace null"));
    EXPECT_TRUE(m_container.WaitForLine("event OnUIDeactivate"));
    EXPECT_TRUE(m_container.WaitForLine("event OnInPlaceDeactivate"));
    // The bar is looked for by the server's process id, so null here means the browser has left no
    // tool bar in the frame.
    EXPECT_TRUE(WaitFor([&] { return ServerToolBar(containerFrame, servers[0]) == nullptr; }));

    const std::string saved = (m_dir / "saved.stg");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("save " + saved));
    const auto record = ReadStoredRecord(saved);
    ASSERT_TRUE(record);
    ASSERT_GE(record->strings.size(), 3u);
    // The object must keep the page that was reached in place, not go back to the one it was
    // loaded with.
    EXPECT_EQ(record->strings[0], FileUrl(second));
    CloseAndSeeServerEnd();
}

namespace {

// Two linked pages in the test's folder, and a stored object that shows the first.
struct LinkedPages {
    std::string first, second, stored;
};

// The extra text goes behind the link, so the link stays at the top left, where ClickFirstLink
// clicks.
LinkedPages WriteLinkedPages(const lktest::TempDir& dir, const std::string& extraBody = {}) {
    LinkedPages pages{dir / "first.htm", dir / "second.htm", dir / "stored.stg"};
    const std::string secondHtml =
        "<html><head><title>Second Page</title></head><body>The second page</body></html>";
    lktest::WriteFileBytes(pages.second, std::vector<std::uint8_t>(secondHtml.begin(), secondHtml.end()));
    const std::string firstHtml =
        "<html><head><title>First Page</title></head><body><a href=\"second.htm\">"
        "GO TO THE SECOND PAGE NOW</a>" +
        extraBody + "</body></html>";
    lktest::WriteFileBytes(pages.first, std::vector<std::uint8_t>(firstHtml.begin(), firstHtml.end()));
    WritePageStorage(pages.stored, FileUrl(pages.first));
    return pages;
}

}  // namespace

TEST_F(OleServerTest, PageActivatesInPlaceAgainAfterEachDeactivation) {
    const LinkedPages pages = WriteLinkedPages(m_dir);
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("load " + pages.stored));
    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_HRESULT_SUCCEEDED(m_container.Run("verb 0"));
        // Each wait takes its line, so a round cannot be satisfied by an event from the round
        // before.
        ASSERT_TRUE(m_container.WaitForLine("event OnInPlaceActivate"));
        ASSERT_TRUE(m_container.WaitForLine("event OnUIActivate"));
        HWND containerFrame = m_container.Frame();
        ASSERT_TRUE(containerFrame);
        HWND toolBar = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (toolBar = ServerToolBar(containerFrame, servers[0])) != nullptr; }));
        EXPECT_TRUE(::IsWindowVisible(toolBar));
        // The page lays itself out inside the frame each time.
        const auto window = m_container.Send("window");
        ASSERT_TRUE(window);
        unsigned long long object = 0;
        ASSERT_EQ(std::sscanf(window->c_str() + 9, "%llu", &object), 1);
        HWND view = ::GetDlgItem(reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)), 0xE900);
        ASSERT_TRUE(view);
        EXPECT_TRUE(::IsWindowVisible(view));

        ASSERT_HRESULT_SUCCEEDED(m_container.Run("deactivate"));
        ASSERT_TRUE(m_container.WaitForLine("event OnInPlaceDeactivate"));
        EXPECT_TRUE(WaitFor([&] { return ServerToolBar(containerFrame, servers[0]) == nullptr; }));
        // The lists hold process ids, so equality also rules out that the server ended and another
        // took its place.
        ASSERT_EQ(ServerProcesses(), servers) << "the server ended in round " << round;
    }
    const std::string saved = (m_dir / "saved.stg");
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("save " + saved));
    const auto record = ReadStoredRecord(saved);
    ASSERT_TRUE(record);
    ASSERT_GE(record->strings.size(), 3u);
    EXPECT_EQ(record->strings[0], FileUrl(pages.first));
    CloseAndSeeServerEnd();
}

namespace {

// The object's window in the container and the container's frame, once the page is active in
// place with its bars.
struct InPlace {
    HWND object = nullptr;
    HWND frame = nullptr;
    HWND toolBar = nullptr;
};

// Takes one OnInPlaceActivate and one OnUIActivate line, so each activation needs its own pair.
// The window handles are asked for only after both events. Nothing is returned if an event, the
// answer or the tool bar does not come in time.
std::optional<InPlace> WaitForInPlace(Container& container, DWORD server) {
    if (!container.WaitForLine("event OnInPlaceActivate") || !container.WaitForLine("event OnUIActivate"))
        return std::nullopt;
    const auto window = container.Send("window");
    unsigned long long object = 0, owner = 0, frame = 0;
    if (!window || std::sscanf(window->c_str() + 9, "%llu %llu %llu", &object, &owner, &frame) != 3)
        return std::nullopt;
    InPlace in{reinterpret_cast<HWND>(static_cast<UINT_PTR>(object)),
               reinterpret_cast<HWND>(static_cast<UINT_PTR>(frame)), nullptr};
    // The bar is looked for by process id, so after a reload the caller must pass the id of the
    // new server.
    if (!WaitFor([&] { return (in.toolBar = ServerToolBar(in.frame, server)) != nullptr; }))
        return std::nullopt;
    return in;
}

// Clicks the first link of the page shown in place.
void ClickFirstLink(HWND object) {
    // The messages are posted and the function returns at once; the caller has to wait for what
    // the click brings about.
    HWND view = ::GetDlgItem(object, 0xE900);
    ::PostMessageA(view, WM_MOUSEMOVE, 0, MAKELPARAM(30, 14));
    ::PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 14));
    ::PostMessageA(view, WM_LBUTTONUP, 0, MAKELPARAM(30, 14));
}

bool RecordShows(const std::string& path, const std::string& url, const std::string& title) {
    const auto record = ReadStoredRecord(path);
    return record && record->strings.size() >= 3 && record->strings[0] == url && record->strings[2] == title;
}

// Whether the object, saved again and again into probe, comes to show the page of url and title.
bool ProbeShows(Container& container, const std::string& probe, const std::string& url,
                const std::string& title) {
    // A save that fails is tried again until the time is up, as is a record that still shows
    // another page.
    return WaitFor(
        [&] { return SUCCEEDED(container.Run("save " + probe)) && RecordShows(probe, url, title); }, 20000);
}

// Loads the stored page and activates it in place: one server runs it, and its bars come up.
void ActivateStoredInPlace(Container& container, const std::string& stored, std::vector<DWORD>& servers,
                           std::optional<InPlace>& in) {
    // The ASSERT macros work only in functions that return nothing, so the results go out through
    // references, and callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop when it fails.
    ASSERT_HRESULT_SUCCEEDED(container.Run("load " + stored));
    ASSERT_HRESULT_SUCCEEDED(container.Run("verb 0"));
    servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    in = WaitForInPlace(container, servers[0]);
    ASSERT_TRUE(in);
}

}  // namespace

TEST_F(OleServerTest, PageSavedFromInPlaceIsReloadedThereAndClosingEndsTheServer) {
    const LinkedPages pages = WriteLinkedPages(m_dir);
    const std::string document = m_dir / "document.stg";
    // Names the file in which the container keeps its document. The Save button further down is
    // expected to write there, and the reload reads it.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("document " + document));
    std::vector<DWORD> servers;
    std::optional<InPlace> in;
    ASSERT_NO_FATAL_FAILURE(ActivateStoredInPlace(m_container, pages.stored, servers, in));
    const std::string probe = m_dir / "probe.stg";
    auto shows = [&](const std::string& url, const std::string& title) {
        return ProbeShows(m_container, probe, url, title);
    };
    ASSERT_TRUE(shows(FileUrl(pages.first), "First Page"));
    ClickFirstLink(in->object);
    ASSERT_TRUE(shows(FileUrl(pages.second), "Second Page"));

    // The browser's Save button, still in place, has the container save its document.
    ASSERT_TRUE(PressButton(in->toolBar, kSaveCommand));
    // The document is read only after this line, as the button press has merely been queued when
    // PressButton returns.
    const auto saved = m_container.WaitForLine("event saved ");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "event saved 00000000");
    EXPECT_TRUE(RecordShows(document, FileUrl(pages.second), "Second Page"));
    // Saw also counts lines taken earlier, so this covers the whole time since the container
    // started.
    EXPECT_FALSE(m_container.Saw("event OnInPlaceDeactivate")) << "the save left in-place activation";

    // Reloaded from that file, the object comes up in place again on the followed page, in a new
    // server: the old one has ended with its object.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("reload"));
    EXPECT_TRUE(m_container.WaitForLine("event OnClose"));
    EXPECT_TRUE(WaitFor(
        [&] {
            const auto now = ServerProcesses();
            // The old process may still be listed next to the new one, or be the only one for a
            // moment. Both cases go on waiting until there is a single process with a different
            // id.
            return now.size() == 1 && now != servers;
        },
        20000));
    const auto reloaded = ServerProcesses();
    ASSERT_EQ(reloaded.size(), 1u);
    in = WaitForInPlace(m_container, reloaded[0]);
    ASSERT_TRUE(in);
    EXPECT_TRUE(shows(FileUrl(pages.second), "Second Page"));
    ShowAll(in->frame, in->object);
    lktest::SaveScreenShot(in->frame, "ole_in_place_reloaded");

    // Closed while in place: the activation ends, the object tells its container, the server ends.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("close save"));
    EXPECT_TRUE(m_container.WaitForLine("event OnInPlaceDeactivate"));
    // The OnClose of the reload was taken above, so this has to be a second one.
    EXPECT_TRUE(m_container.WaitForLine("event OnClose"));
    // The object is already closed, so the steps of CloseAndSeeServerEnd are done here without its
    // "close".
    EXPECT_HRESULT_SUCCEEDED(m_container.Run("release"));
    EXPECT_TRUE(WaitFor([] { return ServerProcesses().empty(); }, 20000)) << "web.exe still runs";
}

namespace {

// Copies the bytes because the block gives no promise of alignment. The caller must make sure that
// four bytes are left at the offset.
std::uint32_t WordAt(const std::vector<std::uint8_t>& block, size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, block.data() + at, sizeof value);
    return value;
}

// Two digits make one byte, so "0100" gives 1 and 0. A single digit left at the end is dropped.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

TEST_F(OleServerTest, DownloadFinishedInPlaceSendsTheContainerItsNotice) {
    const std::string archive(5000, 'z');
    // Gives the same archive for whatever path is asked.
    lktest::LoopbackHttpServer server([&](const std::string&) {
        return lktest::LoopbackHttpServer::Reply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                 archive);
    });
    // Saved without a question into a download folder of the test's own, unchecked.
    const std::string folder = m_dir / "downloads";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // The settings are in the registry before ActivateStoredInPlace has COM start the server, so
    // the browser finds them from its first moment.
    const std::string general = lktest::BrowserRegistry::ProductPath() + "\\General";
    lktest::BrowserRegistry::SetString(general, "DownloadPath", DosPath(folder));
    lktest::BrowserRegistry::SetInt(general, "ScanFiles", 0);
    lktest::BrowserRegistry::SetInt(lktest::BrowserRegistry::AppPath() + "\\Settings", "Confirm Filename", 0);

    const std::string page = m_dir / "links.htm";
    // The link has to be a full URL, since the page itself comes from a file and the archive from
    // the loopback server.
    const std::string html = "<html><head><title>Links</title></head><body><a href=\"" +
                             server.Url("/pack.zip") + "\">FETCH THE ARCHIVE NOW</a></body></html>";
    lktest::WriteFileBytes(page, std::vector<std::uint8_t>(html.begin(), html.end()));
    const std::string stored = m_dir / "stored.stg";
    WritePageStorage(stored, FileUrl(page));
    std::vector<DWORD> servers;
    std::optional<InPlace> in;
    ASSERT_NO_FATAL_FAILURE(ActivateStoredInPlace(m_container, stored, servers, in));
    const std::string probe = m_dir / "probe.stg";
    ASSERT_TRUE(ProbeShows(m_container, probe, FileUrl(page), "Links"));
    ClickFirstLink(in->object);

    const std::string saved = DosPath(folder) + "\\pack.zip";
    // The space at the end of the prefix keeps this from taking the "event notice-block" line.
    const auto notice = m_container.WaitForLine("event notice ", 30000);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "event notice 0 " + saved);
    const auto line = m_container.WaitForLine("event notice-block ");
    ASSERT_TRUE(line);
    const std::vector<std::uint8_t> block = FromHex(line->substr(std::strlen("event notice-block ")));
    // Four bytes of state, 260 of path and six words of four bytes: 4 + 260 + 24 = 288, which
    // arrive as 576 hexadecimal digits.
    ASSERT_EQ(block.size(), 288u);
    EXPECT_EQ(WordAt(block, 0), 0u);  // complete
    // Reads up to the first zero byte; the loop below then checks that the rest of the path field,
    // up to byte 263, is zero as well.
    const std::string path(reinterpret_cast<const char*>(block.data() + 4));
    EXPECT_EQ(path, saved);
    for (size_t at = 4 + path.size(); at < 264; ++at) ASSERT_EQ(block[at], 0) << "byte " << at;
    EXPECT_EQ(WordAt(block, 264), 1u);  // no other transfer runs
    EXPECT_EQ(WordAt(block, 268), 0u);  // no picture program shows it
    EXPECT_EQ(WordAt(block, 272), 0u);  // clean
    EXPECT_EQ(WordAt(block, 276), 1u);  // a download
    EXPECT_EQ(WordAt(block, 280), 0u);
    EXPECT_NE(WordAt(block, 284), 0u);  // the sender's event, which the container has set
    EXPECT_EQ(lktest::ReadFileBytes(saved).size(), archive.size());
    CloseAndSeeServerEnd();
}

TEST_F(OleServerTest, ContainerEndingTheActivationWhileItTakesAStatusTextLeavesTheServerWhole) {
    const LinkedPages pages = WriteLinkedPages(m_dir);
    std::vector<DWORD> servers;
    std::optional<InPlace> in;
    ASSERT_NO_FATAL_FAILURE(ActivateStoredInPlace(m_container, pages.stored, servers, in));
    const std::string probe = m_dir / "probe.stg";
    ASSERT_TRUE(ProbeShows(m_container, probe, FileUrl(pages.first), "First Page"));
    // The link's navigation sets status texts; the first one ends the activation inside its call.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("deactivateonstatus"));
    ClickFirstLink(in->object);
    // The line ends with the result code of the deactivation that the container carried out from
    // within the status call.
    const auto deactivated = m_container.WaitForLine("event deactivated from status ", 20000);
    ASSERT_TRUE(deactivated);
    EXPECT_EQ(*deactivated, "event deactivated from status 00000000");
    EXPECT_TRUE(m_container.WaitForLine("event OnInPlaceDeactivate"));

    // The server goes on: the page activates in place again.
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("verb 0"));
    in = WaitForInPlace(m_container, servers[0]);
    ASSERT_TRUE(in);
    // The same process id as before: the server has survived having its activation ended in the
    // middle of its own call.
    EXPECT_EQ(ServerProcesses(), servers);
    ASSERT_HRESULT_SUCCEEDED(m_container.Run("save " + probe));
    const auto record = ReadStoredRecord(probe);
    ASSERT_TRUE(record);
    // Which page the record names is left open, because the activation was ended while the link
    // was being followed. What counts is that the server still stores a readable record.
    ASSERT_GE(record->strings.size(), 1u);
    CloseAndSeeServerEnd();
}
