/*
 * Two participants of ours in one process, made by the factory with the
 * default discovery over UDPv4 loopback, exchange the predefined octets
 * type: the data path as an application drives it, writer to reader
 * through the network.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

/*
 * The writing thread's malloc calls, for the steady-write test: every heap allocation of ours ends in malloc. Left
 * out under the sanitizers, which bring their own allocator.
 */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_TEST_COUNTS_MALLOC 0
#endif
#endif
#ifndef QEL_TEST_COUNTS_MALLOC
#define QEL_TEST_COUNTS_MALLOC 1
#endif

#if QEL_TEST_COUNTS_MALLOC
static thread_local unsigned long g_threadMallocCalls __attribute__((tls_model("initial-exec"))) = 0;
extern "C" void *__libc_malloc(size_t size);
extern "C" void *malloc(size_t size)
{
    ++g_threadMallocCalls;
    return __libc_malloc(size);
}
#endif

namespace {

const char *const kPathTopic = "DataPathOctets";
const double kPathBound = 20;

MatchedCounts g_pathMatched;

/* The payload of sample n: its number in the first four octets, then a pattern that depends on n. */
std::vector<unsigned char> payloadOf(uint32_t n, int size)
{
    std::vector<unsigned char> bytes((size_t)size);
    for (int i = 0; i < size; ++i)
        bytes[(size_t)i] = (unsigned char)(n * 31u + (uint32_t)i * 7u);
    if (size >= 4)
        memcpy(bytes.data(), &n, 4);
    return bytes;
}

class TwoParticipantsDataPath : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        g_pathMatched.reset();
    }
    void TearDown() override { deleteAll(); }

    /*
     * The participants repair a lost endpoint announcement at a test's pace: a transport that turns messages away
     * would otherwise make matching wait a discovery heartbeat period or two for each repair.
     */
    bool quickEndpointDiscovery = false;
    /* The access scope of the writer's publisher and the reader's subscriber. */
    DDS_PresentationQosPolicyAccessScopeKind accessScope = DDS_INSTANCE_PRESENTATION_QOS;

    /*
     * Both participants on loopback, the octets type bounded to maxSize; transports: the builtin mask. In a domain
     * reserved machine-wide, so that another run of this program does not join the exchange; the cases take turns
     * in it, each deleting its participants before the next makes its own.
     */
    void makeParticipants(int maxSize, uint32_t transports = DDS_TRANSPORTBUILTIN_UDPv4, int messageSizeMax = 0,
                          const LoopbackProperties &properties = {}, const LoopbackQosAdjust &readerSide = {})
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsDataPath");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (DDS_DomainParticipant *&each : participants) {
            DDS_DomainParticipantQos qos;
            LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
            qos.transport_builtin.mask = transports;
            const std::string bound = std::to_string(maxSize);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.octets.max_size", bound.c_str(),
                                                     DDS_BOOLEAN_FALSE);
            if (messageSizeMax > 0) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                         "dds.transport.UDPv4.builtin.parent.message_size_max",
                                                         std::to_string(messageSizeMax).c_str(), DDS_BOOLEAN_FALSE);
            }
            for (const auto &property : properties) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first.c_str(), property.second.c_str(),
                                                         DDS_BOOLEAN_FALSE);
            }
            /* The peers of the transports asked for, on this host. */
            std::string peers = (transports & DDS_TRANSPORTBUILTIN_UDPv4) != 0 ? "builtin.udpv4://127.0.0.1" : "";
            if ((transports & DDS_TRANSPORTBUILTIN_UDPv6) != 0)
                peers += std::string(peers.empty() ? "" : ",") + "builtin.udpv6://::1";
            if ((transports & DDS_TRANSPORTBUILTIN_SHMEM) != 0)
                peers += std::string(peers.empty() ? "" : ",") + "builtin.shmem://";
            DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, peers.c_str(), ',');
            if (quickEndpointDiscovery)
                LossyParticipant_quickEndpointDiscovery(qos);
            if (readerSide && &each == &participants[1])
                readerSide(&qos);
            each = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(each, nullptr);
            ASSERT_EQ(DDS_OctetsTypeSupport_register_type(each, "DDS::Octets"), DDS_RETCODE_OK);
        }
    }

    /*
     * A reliable, keep-all, volatile writer's QoS that blocks up to blockSeconds; its heartbeats come every period,
     * its fast and late-joiner ones every fastPeriod (nanoseconds).
     */
    static void initializeReliableQos(DDS_DataWriterQos *qos, DDS_Long blockSeconds, uint32_t period,
                                      uint32_t fastPeriod)
    {
        DDS_DataWriterQos_initialize(qos);
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->reliability.max_blocking_time = {blockSeconds, 0};
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos->protocol.rtps_reliable_writer.heartbeat_period = {0, period};
        qos->protocol.rtps_reliable_writer.fast_heartbeat_period = {0, fastPeriod};
        qos->protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, fastPeriod};
    }

    DDS_DataWriter *makeWriter(DDS_DataWriterQos *qos)
    {
        DDS_Topic *topic = topics[0] = DDS_DomainParticipant_create_topic(participants[0], kPathTopic, "DDS::Octets",
                                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participants[0], &publisherQos);
        publisherQos.presentation.access_scope = accessScope;
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        if (topic == nullptr || publisher == nullptr)
            return nullptr;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &g_pathMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        /* A reader that answers a few fast heartbeats late on a loaded machine would be given up, and what the
         * writer has not yet sent it counted as acknowledged: these tests are about delivery, not inactivity. */
        qos->protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        return DDS_Publisher_create_datawriter(publisher, topic, qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    }

    /* fixedFragmentBuffers: the reader reassembles into buffers of one size, not sized per sample. */
    DDS_DataReader *makeReader(bool reliable, bool fixedFragmentBuffers = false)
    {
        DDS_Topic *topic = topics[1] = DDS_DomainParticipant_create_topic(participants[1], kPathTopic, "DDS::Octets",
                                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participants[1], &subscriberQos);
        subscriberQos.presentation.access_scope = accessScope;
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        if (topic == nullptr || subscriber == nullptr)
            return nullptr;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        if (fixedFragmentBuffers)
            qos.reader_resource_limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_FALSE;
        DDS_DataReaderListener listener = {};
        listener.listener_data = &g_pathMatched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                                  DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /*
     * The writer (the reliable QoS above, blocking up to blockSeconds with heartbeats every 20 ms and fast ones every
     * 5 ms, then changed by tune) and a reader, reliable or best effort, matched; false when either was not made or
     * they did not match.
     */
    bool makeMatchedPair(DDS_DataWriter **writer, DDS_DataReader **reader, bool reliableReader,
                         const std::function<void(DDS_DataWriterQos &)> &tune = {}, bool fixedFragmentBuffers = false,
                         DDS_Long blockSeconds = 10)
    {
        DDS_DataWriterQos qos;
        initializeReliableQos(&qos, blockSeconds, 20000000u, 5000000u);
        if (tune)
            tune(qos);
        *writer = makeWriter(&qos);
        DDS_DataWriterQos_finalize(&qos);
        *reader = *writer != nullptr ? makeReader(reliableReader, fixedFragmentBuffers) : nullptr;
        return *reader != nullptr && waitMatched();
    }

    bool waitMatched()
    {
        const double until = TestClock_seconds() + kPathBound;
        while (!g_pathMatched.both(1) && TestClock_seconds() < until)
            usleep(10000);
        return g_pathMatched.both(1);
    }

    static DDS_ReturnCode_t writeResult(DDS_DataWriter *writer, std::vector<unsigned char> &bytes)
    {
        DDS_Octets sample = {(DDS_Long)bytes.size(), bytes.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }

    static bool write(DDS_DataWriter *writer, std::vector<unsigned char> &bytes)
    {
        return writeResult(writer, bytes) == DDS_RETCODE_OK;
    }

    /* Takes until count samples arrived or the bound passed; every octet sequence appended to took. */
    static void takeUntil(DDS_DataReader *reader, size_t count, std::vector<std::vector<unsigned char>> *took,
                          double bound = kPathBound)
    {
        const double until = TestClock_seconds() + bound;
        while (took->size() < count && TestClock_seconds() < until) {
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long n = 0;
            if (DDS_DataReader_read_or_take_untypedI(
                    reader, &isLoan, &received, &n, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_Octets), -1,
                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < n; ++i) {
                    const DDS_Octets *sample = static_cast<const DDS_Octets *>(received[i]);
                    if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && sample != nullptr)
                        took->emplace_back(sample->value, sample->value + sample->length);
                }
                DDS_DataReader_return_loan_untypedI(reader, received, n, &infos);
            }
            if (n == 0)
                usleep(5000);
        }
    }
};

