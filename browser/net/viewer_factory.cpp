#include "viewer_factory.h"

#include "image/file_icon_viewer.h"
#include "image/gif_viewer.h"
#include "image/image_cache.h"
#include "image/image_lib_viewer.h"
#include "image/xbm_viewer.h"

#include "render/content_viewer.h"
#include "render/html_renderer.h"
#include "transfer.h"

namespace {
// The viewer of a kind that has no viewer of its own yet (images, file icons): it holds its
// transfer's data, paints nothing, and, as every viewer does, counts itself out of the running
// transfers once its data are complete.
class CPlainViewer final : public CContentViewer {
public:
    using CContentViewer::CContentViewer;
    void OnDataComplete() override {
        if (m_bDone) return;
        m_bDone = 1;
        if (m_pOwner) m_pOwner->CountOut();
        // A page's layout waits at an image until its viewer knows the size; this one knows it
        // now, so the page goes on at the next paint.
        CHttpTransfer* parent = m_pOwner ? m_pOwner->GetParent() : nullptr;
        if (parent && parent->GetViewer() && m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
    }
};
}  // namespace

std::unique_ptr<CContentViewer> CreateContentViewer(ViewerChoice choice, CHttpTransfer& owner) {
    // A new top-level page: the old page's pictures may be reused for new ones once nobody shows
    // them, and a flush that Refresh asked for happens now.
    const bool page = choice == ViewerChoice::HtmlRenderer || choice == ViewerChoice::PlainTextRenderer;
    if (page && !owner.GetParent()) g_imageCache.EndPage();
    switch (choice) {
        case ViewerChoice::HtmlRenderer: return CreatePageViewer(owner, false);
        case ViewerChoice::PlainTextRenderer: return CreatePageViewer(owner, true);
        case ViewerChoice::XbmViewer: return std::make_unique<CXbmViewer>(&owner);
        case ViewerChoice::GifViewer: return std::make_unique<CGifViewer>(&owner);
        case ViewerChoice::ImageLibViewer: return std::make_unique<CImageLibViewer>(&owner);
        case ViewerChoice::FileIcon: return std::make_unique<CFileIconViewer>(&owner);
        default: return std::make_unique<CPlainViewer>(&owner);
    }
}
