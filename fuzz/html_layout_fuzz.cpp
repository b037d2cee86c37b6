// Pages come from any server. Whatever the bytes and however they are cut into blocks, the
// tokenizer and layout must not crash, must complete the page once all of it is here, and must
// give the display list they give for the page delivered whole; a relayout starts clean. Hit
// tests, the selection's text and find then work on whatever list came out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "html_layout.h"
#include "html_selection.h"

namespace {

using namespace web::render;

class FuzzMetrics final : public TextMetrics {
public:
    HtmlFontMetrics Metrics(const HtmlFont& font) override {
        return {1 + 16 * font.size / 10, 8 * font.size / 10, 12 * font.size / 10};
    }
    int Width(const HtmlFont& font, std::string_view text) override {
        int width = 0;
        for (const char c : text) width += 1 + (static_cast<unsigned char>(c) % 7) * font.size / 10;
        return width;
    }
};

class FuzzHost final : public HtmlLayoutHost {
public:
    std::optional<HtmlBox> OpenImage(int index, const std::string&, int, int) override {
        return ImageSize(index);
    }
    std::optional<HtmlBox> ImageSize(int index) override { return HtmlBox{index % 50, index % 37}; }
    std::optional<HtmlControlBox> OpenControl(int slot, int, const HtmlTag&) override {
        if (slot % 3 == 0) return std::nullopt;
        return HtmlControlBox{slot % 120, slot % 25, slot % 120 + 4};
    }
    // A list grown with its options: wider and taller than it opened.
    std::optional<HtmlControlBox> ControlBox(int slot) override {
        if (slot % 2 == 0) return std::nullopt;
        return HtmlControlBox{slot % 300, slot % 60, slot % 300 + 4};
    }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    HtmlLayoutSettings settings;
    settings.clientWidth = 40 + data[0] * 3;
    settings.plainText = (data[1] & 0x80) != 0;
    settings.inlineImages = (data[1] & 0x40) == 0;
    const std::size_t block = 1 + (data[1] & 0x3F);
    const unsigned seed = data[2];
    const std::span<const std::uint8_t> page(data + 3, size - 3);

    FuzzMetrics metrics;
    FuzzHost host;
    HtmlLayout whole(settings, metrics, host);
    whole.Feed(page, true);
    Check(whole.Complete());

    HtmlLayout pieces(settings, metrics, host);
    std::size_t received = 0;
    unsigned step = seed;
    while (received < page.size()) {
        step = step * 1103515245u + 12345u;
        received = std::min(page.size(), received + 1 + (step >> 16) % block);
        pieces.Feed(page.first(received), false);
    }
    pieces.Feed(page, true);
    Check(pieces.Complete());
    Check(pieces.Items() == whole.Items());
    Check(pieces.Anchors() == whole.Anchors());
    // A relayout at another width gives what a new layout at that width gives.
    HtmlLayoutSettings narrower = settings;
    narrower.clientWidth = 40 + (seed % 200);
    pieces.Reset(narrower);
    pieces.Feed(page, true);
    HtmlLayout fresh(narrower, metrics, host);
    fresh.Feed(page, true);
    Check(pieces.Complete() && pieces.Items() == fresh.Items());

    for (const auto& item : whole.Items()) {
        if (item.kind != ItemKind::Text) continue;
        Check(item.offset >= 0 && item.length > 0);
        Check(static_cast<std::size_t>(item.offset) + static_cast<std::size_t>(item.length) <= page.size());
    }

    const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
    const auto& items = whole.Items();
    const int band = 60;
    const auto start = HitTestPoint(items, text, metrics, seed % 300, (seed * 7) % 400, true, band);
    const auto end = HitTestPoint(items, text, metrics, 0, whole.DocumentHeight() + 32, true, band);
    if (!items.empty()) Check(start && end);
    HtmlSelection selection;
    if (start && end) selection.Set(*start, *end);
    (void)selection.Text(items, text);
    // A pattern from the page itself: where it is found, the match lies within the items.
    FindQuery query{std::string(text.substr(seed % (text.size() + 1), 1 + seed % 4)), (seed & 1) != 0,
                    (seed & 2) != 0, (seed & 4) != 0};
    std::optional<TextPosition> previous;
    for (int round = 0; round < 3; ++round) {
        const auto match = FindInItems(items, text, query, previous);
        if (!match) break;
        Check(match->start.item >= 0 && static_cast<std::size_t>(match->end.item) < items.size());
        previous = match->start;
        if (IsTextual(items[static_cast<std::size_t>(match->start.item)]))
            (void)WordAround(items, text, match->start);
    }
    return 0;
}
