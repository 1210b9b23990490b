#include "trelko/run/generate.hpp"

#include <charconv>


#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {

void ReadingProgress::record() {
    ++available_;
    last_cell_x_ = 0;
    if (bar_counter == 1) {
        pending_[bar_x - 8] = static_cast<std::uint8_t>(bar_color);
        last_cell_x_ = bar_x;
        last_cell_color_ = bar_color;
        ++bar_x;
    }
    if (bar_x == 44) {
        bar_x = 8;
        ++bar_color;
    }
    if (bar_color == 15) bar_color = 12;
    bar_counter = bar_counter == 2 ? 1 : bar_counter + 1;
}

void ReadingProgress::draw(Console& con) {
    if (drawn_ == available_) return;
    if (drawn_ == 0) {
        con.gotoxy(8, 7);
        con.textattr(31);
        con.cputs("Reading Caller: ");
    }
    drawn_ = available_;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, available_).ptr;
    con.gotoxy(24, 7);
    con.textattr(31);
    con.cputs(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    for (int i = 0; i < 36; ++i) {
        if (pending_[i] == 0) continue;
        con.gotoxy(8 + i, 9);
        con.textattr(pending_[i]);
        con.putch(177);
        pending_[i] = 0;
    }
    // The cursor and the attribute as the last record's own drawing left them.
    if (last_cell_x_ != 0) {
        con.gotoxy(last_cell_x_ + 1, 9);
        con.textattr(last_cell_color_);
    } else {
        con.gotoxy(24 + static_cast<int>(end - digits), 7);
        con.textattr(31);
    }
}

RunResult generate(Console& con, Config& cfg, const std::string& config_name) {
    showmenu(con);
    cfg.config = config_name;
    load_config(con, cfg);

    RunResult result;
    CallerTable table(cfg.total);
    {
        TextFile fp;
        opn_file(con, fp, cfg.actpath, "r");
        LogReader log(con, cfg, fp);
        ReadingProgress progress;
        con.defer(&progress);
        struct Undefer {
            Console& con;
            ~Undefer() { con.defer(nullptr); }
        } undefer{con};
        log.goforward();
        while (log.nomore == 0) {
            progress.record();
            result.available = progress.available();
            if ((result.available & 1023) == 0) progress.draw(con);
            table.shift();
            log.read_record(table.raw1());
            log.goforward();
        }
        progress.draw(con);
    }  // the log is closed here
    if (result.available == 0) fail_no_data(con);
    if (cfg.total > result.available) cfg.total = static_cast<long>(result.available);
    writebull(con, cfg, table);
    con.gotoxy(1, 14);
    return result;
}

}  // namespace trelko