/*
 * Samples larger than a datagram go in fragments from the asynchronous publisher's thread; each one arrives whole,
 * once, in order, while the writer keeps the payload it stored for repairs.
 */
TEST_F(TwoParticipantsDataPath, ReliableAsynchronousFragmentedSamplesArriveWhole)
{
    const int kSize = 65536;
    const uint32_t kSamples = 12;
    makeParticipants(kSize);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_TRUE(makeMatchedPair(&writer, &reader, true, [&](DDS_DataWriterQos &qos) {
        qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    }));

    for (uint32_t n = 1; n <= kSamples; ++n) {
        std::vector<unsigned char> bytes = payloadOf(n, kSize);
        ASSERT_TRUE(write(writer, bytes)) << n;
    }
    std::vector<std::vector<unsigned char>> took;
    takeUntil(reader, kSamples, &took);
    ASSERT_EQ(took.size(), (size_t)kSamples);
    for (uint32_t n = 1; n <= kSamples; ++n)
        EXPECT_TRUE(took[n - 1] == payloadOf(n, kSize)) << "sample " << n;
}

/*
 * A reader whose reassembly buffers have one size, that of the largest sample its type can have, takes fragmented
 * samples up to that size, the largest itself included, each one whole and once, in order.
 */
TEST_F(TwoParticipantsDataPath, ReaderWithFixedSizeFragmentBuffersTakesSamplesUpToItsTypesBound)
{
    const int kBound = 65536;
    const int kSizes[] = {kBound, 40000, 1500, kBound - 1};
    const uint32_t kSamples = 8;
    makeParticipants(kBound);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_TRUE(makeMatchedPair(
        &writer, &reader, true,
        [&](DDS_DataWriterQos &qos) { qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS; }, true));
    const size_t sizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
    for (uint32_t n = 1; n <= kSamples; ++n) {
        std::vector<unsigned char> bytes = payloadOf(n, kSizes[n % sizeCount]);
        ASSERT_TRUE(write(writer, bytes)) << n;
    }
    std::vector<std::vector<unsigned char>> took;
    takeUntil(reader, kSamples, &took);
    ASSERT_EQ(took.size(), (size_t)kSamples);
    for (uint32_t n = 1; n <= kSamples; ++n)
        EXPECT_TRUE(took[n - 1] == payloadOf(n, kSizes[n % sizeCount])) << "sample " << n;
}

