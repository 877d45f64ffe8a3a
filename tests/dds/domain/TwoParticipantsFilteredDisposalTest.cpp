/*
 * Disposals reaching readers of content-filtered topics
 * whose filters read members after the key ({@key long id; double d; string
 * s}: the double is padded after the key, the string is last), between two
 * participants. One writer sends its disposals with the serialized key,
 * another with the key hash alone; the filtered readers filter either
 * themselves or by the writer. A key-only payload holds none of the filtered
 * members, so no filter may read them from it: a disposal of an instance the
 * reader holds reaches it as a disposal of that instance, and a later write
 * of the instance is judged by its data again.
 */
#include <gtest/gtest.h>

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

namespace two_participants_filtered_disposal {

const char *const kTypes = "<types>\n"
                           "  <module name=\"filtered\">\n"
                           "    <struct name=\"Padded\" extensibility=\"final\">\n"
                           "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
                           "      <member name=\"d\" type=\"double\"/>\n"
                           "      <member name=\"s\" type=\"string\"/>\n"
                           "    </struct>\n"
                           "  </module>\n"
                           "</types>\n";
const char *const kType = "filtered::Padded";
const char *const kExpressions[] = {"d > 1.5", "s = 'x'", "id = 3"};
const int kReaderCount = 3;
/* Whether each writer's disposals carry the serialized key. */
const bool kKeyWithDispose[] = {true, false};
const int kWriterCount = 2;
const DDS_Long kAlive = 1;
const DDS_Long kDisposed = 2;

struct Took {
    DDS_InstanceHandle_t handle;
    DDS_Long instanceState;
    bool validData;
    int32_t id;
};

/* The parameter: whether the writer filters for the readers (else each reader filters what it receives). */
class TwoParticipantsFilteredDisposal : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const int domain = TestDomain_for("TwoParticipantsFilteredDisposal");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(definitions.load(testTempPath("filtered-disposal.xml"), kTypes));
        type = definitions.typeNamed(kType);
        ASSERT_NE(type, nullptr);
        for (int p = 0; p < 2; ++p) {
            participants[p] = LoopbackParticipant_createDiscovering(factory, domain);
            ASSERT_NE(participants[p], nullptr);
            DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(type);
            ASSERT_NE(support, nullptr);
            supports.push_back(support);
            ASSERT_EQ(support->registerType(participants[p], kType, support->data), DDS_RETCODE_OK);
            topics[p] = DDS_DomainParticipant_create_topic(participants[p], "FilteredDisposal", kType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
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
            if (p == 1) {
                for (DDS_ContentFilteredTopic *each : filtered)
                    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[p], each), DDS_RETCODE_OK);
            }
            if (topics[p] != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topics[p]), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
        }
        for (DDS_ProxyTypeSupport *each : supports)
            DDS_ProxyTypeSupport_delete(each);
        definitions.release();
    }

    void makeEndpoints()
    {
        for (int r = 0; r < kReaderCount; ++r) {
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            const std::string name = "FilteredDisposal" + std::to_string(r);
            DDS_ContentFilteredTopic *topic = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participants[1], name.c_str(), topics[1], kExpressions[r], &parameters, "DDSSQL");
            ASSERT_NE(topic, nullptr) << kExpressions[r];
            filtered.push_back(topic);
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
                DDS_BOOLEAN_FALSE);
            readers.push_back(DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, nullptr, 0));
            DDS_DataReaderQos_finalize(&qos);
            ASSERT_NE(readers.back(), nullptr);
        }
        for (int w = 0; w < kWriterCount; ++w) {
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.reliability.max_blocking_time = {10, 0};
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
            qos.protocol.serialize_key_with_dispose = kKeyWithDispose[w] ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            if (!GetParam())
                qos.writer_resource_limits.max_remote_reader_filters = 0;
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
                DDS_BOOLEAN_FALSE);
            DDS_DataWriterListener listener = {};
            listener.listener_data = &matched[w];
            listener.on_publication_matched = MatchedCounts_onPublicationMatched;
            writers.push_back(
                DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS));
            DDS_DataWriterQos_finalize(&qos);
            ASSERT_NE(writers.back(), nullptr);
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            for (const MatchedCounts &each : matched)
                if (each.writer != kReaderCount)
                    return false;
            return true;
        }));
    }

    bool sample(DDS_DynamicData *data, int32_t id, double d, const char *s)
    {
        DDS_DynamicDataProperty property = {};
        property.buffer_max_size = -1;
        if (DDS_DynamicData_initialize(data, type, &property) == 0)
            return false;
        return KeyedSample::setLong(data->_dynamicData2, "id", id) &&
               KeyShapeValue_set(data->_dynamicData2, KeyShapeValue_of("d", DDS_TK_DOUBLE, d)) &&
               KeyShapeValue_set(data->_dynamicData2, KeyShapeValue_text("s", s));
    }

    /* 0 write, else dispose. */
    bool act(int w, int what, int32_t id, double d, const char *s)
    {
        DDS_DynamicData data = {};
        if (!sample(&data, id, d, s))
            return false;
        DDS_ReturnCode_t rc = DDS_RETCODE_ERROR;
        if (what == 0) {
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            rc = DDS_DataWriter_write_w_params_untyped_generalI(writers[w], nullptr, &data, &params);
            DDS_WriteParams_t_finalize(&params);
        } else {
            rc = DDS_DataWriter_dispose_untyped_generalI(writers[w], nullptr, &data, &DDS_HANDLE_NIL, nullptr);
        }
        DDS_DynamicData_finalize(&data);
        return rc == DDS_RETCODE_OK;
    }

    static void takeAll(DDS_DataReader *reader, std::vector<Took> *took)
    {
        LoanedSamples_readOrTake<DDS_DynamicData>(
            reader, true, [&](const DDS_DynamicData *data, const DDS_SampleInfo &info) {
                took->push_back(
                    {info.instance_handle, info.instance_state, data != nullptr, data != nullptr ? readId(data) : -1});
            });
    }

    static int32_t readId(const DDS_DynamicData *data)
    {
        DDS_DynamicData2MemberValue member;
        int32_t id = -1;
        if (!keyedMember(data->_dynamicData2, &member, "id"))
            return -1;
        member.value = &id;
        member.capacity = member.length = sizeof(id);
        if (data->_dynamicData2->_plugin.getPrimitive(nullptr, data->_dynamicData2, &member, DDS_TK_LONG,
                                                      DDS_BOOLEAN_FALSE, "get") != DDS_RETCODE_OK)
            return -1;
        return id;
    }

    /* Waits until the reader holds count samples, and takes them (and whatever came with them). */
    static std::vector<Took> takeCount(DDS_DataReader *reader, size_t count)
    {
        std::vector<Took> took;
        KeyedOctets_eventually([&] {
            takeAll(reader, &took);
            return took.size() >= count;
        });
        return took;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    XmlTypeDefinitions definitions;
    DDS_TypeCode *type = nullptr;
    std::vector<DDS_ProxyTypeSupport *> supports;
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_ContentFilteredTopic *> filtered;
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_DataWriter *> writers;
    MatchedCounts matched[kWriterCount];
};

