// Where a point on a row of a self-drawn report list falls: on the icon, on the text of a cell,
// or on nothing. Only the text itself counts, so blank space beside a short text is nothing.
#pragma once

#include <vector>

enum class ReportAlign { Left = 0, Right = 1, Center = 2 };
// LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER; anything else counts as left.
ReportAlign ReportAlignFromFormat(int format);

// The left and right insets of a cell's text.
inline constexpr int kCellInsetLeft = 6;
inline constexpr int kCellInsetRight = 4;

struct ReportColumn {
    int width = 0;
    ReportAlign align = ReportAlign::Left;
    int textWidth = 0;  // the cell text's width with both insets
};

enum class ReportHitKind { Nowhere, Icon, Label };
struct ReportHit {
    ReportHitKind kind = ReportHitKind::Nowhere;
    int column = -1;
};
// |x| is measured from the row's left edge (already shifted when the list is scrolled).
ReportHit HitTestReportRow(const std::vector<ReportColumn>& columns, int imageWidth, int x);
