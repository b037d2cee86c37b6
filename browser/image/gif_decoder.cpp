/*
 * Parses a GIF up to its first image descriptor, then expands that image's LZW codes straight into
 * the pixel buffer. DecodeGif reads strictly forward through the source, settles colours,
 * transparency and size, and makes the buffers before anything is decoded. DecodeLzw then pulls
 * codes from a CodeReader and hands each expanded string to a PixelWriter, which splits it into
 * rows and reports each finished one. A failed read at any step ends the decode, and the rows
 * already written stay in the image.
 */
#include "gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace web::image {

bool GifMemorySource::Read(std::uint8_t* out, std::size_t n) {
    // The test subtracts instead of adding, so a huge n cannot wrap round; m_position never passes
    // the size. A failed read consumes nothing.
    if (n > m_bytes.size() - m_position) return false;
    std::memcpy(out, m_bytes.data() + m_position, n);
    m_position += n;
    return true;
}

namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr std::uint8_t kTableSizeMask = 0x07;
constexpr std::uint8_t kTransparencyFlag = 0x01;
constexpr int kScreenDescriptorSize = 7;
constexpr int kMinCodeSize = 2;
// Even a minimum code size of 9 starts with codes of 10 bits, which leaves room to grow to
// kMaxCodeBits.
constexpr int kMaxCodeSize = 9;
constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// The four interlace passes: first row, step, and the rows below each row that it stands in
// for until a later pass fills them.
constexpr struct {
    int first;
    int step;
    int copies;
} kPasses[] = {{0, 8, 7}, {4, 8, 3}, {2, 4, 1}, {1, 2, 0}};

// Gives 8 for 5 and leaves 8 as it is; values must not be negative.
int RoundUp4(int value) {
    return (value + 3) & ~3;
}

