/*
 * A type changed on one side only, between two participants of one process: the writer's participant knows each
 * type as its first version, the reader's as its second (members added at the end of an appendable structure or
 * dropped from it, or to a nested appendable one; members reordered, added, dropped or made optional in a mutable
 * one; an optional member added to an appendable one; a member renamed, widened or made the key; a string or
 * sequence bound narrowed; the type renamed). For each pair and each of the reader's type-consistency settings
 * that matters for it, both sides must agree: matched on both, or refused on both with each side's topic told of
 * the inconsistency. A matched reader gets the writer's values where the members are
 * common, the default of a member the writer lacks, and no value of an optional one it lacks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/Representations.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace two_participants_type_evolution {

/* The first versions, the writer's. */
const char *const kWriterTypes =
    "<types>\n"
    "  <module name=\"evo\">\n"
    "    <struct name=\"Same\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"b\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shuffled\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
    "      <member name=\"d\" id=\"4\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Optional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Renamed\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Widened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Rekeyed\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"8\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Sequenced\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\" sequenceMaxLength=\"8\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Before\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

/* The second versions, the reader's. */
const char *const kReaderTypes =
    "<types>\n"
    "  <module name=\"evo\">\n"
    "    <struct name=\"Same\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"b\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Shuffled\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"c\" id=\"3\" type=\"long\"/>\n"
    "      <member name=\"b\" id=\"2\" type=\"long\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Optional\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"1\" type=\"long\"/>\n"
    "      <member name=\"c\" id=\"3\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Renamed\" extensibility=\"mutable\">\n"
    "      <member name=\"id\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"alpha\" id=\"1\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Widened\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"longLong\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Rekeyed\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\"/>\n"
    "      <member name=\"a\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"4\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Sequenced\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\" sequenceMaxLength=\"4\"/>\n"
    "    </struct>\n"
    "    <struct name=\"After\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestGrown\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerGrown\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestShrunk\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"inner\" type=\"nonBasic\" nonBasicTypeName=\"evo::InnerShrunk\"/>\n"
    "      <member name=\"t\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppendedOptional\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\"/>\n"
    "      <member name=\"c\" type=\"long\" optional=\"true\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

/* Changes the reader's type-consistency policy from its defaults. */
typedef void (*Consistency)(DDS_TypeConsistencyEnforcementQosPolicy *policy);

struct EvolutionCase {
    const char *label;
    const char *writerType; /* a type of kWriterTypes, registered under its name */
    const char *readerType; /* a type of kReaderTypes */
    Consistency consistency;
    bool matches;
    /* What the writer writes: member name and value; then what the reader reads: name and value, "-" absent. */
    std::vector<std::pair<const char *, int32_t>> written;
    std::vector<std::pair<const char *, std::string>> read;
    /*
     * Only when the writer offers XCDR2 alone: under XCDR an appendable structure carries no length, so one nested
     * in another cannot differ in its members.
     */
    bool delimitedOnly = false;
};

void defaults(DDS_TypeConsistencyEnforcementQosPolicy *) {}
void preventWidening(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->prevent_type_widening = DDS_BOOLEAN_TRUE;
}
void disallowCoercion(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->kind = DDS_DISALLOW_TYPE_COERCION;
}
void ignoreNames(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_member_names = DDS_BOOLEAN_TRUE;
}
void keepStringBounds(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_string_bounds = DDS_BOOLEAN_FALSE;
}
void keepSequenceBounds(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->ignore_sequence_bounds = DDS_BOOLEAN_FALSE;
}
void forceValidation(DDS_TypeConsistencyEnforcementQosPolicy *policy)
{
    policy->force_type_validation = DDS_BOOLEAN_TRUE;
}

