/* The ancestor list of a profile for a tag and topic name, asked again and again in any order. */
#include <string>
#include <vector>

#include "QosProfileHarness.h"
#include "dds/xml_qos/XMLQosI.h"

namespace ancestors_test {

using Ancestors = QosProfileHarness;

/*
 * P0 .. P11, each based on the one before, each with an unfiltered writer
 * "u" and a writer "f" for topics T<i>*: T1* also takes T10 and T11, so a
 * name's choices differ from its neighbours' deep in the chain.
 */
std::string chain(int length, int noInheritAt)
{
    std::string text;
    for (int i = 0; i < length; ++i) {
        std::string index = std::to_string(i);
        text += "<qos_profile name=\"P" + index + "\"" +
                (i > 0 ? " base_name=\"P" + std::to_string(i - 1) + "\"" : "") + ">\n";
        text += " <datawriter_qos name=\"f\" topic_filter=\"T" + index + "*\"/>\n";
        text += " <datawriter_qos name=\"u\">";
        if (i == noInheritAt) {
            text += "<property inherit=\"false\"><value/></property>";
        }
        text += "</datawriter_qos>\n";
        text += "</qos_profile>\n";
    }
    return text;
}

bool takes(int index, const char *topicName)
{
    std::string head = "T" + std::to_string(index);
    return topicName != nullptr && std::string(topicName).compare(0, head.size(), head) == 0;
}

struct Entry {
    std::string name;
    int32_t flag;
    bool operator==(const Entry &other) const { return name == other.name && flag == other.flag; }
};

std::ostream &operator<<(std::ostream &out, const Entry &entry)
{
    return out << entry.name << "/" << entry.flag;
}

class AncestorList : public Ancestors {
protected:
    std::vector<Entry> walk(int profileIndex, const char *topicName, int32_t inherit)
    {
        std::string name = "L::P" + std::to_string(profileIndex);
        DDS_XMLObjectNodeList list;
        REDAInlineList_init(&list);
        std::vector<Entry> entries;
        EXPECT_TRUE(DDS_XMLQosProfile_populate_ancestors(profile(name.c_str()), &list, "datawriter_qos", topicName,
                                                         DDS_BOOLEAN_FALSE, inherit));
        for (REDAInlineListNode *at = REDAInlineList_getFirst(&list); at != nullptr;
             at = REDAInlineListNode_getNext(at)) {
            const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
            entries.push_back({DDS_XMLObject_get_fully_qualified_name(node->object), node->flag});
        }
        DDS_XMLObjectNodeList_finalize(&list);
        return entries;
    }

    /* Farthest first; below an element refusing inheritance every entry has flag 0. */
    static std::vector<Entry> expected(int profileIndex, const char *topicName, int32_t inherit, int noInheritAt)
    {
        std::vector<Entry> entries;
        for (int i = 0; i <= profileIndex; ++i) {
            bool filtered = takes(i, topicName);
            bool cut =
                inherit == 0 || (noInheritAt > i && noInheritAt <= profileIndex && !takes(noInheritAt, topicName));
            entries.push_back({"::L::P" + std::to_string(i) + (filtered ? "::f" : "::u"), cut ? 0 : 1});
        }
        return entries;
    }
};

const char *const NAMES[] = {"T1", "T10", "T11", "T2", "T5x", "Z", nullptr};

TEST_F(AncestorList, EveryQuestionGetsItsOwnListWhateverWasAskedBefore)
{
    const int noInheritAt = 7;
    ASSERT_TRUE(parseLibrary(chain(12, noInheritAt))) << log_.text();
    /* Up the chain, down it, and each name twice in a row: every remembered walk is met by every other name. */
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 12; ++step) {
            int index = round == 0 ? step : 11 - step;
            for (const char *name : NAMES) {
                for (int32_t inherit : {1, 0, 1}) {
                    EXPECT_EQ(expected(index, name, inherit, noInheritAt), walk(index, name, inherit))
                        << "P" << index << " " << (name ? name : "(none)") << " inherit " << inherit;
                }
            }
        }
    }
}

/* A walk down a chain longer than the filter tests a walk keeps at hand, asked first from its far end. */
TEST_F(AncestorList, AChainWithMoreFiltersThanAWalkKeepsAtHandChoosesAlike)
{
    const int length = 90;
    const int noInheritAt = 70;
    ASSERT_TRUE(parseLibrary(chain(length, noInheritAt))) << log_.text();
    const char *const names[] = {"T1", "T7", "T70", "T85", "Z"};
    for (int index : {length - 1, 75, 69, 40, length - 1}) {
        for (const char *name : names) {
            EXPECT_EQ(expected(index, name, 1, noInheritAt), walk(index, name, 1)) << "P" << index << " " << name;
        }
    }
}

TEST_F(AncestorList, ANewDocumentIsNeverAnsweredFromAReleasedOne)
{
    ASSERT_TRUE(parseLibrary(chain(12, -1))) << log_.text();
    for (int index = 0; index < 12; ++index) {
        EXPECT_EQ(expected(index, "T1", 1, -1), walk(index, "T1", 1));
    }
    DDS_XMLParser_freeDOM(parser_, root_);
    root_ = nullptr;
    /* The same names and mostly the same addresses, but every other profile refuses inheritance. */
    std::string text;
    for (int i = 0; i < 12; ++i) {
        std::string index = std::to_string(i);
        text += "<qos_profile name=\"P" + index + "\"" +
                (i > 0 ? " base_name=\"P" + std::to_string(i - 1) + "\"" : "") +
                ">\n <datawriter_qos name=\"f\" topic_filter=\"T" + index + "*\"/>\n <datawriter_qos name=\"u\">" +
                (i % 2 == 1 ? "<property inherit=\"false\"><value/></property>" : "") +
                "</datawriter_qos>\n</qos_profile>\n";
    }
    ASSERT_TRUE(parseLibrary(text)) << log_.text();
    for (int index = 0; index < 12; ++index) {
        std::vector<Entry> entries = walk(index, "T1", 1);
        ASSERT_EQ(size_t(index + 1), entries.size());
        /* The nearest profile refusing inheritance with its unfiltered writer cuts off every farther entry. */
        int cutAt = -1;
        for (int i = index; i > 0 && cutAt < 0; --i) {
            if (i % 2 == 1 && !takes(i, "T1")) {
                cutAt = i;
            }
        }
        for (int i = 0; i <= index; ++i) {
            EXPECT_EQ(i < cutAt ? 0 : 1, entries[i].flag) << "P" << index << " entry " << i;
        }
    }
}

} // namespace ancestors_test
