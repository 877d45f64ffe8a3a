/* A topic filter takes a name as a pattern or as the very same text. */
#include <gtest/gtest.h>

#include "dds/xml_qos/XMLQosProfile.h"

namespace {

struct FilterCase {
    const char *filter;
    const char *name;
    bool matches;
};

const FilterCase FILTER_CASES[] = {
    {"Topic3*", "Topic3a", true},
    {"Topic3*", "Topic3", true},
    {"Topic2*", "Topic3*", false}, /* heads differ */
    {"Topic3*", "Topic3*", true},  /* a filter met as a name: the star takes the star */
    {"Topic", "Topic3", false},    /* the name goes on past the filter */
    {"Topic3", "Topic", false},    /* the name ends inside the head */
    {"", "", true},
    {"", "T", false},
    {"T", "", false},
    {"*", "", true},
    {"?opic", "Topic", true}, /* no head at all */
    {"T?pic", "Tbpic", true},
    {"T?pic", "Xopic", false},
    {"[ST]opic", "Topic", true},
    {"[!S]opic", "Sopic", false},
    {"To\\*", "To*", true}, /* an escaped star stands for itself */
    {"To\\*", "Tox", false},
    {"topic*", "Topic1", false}, /* case counts */
    {"A[", "A[", true},          /* an unclosed bracket is the same text */
    {"Topic[", "Topicx", false},
    {"Topic1*", "Topic12*", true}, /* a head and one star: whatever the name has left */
    {"Topic**", "Topic", true},
    {"T*", "", false},
    {"T*c", "Tic", true}, /* a star inside: the pattern decides */
    {"T*c", "Tix", false},
};

class TopicFilterMatch : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TopicFilterMatch, TakesTheNameAsPatternOrSameText)
{
    const FilterCase &filterCase = GetParam();
    EXPECT_EQ(filterCase.matches, DDS_XMLQos_topicFilterMatches(filterCase.filter, filterCase.name) != 0)
        << "filter '" << filterCase.filter << "' name '" << filterCase.name << "'";
}

INSTANTIATE_TEST_SUITE_P(Cases, TopicFilterMatch, ::testing::ValuesIn(FILTER_CASES));

} // namespace