const std::vector<EvolutionCase> &cases()
{
    static const std::vector<EvolutionCase> table = {
        {"identical, coercion disallowed",
         "evo::Same",
         "evo::Same",
         disallowCoercion,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}}},
        {"appendable grown: the added member at its default",
         "evo::Grown",
         "evo::Grown",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"b", "0"}}},
        {"appendable grown, type validation forced",
         "evo::Grown",
         "evo::Grown",
         forceValidation,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"b", "0"}}},
        {"appendable grown, widening prevented", "evo::Grown", "evo::Grown", preventWidening, false, {}, {}},
        {"appendable grown, coercion disallowed", "evo::Grown", "evo::Grown", disallowCoercion, false, {}, {}},
        {"appendable shrunk: the trailing member dropped",
         "evo::Shrunk",
         "evo::Shrunk",
         defaults,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}},
         {{"id", "1"}, {"a", "2"}}},
        {"appendable shrunk, widening prevented",
         "evo::Shrunk",
         "evo::Shrunk",
         preventWidening,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}},
         {{"id", "1"}, {"a", "2"}}},
        {"mutable reordered, one added, one dropped",
         "evo::Shuffled",
         "evo::Shuffled",
         defaults,
         true,
         {{"id", 1}, {"a", 2}, {"b", 3}, {"d", 4}},
         {{"id", "1"}, {"a", "2"}, {"b", "3"}, {"c", "0"}}},
        {"mutable with a member added, widening prevented",
         "evo::Shuffled",
         "evo::Shuffled",
         preventWidening,
         false,
         {},
         {}},
        {"mutable with an optional member added: absent",
         "evo::Optional",
         "evo::Optional",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"mutable with an optional member added, widening prevented",
         "evo::Optional",
         "evo::Optional",
         preventWidening,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"member renamed", "evo::Renamed", "evo::Renamed", defaults, false, {}, {}},
        {"member renamed, names ignored",
         "evo::Renamed",
         "evo::Renamed",
         ignoreNames,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"alpha", "2"}}},
        {"member widened from long to long long", "evo::Widened", "evo::Widened", defaults, false, {}, {}},
        {"key moved to another member", "evo::Rekeyed", "evo::Rekeyed", defaults, false, {}, {}},
        {"string bound narrowed, bounds ignored",
         "evo::Bounded",
         "evo::Bounded",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}}},
        {"string bound narrowed, bounds kept", "evo::Bounded", "evo::Bounded", keepStringBounds, false, {}, {}},
        {"sequence bound narrowed, bounds ignored",
         "evo::Sequenced",
         "evo::Sequenced",
         defaults,
         true,
         {{"id", 1}},
         {{"id", "1"}}},
        {"sequence bound narrowed, bounds kept", "evo::Sequenced", "evo::Sequenced", keepSequenceBounds, false, {}, {}},
        {"nested appendable grown: what follows it still read",
         "evo::NestGrown",
         "evo::NestGrown",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}},
         true},
        {"nested appendable shrunk: its extra member skipped",
         "evo::NestShrunk",
         "evo::NestShrunk",
         defaults,
         true,
         {{"id", 1}, {"t", 7}},
         {{"id", "1"}, {"t", "7"}},
         true},
        {"appendable with an optional member added: absent",
         "evo::AppendedOptional",
         "evo::AppendedOptional",
         defaults,
         true,
         {{"id", 1}, {"a", 2}},
         {{"id", "1"}, {"a", "2"}, {"c", "-"}}},
        {"type renamed", "evo::Before", "evo::After", defaults, true, {{"id", 1}, {"a", 2}}, {{"id", "1"}, {"a", "2"}}},
    };
    return table;
}

struct TopicHeard {
    std::atomic<int> inconsistent{0};
};

void TopicHeard_onInconsistentTopic(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status)
{
    static_cast<TopicHeard *>(data)->inconsistent = status->total_count;
}

/* The parameter: the one data representation the writers offer, XCDR or XCDR2 (readers accept both). */
class TwoParticipantsTypeEvolution : public ::testing::TestWithParam<DDS_DataRepresentationId_t> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        domain = TestDomain_for("TwoParticipantsTypeEvolution");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(definitions[0].load(testTempPath("evo-writer-types.xml"), kWriterTypes));
        ASSERT_TRUE(definitions[1].load(testTempPath("evo-reader-types.xml"), kReaderTypes));
        for (int p = 0; p < 2; ++p) {
            participants[p] = LoopbackParticipant_createDiscovering(factory, domain);
            ASSERT_NE(participants[p], nullptr);
        }
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        for (int p = 0; p < 2; ++p) {
            if (participants[p] == nullptr)
                continue;
            LoopbackParticipant_deleteGroups(participants[p], p == 0 ? publisher : nullptr,
                                             p == 1 ? subscriber : nullptr);
            for (DDS_Topic *topic : topics[p])
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topic), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
        }
        for (DDS_ProxyTypeSupport *each : supports)
            DDS_ProxyTypeSupport_delete(each);
        for (XmlTypeDefinitions &each : definitions)
            each.release();
    }

    /* The type of side's definitions registered with its participant under its own name; the type or null. */
    DDS_TypeCode *registered(int side, const char *name)
    {
        DDS_TypeCode *type = definitions[side].typeNamed(name);
        DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(type);
        if (support == nullptr)
            return nullptr;
        supports.push_back(support);
        if (support->registerType(participants[side], name, support->data) != DDS_RETCODE_OK)
            return nullptr;
        return type;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    int domain = -1;
    XmlTypeDefinitions definitions[2];
    std::vector<DDS_ProxyTypeSupport *> supports;
    DDS_DomainParticipant *participants[2] = {};
    std::vector<DDS_Topic *> topics[2];
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    /* What the listeners report, per case; the listeners run until the participants are gone. */
    std::vector<MatchedCounts> matched = std::vector<MatchedCounts>(cases().size());
    std::vector<TopicHeard> heard[2] = {std::vector<TopicHeard>(cases().size()),
                                        std::vector<TopicHeard>(cases().size())};
};

