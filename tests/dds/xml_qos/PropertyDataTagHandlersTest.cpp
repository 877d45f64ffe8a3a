#include "QosProfileHarness.h"

#include <string>
#include <utility>
#include <vector>

#include "dds/xml_qos/XMLQosI.h"
#include "osapi/Heap.h"

namespace {

using PropertyDataTags = QosProfileHarness;

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs propertiesOf(DDS_PropertyQosPolicy *policy, const char *prefix)
{
    Pairs result;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy->value); ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(&policy->value, i);
        if (strncmp(property->name, prefix, strlen(prefix)) == 0) {
            result.emplace_back(property->name, property->value);
        }
    }
    return result;
}

Pairs tagsOf(DDS_DataTagQosPolicy *policy)
{
    Pairs result;
    for (DDS_Long i = 0; i < DDS_TagSeq_get_length(&policy->tags); ++i) {
        const DDS_Tag_t *tag = DDS_TagSeq_get_reference(&policy->tags, i);
        result.emplace_back(tag->name, tag->value);
    }
    return result;
}

std::string pair(const char *name, const char *value, const char *propagate = nullptr)
{
    std::string text = std::string("<element><name>") + name + "</name><value>" + value + "</value>";
    if (propagate != nullptr) {
        text += std::string("<propagate>") + propagate + "</propagate>";
    }
    return text + "</element>";
}

const char BASE[] = "<datawriter_qos name=\"B\"><property><value>"
                    "<element><name>t.a</name><value>1</value></element>"
                    "<element><name>t.c</name><value>3</value></element>"
                    "</value></property></datawriter_qos>\n";

TEST_F(PropertyDataTags, InheritingListsMergeAndReplacingListsStartAfresh)
{
    ASSERT_TRUE(parseLibrary(std::string(BASE) + "<datawriter_qos name=\"Merge\" base_name=\"B\"><property><value>" +
                             pair("t.a", "10") + pair("t.b", "20", "true") +
                             "</value></property></datawriter_qos>\n"
                             "<datawriter_qos name=\"Replace\" base_name=\"B\"><property inherit=\"false\"><value>" +
                             pair("t.a", "10") + pair("t.a", "11") + "</value></property></datawriter_qos>\n"))
        << log_.text();
    EXPECT_EQ((Pairs{{"t.a", "10"}, {"t.c", "3"}, {"t.b", "20"}}),
              propertiesOf(&DDS_XMLQos_value(element("L::Merge"))->datawriter.property, "t."));
    /* The second pair of the same name is skipped; the parse goes on. */
    EXPECT_EQ((Pairs{{"t.a", "10"}}),
              propertiesOf(&DDS_XMLQos_value(element("L::Replace"))->datawriter.property, "t."));
    DDS_Property_t *propagated =
        DDS_PropertyQosPolicyHelper_lookup_property(&DDS_XMLQos_value(element("L::Merge"))->datawriter.property, "t.b");
    ASSERT_NE(nullptr, propagated);
    EXPECT_TRUE(propagated->propagate);
}

/*
 * A list far longer than its first allocation: every pair kept in order,
 * and a name given again found wherever it lies, whether the list inherits
 * (the later value wins) or replaces (the first one stays).
 */
