#include "trelko/run/generate.hpp"

#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/run/control/fatal.hpp"
#include "trelko/run/control/runscreen.hpp"

namespace trelko {

RunResult generate(Console& con, Config& cfg, const std::string& config_name) {
    showmenu(con);
    cfg.config = config_name;
    load_config(con, cfg);

    RunResult result;
    CallerTable table(cfg.total);
    {
        TextFile fp;
        // A Ctrl-Z inside the log (a caller can put one in a file name that
        // it records) is an ordinary byte; only those that end it end it.
        fp.set_ctrl_z(CtrlZ::ends_trailing);
        opn_file(con, fp, cfg.actpath, "r");
        LogReader log(cfg, fp);
        ReadingProgress progress;
        while (log.next(table.incoming())) {
            table.push();
            progress.record();
            // A record cut short by the end of the log says so at the cursor,
            // after its count and its bar cell.
            if (log.ends_of_log() > 0) {
                progress.draw(con);
                for (int i = 0; i < log.ends_of_log(); ++i) con.stdout_write("End of Log");
            } else if ((progress.available() & 1023) == 0) {
                progress.draw(con);
            }
        }
        progress.draw(con);
        result.available = progress.available();
    }  // the log is closed here
    if (result.available == 0) fail_no_data(con);
    if (cfg.total > result.available) cfg.total = static_cast<long>(result.available);

    TextFile out;
    opn_file(con, out, cfg.outpath, "wt");
    writebull(cfg, table, out, [&](long n) { show_writing(con, n, cfg.requested); });
    close_written(con, out, cfg.outpath);
    con.gotoxy(1, 14);
    return result;
}

}  // namespace trelko
