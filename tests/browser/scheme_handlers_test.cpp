// URL-scheme handler programs through the registry: the browser's definitions written and found
// again, a handler program started with texts that try to break out of its one argument, and the
// real web.exe handing an ftp file to its program through the request block.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "browser_process.h"
#include "net/ftp_map_file.h"
#include "net/scheme_builder.h"
#include "net/scheme_registry.h"
#include "registry_key.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

constexpr char kClsid[] = "{5A1E0C2B-7D3F-4E8A-9B6C-0D1E2F3A4B5C}";
// The path repeats the company and product names that the fixture's SetUp puts into the globals;
// if one changes, the other has to follow, or the lookups here read keys that nobody wrote.
const std::string kMachineProduct = "SOFTWARE\\Vorlane\\Wavefarer\\CurrentVersion";

// Turns a build path into one a Windows program can open: "/a/b.exe" has no drive letter and
// becomes "Z:\a\b.exe", Z: being where Wine maps the Unix root by default, while "C:/x" only has
// its slashes turned.
std::string DosPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}
const std::string kHandler = DosPath(std::string(LK_PEER_DIR) + "/scheme_handler.exe");

// Gives "(missing)" for every failure alike: no such key, no such value, a type other than REG_SZ,
// or text too long for the buffer. A value that is there but empty comes back as "", so the two
// can be told apart.
std::string MachineString(const std::string& path, const char* name) {
    char text[2048] = {};
    DWORD size = sizeof text - 1;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return "(missing)";
    return text;
}

