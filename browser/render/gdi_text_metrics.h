// Text measured and drawn with the device's fonts: one font per style, made on first use and
// kept until the device or the appearance settings change.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "text_metrics.h"

class CGdiTextMetrics final : public web::render::TextMetrics {
public:
    CGdiTextMetrics() = default;
    ~CGdiTextMetrics() override;
    CGdiTextMetrics(const CGdiTextMetrics&) = delete;
    CGdiTextMetrics& operator=(const CGdiTextMetrics&) = delete;

    // Faces and base point sizes of proportional and fixed-pitch text.
    void SetFaces(const std::string& standardFace, int standardSize, const std::string& fixedFace,
                  int fixedSize);
    // Later measurements use this context; fonts are made again when its resolution differs.
    void SetDC(HDC dc);
    // Puts the style's font into the context; the context's own font comes back with Release.
    void Select(const web::render::HtmlFont& font);
    void Release();
    int StandardPointSize() const { return m_standardSize; }

    web::render::HtmlFontMetrics Metrics(const web::render::HtmlFont& font) override;
    int Width(const web::render::HtmlFont& font, std::string_view text) override;

private:
    struct Entry {
        web::render::HtmlFont font;
        HFONT handle;
        web::render::HtmlFontMetrics metrics;
        int overhang;
        // The advance of every character, when adding them up gives what the device measures.
        std::array<int, 256> advances{};
        bool advancesRead = false;
        bool advancesAdd = false;
    };
    Entry& Find(const web::render::HtmlFont& font);
    void ReadAdvances(Entry& entry);
    void Clear();

    std::string m_standardFace = "Times New Roman", m_fixedFace = "Courier New";
    int m_standardSize = 12, m_fixedSize = 10;
    HDC m_dc = nullptr;
    int m_dpi = 0;
    HGDIOBJ m_savedFont = nullptr;
    HFONT m_selected = nullptr;
    std::vector<Entry> m_fonts;
};
