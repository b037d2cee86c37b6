// The decoded-image table under any order of the calls that viewers, pages and Refresh make, with
// URLs that pages name in many spellings. Every picture is deleted once at most, never while a
// viewer still shows it, and each one the table took is deleted by the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image_cache_table.h"

namespace {

// Spellings of picture %d; several name the same resource.
const char* const kUrls[] = {
    "http://host/p%d.gif",
    "http://HOST/p%d.gif#part",
    "http://host:80/p%d.gif",
    "http://host/p%d.gif?x",
    "http://host/q%d.gif",
    "http://other/p%d.gif",
    "file:///c|/p%d.gif",
    "file:///C:/p%d.gif",
    "ftp://host/p%d.gif",
    "p%d.gif",
    "%d",
    "http://host/%%70%d.gif",
    "http://host/./p%d.gif",
    "http://host/P%d.GIF",
    "gopher://host/p%d.gif",
    "http://host/p%d.gif#",
};

struct Viewer {
    std::string url;
    void* bitmap;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Handles are numbers counted up; each pair is (bitmap, mask), the mask sometimes none.
    std::map<std::uintptr_t, int> deleted;
    std::set<std::uintptr_t> taken;       // by the table
    std::multiset<std::uintptr_t> shown;  // the bitmaps of the live viewers
    std::vector<Viewer> viewers;
    std::uintptr_t next = 1;
    {
        web::image::ImageCacheTable table([&](void* h) {
            const auto handle = reinterpret_cast<std::uintptr_t>(h);
            if (++deleted[handle] > 1 || !taken.count(handle) || shown.count(handle)) std::abort();
        });
        // One byte a call: the call, then which spelling or viewer; a seventh call moves to
        // another picture, so that the table can fill.
        int picture = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned op = data[i] % 7, which = data[i] / 7;
            char url[64];
            std::snprintf(url, sizeof url, kUrls[which % std::size(kUrls)], picture);
            switch (op) {
                case 0: {  // a viewer decoded its picture and offers it
                    void* bitmap = reinterpret_cast<void*>(next++);
                    void* mask = which & 16 ? reinterpret_cast<void*>(next++) : nullptr;
                    if (table.Add(CUrl(url), bitmap, mask)) {
                        taken.insert(reinterpret_cast<std::uintptr_t>(bitmap));
                        if (mask) taken.insert(reinterpret_cast<std::uintptr_t>(mask));
                    }
                    viewers.push_back({std::string(url), bitmap});  // shows its own bitmap either way
                    shown.insert(reinterpret_cast<std::uintptr_t>(bitmap));
                    break;
                }
                case 1: {  // a viewer shows a cached picture
                    void* mask = reinterpret_cast<void*>(~std::uintptr_t{0});
                    void* bitmap = table.Lookup(CUrl(url), &mask);
                    if (!bitmap && mask) std::abort();
                    if (bitmap) {
                        const auto handle = reinterpret_cast<std::uintptr_t>(bitmap);
                        if (!taken.count(handle) || deleted.count(handle)) std::abort();
                        viewers.push_back({std::string(url), bitmap});
                        shown.insert(handle);
                    }
                    break;
                }
                case 2:  // a viewer goes
                    if (!viewers.empty()) {
                        const std::size_t k = which % viewers.size();
                        const Viewer gone = viewers[k];
                        viewers.erase(viewers.begin() + static_cast<std::ptrdiff_t>(k));
                        shown.erase(shown.find(reinterpret_cast<std::uintptr_t>(gone.bitmap)));
                        table.Release(CUrl(gone.url), gone.bitmap);
                    }
                    break;
                case 3: table.EndPage(); break;
                case 4: table.FlushOnNextPage(); break;
                case 5: table.IndexOf(CUrl(url)); break;
                case 6: picture = (picture + static_cast<int>(which) + 1) % 97; break;
            }
            if (table.Count() > web::image::kImageCacheSlots) std::abort();
        }
        // The program's end frees everything, shown or not.
        shown.clear();
        table.FreeAll();
    }
    for (const std::uintptr_t handle : taken)
        if (deleted[handle] != 1) std::abort();
    return 0;
}