// The handler program's record, once it has written one: name=value lines, "arg" repeated.
struct HandlerRecord {
    // A multimap, because "arg" comes once per argument. Equal keys keep the order they were
    // inserted in, so Arguments() lists them as the handler wrote them.
    std::multimap<std::string, std::string> values;
    // Meant for names written once. A name that is not in the record gives an empty string, the
    // same as a name with an empty value.
    std::string Get(const std::string& name) const {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
    std::vector<std::string> Arguments() const {
        std::vector<std::string> arguments;
        for (auto [it, end] = values.equal_range("arg"); it != end; ++it) arguments.push_back(it->second);
        return arguments;
    }
};

// Gives the handler a place to write and then reads it back. The path travels in an environment
// variable, which a child process receives when it is created, so the object must exist before the
// handler, or the browser that will start it, is launched. The variable is one for the whole
// process: a second HandlerRun redirects handlers started later.
class HandlerRun {
public:
    HandlerRun() : m_path(m_folder / "record.txt") {
        ::SetEnvironmentVariableA("LK_SCHEME_HANDLER_RECORD", m_path.c_str());
    }
    std::optional<HandlerRecord> Wait(int timeoutMs = 15000) {
        // The handler renames its finished record into place and still holds it open for that
        // rename a moment after the name appears; until it lets go, opening it for reading is
        // refused. So the record counts as there once it opens, not once its name shows.
        std::ifstream in;
        if (!WaitFor(
                [&] {
                    // A failed open leaves the stream closed with its fail bit set; the open that
                    // succeeds clears the bit, so one stream can be tried again and again and then
                    // read.
                    in.open(m_path);
                    return in.is_open();
                },
                timeoutMs))
            return std::nullopt;
        HandlerRecord record;
        for (std::string line; std::getline(in, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                record.values.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
        ::DeleteFileA(m_path.c_str());
        return record;
    }

private:
    // Must stay above m_path: members are initialised in the order they are declared, and the path
    // is built from the folder.
    lktest::TempDir m_folder;
    std::string m_path;
};

class SchemeRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        g_strCompanyName = "Vorlane";
        g_strProductName = "Wavefarer";
    }
    // Runs after a failed ASSERT too. Handlers left behind by one test would tie with those of the
    // next and change what FindSchemeHandlers returns.
    void TearDown() override { ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorlane"); }
};

// The number pair of a wildcard is its least and greatest length, -1 setting no upper limit. '*'
// leaves out the dot, so each part of a host name needs a '*' of its own. '$' is added after the
// filters that use it, which works because the filters are stored as text and matched later. The
// third argument of AddFilter repeats the piece of the filter that yields the host.
CSchemeBuilder BrowserDefinitions() {
    CSchemeBuilder builder;
    builder.AddWildcard('*', 1, -1, {"a-z", "0-9", "-"});
    builder.AddWildcard('#', 0, -1, {"a-z", "0-9", "$_-.+", "!*'(),", "%", ";:@&=", "~[]{}|\\^`"});
    builder.AddCommand("View Web Page");
    builder.AddFilter(0, "[<][URL:]http://*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    builder.AddFilter(1, "www.*{.*}[:$][/#{/#}[?#]][>]", "www.*{.*}");
    builder.AddWildcard('$', 0, -1, {"0-9"});
    builder.AddUrlType("http");
    builder.AddUrlType("https");
    return builder;
}

TEST_F(SchemeRegistry, WrittenDefinitionsAreFoundAgain) {
    // A stale filter from an older registration must not survive the new one.
    CSchemeBuilder older;
    older.AddCommand("Old");
    older.AddFilter(0, "old*");
    older.AddFilter(0, "older*");
    older.AddFilter(0, "oldest*");
    older.WriteToRegistry("Wavefarer.Document", kClsid, true);
    BrowserDefinitions().WriteToRegistry("Wavefarer.Document", kClsid, true);

    const std::string handler = kMachineProduct + "\\Schemes\\Wavefarer.Document0";
    EXPECT_EQ(MachineString(handler, "ClsID"), kClsid);
    EXPECT_EQ(MachineString(handler, "Command"), "View Web Page");
    EXPECT_EQ(MachineString(handler + "\\Filters", "000"),
              "P16,7:0,[<][URL:]http://*.*{.*}[:$][/#{/#}[?#]][>]");
    EXPECT_EQ(MachineString(handler + "\\Filters", "001"), "P0,9:1,www.*{.*}[:$][/#{/#}[?#]][>]");
    // The older registration had filters 000 to 002 and the new one has two, so 002 is gone only
    // if the old list was removed and not merely written over.
    EXPECT_EQ(MachineString(handler + "\\Filters", "002"), "(missing)");
    EXPECT_EQ(MachineString(handler + "\\Wildcards", "$"), "0,-1,09");
    EXPECT_EQ(MachineString(kMachineProduct + "\\CLSID", kClsid), "Wavefarer.Document");
    EXPECT_EQ(MachineString(kMachineProduct + "\\URLTypes", "https"), std::string("1") + kClsid);

    std::vector<std::string> programs, commands;
    std::string host;
    // Uses nearly every optional part of filter 000: "<", "URL:", the host as "www" "." "Example"
    // and ".com" for "{.*}", ":80" for "[:$]", "/a" and "/b" for the path, "?c=d" and ">". The
    // capital E shows that "a-z" matches without regard to case, and the host keeps its spelling.
    EXPECT_TRUE(FindSchemeHandlers("<URL:http://www.Example.com:80/a/b?c=d>", programs, commands, host));
    EXPECT_EQ(programs, std::vector<std::string>{kClsid});
    EXPECT_EQ(commands, std::vector<std::string>{"View Web Page"});
    EXPECT_EQ(host, "www.Example.com");

    // Another program's handler for the same texts ties with the browser's.
    CSchemeBuilder other;
    other.AddWildcard('*', 1, -1, {"a-z"});
    other.AddCommand("Other");
    other.AddFilter(1, "www.*.*");
    // The last argument says what the second one is: true with a class id, false here with a
    // program's path.
    other.WriteToRegistry("Other.Program", "C:\\other.exe", false);
    // True means exactly one handler was found. A tie gives false with both programs listed, and
    // no match gives false with empty lists, so a caller has to look at the lists to know which it
    // was.
    EXPECT_FALSE(FindSchemeHandlers("www.example.com", programs, commands, host));
    EXPECT_EQ(programs.size(), 2u);
    EXPECT_EQ(host, "www.example.com");
    // The lists still hold the two programs of the call before, so this also shows that a search
    // clears them first.
    EXPECT_FALSE(FindSchemeHandlers("no match here", programs, commands, host));
    EXPECT_TRUE(programs.empty() && commands.empty());
}

TEST_F(SchemeRegistry, NoTextCanAddAnArgumentToTheHandler) {
    const std::string texts[] = {
        "mailto:someone@example.com", "a\" /evil \"b", "C:\\folder with blanks\\",
        "tab\there\\\"quote",         "\"\"",          "line one\rline two\" /x",
    };
    // A quote becomes %22, and the text ends at the first carriage return. Blanks, tabs and
    // backslashes stay. The backslash at the end of the folder name matters because, by the usual
    // argument rules, one right before the closing quote would escape it.
    const std::string expected[] = {
        "mailto:someone@example.com", "a%22 /evil %22b", "C:\\folder with blanks\\",
        "tab\there\\%22quote",        "%22%22",          "line one",
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        HandlerRun run;
        ASSERT_TRUE(LaunchSchemeHandler(kHandler, texts[i], SW_HIDE)) << texts[i];
        const auto record = run.Wait();
        ASSERT_TRUE(record) << texts[i];
        // Comparing the whole list catches an additional argument as well as a changed one.
        EXPECT_EQ(record->Arguments(), std::vector<std::string>{expected[i]}) << texts[i];
    }
}

TEST_F(SchemeRegistry, AClassIdStartsItsLocalServer) {
    const std::string server = std::string("CLSID\\") + kClsid + "\\LocalServer32";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // Registered without quotes, as servers usually are.
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kHandler.c_str()),
                     static_cast<DWORD>(kHandler.size() + 1));
    ::RegCloseKey(key);
    // A class id is looked up and gives the default value of its LocalServer32 key; anything else,
    // as on the next line, is taken as the command itself.
    EXPECT_EQ(GetSchemeServerCommand(kClsid), kHandler);
    EXPECT_EQ(GetSchemeServerCommand("C:\\x.exe"), "C:\\x.exe");
    HandlerRun run;
    ASSERT_TRUE(LaunchSchemeHandler(kClsid, "news:comp.example", SW_HIDE));
    const auto record = run.Wait();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Arguments(), std::vector<std::string>{"news:comp.example"});
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClsid).c_str());

    // Three ways to have nothing to start: a class id that is not registered, an empty handler,
    // and a path with no program behind it. Each must be reported as false, since a caller would
    // otherwise wait for an answer.
    EXPECT_FALSE(LaunchSchemeHandler("{00000000-0000-0000-0000-00000000ABCD}", "x", SW_HIDE));
    EXPECT_FALSE(LaunchSchemeHandler("", "x", SW_HIDE));
    EXPECT_FALSE(LaunchSchemeHandler("Z:\\no\\such\\handler.exe", "x", SW_HIDE));
}

