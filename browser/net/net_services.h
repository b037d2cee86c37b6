// The process-wide stores of the network layer: the disk cache, the visited-URL list and the
// type-mapping table, set up by the application's start-up and shared by every transfer.
#pragma once

#include <windows.h>

#include "disk_cache.h"
#include "type_mappings.h"
#include "visited_url_list.h"

CDiskCache& DiskCache();
CVisitedUrlList& VisitedUrls();
CTypeMappings& TypeMappings();

// The appearance "Background Color" of pages, or the button-face colour when none is set.
COLORREF GetPageBackgroundColor();
