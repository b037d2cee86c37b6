// What the transfer does with a reply once its headers are read: the content kind from the
// type mappings, the viewer that kind gets for a page or an inline object, and the names a
// download is written and launched under. No Windows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "type_mappings.h"

constexpr int kUnknownTypeStringId = 152;
constexpr char kUnknownTypeText[] = "Unknown";
constexpr char kInlineUnknownType[] = "?????";
constexpr char kDefaultDownloadName[] = "Download.Tmp";

struct ContentClass {
    int kind = static_cast<int>(ContentKind::Undecided);
    std::string description;
    std::string command;
    bool autoLaunch = false;
    bool inlineViewerAllowed = true;
};

struct ContentRequest {
    bool inlineObject = false;
    bool useExtension = true;
    bool saveToFile = false;
    std::string_view path;         // the URL's path, for the extension
    std::string_view contentType;  // as sent, parameters included
};

// Classifies by the mappings. |current| carries the inline-viewer flag that a reply without any
// matching row keeps.
ContentClass ClassifyContent(const CTypeMappings& mappings, const ContentRequest& request,
                             ContentClass current = {});

enum class ViewerChoice {
    HtmlRenderer,
    PlainTextRenderer,
    GifViewer,
    ImageLibViewer,
    XbmViewer,
    FileIcon,        // an inline object shown as the icon of its type; its connection closes
    SaveDownload,    // a page saved to a file the user picks
    HelperDownload,  // a page written to a temporary file for its program
};

struct ViewerDecision {
    ViewerChoice viewer = ViewerChoice::HtmlRenderer;
    ContentClass content;
    bool invisible = false;
};

ViewerDecision ChooseViewer(const CTypeMappings& mappings, const ContentRequest& request);

// The file name a download takes from its URL: the text after the last "/", "Download.Tmp"
// when that is empty, and a "_" in front of a device name ("com1.zip", "nul").
std::string DownloadFileName(std::string_view urlText);
bool IsDeviceName(std::string_view fileName);

// The line that starts a helper program on a downloaded file: the quoted path replaces the
// first "%1", or follows the command.
std::string HelperCommandLine(std::string_view command, std::string_view path);

// The receive buffer of one transfer: appended in large blocks, grown geometrically. An append
// that would pass the limit or finds no memory fails and leaves the buffer as it was.
class CReceiveBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 16384;
    static constexpr std::size_t kDefaultLimit = 0x7FFFFFFF;

    explicit CReceiveBuffer(std::size_t limit = kDefaultLimit) : m_limit(limit) {}
    bool Append(const void* data, std::size_t length);
    void Clear();
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    std::size_t Capacity() const { return m_bytes.capacity(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_limit;
};
