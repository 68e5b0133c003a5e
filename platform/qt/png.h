// PNG files of window images, written for speed rather than size: 8-bit RGB, no row
// filters (every row's filter byte is 0), one IDAT chunk compressed by zlib at its fastest
// level.  Images of windows are mostly flat areas, for which the row filters gain little and
// choosing among them costs more than everything else in writing the file.
#pragma once

#include <string>

class QImage;

namespace kudra::platform {

// Writes the image (any format; transparency is dropped, each pixel taken as its opaque
// color) as a PNG file at path, made or truncated (not flushed to disk: an image for looking
// at).  True when written; false for a null image, when memory or compression fails (the
// file is then not touched), or when the file cannot be made or written in full (what was
// written of it is then removed).
bool write_png(const QImage& image, const std::string& path);

}  // namespace kudra::platform
