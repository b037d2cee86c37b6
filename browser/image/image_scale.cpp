/*
 * Works out display sizes, scales pictures of one byte per pixel and reduces them to a fixed
 * colour cube or to black and white. SourceRowOf decides which source row an output row shows;
 * full scaling, partial scaling, the row-range search and the monochrome reduction rest on it, so
 * a picture scaled in bands matches one scaled at once. Dithering pushes rounding error right and
 * down, so rows must go through from the top. CubeDitherer keeps that error between calls; the
 * other functions hold no state.
 */
#include "image_scale.h"

#include <algorithm>

namespace web::image {

namespace {

constexpr int kFixedOne = 1 << 16;
constexpr int kCubeStep = 51;
constexpr int kChannels = 3;

int ClampSide(long long side) {
    return int(std::clamp<long long>(side, 1, kMaxImageSide));
}

}  // namespace

ImageSize DisplaySize(ImageSize natural, int requestedWidth, int requestedHeight) {
    const int width = std::max(requestedWidth, 0);
    const int height = std::max(requestedHeight, 0);
    if ((width == 0 && height == 0) || natural.width < 1 || natural.height < 1) return natural;
    if (width == natural.width && height == natural.height) return natural;
    ImageSize size;
    // An absent side is multiplied before it is divided, to keep precision: natural 200x100 with
    // only height 50 asked gives 200 * 50 / 100 = 100 wide. ClampSide lifts a result of 0 to 1, as
    // for 1000x2 asked at width 100.
    size.width = width ? ClampSide(width) : ClampSide(1LL * natural.width * height / natural.height);
    size.height = height ? ClampSide(height) : ClampSide(1LL * natural.height * size.width / natural.width);
    return size;
}

void ScalePixels(std::span<const std::uint8_t> source, ImageSize from, int sourceStride,
                 std::span<std::uint8_t> target, ImageSize to, int targetStride) {
    ScalePixelRows(source, from, sourceStride, target, to, targetStride, 0, to.height);
}

int SourceRowOf(int row, ImageSize from, ImageSize to) {
    if (from.height < 1 || to.height < 1) return 0;
    // The step rounds down, so the row shown can lag the exact ratio: 3 rows shown as 9 give step
    // 21845, and row 3 maps to 65535 >> 16 = 0, not 1. Code that needs the inverse has to search
    // this function rather than divide.
    const long long yStep = 1LL * from.height * kFixedOne / to.height;
    return int(std::min<long long>(row * yStep >> 16, from.height - 1));
}

RowRange ScaledRowsOf(int sourceTop, int sourceBottom, ImageSize from, ImageSize to) {
    if (from.height < 1 || to.height < 1 || sourceBottom <= sourceTop) return {};
    // Output rows map to source rows in rising order, so each end is the first row at or past it.
    const auto firstAtOrPast = [&](int source) {
        // When no output row reaches `source`, the search ends at to.height, which is a valid
        // range end.
        int low = 0, high = to.height;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (SourceRowOf(middle, from, to) >= source)
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    // Adjacent source bands share a boundary, so their output ranges neither overlap nor leave a
    // gap. Shrinking 4 rows to 2 shows source rows 0 and 2: band [0, 1) gives {0, 1} and band [1,
    // 2) gives the empty {1, 1}.
    return {firstAtOrPast(sourceTop), firstAtOrPast(sourceBottom)};
}

void ScalePixelRows(std::span<const std::uint8_t> source, ImageSize from, int sourceStride,
                    std::span<std::uint8_t> target, ImageSize to, int targetStride, int firstRow,
                    int endRow) {
    if (from.width < 1 || from.height < 1 || to.width < 1 || to.height < 1) return;
    // The last source row may stop short of its stride, but the target needs full strides because
    // ScaleRow fills the padding too.
    if (source.size() < std::size_t(sourceStride) * std::size_t(from.height - 1) + std::size_t(from.width))
        return;
    if (target.size() < std::size_t(targetStride) * std::size_t(to.height)) return;
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, to.height);
    for (int i = firstRow; i < endRow; ++i) {
        const std::uint8_t* in =
            source.data() + std::size_t(SourceRowOf(i, from, to)) * std::size_t(sourceStride);
        ScaleRow(in, from.width, target.data() + std::size_t(i) * std::size_t(targetStride), to.width,
                 targetStride);
    }
}

bool ExpandRow(std::span<const std::uint8_t> row, int bitsPerPixel, int width, std::uint8_t* out) {
    if (width < 0 || (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8)) return false;
    // Rounds up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2.
    if (row.size() < (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8) return false;
    for (int x = 0; x < width; ++x) {
        const std::size_t at = std::size_t(x);
        switch (bitsPerPixel) {
            case 1: out[x] = std::uint8_t((row[at / 8] >> (7 - at % 8)) & 1); break;
            case 4: out[x] = std::uint8_t(at % 2 ? row[at / 2] & 0x0F : row[at / 2] >> 4); break;
            default: out[x] = row[at]; break;
        }
    }
    return true;
}

void ScaleRow(const std::uint8_t* in, int fromWidth, std::uint8_t* out, int toWidth, int outCount) {
    if (fromWidth < 1 || toWidth < 1) return;
    const long long xStep = 1LL * fromWidth * kFixedOne / toWidth;
    // The min repeats the last column in the padding: 5 pixels kept at width 5 with outCount 8
    // fill columns 5 to 7 from column 4.
    for (int j = 0; j < outCount; ++j) out[j] = in[std::min<long long>(j * xStep >> 16, fromWidth - 1)];
}

void MapRowToCube(std::span<std::uint8_t> row, const ColourTable& colours, const std::uint8_t* opaque) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The marker cannot clash with a colour, since the largest cube index is 215, for white.
        if (opaque && !opaque[i]) {
            row[i] = kCubeTransparent;
            continue;
        }
        const Rgb& c = colours[row[i]];
        row[i] = CubeIndex(c.red, c.green, c.blue);
    }
}

