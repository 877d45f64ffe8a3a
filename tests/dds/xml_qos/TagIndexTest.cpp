#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/xml_qos/StartTagTables.h"
#include "reda/String.h"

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

/* Rows whose names differ only in case come back together, in table order; letters outside ASCII still match. */
TEST(TagIndexCaseVariants, RowsOfNamesDifferingInCaseComeBackInTableOrder)
{
    const Row rows[] = {{1, "Alpha"}, {2, "beta"}, {3, "ALPHA"}, {4, "alpha"}, {5, "Alpha"}, {6, "gam\xE9"}};
    DDS_XMLQosTagIndex index;
    DDS_XMLQosTagIndex_initialize(&index, rows, sizeof(rows) / sizeof(rows[0]), sizeof(Row), offsetof(Row, name));
    const struct {
        const char *tag;
        const char *codes;
    } cases[] = {
        {"alpha", "1345"}, {"ALPHA", "1345"}, {"aLpHa", "1345"}, {"Beta", "2"},     {"gam\xE9", "6"}, {"GAM\xE9", "6"},
        {"alph\xE1", ""},  {"alphaa", ""},    {"", ""},          {"alpHa", "1345"}, {"blpha", ""},    {"alphb", ""},
    };
    for (const auto &c : cases) {
        std::string found;
        for (int32_t i = DDS_XMLQosTagIndex_find(&index, c.tag, -1); i >= 0;
             i = DDS_XMLQosTagIndex_find(&index, c.tag, i)) {
            found += std::to_string(rows[i].code);
        }
        EXPECT_EQ(c.codes, found) << c.tag;
    }
}

/*
 * The policy table, the largest the handlers look tags up in, answers every
 * name, in several spellings, with the rows a scan of the table in order
 * would find.
 */
TEST(TagIndexPolicyRows, AnswersAsAScanOfTheTableWould)
{
    size_t count = 0;
    const DDS_XMLQosPolicyRow *rows = DDS_XMLQos_policyRows(&count);
    ASSERT_LE(count, (size_t)DDS_XML_QOS_TAG_INDEX_MAX_ROWS);
    DDS_XMLQosTagIndex index;
    DDS_XMLQosTagIndex_initialize(&index, rows, count, sizeof(DDS_XMLQosPolicyRow),
                                  offsetof(DDS_XMLQosPolicyRow, name));
    std::vector<std::string> tags = {"", "element", "name", "value", "kind", "sec"};
    for (size_t i = 0; i < count; ++i) {
        std::string name = rows[i].name;
        std::string upper = name;
        for (char &c : upper) {
            c = (char)toupper((unsigned char)c);
        }
        tags.push_back(name);
        tags.push_back(upper);
        tags.push_back(name + "x");
        tags.push_back(name.substr(0, name.size() - 1));
    }
    for (const std::string &tag : tags) {
        std::vector<int32_t> scanned;
        for (int32_t row = 0; row < (int32_t)count; ++row) {
            if (REDAString_compareIgnoreCase(tag.c_str(), rows[row].name) == 0) {
                scanned.push_back(row);
            }
        }
        std::vector<int32_t> found;
        for (int32_t i = DDS_XMLQosTagIndex_find(&index, tag.c_str(), -1); i >= 0 && found.size() <= count;
             i = DDS_XMLQosTagIndex_find(&index, tag.c_str(), i)) {
            found.push_back(i);
        }
        EXPECT_EQ(scanned, found) << tag;
    }
}

}  // namespace
