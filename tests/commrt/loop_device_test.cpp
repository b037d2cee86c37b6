// The data loop on a real port: the scripted device library as the port, with its receive ring,
// its send side and raw playback.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../support/scripted_device.h"
#include "loop_host.h"
#include "temp_dir.h"

namespace {

using looptest::LoopHost;

constexpr uint32_t kPlaybackEnded = 30047;

class LoopOnPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_device.Loaded());
        host.to_port = true;
        ASSERT_EQ(ComSetDeviceFromFile(host.com, m_device.Path().c_str()), 0);
        ASSERT_EQ(ComSetPortName(host.com, "TEST1"), 0);
        ASSERT_EQ(ComActivatePort(host.com), 0);
        host.Connect();
    }
    void TearDown() override { ComDeactivatePort(host.com); }
    // Takes what the device was given until it holds want bytes or the loop gives up.
    bool DeviceGot(const std::string& want, DWORD ms = 5000) {
        return host.RunUntil(
            [&] {
                m_sent += m_device.TakeSent();
                return m_sent.size() >= want.size();
            },
            ms);
    }

    lktest::ScriptedDevice m_device;
    LoopHost host;
    std::string m_sent;
};

TEST_F(LoopOnPort, LineWaitHoldsTheSecondLineUntilThePeersReturn) {
    CLoopSend(host.loop, "AB\rCD\r", 6, 0);
    EXPECT_FALSE(DeviceGot("AB\rC", 500));
    EXPECT_EQ(m_sent, "AB\r");
    ASSERT_TRUE(m_device.Receive("\r"));
    EXPECT_TRUE(DeviceGot("AB\rCD\r"));
    EXPECT_EQ(m_sent, "AB\rCD\r");
}

TEST_F(LoopOnPort, EveryByteValueCrossesBothWays) {
    CLoopSetLineWait(host.loop, 0);
    std::string all;
    for (int round = 0; round < 16; ++round)
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // Into the port's ring a piece at a time, as a device receives.
    size_t fed = 0;
    EXPECT_TRUE(host.RunUntil([&] { return host.shown.size() >= all.size(); }, 10000,
                              [&] {
                                  if (fed < all.size() && m_device.Receive(all.substr(fed, 1024)))
                                      fed += 1024;
                              }));
    EXPECT_EQ(host.shown, all);
    ASSERT_EQ(CLoopSend(host.loop, all.data(), static_cast<uint32_t>(all.size()), 0), 1);
    EXPECT_TRUE(DeviceGot(all, 10000));
    EXPECT_EQ(m_sent, all);
}

TEST_F(LoopOnPort, AFloodStillLetsWaitingMessagesThroughBetweenBatches) {
    // A full ring is shown a batch at a time; a message posted before the loop runs is
    // dispatched between batches, long before the flood is through.
    static size_t shown_at_dispatch;
    static const std::string* shown;
    shown_at_dispatch = SIZE_MAX;
    shown = &host.shown;
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_APP) shown_at_dispatch = shown->size();
        return DefWindowProcA(window, message, wparam, lparam);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LoopFloodProbe";
    RegisterClassA(&wc);
    const HWND probe =
        CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(probe, nullptr);
    const std::string flood(4000, 'f');
    ASSERT_TRUE(m_device.Receive(flood));
    PostMessageA(probe, WM_APP, 0, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.shown.size() >= flood.size(); }));
    EXPECT_EQ(host.shown, flood);
    EXPECT_LT(shown_at_dispatch, flood.size());
    DestroyWindow(probe);
}

TEST_F(LoopOnPort, EchoplexSendsReceivedCharactersBack) {
    CLoopSetEchoplex(host.loop, 1);
    ASSERT_TRUE(m_device.Receive("hi\r"));
    EXPECT_TRUE(DeviceGot("hi\r\n"));
    EXPECT_EQ(m_sent, "hi\r\n");
}

TEST_F(LoopOnPort, PlaybackShowsEveryByteInOrderThenEndsOnce) {
    lktest::TempDir dir;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<uint8_t>('!' + i % 90));
    const std::string path = dir / "capture.bin";
    lktest::WriteFileBytes(path, bytes);
    ASSERT_EQ(ComRawPlayback(host.com, path.c_str()), 0);
    const auto ended = [&] {
        int n = 0;
        for (const auto& notice : host.Notices(WM_NOTIFYCLIENT)) n += (notice.lparam >> 16) == kPlaybackEnded;
        return n;
    };
    EXPECT_TRUE(host.RunUntil([&] { return ended() >= 1; }, 15000));
    EXPECT_EQ(host.shown, std::string(bytes.begin(), bytes.end()));
    host.RunUntil([] { return false; }, 300);
    EXPECT_EQ(ended(), 1);
}

}  // namespace
