// Session files come from disk, where anything may have changed them. Whatever the bytes, the
// reader must not crash, and what it accepts must write back to a file it reads the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "session_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lksf::SessionImage image;
    bool rewrite = false;
    if (lksf::SessionImage::Parse({data, size}, image, rewrite) != lksf::kOk) return 0;
    const auto written = image.Serialize();
    if (written.size() != image.SerializedSize()) std::abort();

    lksf::SessionImage again;
    if (written.size() <= lksf::kMaxFileSize) {
        if (lksf::SessionImage::Parse(written, again, rewrite) != lksf::kOk || rewrite) std::abort();
        if (again.Serialize() != written) std::abort();
    }
    for (int id = 1; id <= 64; ++id) {
        std::uint32_t length = 0;
        if (image.Get(id, &length, nullptr) == lksf::kOk) {
            std::uint8_t buffer[64];
            length = sizeof buffer;
            image.Get(id, &length, buffer);
        }
    }
    return 0;
}
