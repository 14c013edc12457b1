// ColumnFit: the widths a report list's columns show at so that together they fit the list. Each
// column wants a width (the one stored or fitted to its texts), needs one to show its texts whole
// and may give way down to a least one; one column may take what the others leave. Display-free:
// the view measures and applies.
#pragma once

#include <span>
#include <vector>

class ColumnFit {
public:
    struct Column {
        int wanted = 0;
        // Never narrower than this (nor than what it shows its texts in, when that is less).
        int least = 0;
        // Takes the width the others leave, never less than `least`.
        bool fill = false;
        // What its texts need to show whole (0: what it wants; for the fill column: its least).
        int needed = 0;
    };

    // The shown widths, in the columns' order, for a list `room` pixels wide. The columns give way
    // step by step, each step only once the one before is not enough, and within a step each
    // column by the same share of what the step takes from it:
    //   1. with room to spare a column narrower than its texts need grows to that, the fill column
    //      keeping the width its own texts need;
    //   2. then the columns are at their wanted widths;
    //   3. a column wider than its texts need gives up the rest;
    //   4. the fill column gives way down to its least;
    //   5. the others down to their least.
    // When even the least widths do not fit, each has its least. The fill column has what the
    // others leave, never less than its least.
    static std::vector<int> Widths(std::span<const Column> columns, int room);
};
