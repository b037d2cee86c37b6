// Resource and control ids of LKXWWS.dll, shared by the code and the resource script.
#pragma once

#define IDD_CONNECT 31255
#define IDD_HOST_NAME 31256

#define IDC_HOST_LINE 31250
#define IDC_STATUS_TEXT 31251
#define IDC_SYSTEM_NAME 31252
#define IDC_HOST_COMBO 31253
#define IDC_SAVE_HOST 31254

#define IDS_NOT_RESOLVED 31257
#define IDS_CANCEL 31258
#define IDS_CONNECTING 31259
#define IDS_HOST_LABEL 31260
#define IDS_WINSOCK_FAILED 31262
#define IDS_OK 31263
