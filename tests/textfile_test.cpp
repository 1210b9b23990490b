/*
 * Checks TextFile against real files, in a scratch directory wherever a test needs files of its
 * own. The reading tests put raw bytes on disk with write_file and take them back through gets,
 * mostly by way of pieces. The writing tests go the other way: open, write, then close, whose
 * FileError must be looked at before the result on disk is. Both support helpers work in binary,
 * so whatever line-end translation shows up is TextFile's own.
 */
#include "trelko/platform/textfile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Every line (piece) as gets hands it out with `limit`, with its true length.
std::vector<std::string> pieces(const std::string& path, int limit) {
    TextFile fp;
    EXPECT_TRUE(fp.open(path, "r"));
    std::vector<std::string> out;
    // Has to hold a piece and its closing NUL, so `limit` may be at most 256.
    char buffer[256];
    std::size_t n = 0;
    while (fp.gets(buffer, limit, &n)) out.emplace_back(buffer, n);
    return out;
}

TEST(TextFileRead, TranslatesLineEndsLikeDosTextMode) {
    TempDir dir;
    // The Ctrl-Z is added as a separate char because in one literal the hex escape would swallow
    // the "af" of "after". It ends the file, so "last" comes back without a line end.
    write_file(dir / "a", std::string("one\r\ntwo\nthree\rstill three\r\n\r\nlast") + '\x1A' + "after the end\n");
    EXPECT_EQ(pieces(dir / "a", 109),
              (std::vector<std::string>{"one\n", "two\n", "three\rstill three\n", "\n", "last"}));
}

TEST(TextFileRead, LongLinesComeInPiecesCountedAfterTranslation) {
    TempDir dir;
    // A limit of 109 leaves room for 108 characters, and CR LF counts as one. So 107 and the line
    // end just fit, 108 push the line end into a piece of its own, and 120 split into 108 and 12.
    const std::string a107(107, 'a'), b108(108, 'b'), c120(120, 'c');
    write_file(dir / "a", a107 + "\r\n" + b108 + "\r\n" + c120 + "\r\n");
    EXPECT_EQ(pieces(dir / "a", 109), (std::vector<std::string>{a107 + "\n", b108, "\n", std::string(108, 'c'),
                                                                std::string(12, 'c') + "\n"}));
    // The body lines of a record are read 89 characters at a time.
    EXPECT_EQ(pieces(dir / "a", 90)[0], std::string(89, 'a'));
    EXPECT_EQ(pieces(dir / "a", 90)[1], std::string(18, 'a') + "\n");
}

TEST(TextFileRead, ANulEndsTheTextButNotTheLine) {
    TempDir dir;
    // The length 13 is given because a plain literal would stop at the NUL. The "cd" after it is
    // consumed with its line, so the next gets starts at "next".
    write_file(dir / "a", std::string("ab\0cd\r\nnext\r\n", 13));
    TextFile fp;
    ASSERT_TRUE(fp.open(dir / "a", "r"));
    char buffer[110];
    ASSERT_TRUE(fp.gets(buffer, 109));
    EXPECT_STREQ(buffer, "ab");
    ASSERT_TRUE(fp.gets(buffer, 109));
    EXPECT_STREQ(buffer, "next\n");
    EXPECT_FALSE(fp.gets(buffer, 109));
}

TEST(TextFileRead, DirectoriesAndMissingFilesCannotBeOpened) {
    TempDir dir;
    TextFile fp;
    EXPECT_FALSE(fp.open(dir.path().string(), "r"));
    EXPECT_FALSE(fp.open(dir / "missing", "r"));
    EXPECT_FALSE(fp.open(dir.path().string(), "w"));
}

TEST(TextFileRead, NamesMatchIgnoringCaseWhenThereIsNoExactMatch) {
    TempDir dir;
    write_file(dir / "activity.log", "lower\n");
    write_file(dir / "Both.cfg", "mixed\n");
    // Differs from the file above only in case, so the test needs a case-sensitive file system.
    write_file(dir / "BOTH.CFG", "upper\n");
    EXPECT_EQ(pieces(dir / "ACTIVITY.LOG", 109), std::vector<std::string>{"lower\n"});
    EXPECT_EQ(pieces(dir / "BOTH.CFG", 109), std::vector<std::string>{"upper\n"});
    EXPECT_EQ(pieces(dir / "Both.cfg", 109), std::vector<std::string>{"mixed\n"});
    // Writing finds the existing file too, instead of making a second one.
    TextFile fp;
    ASSERT_TRUE(fp.open(dir / "ACTIVITY.log", "w"));
    fp.write("new\n");
    ASSERT_EQ(fp.close(), FileError::none);
    EXPECT_EQ(read_file(dir / "activity.log"), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ACTIVITY.log"));
}

TEST(TextFileWrite, WritesCrLfAndReplacesTheOldFileKeepingItsMode) {
    TempDir dir;
    write_file(dir / "out", "old contents that are longer\r\n");
    chmod((dir / "out").c_str(), 0640);
    TextFile fp;
    ASSERT_TRUE(fp.open(dir / "out", "wt"));
    fp.write("a\nb\rc\n");
    fp.printf("%d\n", 42);
    ASSERT_EQ(fp.close(), FileError::none);
    EXPECT_EQ(read_file(dir / "out"), "a\r\nb\rc\r\n42\r\n");
    struct stat st {};
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFileWrite, ANewFileGetsTheUsualModeAndALinkKeepsPointing) {
    TempDir dir;
    // The umask belongs to the whole process; 022 turns the usual 0666 into 0644, and it stays set
    // until close has returned.
    const mode_t old = umask(022);
    TextFile fp;
    ASSERT_TRUE(fp.open(dir / "new", "w"));
    fp.write("x\n");
    ASSERT_EQ(fp.close(), FileError::none);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    std::filesystem::create_symlink("new", dir / "link");
    ASSERT_TRUE(fp.open(dir / "link", "w"));
    fp.write("through the link\n");
    ASSERT_EQ(fp.close(), FileError::none);
    // Replacing the link itself by a new file would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "new"), "through the link\r\n");
}

TEST(TextFileWrite, AFailedWriteIsReported) {
    TextFile fp;
    ASSERT_TRUE(fp.open("/dev/full", "w"));  // not a regular file: written in place
    fp.write("lost\n");
    EXPECT_EQ(fp.close(), FileError::write);
}

}  // namespace
}  // namespace trelko
