#include "trelko/run/generate.hpp"


#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {

void ProgressBar::advance(Console& con) {
    if (bar_counter == 1) {
        con.gotoxy(bar_x, 9);
        con.textattr(bar_color);
        con.putch(177);
        ++bar_x;
    }
    if (bar_x == 44) {
        bar_x = 8;
        ++bar_color;
    }
    if (bar_color == 15) bar_color = 12;
    bar_counter = bar_counter == 2 ? 1 : bar_counter + 1;
}

void CallerCount::advance(Console& con) {
    ++value_;
    int i = length_ - 1;
    while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
    if (i >= 0) {
        ++digits_[i];
    } else {  // one digit more: 9 becomes 10
        digits_[length_++] = '0';
        digits_[0] = '1';
        i = 0;
    }
    con.gotoxy(24 + i, 7);
    con.textattr(31);
    for (; i < length_; ++i) con.putch(static_cast<std::uint8_t>(digits_[i]));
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
        ProgressBar bar;
        CallerCount count;
        log.goforward();
        while (log.nomore == 0) {
            if (count.value() == 0) {
                con.gotoxy(8, 7);
                con.textattr(31);
                con.cputs("Reading Caller: ");
            }
            // The count at (24, 7), written in full as "%d" would, less the
            // leading digits that are already there.
            count.advance(con);
            result.available = count.value();
            bar.advance(con);
            table.shift();
            log.read_record(table.raw1());
            log.goforward();
        }
    }  // the log is closed here
    if (result.available == 0) fail_no_data(con);
    if (cfg.total > result.available) cfg.total = static_cast<long>(result.available);
    writebull(con, cfg, table);
    con.gotoxy(1, 14);
    return result;
}

}  // namespace trelko
