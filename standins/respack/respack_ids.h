// Numbers of the resource library's strings, pictures and dialogs, as the browser addresses them.
#pragma once

#define IDS_COMPANY_NAME 1
#define IDS_PRODUCT_NAME 2
#define IDS_APPLICATION_LABEL 3
#define IDS_SWITCH_FILE 4
#define IDS_SWITCH_SECOND 5
#define IDS_SWITCH_REGISTER 6
#define IDS_SWITCH_UNREGISTER 7
#define IDS_TEMPORARY_ENDING 8
#define IDS_OLE_FAILED 11
#define IDS_SOCKETS_FAILED 12
#define IDS_PROMPT_SAVE_TITLE 16
#define IDS_PROMPT_OPEN_TITLE 17
#define IDS_PROMPT_SAVE_COPY_TITLE 18
#define IDS_SECOND_HELP_FILE 19
#define IDS_PROGRAM_FILES 20
#define IDS_EXTENSION_FOLDER 21
#define IDS_DOWNLOAD_FOLDER 22
#define IDS_COMMON_FOLDER 23
#define IDS_TITLE_IN_FOLDER 25
#define IDS_TITLE_NO_PAGE 26
#define IDS_SAVE_COPY_AS 27
#define IDS_SOUND_FOLDER 28
#define IDS_ERROR_VALUE 38
#define IDS_USER_AGENT_FORMAT 39
#define IDS_WHATS_THIS 40
#define IDS_WIZARD_CHECK 41
#define IDS_ALL_FILES_FILTER 52
#define IDS_WIZARD_NOTE 82
#define IDS_NO_MAIN_WINDOW 93
#define IDS_OBJECT_ERROR 94

// The options sheet's Appearance page and its colour popup.
#define IDD_APPEARANCE_PAGE 140
#define IDD_COLOR_POPUP 149

#define IDD_ABOUT 129
#define IDI_ANIMATION_OVERLAY 150
#define IDB_ABOUT_PICTURE 161
#define IDB_ANIMATION 183

// The network warning dialog.
#define IDD_NET_WARNING 136
#define IDS_NET_WARNING_CAPTION 32  // also the caption of connect-phase failures
#define IDC_NET_WARNING_PING 1005
#define IDC_NET_WARNING_ICON 1006
#define IDC_NET_WARNING_TEXT 1007
#define IDC_NET_WARNING_CLOSE 1010
#define IDC_NET_WARNING_RETRY 1011
