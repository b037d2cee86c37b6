// The rules of the transfer summary window that need no Windows: where it opens, what a rename
// makes of a path, the drop-file block it offers, and which rows a shell menu covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SummaryBox {
    int left = 0, top = 0, width = 0, height = 0;
};

inline constexpr int kSummaryDefaultOffset = 50;
inline constexpr int kSummaryDefaultWidth = 590;
inline constexpr int kSummaryDefaultHeight = 200;

struct SummaryPlacementInput {
    bool mainMinimized = false;
    int frameWidth = 0;                            // the system's sizing-frame width
    SummaryBox main;                               // the main window's rectangle
    int activeViewWidth = 0;                       // width of the main window's active view
    std::optional<int> xPos, yPos, width, height;  // the saved values, when there are any
    int desktopWidth = 0, desktopHeight = 0;
};
// The window's rectangle in screen coordinates.
SummaryBox PlaceSummaryWindow(const SummaryPlacementInput& in);
// The extra width added to the default width: what the main window has besides its view.
int SummaryExtraWidth(const SummaryPlacementInput& in);

// The path a typed label renames a file to, or nothing when the rename is not to happen (empty
// text, no path, a folder part in the text). |label| is what the row showed before.
struct RenamePlan {
    std::string newPath;
    bool labelWasFullName = false;  // the row showed the whole file name, extension included
};
std::optional<RenamePlan> PlanRename(std::string_view path, std::string_view label, std::string_view typed);

// The CF_HDROP block of narrow paths: a 20-byte header (list offset 20, point 0,0, non-client
// flag 1, narrow), each path with its NUL, and a final NUL.
std::vector<std::uint8_t> BuildDropFileList(const std::vector<std::string>& paths);

// Selected rows for one shell menu: those in the first row's folder (compared without regard to
// case), with their names relative to it; the rest are to lose their selection.
struct FolderSelection {
    std::string folder;
    std::vector<std::size_t> inFolder;  // indexes into the given paths
    std::vector<std::string> names;     // one per inFolder entry
    std::vector<std::size_t> elsewhere;
};
FolderSelection SplitByFirstFolder(const std::vector<std::string>& paths);
