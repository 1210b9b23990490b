/*
 * Gathers figures for a report while the log is read: counts by rule, the newest accepted header
 * lines, records read over inside bodies, and the fate of records whose header line holds a sought
 * text. header() takes a header line with its verdict; an accepted one leaves its end offset and
 * line number for body_end(), which searches that body for separators. Both take line numbers from
 * one LogBytes, whose count only moves forward, so calls must follow the order of the file, with
 * finish() last.
 */
#include "trelko/explain/logpass.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelko/explain/shown.hpp"
#include "trelko/platform/ascii.hpp"

namespace trelko {

namespace {

std::string_view without_line_end(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

// ASCII lower case of n bytes (room for them rounded up to 16 at `out`).
void fold_case(const char* in, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i before_a = _mm_set1_epi8('A' - 1), after_z = _mm_set1_epi8('Z' + 1), bit = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // The comparisons are signed: bytes from 0x80 up are negative, fall below 'A' and pass
        // unchanged. Setting bit 0x20 turns 'Z' (0x5A) into 'z' (0x7A).
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(c, before_a), _mm_cmplt_epi8(c, after_z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(c, _mm_and_si128(upper, bit)));
    }
#endif
    for (; i < n; ++i) out[i] = lower_ascii(in[i]);
}

std::string lower(std::string text) {
    lower_ascii(text);
    return text;
}

}  // namespace

// `bytes` is held by reference and must outlive this object. A total of zero or less keeps no
// listed callers; cast directly, a negative one would become a huge size.
LogPass::LogPass(const Config& cfg, LogBytes& bytes, std::optional<std::string> text)
    : cfg_(cfg), bytes_(bytes), keep_listed_(static_cast<std::size_t>(cfg.total > 0 ? cfg.total : 0)) {
    if (text) text_ = lower(*text);
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!cfg.excname[k].empty()) lower_names_[k] = lower(cfg.excname[k]);
        // An empty level becomes "[]", so unlike an empty name it is still searched for.
        exact_levels_[k] = "[" + cfg.excsec[k] + "]";
        lower_levels_[k] = lower(exact_levels_[k]);
        any_other_case_.add(lower_names_[k]);
        any_other_case_.add(lower_levels_[k]);
    }
    any_other_case_.build();
}

// Walks the ring backwards from the slot before newest_at. With 3 kept and 5 accepted, the slots
// hold 4, 5, 3 and newest_at is 2, so slots 1, 0, 2 give 5, 4, 3.
std::vector<Listed> LogPass::listed() const {
    std::vector<Listed> out;
    for (std::size_t i = 0; i < newest.size(); ++i)
        out.push_back(newest[(newest_at + newest.size() - 1 - i) % newest.size()]);
    return out;
}

void LogPass::rejected_by(const Rejection& why) {
    const auto k = static_cast<std::size_t>(why.index);
    switch (why.rule) {
        case Rejection::Rule::word: ++by_word[k]; break;
        case Rejection::Rule::local_login: ++by_local_login; break;
        case Rejection::Rule::not_local: ++by_not_local; break;
        case Rejection::Rule::excluded_name: ++by_name[k]; break;
        case Rejection::Rule::excluded_level: ++by_level[k]; break;
    }
}

// Header lines that hold an exclusion only in another case: the exclusion
// that does nothing may have been meant for them.
void LogPass::other_case(std::string_view text) {
    // Most header lines hold no exclusion in any case: one look at the line
    // in lower case tells.
    alignas(16) char folded[kScanLimit + kSlack];
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kScanLimit));
    fold_case(text.data(), n, folded);
    std::memset(folded + n, 0, kSlack);
    if (!any_other_case_.found_in(std::string_view(folded, n))) return;
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        auto check = [&](const std::string& exact, const std::string& lowered, CaseMatches& seen) {
            if (lowered.empty() || !holds_ignoring_case(text, lowered)) return;
            // For the level "[Guest]", a line with "[GUEST]" counts, but one that also holds
            // "[Guest]" does not.
            if (text.find(exact) != std::string_view::npos) return;
            if (seen.lines++ == 0) seen.example.assign(without_line_end(text));
        };
        if (!cfg_.excname[k].empty()) check(cfg_.excname[k], lower_names_[k], name_other_case[k]);
        check(exact_levels_[k], lower_levels_[k], level_other_case[k]);
    }
}

