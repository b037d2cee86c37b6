#include "options/options_sheet.h"

#include "appearance_page.h"
#include "options/cache_network_pages.h"
#include "options/transfer_pages.h"
#include "options/types_page.h"
#include "resource_ids.h"
#include "toolbars/tool_bar_array.h"

void RunWebOptionsSheet(CFrameWnd* frame, CToolBarArray* toolBars) {
    CPropSheet sheet(IDS_OPTIONS_TITLE, frame, 0);
    CAppearancePage appearance;
    CNetworkPage network;
    CTransfersPage transfers;
    CNotificationPage notification;
    CCachingPage caching;
    CTypesPage types;
    for (CPropPage* page : {static_cast<CPropPage*>(&appearance), static_cast<CPropPage*>(&network),
                            static_cast<CPropPage*>(&transfers), static_cast<CPropPage*>(&notification),
                            static_cast<CPropPage*>(&caching), static_cast<CPropPage*>(&types)}) {
        sheet.AddPage(page);
    }
    if (toolBars) sheet.AddPage(toolBars->CreateOptionsPage());
    sheet.DoModal();
}
