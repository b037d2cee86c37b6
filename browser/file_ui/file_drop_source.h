// Files offered to a drag: the CF_HDROP block of their paths, with the copy effect only.
#pragma once

#include <string>
#include <vector>

// Runs the system's drag loop; true when a target took the files.
bool DragFiles(const std::vector<std::string>& paths);
