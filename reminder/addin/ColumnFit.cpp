/*
 * Computes column widths by building five candidate widths for each column, from roomiest to
 * tightest, and taking the first set whose sum fits the room. It then blends that set back toward
 * the set before it and gives the fill column whatever the others leave.
 */
#include "ColumnFit.h"

#include <algorithm>
#include <numeric>

std::vector<int> ColumnFit::Widths(std::span<const Column> columns, int room)
{
    const std::size_t n = columns.size();
    // Only the first column marked fill is treated as the fill column; fill stays -1 when no
    // column is marked.
    int fill = -1;
    for (std::size_t i = 0; i < n && fill < 0; ++i)
        if (columns[i].fill)
            fill = static_cast<int>(i);
    // The widths of each step, the fill column's being the room it keeps for itself.
    enum Step { Grown, Wanted, Trimmed, FillLeast, Least, Steps };
    std::vector<std::vector<long>> steps(Steps, std::vector<long>(n, 0));
    for (std::size_t i = 0; i < n; ++i) {
        const Column& c = columns[i];
        if (static_cast<int>(i) == fill) {
            const long least = std::max(c.least, 0);
            const long needed = std::max<long>(c.needed > 0 ? c.needed : least, least);
            steps[Grown][i] = steps[Wanted][i] = steps[Trimmed][i] = needed;
            steps[FillLeast][i] = steps[Least][i] = least;
            continue;
        }
        const long wanted = std::max(c.wanted, 0);
        const long needed = c.needed > 0 ? c.needed : wanted;
        const long trimmed = std::min(wanted, needed);
        steps[Grown][i] = std::max(wanted, needed);
        steps[Wanted][i] = wanted;
        steps[Trimmed][i] = steps[FillLeast][i] = trimmed;
        steps[Least][i] = std::clamp<long>(c.least, 0, trimmed);
    }
    const auto total = [](const std::vector<long>& widths) { return std::accumulate(widths.begin(), widths.end(), 0L); };
    // The first step that fits, and how much of the step before it can stay.
    std::vector<long> shown = steps[Least];
    // Example: column A wants 100, needs 80 and has least 40; fill column B needs 70 and has least
    // 50; room is 140. The step sums are 170, 170, 150, 130 and 90, so FillLeast is the first that
    // fits. Its share is (140-130)/(150-130) = 0.5, which gives A 80 and B 50+20*0.5 = 60.
    for (int s = Grown; s < Steps; ++s) {
        const long sum = total(steps[s]);
        if (sum > room)
            continue;
        shown = steps[s];
        if (s > Grown) {
            const std::vector<long>& before = steps[s - 1];
            const long more = total(before) - sum;
            // Totals never grow from one step to the next, so more is never negative. The
            // truncating cast below can leave a few pixels over, and the fill column picks them up
            // at the end.
            const double share = more > 0 ? static_cast<double>(room - sum) / static_cast<double>(more) : 0.0;
            for (std::size_t i = 0; i < n; ++i)
                shown[i] += static_cast<long>(static_cast<double>(before[i] - steps[s][i]) * share);
        }
        break;
    }
    std::vector<int> widths(n, 0);
    long used = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<int>(i) != fill) {
            widths[i] = static_cast<int>(shown[i]);
            used += shown[i];
        }
    if (fill >= 0) {
        const auto f = static_cast<std::size_t>(fill);
        widths[f] = static_cast<int>(std::max<long>(room - used, steps[Least][f]));
    }
    return widths;
}
