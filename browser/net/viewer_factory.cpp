#include "viewer_factory.h"

#include "image/file_icon_viewer.h"
#include "image/gif_viewer.h"
#include "image/image_cache.h"
#include "image/image_lib_viewer.h"
#include "image/xbm_viewer.h"

#include "render/content_viewer.h"
#include "render/html_renderer.h"
#include "transfer.h"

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
        case ViewerChoice::SaveDownload:
        case ViewerChoice::HelperDownload: break;  // a download is written, not shown
    }
    return nullptr;
}
