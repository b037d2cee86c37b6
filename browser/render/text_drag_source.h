// Selected page text as something to drag: plain text at once, and a text file on demand, which
// is written only once the mouse button is up, so that a drop target that merely looks gets no
// file.
#pragma once

#include <windows.h>

#include <string>

// Runs the system's drag loop with the text and the copy effect; true when the text was dropped.
bool DragPageText(const std::string& text);
