// TextReader: lines as fgets reads them, the two Ctrl-Z rules, and a file read in parts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <random>
#include <thread>

#include "tests/support/tempdir.hpp"
#include "trelko/platform/filesource.hpp"
#include "trelko/platform/textreader.hpp"
#include "trelko/platform/textwriter.hpp"

namespace trelko {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every piece gets hands out with `limit`.
std::vector<std::string> pieces(TextReader& fp, int limit) {
    std::vector<std::string> out;
    char buffer[256];
    std::size_t n = 0;
    while (fp.gets(buffer, limit, &n)) out.emplace_back(buffer, n);
    return out;
}

std::vector<std::string> pieces(const std::string& path, CtrlZ rule, int limit = 109, std::size_t buffer = 0) {
    std::unique_ptr<TextReader> fp =
        buffer == 0 ? std::make_unique<TextReader>() : std::make_unique<TextReader>(buffer);
    fp->set_ctrl_z(rule);
    EXPECT_TRUE(fp->open(path));
    return pieces(*fp, limit);
}

// The pieces of the file `path` read by the DOS rule.
std::vector<std::string> pieces(const std::string& path, int limit) { return pieces(path, CtrlZ::ends_file, limit); }

// The pieces of `bytes` as fgets cuts them, plainly, a byte at a time.
std::vector<std::string> model(const std::string& bytes, std::size_t chars) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string piece;
        while (i < bytes.size() && piece.size() < chars) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                piece += '\n';
                i += 2;
                break;
            }
            piece += bytes[i++];
            if (piece.back() == '\n') break;
        }
        out.push_back(piece);
    }
    return out;
}

TEST(TextReaderLines, TranslatesLineEndsLikeDosTextMode) {
    TempDir dir;
    write_file(dir / "a", std::string("one\r\ntwo\nthree\rstill three\r\n\r\nlast") + '\x1A' + "after the end\n");
    EXPECT_EQ(pieces(dir / "a", 109),
              (std::vector<std::string>{"one\n", "two\n", "three\rstill three\n", "\n", "last"}));
}

TEST(TextReaderLines, LongLinesComeInPiecesCountedAfterTranslation) {
    TempDir dir;
    const std::string a107(107, 'a'), b108(108, 'b'), c120(120, 'c');
    write_file(dir / "a", a107 + "\r\n" + b108 + "\r\n" + c120 + "\r\n");
    EXPECT_EQ(pieces(dir / "a", 109),
              (std::vector<std::string>{a107 + "\n", b108, "\n", std::string(108, 'c'), std::string(12, 'c') + "\n"}));
    // The body lines of a record are read 89 characters at a time.
    EXPECT_EQ(pieces(dir / "a", 90)[0], std::string(89, 'a'));
    EXPECT_EQ(pieces(dir / "a", 90)[1], std::string(18, 'a') + "\n");
}

TEST(TextReaderLines, ANulEndsTheTextButNotTheLine) {
    TempDir dir;
    write_file(dir / "a", std::string("ab\0cd\r\nnext\r\n", 13));
    TextReader fp;
    ASSERT_TRUE(fp.open(dir / "a"));
    char buffer[110];
    ASSERT_TRUE(fp.gets(buffer, 109));
    EXPECT_STREQ(buffer, "ab");
    ASSERT_TRUE(fp.gets(buffer, 109));
    EXPECT_STREQ(buffer, "next\n");
    EXPECT_FALSE(fp.gets(buffer, 109));
}

TEST(TextReaderLines, DirectoriesAndMissingFilesCannotBeOpened) {
    TempDir dir;
    TextReader fp;
    EXPECT_FALSE(fp.open(dir.path().string()));
    EXPECT_FALSE(fp.open(dir / "missing"));
    TextWriter out;
    EXPECT_FALSE(out.open(dir.path().string(), "w"));
}

