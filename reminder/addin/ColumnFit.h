// ColumnFit: the widths a report list's columns show at so that together they fit the list. Each
// column wants a width (the one stored or fitted to its texts) and may give way down to a least
// one; one column may take what the others leave. Display-free: the view measures and applies.
#pragma once

#include <span>
#include <vector>

class ColumnFit {
public:
    struct Column {
        int wanted = 0;
        // Never narrower than this (nor than `wanted` when that is less).
        int least = 0;
        // Takes the width the others leave, never less than `least`.
        bool fill = false;
    };

    // The shown widths, in the columns' order, for a list `room` pixels wide. When the wanted
    // widths fit, each column has its own and the fill column the rest; when they do not, the
    // fill column gives way first, down to its least, then the others, each by the same share of
    // what it has above its least. When even the least widths do not fit, each has its least.
    static std::vector<int> Widths(std::span<const Column> columns, int room);
};
