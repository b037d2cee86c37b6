/*
 * Turns a form's name and value pairs into the text and URL of a submission, and keeps the control
 * values of one page by slot. EncodeFormData passes both sides of a pair through UrlEncode, and
 * SubmissionUrl appends that finished text as it stands. FormMemory holds entries for a single
 * URL: saving under another URL drops the old ones, and a lookup under another URL finds nothing.
 */
#include "form_data.h"

#include <algorithm>

namespace web::render {

namespace {

constexpr std::string_view kReserved = "+<>\"#%{}|\\^~[]`;/?:@=&";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t kFirstKept = 32, kLastKept = 127;

}  // namespace

std::string UrlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, so a byte above 127 would give a negative index into the
        // digits; as unsigned, 0xE9 gives "%E9".
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == ' ') {
            out += '+';
        } else if (byte >= kFirstKept && byte <= kLastKept && kReserved.find(c) == std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
    }
    return out;
}

std::string EncodeFormData(const std::vector<FormPair>& pairs) {
    std::string data;
    for (const auto& pair : pairs) {
        // Testing the output works as a first-pair test because even an empty name and value have
        // added "=".
        if (!data.empty()) data += '&';
        data += UrlEncode(pair.name);
        data += '=';
        data += UrlEncode(pair.value);
    }
    return data;
}

std::string_view WithoutFragment(std::string_view url) {
    // Without a "#", find returns npos and substr yields the whole text.
    return url.substr(0, url.find('#'));
}

std::string SubmissionUrl(std::string_view action, std::string_view pageUrl, bool get,
                          std::string_view data) {
    std::string url(WithoutFragment(action.empty() ? pageUrl : action));
    if (get) {
        url += '?';
        url += data;
    }
    return url;
}

void FormMemory::Save(std::string_view pageUrl, int slot, const Key& key, Value value) {
    if (!m_url || *m_url != pageUrl) {
        Clear();
        m_url = std::string(pageUrl);
    }
    if (value.indices.size() > kMaxRememberedIndices) value.indices.resize(kMaxRememberedIndices);
    for (auto& entry : m_entries) {
        if (entry.slot == slot) {
            entry.key = key;
            entry.value = std::move(value);
            return;
        }
    }
    // A full table still updates the slots it holds; only new slots are dropped.
    if (static_cast<int>(m_entries.size()) >= kMaxRememberedEntries) return;
    m_entries.push_back({slot, key, std::move(value)});
}

const FormMemory::Value* FormMemory::Lookup(std::string_view pageUrl, int slot, const Key& key) const {
    if (!m_url || *m_url != pageUrl) return nullptr;
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [slot](const Entry& e) { return e.slot == slot; });
    if (found == m_entries.end()) return nullptr;
    if (found->key.kind != key.kind || found->key.name != key.name || found->key.password != key.password)
        return nullptr;
    // The pointer leads into m_entries, so the next Save or Clear can invalidate it.
    return &found->value;
}

void FormMemory::Clear() {
    m_url.reset();
    m_entries.clear();
}

}  // namespace web::render
