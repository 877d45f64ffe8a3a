#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "dds/xml/FileInfoList.h"

namespace {

class FileInfoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ddsxml_infoXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory_ = pattern;
        list_ = DDS_XMLFileInfoList_new();
        ASSERT_NE(nullptr, list_);
    }
    void TearDown() override
    {
        DDS_XMLFileInfoList_delete(list_);
        std::string command = "rm -rf '" + directory_ + "'";
        (void)system(command.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = directory_ + "/" + name;
        FILE *file = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        return path;
    }
    /* Asserts the file and tells whether it was already listed. */
    bool listed(const std::string &path)
    {
        DDS_Boolean already = DDS_BOOLEAN_TRUE;
        EXPECT_TRUE(DDS_XMLFileInfoList_assertFile(list_, &already, path.c_str()));
        return already != 0;
    }
    DDS_XMLFileInfoList *list_ = nullptr;
    std::string directory_;
};

TEST_F(FileInfoListTest, FilesWithTheSameBytesAreOneFile)
{
    std::string a = write("a.xml", "<types/>");
    std::string copy = write("copy.xml", "<types/>");
    std::string b = write("b.xml", "<types> </types>");
    EXPECT_FALSE(listed(a));
    EXPECT_TRUE(listed(a));
    EXPECT_TRUE(listed(copy));
    EXPECT_FALSE(listed(b));
    EXPECT_EQ(2, REDAInlineList_getSize(&list_->list));
}

TEST_F(FileInfoListTest, TheDigestIsMd5OfTheBytes)
{
    std::string empty = write("empty", "");
    EXPECT_FALSE(listed(empty));
    DDS_XMLFileInfo *info = (DDS_XMLFileInfo *)REDAInlineList_getFirst(&list_->list);
    /* MD5("") = d41d8cd98f00b204e9800998ecf8427e */
    static const unsigned char expected[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                               0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    EXPECT_EQ(0, memcmp(expected, info->digest, 16));
}

TEST_F(FileInfoListTest, BeyondThePreallocatedRecordsTheHeapServes)
{
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(listed(write("f" + std::to_string(i), std::to_string(i))));
    }
    EXPECT_EQ(40, REDAInlineList_getSize(&list_->list));
    EXPECT_EQ(32, list_->preallocatedInUse);
    DDS_XMLFileInfo *last = (DDS_XMLFileInfo *)REDAInlineList_getLast(&list_->list);
    EXPECT_FALSE(last->preallocated);

    /* Emptied, the list starts again with its own records. */
    DDS_XMLFileInfoList_finalize(list_);
    EXPECT_EQ(0, REDAInlineList_getSize(&list_->list));
    EXPECT_EQ(0, list_->preallocatedInUse);
    EXPECT_FALSE(listed(directory_ + "/f3"));
    EXPECT_EQ(&list_->preallocatedInfos[0], (DDS_XMLFileInfo *)REDAInlineList_getFirst(&list_->list));
}

TEST_F(FileInfoListTest, AMissingFileIsReported)
{
    LogCapture log;
    DDS_Boolean already = DDS_BOOLEAN_TRUE;
    std::string missing = directory_ + "/missing.xml";
    EXPECT_FALSE(DDS_XMLFileInfoList_assertFile(list_, &already, missing.c_str()));
    EXPECT_FALSE(already);
    EXPECT_TRUE(log.contains("!open file: " + missing + "\n"));
}

/* The first document goes in by name; files asserted after it are compared with its bytes all the same. */
TEST_F(FileInfoListTest, AFirstFileRecordedUnreadIsComparedByItsBytes)
{
    std::string a = write("a.xml", "<dds/>");
    std::string copy = write("copy.xml", "<dds/>");
    std::string b = write("b.xml", "<types/>");
    DDS_Boolean already = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, a.c_str()));
    EXPECT_FALSE(already);
    EXPECT_TRUE(listed(copy));
    EXPECT_TRUE(listed(a));
    EXPECT_FALSE(listed(b));
    EXPECT_EQ(2, REDAInlineList_getSize(&list_->list));

    /* Into a list that holds files already, the file is read and compared at once. */
    EXPECT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, copy.c_str()));
    EXPECT_TRUE(already);
}

