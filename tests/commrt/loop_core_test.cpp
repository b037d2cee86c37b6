// The data loop's Windows-free parts: translation files, the checks of loop requests between
// processes, and the learn recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "learn_recorder.h"
#include "loop_requests.h"
#include "translation_file.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Translation files

// A file laid out by the format: signature, 0x1A, 0, fill, then 256 + 256 little-endian entries.
std::vector<uint8_t> TranslationFile(size_t send_entries = 256) {
    std::vector<uint8_t> file(32, 0);
    const char signature[] = "LKT TF Ver. 1.0 \r\n";
    // The signature is exactly 18 bytes without its terminator, so byte 18 is free for the 0x1A
    // and byte 19 keeps the 0 it got from the fill.
    std::memcpy(file.data(), signature, 18);
    file[18] = 0x1A;
    for (int i = 0; i < 256; ++i) {  // receive: 'A' dropped, every other byte + 1
        // The -1 goes out as the bytes FF FF and must come back sign-extended, while entry 255
        // wraps to 0. That tells a dropped byte apart from one that is translated to zero.
        const int v = i == 'A' ? -1 : (i + 1) & 0xFF;
        file.push_back(static_cast<uint8_t>(v));
        file.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Only the send table varies in length. The size is 32 + 512 + 2 * send_entries, so the
    // default of 256 entries gives 1056 bytes and one entry gives 546.
    for (size_t i = 0; i < send_entries; ++i) {  // send: everything to '*'
        file.push_back('*');
        file.push_back(0);
    }
    return file;
}

TEST(TranslationFile, ReadsBothTablesOfAWholeFile) {
    const auto file = TranslationFile();
    ASSERT_EQ(file.size(), 1056u);
    lk::TranslationTable receive{}, send{};
    ASSERT_TRUE(lk::ReadTranslationFile(file.data(), file.size(), receive, send));
    EXPECT_EQ(receive['A'], -1);
    EXPECT_EQ(receive['B'], 'C');
    EXPECT_EQ(receive[255], 0);
    EXPECT_EQ(send[0], '*');
    EXPECT_EQ(send[255], '*');
}

// Ten entries fill send[0] to send[9]. The tables start as zeros here, so the 10 and 200 expected
// further on can only come from the reader, which has to write the identity itself.
TEST(TranslationFile, ShortSendTableKeepsTheIdentityBeyondItsEnd) {
    const auto file = TranslationFile(10);
    lk::TranslationTable receive{}, send{};
    ASSERT_TRUE(lk::ReadTranslationFile(file.data(), file.size(), receive, send));
    EXPECT_EQ(send[9], '*');
    EXPECT_EQ(send[10], 10);
    EXPECT_EQ(send[200], 200);
}

// Each case breaks one rule and leaves the rest of the file whole. The lengths follow from the
// layout: 32 ends the header, 300 falls inside the receive table, 544 (32 + 512) ends it, and 545
// adds half of a two-byte send entry.
TEST(TranslationFile, RefusesWhatIsNotATranslationFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto wrong_byte_19 = TranslationFile();
    wrong_byte_19[19] = 1;
    auto wrong_text = TranslationFile();
    // The signature has a capital T at this place, so the comparison has to respect case.
    wrong_text[4] = 't';
    auto no_eof_mark = TranslationFile();
    no_eof_mark[18] = 0;
    const auto whole = TranslationFile();
    const std::vector<Case> cases = {
        {"empty", {}},
        {"byte 19 not zero", wrong_byte_19},
        {"other text", wrong_text},
        {"no end-of-file mark", no_eof_mark},
        {"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 32)},
        {"receive table cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 300)},
        {"no send entry", std::vector<uint8_t>(whole.begin(), whole.begin() + 544)},
        {"half a send entry", std::vector<uint8_t>(whole.begin(), whole.begin() + 545)},
    };
    for (const Case& c : cases) {
        // Both tables start as the identity so that a partial write shows: the first receive entry
        // of the test file would turn 0 into 1. A refused file must leave the caller's tables as
        // they were, even when the fault lies after a complete receive table.
        lk::TranslationTable receive = lk::IdentityTable(), send = lk::IdentityTable();
        EXPECT_FALSE(lk::ReadTranslationFile(c.bytes.data(), c.bytes.size(), receive, send)) << c.name;
        EXPECT_EQ(receive, lk::IdentityTable()) << c.name;
        EXPECT_EQ(send, lk::IdentityTable()) << c.name;
    }
}

// Bytes 20 to 31 of the header carry no meaning to the reader, so filling them with 0xEE must not
// matter. One send entry is the least a file may have; send[1] is then already the identity.
TEST(TranslationFile, IgnoresTheRestOfTheHeaderAndTakesOneSendEntry) {
    auto file = TranslationFile(1);
    for (size_t i = 20; i < 32; ++i) file[i] = 0xEE;
    lk::TranslationTable receive{}, send{};
    ASSERT_TRUE(lk::ReadTranslationFile(file.data(), file.size(), receive, send));
    EXPECT_EQ(send[0], '*');
    EXPECT_EQ(send[1], 1);
}

// ---------------------------------------------------------------------------------------------
// Loop requests

constexpr uint32_t kOwnToken = 0x12345678;

// Builds the raw bytes of one request. It starts as zeros with class, operation and handle filled
// in, and the setters return the block so that a test can chain just the fields it needs. Fields
// left out stay zero.
struct Block {
    uint8_t bytes[lk::kLoopRequestSize] = {};
    Block(uint32_t op, uint32_t handle = kOwnToken) {
        Put32(lk::kLoopRequestClassAt, lk::kLoopRequestClass);
        Put32(lk::kLoopRequestOpAt, op);
        Put32(lk::kLoopRequestHandleAt, handle);
    }
    Block& Put32(size_t at, uint32_t v) {
        // Writes the low byte first whatever the byte order of the machine, because the checks
        // read the request as bytes.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Block& Put16(size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
    // Negative values are stored in two's complement, -4 as FC FF FF FF, so the check has to read
    // these fields as signed to see them as negative.
    Block& Member(int32_t position, int32_t length) {
        Put32(lk::kLoopRequestPositionAt, static_cast<uint32_t>(position));
        return Put32(lk::kLoopRequestLengthAt, static_cast<uint32_t>(length));
    }
    // Copies the characters only and adds no terminator. The payload behind them is still zero, so
    // a string without its own terminator is refused only if the check stops at the stated length.
    // The text must not be longer than the payload.
    Block& Text(const std::string& text) {
        std::memcpy(bytes + lk::kLoopRequestPayloadAt, text.data(), text.size());
        return *this;
    }
    // With a nonzero value this leaves no terminator anywhere in the payload, which Text alone
    // cannot do for a short string.
    Block& Fill(uint8_t value) {
        std::memset(bytes + lk::kLoopRequestPayloadAt, value, lk::kLoopRequestPayload);
        return *this;
    }
    // The expected token is fixed to kOwnToken whatever handle the block carries, so a test makes
    // a foreign request by giving the constructor another handle. The size may be passed smaller
    // to present a truncated block.
    bool Passes(size_t size = lk::kLoopRequestSize) const {
        return lk::CheckLoopRequest(bytes, size, kOwnToken).has_value();
    }
};

// Operations 1 to 15 need the session's own token, and neither a neighbouring value nor 0 will do.
// Operation 0 comes before the token is known to the client, so it is checked by its option block
// instead.
TEST(LoopRequests, OnlyTheSessionsOwnServerCopyIsServed) {
    for (uint32_t op = 1; op <= 15; ++op) {
        EXPECT_FALSE(Block(op, kOwnToken + 1).Passes()) << op;
        EXPECT_FALSE(Block(op, 0).Passes()) << op;
    }
    // The first request names the client: any token, but the option block at its size.
    EXPECT_TRUE(Block(0, 99).Member(0, lk::kOptionBlockSize).Passes());
    EXPECT_FALSE(Block(0, 99).Member(0, 512).Passes());
    // No handle of our own yet: nothing but the first request passes.
    EXPECT_FALSE(lk::CheckLoopRequest(Block(10, 0).bytes, lk::kLoopRequestSize, 0).has_value());
}

TEST(LoopRequests, RefusesShortBlocksAndOtherClasses) {
    EXPECT_FALSE(Block(10).Passes(lk::kLoopRequestSize - 1));
    EXPECT_FALSE(Block(10).Put32(0, 2).Passes());
    // A null block is refused even though the size claims 512 bytes, so the pointer has to be
    // tested before anything is read.
    EXPECT_FALSE(lk::CheckLoopRequest(nullptr, 512, kOwnToken).has_value());
    // An operation number outside the known ones is not refused: it passes the check as Unknown,
    // and whoever serves the request has to handle that value.
    const auto unknown = lk::CheckLoopRequest(Block(99).bytes, lk::kLoopRequestSize, kOwnToken);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->op, lk::LoopRequestOp::Unknown);
}

// Operation 4 reads a member and operation 5 writes one, with the same position and length. A
// request may touch one whole four-byte option or the full 72-byte block, and nothing in between.
// In the last case position plus length would be 0x80000000, beyond a signed 32-bit value, so the
// sum must not be trusted to stay positive.
TEST(LoopRequests, MembersTravelOnlyAtTheirPositionAndSize) {
    struct Case {
        int32_t position, length;
        bool get, put;
    };
    const Case cases[] = {
        {0, 4, true, true},     // Priority
        {60, 4, true, true},    // TabSizeIn
        {0, 72, true, true},    // the whole option block
        {64, 4, true, true},    // receive switch
        {68, 4, true, true},    // send switch
        {72, 4, true, false},   // queued count: read only
        {2, 4, false, false},   // inside an option
        {0, 8, false, false},   // two options at once
        {76, 4, false, false},  // the file name is a string member
        {-4, 4, false, false},  // before the record
        {0, 400, false, false}, {0x7FFFFFFC, 4, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Block(4).Member(c.position, c.length).Passes(), c.get) << c.position << "/" << c.length;
        EXPECT_EQ(Block(5).Member(c.position, c.length).Passes(), c.put) << c.position << "/" << c.length;
    }
}

// Operation 6 reads a string and operation 7 writes one. For a write the terminator has to lie
// within the stated length: "a.tf" with length 6 includes it, with length 4 it does not, although
// the next byte in the block is zero. Length 0 passes for both.
TEST(LoopRequests, StringsMustBeTerminatedAndFitTheirField) {
    EXPECT_TRUE(Block(6).Member(lk::kFileNamePosition, 0).Passes());
    EXPECT_FALSE(Block(6).Member(lk::kFileNamePosition, 401).Passes());
    EXPECT_FALSE(Block(6).Member(0, 0).Passes());
    EXPECT_TRUE(Block(7).Member(lk::kFileNamePosition, 0).Passes());
    EXPECT_TRUE(Block(7).Member(lk::kFileNamePosition, 6).Text(std::string("a.tf\0", 5)).Passes());
    EXPECT_FALSE(Block(7).Member(lk::kFileNamePosition, 4).Text("a.tf").Passes());
    EXPECT_FALSE(Block(7).Member(lk::kFileNamePosition, 300).Fill('x').Passes());
    EXPECT_FALSE(Block(7).Member(lk::kFileNamePosition, -1).Passes());
    // Operation 9 gets no length here, so its terminator is looked for in the payload itself.
    EXPECT_TRUE(Block(9).Text(std::string("up.txt\0", 7)).Passes());
    EXPECT_FALSE(Block(9).Fill('x').Passes());
}

// Inline data may take 400 bytes. The count is in characters, so the wide flag halves the limit:
// 200 * 2 = 400 passes and 201 * 2 = 402 does not. Data in a separate block is not bound by the
// payload, but then the block handle must not be zero.
TEST(LoopRequests, SendDataMustLieWhereTheRequestSays) {
    const auto send = [](int32_t count, uint16_t flags, uint32_t block = 0) {
        return Block(8)
            .Put32(lk::kLoopRequestLengthAt, static_cast<uint32_t>(count))
            .Put16(lk::kLoopRequestSendFlagsAt, flags)
            .Put32(lk::kLoopRequestBlockAt, block)
            .Passes();
    };
    EXPECT_TRUE(send(400, 0));
    EXPECT_FALSE(send(401, 0));
    EXPECT_TRUE(send(200, lk::kLoopSendWide));
    EXPECT_FALSE(send(201, lk::kLoopSendWide));
    EXPECT_FALSE(send(-1, 0));
    EXPECT_TRUE(send(5000, lk::kLoopSendInBlock, 0x44));
    EXPECT_FALSE(send(5000, lk::kLoopSendInBlock, 0));
    // The check also returns the length in bytes, here 100 wide characters as 200, so the caller
    // need not look at the flag again.
    const auto checked = lk::CheckLoopRequest(Block(8)
                                                  .Put32(lk::kLoopRequestLengthAt, 100)
                                                  .Put16(lk::kLoopRequestSendFlagsAt, lk::kLoopSendWide)
                                                  .bytes,
                                              lk::kLoopRequestSize, kOwnToken);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->send_bytes, 200u);
}

TEST(LoopRequests, OptionBlockIsEighteenLittleEndianWords) {
    uint8_t bytes[lk::kOptionBlockSize];
    lk::LoopOptions options = lk::LoopOptions::Defaults();
    // Four different bytes make the order visible: the value must appear as 4, 3, 2, 1 at offset
    // 68, the last of the eighteen words.
    options.send_translation = 0x01020304;
    lk::StoreOptions(options, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{50, 0, 0, 0}));  // Priority
    EXPECT_EQ(bytes[16], 1);                                                                 // LineWait
    EXPECT_EQ(bytes[20], 13);                                                                // WaitChar
    EXPECT_EQ(std::vector<uint8_t>(bytes + 68, bytes + 72), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(lk::LoadOptions(bytes), options);
}

// ---------------------------------------------------------------------------------------------
// Learn recording

struct Event {
    uint32_t type;
    std::vector<uint32_t> words;  // the data words that the type has
    std::string text;
};

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since shifting a value of 0x80 or more
    // by 24 would reach the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Takes the recorder's blocks apart again, so the tests compare types, words and text instead of
// raw bytes. It accepts every block and keeps them in the order of posting.
class RecordingSink : public lk::LearnSink {
public:
    bool Post(const lk::LearnBlock& b) override {
        EXPECT_EQ(b[0] | b[1] << 8, 0x2000);
        // The type stands at offset 6 and its data begins at offset 10. How the data is read
        // depends on the type: 2, 5 and 7 have one word, 3 has three words with the text length in
        // the last, 4 has a length and then text. Types such as 1 and 8 are kept without data.
        Event e{Le32(b.data() + 6), {}, {}};
        const uint8_t* d = b.data() + 10;
        switch (e.type) {
            case 2:
            case 5:
            case 7: e.words = {Le32(d)}; break;
            case 3:
                e.words = {Le32(d), Le32(d + 4), Le32(d + 8)};
                e.text.assign(reinterpret_cast<const char*>(d + 12), e.words[2]);
                break;
            case 4:
                e.words = {Le32(d)};
                e.text.assign(reinterpret_cast<const char*>(d + 4), e.words[0]);
                break;
            // Reads the whole fixed field instead of stopping at a zero, so that both terminators
            // and the cut can be compared.
            case 6: e.text.assign(reinterpret_cast<const char*>(d), 260); break;
            default: break;
        }
        events.push_back(e);
        return true;
    }
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const Event& e : events) types.push_back(e.type);
        return types;
    }
    std::vector<Event> events;
};

