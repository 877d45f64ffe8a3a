/*
 * One instance per key between two participants of one process, for keys
 * whose key hash differs between XCDR and XCDR2 (a long long after an
 * octet: MD5 under XCDR, 16 bytes or less under XCDR2; a double after a
 * short: other padding; a mutable type's keys: member headers under XCDR),
 * and for an unbounded string key (MD5 whatever its length). The reader
 * accepts both representations; four writers of the same key offer one
 * each, and send their disposals with the serialized key or with the key
 * hash alone. Each writer in turn (one offering XCDR first, or one offering
 * XCDR2) writes the key and disposes it: every
 * sample and every disposal lands in the one instance the first sample
 * made, and the reader gives back the key written for its handle. A writer
 * that never wrote the key finds that instance with its disposal too, by its
 * own representation's key hash alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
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
#include "support/Representations.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"

namespace two_participants_key_shapes {

const char *const kTypes = "<types>\n"
                           "  <module name=\"shapes\">\n"
                           "    <struct name=\"Mixed\" extensibility=\"final\">\n"
                           "      <member name=\"o\" type=\"octet\" key=\"true\"/>\n"
                           "      <member name=\"ll\" type=\"longLong\" key=\"true\"/>\n"
                           "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
                           "      <member name=\"tail\" type=\"long\"/>\n"
                           "    </struct>\n"
                           "    <struct name=\"DoubleAfterShort\" extensibility=\"appendable\">\n"
                           "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
                           "      <member name=\"d\" type=\"double\" key=\"true\"/>\n"
                           "      <member name=\"tail\" type=\"long\"/>\n"
                           "    </struct>\n"
                           "    <struct name=\"MutKey\" extensibility=\"mutable\">\n"
                           "      <member name=\"b\" id=\"20\" type=\"long\" key=\"true\"/>\n"
                           "      <member name=\"a\" id=\"10\" type=\"short\" key=\"true\"/>\n"
                           "      <member name=\"tail\" id=\"21\" type=\"long\"/>\n"
                           "    </struct>\n"
                           "    <struct name=\"Text\" extensibility=\"final\">\n"
                           "      <member name=\"name\" type=\"string\" key=\"true\"/>\n"
                           "      <member name=\"tail\" type=\"long\"/>\n"
                           "    </struct>\n"
                           "  </module>\n"
                           "</types>\n";

struct Shape {
    const char *type;
    std::vector<KeyShapeValue> key;
};

const std::vector<Shape> &shapes()
{
    static const std::vector<Shape> all = {
        {"shapes::Mixed",
         {KeyShapeValue_of("o", DDS_TK_OCTET, (uint8_t)0x11),
          KeyShapeValue_of("ll", DDS_TK_LONGLONG, (int64_t)0x2122232425262728ll),
          KeyShapeValue_of("s", DDS_TK_SHORT, (int16_t)0x3132)}},
        {"shapes::DoubleAfterShort",
         {KeyShapeValue_of("s", DDS_TK_SHORT, (int16_t)0x0102), KeyShapeValue_of("d", DDS_TK_DOUBLE, 1.5)}},
        {"shapes::MutKey",
         {KeyShapeValue_of("b", DDS_TK_LONG, (int32_t)0x01020304), KeyShapeValue_of("a", DDS_TK_SHORT, (int16_t)6)}},
        {"shapes::Text", {KeyShapeValue_text("name", "a")}},
    };
    return all;
}

/* The writers: the representation each offers and whether its disposals carry the serialized key. */
struct WriterKind {
    DDS_DataRepresentationId_t representation;
    bool keyWithDispose;
};
const WriterKind kXcdrFirst[] = {{DDS_XCDR_DATA_REPRESENTATION, false},
                                 {DDS_XCDR2_DATA_REPRESENTATION, false},
                                 {DDS_XCDR_DATA_REPRESENTATION, true},
                                 {DDS_XCDR2_DATA_REPRESENTATION, true}};
const WriterKind kXcdr2First[] = {{DDS_XCDR2_DATA_REPRESENTATION, false},
                                  {DDS_XCDR_DATA_REPRESENTATION, false},
                                  {DDS_XCDR2_DATA_REPRESENTATION, true},
                                  {DDS_XCDR_DATA_REPRESENTATION, true}};
const int kWriterCount = 4;
/* The instance states as the standard numbers them. */
const DDS_Long kAlive = 1;
const DDS_Long kDisposed = 2;

/* Per shape, its four writers, its reader and its type, every writer matched with its reader. */
struct Endpoints {
    std::vector<std::vector<DDS_DataWriter *>> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<DDS_TypeCode *> types;
};

