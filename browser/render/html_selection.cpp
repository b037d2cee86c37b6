/*
 * Answers hit tests, copy, find and word picking from the layout's display items and the page
 * bytes. A place in the page is an item index with a character index, so it holds only for the
 * list it was taken from. ItemText is the common way from an item to its characters, and the text
 * is read from the page bytes afresh each time. HitTestPoint turns points into such positions,
 * HtmlSelection turns its two ends into character ranges and text, and FindInItems and WordAround
 * return matches whose first and last positions both belong to the match.
 */
#include "html_selection.h"

#include <algorithm>
#include <cstdio>

namespace web::render {
namespace {

// Folds a to z only; bytes above 127 pass unchanged. Find puts both the pattern and the page text
// through it, so the two sides agree.
unsigned char Upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// These characters alone separate words for WordAround; a full stop, hyphen or tab stays inside
// the word. Whole-word find has its own rule in IsWholeWord.
bool IsWordDelimiter(char c) {
    return c == ' ' || c == '(' || c == ')' || c == ',' || c == '[' || c == ']';
}

HtmlFont FontOf(const HtmlDisplayItem& item) {
    return HtmlFont{item.flags & item_flag::kFontBits, item.size};
}

// The shown text of an item that hit tests measure: list numbers read as "%d.".
std::string MeasuredText(const HtmlDisplayItem& item, std::string_view page) {
    // A list number keeps its value, not a byte count, in length: 7 reads as "7.". Sixteen bytes
    // hold the longest 32-bit value with its sign, dot and terminator.
    if (item.kind == ItemKind::ListNumber) {
        char text[16];
        // A failed snprintf returns a negative count, which becomes an empty string here.
        const int n = std::snprintf(text, sizeof text, "%d.", item.length);
        return std::string(text, static_cast<std::size_t>(std::max(n, 0)));
    }
    char scratch = 0;
    // The text must be copied out, since for a single-character item the view points at the local
    // scratch.
    return std::string(ItemText(item, page, scratch));
}

// One character of the searchable text: where it comes from, or a space that stands for the
// gap between two items.
struct StreamChar {
    unsigned char c;
    // A gap carries the position of the character before it, so a match that ends on a gap still
    // ends at a real place.
    TextPosition at;
    bool gap;
    bool charItem;  // from a single-character item
};

// Flattens the items into one run of characters, so that a match may cross items. With case
// ignored, "Hello" followed by a space flag and then "World" give the 11 entries "HELLO WORLD",
// the gap holding position {0, 4}.
std::vector<StreamChar> BuildStream(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                    bool matchCase) {
    std::vector<StreamChar> stream;
    bool spaceDue = false;
    bool any = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // Looked at before the kind is tested, so that a line begun by an item without text still
        // parts the words around it. Nothing is due before the first character, which also ensures
        // that stream.back() below has an element.
        if (item.flags & item_flag::kNewLine) spaceDue = any;
        if (item.kind != ItemKind::Text && item.kind != ItemKind::Char) continue;
        if (spaceDue) {
            const TextPosition last = stream.back().at;
            stream.push_back({' ', last, true, false});
        }
        char scratch = 0;
        const std::string_view text = ItemText(item, page, scratch);
        for (std::size_t k = 0; k < text.size(); ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            stream.push_back({matchCase ? c : Upper(c),
                              {static_cast<int>(i), static_cast<int>(k)},
                              false,
                              item.kind == ItemKind::Char});
        }
        any = any || !text.empty();
        spaceDue = any && (item.flags & item_flag::kSpaceFollows) != 0;
    }
    return stream;
}

// Compares bytes as they stand, so the pattern must already be folded in the same way as the
// stream.
bool Matches(const std::vector<StreamChar>& stream, std::size_t at, std::string_view pattern) {
    if (at + pattern.size() > stream.size()) return false;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (stream[at + k].c != static_cast<unsigned char>(pattern[k])) return false;
    return true;
}

// The length must be at least 1, because the entry at next - 1 is read. Only a space, a gap or the
// stream's edge bounds a word: "cat" in "cat," is not whole when both lie in the same text item.
bool IsWholeWord(const std::vector<StreamChar>& stream, std::size_t at, std::size_t length) {
    const bool before = at == 0 || stream[at - 1].c == ' ';
    const std::size_t next = at + length;
    // A word that ends its item where an entity character follows still counts as whole.
    const bool after = next >= stream.size() || stream[next].c == ' ' ||
                       (stream[next].charItem && stream[next].at.item != stream[next - 1].at.item);
    return before && after;
}

}  // namespace

