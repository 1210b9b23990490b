/*
 * Walks both names and compares file identities, answering false when either walk fails or finds
 * nothing existing.
 */
#include "trelko/platform/samefile.hpp"

#include "trelko/platform/walk.hpp"

namespace trelko {

bool same_file(const std::string& a, const std::string& b) {
    const Walked wa = walk(a);
    const Walked wb = walk(b);
    return wa.ok() && wb.ok() && wa.place.exists && wb.place.exists && file_id(wa.place.st) == file_id(wb.place.st);
}

}  // namespace trelko
