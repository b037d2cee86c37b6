// The two histories of the browser, apart from Windows: a window's back/forward list of URL texts
// with the scroll position each page was left at, and the stored list of recent URLs with their
// titles, most recent first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class BackForwardList {
public:
    static constexpr int kMaxEntries = 64;
    // Whether two URL texts name the same resource (the fragment does not count).
    using SameResource = std::function<bool(const std::string&, const std::string&)>;

    // A page was shown (or the page jumped to another fragment), scrolled to |position|.
    void Push(const std::string& url, int position, const SameResource& same);

    bool CanGoNext() const { return m_count != 0 && m_current + 1 < m_count; }
    // With a helper object shown, Previous reloads the current entry, even the first.
    bool CanGoPrevious(bool helperShown) const {
        return m_count != 0 && m_current < m_count && (m_current != 0 || helperShown);
    }

    struct Step {
        std::string url;
        int position;
    };
    // Leaves the current entry at |position| and moves to the next or previous one; the entry
    // moved to, with the position to restore, or nothing when there is nowhere to go.
    std::optional<Step> StepNext(int position);
    std::optional<Step> StepPrevious(int position, bool helperShown);

    // The position of the entry being left, for a page replaced without a list move.
    void SetCurrentPosition(int position);

    int Count() const { return m_count; }
    int Current() const { return m_current; }
    const std::string& Entry(int index) const { return m_entries[static_cast<size_t>(index)]; }
    int Position(int index) const { return m_positions[static_cast<size_t>(index)]; }

private:
    std::string m_entries[kMaxEntries];
    int m_positions[kMaxEntries] = {};
    int m_count = 0;
    int m_current = 0;
};

// The stored list: "HistoryList%d" and "Title%d", n from 0.
namespace stored_history {

constexpr int kMaxEntries = 64;

struct Entry {
    std::string url, title;
};

// Reads entries 0, 1, ... until the first empty URL, at most 64.
std::vector<Entry> Read(const std::function<std::string(const std::string& name)>& get);
// The list with |url| at the top: its older copy (the last exact match) is left out, and the
// oldest entry falls off beyond 64.
std::vector<Entry> PutOnTop(const std::vector<Entry>& stored, const std::string& url,
                            const std::string& title);
std::string UrlName(int index);
std::string TitleName(int index);

}  // namespace stored_history
