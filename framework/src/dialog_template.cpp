/*
 * Builds a dialog template in memory, in the byte layout that Windows reads, so a dialog needs no
 * resource. The constructor writes the header, caption and font, AddControl appends one item at a
 * time, and Get fills in the item count.
 */
#include "framework/dialog_template.h"

#include <cstring>

DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy,
                                             const std::string& caption, const std::string& fontFace,
                                             WORD pointSize) {
    DLGTEMPLATE header{};
    // This flag announces the point size and face name after the caption; both are written below
    // in any case, so it must be set.
    header.style = style | DS_SETFONT;
    header.x = x;
    header.y = y;
    header.cx = cx;
    header.cy = cy;
    m_bytes.resize(sizeof header);
    std::memcpy(m_bytes.data(), &header, sizeof header);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    Word(pointSize);
    Text(fontFace);
}

void DialogTemplateBuilder::Align() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
}

void DialogTemplateBuilder::Word(WORD value) {
    m_bytes.push_back(static_cast<BYTE>(value));
    m_bytes.push_back(static_cast<BYTE>(value >> 8));
}

void DialogTemplateBuilder::Text(const std::string& text) {
    // The length includes the terminating null, which separates the template's strings.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    for (wchar_t c : wide) Word(static_cast<WORD>(c));
}

void DialogTemplateBuilder::AddControl(const std::string& className, const std::string& text, WORD id,
                                       DWORD style, short x, short y, short cx, short cy, DWORD exStyle) {
    // Items must start on a four-byte boundary: 46 bytes are padded to 48.
    Align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.dwExtendedStyle = exStyle;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    const size_t at = m_bytes.size();
    m_bytes.resize(at + sizeof item);
    std::memcpy(m_bytes.data() + at, &item, sizeof item);
    Text(className);
    Text(text);
    Word(0);  // no creation data
    ++m_nCount;
}

// The pointer leads into m_bytes, which a later AddControl may move, so call this last.
const DLGTEMPLATE* DialogTemplateBuilder::Get() {
    auto* header = reinterpret_cast<DLGTEMPLATE*>(m_bytes.data());
    header->cdit = m_nCount;
    return header;
}
