// Decodes the first image of a GIF file into colour indices while its bytes are still arriving.
// The bytes come through a source that may block until more data is there; the decoder reports
// each finished row so that a viewer can paint the picture as it grows. Only the first image is
// read: animation, the logical screen and the image position are not used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace web::image {

// Every image side must lie in 1..kMaxImageSide; anything else is a failed image.
inline constexpr int kMaxImageSide = 32767;
// No picture of more pixels than this is decoded or shown: a header of a few bytes could claim one
// that takes gigabytes. It bounds the area and not the side, so long thin pictures of any allowed
// side still show.
inline constexpr std::size_t kMaxImagePixels = std::size_t(8192) * 8192;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using ColourTable = std::array<Rgb, 256>;

// Where the file's bytes come from. Read fills all n bytes and returns true, or returns false
// when the data ended (or the wait was given up) before n bytes were there.
class GifByteSource {
public:
    virtual bool Read(std::uint8_t* out, std::size_t n) = 0;

protected:
    ~GifByteSource() = default;
};

// A source over bytes that are all present.
class GifMemorySource final : public GifByteSource {
public:
    explicit GifMemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool Read(std::uint8_t* out, std::size_t n) override;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

enum class GifResult {
    Complete,     // the end code, or every row decoded
    NotGif,       // no "GIF" signature
    BadCodeSize,  // an LZW minimum code size outside 2..9
    BadSize,      // a side outside 1..kMaxImageSide, too many pixels, or no memory for them
    Truncated,    // the data ended first; the rows so far stay
    Corrupt,      // a code out of range; the rows so far stay
};

// What is known of the picture once its descriptor is read. Pixels are colour indices, one byte
// each, in rows of `stride` bytes (the width rounded up to 4, as a device-independent bitmap
// wants). With a transparent index, `opaque` holds one byte per pixel in the same layout: 1 where
// the pixel is drawn, 0 where the page shows through.
struct GifImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    bool interlaced = false;
    bool localColours = false;
    int minimumCodeSize = 0;
    int transparentIndex = -1;
    ColourTable colours{};
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> opaque;

    bool HasTransparency() const { return transparentIndex >= 0; }
};

// Told about the decode as it goes, on the decoding thread.
class GifProgress {
public:
    // The descriptor is read and the buffers exist; returns the index that fills the picture
    // until its rows arrive.
    virtual std::uint8_t OnStart(const GifImage& image) = 0;
    // Row `row` is complete (and, in an interlaced pass, copied down over the rows below it up to
    // but excluding `coveredTo`). `pass` is 0 for a plain image, else the interlace pass 0..3.
    virtual void OnRow(const GifImage& image, int row, int coveredTo, int pass) = 0;

protected:
    ~GifProgress() = default;
};

// Upper bound on width x height, checked before any pixel buffer is made.
struct GifLimits {
    std::size_t maxPixels = kMaxImagePixels;
};

GifResult DecodeGif(GifByteSource& source, GifImage& image, GifProgress* progress = nullptr,
                    const GifLimits& limits = {});

}  // namespace web::image
