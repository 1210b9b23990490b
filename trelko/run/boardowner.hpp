// Who a run as root runs as. Root becomes the owner of what it was given:
// the board directory, its state file, the configuration named, and every
// directory on the way to them. Where one user other than root owns any of
// them, the run becomes that user before it reads a board file, so that the
// names the owner plants or swaps can lead it only where the owner may go.
// Where all of them are root's, the run stays root only when no directory
// among them lets another user replace what the way passes through.
#pragma once

#include <string>
#include <vector>

#include "trelko/platform/identity.hpp"
#include "trelko/platform/walk.hpp"

namespace trelko {

struct BoardOwner {
    enum class Verdict {
        stay_root,  // all of it is root's, and no one else may change the way
        become,     // `account` owns what the run was given
        refuse,     // `message` says why the run cannot go on
    };
    Verdict verdict = Verdict::stay_root;
    Account account;
    std::string owned;    // become: the directory or file of the account's that is named in messages
    std::string message;  // refuse: the line, without the program's name
};

// Looks at the current directory (the board), at `names` in it (those that
// exist: the state file, the configuration), at the directories on the way
// to them and to the board, and at `entered`, the trail of -C DIR's walk.
BoardOwner board_owner(const Trail& entered, const std::vector<std::string>& names);

}  // namespace trelko
