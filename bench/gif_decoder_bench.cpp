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

}  // namespace

BENCHMARK_MAIN();
