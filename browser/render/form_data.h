// What a filled-in form sends, and what the browser remembers of a page's controls: the
// URL-encoding of names and values, the data string in control order, the URL a submission
// goes to, and the form memory that a page shown again from the history reads its values from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web::render {

// Kinds of form control, as the control table numbers them.
enum class FormKind : int {
    Hidden = 0,
    Button = 1,
    Text = 2,  // single-line, password, text area, searchable index
    CheckBox = 3,
    Radio = 4,
    Select = 5,
    ImageButton = 6,
};

inline constexpr int kFirstControlId = 23000;
inline constexpr int kMaxRememberedEntries = 4096;
inline constexpr std::size_t kMaxRememberedIndices = 832;

// Bytes 32 to 127 outside the reserved set stay, a space becomes "+", all else "%XX".
std::string UrlEncode(std::string_view text);

// One NAME=value pair of a submission, in control order; bytes as the control holds them.
struct FormPair {
    std::string name;
    std::string value;
};

// "name=value" pairs joined by "&", each side URL-encoded.
std::string EncodeFormData(const std::vector<FormPair>& pairs);

// A URL text without its "#fragment".
std::string_view WithoutFragment(std::string_view url);

// The URL text a form is sent to: the ACTION, or the page's URL when it has none, without its
// fragment; a GET appends "?" and the data, even after an existing query.
std::string SubmissionUrl(std::string_view action, std::string_view pageUrl, bool get, std::string_view data);

// The values one page's controls held when it was left, keyed by slot. A value comes back only
// to a control of the same kind, NAME and password flag, so that a changed page never reads a
// string as an index list or shows a password in a plain field.
class FormMemory {
public:
    struct Key {
        FormKind kind = FormKind::Text;
        std::string name;
        bool password = false;
    };
    struct Value {
        std::string text;          // text fields; the VALUE of a checked box or radio
        bool checked = false;      // boxes and radios: false remembers a cleared one
        std::vector<int> indices;  // SELECT: the selected options in list order
    };

    // Starts over when `pageUrl` is not the page the memory holds.
    void Save(std::string_view pageUrl, int slot, const Key& key, Value value);
    const Value* Lookup(std::string_view pageUrl, int slot, const Key& key) const;
    void Clear();

    bool Empty() const { return m_entries.empty(); }
    const std::optional<std::string>& Url() const { return m_url; }

private:
    struct Entry {
        int slot;
        Key key;
        Value value;
    };
    std::optional<std::string> m_url;
    std::vector<Entry> m_entries;
};

}  // namespace web::render