/*
 * Datagrams of 1400 octets make fragments of 888 (the rest goes to the protocol's overhead), and an octets sample
 * serializes to eight octets more than its length. Around one and two fragments (exactly, one octet more, one
 * less) and far past them, in fragments that do not divide it, each sample arrives whole, once and in order, from
 * a best-effort writer publishing in the writing thread and from a reliable one publishing asynchronously.
 */
TEST_F(TwoParticipantsDataPath, SamplesAroundTheFragmentSizeArriveWhole)
{
    const int kFragment = 1400 - 512;
    const int kSizes[] = {
        kFragment - 9, kFragment - 8,     kFragment - 7, 2 * kFragment - 9, 2 * kFragment - 8, 2 * kFragment - 7, 1,
        100000,        3 * kFragment - 8, 54321};
    for (const bool reliable : {false, true}) {
        SCOPED_TRACE(reliable ? "reliable, asynchronous" : "best effort, synchronous");
        TearDown();
        SetUp();
        makeParticipants(100000, DDS_TRANSPORTBUILTIN_UDPv4, 1400);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makeMatchedPair(&writer, &reader, reliable, [&](DDS_DataWriterQos &qos) {
            if (reliable) {
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            } else {
                qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
            }
        }));

        const uint32_t count = sizeof(kSizes) / sizeof(kSizes[0]);
        std::vector<std::vector<unsigned char>> took;
        for (uint32_t n = 1; n <= count; ++n) {
            std::vector<unsigned char> bytes = payloadOf(n, kSizes[n - 1]);
            ASSERT_TRUE(write(writer, bytes)) << n;
            if (!reliable) {
                /* Best effort has no repair: each sample is taken before the next leaves, no socket overflows. */
                takeUntil(reader, n, &took);
                ASSERT_EQ(took.size(), (size_t)n) << "sample " << n << " of " << kSizes[n - 1] << " octets";
            }
        }
        takeUntil(reader, count, &took);
        ASSERT_EQ(took.size(), (size_t)count);
        for (uint32_t n = 1; n <= count; ++n)
            EXPECT_TRUE(took[n - 1] == payloadOf(n, kSizes[n - 1]))
                << "sample " << n << " of " << kSizes[n - 1] << " octets, took " << took[n - 1].size();
    }
}

