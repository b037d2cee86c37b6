// The bookmark folder's hand-off and the file-name prompt that shows the folder.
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
// the answer is true; otherwise the name is emptied and the answer is false.
bool PromptSaveFileName(std::string& fileName, UINT titleKind, DWORD flags, bool open,
                        CDocTemplate* docTemplate);

// Tells the bookmark folder about a page saved inside it. The hand-off itself comes with the
// bookmark folder's support.
void NotifySiteFolioOfSave(std::string path, COleBaseDoc* doc);
