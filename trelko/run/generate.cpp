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
        log.goforward();
        while (log.nomore == 0) {
            ++result.available;
            if (result.available == 1) {
                con.gotoxy(8, 7);
                con.textattr(31);
                con.cputs("Reading Caller: ");
            }
            con.gotoxy(24, 7);
            con.textattr(31);
            con.cprintf("%lld", static_cast<long long>(result.available));
            bar.advance(con);
            table.shift();
            log.extract(table);
            table.compose(log.rec);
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
