// LK_AUTO as script programs use it: every call over a real DDE conversation with a recording
// server in another process.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lk_auto.h"
#include "process_start.h"
#include "temp_dir.h"

namespace {

// The recorder is run as a program of its own, so each conversation crosses a process boundary as
// a script's would. LK_PEER_DIR has to be defined as a string literal by the build.
const std::string kRecorder = std::string(LK_PEER_DIR) + "\\dde_recorder.exe";

// Splits a file at its newlines. Text after the last newline is dropped, so a record line that the
// other process has only half written is not reported until it is complete.
std::vector<std::string> Lines(const std::string& path) {
    const auto bytes = lktest::ReadFileBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// One recording server: its script says how to answer, its record says what it was asked.
class Recorder {
public:
    // Starts the server and returns once it reports ready or 20 seconds have passed. Nothing is
    // thrown on failure; the outcome is kept for Started(), which has to be asserted before the
    // server is relied on.
    Recorder(const lktest::TempDir& dir, const std::string& name)
        : m_script(dir / (name + ".script")), m_record(dir / (name + ".record")) {
        // The script file must exist before the process that is given its path starts. An empty
        // one holds no rules, and a command without a rule is simply acknowledged.
        Script("");
        // The process id keeps test programs running side by side off each other's event, and the
        // name keeps apart two recorders within one test.
        const std::string event_name = "lk-recorder-" + name + std::to_string(GetCurrentProcessId());
        // Created before the process starts, so the server finds the event under the name on its
        // command line. It is manual-reset and begins unsignalled.
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
        const std::string command =
            "\"" + kRecorder + "\" \"" + m_script + "\" \"" + m_record + "\" " + event_name;
        // The && skips the wait when the process could not be started, which would otherwise cost
        // the full 20 seconds.
        m_started =
            lktest::StartProcess(command, &m_process) && WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0;
        CloseHandle(ready);
    }
    ~Recorder() {
        // The structure starts zeroed, so a null handle means that no process was started and
        // there is nothing to end or close.
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 0);
            // TerminateProcess returns before the process is gone. The wait lets it end, and its
            // files close, before the directory holding the script and the record is given up.
            WaitForSingleObject(m_process.hProcess, 5000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
    }
    // A copy would end the same process and close the same two handles a second time.
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Started() const { return m_started; }
    // Replaces all rules at once. Each line is a command, a tab and the answer to give, with *
    // standing for any command; "GetRings\tnack\n" refuses GetRings. Rules may also be changed
    // while the server runs, as the batch test does.
    void Script(const std::string& lines) {
        lktest::WriteFileBytes(m_script, std::vector<std::uint8_t>(lines.begin(), lines.end()));
    }
    std::vector<std::string> Record() const { return Lines(m_record); }
    // Gives only the commands asked for, in the order recorded, without conversation events such
    // as INITIATE, TERMINATE or ACK. "REQUEST GetRings" becomes "GetRings", since the prefix with
    // its blank is 8 characters long.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& line : Record())
            if (line.rfind("REQUEST ", 0) == 0) out.push_back(line.substr(8));
        return out;
    }
    // Waits, with a limit, for the record to hold |line|.
    bool Saw(const std::string& line, DWORD limit_ms = 5000) const {
        // The record is read at least once, even with a limit of 0, and then about every 20 ms.
        // The whole line has to match, so "REQUEST GetRings" is found but "GetRings" is not. A
        // line that should be absent costs the full limit.
        const ULONGLONG until = GetTickCount64() + limit_ms;
        do {
            for (const auto& seen : Record())
                if (seen == line) return true;
            Sleep(20);
        } while (GetTickCount64() < until);
        return false;
    }
    bool Exited(DWORD limit_ms) const {
        // A process handle becomes signalled when the process ends, so this returns early on exit
        // and gives false when the limit runs out first.
        return WaitForSingleObject(m_process.hProcess, limit_ms) == WAIT_OBJECT_0;
    }

private:
    std::string m_script, m_record;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// Each test gets a new fixture and with it a new server, directory and record. A test normally
// writes its script, calls Connect and then compares results with the record. One that ends the
// conversation itself sets m_handle to 0 afterwards.
class Automation : public ::testing::Test {
protected:
    // Opening the conversation already makes a ScriptStarted request, so tests that look at later
    // requests take the count first or look at the end of the record. The ASSERT macros return
    // from the function they stand in, which therefore has to be void.
    void Connect(const char* command_line = "script.exe") {
        ASSERT_TRUE(m_server.Started());
        m_handle = ZRINITIALIZE(nullptr, GetModuleHandleA(nullptr), 0, command_line);
        ASSERT_GT(m_handle, 0);
    }
    // Runs before the members are destroyed, so the fixture's own server is normally still there
    // when the conversation is closed. Zero, or an error code left in the handle, means there is
    // nothing to close.
    void TearDown() override {
        if (m_handle > 0) ZRTERMINATE(m_handle, 0);
    }
    std::size_t RequestCount() const { return m_server.Requests().size(); }

    // The order matters: the server's constructor uses the directory, so the directory is declared
    // first, and being destroyed in reverse order it outlives the server.
    lktest::TempDir m_dir;
    Recorder m_server{m_dir, "server"};
    LKAUTO m_handle = 0;
};

TEST_F(Automation, EveryCallSendsItsExactCommandText) {
    // The table's lambdas write into these buffers by reference and several rows share them, so
    // each row's check has to run right after its own call.
    char text[64] = {}, second[64] = {}, third[64] = {};
    int16_t words[2] = {};
    // The null pointer ends the list; there is no separate count.
    const char* files[] = {"a.txt", "b.txt", nullptr};
    const int16_t ascii[] = {9, 600};
    struct Case {
        // Takes the handle as its only argument, so functions with no further arguments stand in
        // the table by name and the others are wrapped in a lambda. A 16-bit result widens to
        // int32_t with its sign.
        std::function<int32_t(LKAUTO)> call;
        // The requests one call must make, complete and in order. ZRXFERSEND, for example, sends
        // the file name first and the wait choice second.
        std::vector<std::string> commands;
        const char* answer;  // for the first command; the others are acknowledged
        int32_t result;
        // Looks at output buffers after the call; null when the result and the commands say
        // enough.
        std::function<void()> check;
    };
    // Most rows pair one call with one command, but some values change on the way. Connection
    // status 6 from the terminal reaches the script as 5, and connection kind 1 is sent as 2.
    // 0x8001 comes back as a negative 16-bit number, and 0xFFFFFFFE as -2. Percent signs must
    // arrive unchanged, so text may not pass through a format string. In the wait calls, texts are
    // split at their zero bytes, joined with | and have a | of their own doubled: "ab", "c|d"
    // becomes ab|c||d. A refused XferAbort gives 1, not -1.
    const Case cases[] = {
        {ZRBLOCKREMOTEINPUT, {"BlockRemoteInput"}, "ack", 0, nullptr},
        {ZRCLEAROUTPUTBUFFER, {"ClearOutputBuffer"}, "ack", 0, nullptr},
        {ZRCLEARXFERDROPLIST, {"ClearDropList"}, "ack", 0, nullptr},
        {ZRCLEARXFERSENDLIST, {"ClearSendList"}, "ack", 0, nullptr},
        {ZRCLOSESESSION, {"CloseSession"}, "ack", 0, nullptr},
        {ZRDISCONNECTSESSION, {"DisconnectSession"}, "ack", 0, nullptr},
        {ZRRELEASEREMOTEINPUT, {"ReleaseRemoteInput"}, "ack", 0, nullptr},
        {ZRRELOADPHONEBOOK, {"ReloadPhonebook"}, "ack", 0, nullptr},
        {ZRSAVEPHONEBOOK, {"SavePhonebook"}, "ack", 0, nullptr},
        {ZRSKIPCONNECTION, {"SkipConnection"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCAPTURECONTROL(h, 1); }, {"CaptureControl(1)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCAPTURETOPRINTERCONTROL(h, 2); }, {"PrinterControl(2)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCONNECTSESSION(h, 3); }, {"ConnectSession(3)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRHIDEINPUT(h, 4); }, {"HideInput(4)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSELECTDIALINGPREFIX(h, 5); }, {"SelectPrefix(5)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETADLOVERRIDE(h, 6); }, {"SetAdlOverride(6)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETDISPLAY(h, 7); }, {"SetPhonebookMode(7)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETECHO(h, 8); }, {"SetEcho(8)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETLOCALECHO(h, 9); }, {"SetLocalEcho(9)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETMESSAGETIMER(h, 10); }, {"SetMessageTimer(10)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETPORTMODE(h, 11); }, {"SetPortMode(11)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETPULSETONE(h, 12); }, {"SetPulseTone(12)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETRINGSFORANSWER(h, 13); }, {"SetRings(13)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSIZELINKORA(h, 14); }, {"SizeZR(14)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSIZEPHONEBOOK(h, 15); }, {"SizePB(15)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSIZESESSION(h, 16); }, {"SizeSession(16)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETSTRIPTO7BITS(h, -17); }, {"StripTo7Bits(-17)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERDROPSEND(h, 18); }, {"SendDropList(18)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETLOCALDISPLAY(h, -1); }, {"SetLocalDisplay(-1)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCOMDRIVERSPECIAL(h, "c"); }, {"ComDriverSpecial(c)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRMENUSTRING(h, "m"); }, {"MenuString(m)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETCAPTUREFILENAME(h, "cap.txt"); },
         {"SetCaptureFile(cap.txt)"},
         "ack",
         0,
         nullptr},
        {[](LKAUTO h) { return ZRSETEMULATOR(h, "VT100"); }, {"SetEmulator(VT100)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETLOGFILENAME(h, "l.log"); }, {"SetLogFile(l.log)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETLOGONTASK(h, "s.scr"); }, {"SetLogonScript(s.scr)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETPORTNAME(h, "COM2"); }, {"SetPortName(COM2)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETPORTTYPE(h, "Telnet"); }, {"SetPortType(Telnet)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRTEXTSEND(h, "50%s %d|x"); }, {"TextSend(50%s %d|x)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRWRITELOGENTRY(h, "w"); }, {"WriteLog(w)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERADDTOSENDLIST(h, "f"); }, {"AddToSendList(f)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRTYPETEXT(h, 99, "ls\r"); }, {"TypeText(ls\r)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRTYPELOCALTEXT(h, 99, "hi"); }, {"TypeLocalText(hi)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRPAUSE(h, 100000); }, {"Pause(100000)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETBAUDRATE(h, 57600); }, {"SetBaudRate(57600)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETSESSION(h, 42); }, {"SetSession(42)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETXFERPARAMETERS(h, -7); }, {"SetXferParams(-7)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERSENDFROMLIST(h, -2); }, {"SendFromList(-2)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERABORT(h, 3); }, {"XferAbort(3)"}, "nack", 1, nullptr},
        {[](LKAUTO h) { return ZRCAPTUREBEGIN(h, 1, 2); }, {"CaptureBegin(1,2)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCAPTURETOPRINTERBEGIN(h, 3, 4); }, {"PrinterBegin(3,4)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETXFERPROTOCOL(h, 5, 6); }, {"SetXferProtocol(5,6)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRCONNECTANDDIAL(h, 1, "%d%s"); },
         {"ConnectAndDial(1,%d%s)"},
         "ack",
         0,
         nullptr},
        {[](LKAUTO h) { return ZRSETDIALINGPREFIX(h, 2, "9,"); }, {"SetPrefix(2,9,)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRSETSESSIONDATASTRING(h, 3, "d"); },
         {"SetDataString(3,d)"},
         "ack",
         0,
         nullptr},
        {[](LKAUTO h) { return ZRSETXFERDIRECTORY(h, 4, "C:\\in"); },
         {"SetXferDirectory(4,C:\\in)"},
         "ack",
         0,
         nullptr},
        {[](LKAUTO h) { return ZRSETPORTPREFS(h, "t", "n", "d"); },
         {"SetPortPrefs<t|n|d>"},
         "ack",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRSETASCIISETTINGS(h, 2, ascii); },
         {"SetAsciiSettings(9,600)"},
         "ack",
         0,
         nullptr},
        {[](LKAUTO h) { return ZRXFERRECEIVE(h, "r.bin", 1); }, {"ReceiveW(r.bin)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERRECEIVE(h, "r.bin", 0); }, {"ReceiveNW(r.bin)"}, "ack", 0, nullptr},
        {[](LKAUTO h) { return ZRXFERSEND(h, "one.txt", 1); },
         {"XferSendFile(one.txt)", "XferSendWait"},
         "ack",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRXFERSENDLIST(h, files, 0); },
         {"XferSendFile(a.txt)", "XferSendFile(b.txt)", "XferSendNowait"},
         "ack",
         0,
         nullptr},
        {ZRGETDISPLAY, {"GetPhonebookMode"}, "u16:3", 3, nullptr},
        {ZRGETPORTMODE, {"GetPortMode"}, "u16:4", 4, nullptr},
        {ZRGETRINGSFORANSWER, {"GetRings"}, "u16:5", 5, nullptr},
        {ZRGETWINDOWSTATEBITS, {"GetWindowBits"}, "u16:0x8001", static_cast<int16_t>(0x8001), nullptr},
        {ZRGETXFERFINALSTATUS, {"GetXferFinalStatus"}, "u16:6", 6, nullptr},
        {ZRGETXFERSTATUS, {"GetXferStatus"}, "u16:7", 7, nullptr},
        {[](LKAUTO h) { return ZRGETXFERPROTOCOL(h, 2); }, {"GetXferProtocol(2)"}, "u16:8", 8, nullptr},
        {ZRGETCONNECTIONSTATUS, {"GetConnectionStatus"}, "u16:6", 5, nullptr},
        {ZRGETBAUDRATE, {"GetBaudRate"}, "u32:115200", 115200, nullptr},
        {ZRGETCONNECTTIME, {"GetConnectTime"}, "u32:70000", 70000, nullptr},
        {ZRGETSESSION, {"GetSession"}, "u32:42", 42, nullptr},
        {ZRGETXFERPARAMETERS, {"GetXferParams"}, "u32:0xFFFFFFFE", -2, nullptr},
        {[](LKAUTO h) { return ZRGETOPENSESSION(h, 1); }, {"GetOpenSession(1)"}, "u32:9", 9, nullptr},
        {[](LKAUTO h) { return ZROPENSESSION(h, "x.ses"); }, {"CreateSession(x.ses)"}, "u32:12", 12, nullptr},
        {[&](LKAUTO h) { return ZRGETCAPTUREFILENAME(h, sizeof text, text); },
         {"GetCaptureFile"},
         "text:c.txt",
         0,
         [&] { EXPECT_STREQ(text, "c.txt"); }},
        {[&](LKAUTO h) { return ZRGETEMULATOR(h, sizeof text, text); },
         {"GetEmulator"},
         "text:ANSI",
         0,
         [&] { EXPECT_STREQ(text, "ANSI"); }},
        {[&](LKAUTO h) { return ZRGETLOGFILENAME(h, sizeof text, text); },
         {"GetLogFile"},
         "text:l",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETPORTNAME(h, sizeof text, text); },
         {"GetPortName"},
         "text:p",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETPORTTYPE(h, sizeof text, text); },
         {"GetPortType"},
         "text:t",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETVERSION(h, sizeof text, text); },
         {"GetVersion"},
         "text:7.0",
         0,
         [&] { EXPECT_STREQ(text, "7.0"); }},
        {[&](LKAUTO h) { return ZRGETDIALINGPREFIX(h, 1, sizeof text, text); },
         {"GetPrefix(1)"},
         "text:9",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETPHONEBOOKENTRY(h, 2, sizeof text, text); },
         {"GetPhonebookEntry(0,2)"},
         "text:e",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETSELECTEDPHONEBOOKENTRY(h, 3, sizeof text, text); },
         {"GetPhonebookEntry(1,3)"},
         "text:e",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETSESSIONDATASTRING(h, 4, sizeof text, text); },
         {"GetDataString(4)"},
         "text:d",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETXFERDIRECTORY(h, 5, sizeof text, text); },
         {"GetXferDirectory(5)"},
         "text:x",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETXFERDROPLIST(h, 6, sizeof text, text); },
         {"GetDropList(6)"},
         "text:a",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRGETXFERSENDLIST(h, 7, sizeof text, text); },
         {"GetSendList(7)"},
         "text:b",
         0,
         nullptr},
        {[&](LKAUTO h) {
             // One call, three requests. The answers come from the whole table's script:
             // GetPortType gives "t", GetPortName gives "p" through the ZRGETPORTNAME row, and
             // GetPortDevice has no rule. The last is therefore only acknowledged, which makes the
             // result -1 although two buffers are filled.
             return ZRGETPORTPREFS(h, sizeof text, text, sizeof second, second, sizeof third, third);
         },
         {"GetPortType", "GetPortName", "GetPortDevice"},
         "text:t",
         -1,
         [&] {
             EXPECT_STREQ(text, "t");
             EXPECT_STREQ(second, "p");
             EXPECT_STREQ(third, "");  // acknowledged, not answered: a bare acknowledgement is no text
         }},
        {[&](LKAUTO h) { return ZRGETTEXTFROMSCREEN(h, 1, 2, 20, text); },
         {"GetTextFromScreen(1,2,20)"},
         "text:login:",
         0,
         [&] { EXPECT_STREQ(text, "login:"); }},
        {[&](LKAUTO h) { return ZRGETRUNTIMEVALUE(h, 1, 2, sizeof text, text); },
         {"GetRuntimeValue(1,2)"},
         "text:v",
         0,
         nullptr},
        {[&](LKAUTO h) { return ZRMESSAGEBOX(h, "%d", "%s", sizeof text, text, 16); },
         {"MessageBox(16,1,%d,%s)"},
         "text:OK",
         0,
         [&] { EXPECT_STREQ(text, "OK"); }},
        {[&](LKAUTO h) { return ZRGETASCIISETTINGS(h, 2, words); },
         {"GetAsciiSettings(2)"},
         "words:9,600",
         0,
         [&] {
             // Both values come from the single answer "words:9,600", and the two match the count
             // of 2 passed in.
             EXPECT_EQ(words[0], 9);
             EXPECT_EQ(words[1], 600);
         }},
        {[&](LKAUTO h) {
             // The filler shows where writing stops. The answer carries five characters, the
             // result is their count 5, and the sixth byte must still be '#': input is returned by
             // length, without a terminating zero.
             std::memset(text, '#', sizeof text);
             return ZRGETINPUT(h, 1, 2, 3, 4, text);
         },
         {"GetInput(1,2,3,4)"},
         "input:0,hello",
         5,
         [&] { EXPECT_EQ(std::string(text, 6), "hello#"); }},
        {[](LKAUTO h) { return ZRWAITFORACTIVITY(h, 1000); }, {"WaitForActivity(1000)"}, "u16:1", 1, nullptr},
        {[](LKAUTO h) { return ZRWAITFORCONNECTION(h, 1, 1000); },
         {"WaitForConnection(2,1000)"},
         "u16:1",
         1,
         nullptr},
        {[](LKAUTO h) { return ZRWAITFORLINES(h, 3, 1000); }, {"WaitForLines(3,1000)"}, "u16:1", 1, nullptr},
        {[](LKAUTO h) { return ZRWAITFORLULL(h, 500, 1000); },
         {"WaitForLull(500,1000)"},
         "u16:1",
         1,
         nullptr},
        {[](LKAUTO h) { return ZRWAITFOROUTPUTDONE(h, 1000); },
         {"WaitForOutputDone(1000)"},
         "u16:1",
         1,
         nullptr},
        {[](LKAUTO h) { return ZRWAITFORXFER(h, 1000); }, {"WaitForXfer(1000)"}, "u16:0", 0, nullptr},
        {[](LKAUTO h) { return ZRWAITFORPROMPT(h, 2, "ab\0c|d", 7, 3000); },
         {"WaitForPrompt(2,7,3000)ab|c||d"},
         "u16:2",
         2,
         nullptr},
        {[](LKAUTO h) { return ZRWAITFORSTRING(h, 2, "ab\0c|d", 3000); },
         {"WaitForString(2,3000)ab|c||d"},
         "u16:1",
         1,
         nullptr},
    };

    std::string script;
    // All rows share one script and one conversation. Only a row's first command gets a rule, such
    // as "GetRings\tu16:5". A command used by two rows must therefore have the same answer in
    // both, as GetPortType does.
    for (const auto& c : cases) script += c.commands[0] + "\t" + c.answer + "\n";
    m_server.Script(script);
    Connect();
    for (const auto& c : cases) {
        // Adds the command to any failure message inside the loop, since the line number is the
        // same for every row.
        SCOPED_TRACE(c.commands[0]);
        const auto before = RequestCount();
        EXPECT_EQ(c.call(m_handle), c.result);
        const auto requests = m_server.Requests();
        // Has to stop the test on a mismatch: the range built next starts at |before|, which lies
        // inside the vector only if the count is right. It also catches extra requests.
        ASSERT_EQ(requests.size(), before + c.commands.size());
        EXPECT_EQ(
            std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
            c.commands);
        if (c.check) c.check();
    }
}

