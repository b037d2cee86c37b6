/*
 * Decides from a reply's type and URL what shows it, and prepares what a download needs.
 * ChooseViewer() calls ClassifyContent() to turn the type mappings into a kind, then follows that
 * kind to a viewer, changing it when a page or an inline object cannot show it. The name and
 * command functions serve replies that become files, and CReceiveBuffer collects the bytes of one
 * transfer.
 */
#include "content_choice.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

#include "http_message.h"

namespace {

void TakeRow(ContentClass& out, const CTypeMapping& row) {
    out.kind = row.kind;
    out.description = row.name;
    out.command = row.command;
    out.autoLaunch = (row.flags & kMappingAutoLaunch) != 0;
    out.inlineViewerAllowed = row.ShowsInline();
}

bool IsTextKind(int kind) {
    return kind == static_cast<int>(ContentKind::Html) || kind == static_cast<int>(ContentKind::PlainText);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ContentClass ClassifyContent(const CTypeMappings& mappings, const ContentRequest& request,
                             ContentClass current) {
    ContentClass out = current;
    if (request.inlineObject && request.useExtension) {
        const CTypeMapping* row = mappings.FindByExtension(request.path);
        // For an inline object the extension wins over the sent type, unless it names a text kind:
        // then the MIME type is asked first.
        if (row && !IsTextKind(row->kind)) {
            TakeRow(out, *row);
            return out;
        }
        out.kind = static_cast<int>(ContentKind::Undecided);
    }
    if (const CTypeMapping* row = mappings.FindByMimeType(MimeTypeForLookup(request.contentType))) {
        TakeRow(out, *row);
        return out;
    }
    if (request.useExtension) {
        if (const CTypeMapping* row = mappings.FindByExtension(request.path)) {
            TakeRow(out, *row);
            return out;
        }
    }
    out.kind = static_cast<int>(ContentKind::SaveToFile);
    out.description = kUnknownTypeText;
    out.command.clear();
    out.autoLaunch = false;
    return out;
}

ViewerDecision ChooseViewer(const CTypeMappings& mappings, const ContentRequest& request) {
    ViewerDecision d;
    d.content = ClassifyContent(mappings, request);
    if (request.saveToFile) d.content.kind = static_cast<int>(ContentKind::SaveToFile);
    // A type whose mapping does not show inline goes to its program even if a viewer exists for
    // its kind; a save keeps its own kind.
    if (!d.content.inlineViewerAllowed && d.content.kind != static_cast<int>(ContentKind::SaveToFile)) {
        d.content.kind = static_cast<int>(ContentKind::Helper);
        d.invisible = true;
    }
    auto toFile = [&] {
        d.content.kind = static_cast<int>(ContentKind::SaveToFile);
        if (request.inlineObject) d.invisible = true;
    };
    // Each pass either decides or turns the kind into one that decides on the next pass.
    for (int pass = 0; pass < 3; ++pass) {
        // A GIF opened as a page takes two passes: the first makes it a file, the second gives
        // SaveDownload. In these cases continue goes on with the loop, not the switch.
        switch (static_cast<ContentKind>(d.content.kind)) {
            case ContentKind::SaveToFile:
                d.viewer = request.inlineObject ? ViewerChoice::FileIcon : ViewerChoice::SaveDownload;
                return d;
            case ContentKind::Helper:
                d.viewer = request.inlineObject ? ViewerChoice::FileIcon : ViewerChoice::HelperDownload;
                return d;
            case ContentKind::Html:
            case ContentKind::PlainText:
                if (request.inlineObject) {
                    toFile();
                    continue;
                }
                d.viewer = d.content.kind == static_cast<int>(ContentKind::Html)
                               ? ViewerChoice::HtmlRenderer
                               : ViewerChoice::PlainTextRenderer;
                return d;
            case ContentKind::Gif:
            case ContentKind::Jpeg:
            case ContentKind::XBitmap:
            case ContentKind::Tiff:
                if (!request.inlineObject) {
                    toFile();
                    continue;
                }
                d.viewer = d.content.kind == static_cast<int>(ContentKind::Gif) ? ViewerChoice::GifViewer
                           : d.content.kind == static_cast<int>(ContentKind::XBitmap)
                               ? ViewerChoice::XbmViewer
                               : ViewerChoice::ImageLibViewer;
                return d;
            // A page of a kind without a viewer is classified again as text/html for its
            // description and command, and the kind is then set to Html even if no mapping
            // matched.
            default: {
                ContentRequest asHtml = request;
                asHtml.contentType = "text/html";
                d.content = ClassifyContent(mappings, asHtml, d.content);
                if (request.inlineObject) {
                    toFile();
                    continue;
                }
                d.content.kind = static_cast<int>(ContentKind::Html);
                d.viewer = ViewerChoice::HtmlRenderer;
                return d;
            }
        }
    }
    d.viewer = request.inlineObject ? ViewerChoice::FileIcon : ViewerChoice::SaveDownload;
    return d;
}

bool IsDeviceName(std::string_view fileName) {
    // Windows reserves these names with any extension, so only the part before the first dot
    // counts, without trailing spaces: "nul.tar.gz" and "con .txt" both match.
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"}) {
        if (EqualsNoCase(base, device)) return true;
    }
    // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
    if (base.size() == 4 &&
        (EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT")) &&
        base[3] >= '1' && base[3] <= '9') {
        return true;
    }
    return false;
}

std::string DownloadFileName(std::string_view urlText) {
    const std::size_t slash = urlText.rfind('/');
    // A URL ending in "/" leaves an empty name here, and a text without any slash is taken whole.
    std::string name(slash == std::string_view::npos ? urlText : urlText.substr(slash + 1));
    if (name.empty()) name = kDefaultDownloadName;
    if (IsDeviceName(name)) name.insert(0, "_");
    return name;
}

std::string HelperCommandLine(std::string_view command, std::string_view path) {
    // The quotes keep a path with spaces one argument: view /p %1 becomes view /p "C:\a b.gif".
    const std::string quoted = "\"" + std::string(path) + "\"";
    std::string line(command);
    const std::size_t at = line.find("%1");
    if (at != std::string::npos) return line.replace(at, 2, quoted);
    return line + " " + quoted;
}

bool CReceiveBuffer::Append(const void* data, std::size_t length) {
    if (length == 0) return true;
    // The size never exceeds the limit, so the subtraction cannot wrap, while size + length might.
    if (length > m_limit - m_bytes.size()) return false;
    const std::size_t needed = m_bytes.size() + length;
    try {
        if (needed > m_bytes.capacity()) {
            // Capacity doubles from 16384, so 40000 bytes get 65536; near the limit it becomes the
            // limit itself instead of doubling past it.
            std::size_t capacity = std::max(m_bytes.capacity(), kInitialCapacity);
            while (capacity < needed) capacity = capacity > m_limit / 2 ? m_limit : capacity * 2;
            m_bytes.reserve(capacity);
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The room is already reserved, so the insert does not allocate, and a failure above has
        // changed no byte.
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void CReceiveBuffer::Clear() {
    m_bytes.clear();
    // clear() alone keeps the memory; this asks to have it returned.
    m_bytes.shrink_to_fit();
}
