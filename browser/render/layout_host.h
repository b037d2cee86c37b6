// What the layout needs from the renderer around it: URLs, the visited list, and the inline
// images and form controls, which are windows and transfers the layout does not own. The
// defaults suit a page with no images, controls or history.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "html_tokenizer.h"

namespace web::render {

struct HtmlBox {
    int width = 0;
    int height = 0;
};

struct HtmlControlBox {
    int width = 0;
    int height = 0;
    int advance = 0;  // how far x moves past the control
};

class HtmlLayoutHost {
public:
    virtual ~HtmlLayoutHost() = default;
    // The absolute URL for a link, image or action text, or nothing when it does not resolve.
    virtual std::optional<std::string> ResolveUrl(std::string_view text) { return std::string(text); }
    // Makes `text` the base of later relative URLs when it is a valid absolute URL.
    virtual void SetBaseUrl(std::string_view /*text*/) {}
    virtual bool IsVisited(const std::string& /*url*/) { return false; }
    virtual void OnTitle(std::string_view /*title*/) {}
    // The layout has reached this offset of the page's bytes (for the progress shown).
    virtual void OnProgress(std::size_t /*offset*/) {}
    virtual void OnBackground(const std::string& /*url*/) {}
    // Starts image `index`, or finds it again on a relayout; its size when that is known.
    virtual std::optional<HtmlBox> OpenImage(int /*index*/, const std::string& /*url*/, int /*width*/,
                                             int /*height*/) {
        return std::nullopt;
    }
    virtual std::optional<HtmlBox> ImageSize(int /*index*/) { return std::nullopt; }
    // Creates the control of `tag` in `slot`, or finds it again; nothing when it shows none.
    virtual std::optional<HtmlControlBox> OpenControl(int /*slot*/, int /*form*/, const HtmlTag& /*tag*/) {
        return std::nullopt;
    }
    virtual void AddOption(int /*selectSlot*/, const HtmlTag& /*tag*/) {}
    virtual void CloseSelect(int /*selectSlot*/) {}
    // The control's size now, after a SELECT received its options.
    virtual std::optional<HtmlControlBox> ControlBox(int /*slot*/) { return std::nullopt; }
};

}  // namespace web::render