// Past kMatchesKept the oldest match is dropped while matched keeps counting, so the difference is
// the number left out.
void LogPass::note_match(std::uint64_t line, std::string header, const Fate& fate) {
    ++matched;
    matches.push_back(Match{line, std::move(header), fate});
    if (matches.size() > kMatchesKept) matches.pop_front();
}

void LogPass::header(std::uint64_t begin, std::uint64_t end, std::string_view text, const Rejection* why) {
    const std::uint64_t line = bytes_.line_of(begin);
    ++headers;
    other_case(text);
    // The names are for the nearest ones to a text that nothing holds.
    if (text_ && names.size() < kNamesKept) {
        Record rec;
        getname(text, rec);
        while (!rec.name.empty() && rec.name.back() == ' ') rec.name.pop_back();
        if (!rec.name.empty()) names.insert(rec.name);
    }

    Fate fate;
    if (why == nullptr) {
        fate.kind = Fate::Kind::accepted;
        // The ordinal among accepted records gives the row once the total is known: the 48th of 50
        // is row 3, since 50 - 48 + 1 = 3.
        fate.accepted = ++accepted;
        if (keep_listed_ > 0) {
            if (newest.size() < keep_listed_) {
                newest.push_back(Listed{line, std::string(without_line_end(text))});
            } else {
                // Once the ring is full, newest_at is its oldest entry, which the new one
                // replaces.
                Listed& slot = newest[newest_at];
                slot.line = line;
                slot.header.assign(without_line_end(text));
                newest_at = (newest_at + 1) % keep_listed_;
            }
        }
        // Only an accepted header moves these, so body_end() must come before the next accepted
        // one.
        body_from_ = end;
        body_reader_ = line;
    } else {
        fate.kind = Fate::Kind::rejected;
        fate.why = *why;
        rejected_by(*why);
    }
    if (text_ && holds_ignoring_case(text, *text_)) note_match(line, std::string(without_line_end(text)), fate);

    // A header line that is itself a separator: the record it begins never
    // had its own header read.
    if (text_ && text.starts_with("----")) {
        std::uint64_t next = 0;
        // Called only for where the next line begins; the text is already known.
        bytes_.line_text(begin, &next);
        const std::string own = bytes_.line_text(next);
        if (holds_ignoring_case(own, *text_)) {
            Fate never;
            never.kind = Fate::Kind::never_read;
            note_match(line + 1, own, never);
        }
    }
}

void LogPass::body_end(std::uint64_t end) {
    // Every separator inside the body: a record read over, its caller lost.
    // (A separator that is the last line begins no record: nothing is lost.)
    std::int64_t here = 0;
    // Separators are counted with or without a sought text; the text only decides whether a match
    // is noted.
    bytes_.separators(body_from_, end, [&](std::uint64_t at, std::uint64_t) {
        std::uint64_t next = 0;
        bytes_.line_text(at, &next);
        if (!bytes_.has_line_at(next)) return;
        ++here;
        if (!text_) return;
        const std::string own = bytes_.line_text(next);
        if (!holds_ignoring_case(own, *text_)) return;
        Fate fate;
        fate.kind = Fate::Kind::read_over;
        fate.reader = body_reader_;
        note_match(bytes_.line_of(next), own, fate);
    });
    if (here == 0) return;
    read_over += here;
    // The list of cases is capped, but read_over still sums them all.
    if (read_over_by.size() < kReadOverCases) read_over_by.emplace_back(body_reader_, here);
}

// Counting runs to the end of the file, after which line_of() would give the last line for earlier
// offsets too.
void LogPass::finish() { lines = bytes_.lines_in_all(); }

}  // namespace trelko
