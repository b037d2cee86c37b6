// Dialog templates built in memory, for dialogs whose layout is computed by code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class DialogTemplateBuilder {
public:
    DialogTemplateBuilder(DWORD style, short x, short y, short cx, short cy, const std::string& caption,
                          const std::string& fontFace = "MS Shell Dlg", WORD pointSize = 8);
    // A control of a system class given by name ("BUTTON", "EDIT", "STATIC", ...).
    void AddControl(const std::string& className, const std::string& text, WORD id, DWORD style, short x,
                    short y, short cx, short cy, DWORD exStyle = 0);
    const DLGTEMPLATE* Get();
    size_t Size() const { return m_bytes.size(); }

private:
    void Align();
    void Word(WORD value);
    void Text(const std::string& text);
    std::vector<BYTE> m_bytes;
    WORD m_nCount = 0;
};
