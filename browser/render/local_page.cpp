/*
 * Reads a "file" URL's whole file into a transfer's body, so that the page code can treat it as a
 * finished download. OpenLocalPage builds the transfer with its viewer attached; DeliverLocalPage
 * then tells that viewer of the data, and does nothing when there is no viewer.
 */
#include "local_page.h"

#include <fstream>
#include <iterator>
#include <string>

#include "core/path_names.h"
#include "html_renderer.h"
#include "net/transfer.h"

namespace {

std::string Text(const std::string& part) {
    return part;
}
[[maybe_unused]] std::string Text(const char* part) {
    return part ? std::string(part) : std::string();
}

// The local path of "file:///C:/folder/page.html", fragment and query left off.
std::string LocalPath(const std::string& url) {
    std::string rest = url.substr(url.find(':') + 1);
    // The query and fragment are cut before unescaping, so a "%23" in a file name survives as "#"
    // and does not end the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (rest.rfind("/", 0) == 0) rest.erase(0, 1);
    std::string path = UrlUnescape(rest);
    for (auto& c : path)
        if (c == '/') c = '\\';
    // Accepts the old drive form too: "C|/a.html" becomes "C:\a.html".
    if (path.size() >= 2 && path[1] == '|') path[1] = ':';
    return path;
}

}  // namespace

std::unique_ptr<CHttpTransfer> OpenLocalPage(const CUrl& url) {
    if (!url.IsValid() || Text(url.GetScheme()) != "file") return nullptr;
    std::ifstream in(LocalPath(Text(url.GetText())), std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto page = std::make_unique<CHttpTransfer>(std::make_unique<CUrl>(url));
    page->SetViewer(CreatePageViewer(*page, false));
    page->AppendBody(bytes);
    g_nRunningTransfers = 1;
    return page;
}

void DeliverLocalPage(CHttpTransfer& page) {
    CContentViewer* viewer = page.GetViewer();
    if (!viewer) return;
    viewer->OnData();
    viewer->OnDataComplete();
    viewer->OnData();
}
