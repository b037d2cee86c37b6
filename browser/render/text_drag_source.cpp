#include "text_drag_source.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "file_ui/core/summary_rules.h"
#include "shell/drag_data_source.h"
#include "shell/utilities.h"

namespace {

constexpr UINT kDragFileNameFormat = 81;
constexpr const char* kFallbackFileName = "Selection%d.txt";

// The folder for dragged text lives as long as the program.
CTempDirectory& DragFolder() {
    static CTempDirectory folder;
    return folder;
}

// A dragged selection goes on while the left button is held.
class CTextDataSource final : public CDragDataSource {
public:
    CTextDataSource(std::string text, bool drag)
        : CDragDataSource(MK_LBUTTON), m_text(std::move(text)), m_bDrag(drag) {
        const std::string format = LoadResString(ResInst, kDragFileNameFormat);
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, format.empty() ? kFallbackFileName : format.c_str(),
                      static_cast<int>(std::time(nullptr)));
        m_fileName = MakeValidFileName(name);
    }

private:
    std::vector<CLIPFORMAT> Formats() const override {
        if (m_bDrag) return {CF_TEXT, CF_HDROP};
        return {CF_TEXT};
    }
    HGLOBAL Render(CLIPFORMAT format) override {
        if (format == CF_TEXT) return CopyToGlobal(m_text.c_str(), m_text.size() + 1);
        return DropFiles();
    }

    // The file is written the first time a target asks after the button went up; a target
    // that asks while the drag is still on gets nothing.
    HGLOBAL DropFiles() {
        if (::GetAsyncKeyState(VK_LBUTTON) < 0) return nullptr;
        const std::string path = JoinPath(DragFolder().GetPath(), m_fileName);
        if (!m_bFileCreated) {
            HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        0, nullptr);
            if (file == INVALID_HANDLE_VALUE) return nullptr;
            DWORD written = 0;
            const BOOL ok =
                ::WriteFile(file, m_text.data(), static_cast<DWORD>(m_text.size()), &written, nullptr);
            ::CloseHandle(file);
            if (!ok || written != m_text.size()) return nullptr;
            m_bFileCreated = true;
        }
        const std::vector<std::uint8_t> block = BuildDropFileList({path});
        return CopyToGlobal(block.data(), block.size());
    }

    std::string m_text;
    std::string m_fileName;
    // Only a dragged selection offers itself as a file.
    bool m_bDrag;
    bool m_bFileCreated = false;
};

}  // namespace

bool DragPageText(const std::string& text) {
    CTextDataSource* source = new CTextDataSource(text, true);
    const bool dropped = source->DragCopy();
    source->Release();
    return dropped;
}

bool CopyPageText(const std::string& text) {
    CTextDataSource* source = new CTextDataSource(text, false);
    // The clipboard keeps its own reference; ours goes, and with it a source nobody took.
    const HRESULT result = ::OleSetClipboard(source);
    source->Release();
    if (FAILED(result)) return false;
    // The text is all the source offers: rendered onto the clipboard now, it stays there after
    // the browser has gone.
    ::OleFlushClipboard();
    return true;
}
