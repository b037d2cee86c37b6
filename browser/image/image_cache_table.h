// The table behind the decoded-image cache: up to 64 decoded pictures keyed by their URL, each
// with the number of viewers that show it. A picture is freed only when no viewer shows it, so a
// new page, a flush or a full table never deletes a bitmap that is still on the screen. The
// handles are opaque here; the owner gives the function that deletes one.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>

#include "url.h"

namespace web::image {

inline constexpr int kImageCacheSlots = 64;

class ImageCacheTable {
public:
    using Handle = void*;
    using Deleter = std::function<void(Handle)>;

    explicit ImageCacheTable(Deleter deleter) : m_delete(std::move(deleter)) {}
    ~ImageCacheTable() { FreeAll(); }
    ImageCacheTable(const ImageCacheTable&) = delete;
    ImageCacheTable& operator=(const ImageCacheTable&) = delete;

    // Slot of the first live entry for the same resource as |url|, or -1.
    int IndexOf(const CUrl& url) const;
    // Takes the handles (a null mask allowed) for |url| with the adding viewer as the first user.
    // False, and the caller keeps its handles, when the URL is present, the bitmap is null, or
    // every slot holds a picture that is on show.
    bool Add(const CUrl& url, Handle bitmap, Handle mask);
    // The handles of |url|, counting the caller as a user; null (and a null mask) on a miss.
    Handle Lookup(const CUrl& url, Handle* mask);
    // The caller no longer shows |url|'s picture, the one with |bitmap| when given.
    void Release(const CUrl& url, Handle bitmap = nullptr);
    // A new page begins; after FlushOnNextPage, every picture goes once nobody shows it.
    void EndPage();
    void FlushOnNextPage();
    // Frees every entry, shown or not: for the program's end.
    void FreeAll();

    int Users(const CUrl& url) const;
    int Count() const;

private:
    struct Entry {
        std::unique_ptr<CUrl> url;
        Handle bitmap = nullptr;
        Handle mask = nullptr;
        int users = 0;
        bool stale = false;  // flushed while on show: found no more, freed at its last release
    };

    int Find(const CUrl& url, bool withStale) const;
    void Free(Entry& entry);

    Deleter m_delete;
    mutable std::mutex m_lock;
    std::array<Entry, kImageCacheSlots> m_entries;
    bool m_flush = false;
};

}  // namespace web::image
