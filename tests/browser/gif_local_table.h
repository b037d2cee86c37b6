// Test files: a GIF whose colour table moves from the file's header to its image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lktest {

// Moves the global colour table of a one-image file behind the image descriptor.
inline std::vector<std::uint8_t> WithLocalTable(const std::vector<std::uint8_t>& gif) {
    const std::uint8_t packed = gif[10];
    const std::size_t tableSize = std::size_t(3) << ((packed & 7) + 1);
    std::vector<std::uint8_t> table(gif.begin() + 13, gif.begin() + 13 + std::ptrdiff_t(tableSize));
    std::vector<std::uint8_t> out(gif.begin(), gif.begin() + 13);
    out[10] = packed & 0x70;  // no global table
    std::size_t at = 13 + tableSize;
    while (gif[at] == 0x21) {  // extensions, copied as they are
        std::size_t end = at + 2;
        while (gif[end]) end += gif[end] + 1u;
        out.insert(out.end(), gif.begin() + std::ptrdiff_t(at), gif.begin() + std::ptrdiff_t(end + 1));
        at = end + 1;
    }
    out.insert(out.end(), gif.begin() + std::ptrdiff_t(at), gif.begin() + std::ptrdiff_t(at + 10));
    out.back() = std::uint8_t((out.back() & 0x40) | 0x80 | (packed & 7));
    // A global table that differs, so that using it would show.
    std::vector<std::uint8_t> decoy(tableSize, 0x11);
    out.insert(out.begin() + 13, decoy.begin(), decoy.end());
    out[10] |= std::uint8_t(0x80 | (packed & 7));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), gif.begin() + std::ptrdiff_t(at + 10), gif.end());
    return out;
}

}  // namespace lktest