TEST_F(Automation, RefusedArgumentsMakeNoRequest) {
    Connect();
    // With "TextSend(" and ")" around it this makes 270 characters, more than the 255 that a DDE
    // item name can hold as an atom.
    const std::string long_text(260, 'x');
    // Seven elements, so that the count of 7 is refused for being above the limit of six and not
    // for want of data.
    int16_t values[7] = {};
    char buffer[8];
    // The code tells the kinds of refusal apart: -2 for a missing, zero or overlong argument, -1
    // for a count of settings outside 1 to 6, and -3 for a handle that is not open. XferAbort
    // keeps its own failure value, 1.
    const struct {
        std::function<int32_t(LKAUTO)> call;
        int32_t result;
    } cases[] = {
        {[](LKAUTO h) { return ZRTEXTSEND(h, nullptr); }, -2},
        {[](LKAUTO h) { return ZRCONNECTANDDIAL(h, 1, nullptr); }, -2},
        {[](LKAUTO h) { return ZRSETDIALINGPREFIX(h, 1, nullptr); }, -2},
        {[](LKAUTO h) { return ZRSETPORTPREFS(h, "a", nullptr, "c"); }, -2},
        {[](LKAUTO h) { return ZRMESSAGEBOX(h, nullptr, "b", 0, nullptr, 0); }, -2},
        {[](LKAUTO h) { return ZROPENSESSION(h, nullptr); }, -2},
        {[](LKAUTO h) { return ZRXFERSEND(h, nullptr, 0); }, -2},
        {[](LKAUTO h) { return ZRSETXFERPARAMETERS(h, 0); }, -2},
        {[](LKAUTO h) { return ZRXFERSENDFROMLIST(h, 0); }, -2},
        {[](LKAUTO h) { return ZRXFERABORT(h, 0); }, 1},
        {[](LKAUTO h) { return ZRWAITFORCONNECTION(h, 7, 0); }, -2},
        {[&](LKAUTO h) { return ZRSETASCIISETTINGS(h, 0, values); }, -1},
        {[&](LKAUTO h) { return ZRSETASCIISETTINGS(h, 7, values); }, -1},
        {[&](LKAUTO h) { return ZRGETASCIISETTINGS(h, 0, values); }, -1},
        {[&](LKAUTO h) { return ZRTEXTSEND(h, long_text.c_str()); }, -2},
        {[&](LKAUTO h) { return ZRWAITFORSTRING(h, 1, long_text.c_str(), 0); }, -2},
        {[&](LKAUTO h) { return ZRXFERSENDBATCH(h, (m_dir / "missing.lst").c_str(), 1); }, -2},
        {[&](LKAUTO h) { return ZRTEXTSEND(h + 1000, "x"); }, -3},
        {[&](LKAUTO h) { return ZRGETVERSION(h + 1000, sizeof buffer, buffer); }, -3},
    };
    // Taken after Connect, so ScriptStarted is already counted and the comparison at the end
    // covers just the refused calls.
    const auto before = RequestCount();
    for (const auto& c : cases) EXPECT_EQ(c.call(m_handle), c.result);
    EXPECT_EQ(RequestCount(), before);
    // This function returns a window handle, so its error code travels inside the pointer and has
    // to be cast back to be compared. For an open handle the result is a real window.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ZRGETHWND(m_handle + 1000)), -3);
    EXPECT_TRUE(IsWindow(ZRGETHWND(m_handle)));
}