/*
 * A reliable writer that publishes synchronously cannot send a reliable reader a sample larger than its fragment
 * size: its write of one fails and leaves nothing behind, so that its KEEP_ALL history of one sample takes the next
 * write at once and the reader gets that next sample alone. So does a writer that sends its samples only when a
 * reader asks for them, whose repairs may not fragment either. The same sample from an asynchronous writer arrives,
 * as it does at a best-effort reader of the synchronous writer, and a small one arrives; each followed by the next.
 */
TEST_F(TwoParticipantsDataPath, ReliableSynchronousWriteOfASampleBeyondTheFragmentSizeFails)
{
    const int kLarge = 100000;
    const int kSmall = 16;
    const struct {
        const char *name;
        bool asynchronous;
        bool reliableReader;
        int size;
        DDS_ReturnCode_t result;
        bool pushOnWrite = true;
    } cases[] = {
        {"synchronous, 100 KB", false, true, kLarge, DDS_RETCODE_ERROR},
        {"synchronous, 100 KB, sent only when asked for", false, true, kLarge, DDS_RETCODE_ERROR, false},
        {"asynchronous, 100 KB", true, true, kLarge, DDS_RETCODE_OK},
        {"asynchronous, 100 KB, sent only when asked for", true, true, kLarge, DDS_RETCODE_OK, false},
        {"synchronous, 100 KB, best-effort reader", false, false, kLarge, DDS_RETCODE_OK},
        {"synchronous, 16 B", false, true, kSmall, DDS_RETCODE_OK},
        {"synchronous, 16 B, sent only when asked for", false, true, kSmall, DDS_RETCODE_OK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        makeParticipants(kLarge);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makeMatchedPair(&writer, &reader, c.reliableReader, [&](DDS_DataWriterQos &qos) {
            qos.resource_limits.max_samples = 1;
            qos.resource_limits.max_samples_per_instance = 1;
            qos.resource_limits.initial_samples = 1;
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
            if (c.asynchronous)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            qos.protocol.push_on_write = c.pushOnWrite ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }));

        std::vector<unsigned char> first = payloadOf(1, c.size);
        EXPECT_EQ(writeResult(writer, first), c.result);
        std::vector<unsigned char> next = payloadOf(2, kSmall);
        const double before = TestClock_seconds();
        ASSERT_EQ(writeResult(writer, next), DDS_RETCODE_OK);
        if (c.result != DDS_RETCODE_OK)
            EXPECT_LT(TestClock_seconds() - before, 5.0) << "the next write waited for room";
        std::vector<std::vector<unsigned char>> expected;
        if (c.result == DDS_RETCODE_OK)
            expected.push_back(first);
        expected.push_back(next);
        std::vector<std::vector<unsigned char>> took;
        takeUntil(reader, expected.size(), &took);
        ASSERT_EQ(took.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(took[i] == expected[i]) << "sample " << i + 1 << " of " << took[i].size() << " octets";
    }
}

/*
 * Samples around the largest that one message carries, with the fragment size taken from the transport's
 * message_size_max: UDPv4 at an odd 1401 and at the datagram's 65507, UDPv6 asked for 65527 (cut to the 65487 its
 * protocol overhead leaves). Each writer leaves 512 octets of every message to the protocol and an octets sample
 * serializes to eight octets more than its length, so F - 8 fills one fragment of F. A best-effort writer publishing
 * in the writing thread and a reliable one publishing asynchronously deliver every size, whole and in order; a
 * reliable writer publishing in the writing thread sends what fits one message and refuses, at once, a sample of
 * two fragments.
 */
TEST_F(TwoParticipantsDataPath, SamplesAroundTheLargestOneMessageSampleArriveWhole)
{
    const struct {
        const char *name;
        uint32_t transport;
        const char *key;
        int messageSizeMax;
        int fragment;
    } transports[] = {
        {"UDPv4 1401", DDS_TRANSPORTBUILTIN_UDPv4, "dds.transport.UDPv4.builtin.parent.message_size_max", 1401,
         1401 - 512},
        {"UDPv4 65507", DDS_TRANSPORTBUILTIN_UDPv4, "dds.transport.UDPv4.builtin.parent.message_size_max", 65507,
         65507 - 512},
        {"UDPv6 65527", DDS_TRANSPORTBUILTIN_UDPv6, "dds.transport.UDPv6.builtin.parent.message_size_max", 65527,
         65487 - 512},
    };
    enum Writer { kBestEffort, kReliableAsynchronous, kReliableSynchronous };
    for (const auto &t : transports) {
        const int f = t.fragment;
        const int sizes[] = {1, f - 12, f - 9, f - 8, f - 7, f + 1, 2 * f - 8, 2 * f - 7, 70001};
        for (const Writer kind : {kBestEffort, kReliableAsynchronous, kReliableSynchronous}) {
            SCOPED_TRACE(std::string(t.name) + (kind == kBestEffort             ? ", best effort"
                                                : kind == kReliableAsynchronous ? ", reliable, asynchronous"
                                                                                : ", reliable, synchronous"));
            TearDown();
            SetUp();
            LoopbackProperties properties = {{t.key, std::to_string(t.messageSizeMax)}};
            if (t.transport == DDS_TRANSPORTBUILTIN_UDPv6) {
                properties.push_back({"dds.transport.UDPv6.builtin.parent.allow_interfaces", "lo"});
                properties.push_back({"dds.transport.UDPv6.builtin.ignore_loopback_interface", "0"});
            }
            makeParticipants(200000, t.transport, 0, properties);
            DDS_DataWriter *writer = nullptr;
            DDS_DataReader *reader = nullptr;
            ASSERT_TRUE(makeMatchedPair(&writer, &reader, kind != kBestEffort, [&](DDS_DataWriterQos &qos) {
                if (kind == kBestEffort)
                    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                if (kind == kReliableAsynchronous)
                    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            }));

            std::vector<std::vector<unsigned char>> sent;
            std::vector<std::vector<unsigned char>> took;
            uint32_t n = 0;
            for (const int size : sizes) {
                std::vector<unsigned char> bytes = payloadOf(++n, size);
                const DDS_ReturnCode_t result = writeResult(writer, bytes);
                if (kind == kReliableSynchronous && size > f) {
                    EXPECT_EQ(result, DDS_RETCODE_ERROR) << size << " octets";
                    continue;
                }
                /* Whether one message takes the sample at exactly the fragment size is the writer's own call. */
                if (kind == kReliableSynchronous && size > f - 12 && result != DDS_RETCODE_OK)
                    continue;
                ASSERT_EQ(result, DDS_RETCODE_OK) << size << " octets";
                sent.push_back(bytes);
                /* Nothing repairs best effort: each sample is taken before the next leaves, no socket overflows. */
                takeUntil(reader, sent.size(), &took);
                ASSERT_EQ(took.size(), sent.size()) << size << " octets";
            }
            ASSERT_EQ(took.size(), sent.size());
            for (size_t i = 0; i < sent.size(); ++i)
                EXPECT_TRUE(took[i] == sent[i]) << "sample of " << sent[i].size() << " octets, took " << took[i].size();
        }
    }
}

/*
 * A reader's participant whose own messages are kept small (message_size_max 1400) and whose receive buffers are
 * made as large as a datagram (receiver_pool.buffer_size) takes a writer's datagrams of the default size whole:
 * samples that the writer sends in one datagram of 5000 or 60000 octets arrive, best effort and reliable.
 */
TEST_F(TwoParticipantsDataPath, AReceiveBufferLargerThanTheOwnMessageSizeTakesAPeersLargerDatagrams)
{
    const int kSizes[] = {100, 5000, 60000};
    for (const bool reliable : {false, true}) {
        SCOPED_TRACE(reliable ? "reliable" : "best effort");
        TearDown();
        SetUp();
        makeParticipants(100000, DDS_TRANSPORTBUILTIN_UDPv4, 0, {}, [](DDS_DomainParticipantQos *qos) {
            DDS_PropertyQosPolicyHelper_add_property(
                &qos->property, "dds.transport.UDPv4.builtin.parent.message_size_max", "1400", DDS_BOOLEAN_FALSE);
            qos->receiver_pool.buffer_size = 65536;
        });
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makeMatchedPair(&writer, &reader, reliable, [&](DDS_DataWriterQos &qos) {
            if (!reliable)
                qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        }));

        std::vector<std::vector<unsigned char>> took;
        uint32_t n = 0;
        for (const int size : kSizes) {
            std::vector<unsigned char> bytes = payloadOf(++n, size);
            ASSERT_TRUE(write(writer, bytes)) << size << " octets";
            takeUntil(reader, n, &took);
            ASSERT_EQ(took.size(), (size_t)n) << size << " octets";
            EXPECT_TRUE(took.back() == bytes) << size << " octets, took " << took.back().size();
        }
    }
}

