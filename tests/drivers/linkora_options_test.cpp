// LINKORA.exe's command line.
#include "host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds argument lists to linkora::ParseHostOptions, whose result holds either the options or an
// error text. Two tables give accepted command lines with the values expected from them, one for
// files and Telnet and one for modem ports; the third gives lines that must be refused.
TEST(LinkoraOptions, ReadsTheCommandLine) {
    const struct {
        std::vector<std::string_view> arguments;
        const char* file;
        const char* telnet;
        bool answer, split;
    } cases[] = {
        {{}, "", "", false, false},
        {{"--split"}, "", "", false, true},
        {{"s.lks"}, "s.lks", "", false, false},
        {{"--telnet", "host:2323"}, "", "host:2323", false, false},
        {{"--split", "--answer", "--telnet", "127.0.0.1:9"}, "", "127.0.0.1:9", true, true},
        {{"s.lks", "--answer"}, "s.lks", "", true, false},
    };
    for (const auto& c : cases) {
        const auto parsed = linkora::ParseHostOptions(c.arguments);
        // ASSERT, because the checks below dereference the options.
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->session_file, c.file);
        EXPECT_EQ(parsed.options->telnet, c.telnet);
        EXPECT_EQ(parsed.options->answer, c.answer);
        EXPECT_EQ(parsed.options->split, c.split);
    }
}

TEST(LinkoraOptions, ReadsAModemSession) {
    const struct {
        std::vector<std::string_view> arguments;
        const char* port;
        const char* dial;
        // dial_given tells an empty --dial "" from no --dial at all, since dial is empty in both
        // cases. The modem tests rely on the former to make the program ask for a number.
        bool dial_given, answer, split;
    } cases[] = {
        {{"--port", "COM5", "--dial", "555-1234"}, "COM5", "555-1234", true, false, false},
        {{"--split", "--port", "COM5", "--dial", ""}, "COM5", "", true, false, true},
        {{"--port", "COM5", "--answer"}, "COM5", "", false, true, false},
    };
    for (const auto& c : cases) {
        const auto parsed = linkora::ParseHostOptions(c.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->port, c.port);
        EXPECT_EQ(parsed.options->dial, c.dial);
        EXPECT_EQ(parsed.options->dial_given, c.dial_given);
        EXPECT_EQ(parsed.options->answer, c.answer);
        EXPECT_EQ(parsed.options->split, c.split);
    }
}

TEST(LinkoraOptions, RefusesWhatItCannotDo) {
    // Refused are an option without its value, an empty Telnet host, a second session file, --dial
    // without a port and --answer with nothing to answer on. A port needs either --dial or
    // --answer, not both, and does not go together with --telnet.
    const std::vector<std::string_view> cases[] = {
        {"--telnet"},
        {"--telnet", ""},
        {"--dial", "5"},
        {"a.lks", "b.lks"},
        {"--answer"},
        {"--port-server"},
        {"--port", "COM5"},
        {"--port", "COM5", "--dial", "5", "--answer"},
        {"--port", "COM5", "--telnet", "h", "--answer"},
        {"--port", "COM5", "--dial"},
    };
    for (const auto& arguments : cases) {
        const auto parsed = linkora::ParseHostOptions(arguments);
        EXPECT_FALSE(parsed.options);
        // A refusal has to come with a text that can be shown to the user.
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
