#include "trelko/explain/watch.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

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

std::string lower(std::string text) {
    lower_ascii(text);
    return text;
}

// ASCII lower case of n bytes into `out`, which holds n rounded up to 16.
void fold_case(const char* in, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i before_a = _mm_set1_epi8('A' - 1), after_z = _mm_set1_epi8('Z' + 1), bit = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(c, before_a), _mm_cmplt_epi8(c, after_z));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(c, _mm_and_si128(upper, bit)));
    }
#endif
    for (; i < n; ++i) out[i] = lower_ascii(in[i]);
}

void add(Tally& to, const Tally& t, std::int64_t sign) {
    to.headers += sign * t.headers;
    to.accepted += sign * t.accepted;
    to.read_over += sign * t.read_over;
    to.matched += sign * t.matched;
    to.unseen += sign * t.unseen;
    for (std::size_t i = 0; i < to.by_word.size(); ++i) to.by_word[i] += sign * t.by_word[i];
    to.by_local_login += sign * t.by_local_login;
    to.by_not_local += sign * t.by_not_local;
    for (std::size_t i = 0; i < to.by_name.size(); ++i) {
        to.by_name[i] += sign * t.by_name[i];
        to.by_level[i] += sign * t.by_level[i];
        to.name_other_case[i] += sign * t.name_other_case[i];
        to.level_other_case[i] += sign * t.level_other_case[i];
    }
}

// The offset of the `keep`-th latest of the names' last header lines.
template <typename Names>
std::uint64_t oldest_kept(const Names& names, std::size_t keep) {
    std::vector<std::uint64_t> offsets;
    offsets.reserve(names.size());
    for (const auto& n : names) offsets.push_back(n.second);
    const auto nth = offsets.begin() + static_cast<std::ptrdiff_t>(keep - 1);
    std::nth_element(offsets.begin(), nth, offsets.end(), std::greater<>());
    return *nth;
}

}  // namespace

void prune_names(std::unordered_map<std::string, std::uint64_t>& names, std::size_t keep) {
    // Pruned so, the names kept at the end are those of the newest callers
    // whatever the order of pruning: a name dropped had `keep` newer ones
    // then, and they stay newer. Each header line has an offset of its own.
    if (names.size() <= 2 * keep) return;
    const std::uint64_t oldest = oldest_kept(names, keep);
    std::erase_if(names, [&](const auto& n) { return n.second < oldest; });
}

std::string line_text(const TextReader& log, std::uint64_t offset) {
    char block[kScanLimit + 1];
    const std::size_t n = log.read_at(block, sizeof block, offset);
    std::string text;
    for (std::size_t i = 0; i < n && block[i] != '\n' && block[i] != '\0'; ++i) {
        if (block[i] == '\r' && i + 1 < n && block[i + 1] == '\n') break;
        if (text.size() < static_cast<std::size_t>(kScanLimit - 1)) text.push_back(block[i]);
    }
    return text;
}

Watch::Watch(const WatchSetup& setup)
    : setup_(setup),
      newest_(SlotRing<Listed>::growing(setup.keep_listed)),
      matches_(SlotRing<Match>::growing(kMatchesRing)) {
    const Config& cfg = *setup.cfg;
    auto has_letters = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return lower_ascii(c) != upper_ascii(c); });
    };
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        exact_levels_[k] = "[" + cfg.excsec[k] + "]";
        // Only a text with letters can stand in a header line in another case.
        if (has_letters(cfg.excname[k])) {
            lower_names_[k] = lower(cfg.excname[k]);
            watched_ |= std::uint32_t{1} << k;
        }
        if (has_letters(cfg.excsec[k])) {
            lower_levels_[k] = lower(exact_levels_[k]);
            watched_ |= std::uint32_t{1} << (kExclusions + k);
        }
    }
    rebuild_other_case();
    steps_.reserve(kSteps + 1);  // journal_ points into it
    steps_.push_back(Step{});    // what comes before the first header line
    journal_ = &steps_.back();
}

// The text of the line after the one that begins at `offset`, as the scanner
// would read it: at most 108 characters, CR LF as one line end, up to a NUL.
// next_exists_ tells whether there is such a line.
std::string Watch::line_after(std::uint64_t offset) {
    char block[4096];
    std::uint64_t at = offset;
    next_exists_ = false;
    // On to the end of this line.
    const TextReader& log = *setup_.log;
    for (;;) {
        const std::size_t n = log.read_at(block, sizeof block, at);
        if (n == 0) return "";
        if (const void* lf = std::memchr(block, '\n', n)) {
            at += static_cast<std::uint64_t>(static_cast<const char*>(lf) - block) + 1;
            break;
        }
        at += n;
    }
    // Ctrl-Z bytes that end the log are no line; followed by anything else,
    // they are ordinary bytes.
    for (std::uint64_t from = at;;) {
        const std::size_t n = log.read_at(block, kScanLimit + 1, from);
        if (n == 0) break;
        if (!std::all_of(block, block + n, [](char c) { return c == '\x1A'; })) {
            next_exists_ = true;
            break;
        }
        from += n;
    }
    return line_text(log, at);
}