/* The parameter: whether the instance is first made by a writer offering XCDR2 (else XCDR). */
class TwoParticipantsKeyShapes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        domain = TestDomain_for("TwoParticipantsKeyShapes");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(definitions.load(testTempPath("key-shapes.xml"), kTypes));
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
        definitions.release();
    }

    void makeEndpoints(const WriterKind *kWriters, Endpoints *made)
    {
        std::vector<std::vector<DDS_DataWriter *>> &writers = made->writers;
        std::vector<DDS_DataReader *> &readers = made->readers;
        std::vector<DDS_TypeCode *> &types = made->types;
        writers.resize(shapes().size());
        for (size_t s = 0; s < shapes().size(); ++s) {
            const Shape &shape = shapes()[s];
            SCOPED_TRACE(shape.type);
            const std::string name = std::string("KeyShape") + std::to_string(s);
            DDS_Topic *written = topic(0, shape, name);
            DDS_Topic *read = topic(1, shape, name);
            ASSERT_NE(written, nullptr);
            ASSERT_NE(read, nullptr);
            types.push_back(definitions.typeNamed(shape.type));
            for (int w = 0; w < kWriterCount; ++w) {
                DDS_DataWriterQos qos;
                DDS_DataWriterQos_initialize(&qos);
                qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                qos.reliability.max_blocking_time = {10, 0};
                qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
                qos.protocol.serialize_key_with_dispose =
                    kWriters[w].keyWithDispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
                TestQos_setRepresentations(&qos.representation, {kWriters[w].representation});
                DDS_PropertyQosPolicyHelper_add_property(
                    &qos.property, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
                    DDS_BOOLEAN_FALSE);
                DDS_DataWriterListener listener = {};
                listener.listener_data = &matched[s * kWriterCount + w];
                listener.on_publication_matched = MatchedCounts_onPublicationMatched;
                writers[s].push_back(DDS_Publisher_create_datawriter(publisher, written, &qos, &listener,
                                                                     DDS_PUBLICATION_MATCHED_STATUS));
                DDS_DataWriterQos_finalize(&qos);
                ASSERT_NE(writers[s].back(), nullptr) << w;
            }
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            TestQos_setRepresentations(&qos.representation,
                                       {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
            DDS_PropertyQosPolicyHelper_add_property(
                &qos.property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "4096",
                DDS_BOOLEAN_FALSE);
            readers.push_back(DDS_Subscriber_create_datareader(subscriber, &read->description, &qos, nullptr, 0));
            DDS_DataReaderQos_finalize(&qos);
            ASSERT_NE(readers.back(), nullptr);
        }
        /* Every writer matched with its reader (the writers' counts; the reader's listener would count all four). */
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            for (const MatchedCounts &each : matched)
                if (each.writer != 1)
                    return false;
            return true;
        }));
    }

    DDS_Topic *topic(int side, const Shape &shape, const std::string &name)
    {
        DDS_TypeCode *type = definitions.typeNamed(shape.type);
        DDS_ProxyTypeSupport *support = XmlTypeDefinitions::supportOf(type);
        if (support == nullptr)
            return nullptr;
        supports.push_back(support);
        if (support->registerType(participants[side], shape.type, support->data) != DDS_RETCODE_OK)
            return nullptr;
        DDS_Topic *made = DDS_DomainParticipant_create_topic(participants[side], name.c_str(), shape.type,
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (made != nullptr)
            topics[side].push_back(made);
        return made;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    int domain = -1;
    XmlTypeDefinitions definitions;
    std::vector<DDS_ProxyTypeSupport *> supports;
    DDS_DomainParticipant *participants[2] = {};
    std::vector<DDS_Topic *> topics[2];
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<MatchedCounts> matched = std::vector<MatchedCounts>(shapes().size() * kWriterCount);
};

/* What the reader took since the last look: each sample's instance, state and key text ("" without data). */
struct Took {
    DDS_InstanceHandle_t handle;
    DDS_Long instanceState;
    std::string key;
};

TEST_P(TwoParticipantsKeyShapes, EveryWriterSampleAndDisposalOfAKeyLandsInItsOneInstance)
{
    const WriterKind *kWriters = GetParam() ? kXcdr2First : kXcdrFirst;
    Endpoints made;
    ASSERT_NO_FATAL_FAILURE(makeEndpoints(kWriters, &made));
    std::vector<std::vector<DDS_DataWriter *>> &writers = made.writers;
    std::vector<DDS_DataReader *> &readers = made.readers;
    std::vector<DDS_TypeCode *> &types = made.types;

    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        SCOPED_TRACE(shape.type);
        DDS_DataReader *reader = readers[s];
        std::vector<Took> took;
        const auto takeAll = [&] {
            LoanedSamples_readOrTake<DDS_DynamicData>(
                reader, true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
                    took.push_back({info.instance_handle, info.instance_state,
                                    sample != nullptr ? KeyShapeValue_keyText(sample, shape.key) : ""});
                });
        };
        DDS_InstanceHandle_t first = DDS_HANDLE_NIL;
        for (int w = 0; w < kWriterCount; ++w) {
            SCOPED_TRACE(testing::Message() << "writer " << w);
            DDS_DynamicData data = {};
            DDS_DynamicDataProperty property = {};
            property.buffer_max_size = -1;
            ASSERT_NE(DDS_DynamicData_initialize(&data, types[s], &property), 0);
            bool set = true;
            for (const KeyShapeValue &value : shape.key)
                set = set && KeyShapeValue_set(data._dynamicData2, value);
            set = set && KeyedSample::setLong(data._dynamicData2, "tail", w);
            EXPECT_TRUE(set);
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writers[s][w], nullptr, &data, &params),
                      DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
            took.clear();
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                takeAll();
                return !took.empty();
            }));
            ASSERT_EQ(took.size(), 1u);
            EXPECT_EQ(took[0].key, KeyShapeValue_keyText(nullptr, shape.key));
            if (w == 0)
                first = took[0].handle;
            EXPECT_TRUE(DDS_InstanceHandle_equalsI(&took[0].handle, &first)) << "sample";
            EXPECT_EQ(took[0].instanceState, kAlive);

            /* The reader's key of the instance is the key written. */
            DDS_DynamicData key = {};
            ASSERT_NE(DDS_DynamicData_initialize(&key, types[s], &property), 0);
            EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &key, &first), DDS_RETCODE_OK);
            EXPECT_EQ(KeyShapeValue_keyText(&key, shape.key), KeyShapeValue_keyText(nullptr, shape.key));
            DDS_DynamicData_finalize(&key);

            EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writers[s][w], nullptr, &data, &DDS_HANDLE_NIL, nullptr),
                      DDS_RETCODE_OK);
            DDS_DynamicData_finalize(&data);
            took.clear();
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                takeAll();
                return !took.empty();
            })) << "disposal";
            ASSERT_EQ(took.size(), 1u);
            EXPECT_TRUE(DDS_InstanceHandle_equalsI(&took[0].handle, &first)) << "disposal";
            EXPECT_EQ(took[0].instanceState, kDisposed);
        }
    }
}