void Receive(lk::LearnRecorder& r, const std::string& text, uint32_t now) {
    // The cast to an unsigned byte matters for characters from 0x80 up: a signed char E9 would
    // otherwise widen to 0xFFE9. All characters of one call share the same tick.
    for (char c : text) r.Received(static_cast<uint8_t>(c), now);
}
void Type(lk::LearnRecorder& r, const std::string& text, uint32_t now) {
    for (char c : text) r.Sent(static_cast<uint8_t>(c), now);
}

// The prompt event carries the wait itself, so no separate wait event (type 5) appears. Its words
// are 1700 - 1200 = 500 and 1700 - 1000 = 700, and its text is the last eight of the ten received
// characters.
TEST(LearnRecorder, PromptThenTypedLineGivesStartPromptAndText) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 1000);
    r.Start(1000);
    Receive(r, "Username: ", 1200);
    Type(r, "bob\r", 1700);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(sink.events[1].text, "ername: ");
    EXPECT_EQ(sink.events[1].words[0], 500u);  // since the last received character
    EXPECT_EQ(sink.events[1].words[1], 700u);  // since the start, the last typed tick
    EXPECT_EQ(sink.events[2].text, "bob\r");
}

// Nothing was received, so the wait goes into an event of its own before the text. It counts from
// the previous timed event: 1600 - 1000 = 600 for the first line, then 1650 - 1600 = 50.
TEST(LearnRecorder, TypingAfterATimedEventFirstPostsTheWait) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 1000);
    r.Start(1000);
    Type(r, "hi\r", 1600);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{1, 5, 4}));
    EXPECT_EQ(sink.events[1].words[0], 600u);
    Type(r, "x\r", 1650);
    EXPECT_EQ(sink.Types(), (std::vector<uint32_t>{1, 5, 4, 5, 4}));
    EXPECT_EQ(sink.events[3].words[0], 50u);
}

