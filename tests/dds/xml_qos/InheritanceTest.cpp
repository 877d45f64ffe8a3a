#include <string.h>

#include "QosProfileHarness.h"
#include "dds/xml_qos/XMLQosI.h"

namespace {

using Inheritance = QosProfileHarness;

int occurrences(const std::string &text, const std::string &piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

const DDS_DataWriterQos *writerOf(DDS_XMLObject *object)
{
    return DDS_XMLDataWriterQos_get_dds_qos(object);
}

TEST_F(Inheritance, TheLaterBaseWinsAndTheElementsOwnValueWinsOverBoth)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B5\"><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>5</depth></history>"
        "<durability><kind>TRANSIENT_DURABILITY_QOS</kind></durability></datawriter_qos>\n"
        "<datawriter_qos name=\"B7\"><history><depth>7</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"Two\"><base_name><element>B5</element><element>B7</element></base_name>"
        "</datawriter_qos>\n"
        "<datawriter_qos name=\"Own\"><base_name><element>B5</element><element>B7</element></base_name>"
        "<history><depth>9</depth></history></datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterQos *two = writerOf(find("L::Two"));
    const DDS_DataWriterQos *own = writerOf(find("L::Own"));
    ASSERT_NE(nullptr, two);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(7, two->history.depth);
    EXPECT_EQ(DDS_TRANSIENT_DURABILITY_QOS, two->durability.kind); /* only B5 set it */
    EXPECT_EQ(9, own->history.depth);
}

TEST_F(Inheritance, TheBaseNameAttributeComesBeforeTheBaseNameEntries)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B5\"><history><depth>5</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"B7\"><history><depth>7</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"W\" base_name=\"B7\"><base_name><element>B5</element></base_name></datawriter_qos>\n"
        "<qos_profile name=\"P5\"><datawriter_qos><history><depth>5</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"P7\"><datawriter_qos><history><depth>7</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"P\" base_name=\"P7\"><base_name><element>P5</element></base_name></qos_profile>\n"))
        << log_.text();
    EXPECT_EQ(5, writerOf(find("L::W"))->history.depth);
    EXPECT_EQ(5, writerQos("L::P", nullptr)->history.depth);
}

/* Each element of a profile with bases replays them under its own values, even where another element is chosen first. */
TEST_F(Inheritance, EveryElementOfAProfileWithBasesKeepsItsOwnValues)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B\"><history><depth>5</depth></history>"
        "<ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership></datawriter_qos>\n"
        "<qos_profile name=\"P\"><base_name><element>B</element></base_name>\n"
        "  <datawriter_qos name=\"W1\"><history><depth>11</depth></history></datawriter_qos>\n"
        "  <datawriter_qos name=\"W2\"><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>"
        "</datawriter_qos>\n"
        "  <datawriter_qos name=\"WA\" topic_filter=\"A*\"><history><depth>12</depth></history></datawriter_qos>\n"
        "  <datawriter_qos name=\"WQ\" topic_filter=\"A?\"><lifespan><duration><sec>3</sec></duration></lifespan>"
        "</datawriter_qos>\n"
        "</qos_profile>\n"))
        << log_.text();
    struct Expected {
        const char *name;
        DDS_Long depth;
        DDS_DurabilityQosPolicyKind durability;
    };
    static const Expected expected[] = {
        {"L::P::W1", 11, DDS_VOLATILE_DURABILITY_QOS},
        {"L::P::W2", 5, DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
        {"L::P::WA", 12, DDS_VOLATILE_DURABILITY_QOS},
        {"L::P::WQ", 5, DDS_VOLATILE_DURABILITY_QOS},
    };
    for (const Expected &e : expected) {
        const DDS_DataWriterQos *qos = writerOf(find(e.name));
        ASSERT_NE(nullptr, qos) << e.name;
        EXPECT_EQ(e.depth, qos->history.depth) << e.name;
        EXPECT_EQ(e.durability, qos->durability.kind) << e.name;
        EXPECT_EQ(DDS_EXCLUSIVE_OWNERSHIP_QOS, qos->ownership.kind) << e.name;
    }
    EXPECT_EQ(3, writerOf(find("L::P::WQ"))->lifespan.duration.sec);
}

