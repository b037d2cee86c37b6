// What one cache lookup costs: every locked operation walks and checks the whole index, then
// finds the URL. Also the header scan of a reply that arrives in small pieces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cache_index.h"
#include "http_message.h"
#include "url.h"

namespace {

std::vector<std::uint8_t> IndexOf(int records) {
    std::vector<std::uint8_t> view(cache_index::kMinFileSize + static_cast<std::size_t>(records) * 128);
    cache_index::Reset(view);
    std::size_t at = cache_index::kRecordsOffset;
    for (int n = 0; n < records; ++n) {
        const std::string url = "http://www.example.com/pages/" + std::to_string(n) + ".html";
        at += cache_index::WriteRecord(view, at, {n, 4096, n, 0, url, "text/html"});
    }
    cache_index::SetCount(view, records);
    return view;
}

void BM_WalkAndFind(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const auto view = IndexOf(records);
    const CUrl last(("http://www.example.com/pages/" + std::to_string(records - 1) + ".html").c_str());
    for (auto _ : state) {
        const auto walked = cache_index::Walk(view);
        benchmark::DoNotOptimize(cache_index::Find(*walked, last));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * records);
}
BENCHMARK(BM_WalkAndFind)->Arg(100)->Arg(1000)->Arg(5000);

void BM_HeaderScanInPieces(benchmark::State& state) {
    // Short lines, or one long line: both must cost the same per byte.
    std::string reply = "HTTP/1.0 200 OK\r\n";
    if (state.range(1) != 0) {
        reply += "X-Long: " + std::string(60000, 'a') + "\r\n";
    } else {
        while (reply.size() < 60000) reply += "X-Filler: " + std::string(80, 'a') + "\r\n";
    }
    reply += "\r\n";
    const auto piece = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        CHttpHeaderScanner scanner;
        for (std::size_t n = piece; scanner.Scan(std::string_view(reply).substr(
                                        0, std::min(n, reply.size()))) == HeaderScan::NeedMore;
             n += piece) {
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_HeaderScanInPieces)->Args({1, 0})->Args({1, 1})->Args({1024, 0});

}  // namespace

BENCHMARK_MAIN();
