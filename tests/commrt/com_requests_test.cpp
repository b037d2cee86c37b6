// The checks of comm-port request blocks, on the Windows-free core.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lk_com_requests.h"

namespace {

using namespace lk;

// The handle value that the server side owns. The link operation answers it, and the other
// requests must carry it as their target.
constexpr uint32_t kOwn = 0x1234;

// Stands in for the Com handle. Operations are logged as text in the order they arrive, so a test
// can compare what was called, with which arguments, and also that nothing was called.
struct FakeCom {
    int32_t active = 1;
    int32_t error_reported = 0;
    std::vector<std::string> calls;
    std::string special_answer = "ok";
    int activate_failures = 0;
};

FakeCom* F(void* c) {
    return static_cast<FakeCom*>(c);
}

// The entries are matched to the fields of ComServerOps by position, so their order must follow
// that struct. The lambdas capture nothing, which lets them convert to plain function pointers;
// their state travels in the void pointer.
const ComServerOps kOps = {
    [](void* c, uint32_t client) -> uint32_t {
        F(c)->calls.push_back("link " + std::to_string(client));
        return kOwn;
    },
    [](void* c, uint32_t position, int32_t* value) {
        *value = position == kComMemberActive ? F(c)->active : F(c)->error_reported;
        // Any position other than kComMemberActive lands on error_reported here, so turning down
        // unlisted positions is left to ServeComRequest.
        return true;
    },
    [](void* c, uint32_t position, int32_t value) {
        (position == kComMemberActive ? F(c)->active : F(c)->error_reported) = value;
        return true;
    },
    [](void* c, uint32_t offset, uint32_t length, const void*) -> uint16_t {
        F(c)->calls.push_back("set " + std::to_string(offset) + " " + std::to_string(length));
        return 0;
    },
    [](void* c, uint32_t* offset, uint32_t* length, void* data) -> uint16_t {
        F(c)->calls.push_back("get " + std::to_string(*offset) + " " + std::to_string(*length));
        // Ten bytes are delivered whatever was asked for, and offset and length are changed to
        // match. A request at 40 for 400 bytes must therefore come back with 50 and 10.
        std::memset(data, 'p', 10);
        *offset += 10;
        *length = 10;
        return 18;
    },
    [](void* c) { F(c)->calls.push_back("destroy"); },
    [](void* c, const char* path) -> uint16_t {
        F(c)->calls.push_back(std::string("device ") + path);
        return 0;
    },
    [](void* c) { F(c)->calls.push_back("unbind"); },
    [](void* c, const char* name) -> uint16_t {
        F(c)->calls.push_back(std::string("port ") + name);
        return 6;
    },
    [](void* c) -> uint16_t {
        F(c)->calls.push_back("activate");
        // The counter gives the number of tries that fail first. With 1, the first call returns 6
        // and the second 0; with 0, the first call already succeeds.
        return F(c)->activate_failures-- > 0 ? 6 : 0;
    },
    [](void*) -> uint16_t { return 0; },
    [](void*) -> uint16_t { return 0; },
    [](void* c, const char* command, char* answer, uint16_t size) -> uint16_t {
        F(c)->calls.push_back(std::string("special ") + command + " " + std::to_string(size));
        const std::string& text = F(c)->special_answer;
        // The terminator is written only when there is room for it. A text of 200 characters in a
        // buffer of 200 stays unterminated, which is the case the server code has to detect.
        std::memcpy(answer, text.data(), text.size() < size ? text.size() : size);
        if (text.size() < size) answer[text.size()] = '\0';
        return 0;
    },
    [](void* c, const char* file) -> uint16_t {
        F(c)->calls.push_back(std::string("play ") + file);
        return 0;
    },
};

// Builds a request block in raw bytes, with 32-bit fields at offsets 0, 4, 8, 12 and 16 for class,
// operation, target, position and length. The block is answered in place, so Get and Payload read
// the reply from the same bytes and the next Fill wipes it.
class ComRequests : public ::testing::Test {
protected:
    ComRequests() : m_block(kComRequestSize, 0) {}
    void Fill(uint32_t op, uint32_t target = kOwn, uint32_t position = 0, uint32_t length = 0,
              const std::string& payload = "") {
        // Zeroing the block first terminates a payload shorter than its area. It also means that a
        // Put meant to alter a request has to follow Fill.
        std::fill(m_block.begin(), m_block.end(), 0);
        Put(0, kComRequestClass);
        Put(4, op);
        Put(8, target);
        Put(12, position);
        Put(16, length);
        std::memcpy(m_block.data() + kComRequestPayloadAt, payload.data(), payload.size());
    }
    void Put(size_t at, uint32_t v) { std::memcpy(m_block.data() + at, &v, 4); }
    uint32_t Get(size_t at) const {
        uint32_t v;
        std::memcpy(&v, m_block.data() + at, 4);
        return v;
    }
    // A smaller size just claims a shorter block; the buffer behind it keeps its full length.
    uint16_t Serve(size_t size = kComRequestSize) {
        return ServeComRequest(&kOps, &m_com, kOwn, m_block.data(), size);
    }
    std::string Payload() const {
        return reinterpret_cast<const char*>(m_block.data() + kComRequestPayloadAt);
    }