/* The elements of one profile are resolved one after another, whatever their kinds, each from its own bases. */
TEST_F(Inheritance, ElementsOfEveryKindInOneProfileResolveInTurn)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"B\">\n"
        "  <participant_qos><property><value><element><name>p.base</name><value>1</value></element></value>"
        "</property></participant_qos>\n"
        "  <datareader_qos><history><depth>4</depth></history></datareader_qos>\n"
        "  <datawriter_qos><history><depth>6</depth></history></datawriter_qos>\n"
        "</qos_profile>\n"
        "<qos_profile name=\"P\" base_name=\"B\">\n"
        "  <datawriter_qos name=\"W\"><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>"
        "</datawriter_qos>\n"
        "  <participant_qos name=\"Part\"><property><value><element><name>p.own</name><value>2</value></element>"
        "</value></property></participant_qos>\n"
        "  <datareader_qos name=\"R\"><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>"
        "</datareader_qos>\n"
        "</qos_profile>\n"))
        << log_.text();
    const DDS_DataWriterQos *writer = writerOf(find("L::P::W"));
    const DDS_DataReaderQos *reader = DDS_XMLDataReaderQos_get_dds_qos(find("L::P::R"));
    DDS_DomainParticipantQos *participant = DDS_XMLParticipantQos_get_dds_qos(find("L::P::Part"));
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, reader);
    ASSERT_NE(nullptr, participant);
    EXPECT_EQ(6, writer->history.depth);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, writer->durability.kind);
    EXPECT_EQ(4, reader->history.depth);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, reader->reliability.kind);
    const DDS_Property_t *base = DDS_PropertyQosPolicyHelper_lookup_property(&participant->property, "p.base");
    const DDS_Property_t *own = DDS_PropertyQosPolicyHelper_lookup_property(&participant->property, "p.own");
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("1", base->value);
    EXPECT_STREQ("2", own->value);
}

/*
 * Two profile bases that both set a name the element sets too: the element
 * keeps its own values, takes the rest in the order the bases give them,
 * and a list it does not inherit keeps only its own pairs.
 */
TEST_F(Inheritance, AnElementsOwnFieldsWinOverEveryProfileBaseAndKeepTheListOrder)
{
    auto pair = [](const char *name, const char *value) {
        return std::string("<element><name>") + name + "</name><value>" + value + "</value></element>";
    };
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"B1\"><participant_qos><participant_name><name>one</name></participant_name>"
        "<property><value>" +
        pair("a", "1") + pair("shared", "b1") +
        "</value></property>"
        "<database><shutdown_cleanup_period><sec>11</sec><nanosec>0</nanosec></shutdown_cleanup_period></database>"
        "</participant_qos></qos_profile>\n"
        "<qos_profile name=\"B2\"><participant_qos><participant_name><name>two</name></participant_name>"
        "<property><value>" +
        pair("shared", "b2") + pair("b", "2") +
        "</value></property>"
        "</participant_qos></qos_profile>\n"
        "<qos_profile name=\"P\"><base_name><element>B1</element><element>B2</element></base_name>"
        "<participant_qos name=\"Own\"><participant_name><name>own</name></participant_name>"
        "<property><value>" +
        pair("c", "3") + pair("shared", "own") +
        "</value></property></participant_qos>"
        "</qos_profile>\n"
        "<qos_profile name=\"Q\"><base_name><element>B1</element><element>B2</element></base_name>"
        "<participant_qos name=\"Alone\"><property inherit=\"false\"><value>" +
        pair("d", "4") + "</value></property></participant_qos></qos_profile>\n"))
        << log_.text();
    DDS_DomainParticipantQos *own = DDS_XMLParticipantQos_get_dds_qos(find("L::P::Own"));
    DDS_DomainParticipantQos *alone = DDS_XMLParticipantQos_get_dds_qos(find("L::Q::Alone"));
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, alone);
    EXPECT_STREQ("own", own->participant_name.name);
    EXPECT_EQ(11, own->database.shutdown_cleanup_period.sec);
    const std::pair<const char *, const char *> expected[] = {{"a", "1"}, {"shared", "own"}, {"c", "3"}, {"b", "2"}};
    std::string names;
    for (const auto &entry : expected) {
        const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&own->property, entry.first);
        ASSERT_NE(nullptr, property) << entry.first;
        EXPECT_STREQ(entry.second, property->value) << entry.first;
    }
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&own->property.value); ++i) {
        const char *name = DDS_PropertySeq_get_reference(&own->property.value, i)->name;
        if (name != nullptr && strchr(name, '.') == nullptr) {
            names += std::string(name) + " ";
        }
    }
    EXPECT_EQ("c shared a b ", names);
    EXPECT_EQ(nullptr, DDS_PropertyQosPolicyHelper_lookup_property(&alone->property, "a"));
    const DDS_Property_t *d = DDS_PropertyQosPolicyHelper_lookup_property(&alone->property, "d");
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("4", d->value);
}

