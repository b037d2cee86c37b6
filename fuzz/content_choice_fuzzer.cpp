// What a transfer makes of a reply, from the content type and URL that a server sends and the
// mapping rows stored in the registry: a page always gets a renderer or a download and an inline
// object a picture viewer or its file icon, the kind kept agrees with the viewer chosen, the name a
// download takes is a plain name that names no device, and the receive buffer never passes its
// limit nor loses what it held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "content_choice.h"
#include "path_names.h"
#include "type_mappings.h"
#include "url.h"

namespace {

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t end = text.find('\n');
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end + 1);
    }
}

bool KindFits(ViewerChoice viewer, int kind) {
    switch (viewer) {
        case ViewerChoice::HtmlRenderer: return kind == static_cast<int>(ContentKind::Html);
        case ViewerChoice::PlainTextRenderer: return kind == static_cast<int>(ContentKind::PlainText);
        case ViewerChoice::GifViewer: return kind == static_cast<int>(ContentKind::Gif);
        case ViewerChoice::XbmViewer: return kind == static_cast<int>(ContentKind::XBitmap);
        case ViewerChoice::ImageLibViewer:
            return kind == static_cast<int>(ContentKind::Jpeg) || kind == static_cast<int>(ContentKind::Tiff);
        case ViewerChoice::FileIcon:
            return kind == static_cast<int>(ContentKind::SaveToFile) ||
                   kind == static_cast<int>(ContentKind::Helper);
        case ViewerChoice::SaveDownload: return kind == static_cast<int>(ContentKind::SaveToFile);
        case ViewerChoice::HelperDownload: return kind == static_cast<int>(ContentKind::Helper);
    }
    return false;
}

bool ForInline(ViewerChoice viewer) {
    return viewer == ViewerChoice::GifViewer || viewer == ViewerChoice::XbmViewer ||
           viewer == ViewerChoice::ImageLibViewer || viewer == ViewerChoice::FileIcon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    // Fields: the content type, the URL, then stored rows "name=value".
    const auto fields = Fields(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::string contentType(fields[0]);
    const CUrl url(fields.size() > 1 ? std::string(fields[1]) : std::string());

    CTypeMappings mappings;
    if (flags & 1) {
        for (const BuiltInMapping& row : kBuiltInMappings)
            mappings.Add(static_cast<int>(row.kind), row.name, "", row.mimeTypes, row.extensions, 1, 1, 0);
    }
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::size_t equals = fields[i].find('=');
        if (equals == std::string_view::npos) continue;
        mappings.AddStored(fields[i].substr(0, equals), fields[i].substr(equals + 1));
    }

    ContentRequest request;
    request.inlineObject = flags & 2;
    request.useExtension = flags & 4;
    request.saveToFile = flags & 8;
    const std::string path = url.GetPath() ? url.GetPath() : "";
    request.path = path;
    request.contentType = contentType;

    const ViewerDecision d = ChooseViewer(mappings, request);
    if (ForInline(d.viewer) != request.inlineObject) std::abort();
    if (!KindFits(d.viewer, d.content.kind)) std::abort();
    if (request.saveToFile && d.viewer != ViewerChoice::SaveDownload && d.viewer != ViewerChoice::FileIcon)
        std::abort();
    if (d.invisible && !request.inlineObject && d.viewer != ViewerChoice::HelperDownload) std::abort();

    // The names a download is written under: to a file the user picks, and to the helper's.
    const std::string text = url.GetText() ? url.GetText() : std::string(fields.size() > 1 ? fields[1] : "");
    const std::string name = DownloadFileName(text);
    if (name.empty() || name.find('/') != std::string::npos || IsDeviceName(name)) std::abort();
    const std::string helperName = MakeValidFileName(name);
    if (IsDeviceName(helperName) || helperName.find_first_of("\\/:*?\"") != std::string::npos) std::abort();
    if (!d.content.command.empty()) {
        const std::string line = HelperCommandLine(d.content.command, helperName);
        if (line.find("\"" + helperName + "\"") == std::string::npos) std::abort();
    }

    // The body arrives in pieces cut from the same bytes, against a limit from the flags.
    CReceiveBuffer buffer(flags >> 4 << 6);
    std::string held;
    for (std::size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 97 + 1) {
        const std::size_t length = std::min(piece, size - at);
        const std::size_t before = buffer.Size();
        if (buffer.Append(data + at, length))
            held.append(reinterpret_cast<const char*>(data + at), length);
        else if (buffer.Size() != before || before + length <= static_cast<std::size_t>(flags >> 4 << 6))
            std::abort();
    }
    if (buffer.Size() != held.size() || buffer.Size() > static_cast<std::size_t>(flags >> 4 << 6) ||
        (!held.empty() && std::memcmp(buffer.Data(), held.data(), held.size()) != 0))
        std::abort();
    return 0;
}
