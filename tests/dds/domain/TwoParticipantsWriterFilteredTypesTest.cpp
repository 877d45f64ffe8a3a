/*
 * A reader's filter names a member its own type has and the writer's does not
 * (the reader's appendable type extends the writer's): the writer cannot
 * compile the filter against its type, so it must send every sample and leave
 * the filtering to the reader, which passes what its filter selects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "support/KeyShapeValues.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace two_participants_writer_filtered_types {

const char *const kWriterTypes = "<types>\n"
                                 "  <module name=\"filtered\">\n"
                                 "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
                                 "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                                 "      <member name=\"x\" type=\"long\"/>\n"
                                 "    </struct>\n"
                                 "  </module>\n"
                                 "</types>\n";
const char *const kReaderTypes = "<types>\n"
                                 "  <module name=\"filtered\">\n"
                                 "    <struct name=\"Grown\" extensibility=\"appendable\">\n"
                                 "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                                 "      <member name=\"x\" type=\"long\"/>\n"
                                 "      <member name=\"y\" type=\"long\"/>\n"
                                 "    </struct>\n"
                                 "  </module>\n"
                                 "</types>\n";
const char *const kType = "filtered::Grown";

class TwoParticipantsWriterFilteredTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const int domain = TestDomain_for("TwoParticipantsWriterFilteredTypes");
        ASSERT_GE(domain, 0);
        const char *const xml[2] = {kWriterTypes, kReaderTypes};
        for (int p = 0; p < 2; ++p) {
            ASSERT_TRUE(definitions[p].load(testTempPath("grown-" + std::to_string(p) + ".xml"), xml[p]));
            types[p] = definitions[p].typeNamed(kType);
            ASSERT_NE(types[p], nullptr);
            participants[p] = LoopbackParticipant_createDiscovering(factory, domain);
            ASSERT_NE(participants[p], nullptr);
            supports[p] = XmlTypeDefinitions::supportOf(types[p]);
            ASSERT_NE(supports[p], nullptr);
            ASSERT_EQ(supports[p]->registerType(participants[p], kType, supports[p]->data), DDS_RETCODE_OK);
            topics[p] =
                DDS_DomainParticipant_create_topic(participants[p], "Grown", kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[p], nullptr);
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
            if (p == 1 && filtered != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[p], filtered), DDS_RETCODE_OK);
            if (topics[p] != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topics[p]), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
        }
        for (DDS_ProxyTypeSupport *each : supports) {
            if (each != nullptr)
                DDS_ProxyTypeSupport_delete(each);
        }
        for (XmlTypeDefinitions &each : definitions)
            each.release();
    }

    bool write(DDS_DataWriter *writer, int32_t id, int32_t x)
    {
        DDS_DynamicData data = {};
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        if (DDS_DynamicData_initialize(&data, types[0], &property) == 0)
            return false;
        bool ok =
            KeyedSample::setLong(data._dynamicData2, "id", id) && KeyedSample::setLong(data._dynamicData2, "x", x);
        if (ok) {
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            ok = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &data, &params) == DDS_RETCODE_OK;
            DDS_WriteParams_t_finalize(&params);
        }
        DDS_DynamicData_finalize(&data);
        return ok;
    }

    static int32_t member(const DDS_DynamicData *data, const char *name)
    {
        DDS_DynamicData2MemberValue value;
        int32_t number = -1;
        if (!keyedMember(data->_dynamicData2, &value, name))
            return -1;
        value.value = &number;
        value.capacity = value.length = sizeof(number);
        if (data->_dynamicData2->_plugin.getPrimitive(nullptr, data->_dynamicData2, &value, DDS_TK_LONG,
                                                      DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
            return -1;
        return number;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    XmlTypeDefinitions definitions[2];
    DDS_TypeCode *types[2] = {};
    DDS_ProxyTypeSupport *supports[2] = {};
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_ContentFilteredTopic *filtered = nullptr;
    MatchedCounts writerMatched;
    MatchedCounts readerMatched;
};

TEST_F(TwoParticipantsWriterFilteredTypes, AFilterOnAMemberTheWriterLacksLosesNothing)
{
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participants[1], "GrownFiltered", topics[1], "y = 0 AND x >= 50", &parameters, "DDSSQL");
    ASSERT_NE(filtered, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &filtered->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &writerMatched);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
    const int kSamples = 100;
    for (int32_t x = 0; x < kSamples; ++x)
        ASSERT_TRUE(write(writer, x % 4, x));
    std::vector<int32_t> took;
    const auto takeAll = [&] {
        LoanedSamples_readOrTake<DDS_DynamicData>(reader, true,
                                                  [&](const DDS_DynamicData *data, const DDS_SampleInfo &) {
                                                      if (data != nullptr)
                                                          took.push_back(member(data, "x"));
                                                  });
        return took.size() >= (size_t)(kSamples - 50);
    };
    KeyedOctets_eventually(takeAll);
    KeyedOctets_pause(0.3);
    takeAll();
    /* Taken instance by instance: the order within each is checked by the reliable tests, here only the set. */
    std::sort(took.begin(), took.end());
    std::vector<int32_t> expected;
    for (int32_t x = 50; x < kSamples; ++x)
        expected.push_back(x);
    EXPECT_EQ(took, expected);
}

} // namespace two_participants_writer_filtered_types
