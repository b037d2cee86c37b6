// The six appearance items (page fonts and colours), each one profile value in the section
// "Appearance", with their defaults and the functions that read them.
#pragma once

#include <windows.h>

#include <string>

inline constexpr char kAppearanceSection[] = "Appearance";
inline constexpr char kDisplayInlineImages[] = "Display Inline Images";

enum AppearanceIndex : int {
    kStandardText = 0,
    kFixedSpaceText = 1,
    kAnchorColor = 2,
    kVisitedAnchorColor = 3,
    kActiveAnchorColor = 4,
    kBackgroundColor = 5,
    kAppearanceItemCount = 6,
};

inline constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);

struct AppearanceItem {
    UINT displayNameId;
    const char* valueName;
    const char* defaultFace;
    int defaultSize;        // -1: none
    COLORREF defaultColor;  // kNoColor: the system colour
    int systemColorIndex;   // -1: none
};

extern AppearanceItem g_appearanceItems[kAppearanceItemCount];

// Takes the two system colours of the table from the screen; the program's start calls it.
void InitAppearanceTable();

// The item's stored face, size and colour, each falling back to the item's default.
std::string GetAppearanceFace(int index);
int GetAppearanceSize(int index);
COLORREF GetAppearanceColor(int index);
bool GetDisplayInlineImages();
