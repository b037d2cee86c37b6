#include "site_folio.h"

#include "core/path_names.h"
#include "file_dialog/file_dialog.h"
#include "framework/docview.h"
#include "respack_ids.h"
#include "utilities.h"

bool PromptSaveFileName(std::string& fileName, UINT titleKind, DWORD flags, bool open, CDocTemplate*) {
    std::string filter;
    if (CWinApp* app = GetApp(); app && app->FirstDocTemplate()) {
        std::string filterName, filterExt;
        app->FirstDocTemplate()->GetDocString(filterName, CDocTemplate::filterName);
        app->FirstDocTemplate()->GetDocString(filterExt, CDocTemplate::filterExt);
        if (!filterName.empty()) filter = filterName + "|*" + filterExt + "|";
    }
    if (!open) filter += LoadResString(ResInst, IDS_ALL_FILES_FILTER);
    const SplitParts parts = SplitPath(fileName);
    const std::string start = parts.extension.empty() ? parts.name : parts.name + "." + parts.extension;
    const std::string defaultExtension = parts.extension;
    CFileDialogEx dialog(open, defaultExtension.empty() ? nullptr : defaultExtension.c_str(), start.c_str(),
                         flags, filter.c_str());
    dialog.m_ofn.hwndOwner = ::GetForegroundWindow();
    dialog.SetTitle(LoadResString(ResInst, titleKind));
    if (dialog.DoModal() != IDOK) {
        fileName.clear();
        return false;
    }
    fileName = dialog.GetPathName();
    return true;
}

void NotifySiteFolioOfSave(std::string, COleBaseDoc*) {}
