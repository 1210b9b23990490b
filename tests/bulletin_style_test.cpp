// The bulletin through another style: the same page walk and column table,
// only the markup changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>

#include "tests/support/golden.hpp"
#include "tests/support/tempdir.hpp"
#include "trelko/bulletin/bulletin.hpp"
#include "trelko/logreader/parallel.hpp"

namespace trelko {
namespace {

using testing::GoldenBulletin;
using testing::kGoldenBulletins;
using testing::read_file;
using testing::TextModeString;

const std::string kFixtures = KALLOBEE_FIXTURES "/run";

// Each name of the markup as a word in braces, plain ASCII: a letter a
// colour, a picture a glyph, the page codes by name. It remembers the host's
// text of each, to read its bulletins back into the host's markup.
class PlainStyle {
public:
    PlainStyle() {
        for (std::size_t i = 0; i < kCountOf<Colour>; ++i)
            name(style_.colours[i], std::string(1, static_cast<char>('A' + i)), kHostStyle.colours[i]);
        const std::string_view pictures = ".:#|-1234^=<>v";
        static_assert(kCountOf<Glyph> == 14);
        for (std::size_t i = 0; i < kCountOf<Glyph>; ++i)
            name(style_.glyphs[i], std::string(1, pictures[i]), kHostStyle.glyphs[i]);
        const char* const codes[] = {"CLS", "PAUSE", "NOPAUSE", "HOME"};
        static_assert(std::size(codes) == kCountOf<PageCode>);
        for (std::size_t i = 0; i < kCountOf<PageCode>; ++i)
            name(style_.page_codes[i], codes[i], kHostStyle.page_codes[i]);
    }
    PlainStyle(const PlainStyle&) = delete;

    const Style& style() const { return style_; }

    // `text` with every word in braces made the host's text of its name;
    // `used` counts the words met.
    std::string in_host_markup(std::string_view text, std::map<std::string, int>& used) const {
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t open = text.find('{', at);
            out += text.substr(at, open - at);
            if (open == std::string_view::npos) break;
            const std::size_t close = text.find('}', open);
            const std::string word(text.substr(open, close - open + 1));
            const auto host = host_of_.find(word);
            if (host == host_of_.end()) {
                ADD_FAILURE() << "not a word of the style: " << word;
                return out;
            }
            out += host->second;
            ++used[word];
            at = close + 1;
        }
        return out;
    }
    std::size_t words() const { return host_of_.size(); }

private:
    void name(std::string_view& slot, const std::string& word, std::string_view host) {
        slot = words_.emplace_back("{" + word + "}");
        host_of_.emplace(words_.back(), host);
    }

    std::deque<std::string> words_;  // the views of the style point into it
    std::map<std::string, std::string_view> host_of_;
    Style style_;
};

// The fixture's log read as a run reads it, and its bulletin in `style`.
std::string bulletin(const GoldenBulletin& g, const Style& style) {
    Config cfg;
    cfg.title_bar = g.title;
    cfg.showlocal = g.showlocal;
    cfg.pause = g.pause;
    cfg.total = g.total;
    cfg.excsec[0] = "none";
    TextReader fp;
    fp.set_ctrl_z(CtrlZ::ends_trailing);
    EXPECT_TRUE(fp.open(kFixtures + "/ACTIVITY.LOG"));
    CallerTable table(cfg.total);
    const LogReadResult got = read_log(cfg, fp, table, {});
    TextModeString out;
    writebull(cfg, run_state(cfg, got.accepted), table, out, {}, style);
    return out.bytes;
}

TEST(BulletinStyle, TheGoldenBulletinsInAnotherStyle) {
    const PlainStyle plain;
    std::map<std::string, int> used;
    for (const GoldenBulletin& g : kGoldenBulletins) {
        SCOPED_TRACE(g.expected);
        const std::string host = bulletin(g, kHostStyle);
        EXPECT_TRUE(host == read_file(kFixtures + "/expected/" + g.expected)) << "differs from the golden file";
        ASSERT_EQ(host.find('{'), std::string::npos) << "a brace would read as a word of the style";

        const std::string other = bulletin(g, plain.style());
        // None of the host's markup is left: no colour code ("@" comes from
        // nowhere else), no glyph of code page 437, no escape.
        EXPECT_EQ(other.find('@'), std::string::npos);
        EXPECT_EQ(other.find('\x1B'), std::string::npos);
        EXPECT_TRUE(std::all_of(other.begin(), other.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 128; }));
        // Each word back in the host's markup gives the golden bytes: the
        // style is all that changed.
        EXPECT_TRUE(plain.in_host_markup(other, used) == host) << "differs from the host's bulletin";
    }
    // Every colour, glyph and page code was drawn through the style.
    EXPECT_EQ(used.size(), plain.words());
}

}  // namespace
}  // namespace trelko
