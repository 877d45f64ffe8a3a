#include "QosProfileHarness.h"

namespace {

using ProfileLookup = QosProfileHarness;

/* Base: an unfiltered writer (KEEP_ALL) and one for topics A* (KEEP_LAST 7). */
const char FIXTURE[] =
    "<qos_profile name=\"Base\">\n"
    "  <datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datawriter_qos>\n"
    "  <datawriter_qos topic_filter=\"A*\">\n"
    "    <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>7</depth></history>\n"
    "  </datawriter_qos>\n"
    "</qos_profile>\n"
    "<qos_profile name=\"Child\" base_name=\"Base\"/>\n"
    "<qos_profile name=\"Own\" base_name=\"Base\" is_default_qos=\"true\">\n"
    "  <datawriter_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></datawriter_qos>\n"
    "</qos_profile>\n";

struct TopicCase {
    const char *profile;
    const char *topic;
    DDS_HistoryQosPolicyKind history;
    DDS_Long depth; /* checked for KEEP_LAST only */
    DDS_DurabilityQosPolicyKind durability;
};

TEST_F(ProfileLookup, ATopicNameChoosesTheMatchingElementOfTheBases)
{
    ASSERT_TRUE(parseLibrary(FIXTURE)) << log_.text();
    static const TopicCase cases[] = {
        {"L::Child", "Alpha", DDS_KEEP_LAST_HISTORY_QOS, 7, DDS_VOLATILE_DURABILITY_QOS},
        {"L::Child", "Beta", DDS_KEEP_ALL_HISTORY_QOS, 0, DDS_VOLATILE_DURABILITY_QOS},
        {"L::Own", "Alpha", DDS_KEEP_ALL_HISTORY_QOS, 0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
        {"L::Base", "Alpha", DDS_KEEP_LAST_HISTORY_QOS, 7, DDS_VOLATILE_DURABILITY_QOS},
        {"L::Base", nullptr, DDS_KEEP_ALL_HISTORY_QOS, 0, DDS_VOLATILE_DURABILITY_QOS},
    };
    for (const TopicCase &c : cases) {
        const DDS_DataWriterQos *qos = writerQos(c.profile, c.topic);
        ASSERT_NE(nullptr, qos) << c.profile;
        EXPECT_EQ(c.history, qos->history.kind) << c.profile << " " << (c.topic ? c.topic : "(none)");
        if (c.history == DDS_KEEP_LAST_HISTORY_QOS) {
            EXPECT_EQ(c.depth, qos->history.depth) << c.profile;
        }
        EXPECT_EQ(c.durability, qos->durability.kind) << c.profile;
    }
    DDS_XMLDds *dds = (DDS_XMLDds *)root_;
    EXPECT_EQ(find("L::Own"), dds->defaultQosProfile);
}

TEST_F(ProfileLookup, AnAnswerDoesNotDependOnEarlierLookups)
{
    ASSERT_TRUE(parseLibrary(FIXTURE)) << log_.text();
    /* An unfiltered lookup first caches Child's merged element for no topic... */
    const DDS_DataWriterQos *unfiltered = writerQos("L::Child", nullptr);
    ASSERT_NE(nullptr, unfiltered);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, unfiltered->history.kind);
    /* ...which must not become the answer for a topic that the A* element matches. */
    const DDS_DataWriterQos *alpha = writerQos("L::Child", "Alpha");
    ASSERT_NE(nullptr, alpha);
    EXPECT_EQ(DDS_KEEP_LAST_HISTORY_QOS, alpha->history.kind);
    EXPECT_EQ(7, alpha->history.depth);
    /* The same question twice gets the same cached element. */
    EXPECT_EQ(alpha, writerQos("L::Child", "Alpha"));
    EXPECT_EQ(unfiltered, writerQos("L::Child", nullptr));
}

struct Question {
    const char *profile;
    const char *topic;
};

/* The history a writer lookup answers; the fixture's answers differ only there. */
struct HistoryAnswer {
    DDS_HistoryQosPolicyKind kind;
    DDS_Long depth;
    bool operator==(const HistoryAnswer &other) const { return kind == other.kind && depth == other.depth; }
};

TEST_F(ProfileLookup, EveryAnswerIsTheSameAfterAnyEarlierQuestion)
{
    /* Topic names that are patterns themselves must not turn a cached answer into a filter. */
    static const Question questions[] = {
        {"L::Child", nullptr}, {"L::Child", "Alpha"}, {"L::Child", "Beta"},  {"L::Child", "*"},
        {"L::Child", "A*"},    {"L::Grand", nullptr}, {"L::Grand", "Alpha"}, {"L::Grand", "Beta"},
    };
    const std::string fixture = std::string(FIXTURE) + "<qos_profile name=\"Grand\" base_name=\"Child\"/>\n";
    auto answer = [this](const Question &q) {
        const DDS_DataWriterQos *qos = writerQos(q.profile, q.topic);
        EXPECT_NE(nullptr, qos);
        return qos == nullptr ? HistoryAnswer{DDS_KEEP_LAST_HISTORY_QOS, -100}
                              : HistoryAnswer{qos->history.kind, qos->history.depth};
    };
    auto reparse = [&]() {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary(fixture)) << log_.text();
    };
    HistoryAnswer fresh[sizeof(questions) / sizeof(questions[0])];
    for (size_t i = 0; i < sizeof(questions) / sizeof(questions[0]); ++i) {
        reparse();
        fresh[i] = answer(questions[i]);
    }
    for (const Question &earlier : questions) {
        for (size_t i = 0; i < sizeof(questions) / sizeof(questions[0]); ++i) {
            reparse();
            answer(earlier);
            EXPECT_TRUE(fresh[i] == answer(questions[i]))
                << questions[i].profile << " " << (questions[i].topic ? questions[i].topic : "(none)") << " after "
                << earlier.profile << " " << (earlier.topic ? earlier.topic : "(none)");
        }
    }
    /* The fresh answers themselves: the A* element serves only the names it matches. */
    EXPECT_EQ(7, fresh[1].depth);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, fresh[2].kind);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, fresh[3].kind);
    EXPECT_EQ(7, fresh[4].depth);
    EXPECT_EQ(7, fresh[6].depth);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, fresh[7].kind);
}

