/*
 * Wraps the block built by BuildDropFileList in a data source and runs one copy drag with it.
 */
#include "file_ui/file_drop_source.h"

#include <shlobj.h>

#include "file_ui/core/summary_rules.h"
#include "shell/drag_data_source.h"

namespace {

// BuildDropFileList writes the header by fixed offsets without the Windows type, so the two sizes
// must agree.
static_assert(sizeof(DROPFILES) == 20, "the drop block's header is 20 bytes");

// A drag of files may be made with either mouse button.
class CFileDataSource final : public CDragDataSource {
public:
    explicit CFileDataSource(std::vector<std::uint8_t> block)
        : CDragDataSource(MK_LBUTTON | MK_RBUTTON), m_block(std::move(block)) {}

private:
    std::vector<CLIPFORMAT> Formats() const override { return {CF_HDROP}; }
    HGLOBAL Render(CLIPFORMAT) override { return CopyToGlobal(m_block.data(), m_block.size()); }

    std::vector<std::uint8_t> m_block;
};

}  // namespace

bool DragFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    // Reference-counted: given up through Release after the drag, not deleted, as a target may
    // still hold it.
    auto* source = new CFileDataSource(BuildDropFileList(paths));
    const bool dropped = source->DragCopy();
    source->Release();
    return dropped;
}
