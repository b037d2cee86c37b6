// A transfer that became a download: its destination, its progress dialog and its end.
#include "transfer.h"

#include <cstdio>
#include <cstring>

#include "base_app.h"
#include "disk_cache.h"
#include "file_prompts.h"
#include "http_date.h"
#include "net_dialogs.h"
#include "net_services.h"
#include "path_names.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "toolbars/tool_bar_array.h"
#include "transfer/transfer_dialog.h"
#include "transfer/transfer_notify.h"
#include "utilities.h"
#include "viewer_factory.h"
#include "web_doc.h"
#include "transfer_parts.h"
#include "web_view.h"

using namespace transfer_parts;

namespace {
// A download offers no file types of its own: the save dialog lists all files.
constexpr int kNoFileTypes = -1;
// Above this announced length the dialog counts in kilobytes.
constexpr int kLargestByteCount = 99999;
constexpr std::uint32_t kBytesPerKilo = 1024;

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void CSaveDialogCloser::operator()(CSaveProgressDialog* dialog) const {
    if (!dialog) return;
    dialog->ForgetTransfer();
    if (dialog->m_hWnd) {
        dialog->DestroyWindow();
    } else {
        delete dialog;
    }
}

void CHttpTransfer::ShowSaveProgress(bool now) {
    // The count is of the file's bytes: the reply's header section is not part of it.
    const std::size_t offset = static_cast<std::size_t>(m_nBodyOffset);
    std::uint32_t position =
        static_cast<std::uint32_t>(m_buffer.Size() > offset ? m_buffer.Size() - offset : 0);
    if (m_bKiloUnit) position /= kBytesPerKilo;
    if (now) {
        m_pSaveDialog->SetPositionNow(position);
    } else {
        m_pSaveDialog->SetPositionSoon(position);
    }
}

void CHttpTransfer::OpenSaveDialog(UINT caption, const std::string& shown) {
    m_pSaveDialog.reset(new CSaveProgressDialog(this, TransferText(caption), shown));
    m_bKiloUnit = m_nContentLength > kLargestByteCount;
    if (m_bKiloUnit) {
        m_pSaveDialog->SetUnitText(TransferText(kStrKiloBytes));
        m_pSaveDialog->SetTotal(static_cast<std::uint32_t>(m_nContentLength) / kBytesPerKilo);
    } else {
        m_pSaveDialog->SetTotal(static_cast<std::uint32_t>(m_nContentLength));
    }
}

std::string CHttpTransfer::ChooseSavePath(const std::string& name) {
    CWinApp* app = GetApp();
    const bool confirm = !app || app->GetProfileInt("Settings", "Confirm Filename", 1) != 0;
    std::string path = name;
    if (!PromptForSaveFile(confirm, path, kStrSaveToDisk, kNoFileTypes, GetMessageBoxParent())) return {};
    return path;
}

std::string CHttpTransfer::UniqueTempPath(const std::string& name) {
    if (!CWebDoc::s_pTransferTemp) CWebDoc::s_pTransferTemp = std::make_unique<CTempDirectory>();
    const std::string folder = CWebDoc::s_pTransferTemp->GetPath();
    std::string path = JoinPath(folder, name);
    const SplitParts parts = SplitPath(name);
    for (int n = 0; ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        std::string numbered = parts.name + "(" + std::to_string(n) + ")";
        if (!parts.extension.empty()) numbered += "." + parts.extension;
        path = JoinPath(folder, numbered);
    }
    return path;
}

bool CHttpTransfer::SaveBodyToFile(const std::string& path, bool replace) {
    if (m_buffer.Size() == 0) return true;
    if (!replace && FileExists(path)) return false;
    const SplitParts parts = SplitPath(path);
    char partial[MAX_PATH] = {};
    if (!::GetTempFileNameA(parts.folder.empty() ? "." : parts.folder.c_str(), "dl", 0, partial))
        return false;
    std::FILE* file = std::fopen(partial, "wb");
    bool written = false;
    if (file) {
        const std::size_t offset = static_cast<std::size_t>(m_nBodyOffset);
        const std::size_t count = m_buffer.Size() > offset ? m_buffer.Size() - offset : 0;
        written = std::fwrite(m_buffer.Data() + offset, 1, count, file) == count;
        written = std::fclose(file) == 0 && written;
    }
    if (written) written = ::MoveFileExA(partial, path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!written) ::DeleteFileA(partial);
    return written;
}

void CHttpTransfer::CancelDownload() {
    BusyScope busy(*this);
    LaunchHelper(true);
    if (!busy.Alive()) return;
    EndOfData();
}

void CHttpTransfer::LaunchHelper(bool failed) {
    BusyScope busy(*this);
    if (!m_bHasSaveDialog) return;
    m_bHasSaveDialog = false;
    // The rest of the data may have come in one go, its figures waiting for the dialog's timer:
    // the dialog shows the whole count before the file is written and the dialog closes.
    if (m_pSaveDialog && m_nContentLength > 0) ShowSaveProgress(true);
    m_channel.Finish();
    const std::int64_t bodyLength = static_cast<std::int64_t>(m_buffer.Size()) - m_nBodyOffset;
    const bool whole = !failed && IsBodyComplete(m_headers.ContentLength(), bodyLength);
    // What did not arrive whole never takes the place of a file that was there before.
    const bool written = SaveBodyToFile(m_strFilePath, whole);
    const bool complete = whole && written;
    bool infected = false, unchecked = false;
    if (m_pSaveDialog) {
        if (complete) {
            infected = m_pSaveDialog->ScanFile(m_strFilePath);
            unchecked = m_pSaveDialog->LastScanResult() == transfer::ScanResult::Unchecked;
            // Deleted meanwhile: the destructor closes the dialog.
            if (!busy.Alive()) return;
        }
        CSaveProgressDialog* dialog = m_pSaveDialog.release();
        dialog->ForgetTransfer();
        // After its own Cancel the dialog closes itself; any other end closes it here.
        if (!dialog->IsCancelled()) CSaveDialogCloser()(dialog);
    }
    CWebDoc* doc = ActiveDocument();
    const int onlyDownload = !doc || doc->DownloadCount() <= 1 ? 1 : 0;
    std::optional<std::string> command;
    if (complete && !infected && !unchecked && !m_bInlineViewerAllowed && m_bAutoLaunch && !m_bSaveToFile) {
        char shortPath[MAX_PATH] = {};
        const DWORD got = ::GetShortPathNameA(m_strFilePath.c_str(), shortPath, sizeof shortPath);
        const std::string argument = got > 0 && got < sizeof shortPath ? shortPath : m_strFilePath;
        const DWORD attributes = ::GetFileAttributesA(m_strLaunchCommand.c_str());
        const bool namesFile =
            attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        command = MappingLaunchLine(m_strLaunchCommand, argument, namesFile);
    }
    if (command) {
        ::WinExec(command->c_str(), SW_SHOWNORMAL);
    } else if (complete) {
        NotifyTransferComplete(m_strFilePath, 1, m_channel.IsShowing() ? 1 : 0, infected ? 1 : 0,
                               onlyDownload, unchecked);
    } else {
        NotifyTransferFailed(m_strFilePath, onlyDownload);
    }
    if (!busy.Alive()) return;
    m_bRemoveWhenDone = true;
    Close();
}
