// Cost of filling the page-source view a character at a time, as the source window does, for a
// 4 MB page of ordinary lines and for one whose text has no line end at all.
#include <benchmark/benchmark.h>

#include <string>

#include "text_view_model.h"

namespace {

constexpr std::size_t kPageBytes = 4u << 20;
constexpr int kFillWrapColumns = 32000;

std::string Page(bool oneLine) {
    std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    const std::string line = "<p>Some text of the page, with a <a href=\"x.html\">link</a> in it.</p>";
    while (page.size() < kPageBytes) page += oneLine ? line : line + "\r\n";
    return page;
}

void FillByCharacter(benchmark::State& state) {
    const std::string page = Page(state.range(0) != 0);
    for (auto _ : state) {
        CTextViewModel model;
        model.SetWrapColumns(kFillWrapColumns);
        for (char c : page) model.Write(std::string_view(&c, 1));
        model.Write("\r\n");
        benchmark::DoNotOptimize(model.Rows().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(FillByCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
