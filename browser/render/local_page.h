// A "file" URL shown straight from disk, for as long as the transfer layer does not serve it.
#pragma once

#include <memory>

class CHttpTransfer;
class CUrl;

// The page of a "file" URL read whole, with an HTML renderer as its viewer; null for other
// schemes and for files that cannot be read.
std::unique_ptr<CHttpTransfer> OpenLocalPage(const CUrl& url);
// Hands the page's bytes to its viewer as arriving data, then ends the data.
void DeliverLocalPage(CHttpTransfer& page);
