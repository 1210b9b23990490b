// A configuration file as a test writes it or expects it: 36 DOS text lines
// (CR LF), one value a line, the position of a line saying what it holds.
// Each field is named where a test sets it, the others keep the defaults
// below:
//
//   write_file(dir / "BOARD.CFG", ConfigFile{.outpath = "OUT.BBS", .pause = "YES"}.text());
//
// It is the tests' own picture of the file, made without the program's
// reader and writer.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace trelko::testing {

struct ConfigFile {
    static constexpr int kLines = 36;
    static constexpr int kSlots = 15;  // entries of each exclusion list

    std::string title_bar = "Title";            // line 1
    std::string actpath = "ACTIVITY.LOG";       // line 2: the activity log
    std::string outpath = "LASTCALL.BBS";       // line 3: the bulletin
    std::string showlocal = "YES";              // line 4
    std::string pause = "NO";                   // line 5
    std::string count = "10";                   // line 6: the callers to list, as text
    std::array<std::string, kSlots> excname{};  // lines 7 to 21: user names left out
    std::array<std::string, kSlots> excsec{};   // lines 22 to 36: security levels left out

    // Line `n`, 1 to 36.
    const std::string& line(int n) const {
        if (n < 1 || n > kLines) throw std::out_of_range("a configuration file has no line " + std::to_string(n));
        const std::string* const head[] = {&title_bar, &actpath, &outpath, &showlocal, &pause, &count};
        if (n <= 6) return *head[n - 1];
        if (n <= 6 + kSlots) return excname[static_cast<std::size_t>(n - 7)];
        return excsec[static_cast<std::size_t>(n - 7 - kSlots)];
    }
    std::string& line(int n) { return const_cast<std::string&>(std::as_const(*this).line(n)); }

    // The whole file; `first_lines` the file cut after its first `lines`
    // lines, as one that ends early.
    std::string text() const { return first_lines(kLines); }
    std::string first_lines(int lines) const {
        std::string out;
        for (int n = 1; n <= lines; ++n) out += line(n) + "\r\n";
        return out;
    }
};

// An exclusion list with `entry` in every slot.
inline std::array<std::string, ConfigFile::kSlots> every_slot(const std::string& entry) {
    std::array<std::string, ConfigFile::kSlots> slots;
    slots.fill(entry);
    return slots;
}

}  // namespace trelko::testing