TEST_F(Inheritance, ABaseOfABaseIsReplayedFirst)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"C\"><history><depth>3</depth></history>"
        "<ownership><kind>EXCLUSIVE_OWNERSHIP_QOS</kind></ownership></datawriter_qos>\n"
        "<datawriter_qos name=\"B\" base_name=\"C\"><history><depth>4</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"X\"/>\n"
        "<datawriter_qos name=\"E\"><base_name><element>B</element><element>X</element></base_name>"
        "</datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterQos *e = writerOf(find("L::E"));
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(4, e->history.depth);
    EXPECT_EQ(DDS_EXCLUSIVE_OWNERSHIP_QOS, e->ownership.kind);
}

TEST_F(Inheritance, OnlyTheEndpointsTopicPoliciesComeFromATopicBase)
{
    ASSERT_TRUE(parseLibrary(
        "<topic_qos name=\"T\"><topic_data><value>1,2</value></topic_data>"
        "<reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability>"
        "<lifespan><duration><sec>6</sec></duration></lifespan></topic_qos>\n"
        "<datawriter_qos name=\"X\"/>\n"
        "<datawriter_qos name=\"W\"><base_name><element>T</element><element>X</element></base_name>"
        "</datawriter_qos>\n"
        "<datareader_qos name=\"Y\"/>\n"
        "<datareader_qos name=\"R\"><base_name><element>T</element><element>Y</element></base_name>"
        "</datareader_qos>\n"))
        << log_.text();
    const DDS_DataWriterQos *writer = writerOf(find("L::W"));
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, writer->reliability.kind);
    EXPECT_EQ(6, writer->lifespan.duration.sec);
    const DDS_DataReaderQos *reader = DDS_XMLDataReaderQos_get_dds_qos(find("L::R"));
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, reader->reliability.kind);
}

struct BaseFailureCase {
    const char *content;
    const char *message;
};

TEST_F(Inheritance, BaseNamesThatCannotBeUsedFailTheDocument)
{
    static const BaseFailureCase cases[] = {
        {"<datawriter_qos name=\"W\"><base_name><element>Missing</element></base_name></datawriter_qos>\n",
         "'Missing' base_name could not be found"},
        {"<subscriber_qos name=\"S\"/>\n"
         "<datawriter_qos name=\"W\"><base_name><element>S</element></base_name></datawriter_qos>\n",
         "'S' isn't a valid base_name type for inheritance"},
        {"<datareader_qos name=\"R\"/>\n<datawriter_qos name=\"W\" base_name=\"R\"/>\n",
         "'::L::R' isn't a valid base_name type for inheritance"},
        /* A profile's bases are checked as an element's are, in either form. */
        {"<qos_profile name=\"P\"><base_name><element>Missing</element></base_name></qos_profile>\n",
         "DDS_XMLQosProfile_on_end_tag:Parsing failure at line 3: 'Missing' base_name could not be found"},
        {"<qos_profile name=\"P\" base_name=\"L\"/>\n",
         "DDS_XMLQosProfile_on_end_tag:Parsing failure at line 3: '::L' isn't a valid base_name type for inheritance"},
    };
    for (const BaseFailureCase &c : cases) {
        log_.clear();
        EXPECT_FALSE(parse(std::string("<dds>\n<qos_library name=\"L\">\n") + c.content + "</qos_library>\n</dds>\n"));
        EXPECT_TRUE(log_.contains(c.message)) << log_.text();
    }
}

