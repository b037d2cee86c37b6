// The options sheet "Web Options" with all its pages.
#pragma once

class CFrameWnd;
class CToolBarArray;

// Runs the sheet modally over |frame|; |toolBars| adds the tool-bar page when it is given.
void RunWebOptionsSheet(CFrameWnd* frame, CToolBarArray* toolBars);