TEST_F(ProfileLookup, AMergedElementTakesNoTopicFromALeftoverParseValue)
{
    ASSERT_TRUE(parseLibrary(FIXTURE)) << log_.text();
    /* What an earlier parse left in the parser's context must not become the merged element's filter. */
    parser_->base.context.userData = (void *)"Alpha";
    const DDS_DataWriterQos *qos = writerQos("L::Child", nullptr);
    parser_->base.context.userData = nullptr;
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, qos->history.kind);
    DDS_XMLQos *merged = nullptr;
    for (DDS_XMLObject *child = DDS_XMLObject_get_first_child(find("L::Child")); child != nullptr;
         child = DDS_XMLObject_get_next_sibling(child)) {
        merged = DDS_XMLQos_narrow(child);
    }
    ASSERT_NE(nullptr, merged);
    EXPECT_EQ(nullptr, DDS_XMLQos_get_topic_filter(merged));
}

TEST_F(ProfileLookup, AProfileWithoutElementsOfAKindGivesTheLibraryDefault)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P\"/>\n")) << log_.text();
    DDS_Boolean isDefault = DDS_BOOLEAN_FALSE;
    const DDS_DataWriterQos *qos =
        DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile("L::P"), &isDefault, "T");
    ASSERT_NE(nullptr, qos);
    EXPECT_TRUE(isDefault);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, qos->reliability.kind);
}

