// What a session costs in memory operations: reading a full-size file, writing items, writing
// the file back.
#include <benchmark/benchmark.h>

#include <vector>

#include "session_image.h"

namespace {

// Puts the items under the ids 3, 6, 9 and so on up to three times the count, which leaves two
// unused ids beside each used one for BM_PutIntoSession to hit.
std::vector<std::uint8_t> TypicalFile(int items, std::size_t item_size) {
    lksf::SessionImage image;
    const std::vector<std::uint8_t> data(item_size, 0x55);
    for (int id = 1; id <= items; ++id)
        image.Put(id * 3, static_cast<std::uint32_t>(data.size()), data.data());
    return image.Serialize();
}

void BM_ParseFullFile(benchmark::State& state) {
    // Each item's share is the size limit less 256 bytes, divided by the item count, with 4 bytes
    // taken off, so item count times (item size + 4) stays within kMaxFileSize - 256.
    const auto file =
        TypicalFile(static_cast<int>(state.range(0)), (lksf::kMaxFileSize - 256) / state.range(0) - 4);
    for (auto _ : state) {
        // A new image for each pass, so its construction and destruction are timed as well.
        lksf::SessionImage image;
        bool rewrite = false;
        benchmark::DoNotOptimize(lksf::SessionImage::Parse(file, image, rewrite));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseFullFile)->Arg(16)->Arg(512);

void BM_PutIntoSession(benchmark::State& state) {
    const auto file = TypicalFile(512, 40);
    lksf::SessionImage image;
    bool rewrite = false;
    lksf::SessionImage::Parse(file, image, rewrite);
    const std::vector<std::uint8_t> value(40, 0x11);
    int id = 0;
    for (auto _ : state) {
        // The ids run 1, 8, 15, 22...; 7 shares no factor with 1536, so 1536 passes name each id
        // from 1 to 1536 once. A third of them are multiples of 3, which the file already holds.
        benchmark::DoNotOptimize(
            image.Put(1 + (id++ * 7) % 1536, static_cast<std::uint32_t>(value.size()), value.data()));
    }
}
BENCHMARK(BM_PutIntoSession);

void BM_SerializeFullSession(benchmark::State& state) {
    const auto file = TypicalFile(512, 56);
    lksf::SessionImage image;
    bool rewrite = false;
    lksf::SessionImage::Parse(file, image, rewrite);
    for (auto _ : state) benchmark::DoNotOptimize(image.Serialize());
}
BENCHMARK(BM_SerializeFullSession);

}  // namespace

BENCHMARK_MAIN();
