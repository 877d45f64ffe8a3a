#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/StartTagTables.h"
#include "xml/DtdParser.h"

namespace {

/* Tags the memo keeps, and tags it must work out anew every time (case, length). */
std::vector<std::string> tags()
{
    std::vector<std::string> out = {"base_name",
                                    "element",
                                    "name",
                                    "role_name",
                                    "asynchronous_publisher",
                                    "value",
                                    "sec",
                                    "nanosec",
                                    "kind",
                                    "depth",
                                    "unknown_tag",
                                    "protocol",
                                    "resource_limits",
                                    "entity_factory",
                                    "Durability",
                                    "HISTORY",
                                    "Name",
                                    "ELEMENT",
                                    std::string(40, 'x'),
                                    std::string(70, 'x'),
                                    "disable_positive_acks_enable_adaptive_sample_keep_duration",
                                    "multicast",
                                    "representation"};
    size_t count = 0;
    const DDS_XMLQosPolicyRow *rows = DDS_XMLQos_policyRows(&count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(rows[i].name);
    }
    return out;
}

/* The facts are what the tables say, whichever hash the tag comes with and whatever else used its slot. */
TEST(TagFacts, AgreeWithTheTablesWhateverTheSlotHeldBefore)
{
    const std::vector<std::string> all = tags();
    static const char *const words[] = {"base_name", "element", "name", "role_name", "asynchronous_publisher"};
    /* The parser's hash, one hash for every tag (each evicts the last), and the hash of another tag. */
    for (int hashing = 0; hashing < 3; ++hashing) {
        for (int round = 0; round < 2; ++round) {
            for (size_t t = 0; t < all.size(); ++t) {
                const char *tag = all[t].c_str();
                QELXMLTagKey key;
                QELXMLTagKey_make(&key, hashing == 2 ? all[(t + 1) % all.size()].c_str() : tag);
                uint32_t hash = hashing == 1 ? 7u : key.hash;
                DDS_XMLQosTagFacts scratch;
                const DDS_XMLQosTagFacts *facts = DDS_XMLQos_tagFacts(tag, hash, &scratch);
                for (int32_t kind = -1; kind <= DDS_XML_QOS_KIND_COUNT; ++kind) {
                    DDS_Boolean known = DDS_BOOLEAN_FALSE;
                    DDS_Boolean factsKnown = DDS_BOOLEAN_TRUE;
                    EXPECT_EQ(DDS_XMLQosTagFacts_policyRow(facts, kind, &factsKnown),
                              DDS_XMLQos_findPolicyRow(tag, kind, &known))
                        << tag << " kind " << kind;
                    EXPECT_EQ(factsKnown, known) << tag;
                }
                EXPECT_EQ(facts->closing != 0, DDS_XMLQos_isPolicyClosingTag(tag) != 0) << tag;
                EXPECT_EQ(DDS_XMLQosTagFacts_fieldCode(facts), DDS_XMLQos_findFieldCode(tag)) << tag;
                for (size_t w = 0; w < sizeof(words) / sizeof(words[0]); ++w) {
                    EXPECT_EQ((facts->words & (1u << w)) != 0, DDS_XMLQos_tagIs(tag, words[w]) != 0)
                        << tag << " is " << words[w];
                }
            }
        }
    }
}

} // namespace
