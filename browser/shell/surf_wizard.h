// The Surf Wizard: from a welcome page, either an address typed in or a site picked from the
// program's own directory of categories, to a finish page. Its answer is read after the sheet.
#pragma once

#include <string>
#include <vector>

#include "dialog_kit.h"
#include "forthcoming.h"

enum SurfWizardTemplate : UINT {
    kWelcomeTemplate = 151,
    kQuestionTemplate = 157,
    kFinishTemplate = 158,
    kAddressTemplate = 168,
    kCategoryTemplate = 169,
    kSiteTemplate = 170,
};

// The built-in directory in the string table: category names from 55000 up to ".", and the sites
// of category k (1-based) as name/URL pairs from 55000 + 100 k up to a "." name.
struct SurfSite {
    std::string name, url;
};
std::vector<std::string> SurfCategories();
std::vector<SurfSite> SurfSites(int category);
