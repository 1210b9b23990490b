// The directory search: the first file, then the next, each time giving the
// file's name. Only ordinary files are found; directories, devices and hidden
// files (names starting with ".") are passed over.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <vector>

namespace trelko {

class DirSearch {
public:
    virtual ~DirSearch() = default;
    // Starts the search from the beginning. False when there is no file at all.
    virtual bool findfirst(std::string& name) = 0;
    // The next file. False when the search is exhausted.
    virtual bool findnext(std::string& name) = 0;
};

// The files of the current directory, in the order the directory holds them.
class CurrentDirectory final : public DirSearch {
public:
    CurrentDirectory() = default;
    ~CurrentDirectory() override;
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

    bool findfirst(std::string& name) override;
    bool findnext(std::string& name) override;

private:
    void close();
    DIR* dir_ = nullptr;
};

// A fixed list of names, found in the order given.
class FileList final : public DirSearch {
public:
    explicit FileList(std::vector<std::string> names) : names_(std::move(names)) {}

    bool findfirst(std::string& name) override {
        next_ = 0;
        return findnext(name);
    }
    bool findnext(std::string& name) override {
        if (next_ >= names_.size()) return false;
        name = names_[next_++];
        return true;
    }

private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

}  // namespace trelko