TEST_F(Automation, ASessionTokenSetsTheSessionBeforeTheScriptStarts) {
    // The token may stand anywhere in the command line. 4206 is session 42 followed by two check
    // digits.
    Connect("script.exe /q [LINKORA:4206]");
    // The order is the point: the session is chosen and remote input blocked before the server
    // hears that the script has started. A connection without a token sends ScriptStarted alone.
    EXPECT_EQ(m_server.Requests(),
              (std::vector<std::string>{"SetSession(42)", "BlockRemoteInput", "ScriptStarted"}));
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), 0);
    EXPECT_TRUE(m_server.Saw("TERMINATE"));
    // The block made at the start is undone as the last request before the conversation closes.
    EXPECT_EQ(m_server.Requests().back(), "ReleaseRemoteInput");
    // The handle is given up by now, so both using it and ending it again give -3.
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), -3);
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), -3);
    const LKAUTO old = m_handle;
    m_handle = 0;

    const auto before = RequestCount();
    // 4207 carries the wrong check digits for 42. The token is then ignored and not treated as an
    // error: the call succeeds, and neither SetSession nor BlockRemoteInput is sent.
    const LKAUTO h = ZRINITIALIZE(nullptr, GetModuleHandleA(nullptr), 0, "[LINKORA:4207]");
    ASSERT_GT(h, 0);
    EXPECT_NE(h, old) << "a given-up handle is never handed out again";
    const auto requests = m_server.Requests();
    EXPECT_EQ(
        std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
        std::vector<std::string>{"ScriptStarted"});
    // This handle was never stored in m_handle, so TearDown would not close it.
    ZRTERMINATE(h, 0);
}

