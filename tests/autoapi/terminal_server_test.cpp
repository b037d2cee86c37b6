// The terminal program's side of the automation conversation: reading command texts and what it
// answers to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_command.h"
#include "terminal.h"

namespace {

using linkora::Answer;
using linkora::ParseScriptCommand;

// Feeds command texts straight to the parser and to the terminal object, without a window or a
// second process. ParseScriptCommand turns a text into a name, numbers and texts, or into nothing
// when the text is not valid. Terminal::Execute takes the same texts and works on the session
// object given to its constructor, here either one without a connection or one that accepts what
// it is asked. Its result is an answer, or an empty optional when the answer comes later through
// the callback passed along.
TEST(ScriptCommand, ReadsEveryFormOfTheVocabulary) {
    const struct {
        const char* text;
        const char* name;
        std::vector<std::int64_t> numbers;
        // Texts are compared after splitting and unescaping. In the wait commands the first number
        // says how many follow, a single bar separates them and a doubled bar is a literal one:
        // "(2,3000)ab|c||d" gives "ab" and "c|d". MessageBox splits its texts at the first comma
        // alone, so "Title,Hello, world" keeps the second comma in the message.
        std::vector<std::string> texts;
    } cases[] = {
        {"ScriptStarted", "ScriptStarted", {}, {}},
        {"SetLocalDisplay(-1)", "SetLocalDisplay", {-1}, {}},
        {"GetPhonebookEntry(1,3)", "GetPhonebookEntry", {1, 3}, {}},
        {"GetInput(1,2,-3,4)", "GetInput", {1, 2, -3, 4}, {}},
        {"SetAsciiSettings(9,600)", "SetAsciiSettings", {9, 600}, {}},
        {"TextSend(a(b),c)", "TextSend", {}, {"a(b),c"}},
        {"TypeText()", "TypeText", {}, {""}},
        {"ConnectAndDial(1,%d%s)", "ConnectAndDial", {1}, {"%d%s"}},
        {"WaitForString(2,3000)ab|c||d", "WaitForString", {2, 3000}, {"ab", "c|d"}},
        {"WaitForPrompt(1,7,0)$ ", "WaitForPrompt", {1, 7, 0}, {"$ "}},
        {"WaitForString(0,10)", "WaitForString", {0, 10}, {}},
        {"MessageBox(16,1,Title,Hello, world)", "MessageBox", {16, 1}, {"Title", "Hello, world"}},
        {"SetPortPrefs<t|n|d>", "SetPortPrefs", {}, {"t", "n", "d"}},
        {"ReceiveNW(x.bin)", "ReceiveNW", {}, {"x.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto command = ParseScriptCommand(c.text);
        // An assertion, because the lines after it dereference the optional.
        ASSERT_TRUE(command);
        EXPECT_EQ(command->name, c.name);
        EXPECT_EQ(command->numbers, c.numbers);
        EXPECT_EQ(command->texts, c.texts);
    }
}

TEST(ScriptCommand, RefusesWhatIsNotInTheVocabulary) {
    // The refusals cover wrong argument counts, a missing parenthesis, a non-number, a number too
    // big for 64 bits and wait lists whose length differs from the announced count, such as
    // "(2,3000)one" with one text instead of two.
    const char* cases[] = {
        "",
        "FormatDisk(1)",
        "ScriptStarted(1)",
        "SetEcho",
        "SetEcho()",
        "SetEcho(1",
        "SetEcho(1,2)",
        "SetEcho(x)",
        "SetEcho(99999999999999999999)",
        "CaptureBegin(1)",
        "SetAsciiSettings()",
        "SetAsciiSettings(1,2,3,4,5,6,7)",
        "WaitForString(2,3000)one",
        "WaitForString(-1,3000)",
        "WaitForString(0,10)extra",
        "MessageBox(1,1,no comma)",
        "SetPortPrefs<a|b>",
        "TextSend(x",
    };
    for (const char* text : cases) EXPECT_FALSE(ParseScriptCommand(text)) << text;
}

// A session that does whatever it is asked and keeps a note of it.
class AcceptingSession final : public linkora::SessionLink {
public:
    // The terminal hands this number on as two bytes, low byte first, so 2 is expected back as {2,
    // 0}.
    std::int16_t ConnectionStatus() const override { return connected ? 2 : 0; }
    bool ConnectSession(std::int64_t) override { return connected = true; }
    bool ConnectTo(std::int64_t, std::string_view destination) override {
        // Copied, since the view may point into the command text, which need not outlive the call.
        dialed = std::string(destination);
        return connected = true;
    }
    bool Disconnect() override {
        connected = false;
        return true;
    }
    bool SendText(std::string_view text) override {
        sent += text;
        return true;
    }
    bool WaitForText(const std::vector<std::string>& texts, std::int64_t,
                     std::function<void(std::int16_t)> done) override {
        awaited = texts;
        // The callback is kept and not called, so the test decides when the wait ends.
        finish = std::move(done);
        return true;
    }
    bool connected = false;
    std::string dialed, sent;
    std::vector<std::string> awaited;
    std::function<void(std::int16_t)> finish;
};

Answer::Kind KindOf(const std::optional<Answer>& answer) {
    // An empty optional counts as Refused here; a test about a postponed answer has to look at the
    // optional itself.
    return answer ? answer->kind : Answer::Kind::Refused;
}

TEST(TerminalServer, AnswersStatusTrulyAndRefusesWhatNeedsASession) {
    linkora::NoSession none;
    linkora::Terminal terminal(none, "7.0.0");
    EXPECT_EQ(KindOf(terminal.Execute("ScriptStarted", nullptr)), Answer::Kind::Accepted);
    // The version travels with its terminating zero byte.
    EXPECT_EQ(terminal.Execute("GetVersion", nullptr)->data,
              (std::vector<std::uint8_t>{'7', '.', '0', '.', '0', 0}));
    EXPECT_EQ(terminal.Execute("GetConnectionStatus", nullptr)->data, (std::vector<std::uint8_t>{0, 0}));
    // The session number takes four bytes, the connection status above only two.
    EXPECT_EQ(terminal.Execute("GetSession", nullptr)->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(KindOf(terminal.Execute("BlockRemoteInput", nullptr)), Answer::Kind::Accepted);
    EXPECT_TRUE(terminal.RemoteInputBlocked());
    // The last entry fails in the parser and the others are known commands, yet both kinds get the
    // same answer.
    const char* refused[] = {"SetSession(42)",    "ConnectSession(1)", "ConnectAndDial(1,localhost)",
                             "TypeText(ls)",      "TextSend(ls)",      "WaitForString(1,3000)$",
                             "DisconnectSession", "SetEcho(1)",        "GetRings",
                             "not a command"};
    for (const char* text : refused) {
        EXPECT_EQ(KindOf(terminal.Execute(text, nullptr)), Answer::Kind::Refused) << text;
        EXPECT_TRUE(terminal.LastRefused());
    }
}

TEST(TerminalServer, ConnectSendAndWaitGoToTheSessionAndTheWaitIsAnsweredLater) {
    AcceptingSession session;
    linkora::Terminal terminal(session, "7.0.0");
    EXPECT_EQ(KindOf(terminal.Execute("ConnectAndDial(1,127.0.0.1)", nullptr)), Answer::Kind::Accepted);
    EXPECT_EQ(session.dialed, "127.0.0.1");
    EXPECT_EQ(terminal.Execute("GetConnectionStatus", nullptr)->data, (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(KindOf(terminal.Execute("TypeText(hello\r)", nullptr)), Answer::Kind::Accepted);
    EXPECT_EQ(session.sent, "hello\r");

    // Declared outside the callback, which writes to it by reference when the session finishes.
    std::optional<Answer> later;
    // Execute must return nothing yet: the wait is handed to the session and stays open.
    EXPECT_FALSE(terminal.Execute("WaitForString(2,3000)ok|a||b", [&](Answer a) { later = a; }));
    EXPECT_EQ(session.awaited, (std::vector<std::string>{"ok", "a|b"}));
    ASSERT_TRUE(session.finish);
    // Ends the wait by hand with 2, which must arrive through the callback as the bytes {2, 0}.
    session.finish(2);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->data, (std::vector<std::uint8_t>{2, 0}));
}

}  // namespace
