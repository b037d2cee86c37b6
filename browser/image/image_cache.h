// The program's one cache of decoded pictures, keyed by URL: an image used again on this page, the
// next one, or after Back, shows at once. It owns the bitmaps given to it and deletes them when
// the entry goes; a viewer that took bitmaps from it releases them instead of deleting them.
#pragma once

#include <windows.h>

#include "image_cache_table.h"

class CUrl;

class CImageCache {
public:
    CImageCache();
    ~CImageCache();
    CImageCache(const CImageCache&) = delete;
    CImageCache& operator=(const CImageCache&) = delete;

    int IndexOf(const CUrl& url) const;
    // 1 when stored (the handles are the cache's from then on, with the caller as a user), else 0.
    int Add(const CUrl& url, HBITMAP bitmap, HBITMAP mask);
    HBITMAP Lookup(const CUrl& url, HBITMAP* bitmap, HBITMAP* mask);
    HBITMAP GetBitmap(const CUrl& url);
    void Release(const CUrl& url, HBITMAP bitmap = nullptr);
    void EndPage();
    void FlushOnNextPage();
    void FreeAll();

private:
    web::image::ImageCacheTable m_table;
};

extern CImageCache g_imageCache;
