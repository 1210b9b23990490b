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
// and answered x: the last codes read are then an x or Enter, and an x. In
// the general form, the exclusion editors and the save dialog, no key
// changes a field other than the one shown focused (or being edited) when
// the key was read; only the save dialog's Esc, which puts the name it
// opened with back, may change the name from the title field.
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
        cfg.total = 90;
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
        cfg.total = 5;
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

// The record's fields, each as one text: the title, the two paths, the two
// choices, the count (its text and its number), the fifteen user names, the
// fifteen levels and the configuration name.
enum : std::size_t { kTitleField, kActField, kOutField, kLocalField, kPauseField, kCountField, kFirstName };
constexpr std::size_t kFirstLevel = kFirstName + kExclusions;
constexpr std::size_t kNameField = kFirstLevel + kExclusions;

std::vector<std::string> fields_of(const Config& cfg) {
    std::vector<std::string> out = {cfg.title_bar, cfg.actpath, cfg.outpath,
                                    cfg.showlocal, cfg.pause,   cfg.string + "|" + std::to_string(cfg.total)};
    out.insert(out.end(), cfg.excname.begin(), cfg.excname.end());
    out.insert(out.end(), cfg.excsec.begin(), cfg.excsec.end());
    out.push_back(cfg.config);
    return out;
}

// Where a screen shows each field it edits: the cell where its value begins,
// which is on black while the field has the focus or is being edited, and
// on the box's colour otherwise.
struct FieldAt {
    int x, y;
    std::size_t field;
};

std::vector<FieldAt> fields_shown(int screen) {
    std::vector<FieldAt> out;
    switch (screen) {
        case 1:
            out = {{43, 7, kLocalField},
                   {43, 8, kPauseField},
                   {13, 10, kActField},
                   {13, 12, kOutField},
                   {43, 13, kCountField}};
            break;
        case 2:
        case 3:
            for (int i = 0; i < kExclusions; ++i)
                out.push_back({17, 7 + i, (screen == 2 ? kFirstName : kFirstLevel) + static_cast<std::size_t>(i)});
            break;
        case 5: out = {{17, 11, kNameField}, {17, 12, kTitleField}}; break;
        default: break;
    }
    return out;
}

// Between two keys read, the record may change only in the fields that had
// the focus when the first of them was read.
class FocusWatch final : public KeySource {
public:
    FocusWatch(KeySource& keys, const Console& con, const Config& cfg, int screen)
        : keys_(keys),
          con_(con),
          cfg_(cfg),
          shown_(fields_shown(screen)),
          save_dialog_(screen == 5),
          before_(fields_of(cfg)) {}

    bool key_waiting() override { return keys_.key_waiting(); }
    int read_key() override {
        check();
        focused_.clear();
        for (const FieldAt& f : shown_)
            if ((con_.cell(f.x, f.y).attr >> 4) == 0) focused_.push_back(f.field);
        before_ = fields_of(cfg_);
        last_ = keys_.read_key();
        return last_;
    }
    // What the last key did, checked; also once the screen is left.
    void check() const {
        if (shown_.empty()) return;
        const std::vector<std::string> now = fields_of(cfg_);
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == before_[i]) continue;
            if (std::find(focused_.begin(), focused_.end(), i) != focused_.end()) continue;
            if (save_dialog_ && i == kNameField && last_ == pckey::kEsc) continue;
            finding("a key changed a field that did not have the focus");
        }
    }

private:
    KeySource& keys_;
    const Console& con_;
    const Config& cfg_;
    std::vector<FieldAt> shown_;
    bool save_dialog_;
    std::vector<std::size_t> focused_;
    std::vector<std::string> before_;
    int last_ = -1;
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
    if (!terminal)
        for (std::size_t i = 1; i < size; ++i) keys.key(data[i]);
    FocusWatch watch(terminal ? static_cast<KeySource&>(sent) : keys, con, cfg,
                     static_cast<int>(&screen - &kScreens[0]));
    con.set_keys(&watch);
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
    watch.check();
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