TEST_F(Inheritance, ABaseThatLeadsBackToTheElementFailsInsteadOfRecursing)
{
    static const BaseFailureCase cases[] = {
        {"<datawriter_qos name=\"W\"><base_name><element>W</element></base_name></datawriter_qos>\n",
         "base_name closes a cycle of inheritance: L::W -> L::W\n"},
        {"<qos_profile name=\"P\"><datawriter_qos name=\"W\"><base_name><element>P</element></base_name>"
         "</datawriter_qos></qos_profile>\n",
         "base_name closes a cycle of inheritance: L::P::W -> L::P -> L::P::W\n"},
        {"<qos_profile name=\"P\"><datawriter_qos name=\"W\" base_name=\"P\"/></qos_profile>\n",
         "base_name closes a cycle of inheritance: L::P::W -> L::P -> L::P::W\n"},
        {"<qos_profile name=\"P\"><base_name><element>P</element></base_name><datawriter_qos name=\"W\"/>"
         "</qos_profile>\n",
         "base_name closes a cycle of inheritance: L::P -> L::P\n"},
        /* Without an element of its own, the profile's cycle would only show at a lookup. */
        {"<qos_profile name=\"P\"><base_name><element>P</element></base_name></qos_profile>\n",
         "base_name closes a cycle of inheritance: L::P -> L::P\n"},
    };
    for (const BaseFailureCase &c : cases) {
        log_.clear();
        EXPECT_FALSE(parse(std::string("<dds>\n<qos_library name=\"L\">\n") + c.content + "</qos_library>\n</dds>\n"));
        EXPECT_EQ(1, occurrences(log_.text(), "cycle")) << log_.text();
        EXPECT_TRUE(log_.contains(c.message)) << log_.text();
    }
}

/*
 * Profiles that finished before a profile began cannot reach it, but a base
 * given to a finished profile or to one of its elements afterwards may close
 * a cycle through them: it is still found, and only then.
 */
TEST_F(Inheritance, ABaseGivenAfterTheEndStillFindsTheCycleThroughFinishedProfiles)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P0\"><datawriter_qos name=\"W\"/></qos_profile>\n"
                             "<qos_profile name=\"P1\" base_name=\"P0\"><datawriter_qos/></qos_profile>\n"
                             "<qos_profile name=\"P2\"><base_name><element>P1</element></base_name>"
                             "<datawriter_qos/></qos_profile>\n"
                             "<qos_profile name=\"P3\"><datawriter_qos name=\"W\"/></qos_profile>\n"))
        << log_.text();
    static const struct {
        const char *owner;
        const char *message; /* null: no cycle */
    } cases[] = {
        {"L::P0", "base_name closes a cycle of inheritance: L::P0 -> L::P2 -> L::P1 -> L::P0\n"},
        {"L::P0::W", "base_name closes a cycle of inheritance: L::P0::W -> L::P2 -> L::P1 -> L::P0 -> L::P0::W\n"},
        {"L::P3", nullptr},
        {"L::P3::W", nullptr},
    };
    for (const auto &c : cases) {
        log_.clear();
        DDS_XMLObject *owner = find(c.owner);
        ASSERT_NE(nullptr, owner);
        EXPECT_EQ(c.message != nullptr, DDS_XMLQos_closesBaseCycle(owner, find("L::P2"), nullptr, "M")) << c.owner;
        EXPECT_EQ(c.message != nullptr ? 1 : 0, occurrences(log_.text(), "cycle")) << log_.text();
        if (c.message != nullptr) {
            EXPECT_TRUE(log_.contains(c.message)) << log_.text();
        }
    }
}

/*
 * A base given afterwards to a profile with more bases than the search keeps
 * at hand, all sharing one root: the search meets the root once, finds the
 * cycle only through it, and names every profile of a long cycle until the
 * text is full.
 */