TEST_F(Automation, WithoutInstanceOrOwnerThereIsNoConversation) {
    // With neither a window nor an instance the call fails at once.
    EXPECT_EQ(ZRINITIALIZE(nullptr, nullptr, 0, nullptr), -2);
    // Proving absence uses up the whole limit, so a short one is given in place of the default 5
    // seconds.
    EXPECT_FALSE(m_server.Saw("INITIATE", 300));
}

TEST_F(Automation, TextRepliesNeedRoomForTheirZero) {
    m_server.Script("GetVersion\ttext:0123456789\n");
    Connect();
    char buffer[12];
    // The filler makes the zero written on failure visible.
    std::memset(buffer, 'x', sizeof buffer);
    // Ten characters need 11 bytes. At size 10 nothing is shortened to fit: the call gives -9 and
    // leaves an empty string. At 11 the whole text fits.
    EXPECT_EQ(ZRGETVERSION(m_handle, 10, buffer), -9);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(ZRGETVERSION(m_handle, 11, buffer), 0);
    EXPECT_STREQ(buffer, "0123456789");
}

TEST_F(Automation, AReplyWithoutItsZeroIsCutAtTheBuffersEnd) {
    m_server.Script("GetVersion\tfill:300\n");
    Connect();
    char buffer[300];
    // The buffer could hold 299 characters, yet the result has 255: the reply is held in 256
    // bytes, the last of which is kept for the zero.
    EXPECT_EQ(ZRGETVERSION(m_handle, sizeof buffer, buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 255u);
}

TEST_F(Automation, TheLongestTerminalWaitDoesNotWrapAround) {
    // The wait is only 647 below the largest 32-bit signed number, so a larger allowance added in
    // that width would turn negative. The answer comes after 300 ms, by which time a wrapped limit
    // would have expired.
    m_server.Script("WaitForActivity(2147483000)\tlate:300:u16:1\n");
    Connect();
    EXPECT_EQ(ZRWAITFORACTIVITY(m_handle, 2147483000), 1);
}

TEST_F(Automation, AServerThatEndsTheConversationBetweenRequestsGivesTheHandleUp) {
    // The server acknowledges the request and then ends the conversation, so the ending is not
    // part of the first call's result. That call gives -1, and the next one finds the handle gone
    // and gives -3.
    m_server.Script("GetRings\tack-terminate\n*\tack\n");
    Connect();
    EXPECT_EQ(ZRGETRINGSFORANSWER(m_handle), -1);  // acknowledged, not answered
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), -3);
    // An ending by the server is answered with a TERMINATE from this side.
    EXPECT_TRUE(m_server.Saw("TERMINATE"));
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), -3);
    m_handle = 0;
}

