// The page fonts and colours in force, read through the appearance settings' own functions, so
// that the page and the Appearance page always agree on what a stored value means.
#include "html_renderer.h"
#include "shell/appearance_settings.h"

namespace {

// A value that is no colour (a stored -1, or a table not yet given its system colours) leaves
// the renderer's default.
COLORREF ColourOr(COLORREF colour, COLORREF fallback) {
    return colour <= 0xFFFFFF ? colour : fallback;
}

}  // namespace

HtmlAppearance ReadHtmlAppearance() {
    HtmlAppearance look;
    look.standardFace = GetAppearanceFace(kStandardText);
    look.standardSize = GetAppearanceSize(kStandardText);
    look.fixedFace = GetAppearanceFace(kFixedSpaceText);
    look.fixedSize = GetAppearanceSize(kFixedSpaceText);
    look.text = ColourOr(GetAppearanceColor(kStandardText), ::GetSysColor(COLOR_BTNTEXT));
    look.link = ColourOr(GetAppearanceColor(kAnchorColor), look.link);
    look.visited = ColourOr(GetAppearanceColor(kVisitedAnchorColor), look.visited);
    look.active = ColourOr(GetAppearanceColor(kActiveAnchorColor), look.active);
    look.background = ColourOr(GetAppearanceColor(kBackgroundColor), ::GetSysColor(COLOR_BTNFACE));
    look.inlineImages = GetDisplayInlineImages();
    return look;
}
