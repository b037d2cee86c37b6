// GIF files come from any server. Whatever the bytes, the decoder ends without touching memory
// outside its buffers, and a scaled copy and a dithered copy of what it decoded stay in bounds.
#include <cstddef>
#include <cstdint>

#include "gif_decoder.h"
#include "image_scale.h"

namespace {

struct Progress final : web::image::GifProgress {
    std::uint8_t OnStart(const web::image::GifImage& image) override {
        return image.transparentIndex > 0 ? 1 : 0;
    }
    void OnRow(const web::image::GifImage&, int, int, int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace web::image;
    GifMemorySource source({data, size});
    GifImage image;
    Progress progress;
    DecodeGif(source, image, &progress, {.maxPixels = 1 << 20});
    if (image.pixels.empty()) return 0;
    const ImageSize natural{image.width, image.height};
    const ImageSize shown = DisplaySize(natural, size % 97, (size / 97) % 89);
    if (std::size_t(shown.width) * std::size_t(shown.height) > (1 << 20)) return 0;
    std::vector<std::uint8_t> scaled(std::size_t(RowStride(shown.width)) * std::size_t(shown.height));
    ScalePixels(image.pixels, natural, image.stride, scaled, shown, RowStride(shown.width));
    CubeDitherer ditherer(image.width);
    std::vector<std::uint8_t> out(std::size_t(image.width));
    for (int y = 0; y < image.height; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(image.stride);
        ditherer.DitherRow(&image.pixels[at], image.colours, image.transparentIndex,
                           image.opaque.empty() ? nullptr : &image.opaque[at], out.data(),
                           y + 1 == image.height);
    }
    return 0;
}
