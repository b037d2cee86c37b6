// The stored history list comes from the user's profile, where anything may have been written, and
// the back/forward list takes whatever URLs a window shows. From arbitrary bytes: the list read
// ends at the first empty URL and holds at most 64 entries; a URL put on top is the first entry,
// the others keep their order, and what is written reads back the same; and the back/forward list
// keeps its current entry inside the list whatever moves it makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "history_list.h"

namespace {

// Fields split at '\n'.
std::vector<std::string> Fields(std::string_view text) {
    std::vector<std::string> fields;
    for (;;) {
        const std::size_t end = text.find('\n');
        fields.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end + 1);
    }
}

bool SameResource(const std::string& a, const std::string& b) {
    return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
}

bool Equal(const std::vector<stored_history::Entry>& a, const std::vector<stored_history::Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].url != b[i].url || a[i].title != b[i].title) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> fields =
        Fields(std::string_view(reinterpret_cast<const char*>(data), size));
    // The profile: values URL, title, URL, title, ... and the last field the URL to put on top.
    const std::vector<std::string> profile(fields.begin(), fields.end() - 1);
    const auto get = [](const std::vector<std::string>& values) {
        // "HistoryList<n>" is field 2n, "Title<n>" field 2n + 1; the reader asks for nothing else.
        return [&values](const std::string& name) {
            const std::size_t digits = name.find_first_of("0123456789");
            if (digits == std::string::npos) std::abort();
            const int n = std::stoi(name.substr(digits));
            const bool title = name == stored_history::TitleName(n);
            if (!title && name != stored_history::UrlName(n)) std::abort();
            const std::size_t at = 2 * static_cast<std::size_t>(n) + (title ? 1 : 0);
            return at < values.size() ? values[at] : std::string();
        };
    };
    const auto stored = stored_history::Read(get(profile));
    if (stored.size() > stored_history::kMaxEntries) std::abort();
    for (std::size_t n = 0; n < stored.size(); ++n) {
        if (stored[n].url.empty() || stored[n].url != fields[2 * n]) std::abort();
    }
    if (stored.size() < stored_history::kMaxEntries && 2 * stored.size() + 1 < fields.size() &&
        !fields[2 * stored.size()].empty())
        std::abort();

    const std::string& url = fields.back();
    if (!url.empty()) {
        const auto top = stored_history::PutOnTop(stored, url, "title");
        if (top.empty() || top.size() > stored_history::kMaxEntries || top[0].url != url) std::abort();
        // The rest are the stored entries in their order: one copy of the URL may be left out
        // among them, and only a full list loses its oldest ones.
        std::size_t from = 0, left_out = 0;
        for (std::size_t i = 1; i < top.size(); ++i, ++from) {
            while (from < stored.size() && stored[from].url != top[i].url) {
                if (stored[from].url != url) std::abort();
                ++left_out;
                ++from;
            }
            if (from == stored.size() || stored[from].title != top[i].title) std::abort();
        }
        if (top.size() != stored_history::kMaxEntries) {
            for (; from < stored.size(); ++from, ++left_out)
                if (stored[from].url != url) std::abort();
        }
        if (left_out > 1) std::abort();
        std::vector<std::string> written;
        for (const auto& entry : top) {
            written.push_back(entry.url);
            written.push_back(entry.title);
        }
        if (!Equal(stored_history::Read(get(written)), top)) std::abort();
    }

    // The same fields drive a window's list: each field's first byte picks the move.
    BackForwardList list;
    for (const std::string& field : fields) {
        const unsigned move = field.empty() ? 0 : static_cast<unsigned char>(field[0]);
        const int position = static_cast<int>(field.size());
        switch (move % 5) {
            case 0:
            case 1: list.Push(field, position, SameResource); break;
            case 2: list.StepNext(position); break;
            case 3: list.StepPrevious(position, move & 8); break;
            case 4: list.SetCurrentPosition(position); break;
        }
        if (list.Count() < 0 || list.Count() > BackForwardList::kMaxEntries) std::abort();
        if (list.Count() > 0 && (list.Current() < 0 || list.Current() >= list.Count())) std::abort();
        if (list.CanGoNext() != (list.Count() > 0 && list.Current() + 1 < list.Count())) std::abort();
    }
    return 0;
}
