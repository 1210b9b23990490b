// The fields of a configuration file, one row each in the order of its
// lines: what the reader and the writer of the file, --explain's report of
// the configuration and its warnings walk. A row says what every field of
// its kind shares; a field's own rules (how the count is read, what the
// words mean) stand in the code of that field.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "trelko/config/config.hpp"

namespace trelko {

// How a field is read, written and shown.
enum class FieldKind {
    text,    // a line of text, shown quoted: the title
    path,    // the path of a file
    word,    // one of a few words (kLocalLoginWords, kPauseWords), taken as any text
    count,   // the count line: kept as read, line end included, in `string`; read as `total`, written from it
    names,   // kExclusions lines, a user name each (an unused slot empty)
    levels,  // kExclusions lines, a security level each, read between brackets
};

// The fields as --explain's report names them, and its warnings; the rows
// of kConfigFields stand in this order.
enum class Setting { title, activity_log, bulletin, local_logins, pause, callers, user_names, levels };

// The member of the record a field is held in: one text, or a list of them.
struct FieldMember {
    using List = std::array<std::string, kExclusions>;
    constexpr FieldMember(std::string Config::*one_text) : text(one_text) {}
    constexpr FieldMember(List Config::*texts) : list(texts) {}
    std::string Config::*text = nullptr;
    List Config::*list = nullptr;
};

struct ConfigField {
    Setting setting;
    std::size_t line;  // its first line, from 0
    FieldMember member;
    std::size_t width;       // what a line keeps
    std::string_view label;  // its row in --explain's report
    FieldKind kind;

    constexpr std::size_t lines() const { return member.list != nullptr ? kExclusions : 1; }
    // The texts of its lines, in their order.
    std::span<std::string> entries(Config& cfg) const {
        return member.list != nullptr ? std::span<std::string>(cfg.*member.list) : std::span(&(cfg.*member.text), 1);
    }
    std::span<const std::string> entries(const Config& cfg) const {
        return member.list != nullptr ? std::span<const std::string>(cfg.*member.list)
                                      : std::span(&(cfg.*member.text), 1);
    }
};

inline constexpr ConfigField kConfigFields[] = {
    {Setting::title, kTitleLine, &Config::title_bar, kTitleWidth, "title", FieldKind::text},
    {Setting::activity_log, kActpathLine, &Config::actpath, kPathWidth, "activity log", FieldKind::path},
    {Setting::bulletin, kOutpathLine, &Config::outpath, kPathWidth, "bulletin", FieldKind::path},
    {Setting::local_logins, kShowlocalLine, &Config::showlocal, kShowlocalWidth, "local logins", FieldKind::word},
    {Setting::pause, kPauseLine, &Config::pause, kPauseWidth, "pause", FieldKind::word},
    {Setting::callers, kCountLine, &Config::string, kCountWidth, "callers", FieldKind::count},
    {Setting::user_names, kFirstExcnameLine, &Config::excname, kExcnameWidth, "user names left out", FieldKind::names},
    {Setting::levels, kFirstExcsecLine, &Config::excsec, kExcsecWidth, "levels left out", FieldKind::levels},
};

// The rows are the file: each field begins on the line after the one
// before it ends, the last ends with the file, and each row stands where
// its Setting says.
constexpr bool fields_are_the_file() {
    std::size_t line = 0;
    for (std::size_t i = 0; i < std::size(kConfigFields); ++i) {
        const ConfigField& field = kConfigFields[i];
        if (field.line != line || field.setting != static_cast<Setting>(i)) return false;
        line += field.lines();
    }
    return line == kConfigLines;
}
static_assert(fields_are_the_file());

}  // namespace trelko
