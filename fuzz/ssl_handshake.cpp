// Servers send whatever they like. The engine must turn any byte stream into either a failure
// or a consistent state, whatever the split of the bytes into receive blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ssl_engine.h"
#include "ssl_fuzz_services.h"
#include "ssl_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sslfuzz::Services services;
    services.Install();
    SslSessionCache().Clear();
    if (size < 1) return 0;
    // The first byte picks the block size of the receive calls.
    const std::size_t block = (data[0] % 64) + 1;
    data++;
    size--;
    CSslEngine engine;
    if (engine.Start({0x7F000001, 443, "secure.example"}, 2) != kSslOk) std::abort();
    for (std::size_t pos = 0; pos < size; pos += block) {
        const std::size_t count = size - pos < block ? size - pos : block;
        const int result = engine.Feed({data + pos, count});
        if (result != kSslOk) {
            if (engine.State() != SslState::Failed) std::abort();
            break;
        }
        while (!engine.OutputQueue().Empty()) {
            if (engine.OutputQueue().FrontSize() > kMaxRecordPlain + 16 + 2) std::abort();
            engine.OutputQueue().PopFront();
        }
    }
    if (engine.IsOpen()) {
        static const std::uint8_t kRequest[] = "GET / HTTP/1.0\r\n\r\n";
        if (engine.Write(kRequest) != kSslOk) std::abort();
        std::uint8_t out[256];
        while (engine.DataQueue().Read(out) > 0) {
        }
    }
    return 0;
}
