// Arbitrary bytes as a configuration file and as the state file, through
// their readers, then written and read back: what was read must read back
// the same, and a second writing must give the same bytes as the first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzing.hpp"
#include "trelko/config/config.hpp"
#include "trelko/config/fields.hpp"

using namespace trelko;
using namespace trelko::fuzzing;

namespace {

// The count is compared as the number read: its line is kept as read.
bool same_record(const Config& a, const Config& b) {
    for (const ConfigField& field : kConfigFields)
        if (field.kind != FieldKind::count && !std::ranges::equal(field.entries(a), field.entries(b))) return false;
    return a.total == b.total;
}

// A field the file has is its line cut to its width: as long as the line,
// or as the width where the line is longer. The record starts with every
// field empty, so a field whose line is missing stays empty. (The count
// line is kept as read, its line end included.)
void check_lengths(const Config& cfg, const LineLengths& lengths) {
    for (const ConfigField& field : kConfigFields) {
        if (field.kind == FieldKind::count) continue;
        std::size_t line = field.line;
        for (const std::string& entry : field.entries(cfg)) {
            const std::size_t want = line < lengths.size() ? std::min(lengths[line], field.width) : 0;
            if (entry.size() != want) finding("a field whose length is not its line's, cut to its width");
            ++line;
        }
    }
    if (lengths.size() > kConfigLines) finding("more lengths than lines of a configuration");
}

void configuration_file(std::string_view bytes) {
    put_file("IN.CFG", bytes);
    Config read;
    LineLengths lengths;
    if (read_config(read, "IN.CFG", nullptr, &lengths) != FileError::none) finding("cannot read the configuration");
    check_widths(read);
    check_lengths(read, lengths);
    // Whatever the count line holds, or when there is none, 1 to 90 callers.
    if (read.total < 1 || read.total > kMaxCallers) finding("a count outside 1 to 90");
    if (write_config(read, "ONE.CFG") != FileError::none) finding("cannot write the configuration");
    Config again;
    if (read_config(again, "ONE.CFG") != FileError::none) finding("cannot read the written configuration");
    if (!same_record(read, again)) finding("the configuration does not read back as written");
    if (write_config(again, "TWO.CFG") != FileError::none) finding("cannot write the configuration twice");
    if (get_file("ONE.CFG") != get_file("TWO.CFG")) finding("a second writing gives other bytes");
}

void state_file(std::string_view bytes) {
    put_file(kStateFile, bytes);
    Config cfg;
    cfg.config = "UNSET.CFG";
    if (load_ini(cfg).failed()) finding("a readable state file that cannot be read");
    check_widths(cfg);
    if (save_ini(cfg).failed()) finding("a state file that cannot be written");  // the name is kept in upper case
    const std::string saved = cfg.config;
    cfg.config = "OTHER.CFG";
    if (load_ini(cfg).failed()) finding("a written state file that cannot be read");
    if (cfg.config != saved) finding("the state file does not read back as written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_scratch_directory("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    configuration_file(bytes);
    state_file(bytes);
    return 0;
}
