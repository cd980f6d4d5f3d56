/* Resource identifiers shared by stub.rc and the C++ code.  Families:
 * IDD_ dialog templates, IDC_ controls, IDI_ icons, IDR_ cursors. */
#ifndef SFX_RESOURCE_H
#define SFX_RESOURCE_H

#define IDD_MAIN 100
#define IDD_OVERWRITE 106
#define IDD_ERROR 115
#define IDD_PROMPT 120
#define IDI_APP 500
#define IDR_HAND 300

/* main dialog 100 */
#define IDC_FOLDER_EDIT 101
#define IDC_BROWSE 102
#define IDC_FILE_CAPTION 103
#define IDC_APP_ICON 104
#define IDC_PROGRESS 105
#define IDC_FILE_NAME 116
#define IDC_LINK 119
#define IDC_FOLDER_CAPTION 120
#define IDC_DESCRIPTION 121
#define IDC_ABOUT_BUTTON 122
#define IDC_ABOUT_TEXT 123
#define IDC_SEPARATOR 124

/* overwrite dialog 106 */
#define IDC_SOURCE_NAME 107
#define IDC_SOURCE_INFO 108
#define IDC_TARGET_NAME 109
#define IDC_TARGET_INFO 110
#define IDC_ALL 111
#define IDC_SKIP 112
#define IDC_SKIP_ALL 113
#define IDC_WITH_FILE 118

/* error dialog 115 (IDC_SKIP and IDC_SKIP_ALL as above) */
#define IDC_RETRY 114
#define IDC_ERROR_NAME 116
#define IDC_ERROR_TEXT 117

/* prompt dialog 120 */
#define IDC_PROMPT_TEXT 121
#define IDC_PROMPT_SEPARATOR 124

#endif