TEST_F(PropertyDataTags, ALongListFindsRepeatedNamesWhereverTheyLie)
{
    std::string pairs;
    Pairs inherited{{"t.a", "1"}, {"t.c", "3"}};
    Pairs replaced;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "t.n" + std::to_string(i);
        pairs += pair(name.c_str(), std::to_string(i).c_str());
        inherited.emplace_back(name, std::to_string(i));
        replaced.emplace_back(name, std::to_string(i));
    }
    /* Again: the base's first name, one from the start and one from the end of the long list. */
    std::string again = pair("t.a", "a") + pair("t.n0", "zero") + pair("t.n2999", "last");
    inherited[0].second = "a";
    inherited[2].second = "zero";
    inherited.back().second = "last";
    replaced.insert(replaced.begin(), {"t.a", "a"});
    ASSERT_TRUE(parseLibrary(std::string(BASE) + "<datawriter_qos name=\"Merge\" base_name=\"B\"><property><value>" +
                             pairs + again + "</value></property></datawriter_qos>\n" +
                             "<datawriter_qos name=\"Replace\" base_name=\"B\"><property inherit=\"false\"><value>" +
                             pair("t.a", "a") + pairs + again + "</value></property></datawriter_qos>\n"))
        << log_.text();
    EXPECT_EQ(inherited, propertiesOf(&DDS_XMLQos_value(element("L::Merge"))->datawriter.property, "t."));
    EXPECT_EQ(replaced, propertiesOf(&DDS_XMLQos_value(element("L::Replace"))->datawriter.property, "t."));
}

/*
 * Elements read one after another share the name index: long and short
 * lists in turns, each giving a name again, each find the names of their
 * own list only.
 */
TEST_F(PropertyDataTags, ListsOfAlternatingLengthsFindOnlyTheirOwnNames)
{
    const int lengths[] = {100, 3, 40, 0, 31, 32, 200, 1};
    std::string document = BASE;
    std::vector<Pairs> expected;
    for (size_t e = 0; e < sizeof(lengths) / sizeof(lengths[0]); ++e) {
        std::string prefix = "t.e" + std::to_string(e) + ".";
        Pairs own{{"t.a", "1"}, {"t.c", "3"}};
        std::string pairs;
        for (int i = 0; i < lengths[e]; ++i) {
            std::string name = prefix + std::to_string(i);
            pairs += pair(name.c_str(), "v");
            own.emplace_back(name, "v");
        }
        /* The base's name, and the element's first name when it has one, given again. */
        pairs += pair("t.c", "again");
        own[1].second = "again";
        if (lengths[e] > 0) {
            pairs += pair((prefix + "0").c_str(), "first");
            own[2].second = "first";
        }
        document += "<datawriter_qos name=\"E" + std::to_string(e) + "\" base_name=\"B\"><property><value>" + pairs +
                    "</value></property></datawriter_qos>\n";
        expected.push_back(own);
    }
    ASSERT_TRUE(parseLibrary(document)) << log_.text();
    for (size_t e = 0; e < expected.size(); ++e) {
        std::string name = "L::E" + std::to_string(e);
        EXPECT_EQ(expected[e], propertiesOf(&DDS_XMLQos_value(element(name.c_str()))->datawriter.property, "t."))
            << name;
    }
}

/*
 * Short lists are searched by a walk, long ones through the index: names
 * given again before and after a list grows from one to the other are found
 * the same way, whether the heir inherits or replaces.
 */
TEST_F(PropertyDataTags, NamesGivenAgainAcrossShortAndLongLengths)
{
    /* Two short of the length where lookups go through the index. */
    const int baseLength = 62;
    std::string base = "<datawriter_qos name=\"Base\"><property><value>";
    Pairs basePairs;
    for (int i = 0; i < baseLength; ++i) {
        std::string name = "t.b" + std::to_string(i);
        base += pair(name.c_str(), "b");
        basePairs.emplace_back(name, "b");
    }
    base += "</value></property></datawriter_qos>\n";
    std::string own = pair("t.b5", "early");
    Pairs added;
    for (int i = 0; i < 6; ++i) {
        std::string name = "t.h" + std::to_string(i);
        own += pair(name.c_str(), "h");
        added.emplace_back(name, "h");
    }
    own += pair("t.b61", "late") + pair("t.h0", "again");
    ASSERT_TRUE(parseLibrary(base + "<datawriter_qos name=\"Merge\" base_name=\"Base\"><property><value>" + own +
                             "</value></property></datawriter_qos>\n" +
                             "<datawriter_qos name=\"Replace\" base_name=\"Base\"><property inherit=\"false\">"
                             "<value>" +
                             own + "</value></property></datawriter_qos>\n"))
        << log_.text();
    Pairs merged = basePairs;
    merged[5].second = "early";
    merged[baseLength - 1].second = "late";
    merged.insert(merged.end(), added.begin(), added.end());
    merged[baseLength].second = "again";
    Pairs replaced{{"t.b5", "early"}};
    replaced.insert(replaced.end(), added.begin(), added.end());
    replaced.emplace_back("t.b61", "late");
    EXPECT_EQ(merged, propertiesOf(&DDS_XMLQos_value(element("L::Merge"))->datawriter.property, "t."));
    EXPECT_EQ(replaced, propertiesOf(&DDS_XMLQos_value(element("L::Replace"))->datawriter.property, "t."));
}