// Of 200 characters two events of 64 leave at once and 72 stay pending. The carriage return makes
// that 73, which leaves as 64 and 9, after a wait because text had already been posted. The first
// events have no wait before them, as the recorder was never started.
TEST(LearnRecorder, LongTypedTextLeavesInEventsOfSixtyFourCharacters) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    Type(r, std::string(200, 'x'), 10);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{4, 4}));
    EXPECT_EQ(sink.events[0].text, std::string(64, 'x'));
    EXPECT_EQ(sink.events[1].text, std::string(64, 'x'));
    Type(r, "\r", 20);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{4, 4, 5, 4, 4}));
    EXPECT_EQ(sink.events[3].text, std::string(64, 'x'));
    EXPECT_EQ(sink.events[4].text, std::string(8, 'x') + "\r");
}

TEST(LearnRecorder, KeyCodesAreRecordedByTheirMeaning) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    // Six keys give five characters: 0x8123 adds nothing to the text, and the others become 5,
    // plus, backspace, 0x7F and the full stop.
    for (uint16_t key : {0x8065, 0x806B, 0x8008, 0x882E, 0x8123, 0x806E}) r.Sent(key, 5);
    r.Sent(0x8203, 6);  // break: the pending text first, then the break itself
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{4, 8}));
    EXPECT_EQ(sink.events[0].text, std::string("5+\b\x7f."));
}

