#include "ColumnFit.h"

#include <algorithm>

std::vector<int> ColumnFit::Widths(std::span<const Column> columns, int room)
{
    std::vector<int> widths(columns.size(), 0);
    long wanted = 0, least = 0;
    int fillLeast = 0;
    int fill = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int want = std::max(columns[i].wanted, 0);
        const int low = std::clamp(columns[i].least, 0, want);
        if (columns[i].fill && fill < 0) {
            fill = static_cast<int>(i);
            fillLeast = std::max(columns[i].least, 0);
            continue;
        }
        wanted += want;
        least += low;
    }
    // What the other columns may have: all of it when the fill column keeps its least beside.
    const long available = room - fillLeast;
    const bool fits = wanted <= available;
    const double share = fits || wanted == least ? 1.0
                                                 : std::clamp(static_cast<double>(available - least) / static_cast<double>(wanted - least), 0.0, 1.0);
    long used = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (static_cast<int>(i) == fill)
            continue;
        const int want = std::max(columns[i].wanted, 0);
        const int low = std::clamp(columns[i].least, 0, want);
        widths[i] = fits ? want : low + static_cast<int>(static_cast<double>(want - low) * share);
        used += widths[i];
    }
    if (fill >= 0)
        widths[static_cast<std::size_t>(fill)] = static_cast<int>(std::max<long>(room - used, fillLeast));
    return widths;
}
