#include "html_tokenizer.h"

#include <algorithm>

namespace web::render {
namespace {

constexpr std::size_t kNpos = static_cast<std::size_t>(-1);
// The longest entity name is six letters; one more byte settles a following ";".
constexpr std::size_t kEntityLookahead = 8;
constexpr std::uint8_t kLowestPrintable = 32;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsAlpha(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(unsigned char c) {
    return IsAlpha(c) || IsDigit(c);
}
unsigned char Upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}
unsigned char At(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

bool SameCaseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(At(a, i)) != Upper(At(b, i))) return false;
    return true;
}

std::size_t FindCaseless(std::string_view text, std::string_view pattern, std::size_t from) {
    if (pattern.size() > text.size()) return kNpos;
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i)
        if (SameCaseless(text.substr(i, pattern.size()), pattern)) return i;
    return kNpos;
}

}  // namespace

const std::string* HtmlTag::Value(std::string_view name) const {
    for (const auto& attribute : attributes)
        if (attribute.name == name && !attribute.value.empty()) return &attribute.value;
    return nullptr;
}

bool HtmlTag::Has(std::string_view name) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const HtmlAttribute& attribute) { return attribute.name == name; });
}

EntityResult DecodeEntity(std::string_view text, std::size_t at, bool complete, bool delimited) {
    const std::size_t start = at + 1;
    if (!complete) {
        // Later bytes could still lengthen the name or digits, or bring the ";".
        std::size_t i = start;
        if (i < text.size() && text[i] == '#') {
            ++i;
            while (i < text.size() && IsDigit(At(text, i))) ++i;
        } else {
            while (i < text.size() && i - start < kEntityLookahead && IsAlnum(At(text, i))) ++i;
        }
        if (i >= text.size()) return {EntityStatus::NeedMore};
    }
    if (start >= text.size()) return {EntityStatus::NotEntity};
    if (text[start] == '#') {
        std::size_t i = start + 1;
        // Only the low 8 bits count, so they are kept exact without ever overflowing.
        unsigned lowByte = 0;
        while (i < text.size() && IsDigit(At(text, i))) {
            lowByte = (lowByte * 10 + (At(text, i) - '0')) & 0xFF;
            ++i;
        }
        if (i >= text.size() && !delimited) return {EntityStatus::NotEntity};
        // The cut to a byte comes first, so that no value above 255 can make a control character.
        auto code = static_cast<std::uint8_t>(lowByte);
        if (code < kLowestPrintable) code = ' ';
        if (i < text.size() && text[i] == ';') ++i;
        return {EntityStatus::Decoded, code, i};
    }
    if (!IsAlnum(At(text, start))) return {EntityStatus::NotEntity};
    const EntityRow* row = MatchEntity(text.substr(start));
    if (!row) return {EntityStatus::NotEntity};
    std::size_t next = start + row->name.size();
    if (next >= text.size() && !delimited) return {EntityStatus::NotEntity};
    if (next < text.size() && text[next] == ';') ++next;
    return {EntityStatus::Decoded, row->code, next};
}

std::string CopyDecoded(std::string_view text, std::size_t capacity) {
    std::string out;
    if (capacity == 0) return out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < capacity - 1) {
        unsigned char c = At(text, i);
        if (c == '&') {
            // The copied text ends where its delimiter stood, not where the data ends.
            const auto entity = DecodeEntity(text, i, true, true);
            if (entity.status == EntityStatus::Decoded) {
                out.push_back(static_cast<char>(entity.code));
                i = entity.next;
                continue;
            }
        }
        out.push_back(c < kLowestPrintable ? ' ' : static_cast<char>(c));
        ++i;
    }
    return out;
}

HtmlTokenizer::HtmlTokenizer(Mode mode, HtmlTokenSink& sink) : m_mode(mode), m_sink(sink) {
    Reset();
}

void HtmlTokenizer::Reset() {
    m_cursor = 0;
    m_runOpen = false;
    m_waiting = false;
    m_finished = false;
    m_tagsOn = m_mode == Mode::Html;
    m_preformatted = false;
    m_verbatimEnd = "HTML";
    m_searchTag = kNpos;
}

void HtmlTokenizer::OpenRun(std::size_t at) {
    if (m_runOpen) return;
    m_runOpen = true;
    m_sink.BeginRun(at);
}

void HtmlTokenizer::CloseRun(std::size_t at) {
    if (!m_runOpen) return;
    m_runOpen = false;
    m_sink.EndRun(at);
}

