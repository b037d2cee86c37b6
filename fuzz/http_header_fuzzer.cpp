// Response headers come from servers and arrive cut anywhere. The first byte chooses the cut;
// the scanner must reach the same answer as when it reads the reply whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = data[0] % 64 + 1;
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    CHttpHeaderScanner whole;
    const HeaderScan expected = whole.Scan(reply);
    CHttpHeaderScanner pieces;
    HeaderScan result = HeaderScan::NeedMore;
    for (std::size_t n = 0; n < reply.size() && result == HeaderScan::NeedMore;) {
        n = std::min(reply.size(), n + step);
        result = pieces.Scan(reply.substr(0, n));
    }
    if (reply.empty()) result = pieces.Scan(reply);
    if (result != expected || pieces.StatusCode() != whole.StatusCode() ||
        pieces.ContentType() != whole.ContentType() || pieces.Location() != whole.Location()) {
        std::abort();
    }
    if (result == HeaderScan::Complete) {
        if (whole.BodyOffset() != pieces.BodyOffset() || whole.BodyOffset() > reply.size()) std::abort();
        MimeTypeForLookup(whole.ContentType());
        if (whole.Location()) ResolveRedirect(CUrl("http://h/a/b"), *whole.Location());
    }
    return 0;
}
