// The tokenizer alone, over any bytes: the events it gives for a page cut into blocks of any
// size must be the events it gives for the page whole, and a page always gets read to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "html_tokenizer.h"

namespace {

using namespace web::render;

// Writes the tokenizer's events into a text log, so that two runs can be compared as strings. The
// input's first two bytes pick the mode and a block size of 1 to 32; one tokenizer reads the page
// whole, another gets growing prefixes of it, and both logs must match. The sink also aborts on
// attribute names, values or titles beyond their limits.
class LogSink final : public HtmlTokenSink {
public:
    std::string log;
    void BeginRun(std::size_t offset) override { Add('b', offset); }
    void WrapCheck(std::size_t offset) override { Add('w', offset); }
    void EndRun(std::size_t offset) override { Add('e', offset); }
    void AddSpace() override { log += '_'; }
    void AddChar(std::uint8_t code) override { Add('c', code); }
    void Tab() override { log += 't'; }
    void LineEnds(int count) override { Add('n', static_cast<std::size_t>(count)); }
    TagOutcome Tag(const HtmlTag& tag) override {
        Add(tag.end ? '/' : '<', static_cast<std::size_t>(tag.id));
        for (const auto& attribute : tag.attributes) {
            // A name may be exactly kAttributeNameMax long, while a value has to stay below its
            // capacity.
            if (attribute.name.empty() || attribute.name.size() > kAttributeNameMax) std::abort();
            if (attribute.value.size() >= kAttributeValueCapacity) std::abort();
            log += attribute.name + '=' + attribute.value + ';';
        }
        log += tag.text;
        return TagOutcome::Continue;
    }
    void Title(std::string_view title) override {
        if (title.size() >= kTitleCapacity) std::abort();
        log += "T" + std::string(title);
    }

private:
    void Add(char kind, std::size_t value) {
        log += kind;
        log += std::to_string(value);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto mode = (data[0] & 1) ? HtmlTokenizer::Mode::PlainText : HtmlTokenizer::Mode::Html;
    const std::size_t block = 1 + (data[1] & 0x1F);
    const std::span<const std::uint8_t> page(data + 2, size - 2);

    LogSink whole;
    HtmlTokenizer one(mode, whole);
    one.Run(page, true);
    if (!one.Finished() || one.Cursor() != page.size()) std::abort();

    LogSink pieces;
    HtmlTokenizer many(mode, pieces);
    // Each call passes the page from its start, not just the new block: with block 4 and a page of
    // 10 bytes the prefixes are 4 and 8, and the call after the loop passes all 10.
    for (std::size_t n = block; n < page.size(); n += block) many.Run(page.first(n), false);
    many.Run(page, true);
    if (!many.Finished() || pieces.log != whole.log) std::abort();
    return 0;
}
