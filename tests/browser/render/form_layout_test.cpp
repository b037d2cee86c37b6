// Where the layout puts form controls: a list that grew with its options, an image button, and
// a searchable index on a line of its own. The fixed-width test font is 8 pixels a character.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "html_layout.h"
#include "render_test_kit.h"

namespace web::render::test {
namespace {

// Controls open small; a SELECT reports its grown size once its options are in.
class ControlHost final : public HtmlLayoutHost {
public:
    std::map<int, HtmlControlBox> grown;
    std::optional<HtmlControlBox> OpenControl(int, int, const HtmlTag& tag) override {
        // Hidden fields and image buttons show no window.
        const std::string* type = tag.Value("TYPE");
        if (tag.id == TagId::Input && type && (*type == "image" || *type == "hidden")) return std::nullopt;
        return HtmlControlBox{5, 5, 9};
    }
    std::optional<HtmlControlBox> ControlBox(int slot) override {
        const auto it = grown.find(slot);
        if (it == grown.end()) return std::nullopt;
        return it->second;
    }
    std::optional<HtmlBox> OpenImage(int, const std::string&, int width, int height) override {
        return HtmlBox{width, height};
    }
};

const HtmlDisplayItem* FindItem(const HtmlLayout& layout, ItemKind kind, int index = -1) {
    for (const auto& item : layout.Items())
        if (item.kind == kind && (index < 0 || item.index == index)) return &item;
    return nullptr;
}

const HtmlDisplayItem* TextItem(const HtmlLayout& layout, std::string_view page, std::string_view text) {
    for (const auto& item : layout.Items()) {
        if (item.kind == ItemKind::Text &&
            page.substr(static_cast<std::size_t>(item.offset), static_cast<std::size_t>(item.length)) == text)
            return &item;
    }
    return nullptr;
}

TEST(FormLayout, TextAfterAListFollowsItsGrownSize) {
    const std::string page = "<form>A<select name=s><option>one<option>two</select>B</form>";
    FixedMetrics metrics;
    ControlHost host;
    host.grown[0] = HtmlControlBox{120, 22, 124};
    HtmlLayout layout({}, metrics, host);
    layout.Feed(Bytes(page), true);
    const auto* control = FindItem(layout, ItemKind::Control, 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->width, 120);
    EXPECT_EQ(control->height, 22);
    const auto* after = TextItem(layout, page, "B");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->x, control->x + 124);
    // One item for the control: the first placement is replaced, not kept beside the second.
    int controls = 0;
    for (const auto& item : layout.Items()) controls += item.kind == ItemKind::Control;
    EXPECT_EQ(controls, 1);
}

TEST(FormLayout, AnImageButtonIsAnImageThatNamesItsControl) {
    const std::string page =
        "<form><input type=hidden name=h><input type=image name=go src=b.gif width=40 height=30 "
        "align=left></form>"
        "<input type=image src=c.gif width=9 height=9>";
    FixedMetrics metrics;
    ControlHost host;
    HtmlLayout layout({}, metrics, host);
    layout.Feed(Bytes(page), true);
    ASSERT_EQ(layout.Images().size(), 1u);  // outside a form an image INPUT is nothing
    const auto& image = layout.Images()[0];
    EXPECT_TRUE(image.imageButton);
    EXPECT_EQ(image.controlSlot, 1);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.align, ImageAlign::Bottom);  // image buttons do not float
    EXPECT_NE(FindItem(layout, ItemKind::Image), nullptr);
    EXPECT_EQ(FindItem(layout, ItemKind::Control), nullptr);
}

TEST(FormLayout, ASearchableIndexStandsOnALineOfItsOwnAfterItsPrompt) {
    const struct {
        std::string page;
        std::string prompt;
    } cases[] = {
        {"before<isindex>after", "Searchable Index:"},
        {"before<isindex prompt=\"Look &amp; find:\">after", "Look & find:"},
    };
    for (const auto& c : cases) {
        FixedMetrics metrics;
        ControlHost host;
        HtmlLayout layout({}, metrics, host);
        layout.Feed(Bytes(c.page), true);
        const auto* before = TextItem(layout, c.page, "before");
        const auto* field = FindItem(layout, ItemKind::Control, 0);
        const auto* after = TextItem(layout, c.page, "after");
        ASSERT_TRUE(before && field && after) << c.page;
        std::string prompt;
        int left = -1;
        for (const auto& item : layout.Items()) {
            if (item.kind != ItemKind::Char) continue;
            if (left < 0) left = item.x;
            prompt += static_cast<char>(item.length);
            EXPECT_GT(item.y, before->y + before->height) << c.page;
        }
        EXPECT_EQ(prompt, c.prompt);
        EXPECT_EQ(left, before->x) << c.page;
        // The field follows its prompt and a space, on the prompt's line.
        EXPECT_EQ(field->x, before->x + FixedMetrics::kWidth * static_cast<int>(c.prompt.size() + 1))
            << c.page;
        EXPECT_GT(field->y, before->y + before->height) << c.page;
        EXPECT_GT(after->y, field->y + field->height) << c.page;
        EXPECT_EQ(after->x, before->x) << c.page;
    }
}

}  // namespace
}  // namespace web::render::test
