/*
 * Captures the X root window as 24-bit pixel values and writes them out as a zlib-compressed 8-bit
 * RGB PNG. Grab sets width, height and pixels together, or leaves pixels empty when the display or
 * image can't be obtained. Save refuses an empty capture, and Put32 and Chunk build the big-endian
 * length, type, data and CRC framing of each PNG chunk.
 */
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <fstream>

ScreenPixels ScreenPixels::Grab(const std::string& display)
{
    ScreenPixels screen;
    Display* x = XOpenDisplay(display.c_str());
    // An unopenable display yields the default-constructed, empty screen.
    if (!x)
        return screen;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, root, &attributes);
    if (XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
        screen.width = attributes.width;
        screen.height = attributes.height;
        screen.pixels.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
        std::size_t i = 0;
        for (int y = 0; y < screen.height; ++y)
            for (int column = 0; column < screen.width; ++column)
                screen.pixels[i++] = static_cast<std::uint32_t>(XGetPixel(image, column, y) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return screen;
}

namespace {

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    // Writes the most significant byte first, as PNG requires, so 0x0000000D becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and data but not the length, so it starts after the length field.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

} // namespace

bool ScreenPixels::Save(const std::string& file) const
{
    if (pixels.empty())
        return false;
    std::vector<unsigned char> raw;
    // Three bytes per pixel plus one filter byte per row, so a 4x2 image needs 26 bytes.
    raw.reserve(pixels.size() * 3 + static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Filter type 0 (None) precedes each scanline.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = at(x, y);
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(size);
    // compress emits a zlib stream, the format IDAT data must carry.
    if (compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(size);
    std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), then default compression, default filtering and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // False if opening or writing the file failed.
    return static_cast<bool>(out);
}
