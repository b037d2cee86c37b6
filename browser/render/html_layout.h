// One forward pass from tokens to positioned display items: fonts and word wrapping, lines and
// their alignment, paragraphs, headings, lists, rules, images, floats, tables and the places of
// form controls. A line is finished, aligned and given its final heights when a break occurs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "display_list.h"
#include "html_tokenizer.h"
#include "layout_host.h"
#include "text_metrics.h"

namespace web::render {

inline constexpr int kMaxAnchors = 4096;
inline constexpr int kMaxControls = 4096;
inline constexpr int kMaxInlineObjects = 4096;
inline constexpr int kMaxForms = 1024;
inline constexpr int kMaxTables = 64;
inline constexpr int kMaxListDepth = 31;

struct HtmlLayoutSettings {
    int clientWidth = 640;
    int clientHeight = 480;
    // The pixel height of a 12-point font: page margin, list step and paragraph space.
    int baseIndent = 16;
    bool plainText = false;
    bool inlineImages = true;
    bool pageIsFileUrl = false;
    // Shown before a searchable index's field that gives no PROMPT.
    std::string indexPrompt = "Searchable Index:";
    // 16.16 screen-to-printer factors; 1.0 on the screen.
    int printScaleX = 0x10000;
    int printScaleY = 0x10000;
};

enum class LineAlign : int { Left = 64, Right = 128, Center = 256 };

class HtmlLayout final : private HtmlTokenSink {
public:
    HtmlLayout(const HtmlLayoutSettings& settings, TextMetrics& metrics, HtmlLayoutHost& host);

    // Empties the display list and starts again from the first byte, as after a resize.
    void Reset(const HtmlLayoutSettings& settings);
    // Lays out whatever of `data` (all bytes received so far) was not laid out yet.
    void Feed(std::span<const std::uint8_t> data, bool complete);

    bool Complete() const { return m_complete; }
    bool WaitingForImage() const { return m_tokenizer.Waiting(); }
    int DocumentHeight() const;
    int LineHeight() const { return m_style.lineHeight; }
    // Items from here on belong to the line still being built and are not painted yet.
    std::size_t PaintableEnd() const;

    const std::vector<HtmlDisplayItem>& Items() const { return m_items; }
    const std::vector<HtmlAnchor>& Anchors() const { return m_anchors; }
    const std::vector<HtmlImageInfo>& Images() const { return m_images; }
    const std::vector<HtmlFormInfo>& Forms() const { return m_forms; }
    const HtmlPageColors& Colors() const { return m_colors; }
    const std::string& Title() const { return m_title; }
    std::size_t Cursor() const { return m_tokenizer.Cursor(); }

private:
    struct StyleFont {
        HtmlFont font;
        int lineHeight = 0;
        int charWidth = 0;
        int ascent = 0;
        int spaceWidth = 0;
    };
    struct ListLevel {
        TagId id;
        int counter;
        int indent;
    };
    struct TableRecord {
        int width, border, spacing, padding;
    };

    // Token events.
    void BeginRun(std::size_t offset) override;
    void WrapCheck(std::size_t offset) override;
    void EndRun(std::size_t offset) override;
    void EmitRun();
    void AddSpace() override;
    void AddChar(std::uint8_t code) override;
    void Tab() override;
    void LineEnds(int count) override;
    TagOutcome Tag(const HtmlTag& tag) override;
    void Title(std::string_view title) override;
    void Progress(std::size_t offset) override { m_host.OnProgress(offset); }

    void ResetState();
    void KeepWithinPage();
    void UpdateStyle();
    int RightLimit() const { return m_settings.clientWidth - m_rightMargin; }
    int ScaleX(int v) const {
        return static_cast<int>((static_cast<std::int64_t>(v) * m_settings.printScaleX) >> 16);
    }
    int ScaleY(int v) const {
        return static_cast<int>((static_cast<std::int64_t>(v) * m_settings.printScaleY) >> 16);
    }
    int Measure(std::size_t from, std::size_t to);
    void Grow(int height);
    int AppendItem(HtmlDisplayItem item);
    HtmlDisplayItem NewItem(ItemKind kind) const;
    int AddAnchor(std::string href, std::string name);
    std::optional<std::string> ResolveInline(const std::string& text);

    void FinishLine();
    void EndLine();
    void ParagraphSpace();
    void LineBreak();
    void BlockBreak();
    void ListBreak();
    void CloseImplicitList();
    void PushList(TagId id, int counter);
    int InnermostIndent() const;

    void OnHeading(const HtmlTag& tag);
    void OnFontTag(const HtmlTag& tag);
    void OnAnchor(const HtmlTag& tag);
    void OnBody(const HtmlTag& tag);
    void OnList(const HtmlTag& tag);
    void OnListItem(const HtmlTag& tag);
    void OnRule(const HtmlTag& tag);
    void OnTable(const HtmlTag& tag);
    // `buttonSlot` is the control slot of an image button, else -1.
    TagOutcome OnImage(const HtmlTag& tag, int buttonSlot = -1);
    void OnForm(const HtmlTag& tag);
    TagOutcome OnControl(const HtmlTag& tag);
    void PlaceImage(int index, HtmlBox box);
    void PlaceFloat(int index);
    void PlaceControl(int slot, HtmlControlBox box);
    void CloseSelect();

    HtmlLayoutSettings m_settings;
    TextMetrics& m_metrics;
    HtmlLayoutHost& m_host;
    HtmlTokenizer m_tokenizer;
    std::string_view m_text;
    bool m_complete = false;

    std::vector<HtmlDisplayItem> m_items;
    std::vector<HtmlAnchor> m_anchors;
    std::vector<HtmlImageInfo> m_images;
    std::vector<HtmlFormInfo> m_forms;
    std::vector<ListLevel> m_lists;
    std::vector<TableRecord> m_tables;
    HtmlPageColors m_colors;
    std::string m_title;
    bool m_hasTitle = false;
    bool m_baseSeen = false;
    bool m_backgroundSeen = false;

    StyleFont m_style;
    // Link state of the style: the anchor of the open A, and whether an item used it yet.
    bool m_link = false;
    int m_linkAnchor = 0;
    bool m_linkUsed = false;

    // Pending text run.
    std::size_t m_runStart = 0;
    std::size_t m_fitEnd = 0;
    int m_runX = 0;
    int m_fitWidth = 0;
    // Pieces measured on their own since the run was last measured whole.
    int m_pieces = 0;
    bool m_fitExact = true;

    int m_x = 0, m_lineTop = 0, m_contentBottom = 0, m_lineStartY = 0, m_baseline = 0;
    int m_leftMargin = 0, m_rightMargin = 0, m_leftFloatMargin = 0, m_rightFloatMargin = 0;
    int m_leftFloatStart = 0, m_rightFloatStart = 0, m_leftFloatBottom = 0, m_rightFloatBottom = 0;
    LineAlign m_paragraphAlign = LineAlign::Left, m_defaultAlign = LineAlign::Left,
              m_lineAlign = LineAlign::Left;
    int m_centerDepth = 0;
    int m_firstItem = -1;
    bool m_paragraph = false;
    int m_bold = 0, m_italic = 0, m_fixed = 0, m_underline = 0, m_strike = 0;
    std::uint8_t m_sizeByte = 10;
    int m_sizeNumber = 3, m_previousSize = 3, m_baseFontSize = 3;
    int m_ignoredLists = 0;
    bool m_inForm = false;
    int m_formsSeen = 0;
    int m_controlCount = 0;
    int m_openSelect = -1;
    int m_waitingImage = -1;
    int m_pendingLineEnds = 0;
};

}  // namespace web::render
