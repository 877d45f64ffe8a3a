#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "osapi/File.h"

class FileOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-osapi-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string path(const char *name) const { return directory_ + "/" + name; }

    void write(const char *name, const std::string &content) const
    {
        FILE *file = fopen(path(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }

    std::string read(const std::string &where) const
    {
        FILE *file = fopen(where.c_str(), "rb");
        if (file == nullptr) {
            return "<missing>";
        }
        std::string content;
        char buffer[256];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
            content.append(buffer, count);
        }
        fclose(file);
        return content;
    }

    /* The names in the directory, sorted, to show that no temporary file is left behind. */
    std::string names() const
    {
        std::string all;
        DIR *listing = opendir(directory_.c_str());
        std::vector<std::string> found;
        for (dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
            if (entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && entry->d_name[1] != '.')) {
                found.push_back(entry->d_name);
            }
        }
        closedir(listing);
        std::sort(found.begin(), found.end());
        for (const std::string &name : found) {
            all += name + " ";
        }
        return all;
    }

    std::string directory_;
};

TEST_F(FileOnDisk, OpenRegularReadsOnlyRegularFilesAndNeverWaitsOnAFifo)
{
    write("plain.xml", "<dds/>");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        QELOsapiFileOpenResult expected;
    } cases[] = {
        {path("plain.xml"), QEL_OSAPI_FILE_OPENED},
        {path("fifo"), QEL_OSAPI_FILE_NOT_REGULAR},
        {directory_, QEL_OSAPI_FILE_NOT_REGULAR},
        {"/dev/zero", QEL_OSAPI_FILE_NOT_REGULAR},
        {path("missing.xml"), QEL_OSAPI_FILE_NOT_OPENED},
    };
    for (const auto &c : cases) {
        QELOsapiFileOpenResult result = QEL_OSAPI_FILE_OPENED;
        FILE *file = QELOsapiFile_openRegular(c.path.c_str(), &result);
        EXPECT_EQ(result, c.expected) << c.path;
        EXPECT_EQ(file != nullptr, c.expected == QEL_OSAPI_FILE_OPENED) << c.path;
        if (file != nullptr) {
            char text[16] = {0};
            EXPECT_EQ(fread(text, 1, sizeof(text) - 1, file), 6u);
            EXPECT_STREQ(text, "<dds/>");
            QELOsapiFile_close(file);
        }
    }
}

TEST_F(FileOnDisk, IdentityIsTheSameForEverySpellingOfOneFile)
{
    write("a.xml", "a");
    write("b.xml", "b");
    ASSERT_EQ(symlink(path("a.xml").c_str(), path("link.xml").c_str()), 0);
    QELOsapiFileIdentity original;
    ASSERT_TRUE(QELOsapiFile_getIdentity(path("a.xml").c_str(), &original));
    for (const std::string &spelling : {path("link.xml"), directory_ + "/./a.xml", directory_ + "/../" +
                                                                                       directory_.substr(5) + "/a.xml"}) {
        QELOsapiFileIdentity other;
        ASSERT_TRUE(QELOsapiFile_getIdentity(spelling.c_str(), &other)) << spelling;
        EXPECT_TRUE(other.device == original.device && other.inode == original.inode) << spelling;
    }
    QELOsapiFileIdentity different;
    ASSERT_TRUE(QELOsapiFile_getIdentity(path("b.xml").c_str(), &different));
    EXPECT_FALSE(different.device == original.device && different.inode == original.inode);
    EXPECT_FALSE(QELOsapiFile_getIdentity(path("missing.xml").c_str(), &different));
}