TEST_F(ProfileLookup, AProfileOfTwoBasesMergesThemOnceForEachQuestion)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"B5\"><datawriter_qos><history><depth>5</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"B7\"><datawriter_qos><history><depth>7</depth></history></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"P\"><base_name><element>B5</element><element>B7</element></base_name></qos_profile>\n"
        "<qos_profile name=\"Own\"><base_name><element>B5</element><element>B7</element></base_name>\n"
        "  <datawriter_qos><history><depth>9</depth></history></datawriter_qos></qos_profile>\n"))
        << log_.text();
    DDS_Boolean isDefault = DDS_BOOLEAN_TRUE;
    const DDS_DataWriterQos *first = DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile("L::P"), &isDefault, "T");
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(7, first->history.depth);
    EXPECT_EQ(first, writerQos("L::P", "T"));
    EXPECT_EQ(9, writerQos("L::Own", "T")->history.depth);
    EXPECT_EQ(9, writerQos("L::Own", nullptr)->history.depth);
}

TEST_F(ProfileLookup, AProfileBasedOnOneElementAnswersOnlyItsKind)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><history><depth>13</depth></history></datawriter_qos>\n"
                             "<qos_profile name=\"P\" base_name=\"W\"/>\n"))
        << log_.text();
    DDS_Boolean isDefault = DDS_BOOLEAN_TRUE;
    const DDS_DataWriterQos *writer =
        DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile("L::P"), &isDefault, nullptr);
    ASSERT_NE(nullptr, writer);
    EXPECT_FALSE(isDefault);
    EXPECT_EQ(13, writer->history.depth);
    const DDS_DataReaderQos *reader =
        DDS_XMLQosProfile_get_datareader_dds_qos_filtered(profile("L::P"), &isDefault, nullptr);
    ASSERT_NE(nullptr, reader);
    EXPECT_TRUE(isDefault);
}

struct FindCase {
    const char *topic;
    const char *expectedName;
};

TEST_F(ProfileLookup, TheChoiceAmongAProfilesElements)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P\">\n"
                             "  <topic_qos name=\"Star\" topic_filter=\"*\"/>\n"
                             "  <topic_qos name=\"Plain\"/>\n"
                             "  <datawriter_qos name=\"Bar\" topic_filter=\"Bar*\"/>\n"
                             "  <datawriter_qos name=\"F\" topic_filter=\"F*\"/>\n"
                             "</qos_profile>\n"))
        << log_.text();
    static const FindCase topics[] = {{nullptr, "Plain"}, {"Anything", "Star"}};
    for (const FindCase &c : topics) {
        DDS_XMLQos *found = DDS_XMLQosProfile_findQos(profile("L::P"), "topic_qos", c.topic, DDS_BOOLEAN_TRUE);
        ASSERT_NE(nullptr, found);
        EXPECT_STREQ(c.expectedName, DDS_XMLObject_get_name(&found->base)) << (c.topic ? c.topic : "(none)");
    }
    static const FindCase writers[] = {{"Foo", "F"}, {"Bars", "Bar"}, {"Zed", "Star"}};
    for (const FindCase &c : writers) {
        DDS_XMLQos *found = DDS_XMLQosProfile_findQos(profile("L::P"), "writer_qos", c.topic, DDS_BOOLEAN_TRUE);
        ASSERT_NE(nullptr, found);
        EXPECT_STREQ(c.expectedName, DDS_XMLObject_get_name(&found->base)) << c.topic;
    }
    EXPECT_EQ(nullptr, DDS_XMLQosProfile_findQos(profile("L::P"), "writer_qos", "Zed", DDS_BOOLEAN_FALSE));
}

/* Any spelling of a kind's tag, in any case, finds the elements of that kind; other tags find none. */
TEST_F(ProfileLookup, EverySpellingOfAKindFindsItsElements)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P\">\n"
                             "  <participant_qos name=\"Part\"/>\n"
                             "  <datareader_qos name=\"R\"/>\n"
                             "  <writer_qos name=\"W\"/>\n"
                             "</qos_profile>\n"))
        << log_.text();
    static const struct {
        const char *tag;
        const char *expectedName; /* nullptr: no element */
    } cases[] = {
        {"datawriter_qos", "W"}, {"DataWriter_QoS", "W"}, {"WRITER_QOS", "W"},
        {"reader_qos", "R"},     {"DATAREADER_QOS", "R"}, {"participant_qos", "Part"},
        {"topic_qos", nullptr},  {"qos_profile", nullptr}, {"datawriter", nullptr}, {"writer_qos_", nullptr},
    };
    for (const auto &c : cases) {
        DDS_XMLQos *found = DDS_XMLQosProfile_findQos(profile("L::P"), c.tag, nullptr, DDS_BOOLEAN_TRUE);
        const char *name = found != nullptr ? DDS_XMLObject_get_name(&found->base) : nullptr;
        EXPECT_STREQ(c.expectedName, name) << c.tag;
    }
}

