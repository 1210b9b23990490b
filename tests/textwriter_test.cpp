// TextWriter: DOS line ends, the old file replaced whole, and a failure told.
#include "trelko/platform/textwriter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/tempdir.hpp"

namespace trelko {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(TextWriter, WritesCrLfAndReplacesTheOldFileKeepingItsMode) {
    TempDir dir;
    write_file(dir / "out", "old contents that are longer\r\n");
    // 0640 differs from the 0644 a new file would get under a umask of 022, so the check below can
    // tell a kept mode from a fresh one.
    chmod((dir / "out").c_str(), 0640);
    TextWriter fp;
    ASSERT_TRUE(fp.open(dir / "out", "wt"));
    // Only LF gains a CR; the lone CR between b and c passes unchanged, and printf's output is
    // translated like write's.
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

TEST(TextWriter, ANewFileGetsTheUsualModeAndALinkKeepsPointing) {
    TempDir dir;
    const mode_t old = umask(022);
    TextWriter fp;
    ASSERT_TRUE(fp.open(dir / "new", "w"));
    fp.write("x\n");
    ASSERT_EQ(fp.close(), FileError::none);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // The target is relative, so it resolves beside the link, in the scratch directory. The writer
    // is used again here after its close.
    std::filesystem::create_symlink("new", dir / "link");
    ASSERT_TRUE(fp.open(dir / "link", "w"));
    fp.write("through the link\n");
    ASSERT_EQ(fp.close(), FileError::none);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "new"), "through the link\r\n");
}

TEST(TextWriter, AFailedWriteIsReported) {
    TextWriter fp;
    // On Linux this device opens normally but refuses written data as if the disk were full, so
    // the failure has to come out through close, the one result checked after the write.
    ASSERT_TRUE(fp.open("/dev/full", "w"));  // not a regular file: written in place
    fp.write("lost\n");
    EXPECT_EQ(fp.close(), FileError::write);
}

}  // namespace
}  // namespace trelko