// List numbers are left out: a hit test can land on one, but find and copy pass over it.
bool IsTextual(const HtmlDisplayItem& item) {
    return item.kind == ItemKind::Text || item.kind == ItemKind::Char;
}

// The view points into the page or into scratch, so it lasts no longer than they do. A
// single-character item holds its character code in length.
std::string_view ItemText(const HtmlDisplayItem& item, std::string_view page, char& scratch) {
    if (item.kind == ItemKind::Char) {
        scratch = static_cast<char>(item.length);
        return {&scratch, 1};
    }
    if (item.kind != ItemKind::Text || item.offset < 0 || item.length <= 0) return {};
    const auto offset = static_cast<std::size_t>(item.offset);
    if (offset >= page.size()) return {};
    // The length is cut to the bytes present: offset 95 and length 10 in a page of 100 bytes give
    // 5 bytes.
    return page.substr(offset, std::min(static_cast<std::size_t>(item.length), page.size() - offset));
}

// The search by y is only roughly right, so the result backs up to the second line start before
// it. If the search lands on item 12 and lines start at items 6 and 10, the answer is 6. With
// fewer than two line starts behind it, the answer is 0.
std::size_t FirstLineNear(const std::vector<HtmlDisplayItem>& items, int top) {
    std::size_t low = 0, high = items.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (items[mid].y < top)
            low = mid + 1;
        else
            high = mid;
    }
    // Items within a line differ in y, so the walk starts a whole line before.
    int lines = 0;
    while (low > 0) {
        --low;
        if ((items[low].flags & item_flag::kNewLine) && ++lines == 2) break;
    }
    return low;
}

// The band is half open, from first up to but not including last. Its first line or so may lie
// above top, so callers still test each item.
ItemBand ItemsInBand(const std::vector<HtmlDisplayItem>& items, int top, int bottom) {
    ItemBand band{FirstLineNear(items, top), 0};
    band.last = band.first;
    while (band.last < items.size()) {
        const auto& item = items[band.last];
        // Only a line start can end the band; a later item of a line that has begun may sit lower
        // than the line's first item and still belongs to it.
        if ((item.flags & item_flag::kNewLine) && item.y >= bottom) break;
        ++band.last;
    }
    return band;
}

std::optional<TextPosition> HitTestPoint(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                         TextMetrics& metrics, int x, int y, bool extend, int band) {
    if (items.empty()) return std::nullopt;
    // Lines follow one another down the page: items that end above the band are passed over
    // without a look, so that a hit test costs by what is near the point.
    // Extending, the walk goes on below the band to the next item that can take the point.
    const ItemBand near = ItemsInBand(items, y - band, y + band + 1);
    const std::size_t stop = extend ? items.size() : near.last;
    for (std::size_t i = near.first; i < stop; ++i) {
        const auto& item = items[i];
        const bool measured = IsTextual(item) || item.kind == ItemKind::ListNumber;
        // An item that starts below the point does not end the walk, as a later one on the same
        // line may start higher. When extending, the first measurable one takes the point at its
        // first character.
        if (item.y > y) {
            if (extend && measured) return TextPosition{static_cast<int>(i), 0};
            continue;
        }
        if (!measured || item.y < y - band || y >= item.y + item.height) continue;
        const std::string text = MeasuredText(item, page);
        const HtmlFont font = FontOf(item);
        const int width = metrics.Width(font, text);
        if (x >= item.x && x < item.x + width) {
            // Finds the first prefix that reaches the point. With characters 8 wide and the point
            // 20 in, the prefixes measure 8, 16 and 24, so k stops at 3 and the character is 2.
            std::size_t k = 1;
            while (k < text.size() && metrics.Width(font, std::string_view(text).substr(0, k)) < x - item.x)
                ++k;
            return TextPosition{static_cast<int>(i), static_cast<int>(k) - 1};
        }
        // The point lies left of this item, in a margin or a gap, and takes its first character.
        if (item.x > x) return TextPosition{static_cast<int>(i), 0};
    }
    if (!extend) return std::nullopt;
    // Past the items, the selection runs to the end of the last one, its last character
    // included even when that is its only one.
    const auto& last = items.back();
    // This may be one beyond the last character; ItemRange cuts it back. It is 1 and not 0 for
    // other kinds because ItemRange selects nothing for a later end at character 0.
    const int length = last.kind == ItemKind::Text ? last.length : 1;
    return TextPosition{static_cast<int>(items.size()) - 1, length};
}

