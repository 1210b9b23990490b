// Test doubles for the console's keyboard and the clock.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "trelko/platform/clock.hpp"
#include "trelko/platform/console.hpp"

namespace trelko::testing {

// Thrown when a screen waits for a key after the script has run out: the
// screen did not end where the test expected.
struct KeysExhausted : std::runtime_error {
    KeysExhausted() : std::runtime_error("the screen waited for a key after the last scripted key") {}
};

// Keys fed one by one. While the script holds keys, a key is always waiting
// except for `idle_polls` polls before each one, so the idle loop runs too.
class ScriptedKeys : public KeySource {
public:
    ScriptedKeys& type(std::string_view text) {
        for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
        return *this;
    }
    ScriptedKeys& key(int code) {
        keys_.push_back(code);
        return *this;
    }
    // An extended key: a zero, then its second code.
    ScriptedKeys& ext(int second) {
        keys_.push_back(0);
        keys_.push_back(second);
        return *this;
    }
    // Something done to the world between two keys: it runs once every key
    // scripted before it has been read, before the screen looks for the next.
    ScriptedKeys& then(std::function<void()> action) {
        actions_.emplace_back(read_ + keys_.size(), std::move(action));
        return *this;
    }
    ScriptedKeys& up() { return ext(72); }
    ScriptedKeys& down() { return ext(80); }
    ScriptedKeys& alt_s() { return ext(31); }
    ScriptedKeys& enter() { return key(13); }
    ScriptedKeys& esc() { return key(27); }
    ScriptedKeys& backspace() { return key(8); }

    bool key_waiting() override {
        run_due();
        if (keys_.empty()) {
            if (++empty_polls_ > 3) throw KeysExhausted();
            return false;
        }
        if (idle_ < idle_polls) {
            ++idle_;
            ++polls_;
            return false;
        }
        return true;
    }
    int read_key() override {
        run_due();
        if (keys_.empty()) throw KeysExhausted();
        idle_ = 0;
        const int k = keys_.front();
        keys_.pop_front();
        ++read_;
        return k;
    }
    bool empty() const { return keys_.empty(); }
    std::size_t codes_read() const { return read_; }
    int idle_polls_seen() const { return polls_; }

    int idle_polls = 1;

private:
    void run_due() {
        while (!actions_.empty() && actions_.front().first <= read_) {
            const auto action = std::move(actions_.front().second);
            actions_.pop_front();
            action();
        }
    }

    std::deque<int> keys_;
    std::size_t read_ = 0;  // the codes read so far
    std::deque<std::pair<std::size_t, std::function<void()>>> actions_;
    int idle_ = 0;
    int polls_ = 0;
    int empty_polls_ = 0;
};

class FixedClock : public Clock {
public:
    explicit FixedClock(std::time_t t = 0) : t_(t) {}
    std::time_t now() const override { return t_; }
    void set(std::time_t t) { t_ = t; }

private:
    std::time_t t_;
};

// Reading the screen back in tests.

// Rows `from` to `to` of the console's dump, each ending in a newline.
inline std::string rows(const Console& con, int from, int to) {
    std::istringstream in(con.dump());
    std::string line, out;
    for (int y = 1; std::getline(in, line); ++y)
        if (y >= from && y <= to) out += line + "\n";
    return out;
}

// The attributes of a rectangle, one character a cell as `legend` names
// them, '?' for any other; each row ends in a newline.
inline std::string attrs(const Console& con, int left, int top, int right, int bottom,
                         const std::map<int, char>& legend) {
    std::string out;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const auto it = legend.find(con.cell(x, y).attr);
            out += it == legend.end() ? '?' : it->second;
        }
        out += '\n';
    }
    return out;
}

// The main menu's screen as the screens it opens find it: the shaded field
// and the status bar with the configuration name ending in column 78.
inline void paint_menu_screen(Console& con, const std::string& config) {
    con.textattr(7);
    con.clrscr();
    con.textattr(8);
    for (int y = 2; y <= 23; ++y) {
        con.gotoxy(1, y);
        con.cputs(std::string(79, '\xB2'));
    }
    con.gotoxy(1, 24);
    con.textattr(62);
    con.cputs(std::string(79, ' '));
    con.gotoxy(79 - static_cast<int>(config.size()), 24);
    con.textattr(53);
    con.cputs(config);
}

}  // namespace trelko::testing