TEST_F(PropertyDataTags, PropagateDoesNotCarryOverToTheNextPair)
{
    ASSERT_TRUE(parseLibrary("<participant_qos name=\"P\"><property><value>" + pair("t.x", "1", "true") +
                             pair("t.y", "2") + "</value></property></participant_qos>\n"))
        << log_.text();
    DDS_PropertyQosPolicy *policy = &DDS_XMLQos_value(element("L::P"))->participant.property;
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_property(policy, "t.x")->propagate);
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_property(policy, "t.y")->propagate);
}

TEST_F(PropertyDataTags, SeveralBasesAssertTheirPropertiesUnlessTheHeirRefusesInheritance)
{
    ASSERT_TRUE(parseLibrary(std::string(BASE) + "<datawriter_qos name=\"C\"><property><value>" + pair("t.d", "4") +
                             "</value></property></datawriter_qos>\n"
                             "<datawriter_qos name=\"H\"><base_name><element>B</element><element>C</element>"
                             "</base_name><property><value>" +
                             pair("t.c", "30") +
                             "</value></property>"
                             "</datawriter_qos>\n"
                             "<datawriter_qos name=\"N\"><base_name><element>B</element><element>C</element>"
                             "</base_name><property inherit=\"false\"><value>" +
                             pair("t.e", "5") + "</value></property></datawriter_qos>\n"))
        << log_.text();
    /* The heir's own pair was in its list before the bases were replayed over it, and still wins. */
    EXPECT_EQ((Pairs{{"t.c", "30"}, {"t.a", "1"}, {"t.d", "4"}}),
              propertiesOf(&DDS_XMLQos_value(element("L::H"))->datawriter.property, "t."));
    EXPECT_EQ((Pairs{{"t.e", "5"}}), propertiesOf(&DDS_XMLQos_value(element("L::N"))->datawriter.property, "t."));
}

TEST_F(PropertyDataTags, DataTagsMergeOrReplace)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"B\"><data_tags><tags>" + pair("a", "1") + pair("b", "2") +
                             "</tags></data_tags></datareader_qos>\n"
                             "<datareader_qos name=\"Merge\" base_name=\"B\"><data_tags><tags>" +
                             pair("a", "9") +
                             "</tags></data_tags></datareader_qos>\n"
                             "<datareader_qos name=\"Replace\" base_name=\"B\"><data_tags inherit=\"false\"><tags>" +
                             pair("c", "3") +
                             "</tags></data_tags></datareader_qos>\n"
                             "<datareader_qos name=\"X\"/>\n"
                             "<datareader_qos name=\"H\"><base_name><element>B</element><element>X</element>"
                             "</base_name></datareader_qos>\n"))
        << log_.text();
    EXPECT_EQ((Pairs{{"a", "9"}, {"b", "2"}}), tagsOf(&DDS_XMLQos_value(element("L::Merge"))->datareader.data_tags));
    EXPECT_EQ((Pairs{{"c", "3"}}), tagsOf(&DDS_XMLQos_value(element("L::Replace"))->datareader.data_tags));
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}}), tagsOf(&DDS_XMLQos_value(element("L::H"))->datareader.data_tags));
}

