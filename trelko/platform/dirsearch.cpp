#include "trelko/platform/dirsearch.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace trelko {

CurrentDirectory::~CurrentDirectory() { close(); }

void CurrentDirectory::close() {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = nullptr;
}

bool CurrentDirectory::findfirst(std::string& name) {
    close();
    dir_ = ::opendir(".");
    return findnext(name);
}

bool CurrentDirectory::findnext(std::string& name) {
    if (dir_ == nullptr) return false;
    while (const dirent* e = ::readdir(dir_)) {
        if (e->d_name[0] == '.') continue;  // hidden, and the entries . and ..
        struct stat st {};
        // Looked at in the directory being listed, not by its name again.
        if (::fstatat(::dirfd(dir_), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        name = e->d_name;
        return true;
    }
    close();
    return false;
}

}  // namespace trelko