TEST_F(FileInfoListTest, AFirstFileRecordedUnreadIsReadOnlyWhenAnotherFileComes)
{
    std::string a = write("a.xml", "<dds/>");
    DDS_Boolean already = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, a.c_str()));
    ASSERT_EQ(0, unlink(a.c_str()));
    /* Gone before its bytes were needed: the next file cannot be compared with it. */
    LogCapture log;
    std::string b = write("b.xml", "<types/>");
    EXPECT_FALSE(DDS_XMLFileInfoList_assertFile(list_, &already, b.c_str()));
    EXPECT_TRUE(log.contains("!open file: " + a + "\n")) << log.text();
    /* The name is forgotten with the failure; the list goes on. */
    EXPECT_FALSE(listed(b));
    EXPECT_EQ(1, REDAInlineList_getSize(&list_->list));
}

TEST_F(FileInfoListTest, AFirstFileThatCannotBeOpenedIsReportedAtOnce)
{
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {directory_ + "/missing.xml", "!open file: " + directory_ + "/missing.xml\n"},
        {directory_, directory_},
    };
    for (const Case &c : cases) {
        LogCapture log;
        DDS_Boolean already = DDS_BOOLEAN_TRUE;
        EXPECT_FALSE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, c.path.c_str())) << c.path;
        EXPECT_FALSE(already);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_EQ(nullptr, list_->unreadPath);
    }
}

/* A name still unread when the list is emptied or deleted goes with it (the leak checker watches the delete). */
TEST_F(FileInfoListTest, FinalizeForgetsAFileRecordedUnread)
{
    std::string a = write("a.xml", "<dds/>");
    DDS_Boolean already = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, a.c_str()));
    DDS_XMLFileInfoList_finalize(list_);
    EXPECT_EQ(nullptr, list_->unreadPath);
    EXPECT_FALSE(listed(a));
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, a.c_str()));
    EXPECT_TRUE(already);
    DDS_XMLFileInfoList_finalize(list_);
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, a.c_str()));
}

TEST_F(FileInfoListTest, EveryFileReadIsKnownByItsIdentityDuplicatesToo)
{
    std::string first = write("first.xml", "<dds/>");
    std::string a = write("a.xml", "<types/>");
    std::string copy = write("copy.xml", "<types/>");
    auto identities = [&]() {
        int32_t count = 0;
        const QELOsapiFileIdentity *read = DDS_XMLFileInfoList_getReadFiles(list_, &count);
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back({read[i].device, read[i].inode});
        }
        return out;
    };
    auto identityOf = [](const std::string &path) {
        QELOsapiFileIdentity identity;
        EXPECT_TRUE(QELOsapiFile_getIdentity(path.c_str(), &identity));
        return std::make_pair(identity.device, identity.inode);
    };
    DDS_Boolean already = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_XMLFileInfoList_assertFileUnread(list_, &already, first.c_str()));
    EXPECT_FALSE(listed(a));
    EXPECT_TRUE(listed(copy)) << "the same bytes: read, but not parsed again";
    EXPECT_TRUE(listed(a));
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {identityOf(first), identityOf(a), identityOf(copy)};
    EXPECT_EQ(identities(), expected);
    DDS_XMLFileInfoList_finalize(list_);
    EXPECT_TRUE(identities().empty());
}

TEST_F(FileInfoListTest, InitializeKeepsALiveList)
{
    EXPECT_FALSE(listed(write("a", "a")));
    EXPECT_TRUE(DDS_XMLFileInfoList_initialize(list_));
    EXPECT_EQ(1, REDAInlineList_getSize(&list_->list));
}

} // namespace