TEST_F(PropertyDataTags, LongNamesAndValues)
{
    std::string name2047(2047, 'n');
    std::string value32767(32767, 'v');
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><property><value>" +
                             pair(name2047.c_str(), value32767.c_str()) + "</value></property></datawriter_qos>\n"))
        << log_.text().substr(0, 1000);
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
        &DDS_XMLQos_value(element("L::W"))->datawriter.property, name2047.c_str());
    ASSERT_NE(nullptr, property);
    EXPECT_EQ(32767u, strlen(property->value));

    struct Case {
        std::string pairs;
        const char *message;
    };
    const Case cases[] = {
        {pair(std::string(2048, 'n').c_str(), "1"), "name too long"},
    };
    DDS_XMLParser_freeDOM(parser_, root_);
    root_ = nullptr;
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary("<datawriter_qos name=\"V\"><property><value>\n" + c.pairs +
                                  "</value></property></datawriter_qos>\n"));
        EXPECT_TRUE(log_.contains(std::string("Parse error at line 4: ") + c.message)) << log_.text().substr(0, 1000);
        EXPECT_TRUE(log_.contains("Parse error at line 4: property name or value")) << log_.text().substr(0, 1000);
    }
}

/* The parser refuses such a text before any handler sees it: the element is driven tag by tag. */
TEST_F(PropertyDataTags, AnOverlongValueIsRefused)
{
    DDS_XMLQos *writer = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&writer, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(writer, "datawriter_qos", 1));
    ASSERT_NE(nullptr, DDS_XMLQos_reading(writer)); /* its pair texts start in the reading buffers */
    static const char *none[] = {nullptr};
    QELXMLContext context = {};
    const char *opened[] = {"property", "value", "element", "name"};
    for (const char *tag : opened) {
        DDS_XMLQos_on_start_tag(&writer->base, tag, none, &context);
    }
    DDS_XMLQos_on_end_tag(&writer->base, "name", "t.a", &context);
    DDS_XMLQos_on_start_tag(&writer->base, "value", none, &context);
    DDS_XMLQos_on_end_tag(&writer->base, "value", std::string(32768, 'v').c_str(), &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("value too long")) << log_.text();
    EXPECT_TRUE(log_.contains("property name or value")) << log_.text();
    DDS_XMLQos_finalizeQosOnly(writer);
    DDS_XMLQosModificationEntryList_finalize(writer);
    QELOsapiHeap_freeStructure(writer);
}

TEST_F(PropertyDataTags, MalformedPairs)
{
    struct Case {
        const char *document;
        const char *message;
    };
    const Case cases[] = {
        {"<datawriter_qos name=\"W\"><property><value>\n<element><value>1</value><name>a</name></element>"
         "</value></property></datawriter_qos>\n",
         "Parse error at line 4: name/value element has no name specified"},
        {"<datawriter_qos name=\"W\"><property><value>\n<element><name>a</name></element>"
         "</value></property></datawriter_qos>\n",
         "Parse error at line 4: property element has no value specified"},
        {"<datawriter_qos name=\"W\"><data_tags><tags>\n<element><name>a</name></element>"
         "</tags></data_tags></datawriter_qos>\n",
         "Parse error at line 4: tag element has no value specified"},
        {"<datawriter_qos name=\"W\"><data_tags inherit=\"false\"><tags>\n<element><name>a</name><value>1</value>"
         "</element><element><name>a</name><value>2</value></element></tags></data_tags></datawriter_qos>\n",
         "!add a"},
        {"<datawriter_qos name=\"W\"><property><value>\n<element><name>a</name><value>1</value>"
         "<propagate>perhaps</propagate></element></value></property></datawriter_qos>\n",
         "Parse error at line 4: boolean expected"},
        {"<datawriter_qos name=\"W\">\n<property inherit=\"maybe\"/></datawriter_qos>\n",
         "Parse error at line 4: boolean expected"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(c.document)) << c.document;
        EXPECT_TRUE(log_.contains(c.message)) << c.document << "\n" << log_.text();
    }
}

} // namespace