// GetResult is 1 while there is no block and 0 while a block waits for its answer, so a caller
// that polls until it is no longer 0 also stops when Create has failed or Close has been called.
TEST(FtpRequest, TheBlockIsMappedOnlyWhenItCanBeWrittenWhole) {
    CMapFileRequest request;
    EXPECT_EQ(request.GetResult(), 1);  // nothing to wait for
    EXPECT_EQ(request.Close(), 0);
    // A URL too long for the block is refused, not cut short, and the refusal leaves no handle
    // behind.
    EXPECT_FALSE(request.Create(nullptr, std::string(1024, 'u'), "", 0, 0));
    EXPECT_EQ(request.GetHandle(), nullptr);
    ASSERT_TRUE(request.Create(nullptr, "ftp://h.x/d/f.zip", "", 0, 0));
    EXPECT_NE(request.GetHandle(), nullptr);
    EXPECT_EQ(request.GetResult(), 0);
    EXPECT_NE(request.Close(), 0);
    EXPECT_EQ(request.GetResult(), 1);
}

// The whole way: a typed ftp URL, the handler program found under "URLTypes", started with the
// process and handle of the block, which it maps and answers.
TEST(FtpHandOver, AnFtpFileGoesToItsProgramThroughTheBlock) {
    const std::string settings = BrowserRegistry::AppPath() + "\\Settings";
    BrowserRegistry::SetInt(settings, "Starting Method", 2);
    BrowserRegistry::SetInt(settings, "Wizard", 0);
    BrowserRegistry::SetInt(BrowserRegistry::ProductPath() + "\\General", "TipOfTheDay", 0);
    // The same form as the browser's own entry, "1" and then the program, but with a path where
    // that has a class id.
    BrowserRegistry::SetString(BrowserRegistry::ProductPath() + "\\URLTypes", "ftp", "1" + kHandler);
    // Built before the browser starts: the record's path passes from this process to the browser
    // and from there to the handler.
    HandlerRun run;
    BrowserProcess web;
    ASSERT_TRUE(web.Start());
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    const std::string url = "ftp://h.x/d/f.zip";
    // The system carries the text of WM_SETTEXT into the other process. The Return key is posted
    // instead, so this test goes on to collect the record while the browser is busy with the
    // hand-over.
    web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);

    const auto record = run.Wait();
    ASSERT_TRUE(record);
    const auto arguments = record->Arguments();
    ASSERT_EQ(arguments.size(), 1u);
    // The argument reads like "/MapFile:1234:88". A handle has meaning only within its own
    // process, so the process id must go with it.
    const std::string prefix = "/MapFile:" + std::to_string(web.ProcessId()) + ":";
    ASSERT_EQ(arguments[0].compare(0, prefix.size(), prefix), 0) << arguments[0];
    EXPECT_GT(std::stoull(arguments[0].substr(prefix.size())), 0u);
    // The section's size; Wine reports it in whole pages.
    const std::string size = record->Get("size");
    EXPECT_TRUE(size == "1828" || size == "4096") << size;
    EXPECT_EQ(record->Get("reserved"), "0");
    EXPECT_EQ(record->Get("url"), url);
    EXPECT_EQ(record->Get("version"), "1");
    EXPECT_EQ(record->Get("values"), "0,0");
    EXPECT_EQ(record->Get("result"), "0");
    EXPECT_EQ(std::stoull(record->Get("window")),
              static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(main)));
    // The answer ends the wait: the browser takes input again long before its 15 seconds.
    DWORD_PTR reply = 0;
    // WM_NULL does nothing, but it is answered only when the window's thread handles messages
    // again. Each try gives up after 500 ms, and the 8 seconds in all stay well under the 15 that
    // an unanswered wait would take.
    EXPECT_TRUE(WaitFor(
        [&] { return ::SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &reply) != 0; },
        8000));
    EXPECT_TRUE(web.Close());
}

