/*
 * Measures text with device fonts, creating a font the first time a style is asked for and finding
 * it by style afterwards. Select, Metrics and Width all go through Find; Width then adds up
 * advances read once per font, or asks the device when the sum does not match. SetFaces and SetDC
 * change what the fonts are made from. Wherever fonts are deleted, Release runs first, because a
 * font still selected into a context cannot be deleted.
 */
#include "gdi_text_metrics.h"

#include <algorithm>

#include "display_list.h"

namespace {
constexpr int kBoldWeight = 700, kNormalWeight = 400;
constexpr int kPointsPerInch = 72;
}  // namespace

using web::render::HtmlFont;
using web::render::HtmlFontMetrics;
namespace item_flag = web::render::item_flag;

CGdiTextMetrics::~CGdiTextMetrics() {
    Release();
    Clear();
}

void CGdiTextMetrics::Clear() {
    for (auto& entry : m_fonts) ::DeleteObject(entry.handle);
    m_fonts.clear();
}

void CGdiTextMetrics::SetFaces(const std::string& standardFace, int standardSize,
                               const std::string& fixedFace, int fixedSize) {
    Release();
    Clear();
    m_standardFace = standardFace;
    m_standardSize = standardSize > 0 ? standardSize : 12;
    m_fixedFace = fixedFace;
    m_fixedSize = fixedSize > 0 ? fixedSize : 10;
}

void CGdiTextMetrics::SetDC(HDC dc) {
    if (dc == m_dc) return;
    Release();
    m_dc = dc;
    // Without a context the resolution counts as 0, so detaching drops fonts made for a real
    // device, and fonts made while detached, whose metrics are zero, are dropped when a device
    // arrives.
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dpi != m_dpi) {
        Clear();
        m_dpi = dpi;
    }
}

void CGdiTextMetrics::Release() {
    if (m_dc && m_savedFont) ::SelectObject(m_dc, m_savedFont);
    m_savedFont = nullptr;
    m_selected = nullptr;
}

// The reference stays good only until another style is added, since push_back can move the
// entries.
CGdiTextMetrics::Entry& CGdiTextMetrics::Find(const HtmlFont& font) {
    for (auto& entry : m_fonts)
        if (entry.font == font) return entry;
    const bool fixed = (font.bits & item_flag::kFixed) != 0;
    const int points10 = font.size * (fixed ? m_fixedSize : m_standardSize);  // tenths of points
    // The height is negative to ask for a character height rather than a cell height. Size 10 with
    // base 12 gives 120 tenths of a point, at 96 dpi MulDiv(120, 96, 720) = 16, so -16.
    const int height = -std::max(1, ::MulDiv(points10, m_dpi > 0 ? m_dpi : 96, kPointsPerInch * 10));
    HFONT handle = ::CreateFontA(
        height, 0, 0, 0, (font.bits & item_flag::kBold) ? kBoldWeight : kNormalWeight,
        (font.bits & item_flag::kItalic) ? TRUE : FALSE, (font.bits & item_flag::kUnderline) ? TRUE : FALSE,
        (font.bits & item_flag::kStrike) ? TRUE : FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_TT_ALWAYS,
        PROOF_QUALITY, fixed ? FIXED_PITCH : DEFAULT_PITCH, (fixed ? m_fixedFace : m_standardFace).c_str());
    Entry entry{font, handle, {}, 0};
    if (m_dc) {
        const HGDIOBJ old = ::SelectObject(m_dc, handle);
        SIZE m{};
        ::GetTextExtentPoint32A(m_dc, "M", 1, &m);
        TEXTMETRICA tm{};
        ::GetTextMetricsA(m_dc, &tm);
        ::SelectObject(m_dc, old);
        entry.metrics = {static_cast<int>(m.cy), static_cast<int>(m.cx), static_cast<int>(tm.tmAscent)};
        entry.overhang = tm.tmOverhang;
    }
    m_fonts.push_back(entry);
    return m_fonts.back();
}

void CGdiTextMetrics::Select(const HtmlFont& font) {
    if (!m_dc) return;
    const Entry& entry = Find(font);
    if (entry.handle == m_selected) return;
    const HGDIOBJ old = ::SelectObject(m_dc, entry.handle);
    // Only the first font replaced is the context's own; later ones come from m_fonts and must not
    // overwrite it.
    if (!m_savedFont) m_savedFont = old;
    m_selected = entry.handle;
}

HtmlFontMetrics CGdiTextMetrics::Metrics(const HtmlFont& font) {
    return Find(font).metrics;
}

// A layout measures every word of a page, and each measurement is a call into the system; the
// advances of a font's 256 characters, read once, give the same widths by adding up. A font
// whose measured text is not the sum of its advances is measured call by call.
void CGdiTextMetrics::ReadAdvances(Entry& entry) {
    // Set before reading, so that a font whose advances cannot be read is not tried again on each
    // word; advancesAdd then stays false and Width asks the device.
    entry.advancesRead = true;
    Select(entry.font);
    INT advances[256] = {};
    if (!::GetCharWidth32A(m_dc, 0, 255, advances)) return;
    std::copy(std::begin(advances), std::end(advances), entry.advances.begin());
    static constexpr char kSample[] =
        "The quick brown fox jumps over the lazy dog; WAVE, 0123456789 &%$@ \xC9\xE9\xFC\xDF";
    const std::string_view sample(kSample, sizeof kSample - 1);
    SIZE size{};
    if (!::GetTextExtentPoint32A(m_dc, sample.data(), static_cast<int>(sample.size()), &size)) return;
    int sum = 0;
    for (const char c : sample) sum += entry.advances[static_cast<unsigned char>(c)];
    entry.advancesAdd = sum == size.cx;
}

int CGdiTextMetrics::Width(const HtmlFont& font, std::string_view text) {
    if (!m_dc || text.empty()) return 0;
    Entry& entry = Find(font);
    if (!entry.advancesRead) ReadAdvances(entry);
    int width = 0;
    if (entry.advancesAdd) {
        for (const char c : text) width += entry.advances[static_cast<unsigned char>(c)];
    } else {
        Select(font);
        SIZE size{};
        ::GetTextExtentPoint32A(m_dc, text.data(), static_cast<int>(text.size()), &size);
        width = static_cast<int>(size.cx);
    }
    return width - entry.overhang;
}
