/*
 * Turns rows of blue, green, red bytes into palette indices in two stages. ReduceColours checks
 * the buffers and tries ExactPalette, which gives up at the 257th distinct colour; after that the
 * work is done on a histogram of 32768 bins instead of on the pixels. Fit and Split cut the
 * histogram into boxes, the boxes' means become the palette, and a table from bin to nearest entry
 * gives each pixel its index. BinOf and Channel must agree on the bin layout, red in the top five
 * bits and blue in the lowest, which the histogram loops also spell out by hand.
 */
#include "colour_reduction.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace imglib {

namespace {

constexpr int kLevels = 32;  // 5 bits per channel
constexpr int kBins = kLevels * kLevels * kLevels;
constexpr int kMaxColours = 256;

// Drops the low three bits of each channel and packs the rest: 200, 100, 50 gives levels 25, 12, 6
// and bin 25 * 1024 + 12 * 32 + 6 = 25990.
int BinOf(int red, int green, int blue) {
    return ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
}

struct Box {
    int low[3];
    int high[3];  // inclusive
    std::uint64_t count = 0;
};

int Channel(int bin, int c) {
    return c == 0 ? bin >> 10 : c == 1 ? (bin >> 5) & 31 : bin & 31;
}

// Shrinks the box to the bins that hold pixels and counts them.
void Fit(Box& box, const std::vector<std::uint32_t>& histogram) {
    // The bounds start reversed, so the first occupied bin sets both ends on every axis.
    int low[3] = {kLevels, kLevels, kLevels}, high[3] = {-1, -1, -1};
    std::uint64_t count = 0;
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) {
                const std::uint32_t n = histogram[std::size_t((r << 10) | (g << 5) | b)];
                if (!n) continue;
                count += n;
                const int v[3] = {r, g, b};
                for (int c = 0; c < 3; ++c)
                    low[c] = std::min(low[c], v[c]), high[c] = std::max(high[c], v[c]);
            }
    box.count = count;
    // An empty box keeps its old bounds; copying the reversed ones would leave low above high.
    if (!count) return;
    std::copy(low, low + 3, box.low);
    std::copy(high, high + 3, box.high);
}

// Splits along the longest side at the median pixel; false when the box is one bin.
bool Split(Box& box, Box& other, const std::vector<std::uint32_t>& histogram) {
    // On equal sides the earlier axis stays, red before green before blue.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (box.high[c] - box.low[c] > box.high[axis] - box.low[axis]) axis = c;
    if (box.high[axis] == box.low[axis]) return false;
    std::vector<std::uint64_t> slice(std::size_t(kLevels), 0);
    for (int r = box.low[0]; r <= box.high[0]; ++r)
        for (int g = box.low[1]; g <= box.high[1]; ++g)
            for (int b = box.low[2]; b <= box.high[2]; ++b) {
                const int v[3] = {r, g, b};
                slice[std::size_t(v[axis])] += histogram[std::size_t((r << 10) | (g << 5) | b)];
            }
    std::uint64_t seen = 0;
    int cut = box.low[axis];
    // Stopping short of the top level leaves the upper half at least one slice. With 10, 30 and 60
    // pixels at levels 4, 5 and 6, the half of 100 is not reached by level 5, so the loop ends
    // there and the halves are 4..5 and 6.
    for (int v = box.low[axis]; v < box.high[axis]; ++v) {
        seen += slice[std::size_t(v)];
        cut = v;
        if (seen * 2 >= box.count) break;
    }
    other = box;
    box.high[axis] = cut;
    other.low[axis] = cut + 1;
    // Both halves are shrunk again because the choice of axis and the splittable test in
    // ReduceColours rely on tight bounds. A tight box has pixels in both end slices, so neither
    // half comes out empty.
    Fit(box, histogram);
    Fit(other, histogram);
    return true;
}

bool ExactPalette(std::span<const std::uint8_t> bgr, PixelRows layout, std::span<std::uint8_t> indices,
                  std::size_t indexStride, Palette& palette, int& used) {
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    used = 0;
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t* in = bgr.data() + std::size_t(y) * layout.stride;
        std::uint8_t* out = indices.data() + std::size_t(y) * indexStride;
        for (int x = 0; x < layout.width; ++x, in += 3) {
            const std::uint32_t key = std::uint32_t(in[2]) << 16 | std::uint32_t(in[1]) << 8 | in[0];
            auto found = seen.find(key);
            if (found == seen.end()) {
                // Checked before the insertion, so `used` is at most 255 when it is stored as a
                // byte. Indices written up to this point are overwritten by the caller's last
                // pass.
                if (used == kMaxColours) return false;
                palette[std::size_t(used)] = Colour{in[2], in[1], in[0]};
                found = seen.emplace(key, std::uint8_t(used++)).first;
            }
            out[x] = found->second;
        }
    }
    return true;
}

}  // namespace

