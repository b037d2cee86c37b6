// X bitmaps are text from any server, parsed as it arrives. Whatever the text and wherever it is
// cut, the parser stays inside its picture, and feeding it in two pieces gives what one piece gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xbm_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    web::image::XbmParser whole;
    whole.Parse(text);
    web::image::XbmParser pieces;
    pieces.Parse(text.substr(0, size / 2));
    pieces.Parse(text);
    if (whole.Done() != pieces.Done() || whole.Width() != pieces.Width() ||
        whole.Height() != pieces.Height() || whole.Pixels() != pieces.Pixels())
        std::abort();
    return 0;
}