TEST_F(Automation, RefusalsBusyServersAndBareAcknowledgementsFail) {
    // A bare acknowledgement is a failure for a call that wants data, while for a plain command it
    // would be success. Refusal and busy both give -1 in either kind of call, so a script can't
    // tell them apart.
    m_server.Script(
        "GetVersion\tack\nGetRings\tnack\nGetPortMode\tbusy\nTextSend(a)\tnack\nTextSend(b)\tbusy\n");
    Connect();
    char buffer[16];
    EXPECT_EQ(ZRGETVERSION(m_handle, sizeof buffer, buffer), -1);
    EXPECT_EQ(ZRGETRINGSFORANSWER(m_handle), -1);
    EXPECT_EQ(ZRGETPORTMODE(m_handle), -1);
    EXPECT_EQ(ZRTEXTSEND(m_handle, "a"), -1);
    EXPECT_EQ(ZRTEXTSEND(m_handle, "b"), -1);
}

TEST_F(Automation, DataThatAsksForAnAcknowledgementGetsOne) {
    m_server.Script("GetVersion\tackreq-text:7.0\n");
    Connect();
    char buffer[16];
    EXPECT_EQ(ZRGETVERSION(m_handle, sizeof buffer, buffer), 0);
    // 32768 is 0x8000, the bit that marks a DDE acknowledgement as positive. It is sent by this
    // side on receiving the data, so the record is waited for.
    EXPECT_TRUE(m_server.Saw("ACK 32768"));
}

