/*
 * Keeps decoded pictures in a fixed array of slots, where a null url marks a free one. Add and
 * Lookup count a user and Release takes one away; EndPage frees or marks stale what a requested
 * flush covers. The public methods take the one lock, and Find and Free rely on their caller
 * holding it.
 */
#include "image_cache_table.h"

namespace web::image {

int ImageCacheTable::Find(const CUrl& url, bool withStale) const {
    for (int i = 0; i < kImageCacheSlots; ++i) {
        const Entry& e = m_entries[std::size_t(i)];
        if (e.url && (withStale || !e.stale) && e.url->IsSameResource(url)) return i;
    }
    return -1;
}

void ImageCacheTable::Free(Entry& entry) {
    if (entry.bitmap) m_delete(entry.bitmap);
    if (entry.mask) m_delete(entry.mask);
    entry = Entry{};
}

int ImageCacheTable::IndexOf(const CUrl& url) const {
    std::lock_guard lock(m_lock);
    return Find(url, false);
}

// A stale entry does not count as present, so a fresh picture can sit beside the flushed one of
// the same URL.
bool ImageCacheTable::Add(const CUrl& url, Handle bitmap, Handle mask) {
    std::lock_guard lock(m_lock);
    if (!bitmap || Find(url, false) >= 0) return false;
    Entry* slot = nullptr;
    for (Entry& e : m_entries)
        if (!e.url) {
            slot = &e;
            break;
        }
    if (!slot) {
        // With no free slot, the first unused picture in slot order makes room, whatever its age.
        for (Entry& e : m_entries)
            if (e.users == 0) {
                Free(e);
                slot = &e;
                break;
            }
    }
    if (!slot) return false;
    // The URL is copied first: if that throws, the slot still counts as free and the caller keeps
    // its handles.
    slot->url = std::make_unique<CUrl>(url);
    slot->bitmap = bitmap;
    slot->mask = mask;
    slot->users = 1;
    return true;
}

ImageCacheTable::Handle ImageCacheTable::Lookup(const CUrl& url, Handle* mask) {
    std::lock_guard lock(m_lock);
    const int i = Find(url, false);
    if (mask) *mask = nullptr;
    if (i < 0) return nullptr;
    Entry& e = m_entries[std::size_t(i)];
    ++e.users;
    if (mask) *mask = e.mask;
    return e.bitmap;
}

void ImageCacheTable::Release(const CUrl& url, Handle bitmap) {
    std::lock_guard lock(m_lock);
    // The bitmap tells a flushed entry still on show from a fresh one of the same URL.
    for (Entry& e : m_entries) {
        if (!e.url || e.users == 0 || !e.url->IsSameResource(url) || (bitmap && e.bitmap != bitmap)) continue;
        if (!bitmap && e.stale) continue;
        // Only stale entries go at zero users; others wait here for the next Lookup.
        if (--e.users == 0 && e.stale) Free(e);
        return;
    }
}

void ImageCacheTable::EndPage() {
    std::lock_guard lock(m_lock);
    if (!m_flush) return;
    m_flush = false;
    for (Entry& e : m_entries) {
        if (!e.url) continue;
        // Unused pictures must go now, since a stale entry is otherwise freed only by a Release.
        if (e.users == 0)
            Free(e);
        else
            e.stale = true;
    }
}

void ImageCacheTable::FlushOnNextPage() {
    std::lock_guard lock(m_lock);
    m_flush = true;
}

void ImageCacheTable::FreeAll() {
    std::lock_guard lock(m_lock);
    for (Entry& e : m_entries)
        if (e.url) Free(e);
}

int ImageCacheTable::Users(const CUrl& url) const {
    std::lock_guard lock(m_lock);
    const int i = Find(url, false);
    return i < 0 ? 0 : m_entries[std::size_t(i)].users;
}

int ImageCacheTable::Count() const {
    std::lock_guard lock(m_lock);
    int n = 0;
    for (const Entry& e : m_entries) n += e.url != nullptr;
    return n;
}

}  // namespace web::image
