// Reads a page's bytes with one cursor and turns them into text runs, entity characters and tag
// events for the layout. The bytes arrive in blocks: the tokenizer stops before any construct
// whose meaning later bytes could still change, and picks up there on the next call. So a page
// gives the same events whether it arrives whole or byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html_tags.h"

namespace web::render {

inline constexpr std::size_t kAttributeNameMax = 38;
inline constexpr std::size_t kAttributeValueCapacity = 1024;
inline constexpr std::size_t kTitleCapacity = 255;

struct HtmlAttribute {
    std::string name;   // upper case
    std::string value;  // entities decoded, control characters made spaces
};

struct HtmlTag {
    TagId id = TagId::None;
    bool end = false;
    std::size_t offset = 0;  // of the "<" in the page
    std::vector<HtmlAttribute> attributes;
    // The raw text that follows an OPTION or TEXTAREA start tag up to the next "<".
    std::string text;

    // The first non-empty value of the attribute, or null.
    const std::string* Value(std::string_view name) const;
    // Whether the attribute is given at all, with or without a value.
    bool Has(std::string_view name) const;
};

enum class TagOutcome {
    Continue,
    // The layout must wait (for an image's size) before it can go on past this tag.
    Wait,
};

// What the layout receives. Offsets are from the start of the page's bytes.
class HtmlTokenSink {
public:
    virtual ~HtmlTokenSink() = default;
    virtual void BeginRun(std::size_t offset) = 0;
    // A word boundary inside the open run: does the run up to here still fit on the line?
    virtual void WrapCheck(std::size_t offset) = 0;
    virtual void EndRun(std::size_t offset) = 0;
    // Collapsed white space between two items.
    virtual void AddSpace() = 0;
    virtual void AddChar(std::uint8_t code) = 0;
    // Preformatted text only.
    virtual void Tab() = 0;
    virtual void LineEnds(int count) = 0;
    virtual TagOutcome Tag(const HtmlTag& tag) = 0;
    virtual void Title(std::string_view title) = 0;
    // The cursor has reached `offset`; told before each token, for the page's progress.
    virtual void Progress(std::size_t /*offset*/) {}
};

enum class EntityStatus { Decoded, NotEntity, NeedMore };

struct EntityResult {
    EntityStatus status;
    std::uint8_t code = 0;
    std::size_t next = 0;  // just past the entity (and its ";")
};

// Decodes the entity whose "&" is at `at`. `complete` says no more bytes follow `text`;
// `delimited` says `text` was cut at a delimiter (a quote, a ">", a "<"), so a name or digits
// running to its end are whole.
EntityResult DecodeEntity(std::string_view text, std::size_t at, bool complete, bool delimited = false);

// Copies text with its entities decoded and every character below 32 made a space, cut to
// capacity - 1 characters.
std::string CopyDecoded(std::string_view text, std::size_t capacity);

class HtmlTokenizer {
public:
    enum class Mode { Html, PlainText };

    HtmlTokenizer(Mode mode, HtmlTokenSink& sink);

    void Reset();
    // Goes on from the cursor over `data`, which is every byte of the page received so far.
    void Run(std::span<const std::uint8_t> data, bool complete);

    std::size_t Cursor() const { return m_cursor; }
    // Everything was read and the last run ended; only true once the data is complete.
    bool Finished() const { return m_finished; }
    bool Waiting() const { return m_waiting; }
    void ClearWaiting() { m_waiting = false; }
    bool Preformatted() const { return m_preformatted; }

private:
    enum class Dispatch { Next, Incomplete, Text, Wait };
    enum class SearchKind { TagEnd, CommentEnd, TitleEnd, OptionText };

    bool Literal() const { return m_preformatted || !m_tagsOn; }
    void OpenRun(std::size_t at);
    void CloseRun(std::size_t at);
    Dispatch DispatchTag(std::size_t lt);
    Dispatch SkipTo(std::size_t lt, std::size_t from);
    std::size_t Search(std::size_t lt, SearchKind kind, std::size_t from, std::string_view pattern,
                       bool caseless);
    bool ReadAttribute(std::size_t& at, HtmlAttribute& attribute) const;
    void ApplyMode(const HtmlTag& tag);

    Mode m_mode;
    HtmlTokenSink& m_sink;
    std::string_view m_text;
    bool m_complete = false;
    std::size_t m_cursor = 0;
    bool m_runOpen = false;
    bool m_waiting = false;
    bool m_finished = false;
    bool m_tagsOn = true;
    bool m_preformatted = false;
    std::string_view m_verbatimEnd = "HTML";
    // Where an unfinished search for the same tag left off, so an open comment is not scanned
    // again from its start for every block.
    std::size_t m_searchTag = static_cast<std::size_t>(-1);
    std::size_t m_searchedTo[4] = {};
};

}  // namespace web::render
