// What the fuzz targets share: a silent alert sink, scratch files on a memory file system
// and the input written to one.
//
// A target runs thousands of inputs a second, so its files must cost no disk traffic: the
// scratch files live in /dev/shm when that is a writable directory (else in /tmp), and the
// saves' flushes to disk are then free.  Everything is set up once, in
// LLVMFuzzerInitialize; an input only rewrites the scratch file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/services/alert.h"

namespace kudra::fuzz {

// Answers every box with its default button and never beeps.
class SilentSink final : public platform::AlertSink {
  public:
    int show(const platform::AlertRequest& request) override {
        return platform::default_answer(request.style);
    }
    void beep() override {}
};

inline void install_silent_sink() {
    static SilentSink sink;
    platform::set_alert_sink(&sink);
}

// A scratch file of this process: <dir>/kudra-fuzz-<target>-<pid><suffix>.
inline std::string scratch_path(const std::string& target, const std::string& suffix) {
    const char* dir = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/kudra-fuzz-" + target + "-" + std::to_string(::getpid()) + suffix;
}

// Replaces the file at path with the bytes; false when it cannot be written.
inline bool write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Ends the run as a crash, naming the broken property.
[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

}  // namespace kudra::fuzz