/*
 * A shared-memory port that holds a single message, its receive buffer one octet larger than the largest message,
 * under writers that write as fast as they can: the reliable ones repair what the full queue refused, so every
 * sample arrives whole and in order, fragmented or not; a best-effort reader takes only what the queue held, but
 * each of those whole and in order.
 */
TEST_F(TwoParticipantsDataPath, ATinySharedMemoryQueueUnderAFastWriterLosesNothingReliable)
{
    const struct {
        const char *name;
        bool reliable;
        bool asynchronous;
        int size;
        uint32_t count;
    } cases[] = {
        {"reliable, 1000 octets", true, false, 1000, 100},
        {"reliable, asynchronous, 200000 octets", true, true, 200000, 20},
        {"best effort, 1000 octets", false, false, 1000, 100},
    };
    const LoopbackProperties properties = {
        {"dds.transport.shmem.builtin.received_message_count_max", "1"},
        {"dds.transport.shmem.builtin.receive_buffer_size", "65537"},
    };
    /* The one-message queue turns discovery's messages away as well as the writer's. */
    quickEndpointDiscovery = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        makeParticipants(200000, DDS_TRANSPORTBUILTIN_SHMEM, 0, properties);
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makeMatchedPair(&writer, &reader, c.reliable, [&](DDS_DataWriterQos &qos) {
            if (!c.reliable)
                qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
            if (c.asynchronous)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        }));

        for (uint32_t n = 1; n <= c.count; ++n) {
            std::vector<unsigned char> bytes = payloadOf(n, c.size);
            ASSERT_TRUE(write(writer, bytes)) << n;
        }
        std::vector<std::vector<unsigned char>> took;
        if (c.reliable) {
            takeUntil(reader, c.count, &took);
            ASSERT_EQ(took.size(), (size_t)c.count);
        } else {
            /* What arrives comes soon after the last write; two seconds more show any late or torn one. */
            takeUntil(reader, 1, &took);
            takeUntil(reader, c.count, &took, 2);
            ASSERT_GE(took.size(), (size_t)1);
        }
        uint32_t previous = 0;
        for (const std::vector<unsigned char> &sample : took) {
            uint32_t n = 0;
            ASSERT_GE(sample.size(), (size_t)4);
            memcpy(&n, sample.data(), 4);
            EXPECT_GT(n, previous) << "out of order";
            EXPECT_TRUE(sample == payloadOf(n, c.size)) << "sample " << n << " of " << sample.size() << " octets";
            if (c.reliable)
                EXPECT_EQ(n, previous + 1) << "a sample missing";
            previous = n;
        }
    }
}

