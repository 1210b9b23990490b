/*
 * Collects the owner of everything a root run was given in one list and each directory passed
 * through in another, then decides from the two whether the run stays root, becomes a user or
 * stops. The board and its parents go in first, then the names, then the entered trail, and the
 * verdict is read last. That order shows in messages, because the first entry that isn't root's is
 * the one named. The process keeps its identity here; the result only describes the decision.
 */
#include "trelko/run/boardowner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "trelko/platform/printable.hpp"

namespace trelko {

namespace {

// Something the run was given, and who owns it.
struct Owned {
    // Already quoted and printable, so messages add it as it is; `path` is raw and is quoted where
    // it is used.
    std::string label;  // as a message names it: "the directory", "'NIGHTLY.CFG'"
    std::string path;   // as the become message names it
    uid_t uid;
};

// A directory on the way, and what the way took from it next.
struct Way {
    std::string dir;
    struct stat dir_st;
    bool next_exists;
    struct stat next_st;
};

std::string user_name(uid_t uid) {
    const std::optional<Account> a = account_of(uid);
    return a ? a->name : std::to_string(uid);
}

std::string quoted(const std::string& name) { return "'" + printable(name) + "'"; }

class Look {
public:
    Look() {
        // The name serves messages only. Ownership is read from descriptors, so a failed getcwd
        // doesn't change who is found to own what.
        char buffer[PATH_MAX];
        board_ = ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
    }

    // The board directory and the directories that hold it, up to the root.
    void board() {
        Fd at(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!at || ::fstat(at.get(), &st) != 0) return;
        owned_.push_back({"the directory", board_, st.st_uid});
        std::string name = board_;
        // Climbs by ".." from the held descriptor and shortens the name in step. From
        // /srv/bbs/node1 the turns record /srv/bbs, /srv and /; the fourth finds ".." to be the
        // same directory and ends.
        for (int depth = 0; depth < 4096; ++depth) {
            Fd up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat up_st {};
            if (!up || ::fstat(up.get(), &up_st) != 0) return;
            if (up_st.st_dev == st.st_dev && up_st.st_ino == st.st_ino) return;  // the root
            const std::size_t slash = name.rfind('/');
            name = slash == std::string::npos || slash == 0 ? "/" : name.substr(0, slash);
            // `st` is still the directory just left, which is what the way took from `up`; the
            // sticky test in verdict() needs its owner.
            add_way({name, up_st, true, st});
            at = std::move(up);
            st = up_st;
        }
    }

    // A name in the board: the file, if it is there, and its way.
    void name(const std::string& path) {
        Trail trail;
        const Walked w = walk(path, &trail);
        // Added before the result is looked at, so the directories passed count even when the file
        // doesn't exist.
        add(trail, true);
        if (w.ok() && w.place.exists) owned_.push_back({quoted(path), in_board(path), w.place.st.st_uid});
    }

    void add(const Trail& trail, bool from_board) {
        for (const TrailStep& step : trail) {
            const std::string dir = from_board ? in_board(step.dir) : step.dir;
            add_way({dir, step.dir_st, step.next_exists, step.next_st});
            // A link counts under its own owner, as well as the directory holding it. `next_st`
            // means something only when `next_exists` is set.
            if (step.next_exists && S_ISLNK(step.next_st.st_mode))
                owned_.push_back({quoted(joined(dir, step.next)), joined(dir, step.next), step.next_st.st_uid});
        }
    }

    BoardOwner verdict() const {
        BoardOwner out;
        const Owned* first = nullptr;
        for (const Owned& o : owned_) {
            // Root's entries never conflict with a user's: uids 0, 1000, 0, 1000 give 1000, while
            // 0, 1000, 1001 refuse and name the last two.
            if (o.uid == 0) continue;
            if (first == nullptr) {
                first = &o;
            } else if (o.uid != first->uid) {
                out.verdict = BoardOwner::Verdict::refuse;
                out.message = "Unable to run as the board's owner: " + o.label + " is " + user_name(o.uid) + "'s, " +
                              first->label + " " + user_name(first->uid) + "'s";
                return out;
            }
        }
        if (first != nullptr) {
            if (const std::optional<Account> a = account_of(first->uid)) {
                out.verdict = BoardOwner::Verdict::become;
                out.account = *a;
                out.owned = first->path;
            } else {
                const std::string number = std::to_string(first->uid);
                out.verdict = BoardOwner::Verdict::refuse;
                out.message = "Unable to run as '" + number + "', the owner of " + quoted(first->path) + ": '" +
                              number + "' has no passwd entry";
            }
            return out;
        }
        // All of it root's: no one else may replace what the way passes
        // through. A sticky directory keeps others from replacing what is
        // root's in it.
        for (const Way& w : ways_) {
            if ((w.dir_st.st_mode & (S_IWGRP | S_IWOTH)) == 0) continue;
            // The next name must exist as well: in a directory of mode 1777 a file of root's
            // passes, but a missing name is refused, since anyone could create it first.
            if ((w.dir_st.st_mode & S_ISVTX) != 0 && w.next_exists && w.next_st.st_uid == 0) continue;
            out.verdict = BoardOwner::Verdict::refuse;
            out.message = "Unable to run as root in " + quoted(w.dir) + ": others may write it";
            return out;
        }
        return out;
    }

private:
    // Entering the directory in both lists lets the ownership test cover it before its write bits
    // are judged.
    void add_way(const Way& way) {
        ways_.push_back(way);
        owned_.push_back({quoted(way.dir), way.dir, way.dir_st.st_uid});
    }
    std::string in_board(const std::string& name) const {
        if (name.starts_with('/')) return name;
        if (name == ".") return board_;
        return joined(board_, name);
    }
    static std::string joined(const std::string& dir, const std::string& name) {
        return dir == "/" ? "/" + name : dir + "/" + name;
    }

    std::string board_;
    std::vector<Owned> owned_;
    std::vector<Way> ways_;
};

}  // namespace

BoardOwner board_owner(const Trail& entered, const std::vector<std::string>& names) {
    Look look;
    look.board();
    for (const std::string& name : names) look.name(name);
    look.add(entered, false);
    return look.verdict();
}

}  // namespace trelko