void HtmlTokenizer::Run(std::span<const std::uint8_t> data, bool complete) {
    m_text = {reinterpret_cast<const char*>(data.data()), data.size()};
    m_complete = complete;
    const std::string_view text = m_text;
    const std::size_t end = text.size();
    std::size_t& i = m_cursor;
    while (i < end && !m_waiting) {
        m_sink.Progress(i);
        const unsigned char c = At(text, i);
        if (c >= kLowestPrintable && c != ' ' && c != '&' && c != '<') {
            OpenRun(i);
            ++i;
            while (i < end) {
                const unsigned char d = At(text, i);
                if (d < kLowestPrintable || d == ' ' || d == '&' || d == '<') break;
                ++i;
            }
            continue;
        }
        if (c == '&') {
            if (!m_tagsOn) {
                OpenRun(i++);
                continue;
            }
            const auto entity = DecodeEntity(text, i, complete);
            if (entity.status == EntityStatus::NeedMore) return;
            if (entity.status == EntityStatus::NotEntity) {
                OpenRun(i++);
                continue;
            }
            CloseRun(i);
            m_sink.AddChar(entity.code);
            i = entity.next;
            continue;
        }
        if (c == '<') {
            if (m_mode == Mode::PlainText) {
                OpenRun(i++);
                continue;
            }
            CloseRun(i);
            switch (DispatchTag(i)) {
                case Dispatch::Incomplete: return;
                case Dispatch::Text: OpenRun(i++); break;
                case Dispatch::Next:
                case Dispatch::Wait: break;
            }
            continue;
        }
        if (Literal()) {
            if (c == ' ') {
                if (m_runOpen) m_sink.WrapCheck(i);
                OpenRun(i++);
                continue;
            }
            if (c == '\t') {
                CloseRun(i);
                m_sink.Tab();
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                CloseRun(i);
                std::size_t j = i;
                int count = 0;
                while (j < end && (text[j] == '\r' || text[j] == '\n')) {
                    if (text[j] == '\r' && j + 1 < end && text[j + 1] == '\n') ++j;
                    ++j;
                    ++count;
                }
                // A CR at the block end may be the first half of a pair, and more line ends
                // may follow.
                if (j == end && !complete) return;
                m_sink.LineEnds(count);
                i = j;
                continue;
            }
        } else if (IsSpace(c)) {
            // The wrap check at a space comes once it is known what the space does; where it
            // ends the run, ending the run makes the check.
            if (c == ' ' && m_runOpen) {
                if (i + 1 >= end && !complete) return;
                if (i + 1 < end && !IsSpace(At(text, i + 1))) {
                    m_sink.WrapCheck(i);
                    ++i;
                    continue;
                }
            }
            std::size_t j = i;
            while (j < end && IsSpace(At(text, j))) ++j;
            if (j == end && !complete) return;
            CloseRun(i);
            m_sink.AddSpace();
            i = j;
            continue;
        }
        // Any other control character ends the run and is dropped.
        CloseRun(i);
        ++i;
    }
    if (i >= end && complete && !m_waiting) {
        CloseRun(i);
        m_finished = true;
    }
}

std::size_t HtmlTokenizer::Search(std::size_t lt, SearchKind kind, std::size_t from, std::string_view pattern,
                                  bool caseless) {
    if (m_searchTag != lt) {
        m_searchTag = lt;
        std::fill(std::begin(m_searchedTo), std::end(m_searchedTo), 0);
    }
    std::size_t& searched = m_searchedTo[static_cast<int>(kind)];
    std::size_t start = from;
    if (searched + 1 > pattern.size()) start = std::max(from, searched + 1 - pattern.size());
    const std::size_t found = caseless ? FindCaseless(m_text, pattern, start) : m_text.find(pattern, start);
    if (found == kNpos) searched = m_text.size();
    return found;
}

HtmlTokenizer::Dispatch HtmlTokenizer::SkipTo(std::size_t lt, std::size_t from) {
    const std::size_t gt = Search(lt, SearchKind::TagEnd, from, ">", false);
    m_cursor = gt == kNpos ? m_text.size() : gt + 1;
    return Dispatch::Next;
}

bool HtmlTokenizer::ReadAttribute(std::size_t& at, HtmlAttribute& attribute) const {
    const std::string_view text = m_text;
    const std::size_t end = text.size();
    attribute = {};
    while (at < end && IsSpace(At(text, at))) ++at;
    if (at >= end) return false;
    const std::size_t nameStart = at;
    while (at < end && !IsSpace(At(text, at)) && text[at] != '=' && text[at] != '>') ++at;
    const std::size_t nameLength = at - nameStart;
    if (nameLength < 1 || nameLength > kAttributeNameMax) return false;
    for (std::size_t k = nameStart; k < at; ++k)
        attribute.name.push_back(static_cast<char>(Upper(At(text, k))));
    while (at < end && IsSpace(At(text, at))) ++at;
    if (at >= end || text[at] != '=') return at < end;
    ++at;
    while (at < end && IsSpace(At(text, at))) ++at;
    if (at >= end) return false;
    std::size_t valueStart = at, valueEnd = at;
    if (text[at] == '"' || text[at] == '\'') {
        const char quote = text[at];
        valueStart = ++at;
        while (at < end && text[at] != quote && text[at] != '>') ++at;
        valueEnd = at;
        if (at < end && text[at] == quote) ++at;
    } else {
        while (at < end && !IsSpace(At(text, at)) && text[at] != '>') ++at;
        valueEnd = at;
    }
    attribute.value = CopyDecoded(text.substr(valueStart, valueEnd - valueStart), kAttributeValueCapacity);
    while (at < end && IsSpace(At(text, at))) ++at;
    return at < end;
}

