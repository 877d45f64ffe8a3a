#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "reda/String.h"

namespace {

TEST(TagIs, MatchesANameInAnyCaseAndNothingElse)
{
    static const struct {
        const char *tag;
        const char *name;
        bool same;
    } cases[] = {
        {"element", "element", true},
        {"ELEMENT", "element", true},
        {"Element", "element", true},
        {"elemenT", "element", true},
        {"element", "ELEMENT", true},
        {"elements", "element", false},
        {"flement", "element", false},
        {"Flement", "element", false},
        {"", "element", false},
        {nullptr, "element", false},
        {"", "", true},
        {"_name", "_name", true},
        {"1name", "2name", false},
        {"known", "KNOWN", true},
        {"HALT", "halt", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.same, (bool)DDS_XMLQos_tagIs(c.tag, c.name))
            << (c.tag != nullptr ? c.tag : "(null)") << " / " << c.name;
    }
}

/* Every pair of tags and names, in several spellings, agrees with the case-insensitive comparison. */
TEST(TagIs, AgreesWithTheCaseInsensitiveComparisonOnEveryPair)
{
    const char *const words[] = {"name", "value", "element", "kind", "sec", "nanosec", "base_name", "Name", "a", "z"};
    std::vector<std::string> spellings;
    for (const char *word : words) {
        std::string upper = word;
        std::string mixed = word;
        for (size_t i = 0; i < upper.size(); ++i) {
            upper[i] = (char)toupper((unsigned char)upper[i]);
            if (i % 2 == 1) {
                mixed[i] = upper[i];
            }
        }
        spellings.insert(spellings.end(), {word, upper, mixed, std::string(word) + "_"});
    }
    for (const std::string &tag : spellings) {
        for (const std::string &name : spellings) {
            EXPECT_EQ(REDAString_compareIgnoreCase(tag.c_str(), name.c_str()) == 0,
                      (bool)DDS_XMLQos_tagIs(tag.c_str(), name.c_str()))
                << tag << " / " << name;
        }
    }
}

} // namespace
