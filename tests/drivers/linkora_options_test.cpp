// LINKORA.exe's command line.
#include "host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LinkoraOptions, ReadsTheCommandLine) {
    const struct {
        std::vector<std::string_view> arguments;
        const char* file;
        const char* telnet;
        bool answer, split;
    } cases[] = {
        {{}, "", "", false, false},
        {{"s.lks"}, "s.lks", "", false, false},
        {{"--telnet", "host:2323"}, "", "host:2323", false, false},
        {{"--split", "--answer", "--telnet", "127.0.0.1:9"}, "", "127.0.0.1:9", true, true},
        {{"s.lks", "--answer"}, "s.lks", "", true, false},
    };
    for (const auto& c : cases) {
        const auto parsed = linkora::ParseHostOptions(c.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->session_file, c.file);
        EXPECT_EQ(parsed.options->telnet, c.telnet);
        EXPECT_EQ(parsed.options->answer, c.answer);
        EXPECT_EQ(parsed.options->split, c.split);
    }
}

TEST(LinkoraOptions, RefusesWhatItCannotDo) {
    const std::vector<std::string_view> cases[] = {
        {"--telnet"}, {"--telnet", ""}, {"--dial", "5"},   {"a.lks", "b.lks"},
        {"--answer"}, {"--split"},      {"--port-server"},
    };
    for (const auto& arguments : cases) {
        const auto parsed = linkora::ParseHostOptions(arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