void HtmlTokenizer::ApplyMode(const HtmlTag& tag) {
    switch (tag.id) {
        case TagId::Pre: m_preformatted = !tag.end; break;
        case TagId::Xmp:
        case TagId::Listing:
            m_preformatted = !tag.end;
            m_tagsOn = tag.end;
            m_verbatimEnd = tag.id == TagId::Xmp ? "/XMP" : "/LISTING";
            break;
        case TagId::PlainText:
            m_tagsOn = tag.end;
            m_verbatimEnd = "/PLAINTEXT";
            break;
        default: break;
    }
}

HtmlTokenizer::Dispatch HtmlTokenizer::DispatchTag(std::size_t lt) {
    const std::string_view text = m_text;
    const std::size_t end = text.size();
    std::size_t p = lt + 1;
    // Once the data is complete, a construct that can never be finished is skipped to the end.
    const auto incomplete = [&] {
        if (!m_complete) return Dispatch::Incomplete;
        m_cursor = end;
        return Dispatch::Next;
    };
    if (p >= end) return incomplete();
    if (!m_tagsOn) {
        if (p + m_verbatimEnd.size() > end) return m_complete ? Dispatch::Text : Dispatch::Incomplete;
        if (!SameCaseless(text.substr(p, m_verbatimEnd.size()), m_verbatimEnd)) return Dispatch::Text;
    }
    HtmlTag tag;
    tag.offset = lt;
    if (text[p] == '/') {
        tag.end = true;
        if (++p >= end) return incomplete();
    }
    if (text[p] != '!' && !IsAlpha(At(text, p))) return Dispatch::Text;
    if (Search(lt, SearchKind::TagEnd, p, ">", false) == kNpos) return incomplete();

    const TagRow* row = MatchTag(text.substr(p));
    if (!row) return SkipTo(lt, p);
    const std::size_t q = p + row->name.size();
    const bool known = row->id == TagId::Declaration || row->id == TagId::Comment ||
                       (q < end && (IsSpace(At(text, q)) || text[q] == '>'));
    if (!known || row->id == TagId::Declaration) return SkipTo(lt, p);
    tag.id = row->id;
    if (tag.id == TagId::Comment) {
        const std::size_t close = Search(lt, SearchKind::CommentEnd, q, "-->", false);
        if (close != kNpos) return SkipTo(lt, close + 2);
        if (!m_complete) return Dispatch::Incomplete;
        return SkipTo(lt, q);
    }

    std::size_t at = q;
    HtmlAttribute attribute;
    while (ReadAttribute(at, attribute)) tag.attributes.push_back(std::move(attribute));
    // An attribute list that cannot be read to its ">" is skipped whole: later bytes cannot
    // change how it reads, because its ">" is already here.
    if (at >= end || text[at] != '>') return SkipTo(lt, at < end ? at : p);
    std::size_t next = at + 1;

    if (tag.id == TagId::Title && !tag.end) {
        std::size_t start = next;
        while (start < end && IsSpace(At(text, start))) ++start;
        std::size_t close = Search(lt, SearchKind::TitleEnd, start, "</TITLE", true);
        if (close == kNpos) {
            if (!m_complete) return Dispatch::Incomplete;
            close = end;
        }
        std::string title = CopyDecoded(text.substr(start, close - start), kTitleCapacity);
        while (!title.empty() && title.back() == ' ') title.pop_back();
        m_sink.Title(title);
        m_cursor = close;
        return Dispatch::Next;
    }
    if ((tag.id == TagId::Option || tag.id == TagId::TextArea) && !tag.end) {
        std::size_t close = Search(lt, SearchKind::OptionText, next, "<", false);
        if (close == kNpos) {
            if (!m_complete) return Dispatch::Incomplete;
            close = end;
        }
        tag.text.assign(text.substr(next, close - next));
        next = close;
    }
    ApplyMode(tag);
    m_cursor = next;
    m_searchTag = kNpos;
    if (m_sink.Tag(tag) == TagOutcome::Wait) {
        m_waiting = true;
        return Dispatch::Wait;
    }
    return Dispatch::Next;
}

}  // namespace web::render