TEST(LearnRecorder, PromptIsTheLastEightCharactersAlsoAcrossTheRingsEnd) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    std::string text;
    // The letters run through the alphabet, so a prompt taken from the wrong place would differ.
    // The last eight of 131 begin at index 123 and read "tuvwxyza".
    for (int i = 0; i < 131; ++i) text += static_cast<char>('a' + i % 26);
    Receive(r, text, 1);
    Type(r, "\r", 2);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(sink.events[0].text, text.substr(123));
}

// Two typed characters allow for two received ones as their echo. The third is new text from the
// remote side and posts the typed text although no carriage return was typed.
TEST(LearnRecorder, RemoteTextBeyondTheEchoEndsTheTypedText) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    Type(r, "ab", 1);
    Receive(r, "ab", 2);  // the echo
    EXPECT_TRUE(sink.events.empty());
    Receive(r, "!", 3);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(sink.events[0].text, "ab");
}

// Both strings and their terminators share 260 bytes. A question of 300 is cut to 258 and leaves
// the answer empty; one of 200 leaves 260 - 200 - 2 = 58 characters for the answer.
TEST(LearnRecorder, UserResponseIsCutToFitWithBothTerminators) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    r.UserResponse("question", "answer", 1);
    r.UserResponse(std::string(300, 'q'), "answer", 2);
    r.UserResponse(std::string(200, 'q'), std::string(100, 'a'), 3);
    ASSERT_EQ(sink.Types(), (std::vector<uint32_t>{6, 6, 6}));
    EXPECT_EQ(sink.events[0].text.substr(0, 16), std::string("question\0answer\0", 16));
    EXPECT_EQ(sink.events[1].text, std::string(258, 'q') + std::string(2, '\0'));
    EXPECT_EQ(sink.events[2].text, std::string(200, 'q') + '\0' + std::string(58, 'a') + '\0');
}

// A value posts the pending prompt before itself, so the events keep the order in which things
// happened. A prompt shorter than eight characters is given whole.
TEST(LearnRecorder, ValuesAndResponsesFlushThePromptAndClearTheTimedTick) {
    RecordingSink sink;
    lk::LearnRecorder r(sink, 0);
    r.Start(10);
    Receive(r, "ok>", 20);
    r.RunTimeValue(77, 30);
    Type(r, "y\r", 40);  // no wait: the value cleared the timed tick
    EXPECT_EQ(sink.Types(), (std::vector<uint32_t>{1, 3, 7, 4}));
    EXPECT_EQ(sink.events[1].text, "ok>");
    EXPECT_EQ(sink.events[2].words[0], 77u);
}

}  // namespace
