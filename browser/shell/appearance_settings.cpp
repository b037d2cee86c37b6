#include "appearance_settings.h"

#include "core/appearance_value.h"
#include "framework/docview.h"

namespace {

constexpr char kMissingValue[] = ",-1,-1";
constexpr int kDefaultInlineImages = 1;

std::string ReadValue(int index) {
    const CWinApp* app = GetApp();
    if (!app || index < 0 || index >= kAppearanceItemCount) return kMissingValue;
    return app->GetProfileString(kAppearanceSection, g_appearanceItems[index].valueName, kMissingValue);
}

bool ValidIndex(int index) {
    return index >= 0 && index < kAppearanceItemCount;
}

}  // namespace

AppearanceItem g_appearanceItems[kAppearanceItemCount] = {
    {105, "Standard Text", "Times New Roman", 12, kNoColor, -1},
    {106, "Fixed Space Text", "Courier New", 10, kNoColor, -1},
    {107, "Anchor Color", "Times New Roman", 12, RGB(0, 0, 255), -1},
    {108, "Visited Anchor Color", "Times New Roman", 12, RGB(0, 128, 128), -1},
    {109, "Active Anchor Color", "Times New Roman", 12, RGB(200, 0, 0), -1},
    {110, "Background Color", "", 0, kNoColor, -1},
};

void InitAppearanceTable() {
    g_appearanceItems[kStandardText].defaultColor = ::GetSysColor(COLOR_BTNTEXT);
    g_appearanceItems[kFixedSpaceText].defaultColor = ::GetSysColor(COLOR_BTNTEXT);
    g_appearanceItems[kBackgroundColor].defaultColor = ::GetSysColor(COLOR_BTNFACE);
}

std::string GetAppearanceFace(int index) {
    if (!ValidIndex(index)) return {};
    std::string face = web::shell::GetAppearanceField(ReadValue(index), 0);
    return face.empty() ? std::string(g_appearanceItems[index].defaultFace) : face;
}

int GetAppearanceSize(int index) {
    if (!ValidIndex(index)) return -1;
    const long long size =
        web::shell::GetAppearanceNumber(web::shell::GetAppearanceField(ReadValue(index), 1));
    return size == web::shell::kAppearanceDefault ? g_appearanceItems[index].defaultSize
                                                  : static_cast<int>(size);
}

COLORREF GetAppearanceColor(int index) {
    if (!ValidIndex(index)) return kNoColor;
    const long long colour =
        web::shell::GetAppearanceNumber(web::shell::GetAppearanceField(ReadValue(index), 2));
    if (colour == web::shell::kAppearanceDefault) {
        const AppearanceItem& item = g_appearanceItems[index];
        if (item.defaultColor == kNoColor && item.systemColorIndex >= 0)
            return ::GetSysColor(item.systemColorIndex);
        return item.defaultColor;
    }
    return static_cast<COLORREF>(colour);
}

bool GetDisplayInlineImages() {
    const CWinApp* app = GetApp();
    return !app || app->GetProfileInt(kAppearanceSection, kDisplayInlineImages, kDefaultInlineImages) != 0;
}
