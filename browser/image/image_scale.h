// Sizes, nearest-neighbour scaling and the reduction to the 6x6x6 colour cube that 256-colour
// displays use. Integer arithmetic only; scaling steps are 16.16 fixed point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif_decoder.h"

namespace web::image {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size an image is shown at. A requested side of 0 (or a negative one, which counts as
// absent) follows the other in proportion; with neither, the natural size stays. Results are
// kept inside 1..kMaxImageSide.
ImageSize DisplaySize(ImageSize natural, int requestedWidth, int requestedHeight);

inline int RowStride(int width) {
    return (width + 3) & ~3;
}

// Nearest-neighbour scaling of one byte per pixel rows. Every output column, the padding of the
// output stride included, takes a source column inside the image.
void ScalePixels(std::span<const std::uint8_t> source, ImageSize from, int sourceStride,
                 std::span<std::uint8_t> target, ImageSize to, int targetStride);

// Nearest-neighbour scaling of only the output rows [firstRow, endRow), for pictures that grow.
void ScalePixelRows(std::span<const std::uint8_t> source, ImageSize from, int sourceStride,
                    std::span<std::uint8_t> target, ImageSize to, int targetStride, int firstRow, int endRow);

// The output rows whose source rows lie in [sourceTop, sourceBottom) when `from` is scaled to `to`,
// as a half-open range {first, end}.
struct RowRange {
    int first = 0;
    int end = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};
RowRange ScaledRowsOf(int sourceTop, int sourceBottom, ImageSize from, ImageSize to);

// The source row that output row `row` shows.
int SourceRowOf(int row, ImageSize from, ImageSize to);

// Widens a row of 1, 4 or 8 bits per pixel (the leftmost pixel in the high bits) to a byte per
// pixel; `out` takes `width` bytes. False for any other depth or a row too short for `width`.
bool ExpandRow(std::span<const std::uint8_t> row, int bitsPerPixel, int width, std::uint8_t* out);

// Scales one row of a byte per pixel: output column j, for j below `outCount` (the display
// stride, padding included), takes source column floor(j x step) with step = from / to widths,
// kept inside the row.
void ScaleRow(const std::uint8_t* in, int fromWidth, std::uint8_t* out, int toWidth, int outCount);

// The cube index of a colour: 36 x red step + 6 x green step + blue step, each step 0..5.
inline std::uint8_t CubeIndex(int red, int green, int blue) {
    return std::uint8_t(36 * (red / 51) + 6 * (green / 51) + blue / 51);
}

// The index used for the fill and for transparent pixels on a cube display.
inline constexpr std::uint8_t kCubeTransparent = 255;

// Maps a row of colour indices to cube indices in place; pixels marked transparent in `opaque`
// (when given) become kCubeTransparent.
void MapRowToCube(std::span<std::uint8_t> row, const ColourTable& colours, const std::uint8_t* opaque);

// Error diffusion to the cube with the Floyd-Steinberg weights, one row at a time, top down.
class CubeDitherer {
public:
    explicit CubeDitherer(int width);
    // Dithers `indices` (colours from `colours`; the transparent index counts as white) into
    // `out`. The last row passes no error on. Transparent pixels come out as kCubeTransparent.
    void DitherRow(const std::uint8_t* indices, const ColourTable& colours, int transparentIndex,
                   const std::uint8_t* opaque, std::uint8_t* out, bool lastRow);

private:
    int m_width;
    // Carried error for this row and the next, per channel, with a spare column on each side.
    std::vector<int> m_current;
    std::vector<int> m_next;
};

// A picture of colour indices (rows of `stride`) for a printer without greys, at `to` size: each
// output pixel takes the source pixel under it (16.16 steps); its luminance (red 299, green 587,
// blue 114 per thousand) plus the error carried to it prints white above 127, and the error goes
// on with the Floyd-Steinberg weights. Pixels marked transparent in `opaque` (when given) print
// white. Rows are padded to 4 bytes, the leftmost pixel in the high bit, a set bit white.
std::vector<std::uint8_t> ToMonochrome(std::span<const std::uint8_t> indices, ImageSize from, int stride,
                                       const ColourTable& colours, const std::uint8_t* opaque, ImageSize to);

inline int MonochromeStride(int width) {
    return (width + 31) / 32 * 4;
}

}  // namespace web::image
