/*
 * Turns places in the cutter's buffer into the offsets, line numbers and anchors of an observer's
 * events. Attaching decides whether lines are counted; telling a header stores its place in at_,
 * which later read-over and log-off events refer back to, unless resume() has restored it.
 */
#include "trelko/logreader/notifier.hpp"

#include <optional>

// The events an observer is told, with their places and line numbers: out
// of the record machine's way, which calls them only with an observer.

namespace trelko {

void ReadNotifier::attach(ReadObserver* observer, std::uint64_t first_line) {
    observer_ = observer;
    event_lines_ = observer != nullptr && observer->wants_line_numbers();
    if (event_lines_ || (observer != nullptr && observer->wants_line_anchors()))
        cut_.start_counting(first_line);
    else
        cut_.stop_counting();
}

std::uint64_t ReadNotifier::count_current_line() {
    at_.current_line = cut_.lines_before(at_.current_offset);
    // Further calls of current_line() return the stored number until current_line_at() clears
    // this.
    current_counted_ = true;
    return at_.current_line;
}

void ReadNotifier::tell_header(const BufferedPiece& piece, const KeptLine& header, const RejectRules* rejected_by) {
    const std::uint64_t offset = cut_.offset_of(piece.data());
    // Held in a local because the event only points to it, so the pointer ends with this call.
    const std::optional<Rejection> why = rejected_by != nullptr ? rejected_by->rejection(header.view()) : std::nullopt;
    at_.header_offset = offset;
    at_.header_line = event_lines_ ? cut_.count_to(offset) : 0;
    const Anchor a = anchor(offset, at_.header_line);
    observer_->header({.offset = offset,
                       .line = at_.header_line,
                       .text = header.view(),
                       .rejected = why ? &*why : nullptr,
                       .anchor = a.at,
                       .anchor_line = a.line});
}

void ReadNotifier::tell_read_over(const char* from, const char* to, bool begins_line) {
    auto told = [&](const char* s) {
        // Measured to the buffer's end, not to `to`: body_piece() passes a range of one byte, yet
        // the dashes after it count.
        if (!cutting::dashes_at(s, static_cast<std::size_t>(cut_.end() - s))) return;
        const std::uint64_t at = cut_.offset_of(s);
        const std::uint64_t line = event_lines_ ? cut_.count_to(at) : 0;
        const Anchor a = anchor(at, line);
        observer_->read_over(
            {.offset = at, .line = line, .by = at_.header_offset, .anchor = a.at, .anchor_line = a.line});
    };
    if (begins_line && from < to) told(from);
    cut_.each_line_start(from, to, [&](const char* s) {
        if (*s == '-') told(s);
    });
}

}  // namespace trelko