TEST_P(TwoParticipantsTypeEvolution, BothSidesMatchOrRefuseAsTheReaderSettingsSayAndAMatchedReaderGetsTheValues)
{
    const auto matches = [](const EvolutionCase &each) {
        return each.matches && (!each.delimitedOnly || GetParam() == DDS_XCDR2_DATA_REPRESENTATION);
    };
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_TypeCode *> writerTypes;
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        SCOPED_TRACE(each.label);
        const std::string topicName = "TypeEvolution" + std::to_string(i);
        DDS_TypeCode *writerType = registered(0, each.writerType);
        ASSERT_NE(writerType, nullptr);
        ASSERT_NE(registered(1, each.readerType), nullptr);
        writerTypes.push_back(writerType);
        DDS_Topic *caseTopics[2] = {};
        const char *typeNames[2] = {each.writerType, each.readerType};
        for (int p = 0; p < 2; ++p) {
            DDS_TopicListener listener = {&heard[p][i], TopicHeard_onInconsistentTopic};
            caseTopics[p] =
                DDS_DomainParticipant_create_topic(participants[p], topicName.c_str(), typeNames[p],
                                                   &DDS_TOPIC_QOS_DEFAULT, &listener, DDS_INCONSISTENT_TOPIC_STATUS);
            ASSERT_NE(caseTopics[p], nullptr);
            topics[p].push_back(caseTopics[p]);
        }
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.reliability.max_blocking_time = {10, 0};
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        TestQos_setRepresentations(&writerQos.representation, {GetParam()});
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &matched[i];
        writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writers.push_back(DDS_Publisher_create_datawriter(publisher, caseTopics[0], &writerQos, &writerListener,
                                                          DDS_PUBLICATION_MATCHED_STATUS));
        DDS_DataWriterQos_finalize(&writerQos);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        readerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        TestQos_setRepresentations(&readerQos.representation,
                                   {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
        each.consistency(&readerQos.type_consistency);
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &matched[i];
        readerListener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        readers.push_back(DDS_Subscriber_create_datareader(subscriber, &caseTopics[1]->description, &readerQos,
                                                           &readerListener, DDS_SUBSCRIPTION_MATCHED_STATUS));
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(writers.back(), nullptr);
        ASSERT_NE(readers.back(), nullptr);
    }

    /* Every pair decided on both sides: matched on both, or each side's topic told of the refusal. */
    const auto decided = [&](size_t i) {
        return matches(cases()[i]) ? matched[i].both(1)
                                   : heard[0][i].inconsistent >= 1 && heard[1][i].inconsistent >= 1;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        for (size_t i = 0; i < cases().size(); ++i)
            if (!decided(i))
                return false;
        return true;
    }));
    /* A moment more: a match a side should have refused shows here. */
    KeyedOctets_pause(0.5);
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        SCOPED_TRACE(each.label);
        const int expected = matches(each) ? 1 : 0;
        EXPECT_EQ(matched[i].writer, expected);
        EXPECT_EQ(matched[i].reader, expected);
        /* A side still linking when the other's announcement arrives counts the refused pair from both ends. */
        for (int p = 0; p < 2; ++p) {
            EXPECT_GE(heard[p][i].inconsistent, 1 - expected) << p;
            EXPECT_LE(heard[p][i].inconsistent, 2 * (1 - expected)) << p;
        }
    }

    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        if (!matches(each))
            continue;
        SCOPED_TRACE(each.label);
        DDS_DynamicData data = {};
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        ASSERT_NE(DDS_DynamicData_initialize(&data, writerTypes[i], &property), 0);
        bool set = true;
        for (const auto &member : each.written)
            set = set && KeyedSample::setLong(data._dynamicData2, member.first, member.second);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        EXPECT_TRUE(set);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writers[i], nullptr, &data, &params), DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
        DDS_DynamicData_finalize(&data);
    }
    for (size_t i = 0; i < cases().size(); ++i) {
        const EvolutionCase &each = cases()[i];
        if (!matches(each))
            continue;
        SCOPED_TRACE(each.label);
        std::vector<std::string> got;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            LoanedSamples_readOrTake<DDS_DynamicData>(
                readers[i], true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &) {
                    std::string line;
                    for (const auto &member : each.read)
                        line += std::string(member.first) + "=" +
                                (sample != nullptr ? keyedLongMember(sample, member.first) : "(no data)") + " ";
                    got.push_back(line);
                });
            return !got.empty();
        }));
        std::string expected;
        for (const auto &member : each.read)
            expected += std::string(member.first) + "=" + member.second + " ";
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Representations, TwoParticipantsTypeEvolution,
                         ::testing::Values(DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION),
                         [](const ::testing::TestParamInfo<DDS_DataRepresentationId_t> &info) {
                             return info.param == DDS_XCDR_DATA_REPRESENTATION ? std::string("Xcdr")
                                                                               : std::string("Xcdr2");
                         });

} // namespace two_participants_type_evolution
