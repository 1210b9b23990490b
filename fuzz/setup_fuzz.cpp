// Arbitrary keys through each setup screen on the virtual console. The first
// byte picks the screen, the record it edits (short fields or every field at
// its full width), whether the directory holds files at all, and how the keys
// come. As PC key codes, every later byte is a key, a zero making the next
// byte an extended key's second code (72 Up, 80 Down, 31 Alt-S). As what a
// terminal sends, the bytes go through the terminal's key decoder: 0xFF ends
// a burst, 0xFE makes the next byte a key that terminfo names (its PC second
// code), every other byte is a character typed (above 127, the character of
// that number); floods of Esc bytes among them.
//
// Whatever the keys, no screen may place the cursor or a rectangle off the
// screen or scroll it, every field of the record stays within its width, and
// a screen opened over the menu's field changes nothing outside its own box
// (the clock row and the status line aside); once it is left, nothing at all.
// The decoder never holds more than its few codes. The menu is never left
// with a record that differs from its file unless the operator was asked
// and answered x: the last codes read are then an x or Enter, and an x.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzzing.hpp"
#include "tests/support/scripted.hpp"
#include "trelko/platform/dirsearch.hpp"
#include "trelko/platform/terminal.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/setup/screens.hpp"

using namespace trelko;
using namespace trelko::fuzzing;
using trelko::testing::FixedClock;
using trelko::testing::KeysExhausted;
using trelko::testing::ScriptedKeys;