TEST_F(Inheritance, ACycleSearchThroughManySharedBasesAndLongNames)
{
    std::string document = "<qos_profile name=\"R\"><datawriter_qos name=\"W\"/></qos_profile>\n"
                           "<qos_profile name=\"Other\"><datawriter_qos/></qos_profile>\n";
    std::string wide = "<qos_profile name=\"Wide\"><base_name>";
    for (int i = 0; i < 40; ++i) {
        document += "<qos_profile name=\"H" + std::to_string(i) + "\" base_name=\"R\"/>\n";
        wide += "<element>H" + std::to_string(i) + "</element>";
    }
    document += wide + "</base_name></qos_profile>\n";
    const std::string longName(120, 'n');
    for (int i = 0; i < 30; ++i) {
        document += "<qos_profile name=\"" + longName + std::to_string(i) + "\"" +
                    (i > 0 ? " base_name=\"" + longName + std::to_string(i - 1) + "\"" : "") + "/>\n";
    }
    ASSERT_TRUE(parseLibrary(document)) << log_.text();
    EXPECT_FALSE(log_.contains("cycle")) << log_.text();

    static const struct {
        const char *owner;
        const char *message; /* null: no cycle */
    } cases[] = {
        /* Depth first, the last base listed is searched first. */
        {"L::R", "base_name closes a cycle of inheritance: L::R -> L::Wide -> L::H39 -> L::R\n"},
        {"L::R::W", "base_name closes a cycle of inheritance: L::R::W -> L::Wide -> L::H39 -> L::R -> L::R::W\n"},
        {"L::Other", nullptr},
    };
    for (const auto &c : cases) {
        log_.clear();
        DDS_XMLObject *owner = find(c.owner);
        ASSERT_NE(nullptr, owner);
        EXPECT_EQ(c.message != nullptr, DDS_XMLQos_closesBaseCycle(owner, find("L::Wide"), nullptr, "M")) << c.owner;
        EXPECT_EQ(c.message != nullptr ? 1 : 0, occurrences(log_.text(), "cycle")) << log_.text();
        if (c.message != nullptr) {
            EXPECT_TRUE(log_.contains(c.message)) << log_.text();
        }
    }

    log_.clear();
    std::string first = "L::" + longName + "0";
    std::string last = "L::" + longName + "29";
    EXPECT_TRUE(DDS_XMLQos_closesBaseCycle(find(first.c_str()), find(last.c_str()), nullptr, "M"));
    const std::string lead = "base_name closes a cycle of inheritance: ";
    size_t at = log_.text().find(lead + first + " -> " + last + " -> L::" + longName + "28 -> ");
    ASSERT_NE(std::string::npos, at) << log_.text();
    /* The whole line is logged: the text ends as it says, not where a log line runs out. */
    EXPECT_FALSE(log_.contains("truncated")) << log_.text();
    size_t end = log_.text().find('\n', at);
    ASSERT_NE(std::string::npos, end) << log_.text();
    std::string cycle = log_.text().substr(at + lead.size(), end - at - lead.size());
    EXPECT_EQ("...", cycle.substr(cycle.size() - 3)) << cycle;
    EXPECT_EQ(std::string::npos, cycle.find("......")) << cycle;
}

/* Bases that only look circular: a profile built on its own element, whose lookup never comes back to it. */
TEST_F(Inheritance, AProfileMayTakeItsOwnElementAsABase)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"Q\"><datawriter_qos><history><depth>4</depth></history>"
                             "</datawriter_qos></qos_profile>\n"
                             "<qos_profile name=\"P\"><datawriter_qos name=\"W\"><base_name><element>Q</element>"
                             "</base_name><lifespan><duration><sec>9</sec><nanosec>0</nanosec></duration></lifespan>"
                             "</datawriter_qos><base_name><element>P::W</element></base_name></qos_profile>\n"))
        << log_.text();
    EXPECT_FALSE(log_.contains("cycle")) << log_.text();
    const DDS_DataWriterQos *qos =
        DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(DDS_XMLQosProfile_narrow(find("L::P")), nullptr, nullptr);
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(4, qos->history.depth);
    EXPECT_EQ(9, qos->lifespan.duration.sec);
}

