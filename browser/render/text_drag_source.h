// Selected page text as an OLE data source. Dragged, it offers plain text at once and a text
// file on demand, which is written only once the mouse button is up, so that a drop target that
// merely looks gets no file. Copied, it offers plain text on the clipboard.
#pragma once

#include <windows.h>

#include <string>

// Runs the system's drag loop with the text and the copy effect; true when the text was dropped.
bool DragPageText(const std::string& text);

// Puts a data source with the text on the clipboard; false when the clipboard refused it.
bool CopyPageText(const std::string& text);
