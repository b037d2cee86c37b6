// The page fonts and colours as the appearance settings keep them: one value per item in the
// section "Appearance", face, size and colour joined by commas; an empty part is the default.
#include <cstdlib>

#include "html_renderer.h"
#include "shell/base_app.h"

namespace {

constexpr const char* kSection = "Appearance";

struct ItemValue {
    std::string face;
    int size = -1;
    long long colour = -1;
};

ItemValue ReadItem(CBaseApp* app, const char* name) {
    ItemValue item;
    if (!app) return item;
    const std::string text = app->GetProfileString(kSection, name, ",-1,-1");
    const size_t first = text.find(',');
    item.face = text.substr(0, first);
    if (first == std::string::npos) return ItemValue{};
    const size_t second = text.find(',', first + 1);
    const std::string size =
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (!size.empty()) item.size = std::atoi(size.c_str());
    if (second != std::string::npos && second + 1 < text.size())
        item.colour = std::strtoll(text.c_str() + second + 1, nullptr, 10);
    return item;
}

COLORREF ColourOr(const ItemValue& item, COLORREF fallback) {
    return item.colour >= 0 && item.colour <= 0xFFFFFF ? static_cast<COLORREF>(item.colour) : fallback;
}

}  // namespace

HtmlAppearance ReadHtmlAppearance() {
    HtmlAppearance look;
    CBaseApp* app = GetBaseApp();
    look.text = ::GetSysColor(COLOR_BTNTEXT);
    look.background = ::GetSysColor(COLOR_BTNFACE);
    const ItemValue standard = ReadItem(app, "Standard Text");
    if (!standard.face.empty()) look.standardFace = standard.face;
    if (standard.size > 0) look.standardSize = standard.size;
    look.text = ColourOr(standard, look.text);
    const ItemValue fixed = ReadItem(app, "Fixed Space Text");
    if (!fixed.face.empty()) look.fixedFace = fixed.face;
    if (fixed.size > 0) look.fixedSize = fixed.size;
    look.link = ColourOr(ReadItem(app, "Anchor Color"), look.link);
    look.visited = ColourOr(ReadItem(app, "Visited Anchor Color"), look.visited);
    look.active = ColourOr(ReadItem(app, "Active Anchor Color"), look.active);
    look.background = ColourOr(ReadItem(app, "Background Color"), look.background);
    look.inlineImages = !app || app->GetProfileInt(kSection, "Display Inline Images", 1) != 0;
    return look;
}
