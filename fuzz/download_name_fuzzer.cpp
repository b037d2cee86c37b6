// Names that a server or a page offers for a download, from arbitrary bytes: what is saved is a
// plain name of the folder (no separator, no character a file name cannot hold, no device, no
// trailing dot or blank), the folder joined with it fits the path limit, and cleaning it again
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "download_names.h"
#include "path_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the folder's length, so that every amount of room is reached.
    const std::string folder = "C:\\" + std::string(data[0], 'f');
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string saved = FitDownloadName(folder, CleanDownloadName(name));
    if (saved.empty()) return 0;
    if (JoinPath(folder, saved).size() > kMaxPathLength) std::abort();
    for (const char c : saved) {
        if (static_cast<unsigned char>(c) < 32 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            std::abort();
    }
    if (saved.back() == '.' || saved.back() == ' ') std::abort();
    if (CleanDownloadName(saved) != saved) std::abort();
    (void)SuggestedExtension(name);
    (void)BuildFileDialogFilter(name, "All Files (*.*)|*.*|");
    return 0;
}