CubeDitherer::CubeDitherer(int width)
    : m_width(std::max(width, 0)),
      m_current(std::size_t(m_width + 2) * kChannels),
      m_next(std::size_t(m_width + 2) * kChannels) {}

void CubeDitherer::DitherRow(const std::uint8_t* indices, const ColourTable& colours, int transparentIndex,
                             const std::uint8_t* opaque, std::uint8_t* out, bool lastRow) {
    std::fill(m_next.begin(), m_next.end(), 0);
    for (int x = 0; x < m_width; ++x) {
        // A pixel masked by `opaque` still takes in and passes on error; only its output byte is
        // replaced.
        const bool transparent = opaque ? !opaque[x] : false;
        const int index = indices[x];
        const Rgb colour = index == transparentIndex ? Rgb{255, 255, 255} : colours[std::size_t(index)];
        const int source[kChannels] = {colour.red, colour.green, colour.blue};
        int level[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            const std::size_t at = std::size_t(x + 1) * kChannels + std::size_t(c);
            const int value = std::clamp(source[c] + m_current[at], 0, 255);
            level[c] = value / kCubeStep;
            // This skips the share for the right neighbour as well, and leaves m_next zero, so
            // after the swap a new picture starts with no carried error.
            if (lastRow) continue;
            // The level rounds down, so the error is 0 to 50. Value 100 gives level 1 and error
            // 49, sent on as 21, 9, 15 and 3.
            const int error = value - kCubeStep * level[c];
            // Weights 7/16 right, 3/16 below left, 5/16 below, 1/16 below right.
            m_current[at + kChannels] += (error * 7) >> 4;
            m_next[at - kChannels] += (error * 3) >> 4;
            m_next[at] += (error * 5) >> 4;
            m_next[at + kChannels] += error >> 4;
        }
        out[x] = transparent ? kCubeTransparent : std::uint8_t(36 * level[0] + 6 * level[1] + level[2]);
    }
    std::swap(m_current, m_next);
}

std::vector<std::uint8_t> ToMonochrome(std::span<const std::uint8_t> indices, ImageSize from, int stride,
                                       const ColourTable& colours, const std::uint8_t* opaque, ImageSize to) {
    constexpr int kWhiteAbove = 127;
    if (from.width < 1 || from.height < 1 || to.width < 1 || to.height < 1 || stride < from.width) return {};
    if (indices.size() < std::size_t(stride) * std::size_t(from.height - 1) + std::size_t(from.width))
        return {};
    const std::size_t outStride = std::size_t(MonochromeStride(to.width));
    std::vector<std::uint8_t> out(outStride * std::size_t(to.height), 0);
    const long long xStep = 1LL * from.width * kFixedOne / to.width;
    // Carried error for this row and the next, with a spare column on each side.
    std::vector<int> current(std::size_t(to.width) + 2, 0), next(std::size_t(to.width) + 2, 0);
    for (int y = 0; y < to.height; ++y) {
        const std::size_t row = std::size_t(SourceRowOf(y, from, to)) * std::size_t(stride);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < to.width; ++x) {
            const std::size_t at = row + std::size_t(std::min<long long>(x * xStep >> 16, from.width - 1));
            const Rgb& c = colours[indices[at]];
            const bool transparent = opaque && !opaque[at];
            const int luminance = (c.red * 299 + c.green * 587 + c.blue * 114) / 1000;
            const int value = std::clamp(luminance + current[std::size_t(x) + 1], 0, 255);
            const bool white = transparent || value > kWhiteAbove;
            // The buffer starts black and only white bits are set: x = 10 sets 0x20 in byte 1 of
            // the row.
            if (white) out[std::size_t(y) * outStride + std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
            // Unlike in DitherRow, error carried to a transparent pixel is dropped here, so it
            // does not spread across the gap.
            if (transparent) continue;
            // The error can be negative: value 200 prints white and passes on shares of -55,
            // darkening its neighbours.
            const int error = value - (white ? 255 : 0);
            current[std::size_t(x) + 2] += (error * 7) >> 4;
            next[std::size_t(x)] += (error * 3) >> 4;
            next[std::size_t(x) + 1] += (error * 5) >> 4;
            next[std::size_t(x) + 2] += error >> 4;
        }
        std::swap(current, next);
    }
    return out;
}

}  // namespace web::image