// Both ends at the first character of item 0 count as no selection. One end may still be -1 when
// this returns true, so ItemRange and Text test for that themselves.
bool HtmlSelection::Present() const {
    if (m_start.item == -1 && m_end.item == -1) return false;
    return !(m_start.item == 0 && m_start.character == 0 && m_end.item == 0 && m_end.character == 0);
}

// Gives the selected characters of one item as a half-open range, whichever way the selection was
// dragged. Between {2, 3} and {5, 4}, item 2 gives 3 to its end, items 3 and 4 are whole, and item
// 5 gives 0 to 5.
std::optional<CharRange> HtmlSelection::ItemRange(const std::vector<HtmlDisplayItem>& items,
                                                  std::string_view page, int index) const {
    if (!Present() || m_start.item < 0 || m_end.item < 0) return std::nullopt;
    const int low = std::min(m_start.item, m_end.item), high = std::max(m_start.item, m_end.item);
    if (index < low || index > high || index >= static_cast<int>(items.size())) return std::nullopt;
    char scratch = 0;
    const int length =
        static_cast<int>(ItemText(items[static_cast<std::size_t>(index)], page, scratch).size());
    const bool forward =
        m_start.item < m_end.item || (m_start.item == m_end.item && m_start.character <= m_end.character);
    // The position that lies later marks its own character as selected, unless it is the first.
    const auto upTo = [](int character) { return character == 0 ? 0 : character + 1; };
    CharRange range{0, length};
    if (m_start.item == index && m_end.item == index) {
        // Within one item both end characters are included, so two ends at character 3 select the
        // range 3 to 4.
        range = {std::min(m_start.character, m_end.character),
                 std::max(m_start.character, m_end.character) + 1};
    } else if (index == m_start.item) {
        range = forward ? CharRange{m_start.character, length} : CharRange{0, upTo(m_start.character)};
    } else if (index == m_end.item) {
        range = forward ? CharRange{0, upTo(m_end.character)} : CharRange{m_end.character, length};
    }
    // The end is cut first, because the start is then clamped against it. A position one beyond
    // the text thus becomes an empty range.
    range.last = std::min(range.last, length);
    range.first = std::clamp(range.first, 0, range.last);
    return range;
}

std::string HtmlSelection::Text(const std::vector<HtmlDisplayItem>& items, std::string_view page) const {
    std::string text;
    if (!Present() || m_start.item < 0 || m_end.item < 0) return text;
    const int low = std::min(m_start.item, m_end.item);
    const int high = std::min(std::max(m_start.item, m_end.item), static_cast<int>(items.size()) - 1);
    for (int i = low; i <= high; ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        // Line ends are added before the kind is tested, so items without text still break lines.
        // The first item adds none, as the copy starts inside its line.
        if (i != low && (item.flags & item_flag::kNewLine))
            for (int n = std::max(item.lineEnds, 1); n > 0; --n) text += "\r\n";
        const auto range = ItemRange(items, page, i);
        if (!range || !IsTextual(item)) continue;
        char scratch = 0;
        const std::string_view shown = ItemText(item, page, scratch);
        text.append(shown.substr(static_cast<std::size_t>(range->first),
                                 static_cast<std::size_t>(range->last - range->first)));
        // The space after an item is copied only when the selection takes the item's end and goes
        // on to another item.
        if (i != high && range->last == static_cast<int>(shown.size()) &&
            (item.flags & item_flag::kSpaceFollows))
            text += ' ';
    }
    return text;
}