/*
 * An asynchronous reliable writer whose bounded history fills blocks until its samples are both sent and
 * acknowledged, then goes on: every sample arrives.
 */
TEST_F(TwoParticipantsDataPath, ReliableAsynchronousWriterGoesOnPastAFullHistory)
{
    const struct {
        int size;
        uint32_t samples;
        DDS_Long history;
    } cases[] = {{12, 600, 16}, {1024, 300, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        TearDown();
        SetUp();
        makeParticipants(std::max(c.size, 2048));
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        ASSERT_TRUE(makeMatchedPair(
            &writer, &reader, true,
            [&](DDS_DataWriterQos &qos) {
                qos.resource_limits.max_samples = c.history;
                qos.resource_limits.max_samples_per_instance = c.history;
                qos.resource_limits.initial_samples = c.history;
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            },
            false, 5));

        for (uint32_t n = 1; n <= c.samples; ++n) {
            std::vector<unsigned char> bytes = payloadOf(n, c.size);
            ASSERT_TRUE(write(writer, bytes)) << n;
        }
        std::vector<std::vector<unsigned char>> took;
        takeUntil(reader, c.samples, &took);
        ASSERT_EQ(took.size(), (size_t)c.samples);
        for (uint32_t n = 1; n <= c.samples; ++n)
            EXPECT_TRUE(took[n - 1] == payloadOf(n, c.size)) << "sample " << n;
    }
}

/*
 * The event thread's heartbeats call back into the service through the writers' protocol listeners while the
 * application enables more writers of the service; enabling one must leave the listeners as the heartbeats read
 * them. Every sample of the first writer arrives, in order, while a new writer is enabled after each write.
 */
TEST_F(TwoParticipantsDataPath, WritersEnabledWhileAnotherWritersHeartbeatsRunLeaveItsDelivery)
{
    const uint32_t kSamples = 40;
    const int kSize = 16;
    makeParticipants(64);
    DDS_DataWriterQos qos;
    initializeReliableQos(&qos, 5, 1000000u, 1000000u);
    DDS_DataWriter *writer = makeWriter(&qos);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader(true);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched());

    /* Another publisher's writers: a writer's heartbeats run under its own publisher's lock, not theirs. */
    DDS_Publisher *other =
        DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(other, nullptr);
    for (uint32_t n = 1; n <= kSamples; ++n) {
        std::vector<unsigned char> bytes = payloadOf(n, kSize);
        ASSERT_TRUE(write(writer, bytes)) << n;
        usleep(2000);
        /* Enabled on creation, on the first writer's topic: the reader matches it too, and it writes nothing. */
        ASSERT_NE(DDS_Publisher_create_datawriter(other, topics[0], &qos, nullptr, 0), nullptr) << n;
    }
    DDS_DataWriterQos_finalize(&qos);
    std::vector<std::vector<unsigned char>> took;
    takeUntil(reader, kSamples, &took);
    LoopbackParticipant_deleteGroups(participants[0], other, nullptr);
    ASSERT_EQ(took.size(), (size_t)kSamples);
    for (uint32_t n = 1; n <= kSamples; ++n)
        EXPECT_TRUE(took[n - 1] == payloadOf(n, kSize)) << "sample " << n;
}