TEST_F(Automation, SilenceFailsAndALateReplyIsNotTakenForTheNextRequest) {
    // The first call gives up after about 5000 ms, and its answer is due at 5400, some 400 ms into
    // the second call's wait. The second answer takes 800 ms, so OLD arrives first and must be
    // passed over.
    m_server.Script("GetEmulator\tlate:5400:text:OLD\nGetPortName\tlate:800:text:NEW\n");
    Connect();
    char buffer[16] = "untouched";
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(ZRGETEMULATOR(m_handle, sizeof buffer, buffer), -1);
    // The bound shows that the call really waited; 4900 leaves a little slack for timers.
    EXPECT_GE(GetTickCount64() - start, 4900u);
    // A failed text request empties the buffer, so a caller that ignores the result doesn't read
    // stale text.
    EXPECT_STREQ(buffer, "");
    // The old answer arrives while this request waits for its own.
    EXPECT_EQ(ZRGETPORTNAME(m_handle, sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "NEW");
}

TEST_F(Automation, ALateReplyDoesNotEndASleep) {
    // The answer is due about 300 ms after the first call gives up, well inside the 1200 ms sleep
    // that follows. Its message may be handled there but must not cut the sleep short.
    m_server.Script("GetEmulator\tlate:5300:text:OLD\n");
    Connect();
    char buffer[16];
    EXPECT_EQ(ZRGETEMULATOR(m_handle, sizeof buffer, buffer), -1);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(ZRSLEEP(m_handle, 1200), 0);
    EXPECT_GE(GetTickCount64() - start, 1150u);
}

// An idle procedure takes no arguments, so what it needs and what it finds out pass through these
// globals. They keep their values between tests, so each test sets the ones it uses.
int16_t g_idle_result = 0;
LKAUTO g_idle_handle = 0;
int16_t g_nested_result = 0;
// Called while a request waits for its answer. A result of 1 ends the wait; 0 lets it go on.
int16_t __stdcall IdleReturns() {
    return g_idle_result;
}
// Makes a second request on the handle whose wait is calling it, notes the refusal, and then ends
// the outer wait.
int16_t __stdcall IdleNests() {
    g_nested_result = ZRTEXTSEND(g_idle_handle, "nested");
    return 1;
}

TEST_F(Automation, AnIdleProcedureOrAQuitEndsTheWaitButGivesNoData) {
    // No request is ever answered, so each wait below can end early only through the idle
    // procedure or a quit message.
    m_server.Script("*\tsilent\n");
    Connect();
    char buffer[16];
    g_idle_result = 1;
    SCRIDLEPROC(m_handle, IdleReturns);
    const ULONGLONG start = GetTickCount64();
    // A command cut short still counts as done and gives 0, but a call that owes the caller data
    // gives -1, as there is none.
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), 0);
    EXPECT_EQ(ZRGETVERSION(m_handle, sizeof buffer, buffer), -1);
    // Far below the roughly five seconds of an ordinary timeout, which shows that the idle
    // procedure ended both waits.
    EXPECT_LT(GetTickCount64() - start, 3000u);

    g_idle_handle = m_handle;
    SCRIDLEPROC(m_handle, IdleNests);
    EXPECT_EQ(ZRTEXTSEND(m_handle, "outer"), 0);
    // A handle carries one request at a time. The nested call gives -7 and, as the list of
    // requests further down shows, never reaches the server.
    EXPECT_EQ(g_nested_result, -7);
    SCRIDLEPROC(m_handle, nullptr);

    // Puts a quit into this thread's message queue, where the wait finds it.
    PostQuitMessage(0);
    EXPECT_EQ(ZRTEXTSEND(m_handle, "y"), 0);
    MSG msg;
    // The wait takes the quit message out and does not post it again, so the next request is not
    // ended by it too.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    PostQuitMessage(0);
    EXPECT_EQ(ZRGETRINGSFORANSWER(m_handle), -1);
    EXPECT_LT(GetTickCount64() - start, 3000u);
    // The call returned without an answer, so the server may not have written its record yet.
    // Waiting for the last request makes the full comparison below dependable.
    EXPECT_TRUE(m_server.Saw("REQUEST GetRings"));
    const auto requests = m_server.Requests();
    EXPECT_EQ(requests, (std::vector<std::string>{"ScriptStarted", "TextSend(x)", "GetVersion",
                                                  "TextSend(outer)", "TextSend(y)", "GetRings"}));
    // Lifts the silence before TearDown, so that a request made while closing would not be left
    // waiting.
    m_server.Script("");
}

