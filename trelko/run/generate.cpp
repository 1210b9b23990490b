#include "trelko/run/generate.hpp"

#include <utility>

#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/callers.hpp"
#include "trelko/logreader/logreader.hpp"
#include "trelko/platform/samefile.hpp"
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
        result.read = log.headers_read();
    }  // the log is closed here
    if (result.available == 0) fail_no_data(con);
    if (cfg.total > result.available) cfg.total = static_cast<long>(result.available);

    // The bulletin written over a file the run reads would lose it.
    const std::pair<std::string, const char*> read_by_the_run[] = {
        {cfg.actpath, "it is the activity log"}, {cfg.config, "it is the configuration file"},
        {kStateFile, "it is the state file"}};
    for (const auto& [name, what] : read_by_the_run)
        if (same_file(cfg.outpath, name)) fail_open(con, cfg.outpath, what);
    TextFile out;
    opn_file(con, out, cfg.outpath, "wt");
    writebull(cfg, table, out, [&](long n) { show_writing(con, n, cfg.requested); });
    close_written(con, out, cfg.outpath);
    result.listed = cfg.total;
    result.bulletin = cfg.outpath;
    con.gotoxy(1, 14);
    return result;
}

}  // namespace trelko
