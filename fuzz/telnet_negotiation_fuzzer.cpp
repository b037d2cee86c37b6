// The Telnet filter on any received stream: no byte may be invented, and everything sent back must
// be a well-formed command or terminal-type answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "telnet_negotiation.h"

namespace {

using namespace lk::telnet;

class Port final : public NegotiationPort {
public:
    void SendRaw(std::span<const uint8_t> bytes) override {
        Check(bytes);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    }
    std::optional<uint32_t> TerminalLetter() override { return letter; }
    void Beep() override {}

    std::vector<uint8_t> sent;
    std::optional<uint32_t> letter;

private:
    static void Check(std::span<const uint8_t> bytes) {
        if (bytes.size() < 3 || bytes[0] != kIac) std::abort();
        if (bytes[1] == kSb) {
            if (bytes.size() < 6 || bytes[2] != kOptionTerminalType || bytes[3] != kTerminalTypeIs ||
                bytes[bytes.size() - 2] != kIac || bytes.back() != kSe)
                std::abort();
            for (size_t i = 4; i + 2 < bytes.size(); ++i)
                if (bytes[i] == kIac) std::abort();
            return;
        }
        if (bytes.size() != 3 || bytes[1] < kWill || bytes[1] > kDont) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Negotiation filter;
    Port port;
    port.letter = data[0] & 1 ? std::optional<uint32_t>(data[0]) : std::nullopt;
    size_t shown = 0;
    for (size_t i = 1; i < size; ++i) {
        const int out = filter.Filter(data[i], port);
        if (out != kSwallowed) {
            if (out < 0 || out > 0xFF) std::abort();
            ++shown;
        }
    }
    if (shown > size) std::abort();

    return 0;
}