TEST(TextReaderLines, NamesMatchIgnoringCaseWhenThereIsNoExactMatch) {
    TempDir dir;
    write_file(dir / "activity.log", "lower\n");
    write_file(dir / "Both.cfg", "mixed\n");
    write_file(dir / "BOTH.CFG", "upper\n");
    EXPECT_EQ(pieces(dir / "ACTIVITY.LOG", 109), std::vector<std::string>{"lower\n"});
    EXPECT_EQ(pieces(dir / "BOTH.CFG", 109), std::vector<std::string>{"upper\n"});
    EXPECT_EQ(pieces(dir / "Both.cfg", 109), std::vector<std::string>{"mixed\n"});
    // Writing finds the existing file too, instead of making a second one.
    TextWriter fp;
    ASSERT_TRUE(fp.open(dir / "ACTIVITY.log", "w"));
    fp.write("new\n");
    ASSERT_EQ(fp.close(), FileError::none);
    EXPECT_EQ(read_file(dir / "activity.log"), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ACTIVITY.log"));
}

TEST(TextReaderCtrlZ, EndsTheFileAsTheRuleSays) {
    struct Case {
        std::string bytes;
        std::vector<std::string> dos, log;  // as the two rules read it
    };
    const std::string z = "\x1A";
    const std::vector<Case> cases = {
        {"a" + z + "b\r\n", {"a"}, {"a" + z + "b\n"}},
        {"a\r\n" + z + z + z, {"a\n"}, {"a\n"}},
        {"a\r\n" + z + z + "b" + z, {"a\n"}, {"a\n", z + z + "b"}},
        {z, {}, {}},
        {z + z + "\n", {}, {z + z + "\n"}},
        {"x" + z + "\r\n" + z, {"x"}, {"x" + z + "\n"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_file(dir / "f", c.bytes);
        EXPECT_EQ(pieces(dir / "f", CtrlZ::ends_file), c.dos) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(pieces(dir / "f", CtrlZ::ends_trailing), c.log) << ::testing::PrintToString(c.bytes);
    }
    // A file opened without choosing is read by the DOS rule.
    TextReader plain;
    write_file(dir / "f", "cfg" + z + "rest\r\n");
    ASSERT_TRUE(plain.open(dir / "f"));
    EXPECT_EQ(pieces(plain, 109), std::vector<std::string>{"cfg"});
}

// Runs of Ctrl-Z bytes longer than the read buffer, anywhere: the reader
// has to look past them before it knows what they are.
TEST(TextReaderCtrlZ, RunsLongerThanTheBufferAnywhere) {
    std::mt19937 rng(13);
    TempDir dir;
    const std::vector<std::string> parts = {
        "\x1A", std::string(300, '\x1A'), std::string(1000, '\x1A'), "ab", "\r\n", "\n",
        "\r",   std::string(1, '\0'),     std::string(120, 'q')};
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        for (int i = static_cast<int>(rng() % 12); i > 0; --i) bytes += parts[rng() % parts.size()];
        write_file(dir / "f", bytes);
        std::string text = bytes;
        while (!text.empty() && text.back() == '\x1A') text.pop_back();
        const int limit = round % 2 == 0 ? 109 : 90;
        const std::size_t buffer = 256 + rng() % 200;
        ASSERT_EQ(pieces(dir / "f", CtrlZ::ends_trailing, limit, buffer),
                  model(text, static_cast<std::size_t>(limit - 1)))
            << "round " << round << " " << ::testing::PrintToString(bytes);
        ASSERT_EQ(pieces(dir / "f", CtrlZ::ends_file, limit, buffer),
                  model(bytes.substr(0, bytes.find('\x1A')), static_cast<std::size_t>(limit - 1)))
            << "round " << round;
    }
}

// Through a FIFO the bytes come in small reads, and nothing can be read ahead.
TEST(TextReaderCtrlZ, ThroughAFifo) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = "first\r\n" + std::string(5000, '\x1A') + "second\r\n" + std::string(4000, '\x1A');
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (std::size_t at = 0; at < bytes.size(); at += 333)
            if (::write(fd, bytes.data() + at, std::min<std::size_t>(333, bytes.size() - at)) < 0) break;
        ::close(fd);
    });
    TextReader fp(256);
    fp.set_ctrl_z(CtrlZ::ends_trailing);
    ASSERT_TRUE(fp.open(fifo));
    const std::vector<std::string> got = pieces(fp, 109);
    writer.join();
    EXPECT_EQ(got, model("first\r\n" + std::string(5000, '\x1A') + "second\r\n", 108));
}

