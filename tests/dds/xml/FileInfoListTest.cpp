#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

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

TEST_F(FileInfoListTest, InitializeKeepsALiveList)
{
    EXPECT_FALSE(listed(write("a", "a")));
    EXPECT_TRUE(DDS_XMLFileInfoList_initialize(list_));
    EXPECT_EQ(1, REDAInlineList_getSize(&list_->list));
}

} // namespace
