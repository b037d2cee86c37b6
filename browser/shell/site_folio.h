// The bookmark folder's hand-off and the file-name prompt of Save and Save As.
#pragma once

#include <windows.h>

#include <string>

class CDocTemplate;
class COleBaseDoc;

// Kinds of file-name prompt; each is also the number of its title in the resource library.
constexpr UINT kPromptSave = 0x10;
constexpr UINT kPromptOpen = 0x11;
constexpr UINT kPromptSaveCopy = 0x12;

// Asks for a file name, starting from the given one. On OK the name becomes the chosen path and
// the answer is true; otherwise the name is emptied and the answer is false. When saving, a file
// that exists is replaced only after the user has agreed.
bool PromptSaveFileName(std::string& fileName, UINT titleKind, DWORD flags, bool open,
                        CDocTemplate* docTemplate);

// "VORLANE_INCOMING_UPDATE", sent to every top-level window after each line for the folder.
UINT IncomingUpdateMessage();
// The hand-off file below the extension folder; empty while that folder is not known.
std::string SiteFolioHandOffPath();
// Whether the path lies inside the folder: it begins with the folder and a backslash, in any
// letter case. An empty folder holds nothing.
bool IsInSiteFolio(const std::string& path, std::string folder);

// Appends the text to the hand-off file, creating the file and its folder when missing, and
// tells every top-level window.
void AppendToSiteFolio(std::string text);
// Announces a page saved inside the bookmark folder: its path, URL, host, title and class id.
void NotifySiteFolioOfSave(std::string path, COleBaseDoc* doc);
// The file dialog's report of a path chosen in the folder.
void AppendPathToSiteFolio(const char* path);
