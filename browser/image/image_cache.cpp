/*
 * Wraps the handle-neutral table for GDI: bitmaps pass in and out as untyped handles, and the
 * table deletes them through the function given to it here. Locking and user counts are the
 * table's work.
 */
#include "image_cache.h"

CImageCache g_imageCache;

CImageCache::CImageCache() : m_table([](void* handle) { ::DeleteObject(static_cast<HGDIOBJ>(handle)); }) {}

// Frees pictures still on show too; the table's own destructor then finds nothing left.
CImageCache::~CImageCache() {
    FreeAll();
}

int CImageCache::IndexOf(const CUrl& url) const {
    return m_table.IndexOf(url);
}

int CImageCache::Add(const CUrl& url, HBITMAP bitmap, HBITMAP mask) {
    return m_table.Add(url, bitmap, mask) ? 1 : 0;
}

HBITMAP CImageCache::Lookup(const CUrl& url, HBITMAP* bitmap, HBITMAP* mask) {
    void* maskHandle = nullptr;
    const auto found = static_cast<HBITMAP>(m_table.Lookup(url, &maskHandle));
    if (bitmap) *bitmap = found;
    if (mask) *mask = static_cast<HBITMAP>(maskHandle);
    return found;
}

// A hit counts the caller as a user, so it needs a matching Release.
HBITMAP CImageCache::GetBitmap(const CUrl& url) {
    return Lookup(url, nullptr, nullptr);
}

void CImageCache::Release(const CUrl& url, HBITMAP bitmap) {
    m_table.Release(url, bitmap);
}

void CImageCache::EndPage() {
    m_table.EndPage();
}

void CImageCache::FlushOnNextPage() {
    m_table.FlushOnNextPage();
}

void CImageCache::FreeAll() {
    m_table.FreeAll();
}
