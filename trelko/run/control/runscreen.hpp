// The run screen of a generation run: the shaded field with the blue box,
// the caller count and the progress bar while the log is read, the
// "Writing Caller" line while the bulletin is written.
#pragma once

#include <cstdint>

#include "trelko/platform/console.hpp"

namespace trelko {

// Draws the run screen: the shaded field, the blue box with its frame and
// the program's name, the cursor left at (1, 13).
void showmenu(Console& con);

// The caller count ("Reading Caller: " and the number at (24, 7)) and the
// progress bar under it: a cell for every second record, passes of 36 cells
// in changing colours. The count moves on with every record (or many at
// once); the screen is brought up to date by draw, which the run calls now
// and then (so that a terminal shows the count running), before anything
// else is written at the cursor, and at the end. The screen is then exactly
// as if each record had drawn its own count and cell.
class ReadingProgress {
public:
    void record() { ++available_; }
    void add(std::int64_t records) { available_ += records; }
    void draw(Console& con);
    std::int64_t available() const { return available_; }

private:
    std::int64_t available_ = 0;
    std::int64_t drawn_ = 0;  // records shown on the screen
};

// The progress line before caller row n of the bulletin: "Writing Caller: %d
// (Requested: %d)" for the first, the number alone over the old one after.
void show_writing(Console& con, long n, long requested);

}  // namespace trelko