/*
 * A batching writer gathers samples until its batch is full (by count or by bytes) and its publisher's flushing
 * thread sends a batch left open past the flush delay: every sample, the last partial batch's too, arrives once and
 * in order. The byte-bound cases fill each batch with hundreds of small samples, many batches in a row; with a
 * bounded history the writer blocks on a full one until the reader acknowledges, while the protocol's heartbeats
 * and the reader's acknowledgements keep flowing.
 */
TEST_F(TwoParticipantsDataPath, BatchedSamplesArriveOnceInOrder)
{
    const struct {
        bool reliable;
        DDS_Long maxSamples;
        DDS_Long maxBytes;
        int size;
        uint32_t samples;
        /* 0: unbounded; > 0: the writer's max_samples, which a blocked writer waits on; < 0: keep last -history */
        DDS_Long history;
        /* Group access: the reader keeps each sample of a batch apart. */
        DDS_PresentationQosPolicyAccessScopeKind scope = DDS_INSTANCE_PRESENTATION_QOS;
    } cases[] = {
        {true, 10, DDS_LENGTH_UNLIMITED, 24, 35, 0},        /* ten samples a batch */
        {false, 10, DDS_LENGTH_UNLIMITED, 24, 35, 0},       /* ten samples a batch */
        {true, DDS_LENGTH_UNLIMITED, 8192, 12, 3000, 0},    /* hundreds of samples a batch */
        {false, DDS_LENGTH_UNLIMITED, 8192, 12, 3000, 0},   /* hundreds of samples a batch */
        {true, DDS_LENGTH_UNLIMITED, 8192, 12, 3000, 1024}, /* the writer blocks on its history */
        {true, DDS_LENGTH_UNLIMITED, 8192, 1024, 300, 64},  /* large samples, the writer blocks */
        {false, DDS_LENGTH_UNLIMITED, 8192, 12, 3000, -1},  /* keep last: a batch keeps its last sample */
        {true, 10, DDS_LENGTH_UNLIMITED, 24, 35, 0, DDS_GROUP_PRESENTATION_QOS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reliable ? "reliable" : "best effort") + " size " + std::to_string(c.size) +
                     " samples " + std::to_string(c.samples) + " scope " + std::to_string(c.scope));
        TearDown();
        SetUp();
        accessScope = c.scope;
        makeParticipants(2048);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        if (c.history < 0) {
            qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = -c.history;
        } else if (c.history > 0) {
            qos.resource_limits.max_samples = c.history;
            qos.resource_limits.max_samples_per_instance = c.history;
            qos.resource_limits.initial_samples = c.history;
        }
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.batch.enable = DDS_BOOLEAN_TRUE;
        qos.batch.max_samples = c.maxSamples;
        qos.batch.max_data_bytes = c.maxBytes;
        qos.batch.max_flush_delay = {0, 5000000u};
        DDS_DataWriter *writer = makeWriter(&qos);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader(c.reliable);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched());

        std::vector<std::vector<unsigned char>> took;
        for (uint32_t n = 1; n <= c.samples; ++n) {
            std::vector<unsigned char> bytes = payloadOf(n, c.size);
            ASSERT_TRUE(write(writer, bytes)) << n;
        }
        if (c.history < 0) {
            /*
             * The history keeps the last sample only: each batch replaces its earlier samples by invalidating them
             * in place, and the reader delivers the rest, the very last sample among them, in order and intact.
             */
            uint32_t last = 0;
            const double until = TestClock_seconds() + kPathBound;
            while (last != c.samples && TestClock_seconds() < until) {
                const size_t before = took.size();
                takeUntil(reader, before + 1, &took);
                for (size_t i = before; i < took.size(); ++i) {
                    uint32_t n = 0;
                    memcpy(&n, took[i].data(), 4);
                    EXPECT_GT(n, last);
                    EXPECT_TRUE(took[i] == payloadOf(n, c.size)) << "sample " << n;
                    last = n;
                }
            }
            EXPECT_EQ(last, c.samples);
            continue;
        }
        takeUntil(reader, c.samples, &took);
        ASSERT_EQ(took.size(), (size_t)c.samples);
        for (uint32_t n = 1; n <= c.samples; ++n)
            EXPECT_TRUE(took[n - 1] == payloadOf(n, c.size)) << "sample " << n;
    }
}