struct EndpointFindCase {
    const char *profile;
    const char *topic;
    DDS_Boolean allowTopic;
    const char *expectedName; /* nullptr: no element */
};

/* For a writer, topic elements stand in: a matching one (the last), else the first unfiltered one. */
TEST_F(ProfileLookup, TheChoiceAmongTopicElementsForAWriter)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P1\">\n"
                             "  <topic_qos name=\"Star\" topic_filter=\"*\"/>\n"
                             "  <topic_qos name=\"A\" topic_filter=\"A*\"/>\n"
                             "  <topic_qos name=\"Al\" topic_filter=\"Al*\"/>\n"
                             "  <topic_qos name=\"Plain1\"/>\n"
                             "  <topic_qos name=\"Plain2\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"P2\">\n"
                             "  <topic_qos name=\"Plain1\"/>\n"
                             "  <topic_qos name=\"A\" topic_filter=\"A*\"/>\n"
                             "  <topic_qos name=\"Plain2\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"P3\">\n"
                             "  <topic_qos name=\"A\" topic_filter=\"A*\"/>\n"
                             "  <datawriter_qos name=\"W\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"P4\">\n"
                             "  <topic_qos name=\"Star\" topic_filter=\"*\"/>\n"
                             "</qos_profile>\n"))
        << log_.text();
    static const EndpointFindCase cases[] = {
        {"L::P1", "Alpha", DDS_BOOLEAN_TRUE, "Al"},  /* every match overwrites the one before */
        {"L::P1", "Beta", DDS_BOOLEAN_TRUE, "Star"},
        {"L::P1", nullptr, DDS_BOOLEAN_TRUE, "Plain2"}, /* without a name the unfiltered ones match, the last wins */
        {"L::P2", "Beta", DDS_BOOLEAN_TRUE, "Plain1"},  /* the first unfiltered one is the fallback */
        {"L::P2", "Alpha", DDS_BOOLEAN_TRUE, "A"},
        {"L::P3", "Alpha", DDS_BOOLEAN_TRUE, "W"},      /* an element of the tag comes before any topic element */
        {"L::P4", nullptr, DDS_BOOLEAN_TRUE, "Star"},   /* without a name, "*" is the last resort */
        {"L::P2", "Alpha", DDS_BOOLEAN_FALSE, nullptr},
    };
    for (const EndpointFindCase &c : cases) {
        DDS_XMLQos *found = DDS_XMLQosProfile_findQos(profile(c.profile), "datawriter_qos", c.topic, c.allowTopic);
        const char *name = found != nullptr ? DDS_XMLObject_get_name(&found->base) : nullptr;
        EXPECT_STREQ(c.expectedName, name) << c.profile << " " << (c.topic ? c.topic : "(none)");
    }
}

/*
 * An element that refuses to inherit properties keeps its bases' properties
 * out of everything based on it, yet passes on its own, whichever way it is
 * reached: a profile's base_name attribute, a base_name entry naming the
 * profile, or one naming the element.
 */