    FakeCom m_com;
    std::vector<uint8_t> m_block;
};

TEST_F(ComRequests, LinkAnswersTheServerCopy) {
    // The link request is the one that arrives with the client's own value, 77, in the target
    // field. The reply replaces it with the server's handle.
    Fill(kComOpLink, 77);
    EXPECT_EQ(Serve(), 0);
    EXPECT_EQ(Get(8), kOwn);
    EXPECT_EQ(m_com.calls, std::vector<std::string>{"link 77"});
}

TEST_F(ComRequests, ForgedBlocksAreRefusedWithoutACall) {
    struct Case {
        const char* what;
        uint32_t op, target, position, length;
        std::string payload;
        size_t size;
    } cases[] = {
        {"another handle", kComOpActivate, kOwn + 1, 0, 0, "", kComRequestSize},
        {"no handle", kComOpDestroy, 0, 0, 0, "", kComRequestSize},
        {"short block", kComOpActivate, kOwn, 0, 0, "", kComRequestSize - 1},
        {"member not listed", kComOpReadMember, kOwn, 0, 4, "", kComRequestSize},
        {"member at another size", kComOpWriteMember, kOwn, kComMemberActive, 400, "", kComRequestSize},
        {"private data beyond the payload", kComOpSetPrivate, kOwn, 0, 401, "", kComRequestSize},
        {"unterminated path", kComOpSetDeviceFile, kOwn, 0, 0, std::string(400, 'a'), kComRequestSize},
        {"foreign library", kComOpSetDeviceFile, kOwn, 0, 0, "C:\\temp\\evil.dll", kComRequestSize},
        {"library in disguise", kComOpSetDeviceFile, kOwn, 0, 0, "LKCWx.DLL\\..\\evil.dll", kComRequestSize},
        {"unterminated port", kComOpSetPortName, kOwn, 0, 0, std::string(400, 'p'), kComRequestSize},
        {"unterminated command", kComOpSpecial, kOwn, 0, 0, std::string(400, 'c'), kComRequestSize},
        {"unknown op", 14, kOwn, 0, 0, "", kComRequestSize},
        {"huge op", 0xFFFFFFFF, kOwn, 0, 0, "", kComRequestSize},
    };
    // Text of 400 characters fills the payload and leaves no terminator, and a private length of
    // 401 is one byte more than it holds. The disguised path begins like a device library, but its
    // last part is another file.
    for (const Case& c : cases) {
        Fill(c.op, c.target, c.position, c.length, c.payload);
        EXPECT_EQ(Serve(c.size), kComRequestRefused) << c.what;
    }
    Fill(kComOpActivate);
    // Apart from the changed class this is a valid activation, so the class alone must cause the
    // refusal.
    Put(0, 3);
    EXPECT_EQ(Serve(), kComRequestRefused);
    EXPECT_TRUE(m_com.calls.empty());
    // The refused write carried a zeroed payload and would have set active to 0 had it been
    // carried out.
    EXPECT_EQ(m_com.active, 1);
}

TEST_F(ComRequests, MembersTravelAtTheirSize) {
    Fill(kComOpReadMember, kOwn, kComMemberActive, 4);
    // Member requests report success with kComMemberDone, not with 0.
    EXPECT_EQ(Serve(), kComMemberDone);
    EXPECT_EQ(Get(kComRequestPayloadAt), 1u);
    Fill(kComOpWriteMember, kOwn, kComMemberErrorReported, 4);
    Put(kComRequestPayloadAt, 5);
    EXPECT_EQ(Serve(), kComMemberDone);
    EXPECT_EQ(m_com.error_reported, 5);
}

TEST_F(ComRequests, OperationsReachTheHandle) {
    Fill(kComOpSetDeviceFile, kOwn, 0, 0, "C:\\Program Files\\lk\\lkcwser.dll");
    EXPECT_EQ(Serve(), 0);
    // An empty path is passed on as it is, unlike a path that ends in a separator, which is
    // refused.
    Fill(kComOpSetDeviceFile, kOwn, 0, 0, "");
    EXPECT_EQ(Serve(), 0);
    Fill(kComOpSetPortName, kOwn, 0, 0, "COM2");
    // The handle's own result, 6, goes back to the client unchanged.
    EXPECT_EQ(Serve(), 6);
    Fill(kComOpGetPrivate, kOwn, 40, 400);
    EXPECT_EQ(Serve(), 18);
    EXPECT_EQ(Get(12), 50u);
    EXPECT_EQ(Get(16), 10u);
    // The length of 400 is the largest that fits the payload. The offset is not held to that limit
    // and is passed on.
    Fill(kComOpSetPrivate, kOwn, 400, 400);
    EXPECT_EQ(Serve(), 0);
    // One failed activation is retried within the same request, which accounts for the two
    // "activate" entries in the log below.
    m_com.activate_failures = 1;
    Fill(kComOpActivate);
    EXPECT_EQ(Serve(), 0);  // the second try worked
    Fill(kComOpPlayback, kOwn, 0, 0, "capture.bin");
    EXPECT_EQ(Serve(), 0);
    Fill(kComOpUnbind);
    EXPECT_EQ(Serve(), 0);
    Fill(kComOpDestroy);
    EXPECT_EQ(Serve(), 0);
    EXPECT_EQ(m_com.calls, (std::vector<std::string>{"device lkcwser.dll", "device ", "port COM2",
                                                     "get 40 400", "set 400 400", "activate", "activate",
                                                     "play capture.bin", "unbind", "destroy"}));
}

TEST_F(ComRequests, TheServerGetsOnlyTheLibrarysFileName) {
    // Whatever folder the client names, the server is handed the bare name, which it looks for in
    // the libraries' own folder; a name that is not one of ours is refused.
    const struct {
        // The name begins after the last backslash, slash or colon, so "C:LKCWSER.DLL" yields
        // "LKCWSER.DLL". A path ending in a backslash leaves an empty name. A null in the second
        // field marks a path that must be refused.
        const char* path;
        const char* reaches;
    } cases[] = {
        {"\\\\host\\share\\LKCWX.DLL", "LKCWX.DLL"},
        {"//host/share/lkxwws.dll", "lkxwws.dll"},
        {"Z:\\tmp\\peers\\LKCWTEST.DLL", "LKCWTEST.DLL"},
        {"C:LKCWSER.DLL", "LKCWSER.DLL"},
        {"LKCWTCP.DLL", "LKCWTCP.DLL"},
        {"\\\\host\\LKCWX.DLL\\", nullptr},
        {"\\\\host\\share\\evil.dll", nullptr},
    };
    for (const auto& c : cases) {
        m_com.calls.clear();
        Fill(kComOpSetDeviceFile, kOwn, 0, 0, c.path);
        if (c.reaches) {
            EXPECT_EQ(Serve(), 0) << c.path;
            EXPECT_EQ(m_com.calls, std::vector<std::string>{std::string("device ") + c.reaches}) << c.path;
        } else {
            EXPECT_EQ(Serve(), kComRequestRefused) << c.path;
            EXPECT_TRUE(m_com.calls.empty()) << c.path;
        }
    }
}

TEST_F(ComRequests, DriverCommandAnswersMustBeShorterThan200) {
    struct Case {
        size_t length;
        uint16_t result;
    } cases[] = {{0, 0}, {199, 0}, {200, kComRequestRefused}, {300, kComRequestRefused}};
    for (const Case& c : cases) {
        m_com.special_answer = std::string(c.length, 'a');
        Fill(kComOpSpecial, kOwn, 0, 0, "Query DCD_STATUS");
        EXPECT_EQ(Serve(), c.result) << c.length;
        if (c.result == 0) {
            EXPECT_EQ(Payload(), m_com.special_answer);
        }
    }
    EXPECT_EQ(m_com.calls.back(), "special Query DCD_STATUS 200");
}

TEST(ComLibraryNames, OnlyDeviceAndDriverLibraries) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"LKCWSER.DLL", true},      {"lkxwstd.dll", true}, {"LKCW.DLL", true},
                 {"LKCWSER.EXE", false},     {"LKSF.DLL", false},   {"evil.dll", false},
                 {"LKCWSER.DLL.txt", false}, {"", false},           {"a\\LKCWSER.DLL", false}};
    // Letter case does not matter and the prefix alone is enough, as in LKCW.DLL, but the
    // extension must end the name. A name with a folder is turned down, so a path has to go
    // through FileNamePart first.
    for (const Case& c : cases) EXPECT_EQ(IsLibraryFileName(c.name), c.ok) << c.name;
    EXPECT_STREQ(FileNamePart("C:\\a/b\\LKCWSER.DLL"), "LKCWSER.DLL");
    EXPECT_STREQ(FileNamePart("D:LKCWSER.DLL"), "LKCWSER.DLL");
}

}  // namespace