TEST_F(FileOnDisk, ReplacementTakesTheTargetsPlaceOnlyWhenCommitted)
{
    write("out.xml", "old");
    ASSERT_EQ(chmod(path("out.xml").c_str(), 0640), 0);

    QELOsapiFileReplacement abandoned;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&abandoned, path("out.xml").c_str()));
    fputs("half", abandoned.file);
    QELOsapiFile_abandonReplacement(&abandoned);
    EXPECT_EQ(read(path("out.xml")), "old");
    EXPECT_EQ(names(), "out.xml ");

    QELOsapiFileReplacement committed;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&committed, path("out.xml").c_str()));
    fputs("new", committed.file);
    EXPECT_EQ(read(path("out.xml")), "old");
    ASSERT_TRUE(QELOsapiFile_commitReplacement(&committed));
    EXPECT_EQ(read(path("out.xml")), "new");
    EXPECT_EQ(names(), "out.xml ");
    struct stat status;
    ASSERT_EQ(stat(path("out.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    QELOsapiFileReplacement created;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&created, path("fresh.xml").c_str()));
    fputs("fresh", created.file);
    ASSERT_TRUE(QELOsapiFile_commitReplacement(&created));
    EXPECT_EQ(read(path("fresh.xml")), "fresh");
}

TEST_F(FileOnDisk, ReplacementThroughALinkReplacesTheLinkedFile)
{
    write("target.xml", "old");
    ASSERT_EQ(symlink("target.xml", path("link.xml").c_str()), 0);
    QELOsapiFileReplacement replacement;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&replacement, path("link.xml").c_str()));
    fputs("new", replacement.file);
    ASSERT_TRUE(QELOsapiFile_commitReplacement(&replacement));
    struct stat status;
    ASSERT_EQ(lstat(path("link.xml").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(read(path("target.xml")), "new");
    EXPECT_EQ(names(), "link.xml target.xml ");
}

TEST_F(FileOnDisk, ReplacementOfADeviceWritesInPlace)
{
    QELOsapiFileReplacement replacement;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&replacement, "/dev/null"));
    EXPECT_EQ(replacement.temporaryPath, nullptr);
    fputs("discarded", replacement.file);
    EXPECT_TRUE(QELOsapiFile_commitReplacement(&replacement));
    struct stat status;
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

/*
 * A pipe has no name of its own: reached through a descriptor's link (as
 * /dev/stdout is when the output is piped), it is written in place.
 */
TEST_F(FileOnDisk, ReplacementOfAPipeReachedThroughItsDescriptorWritesInPlace)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
    QELOsapiFileReplacement replacement;
    ASSERT_TRUE(QELOsapiFile_beginReplacement(&replacement, name.c_str()));
    EXPECT_EQ(replacement.temporaryPath, nullptr);
    fputs("new", replacement.file);
    EXPECT_TRUE(QELOsapiFile_commitReplacement(&replacement));
    close(ends[1]);
    char text[8] = {0};
    EXPECT_EQ(::read(ends[0], text, sizeof(text) - 1), 3);
    EXPECT_STREQ(text, "new");
    close(ends[0]);
}

TEST_F(FileOnDisk, ReplacementInAMissingDirectoryFails)
{
    QELOsapiFileReplacement replacement;
    EXPECT_FALSE(QELOsapiFile_beginReplacement(&replacement, path("missing/out.xml").c_str()));
    EXPECT_EQ(replacement.file, nullptr);
}

/*
 * Whether a file may be written is the file's permission, not its
 * directory's: a file the user may not write is refused, as opening it
 * would be, and a file the user may write is written even where no new
 * name can be made. Run as an unprivileged user, for whom those
 * permissions hold.
 */
TEST_F(FileOnDisk, ReplacementHonoursTheTargetsOwnPermission)
{
    const struct {
        const char *what;
        mode_t fileMode;
        mode_t directoryMode;
        bool written;
    } cases[] = {
        {"read-only file in a writable directory", 0444, 0755, false},
        {"writable file in a read-only directory", 0644, 0555, true},
        {"writable file in a writable directory", 0644, 0755, true},
    };
    const bool privileged = geteuid() == 0;
    const uid_t user = privileged ? 65534 : geteuid();
    const gid_t group = privileged ? 65534 : getegid();
    for (const auto &c : cases) {
        write("out.xml", "old");
        ASSERT_EQ(chown(path("out.xml").c_str(), user, group), 0);
        ASSERT_EQ(chown(directory_.c_str(), user, group), 0);
        ASSERT_EQ(chmod(path("out.xml").c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(directory_.c_str(), c.directoryMode), 0);

        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (privileged && (setgid(group) != 0 || setuid(user) != 0)) {
                _exit(3);
            }
            QELOsapiFileReplacement replacement;
            if (!QELOsapiFile_beginReplacement(&replacement, path("out.xml").c_str())) {
                _exit(1);
            }
            fputs("new", replacement.file);
            _exit(QELOsapiFile_commitReplacement(&replacement) ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), c.written ? 0 : 1) << c.what;
        ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
        EXPECT_EQ(read(path("out.xml")), c.written ? "new" : "old") << c.what;
        EXPECT_EQ(names(), "out.xml ") << c.what;
        ASSERT_EQ(unlink(path("out.xml").c_str()), 0);
    }
}
