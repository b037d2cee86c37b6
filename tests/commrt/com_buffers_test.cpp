// The byte rings exported by the run time, through the built library.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "lk_circ_buffer.h"

namespace {

std::string Drain(CircBuffer& ring) {
    std::string out;
    for (short c; (c = ring.get()) >= 0;) out += static_cast<char>(c);
    return out;
}

TEST(CircBuffer, HoldsOneLessThanItsSizeAndRefusesWithoutDamage) {
    CircBuffer ring;
    ASSERT_EQ(ring.initialize(2048), 0);
    for (int i = 0; i < 2047; ++i) ASSERT_EQ(ring.put(static_cast<char>(i)), 0);
    EXPECT_EQ(ring.room(), 0);
    EXPECT_EQ(ring.put('x'), -1);
    EXPECT_EQ(ring.putBack('x'), -1);
    EXPECT_EQ(ring.dataSize(), 2047);
    for (int i = 0; i < 2047; ++i) ASSERT_EQ(ring.get(), i & 0xFF);
    EXPECT_EQ(ring.get(), -1);
    EXPECT_EQ(ring.getBack(), -1);
    EXPECT_EQ(ring.peek(), -1);
}

TEST(CircBuffer, BlocksWrapAndAnOversizedBlockChangesNothing) {
    CircBuffer ring;
    ASSERT_EQ(ring.initialize(8), 0);
    ASSERT_EQ(ring.put("abcde", 5), 0);
    char five[5];
    ASSERT_EQ(ring.get(five, 5), 5);  // read and write positions now at 5
    // Free space is split across the end: 3 bytes before it, 4 after.
    EXPECT_EQ(ring.put("12345678", 8), -1);
    EXPECT_EQ(ring.dataSize(), 0);
    ASSERT_EQ(ring.put("1234567", 7), 0);
    EXPECT_EQ(ring.dataSize(), 7);
    EXPECT_EQ(ring.getBack(), '7');
    EXPECT_EQ(ring.peek(), '1');
    EXPECT_EQ(Drain(ring), "123456");
}

TEST(CircBuffer, PutBackGoesInFrontAcrossTheStart) {
    CircBuffer ring;
    ASSERT_EQ(ring.initialize(16), 0);
    ASSERT_EQ(ring.put("rest", 4), 0);
    ASSERT_EQ(ring.putBack('!'), 0);  // read position was at the start: stored in the last byte
    char block[] = "AB";
    ASSERT_EQ(ring.putBack(block, 2), 0);
    EXPECT_EQ(ring.putBack(block, -1), -1);
    EXPECT_EQ(ring.putBack(block, 100), -1);
    EXPECT_EQ(Drain(ring), "AB!rest");
    unsigned char high = 0xFF;
    ASSERT_EQ(ring.put(static_cast<char>(high)), 0);
    EXPECT_EQ(ring.get(), 0xFF);  // bytes come back as 0-255, never negative
}

TEST(CircBuffer, CopiesOwnTheirBytes) {
    CircBuffer a;
    ASSERT_EQ(a.initialize(32), 0);
    a.put("shared?", 7);
    CircBuffer b(a);
    CircBuffer c;
    c = a;
    a.clear();
    a.put("no", 2);
    EXPECT_EQ(Drain(b), "shared?");
    EXPECT_EQ(Drain(c), "shared?");
    EXPECT_EQ(Drain(a), "no");
}

TEST(CircBuffSync, RoomEventFollowsTheThreshold) {
    CircBuffSync ring;
    ASSERT_EQ(ring.initialize(2048), 0);
    // No event yet: waiting returns at once.
    EXPECT_EQ(ring.waitRoomNotify(nullptr, 0), 0u);
    ASSERT_EQ(ring.enableRoomNotify(512, 1), 0);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0);  // room 2047
    std::string block(1536, 'x');
    ASSERT_EQ(ring.put(block.data(), static_cast<unsigned short>(block.size())), 0);
    EXPECT_EQ(ring.room(), 511);
    SetEvent(stop);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0 + 1);  // only the extra handle
    ResetEvent(stop);
    ASSERT_EQ(ring.get(), 'x');
    EXPECT_EQ(ring.room(), 512);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0);
    char one = 'p';
    ASSERT_EQ(ring.putBack(&one, 1), 0);  // any push-back takes the room signal away
    SetEvent(stop);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0 + 1);
    ring.clear();
    EXPECT_EQ(ring.waitRoomNotify(nullptr, 0), WAIT_OBJECT_0);
    // A push-back takes the signal away even with room to spare; the next get gives it back.
    ASSERT_EQ(ring.putBack('q'), 0);
    SetEvent(stop);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0 + 1);
    ResetEvent(stop);
    ASSERT_EQ(ring.get(), 'q');
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0);
    // Re-enabling starts from the ring's real room, not from what the old event was.
    ASSERT_EQ(ring.put(block.data(), static_cast<unsigned short>(block.size())), 0);
    ASSERT_EQ(ring.enableRoomNotify(512, 1), 0);
    SetEvent(stop);
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0 + 1);
    ResetEvent(stop);
    ASSERT_EQ(ring.get(), 'x');
    EXPECT_EQ(ring.waitRoomNotify(&stop, 1), WAIT_OBJECT_0);
    CloseHandle(stop);
}

TEST(CircBuffSync, ProducerAndConsumerThreadsMoveEveryByte) {
    CircBuffSync ring;
    ASSERT_EQ(ring.initialize(2048), 0);
    ASSERT_EQ(ring.enableRoomNotify(512, 1), 0);
    constexpr int kTotal = 200000;
    std::thread producer([&] {
        char piece[512];
        int sent = 0;
        while (sent < kTotal) {
            ring.waitRoomNotify(nullptr, 0);
            const int n = kTotal - sent < 512 ? kTotal - sent : 512;
            for (int i = 0; i < n; ++i) piece[i] = static_cast<char>((sent + i) % 251);
            if (ring.put(piece, static_cast<unsigned short>(n)) == 0) sent += n;
        }
    });
    int got = 0;
    bool in_order = true;
    const DWORD start = GetTickCount();
    while (got < kTotal && GetTickCount() - start < 20000) {
        const short c = ring.get();
        if (c < 0) {
            Sleep(0);
            continue;
        }
        in_order = in_order && c == got % 251;
        ++got;
    }
    producer.join();
    EXPECT_EQ(got, kTotal);
    EXPECT_TRUE(in_order);
}

TEST(CircBuffSync, CopyHasItsOwnLockAndEvent) {
    CircBuffSync a;
    ASSERT_EQ(a.initialize(64), 0);
    ASSERT_EQ(a.enableRoomNotify(8, 1), 0);
    a.put("abc", 3);
    CircBuffSync b(a);
    a.enableRoomNotify(0, 0);  // closes a's event only
    EXPECT_EQ(b.waitRoomNotify(nullptr, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Drain(b), "abc");
    EXPECT_EQ(Drain(a), "abc");
    // A buffer never initialised can be destroyed and refuses work.
    CircBuffSync idle;
    EXPECT_EQ(idle.put('x'), -1);
    EXPECT_EQ(idle.get(), -1);
}

}  // namespace
