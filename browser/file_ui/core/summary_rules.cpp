/*
 * Works out the summary window's rectangle, the new path of a renamed file, the block for a file
 * drag and the split of a selection by folder. Each function computes its result from its
 * arguments alone. Path questions go through SplitPath and JoinPath, so the rules here depend on
 * how those divide a path.
 */
#include "summary_rules.h"

#include <algorithm>
#include <cctype>

#include "path_names.h"

namespace {

constexpr int kDesktopMargin = 10;
constexpr int kSmallestSide = 10;
constexpr std::uint32_t kDropHeaderSize = 20;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Writes the low byte first, whatever the machine's own order; the caller provides the four bytes.
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// A minimized main window has no useful width, so two sizing frames stand in for the difference: a
// frame of 4 gives 8.
int SummaryExtraWidth(const SummaryPlacementInput& in) {
    const int extra = in.mainMinimized ? 2 * in.frameWidth : in.main.width - in.activeViewWidth;
    return std::max(extra, 0);
}

SummaryBox PlaceSummaryWindow(const SummaryPlacementInput& in) {
    const int extra = SummaryExtraWidth(in);
    // Saved positions are offsets from the main window's corner, or from the screen's origin while
    // it is minimized.
    const SummaryBox start = in.mainMinimized ? SummaryBox{} : in.main;
    SummaryBox box;
    box.left = start.left + in.xPos.value_or(kSummaryDefaultOffset);
    box.top = start.top + in.yPos.value_or(kSummaryDefaultOffset);
    box.width = in.width.value_or(kSummaryDefaultWidth + extra);
    box.height = in.height.value_or(kSummaryDefaultHeight);
    // On a desktop 1024 wide the left edge stays within 0 to 1014. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp does not allow.
    box.left = std::clamp(box.left, 0, std::max(0, in.desktopWidth - kDesktopMargin));
    box.top = std::clamp(box.top, 0, std::max(0, in.desktopHeight - kDesktopMargin));
    // A saved size below 10 is replaced by the default, not raised to 10.
    if (box.width < kSmallestSide) box.width = kSummaryDefaultWidth + extra;
    if (box.height < kSmallestSide) box.height = kSummaryDefaultHeight;
    return box;
}

std::optional<RenamePlan> PlanRename(std::string_view path, std::string_view label, std::string_view typed) {
    if (typed.empty() || path.empty()) return std::nullopt;
    // A folder part would move the file: '/' and a drive's ':' count as much as '\' does.
    if (typed.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
    const SplitParts file = SplitPath(path);
    const SplitParts shown = SplitPath(label);
    RenamePlan plan;
    plan.labelWasFullName = shown.name == file.name && shown.extension == file.extension;
    plan.newPath = JoinPath(file.folder, typed);
    // The typed text lacks the extension if the row did not show it: C:\d\report.txt shown as
    // "report" and typed as "summary" becomes C:\d\summary.txt. Had the row shown report.txt, the
    // typed text would stand as it is.
    if (!plan.labelWasFullName && !file.extension.empty()) {
        plan.newPath += '.';
        plan.newPath += file.extension;
    }
    return plan;
}

std::vector<std::uint8_t> BuildDropFileList(const std::vector<std::string>& paths) {
    // The extra byte is the final NUL. Paths of 4 and 5 characters give 20 + 1 + 5 + 6 = 32 bytes,
    // with the paths at 20 and 25; the zeroed block already holds the NULs.
    std::size_t size = kDropHeaderSize + 1;
    for (const std::string& path : paths) size += path.size() + 1;
    std::vector<std::uint8_t> block(size, 0);
    PutU32(block, 0, kDropHeaderSize);  // where the list starts
    PutU32(block, 4, 0);                // the drop point
    PutU32(block, 8, 0);
    PutU32(block, 12, 1);  // the point is in non-client coordinates
    PutU32(block, 16, 0);  // narrow characters
    std::size_t at = kDropHeaderSize;
    for (const std::string& path : paths) {
        std::copy(path.begin(), path.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        at += path.size() + 1;
    }
    return block;
}

FolderSelection SplitByFirstFolder(const std::vector<std::string>& paths) {
    FolderSelection selection;
    if (paths.empty()) return selection;
    selection.folder = SplitPath(paths.front()).folder;
    const std::string wanted = Lower(selection.folder);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (Lower(SplitPath(paths[i]).folder) != wanted) {
            selection.elsewhere.push_back(i);
            continue;
        }
        // Cut by length, as a path may spell the folder in another case. Leading backslashes go
        // afterwards, so it does not matter whether the folder text ends in one.
        std::string name = paths[i].substr(std::min(paths[i].size(), selection.folder.size()));
        const std::size_t first = name.find_first_not_of('\\');
        name.erase(0, first == std::string::npos ? name.size() : first);
        selection.inFolder.push_back(i);
        selection.names.push_back(std::move(name));
    }
    return selection;
}
