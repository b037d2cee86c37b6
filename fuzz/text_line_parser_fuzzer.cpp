// Page sources come from servers. Lines go through one parser in turn, as in the view; every run
// must lie within the line's buffer, in column order, with attributes the palette has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "text_line_parser.h"
#include "text_view_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned options = data[0] & 3;
    const std::size_t bufferSize = 1 + data[1] % 64;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    // The whole text through the view's model too: wrapping, selection and Find stay in bounds.
    CTextViewModel model(options);
    model.SetWrapColumns(data[1] % 48);
    model.Write(rest);
    std::size_t shown = 0;
    for (std::size_t row = 0; row < model.Rows().size(); ++row) {
        if (model.RowText(row).size() > model.WidestRow()) std::abort();
        shown += model.RowText(row).size() + 2;
    }
    model.SelectAll();
    if (model.SelectedText().size() > shown) std::abort();
    model.InvertSelection();
    const std::string wanted(rest.substr(0, 2));
    for (int i = 0; i < 3 && model.FindNext(wanted, {i != 1, i == 2, i == 1}); ++i) {
    }
    CTextLineParser parser;
    CColorRunArray runs;
    CLineRunStore store;
    std::vector<char> buffer(bufferSize);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        parser.Setup(buffer, &runs, options);
        parser.Parse(line);
        if (parser.Text().size() > bufferSize - 1) std::abort();
        std::uint32_t previous = 0;
        for (std::size_t i = 0; i < runs.RunCount(); ++i) {
            const auto run = runs.RunAt(i);
            if (run.column >= bufferSize - 1 || (i > 0 && run.column <= previous)) std::abort();
            if (run.foreground < 0 || run.foreground > 15 || run.background < 0 || run.background > 7)
                std::abort();
            previous = run.column;
        }
        store.Append(runs);
    }
    return 0;
}
