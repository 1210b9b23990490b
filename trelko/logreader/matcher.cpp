#include "trelko/logreader/matcher.hpp"

#include <algorithm>
#include <queue>

namespace trelko {

void AnyMatcher::add(std::string_view pattern) {
    if (pattern.empty()) return;
    if (std::find(patterns_.begin(), patterns_.end(), pattern) == patterns_.end()) patterns_.emplace_back(pattern);
}

void AnyMatcher::build() {
    // The trie, then the failure links folded into a full transition table.
    next_.assign(256, 0);
    accepts_.assign(1, false);
    std::vector<std::uint32_t> fail(1, 0);
    for (const std::string& p : patterns_) {
        std::uint32_t s = 0;
        for (char ch : p) {
            const auto c = static_cast<unsigned char>(ch);
            if (next_[s * 256 + c] == 0) {
                next_[s * 256 + c] = static_cast<std::uint32_t>(accepts_.size());
                next_.resize(next_.size() + 256, 0);
                accepts_.push_back(false);
                fail.push_back(0);
            }
            s = next_[s * 256 + c];
        }
        accepts_[s] = true;
    }
    std::queue<std::uint32_t> todo;
    for (unsigned c = 0; c < 256; ++c)
        if (std::uint32_t t = next_[c]; t != 0) todo.push(t);
    while (!todo.empty()) {
        const std::uint32_t s = todo.front();
        todo.pop();
        accepts_[s] = accepts_[s] || accepts_[fail[s]];
        for (unsigned c = 0; c < 256; ++c) {
            std::uint32_t& t = next_[s * 256 + c];
            const std::uint32_t via_fail = next_[fail[s] * 256 + c];
            if (t != 0) {  // a child in the trie: no row but its parent's is filled yet
                fail[t] = via_fail;
                todo.push(t);
            } else {
                t = via_fail;
            }
        }
    }
}

bool AnyMatcher::found_in(std::string_view text) const {
    if (patterns_.empty()) return false;
    std::uint32_t s = 0;
    for (char ch : text) {
        s = next_[s * 256 + static_cast<unsigned char>(ch)];
        if (accepts_[s]) return true;
    }
    return false;
}

}  // namespace trelko
