#include "result_codes.h"

#include <algorithm>

namespace lk::modem {

void ResultSearch::Start(std::span<const ResultPattern> table) {
    m_table = table;
    m_recent.clear();
    m_found = false;
    m_longest = 0;
    for (const auto& pattern : table) m_longest = std::max(m_longest, pattern.text.size());
}

void ResultSearch::Stop() {
    m_table = {};
    m_recent.clear();
    m_found = false;
}

std::optional<ResultCode> ResultSearch::Feed(char c) {
    if (!Active()) return std::nullopt;
    m_recent.push_back(c);
    if (m_recent.size() > m_longest) m_recent.erase(0, m_recent.size() - m_longest);
    const std::string_view recent = m_recent;
    for (const auto& pattern : m_table) {
        if (!pattern.text.empty() && recent.ends_with(pattern.text)) {
            m_found = true;
            return pattern.code;
        }
    }
    return std::nullopt;
}

}  // namespace lk::modem
