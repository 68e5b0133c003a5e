// PNG writing: the image converted to 8-bit RGB rows, each row prefixed with filter byte 0
// (none), the rows deflated in one zlib stream into one IDAT chunk, between the IHDR and
// IEND chunks; every chunk is its length, type, data and the CRC-32 of type and data.  The
// whole file is built in memory and written with one call.
#include "platform/qt/png.h"

#include <zlib.h>

#include <QImage>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

namespace kudra::platform {

namespace {

void put_u32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Finishes the chunk whose type stands at type_at (its data runs to the end of out): fills
// in its length and appends its CRC.
void close_chunk(std::string& out, std::size_t type_at) {
    const std::size_t data_at = type_at + 4;
    const auto length = static_cast<std::uint32_t>(out.size() - data_at);
    std::string size;
    put_u32(size, length);
    out.replace(type_at - 4, 4, size);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + type_at);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, bytes, static_cast<uInt>(length + 4));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

// Starts a chunk of the type: a length to be filled in by close_chunk, then the type.  The
// position of the type.
std::size_t open_chunk(std::string& out, std::string_view type) {
    put_u32(out, 0);
    const std::size_t at = out.size();
    out.append(type);
    return at;
}

// The PNG file of an RGB888 image, or "" when deflate fails.
std::string encode(const QImage& rgb) {
    const int w = rgb.width(), h = rgb.height();
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    std::string raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');  // filter: none
        raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), row);
    }

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::size_t at = open_chunk(out, "IHDR");
    put_u32(out, static_cast<std::uint32_t>(w));
    put_u32(out, static_cast<std::uint32_t>(h));
    out.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filtering, no interlace
    close_chunk(out, at);

    at = open_chunk(out, "IDAT");
    const std::size_t data_at = out.size();
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    out.resize(data_at + packed);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + data_at), &packed,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK)
        return {};
    out.resize(data_at + packed);
    close_chunk(out, at);

    at = open_chunk(out, "IEND");
    close_chunk(out, at);
    return out;
}

}  // namespace

bool write_png(const QImage& image, const std::string& path) {
    if (image.isNull()) return false;
    std::string file;
    try {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        if (rgb.isNull()) return false;
        file = encode(rgb);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (file.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace kudra::platform
