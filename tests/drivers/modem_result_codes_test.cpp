// Reading the modem's verbal result codes out of the received stream, character by character.
#include "result_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lk::modem::ResultCode;
using lk::modem::ResultSearch;

struct Match {
    ResultCode code = ResultCode::None;
    size_t at = std::string::npos;  // index of the character that completed it
};

// Feeds the whole text even after a match, as a live stream would go on, and keeps the first
// result alone.
Match Search(std::span<const lk::modem::ResultPattern> table, std::string_view received) {
    ResultSearch search;
    search.Start(table);
    Match match;
    for (size_t i = 0; i < received.size(); ++i) {
        // The test on match.at stops a later result from overwriting the first one and its index.
        if (const auto code = search.Feed(received[i]); code && match.at == std::string::npos) {
            match = {*code, i};
        }
    }
    return match;
}

TEST(ModemResultCodes, FirstCompletedPatternEndsTheWait) {
    struct Case {
        std::string_view received;
        ResultCode code;
        size_t at;
    };
    // The index shows how much of a word is needed. "NO CARRIER" completes at 7, on "NO CAR",
    // before the CARRIER inside it could complete at 11 and be taken for Connect; "NO CONNECTION"
    // likewise completes at 7, ahead of its CONNECT at 11. In the first case the echoed command
    // takes indexes 0 to 10 and the line ends 11 to 13, so the Y of BUSY is 17.
    const Case cases[] = {
        {"ATDT5551234\r\r\nBUSY\r\n", ResultCode::Busy, 17},
        {"\r\nNO CARRIER\r\n", ResultCode::NoCarrier, 7},
        {"\r\nNO DIALTONE\r\n", ResultCode::NoDialtone, 8},
        {"\r\nNO ANSWER\r\n", ResultCode::NoAnswer, 7},
        {"\r\nNO CONNECTION\r\n", ResultCode::NoConnection, 7},
        {"\r\nCONNECT 14400\r\n", ResultCode::Connect, 8},
        {"\r\nCARRIER 28800\r\n", ResultCode::Connect, 8},
        {"\r\nERROR\r\n", ResultCode::Error, 6},
        {"ATZ\r\r\nOK\r\n", ResultCode::Ok, 7},
        // Upper case only, and numeric codes mean nothing.
        {"\r\nok\r\n", ResultCode::None, std::string::npos},
        {"0\r1\r3\r", ResultCode::None, std::string::npos},
        // A call comes in: RING is no result, the CONNECT after it is.
        {"\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 2400\r\n", ResultCode::Connect, 24},
    };
    for (const auto& c : cases) {
        const auto match = Search(lk::modem::kResultTable, c.received);
        EXPECT_EQ(match.code, c.code) << c.received;
        EXPECT_EQ(match.at, c.at) << c.received;
    }
}

TEST(ModemResultCodes, FinishedSearchLooksAtNothingMore) {
    ResultSearch search;
    search.Start(lk::modem::kResultTable);
    std::optional<ResultCode> last;
    // last is overwritten by each character, so it holds Busy only if the Y itself completed the
    // pattern.
    for (const char c : std::string_view("BUSY")) last = search.Feed(c);
    EXPECT_EQ(last, ResultCode::Busy);
    EXPECT_FALSE(search.Active());
    for (const char c : std::string_view("\r\nOK\r\n")) EXPECT_FALSE(search.Feed(c));
    // A new wait starts clean: the old characters do not complete a pattern.
    search.Start(lk::modem::kResultTable);
    EXPECT_FALSE(search.Feed('K'));
}

TEST(ModemResultCodes, EndOfLineAndHangUpTables) {
    EXPECT_EQ(Search(lk::modem::kEndOfLineTable, " 14400\r\n").code, ResultCode::EndOfLine);
    // The CR at index 6 ends the line without waiting for the LF; the next check shows that a lone
    // LF is enough too.
    EXPECT_EQ(Search(lk::modem::kEndOfLineTable, " 14400\r\n").at, 6u);
    EXPECT_EQ(Search(lk::modem::kEndOfLineTable, "\n").code, ResultCode::EndOfLine);
    // While hanging up, a lost carrier is no answer, so this table passes over it and goes on
    // looking for OK.
    EXPECT_EQ(Search(lk::modem::kHangUpTable, "\r\nNO CARRIER\r\n").code, ResultCode::None);
    EXPECT_EQ(Search(lk::modem::kHangUpTable, "+++\r\nOK\r\n").code, ResultCode::Ok);
}

TEST(ModemResultCodes, StoppedSearchIsInactive) {
    ResultSearch search;
    // A search that was never started accepts characters and reports nothing.
    EXPECT_FALSE(search.Feed('O'));
    search.Start(lk::modem::kResultTable);
    EXPECT_FALSE(search.Feed('O'));
    search.Stop();
    // Stop drops the O already seen, so this K does not complete OK.
    EXPECT_FALSE(search.Feed('K'));
}

}  // namespace