namespace {

struct Screen {
    void (*run)(Kit&, Config&, DirSearch&);
    int left, top, right, bottom;  // the cells it saves and puts back
};

const Screen kScreens[] = {
    {[](Kit& k, Config& c, DirSearch& d) { main_menu(k, c, d); }, 1, 1, 80, 25},
    {[](Kit& k, Config& c, DirSearch&) { general_menu(k, c); }, 10, 4, 75, 16},
    {[](Kit& k, Config& c, DirSearch&) { name_excludes(k, c); }, 15, 4, 49, 23},
    {[](Kit& k, Config& c, DirSearch&) { sec_excludes(k, c); }, 15, 4, 49, 23},
    {[](Kit& k, Config& c, DirSearch& d) { load_cfg(k, c, d); }, 20, 5, 50, 19},
    {[](Kit& k, Config& c, DirSearch&) { save(k, c); }, 4, 8, 74, 14},
};
constexpr int kScreenCount = sizeof kScreens / sizeof kScreens[0];

Config record(bool full) {
    Config cfg;
    if (full) {
        cfg.title_bar = std::string(kTitleWidth, 'T');
        cfg.actpath = std::string(kPathWidth, 'a');
        cfg.outpath = std::string(kPathWidth, 'o');
        cfg.showlocal = "ONLY";
        cfg.pause = "YES";
        cfg.string = std::string(kCountWidth, '9');
        cfg.total = cfg.requested = 90;
        for (auto& e : cfg.excname) e = std::string(kExcnameWidth, 'N');
        for (auto& e : cfg.excsec) e = std::string(kExcsecWidth, '7');
        cfg.config = "FULLWIDE.CFG";
    } else {
        cfg.title_bar = "Lantern Quay";
        cfg.actpath = "ACT.LOG";
        cfg.outpath = "LC.BBS";
        cfg.showlocal = "NO";
        cfg.pause = "NO";
        cfg.string = "5";
        cfg.total = cfg.requested = 5;
        cfg.excname[2] = "Rex Tumble";
        cfg.config = "A.CFG";
    }
    return cfg;
}

std::vector<std::string> listed_names() {
    std::vector<std::string> names = {"A.CFG",        "notes.txt",   "FULLWIDE.CFG",
                                      "GONE.CFG",     "lower.cfg",   "averyverylongname.cfg",
                                      "CR\rLF\n.CFG", "\xB0\xDB.CFG"};
    for (int i = 0; i < 20; ++i) names.push_back("N" + std::to_string(i) + ".CFG");
    return names;
}

// What a terminal sent, through the key decoder as the full screen drives it.
class TerminalKeys final : public KeySource {
public:
    TerminalKeys(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool key_waiting() override {
        poll();
        if (decoder_.empty() && at_ >= size_ && ++empty_polls_ > 3) throw KeysExhausted();
        return !decoder_.empty();
    }
    int read_key() override {
        while (decoder_.empty()) {
            if (at_ >= size_ && !decoder_.in_sequence()) throw KeysExhausted();
            poll();
        }
        return decoder_.pop();
    }

private:
    void poll() {
        decoder_.poll([this](int) { return next(); }, 20);
        if (decoder_.held() > KeyDecoder::kMaxHeld) finding("the key decoder holds more than its most");
    }
    TerminalInput next() {
        if (at_ >= size_) return TerminalInput::none();
        const std::uint8_t b = data_[at_++];
        if (b == 0xFF) return TerminalInput::none();
        if (b == 0xFE && at_ < size_) return TerminalInput::named(Key{data_[at_++], true});
        return TerminalInput::typed(b);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    int empty_polls_ = 0;
    KeyDecoder decoder_;
};

// The save dialog writes files under names the keys chose; they go again
// after each run, so that a long run does not fill the scratch directory.
std::vector<std::string> initial_files;

void remove_new_files() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (std::find(initial_files.begin(), initial_files.end(), name) == initial_files.end())
            std::filesystem::remove(entry.path());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_scratch_directory("setup");
    for (const bool full : {false, true}) {
        const Config cfg = record(full);
        if (write_config(cfg, cfg.config) != FileError::none) finding("cannot write a configuration");
    }
    for (int i = 0; i < 20; ++i)
        if (write_config(record(i % 2 == 0), "N" + std::to_string(i) + ".CFG") != FileError::none)
            finding("cannot write a configuration");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        initial_files.push_back(entry.path().filename().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Screen& screen = kScreens[data[0] % kScreenCount];
    const int mode = data[0] / kScreenCount;
    Config cfg = record(mode % 2 == 1);
    const bool emptied = (mode / 2) % 2 == 1;  // the directory emptied meanwhile
    const bool terminal = (mode / 4) % 2 == 1;

    Console con;
    FixedClock clock(1'000'000'000);
    ScriptedKeys keys;
    keys.idle_polls = 0;
    TerminalKeys sent(data + 1, size - 1);
    if (terminal) {
        con.set_keys(&sent);
    } else {
        for (std::size_t i = 1; i < size; ++i) keys.key(data[i]);
        con.set_keys(&keys);
    }
    Kit kit(con, clock);
    FileList dir(emptied ? std::vector<std::string>{} : listed_names());

    const bool over_menu = &screen != &kScreens[0];
    if (over_menu) trelko::testing::paint_menu_screen(con, cfg.config);
    const auto before = con.cells();

    bool left = false;
    try {
        screen.run(kit, cfg, dir);
        left = true;
    } catch (const KeysExhausted&) {
    } catch (const FatalStop&) {
        finding("a fatal stop in a screen");
    }

    if (&screen == &kScreens[0] && left && !terminal) {
        Config on_disk;
        const std::size_t read = keys.codes_read();
        const bool asked_and_left =
            read >= 2 && (data[read - 1] == 'x' || data[read - 1] == pckey::kEnter) && data[read] == 'x';
        if (read_config(on_disk, cfg.config) == FileError::none && config_text(on_disk) != config_text(cfg) &&
            !asked_and_left)
            finding("the menu was left with changes not saved and no question answered");
    }
    if (con.refused() != 0) finding("a position or rectangle off the screen");
    if (con.scrolled() != 0) finding("the screen scrolled");
    check_widths(cfg);
    if (over_menu) {
        for (int y = 2; y <= 23; ++y)
            for (int x = 1; x <= Console::width; ++x) {
                const bool inside = x >= screen.left && x <= screen.right && y >= screen.top && y <= screen.bottom;
                const auto at = static_cast<std::size_t>((y - 1) * Console::width + (x - 1));
                if ((left || !inside) && !(con.cells()[at] == before[at]))
                    finding(left ? "a cell not put back after the screen" : "a cell changed outside the box");
            }
    }
    if (&screen == &kScreens[0] || screen.run == kScreens[5].run) remove_new_files();
    return 0;
}
