// Shared pieces of the renderer core's tests: a sink that writes the token events as text, and
// a fixed-width font whose sizes follow from the size byte alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "html_tokenizer.h"
#include "text_metrics.h"

namespace web::render::test {

inline std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every character is 8 pixels wide at the base size, a line 16 pixels high with a 12-pixel
// ascent; sizes scale by the size byte in tenths.
class FixedMetrics final : public TextMetrics {
public:
    static constexpr int kWidth = 8, kHeight = 16, kAscent = 12;
    HtmlFontMetrics Metrics(const HtmlFont& font) override {
        return {kHeight * font.size / 10, kWidth * font.size / 10, kAscent * font.size / 10};
    }
    int Width(const HtmlFont& font, std::string_view text) override {
        return static_cast<int>(text.size()) * (kWidth * font.size / 10);
    }
};

class RecordingSink final : public HtmlTokenSink {
public:
    std::string log;
    std::string_view page;

    void BeginRun(std::size_t offset) override { m_start = offset; }
    void WrapCheck(std::size_t) override {}
    void EndRun(std::size_t offset) override {
        log += "[" + std::string(page.substr(m_start, offset - m_start)) + "]";
    }
    void AddSpace() override { log += "_"; }
    void AddChar(std::uint8_t code) override { log += "&" + std::to_string(code) + ";"; }
    void Tab() override { log += "\\t"; }
    void LineEnds(int count) override { log += "\\n" + std::to_string(count); }
    TagOutcome Tag(const HtmlTag& tag) override {
        log += tag.end ? "</" : "<";
        log += std::to_string(static_cast<int>(tag.id));
        for (const auto& attribute : tag.attributes) log += " " + attribute.name + "=" + attribute.value;
        if (!tag.text.empty()) log += " {" + tag.text + "}";
        log += ">";
        return TagOutcome::Continue;
    }
    void Title(std::string_view title) override { log += "title(" + std::string(title) + ")"; }

private:
    std::size_t m_start = 0;
};

}  // namespace web::render::test
