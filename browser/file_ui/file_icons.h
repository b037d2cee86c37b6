// The picture and type name of a file as the shell shows them, kept in a pair of image lists
// (small and large, one index per file type), and the few shell actions the download views offer
// on a file: open it, ask whether a program opens it, delete it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

class CTempDirectory;

class CFileIcons {
public:
    enum ImageListKind { kSmall = 0, kLarge = 1 };

    CFileIcons();
    ~CFileIcons();
    CFileIcons(const CFileIcons&) = delete;
    CFileIcons& operator=(const CFileIcons&) = delete;

    // For an existing file: true when the shell or the registry knows its type. |image| is -1
    // when no icon at all could be had; |displayName| is left as it was when the shell could not
    // describe the file.
    bool GetFileIcon(const std::string& path, std::string& displayName, std::string& typeName, int& image);
    // The same for a file that need not exist: only the name after the last '\' counts.
    bool GetIconForName(const std::string& name, std::string& displayName, std::string& typeName, int& image);
    // Copies both icons into the lists (the caller keeps its handles); the new index.
    int AddIcons(HICON smallIcon, HICON largeIcon);
    HIMAGELIST GetImageList(int kind) const { return kind == kLarge ? m_hLarge : m_hSmall; }
    // True when the shell finds a program that opens files of that name.
    bool HasAssociatedProgram(const std::string& name);
    static void OpenFile(const std::string& path);
    // One flag per path: true when the file is gone afterwards.
    static std::vector<bool> DeleteFiles(const std::vector<std::string>& paths);

private:
    // The shell's description of a file; false when it has none.
    bool DescribeByShell(const std::string& path, std::string& displayName, std::string& typeName,
                         int& image);
    // The registry's type name and the associated icon, for a file the shell could not describe.
    bool DescribeByRegistry(const std::string& path, std::string& typeName, int& image);
    // The image of |key|, adding the icons under it when the key is new.
    int ImageForKey(const std::string& key, HICON smallIcon, HICON largeIcon);
    // An empty file of the cleaned name in the temporary folder; empty when the name leaves
    // nothing usable.
    std::string TemporaryPathFor(const std::string& name) const;

    HIMAGELIST m_hSmall = nullptr;
    HIMAGELIST m_hLarge = nullptr;
    std::vector<std::string> m_keys;
    std::unique_ptr<CTempDirectory> m_pTemp;
};

// The large (|large| true) or small icon at |index| of a program or icon library, or null; the
// icon belongs to the caller.
HICON ExtractFileIcon(const std::string& file, int index, bool large);
