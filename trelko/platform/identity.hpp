// Becoming another user for good. A run as root in a board of another user's
// becomes that user before it reads a file of the board, so that whatever
// names the owner plants or swaps inside it can only lead the run where the
// owner could go anyway.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace trelko {

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;  // the primary group
    std::string name;
};

// The passwd entry of `uid`; none when the system has none.
std::optional<Account> account_of(uid_t uid);

// Becomes `who` for good: its groups (initgroups), its primary group and
// its user id, real, effective and saved; then makes sure that no way back
// is left (no group change, no root again, no capability) and that the
// process can be neither traced nor dumped by its new owner. Ending signals
// are held across it. Returns an empty text, or what failed.
std::string become(const Account& who);

}  // namespace trelko