// Returns 0, which by itself would let the wait go on. What ends it is the closed conversation.
int16_t __stdcall IdleTerminates() {
    g_nested_result = ZRTERMINATE(g_idle_handle, 0);
    return 0;
}

TEST_F(Automation, EndingTheConversationFromInsideAWaitEndsThatWait) {
    m_server.Script("*\tsilent\n");
    Connect();
    g_idle_handle = m_handle;
    // No call gives 99, so finding 0 afterwards proves that the procedure ran and that its
    // ZRTERMINATE succeeded.
    g_nested_result = 99;
    SCRIDLEPROC(m_handle, IdleTerminates);
    // The outer call wakes to find its own handle given up and reports -3, not the 0 of a wait
    // ended by an idle result.
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), -3);
    EXPECT_EQ(g_nested_result, 0);
    EXPECT_TRUE(m_server.Saw("TERMINATE"));
    EXPECT_EQ(ZRTEXTSEND(m_handle, "y"), -3);
    m_handle = 0;
}

TEST_F(Automation, EveryItemAtomIsDeletedOnceSoNoSpellingOutlivesItsRequest) {
    // The one silent command leaves its item unanswered while everything else is acknowledged.
    m_server.Script("TypeText(abc)\tsilent\n*\tack\n");
    Connect();
    EXPECT_EQ(ZRTYPETEXT(m_handle, 0, "xyz"), 0);
    // GlobalFindAtomA gives 0 when no such atom exists. The global atom table is shared between
    // processes, so this also sees whether the server's side has left one behind.
    EXPECT_EQ(GlobalFindAtomA("TypeText(xyz)"), 0);

    // An unanswered item is kept for its late answer, and goes with the conversation.
    g_idle_result = 1;
    SCRIDLEPROC(m_handle, IdleReturns);
    EXPECT_EQ(ZRTYPETEXT(m_handle, 0, "abc"), 0);
    // Removed so that the later requests wait for their answers again.
    SCRIDLEPROC(m_handle, nullptr);
    EXPECT_NE(GlobalFindAtomA("TypeText(abc)"), 0);
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), 0);
    m_handle = 0;
    // Ending the conversation deletes the atom that was held back for the late answer.
    EXPECT_EQ(GlobalFindAtomA("TypeText(abc)"), 0);

    // Atoms ignore case and keep their first spelling: a leaked one would rename this command.
    Connect();
    // Same letters, other case: had "TypeText(abc)" survived, adding "TypeText(ABC)" would return
    // the old atom and the server would read the lower-case text.
    EXPECT_EQ(ZRTYPETEXT(m_handle, 0, "ABC"), 0);
    EXPECT_EQ(m_server.Requests().back(), "TypeText(ABC)");
}