void Watch::note_match(Tally& t, std::uint64_t offset, std::uint64_t line, std::string header, const Fate& fate) {
    ++t.matched;
    if (journal_ != nullptr) ++journal_->matched;
    matches_.push(Match{offset, line, std::move(header), fate});
}

// A record whose header line, in a log that is not a regular file, went by
// unread: the text asked about may stand in it. Such a log is read as one
// reading, never cut, so nothing of it is journaled.
void Watch::note_unseen(std::uint64_t offset, std::uint64_t line, const Fate& fate) {
    ++total_.unseen;
    matches_.push(Match{offset, line, {}, fate, false});
}

// Accepted header lines that hold an exclusion only in another case: the
// exclusion that does nothing may have been meant for them.
// The matcher of the exclusions still watched for in another case. An
// exclusion that has rejected a record is no longer: what it matches in
// another case is told only of one that rejects nothing.
void Watch::rebuild_other_case() {
    any_other_case_ = AnyMatcher();
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if ((watched_ >> k) & 1) any_other_case_.add(lower_names_[k]);
        if ((watched_ >> (kExclusions + k)) & 1) any_other_case_.add(lower_levels_[k]);
    }
    any_other_case_.build();
}

void Watch::other_case(Tally& t, std::uint64_t offset, std::string_view text) {
    if (watched_ == 0) return;
    // Most header lines hold no exclusion in any case: one look at the line
    // in lower case tells.
    alignas(16) char lower_bytes[kScanLimit + kSlack];
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kScanLimit));
    fold_case(text.data(), n, lower_bytes);
    std::memset(lower_bytes + n, 0, kSlack);
    const std::string_view lowered_text(lower_bytes, n);
    if (!any_other_case_.found_in(lowered_text)) return;
    const Config& cfg = *setup_.cfg;
    std::uint32_t bits = 0;
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        auto check = [&](const std::string& exact, const std::string& lowered, std::int64_t& count,
                         std::optional<Example>& example, std::size_t bit) {
            if (lowered.empty() || lowered_text.find(lowered) == std::string_view::npos) return;
            if (text.find(exact) != std::string_view::npos) return;
            ++count;
            bits |= std::uint32_t{1} << bit;
            if (example && (journal_ != nullptr || later_examples_[bit])) return;
            const Example here{offset, std::string(without_line_end(text))};
            if (!example) example = here;
            if (journal_ == nullptr) later_examples_[bit] = here;
        };
        if ((watched_ >> k) & 1) check(cfg.excname[k], lower_names_[k], t.name_other_case[k], name_example[k], k);
        if ((watched_ >> (kExclusions + k)) & 1)
            check(exact_levels_[k], lower_levels_[k], t.level_other_case[k], level_example[k], kExclusions + k);
    }
    // Among the first header lines, a cut may yet take the first example
    // away: the next one must be kept.
    if (bits != 0 && journal_ != nullptr) {
        journal_->other_case = bits;
        candidates_.push_back(Candidate{bits, Example{offset, std::string(without_line_end(text))}});
    }
}

void Watch::unwatch(std::size_t bit) {
    const std::uint32_t mask = std::uint32_t{1} << bit;
    // A rejection among the first header lines may yet be cut away with
    // them: only one after them is sure to count.
    if ((watched_ & mask) == 0 || journal_ != nullptr) return;
    watched_ &= ~mask;
    rebuild_other_case();
}

void Watch::header(const HeaderSeen& seen) {
    begin_step(seen);
    Tally& t = total_;
    const std::uint64_t line = seen.line + 1;  // when counted at every event (with a text)
    ++t.headers;
    // Only an accepted header line is one that an exclusion in its case
    // would have rejected: the others are passed over anyway.
    if (seen.rejected == nullptr) other_case(t, seen.offset, seen.text);
    // The names are for the nearest ones to a text that nothing holds.
    if (setup_.text) note_name(seen);
    const Fate fate = seen.rejected == nullptr ? accepted(t, seen, line) : rejected(t, *seen.rejected);
    if (setup_.text) look_for_text(t, seen, line, fate);
}

