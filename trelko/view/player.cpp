#include "trelko/view/player.hpp"

#include "trelko/platform/pckeys.hpp"

namespace trelko::view {

namespace {

constexpr char kEsc = '\x1B';
// The host's screen macros and the terminal's cursor-home sequence.
constexpr std::string_view kPause = "@PAUSE@";
constexpr std::string_view kCls = "@CLS@";
constexpr std::string_view kNoPause = "@NOPAUSE@";
constexpr std::string_view kCursorHome = "\x1B[H";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are no colour code to the host
}

bool starts(std::string_view rest, std::string_view word) { return rest.substr(0, word.size()) == word; }

// Whether the bytes in hand at the end of a piece are the beginning of a
// code that the next piece may finish. The codes begin differently, so a
// code that stands whole is known without what follows it.
bool may_become_code(std::string_view rest) {
    for (const std::string_view word : {kPause, kCls, kNoPause, kCursorHome})
        if (rest.size() < word.size() && word.substr(0, rest.size()) == rest) return true;
    return rest[0] == '@' && rest.size() < 4 && (rest.size() < 2 || hex_digit(rest[1]) >= 0) &&
           (rest.size() < 3 || hex_digit(rest[2]) >= 0);
}

}  // namespace

void Player::feed(std::string_view piece) {
    bytes_.erase(0, pos_);
    pos_ = 0;
    bytes_.append(piece);
}

bool Player::code() {
    const std::string_view rest = std::string_view(bytes_).substr(pos_);
    if (rest[0] == kEsc) {
        if (!starts(rest, kCursorHome)) return false;
        con_.gotoxy(1, 1);
        pos_ += kCursorHome.size();
        return true;
    }
    if (rest.size() >= 4 && rest[3] == '@') {
        const int bg = hex_digit(rest[1]);
        const int fg = hex_digit(rest[2]);
        if (bg >= 0 && fg >= 0) {
            con_.textattr(bg * 16 + fg);
            pos_ += 4;
            return true;
        }
    }
    if (starts(rest, kCls)) {
        con_.clrscr();
        pos_ += kCls.size();
        return true;
    }
    if (starts(rest, kNoPause)) {
        pos_ += kNoPause.size();
        return true;
    }
    return false;
}

Stop Player::play() {
    if (prompt_shown_) take_prompt_away();
    while (pos_ < bytes_.size()) {
        const char c = bytes_[pos_];
        if (c == '@' || c == kEsc) {
            const std::string_view rest = std::string_view(bytes_).substr(pos_);
            if (!ended_ && may_become_code(rest)) return Stop::more;
            if (c == '@' && starts(rest, kPause)) {
                pos_ += kPause.size();
                if (prompt_) show_prompt();
                return Stop::pause;
            }
            if (code()) continue;
        }
        // CR, LF and every glyph, a lone "@" or ESC among them.
        con_.putch(static_cast<std::uint8_t>(c));
        ++pos_;
    }
    return ended_ ? Stop::end : Stop::more;
}

void Player::show_prompt() {
    con_.gettext(1, Console::height, Console::width, Console::height, under_prompt_.data());
    saved_x_ = con_.wherex();
    saved_y_ = con_.wherey();
    saved_attr_ = con_.attr();
    // The whole row, so that no part of the bulletin's row shows beside the
    // prompt; put as cells, since writing the last cell would scroll.
    std::array<std::uint8_t, 2 * Console::width> row{};
    for (std::size_t x = 0; x < Console::width; ++x) {
        row[2 * x] = x < kPausePrompt.size() ? static_cast<std::uint8_t>(kPausePrompt[x]) : ' ';
        row[2 * x + 1] = kPromptAttr;
    }
    con_.puttext(1, Console::height, Console::width, Console::height, row.data());
    prompt_shown_ = true;
}

void Player::take_prompt_away() {
    con_.puttext(1, Console::height, Console::width, Console::height, under_prompt_.data());
    con_.gotoxy(saved_x_, saved_y_);
    con_.textattr(saved_attr_);
    prompt_shown_ = false;
}

void show_end_notice(Console& con) {
    // Put as cells, so that the cursor stays where the bulletin left it.
    std::array<std::uint8_t, 2 * kEndNotice.size()> cells{};
    for (std::size_t x = 0; x < kEndNotice.size(); ++x) {
        cells[2 * x] = static_cast<std::uint8_t>(kEndNotice[x]);
        cells[2 * x + 1] = kEndNoticeAttr;
    }
    con.puttext(1, Console::height, static_cast<int>(kEndNotice.size()), Console::height, cells.data());
}

void play_screens(Console& con, const Source& source, const ScreenStop& screen, bool prompt) {
    Player player(con, prompt);
    std::string piece;
    auto next_piece = [&] {
        if (source(piece))
            player.feed(piece);
        else
            player.end_of_bytes();
    };
    for (;;) {
        const Stop stop = player.play();
        if (stop == Stop::more) {
            next_piece();
            continue;
        }
        if (!screen(con, stop) || stop == Stop::end) return;
        // After a pause: the end is no screen of its own when nothing follows.
        while (player.wants_bytes()) next_piece();
        if (player.finished()) return;
    }
}

void play_screens(Console& con, std::string_view bytes, const ScreenStop& screen, bool prompt) {
    bool given = false;
    play_screens(
        con,
        [&](std::string& piece) {
            if (given) return false;
            piece.assign(bytes);
            given = true;
            return true;
        },
        screen, prompt);
}

void page_through(Console& con, const Source& source) {
    play_screens(con, source, [&](const Console&, Stop stop) {
        if (stop == Stop::end) show_end_notice(con);
        const int key = con.getch();
        if (key == 0) {  // an extended key: its second code too, and on
            con.getch();
            return true;
        }
        return key != 'q' && key != 'Q' && key != pckey::kEsc;
    });
}

}  // namespace trelko::view
