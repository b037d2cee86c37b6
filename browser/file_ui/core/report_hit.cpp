/*
 * Decides what a point on a list row hits by walking the columns from the left and adding up their
 * widths until one holds the point. Within that cell the alignment gives the place of the text.
 */
#include "report_hit.h"

#include <algorithm>

ReportAlign ReportAlignFromFormat(int format) {
    switch (format) {
        case 1: return ReportAlign::Right;
        case 2: return ReportAlign::Center;
        default: return ReportAlign::Left;
    }
}

ReportHit HitTestReportRow(const std::vector<ReportColumn>& columns, int imageWidth, int x) {
    // Tested before the columns, so a negative x counts as the icon too.
    if (x < imageWidth) return {ReportHitKind::Icon, 0};
    int cellLeft = 0;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const ReportColumn& column = columns[static_cast<std::size_t>(c)];
        const int cellRight = cellLeft + column.width;
        if (x < cellRight) {
            // Column 0's text starts after the image.
            const int textLeft = c == 0 ? std::min(cellLeft + imageWidth, cellRight) : cellLeft;
            const int room = cellRight - textLeft;
            const int width = std::clamp(column.textWidth, 0, room);
            int start = textLeft;
            if (column.align == ReportAlign::Right) start = cellRight - width;
            if (column.align == ReportAlign::Center) start = textLeft + (room - width) / 2;
            // Right-aligned text 50 wide in a cell from 0 to 100 starts at 50, so 56 to 95 hit.
            if (x >= start + kCellInsetLeft && x < start + width - kCellInsetRight)
                return {ReportHitKind::Label, c};
            return {};
        }
        cellLeft = cellRight;
    }
    return {};
}