/* A long honest chain of profiles, in either form of base, resolves to the value nearest its end. */
TEST_F(Inheritance, ALongChainOfProfilesReachesItsRoot)
{
    const int chain = 2000;
    /* Each form has profiles of its own names: both chains live in one tree. */
    static const struct {
        const char *prefix;
        bool attribute;
    } forms[] = {{"A", true}, {"E", false}};
    std::string document;
    for (const auto &form : forms) {
        std::string prefix = form.prefix;
        document += "<qos_profile name=\"" + prefix +
                    "0\"><datawriter_qos><history><depth>5</depth></history></datawriter_qos></qos_profile>\n";
        for (int i = 1; i < chain; ++i) {
            std::string name = prefix + std::to_string(i);
            std::string base = prefix + std::to_string(i - 1);
            std::string own = i == chain / 2 ? "<datawriter_qos><history><depth>7</depth></history></datawriter_qos>"
                                             : "";
            document += form.attribute ? "<qos_profile name=\"" + name + "\" base_name=\"" + base + "\">" + own +
                                             "</qos_profile>\n"
                                       : "<qos_profile name=\"" + name + "\"><base_name><element>" + base +
                                             "</element></base_name>" + own + "</qos_profile>\n";
        }
    }
    ASSERT_TRUE(parseLibrary(document)) << log_.text();
    for (const auto &form : forms) {
        const DDS_DataWriterQos *qos = DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(
            DDS_XMLQosProfile_narrow(find(("L::" + std::string(form.prefix) + std::to_string(chain - 1)).c_str())),
            nullptr, nullptr);
        ASSERT_NE(nullptr, qos) << form.prefix;
        EXPECT_EQ(7, qos->history.depth) << form.prefix;
    }
    EXPECT_FALSE(log_.contains("cyclic or too deep")) << log_.text();
}

TEST_F(Inheritance, AWriterBaseOfTheShortTagIsValid)
{
    ASSERT_TRUE(parseLibrary("<writer_qos name=\"B\"><history><depth>11</depth></history></writer_qos>\n"
                             "<datawriter_qos name=\"W\"><base_name><element>B</element></base_name>"
                             "</datawriter_qos>\n"))
        << log_.text();
    EXPECT_EQ(11, writerOf(find("L::W"))->history.depth);
}

/*
 * Through a profile's base an element takes the base profile's element of its
 * own kind that fits its topic filter, else one without a filter; a writer or
 * reader with neither falls back on a topic element that fits.
 */
TEST_F(Inheritance, AProfileBaseGivesTheElementThatFitsTheTopicFilter)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"TopicOnly\"><topic_qos topic_filter=\"A*\"><history><depth>9</depth></history>"
        "</topic_qos></qos_profile>\n"
        "<qos_profile name=\"Both\"><topic_qos topic_filter=\"A*\"><history><depth>9</depth></history></topic_qos>"
        "<datawriter_qos><history><depth>4</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"OtherTopics\"><topic_qos topic_filter=\"B*\"><history><depth>9</depth></history>"
        "</topic_qos><topic_qos><history><depth>6</depth></history></topic_qos></qos_profile>\n"
        "<qos_profile name=\"Filtered\"><datawriter_qos><history><depth>4</depth></history></datawriter_qos>"
        "<datawriter_qos topic_filter=\"A*\"><history><depth>7</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"Star\"><topic_qos topic_filter=\"*\"><history><depth>8</depth></history>"
        "</topic_qos></qos_profile>\n"
        "<qos_profile name=\"H1\" base_name=\"TopicOnly\"><datawriter_qos name=\"W\" topic_filter=\"Abc\"/>"
        "<datawriter_qos name=\"U\"/></qos_profile>\n"
        "<qos_profile name=\"H2\" base_name=\"Both\"><datawriter_qos name=\"W\" topic_filter=\"Abc\"/>"
        "</qos_profile>\n"
        "<qos_profile name=\"H3\" base_name=\"OtherTopics\"><datawriter_qos name=\"W\" topic_filter=\"Abc\"/>"
        "</qos_profile>\n"
        "<qos_profile name=\"H4\" base_name=\"Filtered\"><datawriter_qos name=\"W\" topic_filter=\"Abc\"/>"
        "<datawriter_qos name=\"U\"/></qos_profile>\n"
        "<qos_profile name=\"H5\" base_name=\"Star\"><datawriter_qos name=\"U\"/></qos_profile>\n"))
        << log_.text();
    struct Expected {
        const char *name;
        DDS_Long depth;
    };
    static const Expected expected[] = {
        {"L::H1::W", 9}, {"L::H1::U", 1}, {"L::H2::W", 4}, {"L::H3::W", 6},
        {"L::H4::W", 7}, {"L::H4::U", 4}, {"L::H5::U", 8},
    };
    for (const Expected &e : expected) {
        const DDS_DataWriterQos *qos = writerOf(find(e.name));
        ASSERT_NE(nullptr, qos) << e.name;
        EXPECT_EQ(e.depth, qos->history.depth) << e.name;
    }
}

}  // namespace
