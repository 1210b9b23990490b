#include "trelko/platform/identity.hpp"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "trelko/platform/messages.hpp"
#include "trelko/platform/signals.hpp"

namespace trelko {

std::optional<Account> account_of(uid_t uid) {
    std::vector<char> buffer(4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int r = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (r == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (r != 0 || found == nullptr) return std::nullopt;
        return Account{entry.pw_uid, entry.pw_gid, entry.pw_name};
    }
}

namespace {

// Whether any capability is left in the permitted or effective set, or in
// the ambient one.
bool holds_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return true;
    for (const auto& d : data)
        if (d.permitted != 0 || d.effective != 0) return true;
    for (int cap = 0; cap < 64; ++cap) {
        const int set = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, cap, 0, 0);
        if (set < 0) break;  // past the last capability this kernel knows
        if (set == 1) return true;
    }
    return false;
}

}  // namespace

std::string become(const Account& who) {
    EndingSignalsHeld held;
    if (::initgroups(who.name.c_str(), who.gid) != 0) return "initgroups: " + reason_of(errno);
    if (::setresgid(who.gid, who.gid, who.gid) != 0) return "setresgid: " + reason_of(errno);
    if (::setresuid(who.uid, who.uid, who.uid) != 0) return "setresuid: " + reason_of(errno);
    // None of the ways back may work now.
    if (::setgroups(0, nullptr) == 0) return "it could still change its groups";
    if (::setresuid(0, 0, 0) == 0) return "it could become root again";
    if (::setresgid(0, 0, 0) == 0) return "it could take root's group again";
    if (holds_capabilities()) return "it still holds capabilities";
    // The new owner may not read the run's memory or descriptors, nor make
    // it leave a core behind.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        return "it could not be made undumpable";
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) return "RLIMIT_CORE: " + reason_of(errno);
    return "";
}

}  // namespace trelko