// Searches from just after or just before the previous match's position, or from the page's start
// or end without one, and does not wrap round. Stepping by one character lets matches overlap:
// "aa" is found twice in "aaa".
std::optional<FindMatch> FindInItems(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                     const FindQuery& query, std::optional<TextPosition> previous) {
    if (query.text.empty()) return std::nullopt;
    std::string pattern = query.text;
    if (!query.matchCase)
        for (auto& c : pattern) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    const auto stream = BuildStream(items, page, query.matchCase);
    // Also keeps the unsigned subtraction below from wrapping.
    if (stream.size() < pattern.size()) return std::nullopt;
    const std::size_t lastStart = stream.size() - pattern.size();

    std::optional<std::size_t> previousAt;
    if (previous) {
        for (std::size_t k = 0; k < stream.size(); ++k) {
            // A position that is not in the stream, such as one on a list number, leaves
            // previousAt empty, and the search runs as if there were none.
            if (!stream[k].gap && stream[k].at == *previous) {
                previousAt = k;
                break;
            }
        }
    }
    const auto accept = [&](std::size_t at) {
        return Matches(stream, at, pattern) && (!query.wholeWord || IsWholeWord(stream, at, pattern.size()));
    };
    std::optional<std::size_t> found;
    if (query.forward) {
        for (std::size_t at = previousAt ? *previousAt + 1 : 0; at <= lastStart; ++at) {
            if (accept(at)) {
                found = at;
                break;
            }
        }
    } else {
        // Nothing lies before the first entry, and the unsigned index minus one would wrap.
        if (previousAt && *previousAt == 0) return std::nullopt;
        // Starts no later than the pattern can fit: with 11 entries, a pattern of 5 and a previous
        // place of 9, the search starts at 6.
        std::size_t at = previousAt ? std::min(*previousAt - 1, lastStart) : lastStart;
        for (;; --at) {
            if (accept(at)) {
                found = at;
                break;
            }
            // Tested before the decrement, since an unsigned index cannot go below zero to end the
            // loop.
            if (at == 0) break;
        }
    }
    if (!found) return std::nullopt;
    return FindMatch{stream[*found].at, stream[*found + pattern.size() - 1].at};
}

// Walks left and then right from the given character to the word's ends. In "see (word) now",
// character 6 gives start 5 and end 8.
std::optional<FindMatch> WordAround(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                    TextPosition at) {
    if (at.item < 0 || at.item >= static_cast<int>(items.size())) return std::nullopt;
    const auto itemAt = [&](int i) -> const HtmlDisplayItem& { return items[static_cast<std::size_t>(i)]; };
    // The scratch ends with the call, so the result may be read only for Text items, whose bytes
    // lie in the page. Both walks check the kind before entering a neighbour.
    const auto textOf = [&](int i) {
        char scratch = 0;
        return ItemText(itemAt(i), page, scratch);
    };
    const auto joins = [&](int left, int right) {
        // A word runs on into the neighbouring item only when nothing separates them.
        return !(itemAt(left).flags & item_flag::kSpaceFollows) && itemAt(left).y == itemAt(right).y;
    };
    if (itemAt(at.item).kind != ItemKind::Text) return std::nullopt;
    const std::string_view here = textOf(at.item);
    if (at.character < 0 || at.character >= static_cast<int>(here.size())) return std::nullopt;

    TextPosition start = at;
    for (;;) {
        const std::string_view text = textOf(start.item);
        const char c = text[static_cast<std::size_t>(start.character)];
        if (IsWordDelimiter(c)) {
            ++start.character;
            break;
        }
        // An opening angle bracket ends the walk but stays in the word, as the closing one does on
        // the right, so "<a@b>" is taken whole.
        if (c == '<' || start.character == 0) {
            if (c == '<' || start.item == 0 || !joins(start.item - 1, start.item)) break;
            const auto& before = itemAt(start.item - 1);
            if (before.kind != ItemKind::Text || before.length <= 0) break;
            start = {start.item - 1, static_cast<int>(textOf(start.item - 1).size()) - 1};
            continue;
        }
        --start.character;
    }
    if (start.character >= static_cast<int>(textOf(start.item).size())) {
        // The delimiter was the item's last character. If it is the one asked for, there is no
        // word; if it ends an earlier item, start stays one beyond that item's text, which
        // ItemRange treats as empty.
        if (start.item == at.item && start.character > at.character) return std::nullopt;
    }

    TextPosition end = at;
    const int count = static_cast<int>(items.size());
    for (;;) {
        const std::string_view text = textOf(end.item);
        const char c = text[static_cast<std::size_t>(end.character)];
        if (IsWordDelimiter(c)) {
            // A delimiter that opens a following item leaves the end at -1 there, and ItemRange
            // makes an empty range of it.
            --end.character;
            break;
        }
        if (c == '>') break;
        if (end.character + 1 >= static_cast<int>(text.size())) {
            if (end.item + 1 >= count || !joins(end.item, end.item + 1)) break;
            const auto& after = itemAt(end.item + 1);
            // A word that touches an entity character gives no text.
            if (after.kind == ItemKind::Char || after.kind == ItemKind::ListNumber) return std::nullopt;
            if (after.kind != ItemKind::Text || after.length <= 0) break;
            end = {end.item + 1, 0};
            continue;
        }
        ++end.character;
    }
    // The character asked for was itself a delimiter: at 3, start becomes 4 and end 2.
    if (end.item == start.item && end.character < start.character) return std::nullopt;
    return FindMatch{start, end};
}

}  // namespace web::render