/*
 * Each writer in turn writes instance 3 with data every filter passes and disposes it: every
 * filtered reader takes the sample, then the disposal of the same instance; a sample that fails every filter is
 * taken by none, and the next writer's sample of instance 3 arrives alive.
 */
TEST_P(TwoParticipantsFilteredDisposal, ADisposalOfAPassedInstanceReachesEveryFilteredReader)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints());
    for (int w = 0; w < kWriterCount; ++w) {
        SCOPED_TRACE(testing::Message() << "writer " << w << (kKeyWithDispose[w] ? " key" : " key hash"));
        ASSERT_TRUE(act(w, 0, 3, 2.5, "x"));
        std::vector<DDS_InstanceHandle_t> handles;
        for (int r = 0; r < kReaderCount; ++r) {
            SCOPED_TRACE(kExpressions[r]);
            const std::vector<Took> took = takeCount(readers[r], 1);
            ASSERT_EQ(took.size(), 1u);
            EXPECT_TRUE(took[0].validData);
            EXPECT_EQ(took[0].id, 3);
            EXPECT_EQ(took[0].instanceState, kAlive);
            handles.push_back(took[0].handle);
        }
        ASSERT_TRUE(act(w, 1, 3, 2.5, "x"));
        for (int r = 0; r < kReaderCount; ++r) {
            SCOPED_TRACE(kExpressions[r]);
            const std::vector<Took> took = takeCount(readers[r], 1);
            ASSERT_EQ(took.size(), 1u) << "disposal";
            EXPECT_FALSE(took[0].validData);
            EXPECT_EQ(took[0].instanceState, kDisposed);
            EXPECT_TRUE(DDS_InstanceHandle_equalsI(&took[0].handle, &handles[r]));
        }
        /* Fails every filter: none of the readers may take it. */
        ASSERT_TRUE(act(w, 0, 4, 0.5, "y"));
        ASSERT_TRUE(act(w, 1, 4, 0.5, "y"));
    }
    /* The writes of instance 4 failed everywhere; what came after them must still arrive. */
    ASSERT_TRUE(act(0, 0, 3, 2.5, "x"));
    for (int r = 0; r < kReaderCount; ++r) {
        SCOPED_TRACE(kExpressions[r]);
        const std::vector<Took> took = takeCount(readers[r], 1);
        bool sawLast = false;
        for (const Took &each : took) {
            EXPECT_NE(each.id, 4);
            if (each.validData && each.id == 3 && each.instanceState == kAlive)
                sawLast = true;
        }
        EXPECT_TRUE(sawLast);
    }
}

INSTANTIATE_TEST_SUITE_P(Filtering, TwoParticipantsFilteredDisposal, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ByTheWriter" : "ByEachReader");
                         });

} // namespace two_participants_filtered_disposal