TEST_F(Automation, AServerThatEndsTheConversationGivesTheHandleUp) {
    m_server.Script("GetVersion\tterminate\n");
    Connect();
    char buffer[16];
    // Here the ending comes in place of an answer, so the waiting call itself gives -3. Where the
    // server acknowledges first, the call gives -1 and only the next one sees -3.
    EXPECT_EQ(ZRGETVERSION(m_handle, sizeof buffer, buffer), -3);
    EXPECT_TRUE(m_server.Saw("TERMINATE"));
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), -3);
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), -3);
    m_handle = 0;
}

TEST_F(Automation, AServerThatDiesGivesAnErrorNotAHang) {
    m_server.Script("MessageBox(0,1,t,m)\tdie\n");
    Connect();
    char buffer[16];
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(ZRMESSAGEBOX(m_handle, "t", "m", sizeof buffer, buffer, 0), -3);  // waits without limit
    EXPECT_LT(GetTickCount64() - start, 4000u);
    // Confirms that the server process really ended, so the -3 comes from a vanished partner and
    // not from a conversation closed in the usual way.
    EXPECT_TRUE(m_server.Exited(5000));
    EXPECT_EQ(ZRTEXTSEND(m_handle, "x"), -3);
    // A partner that died sent no TERMINATE, so the handle is still the script's to give up and
    // this returns 0. After a TERMINATE from the server the same call gives -3.
    EXPECT_EQ(ZRTERMINATE(m_handle, 0), 0);
    m_handle = 0;
}

TEST_F(Automation, OfTwoServersTheLastIsKeptAndTheOtherLetGo) {
    // Both servers have to be ready before Connect, so that both can answer its call for a
    // partner. This one is a local and is ended before TearDown runs, even if it is the one that
    // was kept.
    Recorder second(m_dir, "second");
    ASSERT_TRUE(second.Started());
    Connect();
    // Which server answers last is not fixed, so the test finds out from the records: the kept one
    // has received ScriptStarted.
    const bool first_kept = !m_server.Requests().empty();
    const Recorder& kept = first_kept ? m_server : second;
    const Recorder& dropped = first_kept ? second : m_server;
    EXPECT_EQ(kept.Requests(), std::vector<std::string>{"ScriptStarted"});
    // The server that is not kept must be told so, or it would go on holding an open conversation.
    EXPECT_TRUE(dropped.Saw("TERMINATE"));
    EXPECT_TRUE(dropped.Requests().empty());
}

TEST_F(Automation, BatchFilesSendEachNamedFileThenTheWaitChoice) {
    const std::string list = m_dir / "send.lst";
    // Holds an empty line at the start and another in the middle, both kinds of line ending, and a
    // last line with none. Just two names may come out of it: a.txt and b.txt.
    const std::string text = "\r\na.txt\r\n\nb.txt";
    lktest::WriteFileBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
    m_server.Script("XferSendFile(b.txt)\tnack\n");
    Connect();
    // The first file is accepted and the second refused, so the batch stops with -1 before the
    // wait choice is sent.
    EXPECT_EQ(ZRXFERSENDBATCH(m_handle, list.c_str(), 1), -1);
    EXPECT_EQ(ZRXFERSENDBATCH(m_handle, list.c_str(), 0), -1);
    m_server.Script("");
    EXPECT_EQ(ZRXFERSENDBATCH(m_handle, list.c_str(), 1), 0);
    const auto requests = m_server.Requests();
    // The last three requests belong to the batch that succeeded; the two failed ones come before
    // them.
    EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
              (std::vector<std::string>{"XferSendFile(a.txt)", "XferSendFile(b.txt)", "XferSendWait"}));
    // The only batch that asked not to wait failed at b.txt, so its closing command must not
    // appear anywhere in the record.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "XferSendNowait"), 0);
}

TEST_F(Automation, PortPrefsStopAtTheFirstFailure) {
    m_server.Script("GetPortType\ttext:Telnet\nGetPortName\tnack\nGetPortDevice\ttext:dev\n");
    Connect();
    // The device buffer starts with text so that a write to it would show.
    char type[16], name[16], device[16] = "untouched";
    EXPECT_EQ(ZRGETPORTPREFS(m_handle, sizeof type, type, sizeof name, name, sizeof device, device), -1);
    EXPECT_STREQ(type, "Telnet");
    // The request for the device is never made, so its buffer is not even emptied. A request that
    // is made and fails does empty its buffer.
    EXPECT_STREQ(device, "untouched");
    EXPECT_EQ(m_server.Requests().back(), "GetPortName");
}

TEST_F(Automation, AMessageBoxWithoutRoomForAnAnswerWritesNothing) {
    m_server.Script("*\ttext:OK\n");
    Connect();
    char buffer[4] = "abc";
    // With a size of 0, not even a terminating zero may be written, although the server does
    // answer with text.
    EXPECT_EQ(ZRMESSAGEBOX(m_handle, "t", "m", 0, buffer, 48), 0);
    EXPECT_STREQ(buffer, "abc");
    // The second number tells the server whether an answer is wanted: 0 here, and 1 in the calls
    // that pass a buffer with room.
    EXPECT_EQ(m_server.Requests().back(), "MessageBox(48,0,t,m)");
}

}  // namespace