bool ReadColourTable(GifByteSource& source, int entries, ColourTable& table) {
    // Callers pass 2 << n with n in 0..7, so at most 256 entries and 768 bytes. Table entries
    // beyond the count keep what they had.
    std::uint8_t bytes[256 * 3];
    if (!source.Read(bytes, std::size_t(entries) * 3)) return false;
    for (int i = 0; i < entries; ++i) table[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
}

// Skips data sub-blocks up to and including the empty one.
bool SkipSubBlocks(GifByteSource& source) {
    // A size byte cannot exceed 255, so this block holds any sub-block.
    std::uint8_t block[255];
    for (;;) {
        std::uint8_t size = 0;
        if (!source.Read(&size, 1)) return false;
        if (size == 0) return true;
        if (!source.Read(block, size)) return false;
    }
}

// Codes of growing width, packed low bit first into sub-blocks of up to 255 bytes.
class CodeReader {
public:
    explicit CodeReader(GifByteSource& source) : m_source(source) {}

    // False when the data ends (an empty sub-block or the end of the file) before the code.
    bool Read(int bits, int& code) {
        // Bytes enter above the bits still held. With 3-bit codes the byte 0x8C (10001100) gives
        // 4, then 1, and its top two bits wait for the next byte. At most 11 bits are held when a
        // byte is added, so 32 bits suffice.
        while (m_bitCount < bits) {
            if (m_next == m_end) {
                std::uint8_t size = 0;
                if (m_ended || !m_source.Read(&size, 1) || size == 0 || !m_source.Read(m_block, size)) {
                    // The end is remembered, so a later call cannot take the bytes after the
                    // terminator for another sub-block.
                    m_ended = true;
                    return false;
                }
                m_next = m_block;
                m_end = m_block + size;
            }
            m_bits |= std::uint32_t(*m_next++) << m_bitCount;
            m_bitCount += 8;
        }
        code = int(m_bits & ((1u << bits) - 1));
        m_bits >>= bits;
        m_bitCount -= bits;
        return true;
    }

private:
    GifByteSource& m_source;
    std::uint8_t m_block[255];
    const std::uint8_t* m_next = m_block;
    const std::uint8_t* m_end = m_block;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_ended = false;
};

// Places decoded pixels row by row, in interlace order when asked, and reports finished rows.
class PixelWriter {
public:
    // The image's buffers must already have their full size, since Put writes into them without
    // growing them.
    PixelWriter(GifImage& image, GifProgress* progress) : m_image(image), m_progress(progress) {
        m_rowStart = 0;
        m_pass = 0;
        m_row = 0;
    }

    bool Done() const { return m_done; }

    // Writes a run of indices; returns true once the last row is complete.
    void Put(const std::uint8_t* indices, std::size_t count) {
        // A run may cross rows: with width 5 and column 3, a run of 4 puts 2 pixels here and 2 in
        // the next row. Whatever is left after the last row is dropped.
        while (count && !m_done) {
            const std::size_t room = std::size_t(m_image.width - m_column);
            const std::size_t n = std::min(room, count);
            std::uint8_t* out = m_image.pixels.data() + m_rowStart + m_column;
            std::memcpy(out, indices, n);
            if (m_image.HasTransparency()) {
                std::uint8_t* opaque = m_image.opaque.data() + m_rowStart + m_column;
                const auto transparent = std::uint8_t(m_image.transparentIndex);
                for (std::size_t i = 0; i < n; ++i) opaque[i] = indices[i] != transparent;
            }
            indices += n;
            count -= n;
            m_column += int(n);
            if (m_column == m_image.width) EndRow();
        }
    }

private:
    void EndRow() {
        m_column = 0;
        const int height = m_image.height;
        int coveredTo = m_row + 1;
        int pass = 0;
        if (m_image.interlaced) {
            pass = m_pass;
            // Coarse passes stand in for the rows that later passes will fill.
            coveredTo = std::min(height, m_row + 1 + kPasses[pass].copies);
            const std::size_t stride = std::size_t(m_image.stride);
            for (int r = m_row + 1; r < coveredTo; ++r) {
                std::memcpy(&m_image.pixels[std::size_t(r) * stride], &m_image.pixels[m_rowStart], stride);
                if (m_image.HasTransparency())
                    std::memcpy(&m_image.opaque[std::size_t(r) * stride], &m_image.opaque[m_rowStart],
                                stride);
            }
        }
        const int row = m_row;
        if (!m_image.interlaced) {
            ++m_row;
            if (m_row >= height) m_done = true;
        } else {
            m_row += kPasses[m_pass].step;
            // Passes whose first row lies below the image are empty.
            while (m_row >= height) {
                if (++m_pass == 4) {
                    m_done = true;
                    break;
                }
                m_row = kPasses[m_pass].first;
            }
        }
        m_rowStart = std::size_t(m_row) * std::size_t(m_image.stride);
        if (m_progress) m_progress->OnRow(m_image, row, coveredTo, pass);
    }

    GifImage& m_image;
    GifProgress* m_progress;
    std::size_t m_rowStart;
    int m_row;
    int m_column = 0;
    int m_pass;
    bool m_done = false;
};

// Each table entry is a prefix code and one last byte, so a string is read backwards by following
// prefixes down to a root below clear. Clear and end are handled before they could become a
// prefix, and a prefix is always smaller than its entry, so each walk ends.
GifResult DecodeLzw(GifByteSource& source, GifImage& image, GifProgress* progress) {
    const int clear = 1 << image.minimumCodeSize;
    const int end = clear + 1;
    const int firstFree = clear + 2;
    std::vector<std::uint16_t> prefix(kTableSize);
    std::vector<std::uint8_t> suffix(kTableSize);
    for (int i = 0; i < clear; ++i) suffix[i] = std::uint8_t(i);
    // The longest string is one root per table entry.
    std::vector<std::uint8_t> stack(kTableSize + 1);

    CodeReader reader(source);
    PixelWriter writer(image, progress);
    int codeSize = image.minimumCodeSize + 1;
    // Codes widen when the next free entry no longer fits. With minimum code size 2, clear is 4,
    // end is 5 and the first free entry is 6; codes have 3 bits until nextFree reaches 8.
    int limit = 1 << codeSize;
    int nextFree = firstFree;
    int previous = -1;  // -1: the next code starts a string, as after a clear code
    std::uint8_t first = 0;

    while (!writer.Done()) {
        int code = 0;
        if (!reader.Read(codeSize, code)) return GifResult::Truncated;
        if (code == clear) {
            codeSize = image.minimumCodeSize + 1;
            limit = 1 << codeSize;
            nextFree = firstFree;
            previous = -1;
            continue;
        }
        if (code == end) return GifResult::Complete;
        if (previous < 0) {
            // With no previous string there is nothing to extend, so only a root can stand here,
            // and no table entry is made for it.
            if (code >= clear) return GifResult::Corrupt;
            first = std::uint8_t(code);
            previous = code;
            writer.Put(&first, 1);
            continue;
        }
        if (code > nextFree || (code == nextFree && nextFree >= kTableSize)) return GifResult::Corrupt;
        std::uint8_t* top = stack.data() + stack.size();
        int walk = code;
        // The code names the entry that this step is about to make: the previous string followed
        // by its own first byte. After code 1, code 6 in a fresh table of minimum size 2 gives 1,
        // 1.
        if (code == nextFree) {
            *--top = first;
            walk = previous;
        }
        while (walk >= firstFree) {
            *--top = suffix[walk];
            walk = prefix[walk];
        }
        first = std::uint8_t(walk);
        *--top = first;
        // A full table stops growing but stays in use: codes keep 12 bits and refer to existing
        // entries until a clear code comes.
        if (nextFree < kTableSize) {
            prefix[nextFree] = std::uint16_t(previous);
            suffix[nextFree] = first;
            ++nextFree;
            if (nextFree == limit && codeSize < kMaxCodeBits) {
                ++codeSize;
                limit <<= 1;
            }
        }
        previous = code;
        writer.Put(top, std::size_t(stack.data() + stack.size() - top));
    }
    return GifResult::Complete;
}

}  // namespace