// Among the first header lines, each one's step is journaled.
void Watch::begin_step(const HeaderSeen& seen) {
    if (steps_.size() <= kSteps) {
        steps_.push_back(Step{seen.offset, kAccepted, 0, 0, 0, 0});
        journal_ = &steps_.back();
    } else {
        journal_ = nullptr;
    }
    if (journal_ != nullptr && seen.rejected != nullptr) {
        journal_->rule = static_cast<std::int8_t>(seen.rejected->rule);
        journal_->index = static_cast<std::uint8_t>(seen.rejected->index);
    }
}

void Watch::note_name(const HeaderSeen& seen) {
    Record rec;
    getname(seen.text, rec);
    while (!rec.name.empty() && rec.name.back() == ' ') rec.name.pop_back();
    if (rec.name.empty()) return;
    names[rec.name] = seen.offset;
    prune_names(names, kNamesKept);
}

Fate Watch::accepted(Tally& t, const HeaderSeen& seen, std::uint64_t line) {
    Fate fate;
    fate.kind = Fate::Kind::accepted;
    ++t.accepted;
    fate.accepted = ++accepted_seen_;  // counted in this watch; renumbered when merged
    const Place place{seen.offset, seen.anchor, seen.anchor_line};
    // The ring's slots are used again: nothing is allocated for a record
    // (but the header line, where it cannot be read again).
    if (setup_.keep_listed > 0) {
        Listed& slot = newest_.incoming();
        slot.at = place;
        slot.accepted = fate.accepted;
        slot.line = 0;
        if (setup_.log == nullptr) {
            slot.line = line;
            slot.header.assign(without_line_end(seen.text));
        }
        newest_.push();
    }
    last_accepted_ = place;
    last_accepted_line_ = line;
    return fate;
}

Fate Watch::rejected(Tally& t, const Rejection& why) {
    Fate fate;
    fate.kind = Fate::Kind::rejected;
    fate.why = why;
    const auto k = static_cast<std::size_t>(why.index);
    switch (why.rule) {
        case Rejection::Rule::word: ++t.by_word[k]; break;
        case Rejection::Rule::local_login: ++t.by_local_login; break;
        case Rejection::Rule::not_local: ++t.by_not_local; break;
        case Rejection::Rule::excluded_name:
            // A name exclusion stays watched: the lines it misses in another
            // case are told whether or not it rejected any.
            ++t.by_name[k];
            break;
        case Rejection::Rule::excluded_level:
            ++t.by_level[k];
            unwatch(kExclusions + k);
            break;
    }
    return fate;
}

void Watch::look_for_text(Tally& t, const HeaderSeen& seen, std::uint64_t line, const Fate& fate) {
    if (holds_ignoring_case(seen.text, *setup_.text))
        note_match(t, seen.offset, line, std::string(without_line_end(seen.text)), fate);
    // A header line that is itself a separator: the record it begins never
    // had its own header read.
    if (!seen.text.starts_with("----")) return;
    Fate never;
    never.kind = Fate::Kind::never_read;
    if (setup_.log == nullptr) {
        note_unseen(seen.offset, line + 1, never);
        unsure = Unsure{seen.offset, seen.line, 0, false, true};
        return;
    }
    std::string own = line_after(seen.offset);
    if (holds_ignoring_case(own, *setup_.text)) note_match(t, seen.offset, line + 1, std::move(own), never);
}

void Watch::read_over(const ReadOverSeen& seen) {
    // A separator that is the last line of the log begins no record: no
    // caller is lost. A log that cannot be looked at again tells it at its
    // end (Findings::ended).
    std::string own;
    if (setup_.log != nullptr) {
        own = line_after(seen.offset);
        if (!next_exists_) return;
    }
    if (steps_.size() == 1 && steps_[0].offset == kNoEvent) steps_[0].offset = seen.offset;
    Tally& t = total_;
    ++t.read_over;
    if (journal_ != nullptr) ++journal_->read_over;
    // The record that read it over is known when its header came to this
    // watch; else it is the last accepted record before, told earlier.
    const bool known = last_accepted_ && last_accepted_->offset == seen.by;
    if (!read_over_by.empty() && read_over_by.back().header == seen.by)
        ++read_over_by.back().records;
    else if (read_over_by.size() < kReadOverCases)
        read_over_by.push_back(ReadOverBy{seen.by, known ? last_accepted_ : std::nullopt, 1, seen.offset,
                                          known ? last_accepted_line_ : 0});
    const std::uint64_t by_line = known ? last_accepted_line_ : 0;
    Fate fate;
    fate.kind = Fate::Kind::read_over;
    fate.reader = by_line;
    fate.reader_offset = seen.by;
    if (setup_.log == nullptr) {
        unsure = Unsure{seen.offset, seen.line, seen.by, true, setup_.text.has_value()};
        if (setup_.text) note_unseen(seen.offset, seen.line + 2, fate);
        return;
    }
    if (setup_.text && holds_ignoring_case(own, *setup_.text))
        note_match(t, seen.offset, seen.line + 2, std::move(own), fate);
}

