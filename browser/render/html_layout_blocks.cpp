// The block structures of the layout: lists, rules, tables, images and floats, and the places
// of form controls in the line.
#include "html_layout.h"

#include <algorithm>
#include <cstdio>

#include "html_layout_values.h"

namespace web::render {

using namespace layout_values;

// ---- lists

int HtmlLayout::InnermostIndent() const {
    // A level's indent was fixed when it was pushed, so it already includes the float margin of
    // that moment; only with no list open is the current float margin used.
    return m_lists.empty() ? m_leftFloatMargin : m_lists.back().indent;
}

// Callers run this while the stack holds only the enclosing levels: before the push at a start tag
// and after the pop at an end tag. An outermost list is thus set off by block breaks on both
// sides, a nested one by plain line breaks.
void HtmlLayout::ListBreak() {
    if (m_lists.empty())
        BlockBreak();
    else
        LineBreak();
}

// Pops a level only if a stray LI opened it; a real list stays open. The block break and the
// return to the innermost indent happen in both cases.
void HtmlLayout::CloseImplicitList() {
    if (!m_lists.empty() && m_lists.back().id == TagId::ImplicitList) m_lists.pop_back();
    BlockBreak();
    m_leftMargin = m_x = InnermostIndent();
}

void HtmlLayout::PushList(TagId id, int counter) {
    // The size is read before the push, so the first level counts as 1. With a base indent of 16
    // and no float, the levels stand at 16, 32, 48; a float margin of 100 at this moment makes the
    // first 116.
    const int indent = m_settings.baseIndent * (static_cast<int>(m_lists.size()) + 1) + m_leftFloatMargin;
    m_lists.push_back({id, counter, indent});
    m_leftMargin = m_x = indent;
}

void HtmlLayout::OnList(const HtmlTag& tag) {
    if (!tag.end) {
        // Levels past the table's depth are ignored, and so are their end tags.
        if (static_cast<int>(m_lists.size()) >= kMaxListDepth) {
            ++m_ignoredLists;
            return;
        }
        int counter = 0;
        if (const std::string* start = tag.Value("START")) {
            // OnListItem increments before it prints, so the counter starts one lower: START=5
            // stores 4 and the first item shows "5.". A value above the limit falls back to 0, and
            // numbering starts at 1.
            const int value = Number(*start);
            counter = value > kMaxListStart ? 0 : value - 1;
        }
        ListBreak();
        PushList(tag.id, counter);
        return;
    }
    // End tags are matched to the latest start tags first, so the ignored levels must be used up
    // before a real one is popped.
    if (m_ignoredLists > 0) {
        --m_ignoredLists;
        return;
    }
    // The end tag's own name is not compared: it closes whatever level is innermost. With no list
    // open it still makes the break and resets the margin.
    if (!m_lists.empty()) m_lists.pop_back();
    ListBreak();
    m_leftMargin = m_x = InnermostIndent();
}

void HtmlLayout::OnListItem(const HtmlTag& tag) {
    // An item outside any list opens a level of its own, which gets bullets because its id is not
    // Ol. A stray end tag must not open one.
    if (m_lists.empty()) {
        if (tag.end) return;
        BlockBreak();
        PushList(TagId::ImplicitList, 0);
    }
    auto& level = m_lists.back();
    LineBreak();
    m_x = m_leftMargin = level.indent;
    if (tag.end) return;
    if (level.id == TagId::Ol) {
        ++level.counter;
        char text[16];
        // The longest int takes 11 characters, so with the dot and the terminator 13 of the 16
        // bytes are used and n is the full text length.
        const int n = std::snprintf(text, sizeof text, "%d.", level.counter);
        HtmlDisplayItem item = NewItem(ItemKind::ListNumber);
        // For a list number this field carries the number itself, not a count of text bytes.
        item.length = level.counter;
        item.width = m_metrics.Width(m_style.font, {text, static_cast<std::size_t>(n)});
        item.height = m_style.lineHeight;
        // Numbers are aligned by their right edge at the margin: at margin 32 a number 14 wide
        // starts at 18, and wider ones reach further left.
        item.x = m_leftMargin - item.width;
        AppendItem(item);
    } else {
        HtmlDisplayItem item = NewItem(ItemKind::Bullet);
        // A base indent of 16 gives radius 3 and a 6-pixel box. With a line height of 20 it spans
        // 7 to 13 below the line top, centred on 10.
        const int radius = m_settings.baseIndent / 5;
        item.length = radius;
        item.x = m_leftMargin - m_settings.baseIndent;
        item.y = m_lineTop + m_style.lineHeight / 2 - radius;
        item.width = item.height = 2 * radius;
        AppendItem(item);
    }
    Grow(m_style.lineHeight);
}

void HtmlLayout::OnRule(const HtmlTag& tag) {
    EndLine();
    m_lineTop += m_settings.baseIndent;
    FinishLine();
    m_x = m_leftMargin;
    m_paragraph = true;

    const int available = m_settings.clientWidth - m_leftFloatMargin - m_rightFloatMargin;
    int width = available;
    if (const std::string* value = tag.Value("WIDTH")) {
        // A percentage refers to the space between the floats, which is already in layout units; a
        // plain pixel count has to be scaled for the printer.
        width = value->find('%') != std::string::npos ? Extent(*value, available) : ScaleX(Extent(*value, 0));
    }
    const std::string* alignValue = tag.Value("ALIGN");
    const std::string align = alignValue ? UpperCopy(*alignValue) : std::string("CENTER");
    HtmlDisplayItem item = NewItem(ItemKind::Rule);
    // A rule inside a link or styled text must not carry those flags. The mask comes before kFixed
    // is set, which on a rule only records that NOSHADE was absent.
    item.flags &= ~(item_flag::kFontBits | item_flag::kLink);
    if (!tag.Has("NOSHADE")) item.flags |= item_flag::kFixed;
    if (align == "LEFT")
        item.x = m_leftFloatMargin;
    else if (align == "RIGHT")
        item.x = m_settings.clientWidth - m_rightFloatMargin - width;
    else
        item.x = m_leftFloatMargin + (available - width) / 2;
    item.length = width;
    item.index = AttributePixels(tag, "SIZE");
    item.width = width;
    item.height = item.index;
    AppendItem(item);
    m_lineTop += item.index;
    if (m_x != m_leftMargin) EndLine();
    ParagraphSpace();
    CloseImplicitList();
}

void HtmlLayout::OnTable(const HtmlTag& tag) {
    // Acts only while no table is open, so it must run before the push and after the pop. Only the
    // outermost table then ends the line, and only if something stands on it.
    const auto lineEnd = [&] {
        if (m_tables.empty() && m_x != m_leftMargin) {
            m_lineTop += m_style.lineHeight;
            FinishLine();
            m_x = m_leftMargin;
        }
    };
    if (!tag.end) {
        lineEnd();
        if (static_cast<int>(m_tables.size()) >= kMaxTables) return;
        TableRecord table{};
        table.border = tag.Has("BORDER") ? AttributeNumber(tag, "BORDER", 1) : 0;
        table.padding = AttributeNumber(tag, "CELLPADDING", 1);
        table.spacing = AttributeNumber(tag, "CELLSPACING", 1);
        table.width = m_settings.clientWidth;
        if (const std::string* width = tag.Value("WIDTH")) {
            table.width = Extent(*width, m_settings.clientWidth);
        }
        m_tables.push_back(table);
        return;
    }
    if (!m_tables.empty()) m_tables.pop_back();
    lineEnd();
}

TagOutcome HtmlLayout::OnImage(const HtmlTag& tag, int buttonSlot) {
    const std::string* src = tag.Value("SRC");
    // A tag skipped here or for an unresolved address leaves no record, so it takes no image
    // index.
    if (!src || static_cast<int>(m_images.size()) >= kMaxInlineObjects) return TagOutcome::Continue;
    const auto url = ResolveInline(*src);
    if (!url) return TagOutcome::Continue;
    // An earlier image on this line may have lowered the line top to align text with its bottom;
    // the next image is measured from the line's start again.
    m_lineTop = m_lineStartY;

    HtmlImageInfo info;
    const bool button = buttonSlot >= 0;
    if (!button) {
        info.vspace = ScaleY(AttributePixels(tag, "VSPACE"));
        info.hspace = ScaleX(AttributePixels(tag, "HSPACE"));
    }
    if (const std::string* align = tag.Value("ALIGN")) {
        const std::string name = UpperCopy(*align);
        for (const auto& row : kImageAligns) {
            // An image button sits only at the top, middle or bottom of its line.
            if (button && row.align != ImageAlign::Top && row.align != ImageAlign::Middle &&
                row.align != ImageAlign::Bottom)
                continue;
            if (row.name == name) info.align = row.align;
        }
    }
    if (button) {
        info.imageButton = true;
        info.controlSlot = buttonSlot;
    } else {
        info.ismap = tag.Has("ISMAP");
        if (const std::string* alt = tag.Value("ALT")) info.alt = *alt;
    }
    // Zero means unknown: a missing size and a percentage both give 0. Since both sizes must be
    // positive to be used, WIDTH=100 alone still needs the host's box.
    const auto dimension = [&](std::string_view name) -> int {
        const std::string* value = tag.Value(name);
        if (!value || value->find('%') != std::string::npos) return 0;
        return Extent(*value, 0);
    };
    const int width = dimension("WIDTH"), height = dimension("HEIGHT");
    // The record goes in before the host is called, because the host is given its index.
    m_images.push_back(info);
    const int index = static_cast<int>(m_images.size()) - 1;
    // With images off the record exists, but nothing is fetched or shown.
    if (!m_settings.inlineImages) return TagOutcome::Continue;
    // Called even when the attributes give the full size; that size then wins over the box
    // returned here.
    const auto known = m_host.OpenImage(index, *url, width, height);
    if (width > 0 && height > 0) {
        PlaceImage(index, {width, height});
    } else if (known) {
        PlaceImage(index, *known);
    } else {
        // Nothing after the image can be positioned until its size is known, so its index is kept
        // and the tokenizer is told to wait.
        m_waitingImage = index;
        return TagOutcome::Wait;
    }
    return TagOutcome::Continue;
}

void HtmlLayout::PlaceImage(int index, HtmlBox box) {
    auto& info = m_images[static_cast<std::size_t>(index)];
    info.width = box.width;
    info.height = box.height;
    HtmlDisplayItem item = NewItem(ItemKind::Image);
    item.length = index;
    item.width = box.width;
    item.height = box.height;
    if (Floats(info.align)) {
        // The item's position is provisional; PlaceFloat finds it through itemIndex and writes the
        // final one.
        const int itemIndex = AppendItem(item);
        info.itemIndex = itemIndex;
        // Floats that open a line are placed at once, side by side, so that the line's text
        // runs beside all of them; one that follows text waits for its line to be finished.
        bool lineHoldsFloatsOnly = true;
        for (int i = m_firstItem < 0 ? 0 : m_firstItem; i < itemIndex; ++i) {
            // An image item's length is its index in m_images, which leads to its alignment.
            const auto& before = m_items[static_cast<std::size_t>(i)];
            if (before.kind != ItemKind::Image ||
                !Floats(m_images[static_cast<std::size_t>(before.length)].align))
                lineHoldsFloatsOnly = false;
        }
        if (lineHoldsFloatsOnly) PlaceFloat(index);
        return;
    }
    // Only an image with something before it on the line may wrap. With a right limit of 624, a
    // 200-wide image at x 500 moves down, while a 700-wide one at the margin stays, as a new line
    // would give it no more room.
    const bool held = m_x != m_leftMargin;
    m_lineTop = m_lineStartY + info.vspace;
    m_x += info.hspace;
    info.x = m_x;
    info.y = m_lineTop;
    m_x += box.width;
    if (info.x + box.width > m_settings.clientWidth - m_rightMargin && held) {
        m_lineTop += m_style.lineHeight;
        FinishLine();
        m_x = m_leftMargin;
        info.x = m_x;
        info.y = m_lineTop;
        m_x += box.width;
    }
    m_contentBottom = std::max(m_contentBottom, info.y + box.height);
    item.x = info.x;
    item.y = info.y;
    info.itemIndex = AppendItem(item);
    // Puts the baseline of the following text at the image's bottom. For a line starting at 100, a
    // 50-high image and an ascent of 12, the line top becomes 138 and the baseline 150; with a
    // line height of 16 the content then ends at 154.
    m_lineTop = m_contentBottom - m_style.ascent;
    m_x += info.hspace;
    // An image lower than the ascent would pull the text above the start of the line.
    m_lineTop = std::max(m_lineTop, m_lineStartY);
    m_baseline = m_lineTop + m_style.ascent;
    m_contentBottom =
        std::max(m_contentBottom, m_baseline - m_style.ascent + info.vspace + m_style.lineHeight);
}

// Each float takes its width and both side gaps from the margin, so the next one on that side
// lands beside it. With a left margin of 16, a gap of 4 and a width of 100, it stands at 20 and
// the margin becomes 124.
void HtmlLayout::PlaceFloat(int index) {
    auto& info = m_images[static_cast<std::size_t>(index)];
    if (info.align == ImageAlign::Left) {
        info.x = m_leftFloatMargin + info.hspace;
        info.y = m_lineStartY;
        m_leftFloatMargin = m_leftMargin = m_leftFloatMargin + 2 * info.hspace + info.width;
        if (m_leftFloatStart == 0) m_leftFloatStart = m_lineTop;
        // Floats side by side can differ in height; the lowest edge is kept.
        m_leftFloatBottom = std::max(m_leftFloatBottom, info.y + info.height);
    } else {
        info.x = m_settings.clientWidth - m_rightFloatMargin - info.hspace - info.width;
        info.y = m_lineStartY;
        m_rightFloatMargin = m_rightMargin = m_rightFloatMargin + 2 * info.hspace + info.width;
        if (m_rightFloatStart == 0) m_rightFloatStart = m_lineTop;
        m_rightFloatBottom = std::max(m_rightFloatBottom, info.y + info.height);
    }
    info.placed = true;
    if (info.itemIndex >= 0) {
        auto& item = m_items[static_cast<std::size_t>(info.itemIndex)];
        item.x = info.x;
        item.y = info.y;
    }
    // The left margin may just have moved, so text has to start from the new one, beside the
    // float.
    m_x = m_leftMargin;
}

// ---- forms

void HtmlLayout::OnForm(const HtmlTag& tag) {
    if (tag.end) {
        CloseSelect();
        m_inForm = false;
        return;
    }
    // Forms past the table's end are ignored, and with them their controls.
    if (m_formsSeen >= kMaxForms) {
        m_inForm = false;
        return;
    }
    ++m_formsSeen;
    HtmlFormInfo form;
    if (const std::string* action = tag.Value("ACTION")) form.action = *action;
    // Anything but POST, including a missing METHOD, counts as GET.
    if (const std::string* method = tag.Value("METHOD"))
        form.get = UpperCopy(*method) != "POST";
    else
        form.get = true;
    m_forms.push_back(std::move(form));
    m_inForm = true;
}

TagOutcome HtmlLayout::OnControl(const HtmlTag& tag) {
    if (tag.id != TagId::IsIndex && !m_inForm) return TagOutcome::Continue;
    if (m_controlCount >= kMaxControls) return TagOutcome::Continue;
    if (tag.id == TagId::Select) CloseSelect();
    // The slot is used up even if the host returns no box, so slot numbers follow the accepted
    // control tags.
    const int slot = m_controlCount++;
    // The latest accepted form is the current one, and its index is one less than the count.
    const int form = tag.id == TagId::IsIndex ? -1 : m_formsSeen - 1;
    const auto box = m_host.OpenControl(slot, form, tag);
    if (tag.id == TagId::Select) m_openSelect = slot;
    // A searchable index's field stands on a line of its own.
    const bool ownLine = tag.id == TagId::IsIndex;
    if (ownLine) {
        EndLine();
        ParagraphSpace();
        // The prompt is an attribute's text, not bytes of the page, so it is laid out as
        // characters of its own, with a space before the field.
        const std::string* prompt = tag.Value("PROMPT");
        for (const char c : prompt ? *prompt : m_settings.indexPrompt) AddChar(static_cast<std::uint8_t>(c));
        if (m_x != m_leftMargin) m_x += m_style.spaceWidth;
    }
    if (box) PlaceControl(slot, *box);
    if (ownLine) {
        EndLine();
        ParagraphSpace();
    }
    // An image button is drawn as its image, which stands for it in the flow.
    if (tag.id == TagId::Input) {
        const std::string* type = tag.Value("TYPE");
        if (type && UpperCopy(*type) == "IMAGE") {
            UpdateStyle();
            // The outcome is passed on because the button's image may also have to wait for its
            // size.
            return OnImage(tag, slot);
        }
    }
    return TagOutcome::Continue;
}

void HtmlLayout::PlaceControl(int slot, HtmlControlBox box) {
    int cx = m_x, cy = m_lineTop;
    m_x += box.advance;
    m_contentBottom = std::max(m_contentBottom, cy + box.height + kControlGap);
    // The test uses the control's width, not its advance, so space after it may pass the limit.
    // With a limit of 624, a control at 560 fits up to a width of 64.
    if (cx + box.width > m_settings.clientWidth - m_rightMargin) {
        FinishLine();
        m_x = m_leftMargin;
        cx = m_x;
        cy = m_lineTop;
        m_x += box.advance;
    }
    // Text beside the control is lowered towards its bottom. With the content ending at 124, an
    // ascent of 12 and a line height of 16, the baseline is at least 120. It is never raised.
    m_baseline = std::max(m_baseline, m_contentBottom + m_style.ascent - m_style.lineHeight);
    m_contentBottom = std::max(m_contentBottom, m_baseline - m_style.ascent + m_style.lineHeight);
    HtmlDisplayItem item = NewItem(ItemKind::Control);
    item.flags &= ~item_flag::kLink;
    item.index = slot;
    item.x = cx;
    item.y = cy;
    item.width = box.width;
    item.height = box.height;
    m_paragraph = false;
    m_items.push_back(item);
}

// Does nothing when no SELECT is open, so a new SELECT and the end of a form can both call it
// unconditionally.
void HtmlLayout::CloseSelect() {
    if (m_openSelect < 0) return;
    const int slot = m_openSelect;
    m_host.CloseSelect(slot);
    m_openSelect = -1;
    // The list grew with its options: the layout goes on past its final size. Its item is on
    // the line being built, as no text can follow a SELECT before this.
    const auto box = m_host.ControlBox(slot);
    // Without a box the item keeps the place and size it got when the tag was met.
    if (!box) return;
    const std::size_t lineFirst = m_firstItem < 0 ? 0 : static_cast<std::size_t>(m_firstItem);
    for (std::size_t i = m_items.size(); i-- > lineFirst;) {
        const HtmlDisplayItem& item = m_items[i];
        if (item.kind != ItemKind::Control || item.index != slot) continue;
        // Goes back to where the control began and places it anew, so that it may wrap at its
        // final width. The position is read before the resize, which destroys the item referred
        // to.
        m_x = item.x;
        m_items.resize(i);
        PlaceControl(slot, *box);
        return;
    }
}
}  // namespace web::render
