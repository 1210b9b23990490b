/*
 * Sorts the words of a command line into options and operands in one pass. scan_words hands each
 * option word to long_option or short_options, which look it up among the known options and append
 * to the shared result. They also share the index `i`, and move it on when an option takes the
 * next word as its argument. The first error ends the scan.
 */
#include "trelko/platform/options.hpp"

#include "trelko/platform/printable.hpp"

namespace trelko {

namespace {

std::string quoted(std::string_view text) { return "'" + printable(text) + "'"; }

// A word "--NAME" or "--NAME=VALUE" (`body` is what follows "--"), with the
// word after it in reach for an argument. Returns false after an error.
bool long_option(std::string_view body, std::span<const std::string> words, std::size_t& i,
                 std::span<const KnownOption> known, ScannedWords& got) {
    const std::string word = "--" + std::string(body);
    const std::size_t eq = body.find('=');
    // Without "=", eq is npos and the name is the whole body.
    const std::string_view name = body.substr(0, eq);

    const KnownOption* found = nullptr;
    std::vector<const KnownOption*> matches;
    for (const KnownOption& s : known) {
        // An option with a letter only has an empty name, which would otherwise count as an exact
        // match for a word such as "--=x".
        if (s.name.empty()) continue;
        if (s.name == name) {
            // An exact name ends the search whatever abbreviations were collected: with "log" and
            // "logfile" known, "--log" means the first.
            found = &s;
            break;
        }
        if (s.name.starts_with(name)) matches.push_back(&s);
    }
    if (found == nullptr && !matches.empty()) {
        // Abbreviations of one option (the same meaning under two names) are
        // no choice to make.
        bool same = true;
        for (const KnownOption* m : matches) same = same && m->id == matches[0]->id && m->takes == matches[0]->takes;
        if (!same) {
            std::string error = "option " + quoted(word) + " is ambiguous; possibilities:";
            for (const KnownOption* m : matches) error += " '--" + printable(m->name) + "'";
            got.error = error;
            return false;
        }
        found = matches[0];
    }
    if (found == nullptr) {
        got.error = "unrecognized option " + quoted(word);
        return false;
    }
    const std::string full = "'--" + std::string(found->name) + "'";
    GivenOption option{found->id, std::nullopt};
    if (eq != std::string_view::npos) {
        if (found->takes == Takes::nothing) {
            got.error = "option " + full + " doesn't allow an argument";
            return false;
        }
        // "--NAME=" gives an argument that is present but empty, which differs from none at all.
        option.argument = std::string(body.substr(eq + 1));
    } else if (found->takes == Takes::argument) {
        if (i + 1 >= words.size()) {
            got.error = "option " + full + " requires an argument";
            return false;
        }
        // The next word is taken whatever it looks like, even with a leading "-". Moving `i` keeps
        // scan_words from reading it again as a word of its own.
        option.argument = words[++i];
    }
    got.options.push_back(std::move(option));
    return true;
}

// A word of short options run together, "-" and then `letters`.
bool short_options(std::string_view letters, std::span<const std::string> words, std::size_t& i,
                   std::span<const KnownOption> known, ScannedWords& got) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
        const KnownOption* found = nullptr;
        // The search does not stop at a match, so of two known options with the same letter the
        // later one counts.
        for (const KnownOption& s : known)
            if (s.letter != 0 && s.letter == letters[k]) found = &s;
        if (found == nullptr) {
            got.error = "invalid option -- " + quoted(letters.substr(k, 1));
            return false;
        }
        GivenOption option{found->id, std::nullopt};
        const std::string_view rest = letters.substr(k + 1);
        // In "-vj4", where v takes nothing and j needs an argument, v is stored and the loop goes
        // on; at j the rest is "4", which becomes the argument and ends the word. An optional
        // argument comes only from the rest, never from the next word.
        if (found->takes != Takes::nothing && !rest.empty()) {
            option.argument = std::string(rest);
        } else if (found->takes == Takes::argument) {
            if (i + 1 >= words.size()) {
                got.error = "option requires an argument -- " + quoted(letters.substr(k, 1));
                return false;
            }
            option.argument = words[++i];
        }
        const bool took_argument = option.argument.has_value();
        got.options.push_back(std::move(option));
        if (took_argument) return true;  // the rest of the word, or the next word, was its argument
    }
    return true;
}

}  // namespace

ScannedWords scan_words(std::span<const std::string> words, std::span<const KnownOption> known) {
    ScannedWords got;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "--") {
            // Appended, since operands may already have been collected before the "--".
            got.operands.insert(got.operands.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        }
        if (word.size() < 2 || word[0] != '-') {
            got.operands.emplace_back(word);
            continue;
        }
        const bool ok = word[1] == '-' ? long_option(word.substr(2), words, i, known, got)
                                       : short_options(word.substr(1), words, i, known, got);
        if (!ok) break;
    }
    return got;
}

}  // namespace trelko
