// Resource, control and string ids of LKXWTAPI.dll, shared by the code and the resource script.
#pragma once

// The connect window.
#define IDD_CONNECT 30766
#define IDC_CONTINUE 30750
#define IDC_DIAL_NOW 30751
#define IDC_PROMPT 30752
#define IDC_ATTEMPT 30753
#define IDC_EMPTY 30754
#define IDC_DEVICE_KIND 30755
#define IDC_DEVICE_NAME 30756
#define IDC_NUMBER 30757
#define IDC_LAST_ATTEMPT 30758
#define IDC_SYSTEM_NAME 30759
#define IDC_CURRENT_STATUS 30760
#define IDC_TIME_LEFT 30761
#define IDC_TIME_NEXT 30762
#define IDC_CONNECT_ICON 104

// The shared Telephone Number and callback dialogs, with this driver's ids.
#define PHONE_IDD_NUMBER 30767
#define PHONE_IDC_NUMBER_COMBO 30763
#define PHONE_IDC_SAVE_NUMBER 30764
#define PHONE_IDD_CALLBACK 30765
#define PHONE_IDC_CALLBACK_ICON 101

// Texts used by the window itself.
#define IDS_ATTEMPT_OF 30814
#define IDS_SECONDS 30827
#define IDS_DEVICE_KIND 30819
#define IDS_TITLE 30795
#define IDS_NOT_RESPONDING 30831
#define IDS_NO_TAPI 30783
