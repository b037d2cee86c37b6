// Until the renderer's viewers take these choices over, every kind gets a plain viewer: it holds
// its transfer's data, paints nothing, and, as every viewer does, counts itself out of the running
// transfers once its data are complete.
#include "viewer_factory.h"

#include "render/content_viewer.h"
#include "transfer.h"

namespace {
class CPlainViewer final : public CContentViewer {
public:
    using CContentViewer::CContentViewer;
    void OnDataComplete() override {
        if (m_bDone) return;
        m_bDone = 1;
        --g_nRunningTransfers;
    }
};
}  // namespace

std::unique_ptr<CContentViewer> CreateContentViewer(ViewerChoice, CHttpTransfer& owner) {
    return std::make_unique<CPlainViewer>(&owner);
}
