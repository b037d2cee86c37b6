// What laying out a long page costs: marked-up prose with links, whole and in the 1024-byte
// blocks a transfer hands over, and the cost of one long open comment arriving in blocks. Then
// what a hit test costs at the top and at the end of a laid-out page: by what is near the
// point, not by the length of the page.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "html_layout.h"
#include "html_selection.h"

namespace {

using namespace web::render;

class BenchMetrics final : public TextMetrics {
public:
    HtmlFontMetrics Metrics(const HtmlFont& font) override { return {16 * font.size / 10, 8, 12}; }
    int Width(const HtmlFont& font, std::string_view text) override {
        return static_cast<int>(text.size()) * 8 * font.size / 10;
    }
};

std::string Prose(std::size_t bytes) {
    std::string page = "<html><head><title>Prose</title></head><body>";
    int n = 0;
    while (page.size() < bytes) {
        page += "<p>The quick brown fox jumps over the lazy dog, <b>again</b> and <i>again</i>; see ";
        page += "<a href=\"page" + std::to_string(n++) + ".html\">the next part of the story</a> &amp; ";
        page += "read on.\r\n";
    }
    page += "<img src=end.gif></body></html>";
    return page;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void LayOut(benchmark::State& state, std::size_t blockSize) {
    const std::string page = Prose(static_cast<std::size_t>(state.range(0)) << 20);
    BenchMetrics metrics;
    HtmlLayoutHost host;
    for (auto _ : state) {
        HtmlLayout layout({}, metrics, host);
        for (std::size_t n = blockSize; n < page.size() + blockSize; n += blockSize) {
            const std::size_t size = std::min(n, page.size());
            layout.Feed(Bytes(page).first(size), false);
        }
        benchmark::DoNotOptimize(layout.Items().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void BM_LayoutWhole(benchmark::State& state) {
    LayOut(state, std::size_t{1} << 30);
}
BENCHMARK(BM_LayoutWhole)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LayoutInBlocks(benchmark::State& state) {
    LayOut(state, 1024);
}
BENCHMARK(BM_LayoutInBlocks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_OpenCommentInBlocks(benchmark::State& state) {
    std::string page = "<!-- ";
    page.append(static_cast<std::size_t>(state.range(0)) << 10, 'x');
    page += " -->after";
    BenchMetrics metrics;
    HtmlLayoutHost host;
    for (auto _ : state) {
        HtmlLayout layout({}, metrics, host);
        for (std::size_t n = 1024; n < page.size() + 1024; n += 1024)
            layout.Feed(Bytes(page).first(std::min(n, page.size())), false);
        benchmark::DoNotOptimize(layout.Items().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_OpenCommentInBlocks)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Argument: megabytes of prose; the point lies on the first or on the last screen.
void HitTest(benchmark::State& state, bool atEnd) {
    const std::string page = Prose(static_cast<std::size_t>(state.range(0)) << 20);
    BenchMetrics metrics;
    HtmlLayoutHost host;
    HtmlLayout layout({}, metrics, host);
    layout.Feed(Bytes(page), true);
    const int y = atEnd ? layout.DocumentHeight() - 200 : 200;
    for (auto _ : state) {
        const auto hit = HitTestPoint(layout.Items(), page, metrics, 300, y, true, 60);
        benchmark::DoNotOptimize(hit);
    }
}

void BM_HitTestAtTheTop(benchmark::State& state) {
    HitTest(state, false);
}
BENCHMARK(BM_HitTestAtTheTop)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_HitTestAtTheEnd(benchmark::State& state) {
    HitTest(state, true);
}
BENCHMARK(BM_HitTestAtTheEnd)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