TEST_F(ProfileLookup, ARefusalOfInheritanceHoldsForEveryHeir)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B\"><property><value><element><name>b</name><value>1</value></element></value>"
        "</property></datawriter_qos>\n"
        "<datawriter_qos name=\"E\" base_name=\"B\"><property inherit=\"false\"><value><element>"
        "<name>own</name><value>2</value></element></value></property></datawriter_qos>\n"
        "<qos_profile name=\"P\"><datawriter_qos base_name=\"B\"><property inherit=\"false\"><value><element>"
        "<name>own</name><value>2</value></element></value></property></datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"X\" base_name=\"P\"/>\n"
        "<qos_profile name=\"Y\"><base_name><element>P</element></base_name></qos_profile>\n"
        "<datawriter_qos name=\"V\"><base_name><element>E</element></base_name></datawriter_qos>\n"))
        << log_.text();
    struct Heir {
        const char *name;
        const DDS_DataWriterQos *qos;
    };
    const Heir heirs[] = {
        {"L::P", writerQos("L::P", nullptr)},
        {"L::X", writerQos("L::X", nullptr)},
        {"L::Y", writerQos("L::Y", nullptr)},
        {"L::E", DDS_XMLDataWriterQos_get_dds_qos(find("L::E"))},
        {"L::V", DDS_XMLDataWriterQos_get_dds_qos(find("L::V"))},
    };
    for (const Heir &heir : heirs) {
        ASSERT_NE(nullptr, heir.qos) << heir.name;
        DDS_PropertyQosPolicy *properties = const_cast<DDS_PropertyQosPolicy *>(&heir.qos->property);
        EXPECT_EQ(nullptr, DDS_PropertyQosPolicyHelper_lookup_property(properties, "b")) << heir.name;
        EXPECT_NE(nullptr, DDS_PropertyQosPolicyHelper_lookup_property(properties, "own")) << heir.name;
    }
}

struct OwnElementCase {
    const char *profile;
    bool topicKind; /* a topic lookup, else a writer lookup */
    const char *topic;
    DDS_Long depth; /* tells which element answered */
};

/*
 * A lookup among a profile's own elements: with a name, the first element
 * whose filter matches, else the first unfiltered one; without a name, the
 * first unfiltered one, else the first "*" one.
 */
TEST_F(ProfileLookup, TheLookupChoosesAmongTheProfilesOwnElements)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"Filtered\">\n"
        "  <datawriter_qos topic_filter=\"A*\"><history><depth>3</depth></history></datawriter_qos>\n"
        "  <datawriter_qos topic_filter=\"*\"><history><depth>2</depth></history></datawriter_qos>\n"
        "  <datawriter_qos topic_filter=\"*\"><history><depth>8</depth></history></datawriter_qos>\n"
        "</qos_profile>\n"
        "<qos_profile name=\"Plain\">\n"
        "  <datawriter_qos topic_filter=\"B*\"><history><depth>6</depth></history></datawriter_qos>\n"
        "  <datawriter_qos><history><depth>4</depth></history></datawriter_qos>\n"
        "  <datawriter_qos><history><depth>5</depth></history></datawriter_qos>\n"
        "</qos_profile>\n"
        "<qos_profile name=\"StarFirst\">\n"
        "  <topic_qos topic_filter=\"*\"><history><depth>2</depth></history></topic_qos>\n"
        "  <topic_qos><history><depth>4</depth></history></topic_qos>\n"
        "</qos_profile>\n"
        "<qos_profile name=\"PlainFirst\">\n"
        "  <topic_qos><history><depth>4</depth></history></topic_qos>\n"
        "  <topic_qos topic_filter=\"*\"><history><depth>2</depth></history></topic_qos>\n"
        "</qos_profile>\n"))
        << log_.text();
    static const OwnElementCase cases[] = {
        {"L::Filtered", false, "Alpha", 3}, {"L::Filtered", false, "Beta", 2}, {"L::Filtered", false, nullptr, 2},
        {"L::Plain", false, "Bee", 6},      {"L::Plain", false, "Zed", 4},     {"L::Plain", false, nullptr, 4},
        {"L::StarFirst", true, nullptr, 4}, {"L::StarFirst", true, "Any", 2},
        {"L::PlainFirst", true, nullptr, 4}, {"L::PlainFirst", true, "Any", 2},
    };
    for (const OwnElementCase &c : cases) {
        DDS_Boolean isDefault = DDS_BOOLEAN_TRUE;
        DDS_Long depth = -100;
        if (c.topicKind) {
            const DDS_TopicQos *qos = DDS_XMLQosProfile_get_topic_dds_qos_filtered(profile(c.profile), &isDefault, c.topic);
            depth = qos != nullptr ? qos->history.depth : depth;
        } else {
            const DDS_DataWriterQos *qos =
                DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile(c.profile), &isDefault, c.topic);
            depth = qos != nullptr ? qos->history.depth : depth;
        }
        EXPECT_EQ(c.depth, depth) << c.profile << " " << (c.topic ? c.topic : "(none)");
        EXPECT_FALSE(isDefault) << c.profile;
    }
}

