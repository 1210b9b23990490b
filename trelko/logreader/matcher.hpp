// Tells whether a text contains any of a set of byte strings, in one pass
// over the text (an Aho-Corasick automaton, built once).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelko {

class AnyMatcher {
public:
    void add(std::string_view pattern);  // an empty pattern is ignored
    void build();
    bool found_in(std::string_view text) const;
    bool empty() const { return patterns_.empty(); }

private:
    std::vector<std::string> patterns_;
    std::vector<std::uint32_t> next_;  // 256 entries a state
    std::vector<bool> accepts_;
};

}  // namespace trelko
