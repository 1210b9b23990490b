// What the fuzz targets share: a scratch directory of its own to work in (in
// memory where the machine has /dev/shm), whole-file helpers, and the check
// that every field of the configuration record stays within its width.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"
#include "trelko/config/fields.hpp"
#include "trelko/platform/sink.hpp"

namespace trelko::fuzzing {

// Makes a fresh directory, works inside it from now on, and removes it when
// the process ends.
inline void enter_scratch_directory(const char* what) {
    static std::string dir;
    const char* base = std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                       : std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR")
                                                          : "/tmp";
    dir = std::string(base) + "/kallobee-fuzz-" + what + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
        std::perror("kallobee fuzz: scratch directory");
        std::abort();
    }
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
}

inline void put_file(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

inline std::string get_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends what is written to a string.
struct StringSink : ByteSink {
    explicit StringSink(std::string& text) : out(text) {}
    void write(std::string_view bytes) override { out += bytes; }
    std::string& out;
};

// Stops the run as a finding, with a line that says which property failed.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "kallobee fuzz: %s\n", what);
    std::abort();
}

inline void check_widths(const Config& cfg) {
    for (const ConfigField& field : kConfigFields)
        for (const std::string& entry : field.entries(cfg))
            if (entry.size() > field.width) finding("a field longer than its width");
    if (cfg.config.size() > kConfigWidth) finding("a field longer than its width");
    if (cfg.total > kMaxCallers) finding("a count above the most callers");
}

}  // namespace trelko::fuzzing