TEST_F(ProfileLookup, TheFactoryLookupReportsTheSetFlagsOfTheElementItFinds)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"B\"><participant_factory_qos><entity_factory><autoenable_created_entities>false"
        "</autoenable_created_entities></entity_factory></participant_factory_qos></qos_profile>\n"
        "<qos_profile name=\"X\"/>\n"
        "<qos_profile name=\"P\"><base_name><element>B</element><element>X</element></base_name></qos_profile>\n"))
        << log_.text();
    int32_t flags[2] = {0, 0};
    DDS_Boolean isDefault = DDS_BOOLEAN_TRUE;
    const DDS_DomainParticipantFactoryQos *qos =
        DDS_XMLQosProfile_get_participant_factory_dds_qos(profile("L::P"), flags, &isDefault);
    ASSERT_NE(nullptr, qos);
    EXPECT_FALSE(isDefault);
    EXPECT_FALSE(qos->entity_factory.autoenable_created_entities);
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(0, flags[1]);
    int32_t untouched[2] = {5, 5};
    qos = DDS_XMLQosProfile_get_participant_factory_dds_qos(profile("L::X"), untouched, &isDefault);
    ASSERT_NE(nullptr, qos);
    EXPECT_TRUE(isDefault);
    EXPECT_EQ(5, untouched[0]);
    EXPECT_TRUE(qos->entity_factory.autoenable_created_entities);
}

/* An heir's own factory element keeps the set flags of the element it starts from, and adds its own. */
TEST_F(ProfileLookup, AnInheritedFactoryElementKeepsTheSetFlagsOfItsBase)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"B\"><participant_factory_qos><entity_factory><autoenable_created_entities>false"
        "</autoenable_created_entities></entity_factory></participant_factory_qos></qos_profile>\n"
        "<qos_profile name=\"P\" base_name=\"B\"><participant_factory_qos><logging><verbosity>warning</verbosity>"
        "</logging></participant_factory_qos></qos_profile>\n"
        "<qos_profile name=\"Q\" base_name=\"B\"><participant_factory_qos/></qos_profile>\n"
        "<qos_profile name=\"R\" base_name=\"P\"><participant_factory_qos/></qos_profile>\n"))
        << log_.text();
    const struct {
        const char *profile;
        int32_t entityFactorySet;
        int32_t loggingSet;
    } cases[] = {{"L::B", 1, 0}, {"L::P", 1, 1}, {"L::Q", 1, 0}, {"L::R", 1, 1}};
    for (const auto &c : cases) {
        int32_t flags[2] = {-1, -1};
        DDS_Boolean isDefault = DDS_BOOLEAN_TRUE;
        const DDS_DomainParticipantFactoryQos *qos =
            DDS_XMLQosProfile_get_participant_factory_dds_qos(profile(c.profile), flags, &isDefault);
        ASSERT_NE(nullptr, qos) << c.profile;
        EXPECT_FALSE(isDefault) << c.profile;
        EXPECT_FALSE(qos->entity_factory.autoenable_created_entities) << c.profile;
        EXPECT_EQ(c.entityFactorySet, flags[0]) << c.profile;
        EXPECT_EQ(c.loggingSet, flags[1]) << c.profile;
    }
}

TEST_F(ProfileLookup, ANullProfileIsABadParameter)
{
    EXPECT_EQ(nullptr, DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(nullptr, nullptr, "T"));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: self"));
}

}  // namespace
