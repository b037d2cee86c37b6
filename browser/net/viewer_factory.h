// The content viewers a transfer makes, by the decision of its reply. The viewers themselves are
// the renderer's; this is the one place where a transfer asks for one.
#pragma once

#include <memory>

#include "content_choice.h"

class CContentViewer;
class CHttpTransfer;

// HTML and plain-text pages get the HTML renderer, pictures their decoders, inline objects of
// other types their file icon; a download gets none.
std::unique_ptr<CContentViewer> CreateContentViewer(ViewerChoice choice, CHttpTransfer& owner);
