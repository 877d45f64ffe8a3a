#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/infrastructure/Sequence.h"
#include "tool/Arguments.h"

struct FileListCase {
    const char *value;
    std::vector<std::string> urls;
};

static const FileListCase FILE_LIST_CASES[] = {
    {"a.xml", {"file://a.xml"}},
    {"a.xml;b.xml", {"file://a.xml", "file://b.xml"}},
    /* Nothing is trimmed or unquoted; empty pieces are kept. */
    {"'x y.xml;;/abs/z.xml;'", {"file://'x y.xml", "file://", "file:///abs/z.xml", "file://'"}},
    {";", {"file://", "file://"}},
    {"", {"file://"}},
};

TEST(QosFileList, OneFileUrlPerPieceInOrder)
{
    for (const FileListCase &c : FILE_LIST_CASES) {
        DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
        ::testing::internal::CaptureStdout();
        DDS_Boolean split = splitQosFileList(c.value, &urls);
        std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(split) << c.value;

        std::string expected = "QoS file names detected are: \n";
        ASSERT_EQ(DDS_StringSeq_get_length(&urls), (DDS_Long)c.urls.size()) << c.value;
        EXPECT_EQ(DDS_StringSeq_get_maximum(&urls), (DDS_Long)c.urls.size()) << c.value;
        for (size_t i = 0; i < c.urls.size(); ++i) {
            EXPECT_STREQ(DDS_StringSeq_get(&urls, (DDS_Long)i), c.urls[i].c_str()) << c.value;
            expected += std::to_string(i + 1) + ". " + c.urls[i] + " \n";
        }
        EXPECT_EQ(printed, expected);
        DDS_StringSeq_finalize(&urls);
    }
}

TEST(QosFileList, ReplacesWhatTheListHeld)
{
    DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(splitQosFileList("first.xml;second.xml;third.xml", &urls));
    ASSERT_TRUE(splitQosFileList("only.xml", &urls));
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(DDS_StringSeq_get_length(&urls), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&urls, 0), "file://only.xml");
    DDS_StringSeq_finalize(&urls);
}
