// Every file of trelko/ includes only its own layer and the layers that
// trelko/layers.txt lets it include, and README.md's table of the layout
// says the same. The linker alone cannot tell: every library sees the whole
// source root, so an upward include of an inline header builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

namespace fs = std::filesystem;
using Layers = std::map<std::string, std::set<std::string>>;

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The table: "dir: below below ...", # comments and blank lines left out.
Layers read_table(const fs::path& file) {
    Layers layers;
    std::istringstream in(text_of(file));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("no colon in the layer table's line: " + line);
        std::istringstream below(line.substr(colon + 1));
        std::set<std::string>& allowed = layers[line.substr(0, colon)];
        for (std::string name; below >> name;) allowed.insert(name);
    }
    return layers;
}

// The layer of a path below trelko/: the longest directory of the table
// that holds it; empty when none does.
std::string layer_of(const Layers& layers, const std::string& path) {
    std::string best;
    for (const auto& [dir, allowed] : layers)
        if (path.starts_with(dir + "/") && dir.size() > best.size()) best = dir;
    return best;
}

// What breaks the table among the sources under `root`/trelko, one line each.
std::vector<std::string> layer_faults(const fs::path& root) {
    const Layers layers = read_table(root / "trelko" / "layers.txt");
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]*)\")");
    std::vector<std::string> faults;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / "trelko")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        const std::string file = fs::relative(e.path(), root / "trelko").generic_string();
        const std::string own = layer_of(layers, file);
        if (own.empty()) {
            faults.push_back("trelko/" + file + " is in no layer of trelko/layers.txt");
            continue;
        }
        std::istringstream in(text_of(e.path()));
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1].str();
            // A relative include would name a layer without saying so.
            if (!target.starts_with("trelko/")) {
                faults.push_back("trelko/" + file + " includes \"" + target + "\", not by its path from the root");
                continue;
            }
            const std::string to = layer_of(layers, target.substr(7));
            if (to != own && layers.at(own).count(to) == 0)
                faults.push_back("trelko/" + file + " includes " + target + ": " + own + "/ may not include " + to +
                                 "/");
        }
    }
    return faults;
}

// README's table: each row's directory under trelko/ and the layers that its
// last column names in backquotes.
Layers readme_table(const fs::path& readme) {
    Layers layers;
    std::istringstream in(text_of(readme));
    static const std::regex row(R"(^\| `trelko/([^`]*)/` \|.*\| ([^|]*) \|\s*$)");
    static const std::regex named("`([a-z/]+)/`");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::set<std::string>& allowed = layers[m[1].str()];
        const std::string last = m[2].str();
        for (std::sregex_iterator it(last.begin(), last.end(), named), end; it != end; ++it) allowed.insert((*it)[1]);
    }
    return layers;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(Layers, EveryIncludeIsOfALayerTheTableAllows) {
    const std::vector<std::string> faults = layer_faults(KALLOBEE_SOURCE);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(Layers, TheReadmeNamesTheTablesLayers) {
    const fs::path root = KALLOBEE_SOURCE;
    EXPECT_EQ(readme_table(root / "README.md"), read_table(root / "trelko" / "layers.txt"));
}

// The check on a tree of its own: an upward include, a relative one and a
// file in no layer are each found; an allowed include and one of the file's
// own layer are not.
TEST(Layers, TheCheckFindsWhatBreaksTheTable) {
    const testing::TempDir root;
    const fs::path trelko = root.path() / "trelko";
    for (const char* dir : {"low", "high", "stray"}) fs::create_directories(trelko / dir);
    testing::write_file((trelko / "layers.txt").string(), "# lowest first\nlow:\nhigh: low\n");
    testing::write_file((trelko / "high/a.cpp").string(),
                        "#include \"trelko/low/b.hpp\"\n#include \"trelko/high/a.hpp\"\n#include <vector>\n");
    testing::write_file((trelko / "high/a.hpp").string(), "");
    testing::write_file((trelko / "low/b.hpp").string(), "  #  include \"trelko/high/a.hpp\"\n#include \"b.hpp\"\n");
    testing::write_file((trelko / "stray/c.cpp").string(), "");
    std::vector<std::string> faults = layer_faults(root.path());
    std::sort(faults.begin(), faults.end());
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "trelko/low/b.hpp includes \"b.hpp\", not by its path from the root",
                          "trelko/low/b.hpp includes trelko/high/a.hpp: low/ may not include high/",
                          "trelko/stray/c.cpp is in no layer of trelko/layers.txt",
                      }));
}

}  // namespace
}  // namespace trelko
