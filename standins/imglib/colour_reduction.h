// Reduces a true-colour picture to a palette of at most 256 colours, for displays and bitmaps of
// 8 bits per pixel. A picture with 256 colours or fewer keeps them exactly; any other is cut by
// median cut over 5-bit channels and each pixel takes its box's nearest palette colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace imglib {

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

using Palette = std::array<Colour, 256>;

struct PixelRows {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
};

// `bgr` holds rows of blue, green, red bytes; `indices` receives a byte per pixel in rows of
// `indexStride`. Returns the number of palette entries used, or 0 when the buffers are too small.
int ReduceColours(std::span<const std::uint8_t> bgr, PixelRows layout, std::span<std::uint8_t> indices,
                  std::size_t indexStride, Palette& palette);

}  // namespace imglib
