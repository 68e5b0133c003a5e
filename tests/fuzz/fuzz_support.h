// What the fuzz targets share: a silent alert sink, scratch files on a memory file system
// and the input written to one.
//
// A target runs thousands of inputs a second, so its files must cost no disk traffic: the
// scratch files live in /dev/shm when that is a writable directory (else in /tmp), and the
// saves' flushes to disk are then free.  Everything is set up once, in
// LLVMFuzzerInitialize; an input only rewrites the scratch file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/modules.h"
#include "model/aln.h"
#include "model/scr.h"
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

// The set-up of the sequence readers' targets: the silent sink, the amino-acid alphabet
// (no score matrix) and the core modules, with an empty workspace.
inline void set_up_protein_workspace() {
    install_silent_sink();
    std::snprintf(CSYMBOL, sizeof CSYMBOL, "%s", "ARNDCQEGHILKMFPSTWYVBZX");
    NSYMBOLS = 23;
    if (!core_setup(0, 0)) std::abort();
    ALN_RESET();
}

// A scratch file of this process: <dir>/kudra-fuzz-<target>-<pid><suffix>.
inline std::string scratch_path(const std::string& target, const std::string& suffix) {
    const char* dir = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/kudra-fuzz-" + target + "-" + std::to_string(::getpid()) + suffix;
}

// Replaces the contents of the file at path with the bytes; false when it cannot be
// written.  The file stays open between calls for the same path, and is rewritten in place
// and cut to the new length: an open, a truncation to nothing and a close per input cost
// more than the parse of most inputs.  Nothing else may rename or remove the file.
inline bool write_scratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    static std::string open_path;
    static int fd = -1;
    if (fd < 0 || open_path != path) {
        if (fd >= 0) ::close(fd);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        open_path = fd >= 0 ? path : std::string();
        if (fd < 0) return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// Ends the run as a crash, naming the broken property.
[[noreturn]] inline void fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

}  // namespace kudra::fuzz
