// Program-wide helpers: temporary folders, string tables, message formats, drawing and windows.
#pragma once

#include <windows.h>

#include <string>

#include "core/path_names.h"
#include "framework/docview.h"

// The resource library, loaded by name at start-up; null when it is missing.
extern HINSTANCE ResInst;

class CTempDirectory {
public:
    CTempDirectory();
    ~CTempDirectory();
    CTempDirectory(const CTempDirectory&) = delete;
    CTempDirectory& operator=(const CTempDirectory&) = delete;
    std::string GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};

class CWaitCursorScope {
public:
    explicit CWaitCursorScope(CCmdTarget* target) : m_pTarget(target) {
        if (m_pTarget) m_pTarget->BeginWaitCursor();
    }
    ~CWaitCursorScope() {
        if (m_pTarget) m_pTarget->EndWaitCursor();
    }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

private:
    CCmdTarget* m_pTarget;
};

void DeleteFiles(const std::string& folder, bool removeFolder, const char* pattern = "*");
bool CreateDirectoryPath(const std::string& path);
char* NewString(const char* text);

// Texts of a module's string table (null: the program), at most 1,022 characters.
std::string LoadResString(HINSTANCE module, UINT id);
std::string LoadAppString(UINT id);
// The string used as a message format with %1, %2, ... filled from the texts given.
std::string FormatResMessage(HINSTANCE module, UINT id, const char* insert1 = nullptr,
                             const char* insert2 = nullptr);
// A message format with numeric inserts (the User-Agent product and the error box).
std::string FormatResMessageValues(HINSTANCE module, UINT id, const DWORD_PTR* values);
std::string GetDocTemplateString(int index);
std::string GetUserAgentProduct();

void DrawEdgeLines(HDC dc, const RECT& rect, int colourA, int colourB);
void Draw3dEdge(HDC dc, const RECT& rect, int style);
void Draw3dFrame(HDC dc, RECT& rect, int outerStyle, int innerStyle);
void DrawEtchedLine(HDC dc, int xFrom, int y, int xTo);
DWORD GetFontCharSize(HFONT font);
int PointSizeToHeight(int points, HDC dc = nullptr);

bool IsModifierState(bool shift, bool control, bool alt);
void SetMenuItemDefault(HMENU menu, UINT id, UINT state);
int GetActiveViewIndex();
HWND GetMessageBoxParent();
void ShowErrorBox(DWORD value, HWND owner = nullptr);
// A message box of the text alone with an OK button: the program's name as its caption, no icon.
void ShowPlainMessage(const std::string& text);
CFrameWnd* GetActiveFrame();