Tally Watch::tally() const { return total_; }

void Watch::cut_before(std::uint64_t from) {
    // The steps before `from`, and what they accepted: the numbers of the
    // accepted records after them count from there.
    if (steps_.size() > kSteps && from > steps_.back().offset)
        throw std::logic_error("a reading's span begins past the header lines its watch kept");
    auto before = [&](std::uint64_t offset) { return offset < from; };
    std::int64_t accepted = 0;
    Tally& t = total_;
    for (Step& step : steps_) {
        if (step.offset == kNoEvent || !before(step.offset)) continue;
        if (step.rule != kNoHeader) --t.headers;
        if (step.rule == kAccepted) {
            --t.accepted;
            ++accepted;
        } else if (step.rule != kNoHeader) {
            switch (static_cast<Rejection::Rule>(step.rule)) {
                case Rejection::Rule::word: --t.by_word[step.index]; break;
                case Rejection::Rule::local_login: --t.by_local_login; break;
                case Rejection::Rule::not_local: --t.by_not_local; break;
                case Rejection::Rule::excluded_name: --t.by_name[step.index]; break;
                case Rejection::Rule::excluded_level: --t.by_level[step.index]; break;
            }
        }
        for (std::size_t k = 0; k < static_cast<std::size_t>(kExclusions); ++k) {
            if ((step.other_case >> k) & 1) --t.name_other_case[k];
            if ((step.other_case >> (kExclusions + k)) & 1) --t.level_other_case[k];
        }
        t.read_over -= step.read_over;
        t.matched -= step.matched;
        step = Step{};
    }
    newest_.erase_if([&](const Listed& l) { return before(l.at.offset); });
    for (Listed& l : newest_) l.accepted -= accepted;
    matches_.erase_if([&](const Match& m) { return before(m.offset); });
    for (Match& m : matches_)
        if (m.fate.kind == Fate::Kind::accepted) m.fate.accepted -= accepted;
    std::erase_if(read_over_by, [&](const ReadOverBy& r) { return before(r.first); });
    // An example cut away gives way to the next one of the same exclusion.
    std::erase_if(candidates_, [&](const Candidate& c) { return before(c.example.offset); });
    for (std::size_t bit = 0; bit < later_examples_.size(); ++bit) {
        std::optional<Example>& e = bit < kExclusions ? name_example[bit] : level_example[bit - kExclusions];
        if (!e || !before(e->offset)) continue;
        e = later_examples_[bit];
        for (const Candidate& c : candidates_)
            if ((c.bits >> bit) & 1) {
                e = c.example;
                break;
            }
    }
    std::erase_if(names, [&](const auto& n) { return before(n.second); });
}

void Watch::rebase(std::uint64_t base) {
    if (base == 0) return;
    for (Listed& l : newest_) {
        l.at.anchor_line += base;
        if (l.line != 0) l.line += base;
    }
    for (Match& m : matches_) {
        m.line += base;
        if (m.fate.reader != 0) m.fate.reader += base;
    }
    for (ReadOverBy& r : read_over_by) {
        if (r.reader) r.reader->anchor_line += base;
        if (r.line != 0) r.line += base;
    }
    if (unsure) unsure->line += base;
}

Findings::Findings(const WatchSetup& setup)
    : setup_(setup),
      newest_(SlotRing<Listed>::growing(setup.keep_listed)),
      matches_(SlotRing<Match>::growing(Watch::kMatchesRing)) {}

std::unique_ptr<ReadObserver> Findings::make() { return std::make_unique<Watch>(setup_); }

