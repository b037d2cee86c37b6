// The GIF reader on a large picture, beside netpbm's giftopnm reading the same file (its time
// includes starting the program and writing its output to /dev/null).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif_decoder.h"
#include "image_scale.h"

namespace {

constexpr int kSide = 2048;

// A photograph-like picture of many colours, made into a GIF by pamtogif once per run.
const std::string& LargeGifPath() {
    static const std::string path = [] {
        const std::string ppm = "/tmp/gif_bench_" + std::to_string(::getpid()) + ".ppm";
        const std::string gif = "/tmp/gif_bench_" + std::to_string(::getpid()) + ".gif";
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kSide << ' ' << kSide << "\n255\n";
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int c = ((x / 7) * 31 + (y / 5) * 17 + (x ^ y) % 3) % 256;
                out.put(char(c)).put(char((c * 3) & 0xE0)).put(char(255 - c));
            }
        out.close();
        if (std::system(("pamtogif " + ppm + " > " + gif + " 2>/dev/null").c_str()) != 0) std::abort();
        std::remove(ppm.c_str());
        std::atexit([] { std::remove(LargeGifPath().c_str()); });
        return gif;
    }();
    return path;
}

std::vector<std::uint8_t> LargeGif() {
    std::ifstream in(LargeGifPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeLargeGif(benchmark::State& state) {
    const auto bytes = LargeGif();
    for (auto _ : state) {
        web::image::GifMemorySource source(bytes);
        web::image::GifImage image;
        if (web::image::DecodeGif(source, image) != web::image::GifResult::Complete)
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_DecodeLargeGif)->Unit(benchmark::kMillisecond);

void BM_GiftopnmLargeGif(benchmark::State& state) {
    const std::string command = "giftopnm " + LargeGifPath() + " > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("giftopnm");
}
BENCHMARK(BM_GiftopnmLargeGif)->Unit(benchmark::kMillisecond)->UseRealTime();

// Progressive painting of a 1024 x 1024 picture shown at 1.5 times its size, published every 8
// decoded rows: moving only the display rows of the new source rows (arg 1) against rescaling
// the whole picture at each step (arg 0).
void BM_ProgressivePublish(benchmark::State& state) {
    const web::image::ImageSize from{1024, 1024}, to{1536, 1536};
    const int fromStride = web::image::RowStride(from.width), toStride = web::image::RowStride(to.width);
    std::vector<std::uint8_t> source(std::size_t(fromStride) * std::size_t(from.height), 7);
    std::vector<std::uint8_t> shown(std::size_t(toStride) * std::size_t(to.height));
    constexpr int kRowsPerPaint = 8;
    const bool newRowsOnly = state.range(0) != 0;
    for (auto _ : state) {
        for (int top = 0; top < from.height; top += kRowsPerPaint) {
            if (newRowsOnly) {
                const auto rows = web::image::ScaledRowsOf(top, top + kRowsPerPaint, from, to);
                web::image::ScalePixelRows(source, from, fromStride, shown, to, toStride, rows.first,
                                           rows.end);
            } else {
                web::image::ScalePixels(source, from, fromStride, shown, to, toStride);
            }
        }
        benchmark::DoNotOptimize(shown.data());
    }
}
BENCHMARK(BM_ProgressivePublish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
