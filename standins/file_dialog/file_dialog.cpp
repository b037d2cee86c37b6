#include "file_dialog/file_dialog.h"

#include "framework/docview.h"

CFileDialogEx::CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                             const char* filter, CWnd* parent)
    : m_bOpen(open),
      m_filter(BuildFilter(filter ? filter : "")),
      m_defaultExtension(defaultExtension ? defaultExtension : "") {
    if (fileName) lstrcpynA(m_file, fileName, MAX_PATH);
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : (GetApp() ? GetApp()->MessageBoxOwner() : nullptr);
    m_ofn.Flags = flags | OFN_EXPLORER;
}

std::string CFileDialogEx::BuildFilter(const std::string& filter) {
    if (filter.empty()) return {};
    std::string out;
    size_t at = 0;
    while (at < filter.size()) {
        size_t bar = filter.find('|', at);
        const std::string name = filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        std::string patterns;
        if (bar != std::string::npos) {
            const size_t next = filter.find('|', bar + 1);
            patterns = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            at = next == std::string::npos ? filter.size() : next + 1;
        } else {
            at = filter.size();
        }
        if (name.empty()) continue;
        // A bare extension list ("htm;html") is made into patterns.
        std::string expanded;
        size_t p = 0;
        while (p <= patterns.size()) {
            const size_t semi = patterns.find(';', p);
            std::string item = patterns.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!item.empty()) {
                if (item.find('*') == std::string::npos && item.find('?') == std::string::npos) {
                    item = "*." + (item[0] == '.' ? item.substr(1) : item);
                }
                if (!expanded.empty()) expanded += ';';
                expanded += item;
            }
            if (semi == std::string::npos) break;
            p = semi + 1;
        }
        if (expanded.empty()) expanded = "*.*";
        out += name;
        out += '\0';
        out += expanded;
        out += '\0';
    }
    out += '\0';
    return out;
}

std::string CFileDialogEx::GetFileName() const {
    const std::string path = m_file;
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

INT_PTR CFileDialogEx::DoModal() {
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    m_ofn.lpstrTitle = m_title.empty() ? nullptr : m_title.c_str();
    const BOOL ok = m_bOpen ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}