void Findings::confirmed(std::unique_ptr<ReadObserver> observer, const ReadSpan& span) {
    auto& watch = static_cast<Watch&>(*observer);
    watch.cut_before(span.from);
    watch.rebase(span.line_base);
    const Tally t = watch.tally();

    // The record whose body a read-over came in, when an earlier reading
    // told it: the last accepted one.
    for (ReadOverBy r : watch.read_over_by) {
        if (!r.reader && last_accepted_ && last_accepted_->offset == r.header) {
            r.reader = last_accepted_;
            r.line = last_accepted_line_;
        }
        if (!read_over_by_.empty() && read_over_by_.back().header == r.header)
            read_over_by_.back().records += r.records;
        else if (read_over_by_.size() < Watch::kReadOverCases)
            read_over_by_.push_back(r);
    }
    for (Match m : watch.matches()) {
        if (m.fate.kind == Fate::Kind::accepted) m.fate.accepted += accepted_before_;
        if (m.fate.kind == Fate::Kind::read_over && m.fate.reader == 0 && last_accepted_ &&
            last_accepted_->offset == m.fate.reader_offset)
            m.fate.reader = last_accepted_line_;
        matches_.push(std::move(m));
    }
    if (watch.unsure) unsure_ = watch.unsure;
    for (Listed l : watch.newest()) {
        l.accepted += accepted_before_;
        last_accepted_ = l.at;
        newest_.push(std::move(l));
    }
    if (watch.last_line() != 0) last_accepted_line_ = watch.last_line() + span.line_base;
    for (int i = 0; i < kExclusions; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!name_example[k]) name_example[k] = watch.name_example[k];
        if (!level_example[k]) level_example[k] = watch.level_example[k];
    }
    // A later reading's offsets are later: its names are the newer.
    if (!watch.names.empty()) {
        names_held_ += watch.names.size();
        names_.push_back(std::move(watch.names));
        if (names_held_ > 4 * Watch::kNamesKept) merge_names();
    }
    add(tally, t, 1);
    accepted_before_ += t.accepted;
}

void Findings::ended(std::uint64_t lines) {
    if (!unsure_ || unsure_->line + 1 < lines) return;
    // The separator on the last line: what was counted for the record it
    // would have begun is taken back.
    if (unsure_->read_over) {
        --tally.read_over;
        if (!read_over_by_.empty() && read_over_by_.back().header == unsure_->by && --read_over_by_.back().records == 0)
            read_over_by_.pop_back();
    }
    if (unsure_->noted) {
        --tally.unseen;
        matches_.erase_if([&](const Match& m) { return !m.kept && m.offset == unsure_->offset; });
    }
    unsure_.reset();
}

// The number of the line at `place`: the line feeds from its anchor on,
// counted in the log itself.
std::uint64_t Findings::line_of(const Place& place) const {
    std::uint64_t lines = place.anchor_line;
    char block[65536];
    for (std::uint64_t at = place.anchor; at < place.offset;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, place.offset - at));
        const std::size_t n = setup_.log->read_at(block, want, at);
        if (n == 0) break;
        lines += static_cast<std::uint64_t>(std::count(block, block + n, '\n'));
        at += n;
    }
    return lines + 1;
}

std::vector<Listed> Findings::listed() const {
    std::vector<Listed> out;
    out.reserve(newest_.kept());
    for (std::size_t k = 0; k < newest_.kept(); ++k) out.push_back(newest_.newest(k));
    if (setup_.log != nullptr)
        for (Listed& l : out) {
            l.line = line_of(l.at);
            l.header = line_text(*setup_.log, l.at.offset);
        }
    return out;
}

std::vector<ReadOverBy> Findings::read_over_by() const {
    std::vector<ReadOverBy> out = read_over_by_;
    if (setup_.log != nullptr)
        for (ReadOverBy& r : out)
            if (r.reader) r.line = line_of(*r.reader);
    return out;
}

std::vector<Match> Findings::matches() const {
    std::vector<Match> out(matches_.begin(), matches_.end());
    if (out.size() > Watch::kMatchesKept) out.erase(out.begin());
    return out;
}

void Findings::merge_names() {
    // Newest first, a reading's names whole, until they are as many as are
    // kept: the older readings hold no name among the newest.
    Names merged;
    for (auto it = names_.rbegin(); it != names_.rend() && merged.size() < Watch::kNamesKept; ++it) merged.merge(*it);
    prune_names(merged, Watch::kNamesKept);
    names_held_ = merged.size();
    names_.clear();
    names_.push_back(std::move(merged));
}

std::vector<std::string> Findings::names() const {
    std::unordered_map<std::string_view, std::uint64_t> newest;
    for (auto it = names_.rbegin(); it != names_.rend() && newest.size() < Watch::kNamesKept; ++it)
        for (const auto& [name, offset] : *it) newest.try_emplace(name, offset);
    const std::uint64_t oldest = newest.size() > Watch::kNamesKept ? oldest_kept(newest, Watch::kNamesKept) : 0;
    std::vector<std::string> out;
    for (const auto& n : newest)
        if (n.second >= oldest) out.emplace_back(n.first);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace trelko
