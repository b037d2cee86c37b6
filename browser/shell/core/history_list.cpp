#include "history_list.h"

#include <algorithm>

void BackForwardList::Push(const std::string& url, int position, const SameResource& same) {
    const int next = m_current + 1;
    if (m_count > 0 && next < m_count) {
        m_current = next;
        // Revisiting the pages ahead in the same order keeps the forward part.
        if (!same(m_entries[static_cast<size_t>(next)], url)) {
            m_entries[static_cast<size_t>(next)] = url;
            m_positions[static_cast<size_t>(next)] = position;
            m_count = next + 1;
        }
        return;
    }
    if (m_count == kMaxEntries) {
        std::rotate(std::begin(m_entries), std::begin(m_entries) + 1, std::end(m_entries));
        std::rotate(std::begin(m_positions), std::begin(m_positions) + 1, std::end(m_positions));
        m_count = kMaxEntries - 1;
    }
    m_entries[static_cast<size_t>(m_count)] = url;
    m_positions[static_cast<size_t>(m_count)] = position;
    m_current = m_count;
    ++m_count;
}

std::optional<BackForwardList::Step> BackForwardList::StepNext(int position) {
    if (!CanGoNext()) return std::nullopt;
    m_positions[static_cast<size_t>(m_current)] = position;
    ++m_current;
    return Step{m_entries[static_cast<size_t>(m_current)], m_positions[static_cast<size_t>(m_current)]};
}

std::optional<BackForwardList::Step> BackForwardList::StepPrevious(int position, bool helperShown) {
    if (m_count == 0 || m_current >= m_count) return std::nullopt;
    if (!helperShown) {
        if (m_current == 0) return std::nullopt;
        m_positions[static_cast<size_t>(m_current)] = position;
        --m_current;
    }
    return Step{m_entries[static_cast<size_t>(m_current)], m_positions[static_cast<size_t>(m_current)]};
}

void BackForwardList::SetCurrentPosition(int position) {
    if (m_count > 0) m_positions[static_cast<size_t>(m_current)] = position;
}

namespace stored_history {

std::string UrlName(int index) {
    return "HistoryList" + std::to_string(index);
}
std::string TitleName(int index) {
    return "Title" + std::to_string(index);
}

std::vector<Entry> Read(const std::function<std::string(const std::string& name)>& get) {
    std::vector<Entry> entries;
    for (int n = 0; n < kMaxEntries; ++n) {
        std::string url = get(UrlName(n));
        if (url.empty()) break;
        entries.push_back(Entry{std::move(url), get(TitleName(n))});
    }
    return entries;
}

std::vector<Entry> PutOnTop(const std::vector<Entry>& stored, const std::string& url,
                            const std::string& title) {
    std::ptrdiff_t older = -1;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].url == url) older = static_cast<std::ptrdiff_t>(i);
    }
    std::vector<Entry> result{Entry{url, title}};
    for (size_t i = 0; i < stored.size() && result.size() < kMaxEntries; ++i) {
        if (static_cast<std::ptrdiff_t>(i) != older) result.push_back(stored[i]);
    }
    return result;
}

}  // namespace stored_history
