// The automation texts and values that need no conversation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_text.h"

namespace {

using lkauto::Reply;

TEST(CommandText, SessionTokenNeedsItsCheckDigits) {
    const struct {
        const char* command_line;
        std::optional<std::int32_t> session;
    } cases[] = {
        {"script.exe [LINKORA:4206]", 42},
        {"[LINKORA:4207]", std::nullopt},
        {"x [LINKORA:999936] y", 9999},
        {"[LINKORA:00]", std::nullopt},  // two digits: no session to set
        {"[LINKORA:1]", std::nullopt},
        {"[linkora:4206]", std::nullopt},
        {"[other] [LINKORA:4206]", std::nullopt},  // only the first '[' counts
        {"[LINKORA:", std::nullopt},
        {"[LINKORA:99999999999999]", std::nullopt},  // too many digits for a session number
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lkauto::SessionFromCommandLine(c.command_line), c.session)
            << (c.command_line ? c.command_line : "(null)");
    }
}

TEST(CommandText, WaitTextsAreJoinedWithDoubledSeparatorsWithinTheLimit) {
    EXPECT_EQ(lkauto::WithTexts("WaitForString(2,3000)", 2, "ab\0c|d\0"), "WaitForString(2,3000)ab|c||d");
    EXPECT_EQ(lkauto::WithTexts("W", 0, nullptr), "W");
    EXPECT_EQ(lkauto::WithTexts("W", 1, nullptr), std::nullopt);
    EXPECT_EQ(lkauto::WithTexts("W", 2, "\0\0"), "W|");

    // 254 characters fit; a doubled separator that makes 256 does not.
    const std::string head(250, 'h');
    EXPECT_EQ(lkauto::WithTexts(head, 1, "abcde")->size(), 255u);
    EXPECT_EQ(lkauto::WithTexts(head, 1, "abcd|"), std::nullopt);
}

TEST(CommandText, AsciiSettingsTakeOneToSixValues) {
    const std::int16_t values[] = {9, 600, -1, 0, 5, 6, 7};
    EXPECT_EQ(lkauto::AsciiSettings(2, values), "SetAsciiSettings(9,600)");
    EXPECT_EQ(lkauto::AsciiSettings(6, values), "SetAsciiSettings(9,600,-1,0,5,6)");
    EXPECT_EQ(lkauto::AsciiSettings(0, values), std::nullopt);
    EXPECT_EQ(lkauto::AsciiSettings(7, values), std::nullopt);
}

TEST(CommandText, ConnectionStatusesMapBothWays) {
    const std::pair<std::int16_t, std::int16_t> status[] = {{0, 2}, {1, 3}, {2, 1}, {3, 4}, {4, 0},
                                                            {5, 5}, {6, 5}, {7, 6}, {8, 0}, {-3, -3}};
    for (const auto& [terminal, script] : status) EXPECT_EQ(lkauto::ScriptConnectionStatus(terminal), script);
    const std::pair<int, int> kinds[] = {{1, 2}, {2, 0}, {3, 1}, {4, 3}, {5, 5}, {6, 7}};
    for (const auto& [kind, terminal] : kinds) EXPECT_EQ(lkauto::TerminalStatusForKind(kind), terminal);
    EXPECT_EQ(lkauto::TerminalStatusForKind(0), std::nullopt);
    EXPECT_EQ(lkauto::TerminalStatusForKind(7), std::nullopt);
}

TEST(CommandText, DataBlocksGiveTheirFlagsAndAtMostTheBytesAskedFor) {
    const std::uint8_t block[] = {0x00, 0xA0, 0, 0, 'a', 'b', 'c', 'd'};
    Reply reply;
    reply.fill('x');
    EXPECT_EQ(lkauto::ReadDataBlock(block, 3, &reply), 0xA000);
    EXPECT_EQ(lkauto::ReplyText(reply), "abc");
    EXPECT_EQ(lkauto::ReadDataBlock(block, 256, &reply), 0xA000);
    EXPECT_EQ(lkauto::ReplyText(reply), "abcd");

    // Shorter than its header: flags when the word is there, never a value.
    reply.fill('x');
    EXPECT_EQ(lkauto::ReadDataBlock(std::span(block, 3), 256, &reply), 0xA000);
    EXPECT_EQ(lkauto::ReadDataBlock(std::span(block, 1), 256, &reply), 0);
    EXPECT_EQ(lkauto::ReplyText(reply), "");

    // A value that fills the reply, asked for in full or beyond, still ends in a zero.
    std::vector<std::uint8_t> full(4 + 400, 'v');
    lkauto::ReadDataBlock(full, 600, &reply);
    EXPECT_EQ(reply.back(), 0);
    EXPECT_EQ(lkauto::ReplyText(reply), std::string(255, 'v'));
}

TEST(CommandText, TextRepliesNeedRoomForTheirZero) {
    Reply reply{};
    const std::string ten = "0123456789";
    std::copy(ten.begin(), ten.end(), reply.begin());
    char buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(lkauto::CopyTextReply(reply, buffer, 10), lkauto::kTooSmall);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');  // untouched beyond the first byte
    EXPECT_EQ(lkauto::CopyTextReply(reply, buffer, 11), lkauto::kOk);
    EXPECT_STREQ(buffer, "0123456789");
    buffer[0] = 'x';
    EXPECT_EQ(lkauto::CopyTextReply(reply, buffer, 0), lkauto::kTooSmall);
    EXPECT_EQ(buffer[0], 'x');

    // A reply without a terminating zero is read no further than the reply.
    reply.fill('z');
    EXPECT_EQ(lkauto::ReplyText(reply).size(), reply.size());
    EXPECT_EQ(lkauto::ReplyText(reply, 300), "");
}

}  // namespace