int ReduceColours(std::span<const std::uint8_t> bgr, PixelRows layout, std::span<std::uint8_t> indices,
                  std::size_t indexStride, Palette& palette) {
    if (layout.width < 1 || layout.height < 1) return 0;
    const std::size_t rowBytes = std::size_t(layout.width) * 3;
    if (layout.stride < rowBytes || indexStride < std::size_t(layout.width)) return 0;
    // The last row needs no padding: 3 pixels by 2 rows at a stride of 12 take 12 + 9 = 21 bytes.
    if (bgr.size() < layout.stride * std::size_t(layout.height - 1) + rowBytes) return 0;
    if (indices.size() < indexStride * std::size_t(layout.height - 1) + std::size_t(layout.width)) return 0;
    palette = {};
    int used = 0;
    if (ExactPalette(bgr, layout, indices, indexStride, palette, used)) return used;

    std::vector<std::uint32_t> histogram(std::size_t(kBins), 0);
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t* in = bgr.data() + std::size_t(y) * layout.stride;
        for (int x = 0; x < layout.width; ++x, in += 3) ++histogram[std::size_t(BinOf(in[2], in[1], in[0]))];
    }
    std::vector<Box> boxes(1, Box{{0, 0, 0}, {kLevels - 1, kLevels - 1, kLevels - 1}, 0});
    Fit(boxes[0], histogram);
    while (boxes.size() < std::size_t(kMaxColours)) {
        // The most populous box that can still be cut goes next.
        std::size_t pick = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            const bool splittable = b.high[0] > b.low[0] || b.high[1] > b.low[1] || b.high[2] > b.low[2];
            if (splittable && (pick == boxes.size() || b.count > boxes[pick].count)) pick = i;
        }
        // Many colours can share a few bins, so the cutting may end with fewer than 256 boxes,
        // each a single bin.
        if (pick == boxes.size()) break;
        Box other;
        if (!Split(boxes[pick], other, histogram)) break;
        if (other.count) boxes.push_back(other);
    }

    // Each box's colour is the mean of its pixels, taken at the bins' centres.
    used = int(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::uint64_t sum[3] = {0, 0, 0}, count = 0;
        const Box& b = boxes[i];
        for (int r = b.low[0]; r <= b.high[0]; ++r)
            for (int g = b.low[1]; g <= b.high[1]; ++g)
                for (int bl = b.low[2]; bl <= b.high[2]; ++bl) {
                    const std::uint32_t n = histogram[std::size_t((r << 10) | (g << 5) | bl)];
                    // A level stands for eight values and counts as their middle: level 25 covers
                    // 200..207 and weighs in as 204. The means therefore stay within 4..252 and
                    // fit a byte.
                    sum[0] += std::uint64_t(r * 8 + 4) * n;
                    sum[1] += std::uint64_t(g * 8 + 4) * n;
                    sum[2] += std::uint64_t(bl * 8 + 4) * n;
                    count += n;
                }
        if (!count) count = 1;
        palette[i] =
            Colour{std::uint8_t(sum[0] / count), std::uint8_t(sum[1] / count), std::uint8_t(sum[2] / count)};
    }

    // Every bin in use maps to its nearest palette colour.
    std::vector<std::uint8_t> nearest(std::size_t(kBins), 0);
    // Searching per bin bounds the work at 32768 searches, however large the picture is.
    for (int bin = 0; bin < kBins; ++bin) {
        if (!histogram[std::size_t(bin)]) continue;
        const int centre[3] = {Channel(bin, 0) * 8 + 4, Channel(bin, 1) * 8 + 4, Channel(bin, 2) * 8 + 4};
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < used; ++i) {
            const Colour& p = palette[std::size_t(i)];
            const int dr = p.red - centre[0], dg = p.green - centre[1], db = p.blue - centre[2];
            const int distance = dr * dr + dg * dg + db * db;
            // The strict comparison gives a tie to the lower index. The winner may be another
            // box's colour if that one lies closer to the bin.
            if (distance < bestDistance) bestDistance = distance, best = i;
        }
        nearest[std::size_t(bin)] = std::uint8_t(best);
    }
    for (int y = 0; y < layout.height; ++y) {
        const std::uint8_t* in = bgr.data() + std::size_t(y) * layout.stride;
        std::uint8_t* out = indices.data() + std::size_t(y) * indexStride;
        for (int x = 0; x < layout.width; ++x, in += 3)
            out[x] = nearest[std::size_t(BinOf(in[2], in[1], in[0]))];
    }
    return used;
}

}  // namespace imglib
