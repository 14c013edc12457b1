// The pixels a test's private display shows, read from the X server, for tests that check what a
// user sees (a face in a menu, a tree's check boxes) rather than what a program says it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row by row

    std::uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    // The whole screen of the display (":N"); empty when it cannot be read.
    static ScreenPixels Grab(const std::string& display);
    // A PNG of the pixels (for a test's artifacts); false when it cannot be written.
    bool Save(const std::string& file) const;
};
