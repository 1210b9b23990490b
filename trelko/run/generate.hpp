// The generation run: from the activity log to the bulletin.
#pragma once

#include <cstdint>
#include <string>

#include "trelko/config/config.hpp"
#include "trelko/platform/console.hpp"

namespace trelko {

// The caller count ("Reading Caller: " and the number at (24, 7)) and the
// progress bar under it: a cell for every second record, passes of 36 cells
// in changing colours. The state moves on with every record; the cells are
// written when something else is written at the cursor, every 1024 records
// (so that a terminal shows the count running) and at the end. The screen is
// then exactly as if each record had drawn its own count and cell.
class ReadingProgress : public DeferredDrawing {
public:
    void record();
    void draw(Console& con) override;
    std::int64_t available() const { return available_; }

private:
    std::int64_t available_ = 0;
    std::int64_t drawn_ = 0;  // records shown on the screen
    int bar_x = 8;
    int bar_color = 10;
    int bar_counter = 1;
    // The colour of each bar column drawn since the screen was last brought
    // up to date, 0 where none was.
    std::uint8_t pending_[36] = {};
    int last_cell_x_ = 0;  // the last record's cell, 0 when it drew none
    int last_cell_color_ = 0;
};

struct RunResult {
    std::int64_t available = 0;  // records accepted
};

// Draws the run screen, loads `config_name`, reads the activity log and
// writes the bulletin. Throws FatalStop after showing a fatal error.
RunResult generate(Console& con, Config& cfg, const std::string& config_name);

}  // namespace trelko
