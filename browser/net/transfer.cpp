// The shell's side of the transfer interface: the URL record's parse of scheme, host and
// fragment, and a transfer that holds a viewer and its received body. Fetching over the network
// is added by the transfer layer, which replaces these bodies.
#include "transfer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "render/content_viewer.h"

int g_nRunningTransfers = 0;

namespace {
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}
}  // namespace

CUrl::CUrl(const std::string& text) {
    std::string t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    if (t.empty()) return;
    const size_t colon = t.find(':');
    const bool hasScheme =
        colon != std::string::npos && colon > 1 &&
        std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!hasScheme) {
        // A bare host name is an "http" address of that host.
        const size_t end = t.find_first_of("/:?#");
        const std::string host = t.substr(0, end);
        if (host.empty() || host.find('.') == std::string::npos ||
            !std::all_of(host.begin(), host.end(), IsHostChar)) {
            return;
        }
        t = "http://" + t + (end == std::string::npos ? "/" : "");
    }
    const size_t schemeEnd = t.find(':');
    m_strScheme = Lower(t.substr(0, schemeEnd));
    const size_t hash = t.find('#');
    if (hash != std::string::npos) m_strFragment = t.substr(hash + 1);
    if (m_strScheme == "http" || m_strScheme == "https" || m_strScheme == "file") {
        if (t.compare(schemeEnd, 3, "://") != 0) return;
        const size_t hostStart = schemeEnd + 3;
        const size_t hostEnd = t.find_first_of("/:?#", hostStart);
        m_strHost = Lower(
            t.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart));
        if (m_strScheme != "file" && m_strHost.empty()) return;
        if (m_strScheme != "file" && hostEnd == std::string::npos) t += "/";
    }
    m_strText = t;
    m_bValid = true;
}

CUrl::CUrl(const CUrl* base, const char* text) : CUrl(std::string(text ? text : "")) {
    const std::string relative = text ? text : "";
    const size_t colon = relative.find(':');
    const bool hasScheme = colon != std::string::npos && colon > 1 && relative.find_first_of("/?#") > colon;
    if (hasScheme || !base || !base->IsValid()) return;
    // A local page's URL may carry the backslashes of its path.
    std::string root = base->GetText();
    if (base->GetScheme() == "file") std::replace(root.begin(), root.end(), '\\', '/');
    const size_t authority = root.find("://");
    if (authority == std::string::npos) return;
    const size_t pathStart = std::min(root.find_first_of("/?#", authority + 3), root.size());
    const std::string origin = root.substr(0, pathStart);
    const size_t tail = std::min(root.find_first_of("?#", pathStart), root.size());
    std::string joined;
    if (relative.rfind("//", 0) == 0) {
        joined = root.substr(0, authority + 1) + relative;
    } else if (relative.empty() || relative[0] == '#') {
        joined = root.substr(0, std::min(root.find('#'), root.size())) + relative;
    } else if (relative[0] == '?') {
        joined = root.substr(0, tail) + relative;
    } else if (relative[0] == '/') {
        joined = origin + relative;
    } else {
        const std::string path = root.substr(pathStart, tail - pathStart);
        joined = origin + path.substr(0, path.rfind('/') + 1) + relative;
    }
    // Dot segments of the path go; a query or fragment is left as it stands.
    const size_t end = std::min(joined.find_first_of("?#", origin.size()), joined.size());
    std::vector<std::string> segments;
    size_t at = origin.size();
    while (at < end) {
        size_t next = joined.find('/', at + 1);
        if (next == std::string::npos || next > end) next = end;
        const std::string segment = joined.substr(at + 1, next - at - 1);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            if (next == end) segments.push_back("");
        } else if (segment == ".") {
            if (next == end) segments.push_back("");
        } else {
            segments.push_back(segment);
        }
        at = next;
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    *this = CUrl(joined.substr(0, origin.size()) + path + joined.substr(end));
}

bool CUrl::IsSameResource(const CUrl& other) const {
    auto base = [](const std::string& text) { return text.substr(0, text.find('#')); };
    return base(m_strText) == base(other.m_strText);
}

CHttpTransfer::CHttpTransfer(std::unique_ptr<CUrl> url) : m_pUrl(std::move(url)) {}
CHttpTransfer::CHttpTransfer(CUrl* url, int, CHttpTransfer* parent, int x, int y, int width, int height, int)
    : m_pUrl(url), m_pParent(parent) {
    m_x = x;
    m_y = y;
    m_nWidth = width;
    m_nHeight = height;
}
CHttpTransfer::~CHttpTransfer() = default;

void CHttpTransfer::SetPosition(int& x, int& y) {
    m_x = x;
    m_y = y;
    x += m_nWidth;
}

void CHttpTransfer::SetViewer(std::unique_ptr<CContentViewer> viewer) {
    m_pViewer = std::move(viewer);
    m_bHeadersComplete = true;
}

std::string CHttpTransfer::GetTitle() const {
    std::string title = m_pViewer ? m_pViewer->GetTitle() : std::string();
    if (title.empty() && m_pUrl) title = m_pUrl->GetText();
    return title;
}

int CHttpTransfer::Draw(HDC dc) {
    return m_pViewer ? m_pViewer->Draw(dc) : 0;
}
int CHttpTransfer::DrawBackground(HDC dc) {
    return m_pViewer ? m_pViewer->DrawBackground(dc) : 0;
}

void CHttpTransfer::GetRect(RECT& rect) {
    rect = RECT{m_x, m_y, m_x + m_nWidth, m_y + m_nHeight};
    if (m_pViewer) m_pViewer->GetBoundingRect(rect);
}

void CHttpTransfer::Stop() {
    if (m_pViewer) m_pViewer->StopInlineTransfers();
}

void CHttpTransfer::SetStatus(int, bool) {}

bool CHttpTransfer::SaveBodyToFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(m_body.data(), static_cast<std::streamsize>(m_body.size()));
    return static_cast<bool>(out);
}
