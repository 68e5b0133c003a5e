// String services: elision of a stored string into a buffer, formatting into a buffer.
#include "core/strutil.h"

#include <cstdint>
#include <cstdio>

#include "core/mem.h"

namespace kudra {

int UTIL_HSTRELIP(MemHandle h, char* buffer, int limit) {
    if (!buffer) return 0;
    if (limit < 0) limit = 0;
    MemLock<const char> text(h);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    const std::uint32_t stored = mem_size(h);
    int copied = 0;
    while (copied < limit && static_cast<std::uint32_t>(copied) < stored && text[copied] != '\0') {
        buffer[copied] = text[copied];
        ++copied;
    }
    if (copied == limit && limit > 3) {
        buffer[copied - 2] = '.';
        buffer[copied - 1] = '.';
    }
    buffer[copied] = '\0';
    return copied;
}

int format_into(char* buffer, int size, const char* format, va_list args) {
    if (!buffer || size < 1) return 0;
    buffer[0] = '\0';
    if (!format) return 0;
    const int n = std::vsnprintf(buffer, static_cast<std::size_t>(size), format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < size ? n : size - 1;
}

}  // namespace kudra