// A program that cannot start will never answer: the browser does not wait the 15 seconds.
TEST(FtpHandOver, AProgramThatDidNotStartIsNotWaitedFor) {
    const std::string settings = BrowserRegistry::AppPath() + "\\Settings";
    BrowserRegistry::SetInt(settings, "Starting Method", 2);
    BrowserRegistry::SetInt(settings, "Wizard", 0);
    BrowserRegistry::SetInt(BrowserRegistry::ProductPath() + "\\General", "TipOfTheDay", 0);
    BrowserRegistry::SetString(BrowserRegistry::ProductPath() + "\\URLTypes", "ftp",
                               "1Z:\\no\\such\\ftp.exe");
    BrowserProcess web;
    ASSERT_TRUE(web.Start());
    ASSERT_TRUE(web.MainWindow());
    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    const std::string url = "ftp://h.x/d/f.zip";
    web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    // The history list takes the URL once the hand-over is over.
    const std::string history = BrowserRegistry::AppPath() + "\\History List";
    // The limit of 6 seconds is what proves the point: had the browser waited its 15 seconds, the
    // entry would come too late.
    EXPECT_TRUE(WaitFor([&] { return BrowserRegistry::GetString(history, "HistoryList0") == url; }, 6000));
    EXPECT_TRUE(web.Close());
}

}  // namespace