/*
 * Once the pools and queues reached their size, a write allocates nothing on the writing thread, whose synchronous
 * write also serializes and sends: best effort, and reliable with a bounded history that recycles its samples as
 * the reader acknowledges them and that blocks the writer now and then.
 */
TEST_F(TwoParticipantsDataPath, SteadyWritesAllocateNothing)
{
#if !QEL_TEST_COUNTS_MALLOC
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the counted one";
#else
    const int kSize = 12;
    const int kWarmUp = 3000;
    const int kCounted = 1000;
    /* Under a loaded host a reliable writer's pools reach their largest sizes over up to four rounds. */
    const int kRounds = 8;
    const struct {
        bool reliable;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reliable ? "reliable" : "best effort");
        TearDown();
        SetUp();
        makeParticipants(2048);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = c.reliable ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        if (c.reliable) {
            /* Small: the writer blocks on it during the warm-up already, as it will in the counted writes. */
            qos.resource_limits.max_samples = 16;
            qos.resource_limits.max_samples_per_instance = 16;
            qos.resource_limits.initial_samples = 16;
            qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 10000000u};
            qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 1000000u};
            qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 1000000u};
        }
        DDS_DataWriter *writer = makeWriter(&qos);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader(c.reliable);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched());

        std::vector<unsigned char> bytes = payloadOf(1, kSize);
        std::vector<std::vector<unsigned char>> took;
        /* One round of writes: the writing thread's malloc calls inside the write calls. */
        int n = 0;
        auto round = [&](int writes, unsigned long *allocated) {
            *allocated = 0;
            for (int i = 0; i < writes; ++i) {
                ++n;
                memcpy(bytes.data(), &n, 4);
                const unsigned long before = g_threadMallocCalls;
                ASSERT_TRUE(write(writer, bytes)) << n;
                *allocated += g_threadMallocCalls - before;
                /* The reader's queue is emptied as an application would, outside the counted calls. */
                if (n % 256 == 0) {
                    took.clear();
                    takeUntil(reader, 1, &took);
                }
            }
        };
        unsigned long allocated = 0;
        round(kWarmUp, &allocated);
        /*
         * A pool may still grow now and then (a skiplist's rarely used high levels have small pools), so a round is
         * allowed a few calls; a round without any must come, and nothing allocates per write.
         */
        bool quietRound = false;
        for (int r = 0; r < kRounds && !quietRound; ++r) {
            round(kCounted, &allocated);
            EXPECT_LT(allocated, 10ul) << "malloc calls over " << kCounted << " steady writes";
            quietRound = allocated == 0;
        }
        EXPECT_TRUE(quietRound) << "every round of " << kCounted << " steady writes allocated";
    }
#endif
}

} // namespace