GifResult DecodeGif(GifByteSource& source, GifImage& image, GifProgress* progress, const GifLimits& limits) {
    image = GifImage{};
    std::uint8_t header[6];
    // Only the three signature bytes are compared; the version bytes after them are read and
    // ignored.
    if (!source.Read(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) return GifResult::NotGif;
    std::uint8_t screen[kScreenDescriptorSize];
    if (!source.Read(screen, sizeof screen)) return GifResult::Truncated;
    if (screen[4] & kColourTableFlag) {
        // The three size bits give 2 << 0 = 2 up to 2 << 7 = 256 entries.
        if (!ReadColourTable(source, 2 << (screen[4] & kTableSizeMask), image.colours))
            return GifResult::Truncated;
    }

    std::uint8_t introducer = 0;
    if (!source.Read(&introducer, 1)) return GifResult::Truncated;
    while (introducer == kExtensionIntroducer) {
        std::uint8_t label = 0, size = 0;
        if (!source.Read(&label, 1) || !source.Read(&size, 1)) return GifResult::Truncated;
        // A first block of size 0 is the extension's terminator already.
        if (size != 0) {
            std::uint8_t block[255];
            if (!source.Read(block, size)) return GifResult::Truncated;
            // The size test keeps block[3] from being read when a short block never filled it.
            if (label == kGraphicControlLabel && size >= 4 && (block[0] & kTransparencyFlag))
                image.transparentIndex = block[3];
            if (!SkipSubBlocks(source)) return GifResult::Truncated;
        }
        if (!source.Read(&introducer, 1)) return GifResult::Truncated;
    }

    std::uint8_t descriptor[9];
    if (!source.Read(descriptor, sizeof descriptor)) return GifResult::Truncated;
    // Sides are stored low byte first: 0x40, 0x01 is 0x0140, or 320.
    image.width = descriptor[4] | descriptor[5] << 8;
    image.height = descriptor[6] | descriptor[7] << 8;
    const std::uint8_t packed = descriptor[8];
    image.interlaced = (packed & kInterlaceFlag) != 0;
    if (packed & kColourTableFlag) {
        image.localColours = true;
        // A local table overwrites the start of the global one in the same array; entries past its
        // end keep the global colours.
        if (!ReadColourTable(source, 2 << (packed & kTableSizeMask), image.colours))
            return GifResult::Truncated;
    }
    std::uint8_t codeSize = 0;
    if (!source.Read(&codeSize, 1)) return GifResult::Truncated;
    if (codeSize < kMinCodeSize || codeSize > kMaxCodeSize) return GifResult::BadCodeSize;
    image.minimumCodeSize = codeSize;

    if (image.width < 1 || image.width > kMaxImageSide || image.height < 1 || image.height > kMaxImageSide ||
        std::size_t(image.width) * std::size_t(image.height) > limits.maxPixels)
        return GifResult::BadSize;
    image.stride = RoundUp4(image.width);
    const std::size_t total = std::size_t(image.stride) * std::size_t(image.height);
    try {
        image.pixels.assign(total, 0);
        if (image.HasTransparency()) image.opaque.assign(total, 0);
    } catch (const std::bad_alloc&) {
        // Both buffers are emptied, because a caller can tell from empty pixels that the picture
        // never got going.
        image.pixels = {};
        image.opaque = {};
        return GifResult::BadSize;
    }
    if (progress) {
        const std::uint8_t fill = progress->OnStart(image);
        // A fill of 0 needs no pass, as assign has already written zeros.
        if (fill) std::fill(image.pixels.begin(), image.pixels.end(), fill);
    }
    return DecodeLzw(source, image, progress);
}

}  // namespace web::image