TEST(TextReaderParts, APartEndsWhereItEndsAndSaysSo) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += "line " + std::to_string(i) + "\x1A\r\n";
    write_file(dir / "f", bytes + "\x1A\x1A");
    TextReader whole;
    whole.set_ctrl_z(CtrlZ::ends_trailing);
    ASSERT_TRUE(whole.open(dir / "f"));
    std::uint64_t size = 0;
    ASSERT_TRUE(whole.regular_size(size));
    EXPECT_EQ(size, bytes.size() + 2);
    char eight[8];
    ASSERT_EQ(whole.read_at(eight, 8, 7), 8u);
    EXPECT_EQ(std::string(eight, 8), bytes.substr(7, 8));
    EXPECT_EQ(whole.read_at(eight, 8, size - 1), 1u);
    // Parts that together make the file, each read on a thread of its own.
    const std::vector<std::uint64_t> cuts = {0, 13, 4096, 4097, 20000, bytes.size()};
    std::vector<std::vector<std::string>> got(cuts.size() - 1);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        threads.emplace_back([&, k] {
            TextReader part(256);
            ASSERT_TRUE(part.open_part(whole, cuts[k], cuts[k + 1]));
            got[k] = pieces(part, 109);
            EXPECT_TRUE(part.paused());
            EXPECT_EQ(part.offset(), cuts[k + 1]);
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        EXPECT_EQ(got[k], model(bytes.substr(cuts[k], cuts[k + 1] - cuts[k]), 108)) << k;
    // The whole file is still read from its start, and on from anywhere.
    EXPECT_EQ(pieces(whole, 109), model(bytes, 108));
    ASSERT_TRUE(whole.read_from(bytes.size() - 9));
    EXPECT_EQ(pieces(whole, 109), model(bytes.substr(bytes.size() - 9), 108));
    EXPECT_FALSE(whole.paused());
    // A part past the end of the file ends at once, as the file's end.
    TextReader beyond;
    ASSERT_TRUE(beyond.open_part(whole, size + 10, size + 20));
    EXPECT_TRUE(pieces(beyond, 109).empty());
    EXPECT_FALSE(beyond.paused());
}

// A reader that read parts of one file and is given a part of another
// (the first reader opened anew) reads the other.
TEST(TextReaderParts, APartOfAnotherFileIsReadFromThatFile) {
    TempDir dir;
    write_file(dir / "one", "first file\r\n");
    write_file(dir / "two", "second file\r\n");
    TextReader whole, part;
    ASSERT_TRUE(whole.open(dir / "one"));
    ASSERT_TRUE(part.open_part(whole, 0, 12));
    EXPECT_EQ(pieces(part, 109), std::vector<std::string>{"first file\n"});
    ASSERT_TRUE(whole.open(dir / "two"));
    ASSERT_TRUE(part.open_part(whole, 0, 13));
    EXPECT_EQ(pieces(part, 109), std::vector<std::string>{"second file\n"});
}

// The source of a part: the bytes [start, stop) whatever the room of each
// read, then the pause; a descriptor of its own, which outlives the one of
// the file it was parted from.
TEST(FileSourceParts, APartReadsItsOwnBytesOnItsOwnDescriptor) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
    write_file(dir / "f", bytes);
    EXPECT_EQ(FileSource().open(dir / "missing"), ENOENT);
    EXPECT_EQ(FileSource().open(dir.path().string()), EISDIR);
    FileSource whole, part;
    ASSERT_EQ(whole.open(dir / "f"), 0);
    ASSERT_EQ(part.open_part(whole, 100, 350), 0);
    whole.close();
    std::string got;
    char room[7];
    for (std::size_t n; (n = part.read(room, sizeof room)) > 0;) got.append(room, n);
    EXPECT_EQ(got, bytes.substr(100, 250));
    EXPECT_TRUE(part.paused());
    EXPECT_FALSE(part.seek(0));  // a part reads only its own bytes
    EXPECT_EQ(part.open_part(whole, 0, 10), EBADF);

    ASSERT_EQ(whole.open(dir / "f"), 0);
    ASSERT_EQ(part.open_part(whole, 990, 2000), 0);  // the file ends first
    EXPECT_EQ(part.read(room, sizeof room), 7u);
    EXPECT_EQ(part.read(room, sizeof room), 3u);
    EXPECT_EQ(part.read(room, sizeof room), 0u);
    EXPECT_FALSE(part.paused());
    ASSERT_TRUE(whole.seek(995));
    EXPECT_EQ(whole.read(room, sizeof room), 5u);
    EXPECT_EQ(std::string(room, 5), bytes.substr(995));
}

TEST(TextReaderParts, OnlyARegularFileHasASize) {
    TextReader fp;
    ASSERT_TRUE(fp.open("/dev/null"));
    std::uint64_t size = 0;
    EXPECT_FALSE(fp.regular_size(size));
}

}  // namespace
}  // namespace trelko
