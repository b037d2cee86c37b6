// Connection request blocks as the port server gets them, checked before anything is served.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lk_cnct_requests.h"

namespace {

constexpr uint32_t kConnectionClass = 3;
constexpr size_t kBlockSize = 512;

// A connection whose record has an 8-byte name at 4 and a 4-byte time at 20.
struct FakeConnection {
    uint8_t record[32] = {};
    std::vector<std::string> calls;
    uint16_t status = 0;
};

const lk::CnctField kFields[] = {{4, 8}, {20, 4}};

FakeConnection* Of(void* c) {
    return static_cast<FakeConnection*>(c);
}

lk::CnctServerOps Ops() {
    lk::CnctServerOps ops{};
    ops.fields = kFields;
    ops.field_count = std::size(kFields);
    ops.read_field = [](void* c, uint16_t at, uint16_t n, void* out) {
        std::memcpy(out, Of(c)->record + at, n);
    };
    ops.write_field = [](void* c, uint16_t at, uint16_t n, const void* in) {
        std::memcpy(Of(c)->record + at, in, n);
    };
    ops.set_device_module = [](void* c, const char* module, const char* device) {
        Of(c)->calls.push_back(std::string("module ") + module + "/" + device);
        return true;
    };
    ops.connect = [](void* c, const char* name, uint32_t flags, const char* destination) -> uint16_t {
        Of(c)->calls.push_back(std::string("connect ") + name + " " + std::to_string(flags) + " " +
                               destination);
        return 3;
    };
    ops.query_status = [](void* c, uint16_t* status) {
        *status = Of(c)->status;
        return true;
    };
    ops.set_status = [](void* c, uint16_t status) {
        Of(c)->status = status;
        return status != 0xFFFF;
    };
    ops.disconnect = [](void* c, uint32_t flags) {
        Of(c)->calls.push_back("disconnect " + std::to_string(flags));
        return true;
    };
    ops.dial_now = [](void* c) { Of(c)->calls.push_back("dial"); };
    return ops;
}

class Block {
public:
    explicit Block(uint32_t op) {
        Put32(0, kConnectionClass);
        Put32(4, op);
    }
    Block& Put16(size_t at, uint16_t v) {
        std::memcpy(m_bytes + at, &v, 2);
        return *this;
    }
    Block& Put32(size_t at, uint32_t v) {
        std::memcpy(m_bytes + at, &v, 4);
        return *this;
    }
    Block& Text(size_t at, const std::string& text, size_t field) {
        std::memset(m_bytes + at, 'x', field);
        std::memcpy(m_bytes + at, text.data(), text.size());
        if (text.size() < field) m_bytes[at + text.size()] = '\0';
        return *this;
    }
    uint8_t* Data() { return m_bytes; }

private:
    uint8_t m_bytes[kBlockSize] = {};
};

uint16_t Serve(const lk::CnctServerOps* ops, FakeConnection* c, Block& b, size_t size = kBlockSize) {
    return lk::ServeConnectionRequest(ops, c, b.Data(), size);
}

TEST(ConnectionRequests, FieldsTravelOnlyWhenListedAtTheirSizeAndWithinTheBlock) {
    const lk::CnctServerOps ops = Ops();
    FakeConnection c;
    Block set(lk::kCnctOpSetField);
    set.Put16(8, 4).Put16(10, 8).Text(12, "COM7", 8);
    ASSERT_EQ(Serve(&ops, &c, set), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(c.record + 4), "COM7");
    Block get(lk::kCnctOpGetField);
    get.Put16(8, 4).Put16(10, 8);
    ASSERT_EQ(Serve(&ops, &c, get), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(get.Data() + 12), "COM7");

    struct Case {
        uint16_t position, length;
        size_t size;
    };
    for (const Case& k : {Case{4, 4, kBlockSize},   // a listed member at another size
                          Case{5, 8, kBlockSize},   // inside a member
                          Case{28, 4, kBlockSize},  // not listed
                          Case{20, 4, 15},          // the data runs past the block
                          Case{20, 4, 11}}) {       // no room for position and length
        for (uint32_t op : {lk::kCnctOpGetField, lk::kCnctOpSetField}) {
            FakeConnection untouched;
            Block b(op);
            b.Put16(8, k.position).Put16(10, k.length).Put32(12, 0xAAAAAAAA);
            EXPECT_EQ(Serve(&ops, &untouched, b, k.size), lk::kCnctResultRefused) << k.position << " " << op;
            EXPECT_EQ(std::vector<uint8_t>(untouched.record, untouched.record + 32),
                      std::vector<uint8_t>(32, 0));
            EXPECT_EQ(b.Data()[12], 0xAA);
        }
    }
}

TEST(ConnectionRequests, TextsMustEndInTheirFields) {
    const lk::CnctServerOps ops = Ops();
    FakeConnection c;
    Block module(lk::kCnctOpSetDeviceModule);
    module.Text(8, "LKMODEM.DLL", 80).Text(88, "Modem 1", 80);
    EXPECT_EQ(Serve(&ops, &c, module), 0);
    Block long_module(lk::kCnctOpSetDeviceModule);
    long_module.Text(8, std::string(80, 'm'), 80).Text(88, "Modem 1", 80);
    EXPECT_EQ(Serve(&ops, &c, long_module), lk::kCnctResultRefused);
    Block long_device(lk::kCnctOpSetDeviceModule);
    long_device.Text(8, "LKMODEM.DLL", 80).Text(88, std::string(80, 'd'), 80);
    EXPECT_EQ(Serve(&ops, &c, long_device), lk::kCnctResultRefused);

    Block connect(lk::kCnctOpConnect);
    connect.Text(8, "Office", 80).Put32(88, 2).Text(92, "555 0100", 268);
    EXPECT_EQ(Serve(&ops, &c, connect), 3);  // the connect result as it stands
    Block cut(lk::kCnctOpConnect);
    cut.Text(8, "Office", 80).Put32(88, 2).Text(92, "555 0100", 268);
    EXPECT_EQ(Serve(&ops, &c, cut, 96), lk::kCnctResultRefused);  // the destination runs past the block
    EXPECT_EQ(c.calls, (std::vector<std::string>{"module LKMODEM.DLL/Modem 1", "connect Office 2 555 0100"}));
}

TEST(ConnectionRequests, OperationsTablesAndResults) {
    lk::CnctServerOps ops = Ops();
    FakeConnection c;
    Block set(lk::kCnctOpSetStatus);
    set.Put16(8, 7);
    EXPECT_EQ(Serve(&ops, &c, set), 0);
    Block bad_status(lk::kCnctOpSetStatus);
    bad_status.Put16(8, 0xFFFF);
    EXPECT_EQ(Serve(&ops, &c, bad_status), lk::kCnctResultSetupFailed);
    c.status = 7;
    Block query(lk::kCnctOpQueryStatus);
    EXPECT_EQ(Serve(&ops, &c, query), 0);
    EXPECT_EQ(query.Data()[8], 7);
    Block disconnect(lk::kCnctOpDisconnect);
    disconnect.Put32(8, 5);
    EXPECT_EQ(Serve(&ops, &c, disconnect), 0);
    Block dial(lk::kCnctOpDialNow);
    EXPECT_EQ(Serve(&ops, &c, dial, 8), 0);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"disconnect 5", "dial"}));

    // Above 12, a function the manager has not filled in, no table, no connection, a short block.
    Block unknown(13);
    EXPECT_EQ(Serve(&ops, &c, unknown), lk::kCnctResultRefused);
    Block event(lk::kCnctOpComEvent);
    EXPECT_EQ(Serve(&ops, &c, event), lk::kCnctResultRefused);
    EXPECT_EQ(Serve(nullptr, &c, dial), lk::kCnctResultRefused);
    EXPECT_EQ(lk::ServeConnectionRequest(&ops, nullptr, dial.Data(), kBlockSize), lk::kCnctResultRefused);
    EXPECT_EQ(Serve(&ops, &c, dial, 7), lk::kCnctResultRefused);
    EXPECT_EQ(Serve(&ops, &c, disconnect, 11), lk::kCnctResultRefused);
    EXPECT_EQ(c.calls.size(), 2u);
}

}  // namespace
