#include <gtest/gtest.h>

#include <string>

#include "dds/xml_qos/TagIndex.h"

namespace {

struct Row {
    int code;
    const char *name;
};

/* Duplicates apart, of one length, and a name longer than the index tells lengths apart. */
const std::string kLong(DDS_XML_QOS_TAG_INDEX_MAX_LENGTH + 5, 'x');
const Row kRows[] = {
    {1, "protocol"}, {2, "history"}, {3, "deadline"}, {4, "protocol"}, {5, "lifespan"}, {6, kLong.c_str()},
};

class TagIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_XMLQosTagIndex_initialize(&index_, kRows, sizeof(kRows) / sizeof(kRows[0]), sizeof(Row),
                                      offsetof(Row, name));
    }
    /* Codes of every matching row, in the order the index gives them. */
    std::string codes(const char *tag) const
    {
        std::string found;
        for (int32_t i = DDS_XMLQosTagIndex_find(&index_, tag, -1); i >= 0;
             i = DDS_XMLQosTagIndex_find(&index_, tag, i)) {
            found += std::to_string(kRows[i].code);
        }
        return found;
    }
    DDS_XMLQosTagIndex index_;
};

TEST_F(TagIndex, FindsEveryRowOfTheNameIgnoringCaseInTableOrder)
{
    const struct {
        const char *tag;
        const char *codes;
    } cases[] = {
        {"protocol", "14"}, {"PROTOCOL", "14"}, {"Deadline", "3"}, {"deadLINE", "3"}, {"lifespan", "5"}, {"history", "2"},
        /* same length as rows it must not match */
        {"deadlinf", ""}, {"protocox", ""},
        {"", ""}, {"histor", ""}, {"historyy", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.codes, codes(c.tag)) << c.tag;
    }
}

TEST_F(TagIndex, NamesLongerThanTheIndexStillMatchExactlyIgnoringCase)
{
    std::string upper(kLong.size(), 'X');
    EXPECT_EQ("6", codes(upper.c_str()));
    EXPECT_EQ("", codes(std::string(kLong.size() + 1, 'x').c_str()));
    EXPECT_EQ("", codes(std::string(DDS_XML_QOS_TAG_INDEX_MAX_LENGTH, 'x').c_str()));
}

}  // namespace
