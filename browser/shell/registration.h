// Registration with the shell and with OLE: the document type and its "open" command, the OLE
// server class of the browser document, the HTML file type and the hand cursor, and their removal.
#pragma once

#include <windows.h>

#include <string>

class CDocTemplate;

// The OLE server class of the template's documents, with its verb; an insertable class is
// offered in containers' Insert Object lists.
void RegisterServerClass(CDocTemplate* docTemplate, const std::string& verb, bool insertable);
// Removes the server class, the document type, the program's profile and its URL recognition.
void UnregisterServerClass(CDocTemplate* docTemplate);

// The HTML file type and the hand cursor, on the registration switch, and their removal.
void RegisterBrowserFileTypes();
void UnregisterBrowserFileTypes();

// A file type in the classes root: the class with its description, icon and "open" command when
// `registerClass` is set, and each extension of the ";"-separated list pointed at the class when
// `overwrite` is set or the extension names no class yet.
void RegisterFileType(const std::string& className, const std::string& description,
                      const std::string& extensions, int iconIndex, bool overwrite, bool registerClass);
// Removes the class, and from each extension that names it that name; an extension's key goes
// only when nothing else is left in it.
void UnregisterFileType(const std::string& className, const std::string& extensions);

// The program's own path as the running module reports it.
std::string ProgramPath();
