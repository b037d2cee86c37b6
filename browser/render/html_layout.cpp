#include "html_layout.h"

#include <algorithm>
#include <cstdio>

#include "html_layout_values.h"

namespace web::render {

using namespace layout_values;

HtmlLayout::HtmlLayout(const HtmlLayoutSettings& settings, TextMetrics& metrics, HtmlLayoutHost& host)
    : m_settings(settings),
      m_metrics(metrics),
      m_host(host),
      m_tokenizer(settings.plainText ? HtmlTokenizer::Mode::PlainText : HtmlTokenizer::Mode::Html, *this) {
    ResetState();
}

void HtmlLayout::Reset(const HtmlLayoutSettings& settings) {
    m_settings = settings;
    ResetState();
}

void HtmlLayout::ResetState() {
    m_tokenizer.Reset();
    m_complete = false;
    m_items.clear();
    m_anchors.clear();
    m_images.clear();
    m_forms.clear();
    m_lists.clear();
    m_tables.clear();
    m_colors = {};
    m_title.clear();
    m_hasTitle = false;
    m_baseSeen = false;
    m_backgroundSeen = false;
    m_link = false;
    m_linkAnchor = 0;
    m_linkUsed = false;
    const int indent = m_settings.baseIndent;
    m_x = m_leftMargin = m_rightMargin = m_leftFloatMargin = m_rightFloatMargin = indent;
    m_lineTop = m_contentBottom = m_lineStartY = m_baseline = kFirstLineTop;
    m_leftFloatStart = m_rightFloatStart = m_leftFloatBottom = m_rightFloatBottom = 0;
    m_paragraphAlign = m_defaultAlign = m_lineAlign = LineAlign::Left;
    m_centerDepth = 0;
    m_firstItem = -1;
    m_paragraph = false;
    m_bold = m_italic = m_underline = m_strike = 0;
    m_fixed = m_settings.plainText ? 1 : 0;
    m_sizeByte = kBaseSizeByte;
    m_sizeNumber = m_previousSize = m_baseFontSize = kDefaultSizeNumber;
    m_ignoredLists = 0;
    m_inForm = false;
    m_formsSeen = 0;
    m_controlCount = 0;
    m_openSelect = -1;
    m_waitingImage = -1;
    m_pendingLineEnds = 0;
    UpdateStyle();
}

void HtmlLayout::UpdateStyle() {
    HtmlFont font;
    if (m_italic > 0) font.bits |= item_flag::kItalic;
    if (m_bold > 0) font.bits |= item_flag::kBold;
    if (m_fixed > 0) font.bits |= item_flag::kFixed;
    if (m_underline > 0) font.bits |= item_flag::kUnderline;
    if (m_strike > 0) font.bits |= item_flag::kStrike;
    font.size = m_sizeByte;
    if (font == m_style.font && m_style.lineHeight > 0) return;
    const HtmlFontMetrics metrics = m_metrics.Metrics(font);
    m_style.font = font;
    m_style.lineHeight = metrics.lineHeight;
    m_style.charWidth = metrics.charWidth;
    m_style.ascent = metrics.ascent;
    m_style.spaceWidth = m_metrics.Width(font, " ");
}

void HtmlLayout::Feed(std::span<const std::uint8_t> data, bool complete) {
    m_text = {reinterpret_cast<const char*>(data.data()), data.size()};
    if (m_complete) return;
    while (true) {
        if (m_tokenizer.Waiting()) {
            // The image's viewer answers with its size, or with an empty one when its data
            // proves unusable; until then nothing after the image is laid out.
            const auto size = m_host.ImageSize(m_waitingImage);
            if (!size) return;
            PlaceImage(m_waitingImage, *size);
            m_waitingImage = -1;
            m_tokenizer.ClearWaiting();
        }
        m_tokenizer.Run(data, complete);
        if (!m_tokenizer.Waiting()) break;
    }
    if (!m_tokenizer.Finished()) return;
    CloseSelect();
    if (m_x != m_leftMargin)
        m_lineTop = m_lineTop < m_contentBottom ? m_contentBottom : m_lineTop + m_style.lineHeight;
    ParagraphSpace();
    m_complete = true;
}

int HtmlLayout::DocumentHeight() const {
    int height = std::max(m_contentBottom, m_lineTop + m_style.lineHeight);
    height = std::max(height, m_leftFloatBottom + m_style.lineHeight);
    height = std::max(height, m_rightFloatBottom + m_style.lineHeight);
    return std::max(height, m_settings.clientHeight + 1);
}

std::size_t HtmlLayout::PaintableEnd() const {
    if (m_complete) return m_items.size();
    return m_firstItem < 0 ? 0 : static_cast<std::size_t>(m_firstItem);
}

// ---- items and anchors

HtmlDisplayItem HtmlLayout::NewItem(ItemKind kind) const {
    HtmlDisplayItem item;
    item.kind = kind;
    item.flags = m_style.font.bits;
    item.size = m_style.font.size;
    item.ascent = m_style.ascent;
    item.x = m_x;
    item.y = m_lineTop;
    if (m_link) {
        item.flags |= item_flag::kLink;
        item.index = m_linkAnchor;
    }
    return item;
}

int HtmlLayout::AppendItem(HtmlDisplayItem item) {
    if (item.flags & item_flag::kLink) {
        if (m_linkUsed) {
            // Every piece of a link gets an anchor record of its own for its rectangle.
            HtmlAnchor copy = m_anchors[static_cast<std::size_t>(m_linkAnchor)];
            copy.flags &= ~anchor_flag::kFirstPiece;
            if (static_cast<int>(m_anchors.size()) < kMaxAnchors) {
                m_anchors.push_back(std::move(copy));
                m_linkAnchor = static_cast<int>(m_anchors.size()) - 1;
            }
            item.index = m_linkAnchor;
        }
        m_linkUsed = true;
        auto& anchor = m_anchors[static_cast<std::size_t>(item.index)];
        anchor.width = item.width;
        anchor.height = item.height;
    }
    item.lineEnds = m_pendingLineEnds;
    m_pendingLineEnds = 0;
    // Something stands after the last paragraph break now, so the next break is a full one
    // even when the paragraph never filled a line.
    m_paragraph = false;
    m_items.push_back(item);
    return static_cast<int>(m_items.size()) - 1;
}

int HtmlLayout::AddAnchor(std::string href, std::string name) {
    if (static_cast<int>(m_anchors.size()) >= kMaxAnchors) return -1;
    HtmlAnchor anchor;
    anchor.flags = anchor_flag::kFirstPiece;
    anchor.y = m_lineTop;
    if (!href.empty()) {
        if (const auto url = m_host.ResolveUrl(href); url && m_host.IsVisited(*url))
            anchor.flags |= anchor_flag::kVisited;
    }
    anchor.href = std::move(href);
    anchor.name = std::move(name);
    m_anchors.push_back(std::move(anchor));
    return static_cast<int>(m_anchors.size()) - 1;
}

std::optional<std::string> HtmlLayout::ResolveInline(const std::string& text) {
    auto url = m_host.ResolveUrl(text);
    // A page from the network must not make the browser open local files, devices or shares.
    if (url && IsFileUrl(*url) && !m_settings.pageIsFileUrl) return std::nullopt;
    return url;
}

// ---- text

int HtmlLayout::Measure(std::size_t from, std::size_t to) {
    if (to <= from) return 0;
    return m_metrics.Width(m_style.font, m_text.substr(from, to - from));
}

void HtmlLayout::Grow(int height) {
    if (m_lineTop + height > m_contentBottom) {
        m_contentBottom = m_lineTop + height;
        m_baseline =
            std::max(m_lineTop + height - m_style.lineHeight + m_style.ascent, m_lineTop + m_style.ascent);
    }
}

void HtmlLayout::BeginRun(std::size_t offset) {
    m_runStart = m_fitEnd = offset;
    m_runX = m_x;
    m_fitWidth = 0;
    m_fitExact = true;
    m_pieces = 0;
}

void HtmlLayout::WrapCheck(std::size_t offset) {
    if (offset <= m_fitEnd) return;
    // Only the new piece is measured: the run's width up to its last fitting word is known.
    // Widths of pieces need not add up to the width of the whole, each being rounded on its
    // own, so near the limit the run is measured whole, as it will be drawn.
    int width = m_fitWidth + Measure(m_fitEnd, offset);
    bool exact = m_fitEnd == m_runStart;
    ++m_pieces;
    if (!exact && std::abs(m_runX + width - RightLimit()) <= m_pieces + m_style.charWidth) {
        width = Measure(m_runStart, offset);
        exact = true;
        m_pieces = 0;
    }
    if (m_runX + width <= RightLimit()) {
        m_fitEnd = offset;
        m_fitWidth = width;
        m_fitExact = exact;
        m_x = m_runX + width;
        Grow(m_style.lineHeight);
        return;
    }
    EmitRun();
    std::size_t wordStart = m_fitEnd;
    if (wordStart < offset && m_text[wordStart] == ' ') ++wordStart;
    const int wordWidth = Measure(wordStart, offset);
    m_lineTop += m_style.lineHeight;
    FinishLine();
    m_runStart = wordStart;
    m_runX = m_leftMargin;
    m_fitEnd = offset;
    m_fitWidth = wordWidth;
    m_fitExact = true;
    m_pieces = 0;
    m_x = m_leftMargin + wordWidth;
    Grow(m_style.lineHeight);
}

// The run up to its last fitting word becomes an item, measured whole.
void HtmlLayout::EmitRun() {
    if (m_fitEnd <= m_runStart) return;
    HtmlDisplayItem item = NewItem(ItemKind::Text);
    item.offset = static_cast<std::int32_t>(m_runStart);
    item.length = static_cast<std::int32_t>(m_fitEnd - m_runStart);
    item.x = m_runX;
    item.width = m_fitExact ? m_fitWidth : Measure(m_runStart, m_fitEnd);
    item.height = m_style.lineHeight;
    AppendItem(item);
    m_x = m_runX + item.width;
}

void HtmlLayout::EndRun(std::size_t offset) {
    WrapCheck(offset);
    EmitRun();
    m_runStart = m_fitEnd = offset;
    m_fitWidth = 0;
    m_fitExact = true;
    m_pieces = 0;
}

void HtmlLayout::AddSpace() {
    if (m_x == m_leftMargin || m_items.empty()) return;
    if (m_x + m_style.spaceWidth > RightLimit()) return;
    m_x += m_style.spaceWidth;
    m_items.back().flags |= item_flag::kSpaceFollows;
}

void HtmlLayout::AddChar(std::uint8_t code) {
    const char text[1] = {static_cast<char>(code)};
    const int width = m_metrics.Width(m_style.font, {text, 1});
    if (m_x + width > RightLimit()) {
        m_lineTop += m_style.lineHeight;
        FinishLine();
        m_x = m_leftMargin;
    }
    HtmlDisplayItem item = NewItem(ItemKind::Char);
    item.length = code;
    item.width = width;
    item.height = m_style.lineHeight;
    AppendItem(item);
    m_x += width;
    Grow(m_style.lineHeight);
}

void HtmlLayout::Tab() {
    const int step = kTabStopSpaces * std::max(m_style.spaceWidth, 1);
    m_x = m_x + step - (m_x - m_leftMargin) % step;
}

void HtmlLayout::LineEnds(int count) {
    m_pendingLineEnds += count;
    m_lineTop += count * m_style.lineHeight;
    KeepWithinPage();
    FinishLine();
    m_x = m_leftMargin;
}

void HtmlLayout::Title(std::string_view title) {
    m_title.assign(title);
    m_hasTitle = true;
    m_host.OnTitle(title);
}

// ---- lines

void HtmlLayout::FinishLine() {
    if (m_lineTop < m_contentBottom) m_lineTop = m_contentBottom;
    m_paragraph = false;
    m_contentBottom = m_lineStartY = m_lineTop;

    const int count = static_cast<int>(m_items.size());
    int first = m_firstItem;
    if (first < 0 && count > 0) first = 0;
    if (first >= 0 && first < count) {
        m_items[static_cast<std::size_t>(first)].flags |= item_flag::kNewLine;
        if (m_lineAlign != LineAlign::Left) {
            // A rule, alone on its line, was already placed by its own ALIGN, and a floating
            // image stands at a margin: shifting either would push it off its place. Only
            // what flows in the line is aligned, between the margins as they are now.
            const auto flows = [&](const HtmlDisplayItem& item) {
                if (item.kind == ItemKind::Rule) return false;
                return item.kind != ItemKind::Image ||
                       !Floats(m_images[static_cast<std::size_t>(item.length)].align);
            };
            int head = -1, tail = -1;
            for (int i = first; i < count; ++i) {
                if (!flows(m_items[static_cast<std::size_t>(i)])) continue;
                if (head < 0) head = i;
                tail = i;
            }
            if (head >= 0) {
                const auto& start = m_items[static_cast<std::size_t>(head)];
                const auto& end = m_items[static_cast<std::size_t>(tail)];
                int shift =
                    start.x + m_settings.clientWidth - end.x - m_leftMargin - m_rightMargin - end.width;
                if (m_lineAlign == LineAlign::Center) shift /= 2;
                if (shift > 0)
                    for (int i = head; i <= tail; ++i)
                        if (auto& item = m_items[static_cast<std::size_t>(i)]; flows(item)) item.x += shift;
            }
        }
        for (int i = first; i < count; ++i) {
            auto& item = m_items[static_cast<std::size_t>(i)];
            switch (item.kind) {
                case ItemKind::Text:
                case ItemKind::Char:
                case ItemKind::ListNumber: item.y = m_baseline - item.ascent; break;
                case ItemKind::Bullet:
                    item.y = m_lineAlign == LineAlign::Left ? m_baseline - item.length / 2 - item.ascent / 2
                                                            : m_baseline - item.ascent / 2 - item.length;
                    break;
                case ItemKind::Rule: break;
                case ItemKind::Image: {
                    auto& image = m_images[static_cast<std::size_t>(item.length)];
                    if (Floats(image.align)) {
                        if (!image.placed) PlaceFloat(item.length);
                    } else {
                        item.y = m_baseline - item.height;
                        image.x = item.x;
                        image.y = item.y;
                        image.placed = true;
                    }
                    break;
                }
                case ItemKind::Control: item.y = m_baseline + kControlDrop - item.height; break;
            }
        }
    }
    m_firstItem = count;
    m_baseline = m_lineTop + m_style.ascent;
    m_contentBottom = std::max(m_contentBottom, m_lineTop + m_style.lineHeight);

    const int indent = m_settings.baseIndent;
    if (m_leftFloatStart != 0 && m_lineStartY >= m_leftFloatBottom) {
        m_leftFloatStart = m_leftFloatBottom = 0;
        m_leftFloatMargin = m_leftMargin = indent;
    }
    if (m_rightFloatStart != 0 && m_lineStartY >= m_rightFloatBottom) {
        m_rightFloatStart = m_rightFloatBottom = 0;
        m_rightFloatMargin = m_rightMargin = indent;
    }
}

void HtmlLayout::EndLine() {
    if (m_x == m_leftMargin) return;
    m_lineTop = m_lineTop >= m_contentBottom ? m_lineTop + m_style.lineHeight : m_contentBottom;
}

void HtmlLayout::ParagraphSpace() {
    m_lineTop += m_settings.baseIndent;
    FinishLine();
    m_paragraph = true;
    m_x = m_leftMargin;
}

void HtmlLayout::LineBreak() {
    if (m_x == m_leftMargin) return;
    m_lineTop += m_style.lineHeight;
    FinishLine();
    m_x = m_leftMargin;
}

void HtmlLayout::BlockBreak() {
    if (!m_paragraph) {
        EndLine();
        ParagraphSpace();
    } else {
        LineBreak();
    }
}

// ---- tags

TagOutcome HtmlLayout::Tag(const HtmlTag& tag) {
    const bool start = !tag.end;
    const auto count = [&](int& counter) { counter = start ? counter + 1 : std::max(counter - 1, 0); };
    switch (tag.id) {
        case TagId::B:
        case TagId::Strong: count(m_bold); break;
        case TagId::I:
        case TagId::Em:
        case TagId::Var:
        case TagId::Cite: count(m_italic); break;
        case TagId::Tt:
        case TagId::Code:
        case TagId::Samp:
        case TagId::Kbd: count(m_fixed); break;
        case TagId::U: count(m_underline); break;
        case TagId::Strike: count(m_strike); break;
        case TagId::Address:
            BlockBreak();
            count(m_italic);
            break;
        case TagId::Pre:
        case TagId::Xmp:
        case TagId::Listing:
            BlockBreak();
            count(m_fixed);
            break;
        case TagId::BlockQuote: BlockBreak(); break;
        case TagId::P:
            m_paragraphAlign = ParagraphAlign(tag);
            EndLine();
            ParagraphSpace();
            CloseImplicitList();
            m_lineAlign = m_paragraphAlign != LineAlign::Left ? m_paragraphAlign : m_defaultAlign;
            break;
        case TagId::H1:
        case TagId::H2:
        case TagId::H3:
        case TagId::H4:
        case TagId::H5:
        case TagId::H6: OnHeading(tag); break;
        case TagId::Br: {
            const std::string* clear = tag.Value("CLEAR");
            const std::string side = clear ? UpperCopy(*clear) : std::string();
            const bool left = m_leftFloatStart != 0, right = m_rightFloatStart != 0;
            // Clearing moves the next line down past the float, never up into what the line
            // itself holds (a large font or a control may reach below the float).
            int clearTo = 0;
            if (side == "LEFT") {
                if (left) clearTo = m_leftFloatBottom;
            } else if (side == "RIGHT") {
                if (right) clearTo = m_rightFloatBottom;
            } else if (tag.Has("CLEAR") && (left || right)) {
                clearTo = std::max(left ? m_leftFloatBottom : 0, right ? m_rightFloatBottom : 0);
            }
            m_contentBottom = std::max(m_contentBottom, clearTo);
            m_lineTop += m_style.lineHeight;
            FinishLine();
            m_x = m_leftMargin;
            break;
        }
        case TagId::Center:
            LineBreak();
            m_centerDepth = start ? m_centerDepth + 1 : std::max(m_centerDepth - 1, 0);
            m_defaultAlign = start || m_centerDepth > 0 ? LineAlign::Center : LineAlign::Left;
            m_lineAlign = start ? LineAlign::Center : m_paragraphAlign;
            break;
        case TagId::BaseFont:
        case TagId::Font: OnFontTag(tag); break;
        case TagId::A: OnAnchor(tag); break;
        case TagId::Base:
            if (start && !m_baseSeen) {
                if (const std::string* href = tag.Value("HREF")) {
                    m_baseSeen = true;
                    m_host.SetBaseUrl(*href);
                }
            }
            break;
        case TagId::Body:
            if (start) OnBody(tag);
            break;
        case TagId::Ul:
        case TagId::Ol:
        case TagId::Menu:
        case TagId::Dir: OnList(tag); break;
        case TagId::Li: OnListItem(tag); break;
        case TagId::Dl:
            BlockBreak();
            if (tag.end) m_leftMargin = m_leftFloatMargin;
            m_x = m_leftMargin;
            break;
        case TagId::Dt:
        case TagId::Dd:
            if (start) {
                LineBreak();
                m_leftMargin = m_x = m_leftFloatMargin + (tag.id == TagId::Dd ? kDefinitionIndent : 0);
            }
            break;
        case TagId::Hr:
            if (start) OnRule(tag);
            break;
        case TagId::Table: OnTable(tag); break;
        case TagId::Tr:
        case TagId::Td:
        case TagId::Th:
            if (!m_tables.empty()) BlockBreak();
            break;
        case TagId::Img:
            if (start) {
                UpdateStyle();
                return OnImage(tag);
            }
            break;
        case TagId::Form: OnForm(tag); break;
        case TagId::Input:
        case TagId::Select:
        case TagId::TextArea:
        case TagId::IsIndex:
            if (start) {
                const TagOutcome outcome = OnControl(tag);
                if (outcome == TagOutcome::Wait) return outcome;
            } else if (tag.id == TagId::Select) {
                CloseSelect();
            }
            break;
        case TagId::Option:
            if (start && m_openSelect >= 0) m_host.AddOption(m_openSelect, tag);
            break;
        default: break;
    }
    UpdateStyle();
    KeepWithinPage();
    return TagOutcome::Continue;
}

void HtmlLayout::KeepWithinPage() {
    for (int* y :
         {&m_lineTop, &m_contentBottom, &m_lineStartY, &m_baseline, &m_leftFloatBottom, &m_rightFloatBottom})
        *y = std::min(*y, kMaxPageHeight);
}

void HtmlLayout::OnHeading(const HtmlTag& tag) {
    const HeadingRow* row = nullptr;
    for (const auto& heading : kHeadings)
        if (heading.id == tag.id) row = &heading;
    if (!tag.end) {
        m_paragraphAlign = ParagraphAlign(tag);
        ++m_bold;
        m_sizeByte = row->sizeByte;
        m_sizeNumber = row->sizeNumber;
        UpdateStyle();
        BlockBreak();
        // The heading's alignment begins with its own line: the text before it keeps its own.
        m_lineAlign = m_paragraphAlign != LineAlign::Left ? m_paragraphAlign : m_defaultAlign;
        m_paragraph = false;
        return;
    }
    LineBreak();
    m_bold = std::max(m_bold - 1, 0);
    m_sizeByte = kBaseSizeByte;
    m_sizeNumber = kDefaultSizeNumber;
    m_lineAlign = m_defaultAlign;
    UpdateStyle();
    if (!m_paragraph) ParagraphSpace();
}

void HtmlLayout::OnFontTag(const HtmlTag& tag) {
    const auto sizeByte = [](int number) { return kSizeBytes[std::clamp(number, 1, 7) - 1]; };
    if (tag.id == TagId::BaseFont) {
        if (!tag.end) {
            m_baseFontSize = std::clamp(AttributeNumber(tag, "SIZE", kDefaultSizeNumber), 1, 7);
        } else {
            m_baseFontSize = kDefaultSizeNumber;
        }
        m_sizeNumber = m_previousSize = m_baseFontSize;
        m_sizeByte = sizeByte(m_sizeNumber);
        return;
    }
    if (!tag.end) {
        const std::string* size = tag.Value("SIZE");
        if (!size) return;
        const bool relative = size->find_first_of("+-") != std::string::npos;
        const int value = Number(*size);
        m_previousSize = m_sizeNumber;
        m_sizeNumber = std::clamp(relative ? m_baseFontSize + value : value, 1, 7);
    } else {
        m_sizeNumber = m_previousSize;
        m_previousSize = m_baseFontSize;
    }
    m_sizeByte = sizeByte(m_sizeNumber);
}

void HtmlLayout::OnAnchor(const HtmlTag& tag) {
    if (tag.end) {
        m_link = false;
        m_linkAnchor = 0;
        return;
    }
    const std::string* href = tag.Value("HREF");
    const std::string* name = tag.Value("NAME");
    if (!href && !name) return;
    const int index = AddAnchor(href ? *href : std::string(), name ? *name : std::string());
    // Past the anchor table's end, link text is laid out as plain text.
    if (href && index >= 0) {
        m_link = true;
        m_linkAnchor = index;
        m_linkUsed = false;
    } else if (href) {
        m_link = false;
    }
}

void HtmlLayout::OnBody(const HtmlTag& tag) {
    struct ColorRow {
        std::string_view name;
        std::uint32_t HtmlPageColors::*color;
        bool HtmlPageColors::*set;
    };
    static constexpr ColorRow kColors[] = {
        {"TEXT", &HtmlPageColors::text, &HtmlPageColors::textSet},
        {"LINK", &HtmlPageColors::link, &HtmlPageColors::linkSet},
        {"VLINK", &HtmlPageColors::visited, &HtmlPageColors::visitedSet},
        {"ALINK", &HtmlPageColors::active, &HtmlPageColors::activeSet},
        {"BGCOLOR", &HtmlPageColors::background, &HtmlPageColors::backgroundSet},
    };
    for (const auto& row : kColors) {
        if (const std::string* value = tag.Value(row.name)) {
            if (const auto color = ParseColor(*value)) {
                m_colors.*row.color = *color;
                m_colors.*row.set = true;
            }
        }
    }
    if (const std::string* background = tag.Value("BACKGROUND"); background && !m_backgroundSeen) {
        if (const auto url = ResolveInline(*background)) {
            m_backgroundSeen = true;
            m_host.OnBackground(*url);
        }
    }
}

}  // namespace web::render