/*
 * The first writer writes the key; each of the other three, which never wrote it, disposes it in turn, and the first
 * writes it again: each disposal, by its serialized key or its key hash under either representation, lands in the
 * one instance and disposes it, and each sample after it counts one disposal more.
 */
TEST_P(TwoParticipantsKeyShapes, ADisposalFromAWriterThatNeverWroteTheKeyLandsInItsInstance)
{
    Endpoints made;
    ASSERT_NO_FATAL_FAILURE(makeEndpoints(GetParam() ? kXcdr2First : kXcdrFirst, &made));
    for (size_t s = 0; s < shapes().size(); ++s) {
        const Shape &shape = shapes()[s];
        SCOPED_TRACE(shape.type);
        DDS_DataReader *reader = made.readers[s];
        std::vector<Took> took;
        std::vector<DDS_Long> disposals;
        const auto takeOne = [&] {
            took.clear();
            disposals.clear();
            const bool some = KeyedOctets_eventually([&] {
                LoanedSamples_readOrTake<DDS_DynamicData>(
                    reader, true, [&](const DDS_DynamicData *sample, const DDS_SampleInfo &info) {
                        took.push_back({info.instance_handle, info.instance_state,
                                        sample != nullptr ? KeyShapeValue_keyText(sample, shape.key) : ""});
                        disposals.push_back(info.disposed_generation_count);
                    });
                return !took.empty();
            });
            return some && took.size() == 1;
        };
        const auto withKey = [&](int w, DDS_DynamicData *data) {
            DDS_DynamicDataProperty property = {};
            property.buffer_max_size = -1;
            if (DDS_DynamicData_initialize(data, made.types[s], &property) == 0)
                return false;
            bool set = true;
            for (const KeyShapeValue &value : shape.key)
                set = set && KeyShapeValue_set(data->_dynamicData2, value);
            return set && KeyedSample::setLong(data->_dynamicData2, "tail", w);
        };
        const auto writeFirst = [&](int round) {
            DDS_DynamicData data = {};
            EXPECT_TRUE(withKey(round, &data));
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(made.writers[s][0], nullptr, &data, &params),
                      DDS_RETCODE_OK);
            DDS_WriteParams_t_finalize(&params);
            DDS_DynamicData_finalize(&data);
        };
        writeFirst(0);
        ASSERT_TRUE(takeOne());
        const DDS_InstanceHandle_t first = took[0].handle;
        for (int w = 1; w < kWriterCount; ++w) {
            SCOPED_TRACE(testing::Message() << "writer " << w);
            DDS_DynamicData data = {};
            EXPECT_TRUE(withKey(w, &data));
            EXPECT_EQ(
                DDS_DataWriter_dispose_untyped_generalI(made.writers[s][w], nullptr, &data, &DDS_HANDLE_NIL, nullptr),
                DDS_RETCODE_OK);
            DDS_DynamicData_finalize(&data);
            const bool disposed = takeOne();
            EXPECT_TRUE(disposed) << "disposal";
            if (disposed) {
                EXPECT_TRUE(DDS_InstanceHandle_equalsI(&took[0].handle, &first)) << "disposal";
                EXPECT_EQ(took[0].instanceState, kDisposed);
            }
            writeFirst(w);
            ASSERT_TRUE(takeOne()) << "sample";
            EXPECT_TRUE(DDS_InstanceHandle_equalsI(&took[0].handle, &first)) << "sample";
            EXPECT_EQ(took[0].instanceState, kAlive);
            EXPECT_EQ(disposals[0], w);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FirstWriter, TwoParticipantsKeyShapes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Xcdr2") : std::string("Xcdr");
                         });

} // namespace two_participants_key_shapes
