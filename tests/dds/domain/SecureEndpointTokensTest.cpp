/*
 * Two secure participants of ours in one process, with the test suite
 * (tests/support/MockTrustSuite.cpp) making and checking crypto tokens:
 * after the handshake each sends the other its participant tokens, and a
 * protected writer and reader exchange their endpoint tokens on the
 * generic-message channel before their match counts and data flows.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "commend/LossyTransport.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicQuery.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/GenericMessage.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "reda/Cursor.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"
#include "transport/UdpTestSupport.h"

namespace {

const char kSecurePrefix[] = "com.qel.serv.secure";
const char kSecureTopic[] = "SecureOctets";
const double kSecureBound = 20;

MatchedCounts g_secureMatched;

/* The instances a reader's deadline-missed and sample-rejected statuses named last, as its listener heard them. */
struct SecureReaderStatuses {
    std::mutex lock;
    int deadlines = 0;
    DDS_InstanceHandle_t deadline = {};
    int rejections = 0;
    DDS_InstanceHandle_t rejected = {};
} g_secureReaderStatuses;

/* How often name appears among the calls, which the suite joins with ','. */
int countOf(const std::string &calls, const std::string &name)
{
    const std::string all = "," + calls + ",";
    int n = 0;
    for (size_t at = all.find("," + name + ","); at != std::string::npos; at = all.find("," + name + ",", at + 1)) {
        ++n;
    }
    return n;
}

class SecureEndpointTokens : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_NE(probe.calls, nullptr);
        g_secureMatched.reset();
        std::lock_guard<std::mutex> hold(g_secureReaderStatuses.lock);
        g_secureReaderStatuses.deadlines = 0;
        g_secureReaderStatuses.rejections = 0;
    }
    void TearDown() override
    {
        deleteAll();
        for (int i = 0; i < 2; ++i) {
            /* After the participant: the test owns the transport it registered. */
            if (transports[i] != nullptr) {
                transports[i]->base.delete_plugin(&transports[i]->base, nullptr);
                transports[i].reset();
            }
            /* Kept past deletion: every token the suite lent came back to it. */
            if (suites[i] != nullptr) {
                EXPECT_EQ(probe.outstanding(suites[i]), 0) << i;
                probe.destroy(suites[i]);
            }
        }
    }

    static void add(DDS_DomainParticipantQos *qos, const std::string &name, const std::string &value)
    {
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
    }

    /* The mock suite to load, with its options "name=value". */
    static void addSuite(DDS_DomainParticipantQos *qos, const std::vector<std::pair<std::string, std::string>> &options)
    {
        add(qos, "com.qel.serv.load_plugin", kSecurePrefix);
        add(qos, std::string(kSecurePrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
        add(qos, std::string(kSecurePrefix) + ".create_function", QEL_TRUST_MOCK_SUITE_CREATE);
        add(qos, std::string(kSecurePrefix) + ".mock.keep", "1");
        for (const auto &option : options) {
            add(qos, std::string(kSecurePrefix) + ".mock." + option.first, option.second);
        }
    }

    /*
     * Both participants secure, on loopback with the default discovery; options: the suite's, "name=value";
     * properties: more of the participants' own; only: the one participant to make, when not both.
     */
    void makeParticipants(const std::vector<std::pair<std::string, std::string>> &options,
                          const std::vector<std::pair<std::string, std::string>> &properties = {}, int only = -1)
    {
        const DDS_Long domain = TestDomain_for("SecureEndpointTokens");
        for (int i = 0; i < 2; ++i) {
            if (only >= 0 && i != only)
                continue;
            DDS_DomainParticipantQos qos;
            DDS_DomainParticipantQos_initialize(&qos);
            DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
            qos.transport_builtin.mask = 1;
            add(&qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
            add(&qos, "dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
            std::vector<std::pair<std::string, std::string>> suiteOptions = options;
            suiteOptions.insert(suiteOptions.end(), sideOptions[i].begin(), sideOptions[i].end());
            if (!plain[i]) {
                addSuite(&qos, suiteOptions);
            }
            for (const auto &property : properties) {
                add(&qos, property.first, property.second);
            }
            DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
            DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
            participants[i] = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participants[i], nullptr);
            suites[i] = DDS_DomainParticipant_getTrustPlugins(participants[i])->suite;
            ASSERT_EQ(suites[i] == nullptr, plain[i]);
            ASSERT_EQ(keyed ? DDS_KeyedOctetsTypeSupport_register_type(participants[i], "DDS::KeyedOctets")
                            : DDS_OctetsTypeSupport_register_type(participants[i], "DDS::Octets"),
                      DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], kSecureTopic,
                                                           keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
    }

    /* Reliable, durable, keeping all: the writer's and reader's QoS (to be finalized). */
    static void writerQos(DDS_DataWriterQos *qos)
    {
        DDS_DataWriterQos_initialize(qos);
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    }
    static void readerQos(DDS_DataReaderQos *qos)
    {
        DDS_DataReaderQos_initialize(qos);
        qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos->protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    }

    /* tune changes the QoS of writerQos (and of readerQos in makeReader) before the endpoint is made. */
    DDS_DataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &tune = nullptr)
    {
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        if (publisher == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos qos;
        writerQos(&qos);
        if (tune)
            tune(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &g_secureMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* statuses: the deadline-missed and sample-rejected bits whose statuses go to g_secureReaderStatuses. */
    DDS_DataReader *makeReader(const std::function<void(DDS_DataReaderQos &)> &tune = nullptr,
                               DDS_StatusMask statuses = 0)
    {
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (subscriber == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos qos;
        readerQos(&qos);
        if (tune)
            tune(qos);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &g_secureMatched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        listener.on_requested_deadline_missed = [](void *, DDS_DataReader *,
                                                   const DDS_RequestedDeadlineMissedStatus *s) {
            std::lock_guard<std::mutex> hold(g_secureReaderStatuses.lock);
            ++g_secureReaderStatuses.deadlines;
            g_secureReaderStatuses.deadline = s->last_instance_handle;
        };
        listener.on_sample_rejected = [](void *, DDS_DataReader *, const DDS_SampleRejectedStatus *s) {
            std::lock_guard<std::mutex> hold(g_secureReaderStatuses.lock);
            ++g_secureReaderStatuses.rejections;
            g_secureReaderStatuses.rejected = s->last_instance_handle;
        };
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &qos, &listener,
                                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | statuses);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Waits until both sides count the match, or the bound passes. */
    static bool waitMatched()
    {
        const double until = TestClock_seconds() + kSecureBound;
        while (!g_secureMatched.both(1) && TestClock_seconds() < until) {
            usleep(10000);
        }
        return g_secureMatched.both(1);
    }

    /* Waits until the calls of the suite have name at least count times; they are left in calls. */
    bool waitForCall(int side, const std::string &name, int count, std::string *calls)
    {
        const double until = TestClock_seconds() + kSecureBound;
        do {
            *calls = probe.calls(suites[side]);
            if (countOf(*calls, name) >= count) {
                return true;
            }
            usleep(10000);
        } while (TestClock_seconds() < until);
        return false;
    }

    /* The octets the reader took before the bound passed. */
    std::vector<std::string> take(DDS_DataReader *reader, size_t count) const
    {
        std::vector<std::string> took;
        const double until = TestClock_seconds() + kSecureBound;
        while (took.size() < count && TestClock_seconds() < until) {
            const auto keep = [&took](const auto *sample, const DDS_SampleInfo &) {
                if (sample != nullptr)
                    took.emplace_back(reinterpret_cast<const char *>(sample->value), (size_t)sample->length);
            };
            const bool got = keyed ? LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true, keep)
                                   : LoanedSamples_readOrTake<DDS_Octets>(reader, true, keep);
            if (!got) {
                usleep(5000);
            }
        }
        return took;
    }

    bool write(DDS_DataWriter *writer, const std::string &text) const
    {
        std::vector<unsigned char> bytes(text.begin(), text.end());
        DDS_Octets sample = {(DDS_Long)bytes.size(), bytes.data()};
        char key[] = "instance";
        DDS_KeyedOctets keyedSample = {key, (DDS_Long)bytes.size(), bytes.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(
                writer, nullptr, keyed ? (const void *)&keyedSample : (const void *)&sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }

    /*
     * Both participants as makeParticipants makes them, but each sending through a test transport in front of
     * UDPv4 on loopback, which can drop chosen messages.
     */
    void makeParticipantsBehindTestTransports(const std::vector<std::pair<std::string, std::string>> &options)
    {
        const DDS_Long domain = TestDomain_for("SecureEndpointTokensEarly");
        for (int i = 0; i < 2; ++i) {
            std::vector<std::pair<std::string, std::string>> suiteOptions = options;
            suiteOptions.insert(suiteOptions.end(), sideOptions[i].begin(), sideOptions[i].end());
            const auto secure = [&](DDS_DomainParticipantQos &qos) { addSuite(&qos, suiteOptions); };
            ASSERT_TRUE(LossyParticipant_create(factory, domain, 1u + (uint32_t)i, udpProperties[i], transports[i],
                                                &participants[i], secure, [this](LossyTransport &wrapper) {
                                                    wrapper.enabled = false;
                                                    if (prepareTransport)
                                                        prepareTransport(wrapper);
                                                }));
            suites[i] = DDS_DomainParticipant_getTrustPlugins(participants[i])->suite;
            ASSERT_NE(suites[i], nullptr);
            ASSERT_EQ(keyed ? DDS_KeyedOctetsTypeSupport_register_type(participants[i], "DDS::KeyedOctets")
                            : DDS_OctetsTypeSupport_register_type(participants[i], "DDS::Octets"),
                      DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], kSecureTopic,
                                                           keyed ? "DDS::KeyedOctets" : "DDS::Octets",
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
    }

    /* What a test of several cases does after each: everything of the case deleted, ready for the next. */
    void endCase()
    {
        TearDown();
        for (TrustPluginSuite *&suite : suites)
            suite = nullptr;
        for (auto &options : sideOptions)
            options.clear();
        plain[0] = plain[1] = false;
        prepareTransport = nullptr;
        g_secureMatched.reset();
    }

    bool keyed = false; /* the topic's type: DDS::KeyedOctets, else DDS::Octets */
    MockSuiteProbe probe;
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> transports[2];
    std::unique_ptr<PresLogCapture> capture; /* destroyed with the fixture, after TearDown */
    TrustPluginSuite *suites[2] = {};
    std::vector<std::pair<std::string, std::string>> sideOptions[2]; /* suite options of one participant only */
    bool plain[2] = {false, false};                                  /* a participant made without security */
    std::function<void(LossyTransport &)> prepareTransport; /* sets the test transports up before they are used */
};

/*
 * After the handshake each participant creates its participant tokens and
 * the other sets them: the participant tokens message travels both ways.
 */
TEST_F(SecureEndpointTokens, ParticipantTokensTravelBothWaysAfterTheHandshake)
{
    makeParticipants({{"rtps_protected", "1"}, {"tokens", "1"}});
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        std::string calls;
        EXPECT_TRUE(waitForCall(side, "set_remote_participant_interceptor_state", 1, &calls)) << calls;
        EXPECT_EQ(countOf(calls, "create_local_participant_interceptor_state"), 1) << calls;
        EXPECT_EQ(countOf(calls, "register_matched_remote_participant"), 1) << calls;
        const size_t made = calls.find("create_local_participant_interceptor_state");
        EXPECT_LT(calls.find("register_matched_remote_participant"), made) << calls;
    }
}

/*
 * A protected writer and reader: each registers itself and the match with
 * the crypto plug-in and sends its tokens to the other; only once the
 * other's tokens are set does the match count on that side, and the data
 * written then reaches the reader.
 */
TEST_F(SecureEndpointTokens, ProtectedEndpointsMatchOnceTheirTokensAreSetAndThenCarryData)
{
    makeParticipants({{"payload_topics", kSecureTopic}, {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);

    std::string writerCalls;
    std::string readerCalls;
    ASSERT_TRUE(waitForCall(0, "set_remote_datareader_interceptor_state", 1, &writerCalls)) << writerCalls;
    ASSERT_TRUE(waitForCall(1, "set_remote_datawriter_interceptor_state", 1, &readerCalls)) << readerCalls;
    const struct {
        const std::string *calls;
        const char *registerLocal;
        const char *registerRemote;
        const char *create;
        const char *set;
    } sides[] = {
        {&writerCalls, "register_local_datawriter", "register_matched_remote_datareader",
         "create_local_datawriter_interceptor_state", "set_remote_datareader_interceptor_state"},
        {&readerCalls, "register_local_datareader", "register_matched_remote_datawriter",
         "create_local_datareader_interceptor_state", "set_remote_datawriter_interceptor_state"},
    };
    for (const auto &side : sides) {
        SCOPED_TRACE(side.registerLocal);
        EXPECT_EQ(countOf(*side.calls, side.registerLocal), 1) << *side.calls;
        EXPECT_EQ(countOf(*side.calls, side.registerRemote), 1) << *side.calls;
        EXPECT_GE(countOf(*side.calls, side.create), 1) << *side.calls;
        EXPECT_EQ(countOf(*side.calls, side.set), 1) << *side.calls;
        EXPECT_LT(side.calls->find(side.registerLocal), side.calls->find(side.registerRemote)) << *side.calls;
    }

    ASSERT_TRUE(write(writer, "first"));
    ASSERT_TRUE(write(writer, "second"));
    const std::vector<std::string> took = take(reader, 2);
    EXPECT_EQ(took, (std::vector<std::string>{"first", "second"}));
}

/*
 * A writer whose keys are protected hashes them with MD5 and gives handles of the protected kind: it takes them back
 * in its writes and disposals, which reach the reader in one instance whose key the reader gives back.
 */
TEST_F(SecureEndpointTokens, AKeyProtectedWriterTakesBackTheHandlesItsRegistrationsGive)
{
    keyed = true;
    makeParticipants({{"payload_topics", kSecureTopic}, {"key_topics", kSecureTopic}, {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    ASSERT_NE(reinterpret_cast<const PRESPsEndpointEntity *>(writer->presentation_writer)->security.attributes & 0x20u,
              0u)
        << "keys protected";
    char key[] = "instance";
    unsigned char bytes[3] = {1, 2, 3};
    DDS_KeyedOctets sample = {key, 3, bytes};
    const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, &sample);
    ASSERT_NE(handle.kind, 0);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.handle = handle;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &handle, nullptr), DDS_RETCODE_OK);

    std::vector<std::string> took;
    std::vector<DDS_InstanceHandle_t> instances;
    const double until = TestClock_seconds() + kSecureBound;
    while (took.size() < 2 && TestClock_seconds() < until) {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true,
                                                  [&](const DDS_KeyedOctets *taken, const DDS_SampleInfo &info) {
                                                      took.push_back(taken != nullptr ? taken->key : "-");
                                                      instances.push_back(info.instance_handle);
                                                  });
        usleep(5000);
    }
    ASSERT_EQ(took, (std::vector<std::string>{"instance", "-"}));
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&instances[0], &instances[1]));
    char text[32] = {};
    DDS_KeyedOctets holder = {text, 0, nullptr};
    EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &instances[0]), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "instance");
}

/*
 * A reader whose keys are protected names an instance by one kind of handle wherever it names it: its deadline-missed
 * and sample-rejected statuses by the kind its samples carry, and it takes the handle of its own status back in
 * get_key_value, read_instance and read_next_instance.
 */
TEST_F(SecureEndpointTokens, AKeyProtectedReaderNamesInstancesInItsStatusesAsItsSamplesDo)
{
    keyed = true;
    makeParticipants({{"payload_topics", kSecureTopic}, {"key_topics", kSecureTopic}, {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &q) { q.deadline.period = {0, 100000000u}; });
    ASSERT_NE(writer, nullptr);
    /* One instance at most: the second instance written is rejected. */
    DDS_DataReader *reader = makeReader(
        [](DDS_DataReaderQos &q) {
            q.deadline.period = {0, 200000000u};
            q.resource_limits.max_instances = 1;
            q.resource_limits.initial_instances = 1;
        },
        DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_SAMPLE_REJECTED_STATUS);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    ASSERT_NE(reinterpret_cast<const PRESPsEndpointEntity *>(reader->presentation_reader)->security.attributes & 0x20u,
              0u)
        << "keys protected";
    ASSERT_TRUE(write(writer, "first"));
    char other[] = "other";
    unsigned char bytes[1] = {7};
    DDS_KeyedOctets second = {other, 1, bytes};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &second, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);

    /* The sample stays in the reader (read, not taken) for the instance reads below. */
    std::vector<DDS_InstanceHandle_t> held;
    double until = TestClock_seconds() + kSecureBound;
    while (held.empty() && TestClock_seconds() < until) {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, false,
            [&](const DDS_KeyedOctets *, const DDS_SampleInfo &info) { held.push_back(info.instance_handle); });
        usleep(5000);
    }
    ASSERT_EQ(held.size(), 1u);
    const DDS_InstanceHandle_t sampleHandle = held[0];
    ASSERT_NE(sampleHandle.kind, 0);
    until = TestClock_seconds() + kSecureBound;
    DDS_InstanceHandle_t deadline = {};
    DDS_InstanceHandle_t rejected = {};
    for (bool heard = false; !heard && TestClock_seconds() < until; usleep(10000)) {
        std::lock_guard<std::mutex> hold(g_secureReaderStatuses.lock);
        heard = g_secureReaderStatuses.deadlines > 0 && g_secureReaderStatuses.rejections > 0;
        deadline = g_secureReaderStatuses.deadline;
        rejected = g_secureReaderStatuses.rejected;
    }
    EXPECT_EQ(deadline.kind, sampleHandle.kind);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&deadline, &sampleHandle));
    EXPECT_EQ(rejected.kind, sampleHandle.kind);
    EXPECT_FALSE(DDS_InstanceHandle_equalsI(&rejected, &sampleHandle)) << "the rejected instance is the other one";

    char text[32] = {};
    DDS_KeyedOctets holder = {text, 0, nullptr};
    EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &deadline), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "instance");
    const struct {
        const char *name;
        bool next;
        DDS_ReturnCode_t result;
        DDS_Long count;
    } reads[] = {
        {"read_instance", false, DDS_RETCODE_OK, 1},
        {"read_next_instance: none after the one instance", true, DDS_RETCODE_NO_DATA, 0},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.name);
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t result =
            r.next ? DDS_DataReader_read_or_take_next_instance_untypedI(
                         reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                         sizeof(DDS_KeyedOctets), -1, &deadline, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                         DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE)
                   : DDS_DataReader_read_or_take_instance_untypedI(
                         reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
                         sizeof(DDS_KeyedOctets), -1, &deadline, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                         DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(result, r.result);
        if (result == DDS_RETCODE_OK) {
            EXPECT_EQ(count, r.count);
            DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        }
    }
}

/* The security a participant recorded for a remote writer or reader, copied from its record; false without one. */
bool remoteSecurity(DDS_DomainParticipant *participant, bool writer, const MIGRtpsGuid &guid,
                    PRESPsServiceEndpointSecurityInfo *info, uint32_t *flags)
{
    PRESPsService *service = DDS_DomainParticipant_get_ps_serviceI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startCursorI(
        service, writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool found = false;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &guid)) {
        const void *area = REDACursor_getReadOnlyArea(cursor);
        if (area != nullptr) {
            found = true;
            if (writer) {
                *info = ((const PRESPsServiceRemoteWriterRO *)area)->securityInfo;
                *flags = ((const PRESPsServiceRemoteWriterRO *)area)->securityAttributeFlags;
            } else {
                *info = ((const PRESPsServiceRemoteReaderRO *)area)->securityInfo;
                *flags = ((const PRESPsServiceRemoteReaderRO *)area)->securityAttributeFlags;
            }
        }
    }
    REDACursor_finish(cursor);
    return found;
}

/*
 * Protected writers and readers announce their security words and the mask of their attribute bits, and the
 * other participant records what they announced instead of asking its own access control about them. A
 * participant that withholds the mask still sends the words, the peer then asking for the rest; one that
 * withholds the words sends the mask alone.
 */
TEST_F(SecureEndpointTokens, ProtectedEndpointsAnnounceTheirSecurityAndThePeerRecordsIt)
{
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> properties;
        uint32_t flags; /* what the peer records beside the words: the announced mask, or none */
        bool peerAsks;  /* the peer asks its own access control about the remote endpoint */
    } cases[] = {
        {"announced", {}, 0xCu, false},
        {"mask withheld",
         {{"dds.participant.discovery_config.disable_qel_endpoint_security_attributes_propagation", "true"}},
         0x80000000u,
         true},
        {"words withheld",
         {{"dds.participant.discovery_config.disable_endpoint_security_info_propagation", "true"}},
         0x2000000Cu,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeParticipants({{"payload_topics", kSecureTopic}, {"submessage_topics", kSecureTopic}, {"tokens", "1"}},
                         c.properties);
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
        const PRESPsEndpointEntity *endpoints[2] = {
            reinterpret_cast<const PRESPsEndpointEntity *>(writer->presentation_writer),
            reinterpret_cast<const PRESPsEndpointEntity *>(reader->presentation_reader)};
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side);
            const PRESPsEndpointEntity &announced = *endpoints[side];
            EXPECT_EQ(0x80000018u, announced.security.attributes); /* valid, submessage and payload protected */
            PRESPsServiceEndpointSecurityInfo info = {};
            uint32_t flags = 0;
            /* The writer's participant keeps the reader as a remote reader, the reader's the writer. */
            ASSERT_TRUE(remoteSecurity(participants[1 - side], side == 0, announced.guid, &info, &flags));
            EXPECT_EQ(announced.security.attributes, info.endpointAttributes) << std::hex << info.endpointAttributes;
            EXPECT_EQ(announced.security.pluginAttributes, info.pluginEndpointAttributes);
            EXPECT_EQ(c.flags, flags) << std::hex << flags;
            const std::string asked =
                std::string(side == 0 ? "get_datawriter_sec_attributes(" : "get_datareader_sec_attributes(") +
                kSecureTopic + ")";
            EXPECT_EQ(countOf(probe.calls(suites[1 - side]), asked), c.peerAsks ? 1 : 0)
                << probe.calls(suites[1 - side]);
        }
        ASSERT_TRUE(write(writer, "announced"));
        EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"announced"}));
        endCase();
    }
}

/*
 * A topic whose discovery is protected: its writer and reader are announced through the secure publication and
 * subscription announcers, the only ones the peer takes such endpoints from, so they match and data flows.
 */
TEST_F(SecureEndpointTokens, DiscoveryProtectedEndpointsAreAnnouncedSecurelyAndMatch)
{
    makeParticipants({{"discovery_topics", kSecureTopic}, {"payload_topics", kSecureTopic}, {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    ASSERT_TRUE(write(writer, "discreet"));
    EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"discreet"}));
}

/*
 * The writer's announcement is lost on the way, and twice more when repaired:
 * its tokens reach the reader's participant before the writer does. They wait there, and the
 * registration of the match, once the repaired announcement brings the
 * writer, applies them: the match counts and data flows.
 */
TEST_F(SecureEndpointTokens, TokensThatComeBeforeTheirWriterWaitAndApplyAtTheRegistration)
{
    /* Made before the participants and gone after them: the log masks change while no thread of theirs runs. */
    capture.reset(new PresLogCapture());
    makeParticipantsBehindTestTransports({{"payload_topics", kSecureTopic}, {"tokens", "1"}});
    capture->collectAgain();
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    std::string calls;
    /* Both authenticated before the writer exists: its tokens can travel as soon as it matches the reader. */
    ASSERT_TRUE(waitForCall(0, "register_matched_remote_participant", 1, &calls)) << calls;
    ASSERT_TRUE(waitForCall(1, "register_matched_remote_participant", 1, &calls)) << calls;
    capture->clear();
    /*
     * The announcement and its first two repairs are lost: the tokens, sent as soon as the writer matches the
     * reader it knows, arrive well before it even on a slow machine, where one lost announcement was repaired first.
     */
    transports[0]->dropMatching = kSecureTopic;
    transports[0]->dropMatchesLeft = 3;
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    const std::string output = capture->take();
    EXPECT_EQ(transports[0]->dropMatchesLeft, 0);
    EXPECT_NE(output.find("security: remote endpoint not discovered yet.\n"), std::string::npos) << output;
    ASSERT_TRUE(waitForCall(1, "set_remote_datawriter_interceptor_state", 1, &calls)) << calls;
    EXPECT_EQ(countOf(calls, "set_remote_datawriter_interceptor_state"), 1) << calls;
    EXPECT_LT(calls.find("register_matched_remote_datawriter"), calls.find("set_remote_datawriter_interceptor_state"))
        << calls;
    ASSERT_TRUE(write(writer, "late"));
    EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"late"}));
}

/*
 * What leaves a secure participant is protected as its attributes say: an endpoint's submessages (the writer's
 * data and heartbeats, the reader's acknowledgements), its payloads and, when the participant protects RTPS
 * messages, whole messages; keyed readers decode what they need for their instances as keyless ones do. The transport in front of the writer's UDP drops every message that still shows the sample's octets:
 * protected, none does and the sample arrives; unprotected, the first does (and the repair brings the sample).
 */
TEST_F(SecureEndpointTokens, ProtectedSubmessagesAndMessagesLeaveNoPlainOctetsOnTheWire)
{
    const std::vector<std::string> submessageCalls = {
        "0:transform_outgoing_datawriter_submessage", "1:transform_incoming_datawriter_submessage",
        "1:transform_outgoing_datareader_submessage", "0:transform_incoming_datareader_submessage"};
    const std::vector<std::string> messageCalls = {
        "0:transform_outgoing_rtps_message", "1:transform_incoming_rtps_message", "1:transform_outgoing_rtps_message",
        "0:transform_incoming_rtps_message"};
    const std::vector<std::string> payloadCalls = {"0:transform_outgoing_serialized_data",
                                                   "1:transform_incoming_serialized_data"};
    std::vector<std::string> bothCalls = submessageCalls;
    bothCalls.insert(bothCalls.end(), messageCalls.begin(), messageCalls.end());
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> options;
        bool plainOnWire;
        std::vector<std::string> calls; /* "side:operation" the suites must have seen */
        bool keyed = false;
    } cases[] = {
        {"submessages", {{"submessage_topics", kSecureTopic}, {"tokens", "1"}}, false, submessageCalls},
        {"messages", {{"rtps_protected", "1"}, {"payload_topics", kSecureTopic}, {"tokens", "1"}}, false, messageCalls},
        {"both", {{"submessage_topics", kSecureTopic}, {"rtps_protected", "1"}, {"tokens", "1"}}, false, bothCalls},
        {"payload", {{"payload_topics", kSecureTopic}, {"tokens", "1"}}, false, payloadCalls},
        {"keyed payload", {{"payload_topics", kSecureTopic}, {"tokens", "1"}}, false, payloadCalls, true},
        {"keyed submessages", {{"submessage_topics", kSecureTopic}, {"tokens", "1"}}, false, submessageCalls, true},
        {"neither", {{"tokens", "1"}}, true, {}},
    };
    const std::string plain = "plain-octets-4711";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keyed = c.keyed;
        makeParticipantsBehindTestTransports(c.options);
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
        transports[0]->dropMatching = plain;
        transports[0]->dropMatchesLeft = c.plainOnWire ? 1 : 1000;
        ASSERT_TRUE(write(writer, plain));
        EXPECT_EQ(take(reader, 1), (std::vector<std::string>{plain}));
        EXPECT_EQ(transports[0]->drops.load(), c.plainOnWire ? 1u : 0u);
        for (const std::string &call : c.calls) {
            const int side = call[0] - '0';
            std::string calls;
            EXPECT_TRUE(waitForCall(side, call.substr(2), 1, &calls)) << call << "\n" << calls;
            EXPECT_EQ(calls.find("=refused"), std::string::npos) << calls;
        }
        endCase();
    }
}

/*
 * A peer that goes while its handshake is still under way is forgotten, with everything its authentication held,
 * on both sides; a participant that comes in its place authenticates, matches and gets the samples.
 */
TEST_F(SecureEndpointTokens, APeerThatLeavesMidHandshakeIsForgotten)
{
    const std::vector<std::pair<std::string, std::string>> options = {{"payload_topics", kSecureTopic},
                                                                      {"tokens", "1"}};
    sideOptions[1] = {{"fail", "begin_handshake_reply,process_handshake"}};
    makeParticipants(options);
    std::string calls;
    const double until = TestClock_seconds() + kSecureBound;
    while (TestClock_seconds() < until) {
        calls = probe.calls(suites[1]);
        if (countOf(calls, "begin_handshake_reply") + countOf(calls, "process_handshake") > 0)
            break;
        usleep(10000);
    }
    ASSERT_GT(countOf(calls, "begin_handshake_reply") + countOf(calls, "process_handshake"), 0) << calls;
    const int released = countOf(probe.calls(suites[0]), "return_identity_handle");

    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[1], topics[1]), DDS_RETCODE_OK);
    topics[1] = nullptr;
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[1]), DDS_RETCODE_OK);
    participants[1] = nullptr;
    EXPECT_EQ(probe.outstanding(suites[1]), 0);
    probe.destroy(suites[1]);
    suites[1] = nullptr;
    /* The peer's identity handle, the last thing its record gives back, returns to the suite. */
    EXPECT_TRUE(waitForCall(0, "return_identity_handle", released + 1, &calls)) << calls;

    sideOptions[1].clear();
    makeParticipants(options, {}, 1);
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    ASSERT_TRUE(write(writer, "to the newcomer"));
    EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"to the newcomer"}));
}

/* What the reader holds now, taken, without waiting. */
std::vector<std::string> takeNow(DDS_DataReader *reader)
{
    std::vector<std::string> took;
    LoanedSamples_readOrTake<DDS_Octets>(reader, true, [&took](const DDS_Octets *sample, const DDS_SampleInfo &) {
        if (sample != nullptr)
            took.emplace_back(reinterpret_cast<const char *>(sample->value), (size_t)sample->length);
    });
    return took;
}

/*
 * Access control decides about remote writers and readers, and authentication about their participants: a writer
 * or reader refused by either side's participant, or one whose participant is not authenticated, never matches and
 * nothing of the writer reaches the reader, neither the sample its durable history held before nor one written
 * after. A pair on another, allowed topic shows by its own sample that discovery and data went on meanwhile.
 */
TEST_F(SecureEndpointTokens, RefusedEndpointsAndPeersNeverMatchNorReceive)
{
    const char kControlTopic[] = "ControlOctets";
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> writerSide;
        std::vector<std::pair<std::string, std::string>> readerSide;
        int deciding;                   /* the participant whose suite refuses */
        std::vector<std::string> calls; /* one of them shows that it did */
        bool control;                   /* the allowed pair matches and carries its samples */
    } cases[] = {
        {"the reader's participant refuses the writer",
         {},
         {{"refuse_remote_topics", kSecureTopic}},
         1,
         {std::string("check_remote_datawriter(") + kSecureTopic + ")=refused"},
         true},
        {"the writer's participant refuses the reader",
         {{"refuse_remote_topics", kSecureTopic}},
         {},
         0,
         {std::string("check_remote_datareader(") + kSecureTopic + ")=refused"},
         true},
        {"the reader's participant refuses the writer's permissions",
         {},
         {{"fail", "validate_remote_permissions"}},
         1,
         {"validate_remote_permissions"},
         false},
        {"the reader's participant refuses the writer's participant",
         {},
         {{"fail", "check_remote_participant"}},
         1,
         {"check_remote_participant"},
         false},
        {"the reader's participant does not authenticate the writer's",
         {},
         {{"fail", "begin_handshake_reply,process_handshake"}},
         1,
         {"process_handshake", "begin_handshake_reply"},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sideOptions[0] = c.writerSide;
        sideOptions[1] = c.readerSide;
        makeParticipants({{"access_topics", std::string(kSecureTopic) + "," + kControlTopic}, {"tokens", "1"}});
        DDS_Topic *controls[2] = {};
        for (int i = 0; i < 2; ++i) {
            controls[i] = DDS_DomainParticipant_create_topic(participants[i], kControlTopic, "DDS::Octets",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(controls[i], nullptr);
        }
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(write(writer, "held"));
        DDS_DataWriterQos controlWriterQos;
        writerQos(&controlWriterQos);
        DDS_DataWriter *controlWriter =
            DDS_Publisher_create_datawriter(publisher, controls[0], &controlWriterQos, nullptr, 0);
        DDS_DataWriterQos_finalize(&controlWriterQos);
        ASSERT_NE(controlWriter, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        DDS_DataReaderQos controlReaderQos;
        readerQos(&controlReaderQos);
        DDS_DataReader *controlReader =
            DDS_Subscriber_create_datareader(subscriber, &controls[1]->description, &controlReaderQos, nullptr, 0);
        DDS_DataReaderQos_finalize(&controlReaderQos);
        ASSERT_NE(controlReader, nullptr);

        std::string calls;
        const double until = TestClock_seconds() + kSecureBound;
        bool decided = false;
        while (!decided && TestClock_seconds() < until) {
            calls = probe.calls(suites[c.deciding]);
            for (const std::string &call : c.calls)
                decided = decided || countOf(calls, call) > 0;
            if (!decided)
                usleep(10000);
        }
        ASSERT_TRUE(decided) << calls;
        ASSERT_TRUE(write(controlWriter, "control"));
        if (c.control) {
            /* Written after the refused writer's held sample, and after the refusal: what it would bring has come. */
            EXPECT_EQ(take(controlReader, 1), (std::vector<std::string>{"control"}));
            ASSERT_TRUE(write(writer, "live"));
            ASSERT_TRUE(write(controlWriter, "control again"));
            EXPECT_EQ(take(controlReader, 1), (std::vector<std::string>{"control again"}));
        }
        /* The refusing side never counts the match; the other may, for an endpoint it allows. */
        EXPECT_EQ((c.deciding == 0 ? g_secureMatched.writer : g_secureMatched.reader).load(), 0);
        if (!c.control) {
            EXPECT_EQ(g_secureMatched.writer.load() + g_secureMatched.reader.load(), 0);
        }
        EXPECT_EQ(takeNow(reader), std::vector<std::string>{});

        LoopbackParticipant_deleteGroups(participants[0], publisher, nullptr);
        LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
        publisher = nullptr;
        subscriber = nullptr;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], controls[i]), DDS_RETCODE_OK);
        }
        endCase();
    }
}

/*
 * A secure participant that allows unauthenticated peers, and a peer without security: the peer matches and reads
 * the writer of a topic that nothing protects, but no writer whose topic protects its payload, its submessages, its
 * discovery or its access ever sends it a sample, neither the one held before the peer came nor one written after.
 */
TEST_F(SecureEndpointTokens, AnUnauthenticatedPeerGetsNothingOfProtectedTopics)
{
    const char *const protectedTopics[] = {"PayloadOctets", "SubmessageOctets", "DiscoveryOctets", "AccessOctets"};
    const char kControlTopic[] = "ControlOctets";
    plain[1] = true;
    makeParticipants({{"allow_unauthenticated", "1"},
                      {"tokens", "1"},
                      {"payload_topics", protectedTopics[0]},
                      {"submessage_topics", protectedTopics[1]},
                      {"discovery_topics", protectedTopics[2]},
                      {"access_topics", protectedTopics[3]}});
    publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    std::vector<DDS_Topic *> made[2];
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    std::vector<const char *> names(std::begin(protectedTopics), std::end(protectedTopics));
    names.push_back(kControlTopic); /* last: once its sample came, every announcement before it came too */
    for (const char *name : names) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 2; ++i) {
            made[i].push_back(DDS_DomainParticipant_create_topic(participants[i], name, "DDS::Octets",
                                                                 &DDS_TOPIC_QOS_DEFAULT, nullptr, 0));
            ASSERT_NE(made[i].back(), nullptr);
        }
        DDS_DataWriterQos writerQosValue;
        writerQos(&writerQosValue);
        writers.push_back(DDS_Publisher_create_datawriter(publisher, made[0].back(), &writerQosValue, nullptr, 0));
        DDS_DataWriterQos_finalize(&writerQosValue);
        ASSERT_NE(writers.back(), nullptr);
        ASSERT_TRUE(write(writers.back(), std::string("held ") + name));
        DDS_DataReaderQos readerQosValue;
        readerQos(&readerQosValue);
        readers.push_back(
            DDS_Subscriber_create_datareader(subscriber, &made[1].back()->description, &readerQosValue, nullptr, 0));
        DDS_DataReaderQos_finalize(&readerQosValue);
        ASSERT_NE(readers.back(), nullptr);
    }
    EXPECT_EQ(take(readers.back(), 1), (std::vector<std::string>{std::string("held ") + kControlTopic}));
    for (DDS_DataWriter *writer : writers) {
        ASSERT_TRUE(write(writer, "live"));
    }
    /* Written after every other writer's: it comes after what they would send on the same path. */
    EXPECT_EQ(take(readers.back(), 1), (std::vector<std::string>{"live"}));
    for (size_t i = 0; i + 1 < readers.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(takeNow(readers[i]), std::vector<std::string>{});
    }
    LoopbackParticipant_deleteGroups(participants[0], publisher, nullptr);
    LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
    publisher = nullptr;
    subscriber = nullptr;
    for (int i = 0; i < 2; ++i) {
        for (DDS_Topic *topic : made[i]) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topic), DDS_RETCODE_OK);
        }
    }
}

/*
 * A protection the crypto plug-in fails to make leaves nothing in the clear: whatever it was to protect (whole
 * messages, a payload) does not go out unprotected, however often the writer tries.
 */
TEST_F(SecureEndpointTokens, AProtectionThatFailsSendsNothingInTheClear)
{
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> options;
        const char *failing; /* of the writer's participant */
        bool matches;        /* the writer and reader still match */
        int tries;           /* calls of the failing operation that the write makes at least */
    } cases[] = {
        /* the peer gets no protected message at all, the crypto tokens neither */
        {"messages", {{"rtps_protected", "1"}}, "transform_outgoing_rtps_message", false, 3},
        /* the write is refused at once */
        {"payload", {{"payload_topics", kSecureTopic}}, "transform_outgoing_serialized_data", true, 1},
    };
    const std::string plainOctets = "plain-octets-0815";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> options = c.options;
        options.push_back({"tokens", "1"});
        sideOptions[0] = {{"fail", c.failing}};
        makeParticipantsBehindTestTransports(options);
        transports[0]->dropMatching = plainOctets;
        transports[0]->dropMatchesLeft = 1000;
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        std::string calls;
        if (c.matches) {
            ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
        } else {
            ASSERT_TRUE(waitForCall(0, c.failing, 1, &calls)) << calls;
        }
        const int before = countOf(probe.calls(suites[0]), c.failing);
        write(writer, plainOctets); /* refused or not: what counts is the wire */
        /* The write, and the repeats of what carries the sample, tried to protect it. */
        EXPECT_TRUE(waitForCall(0, c.failing, before + c.tries, &calls)) << calls;
        EXPECT_EQ(transports[0]->drops.load(), 0u);
        EXPECT_EQ(takeNow(reader), std::vector<std::string>{});
        endCase();
    }
}

/*
 * What the reader's participant fails to decode is dropped: no sample comes of a payload or a submessage that the
 * crypto plug-in refuses to preprocess or decode, for a keyless or a keyed reader, however often it comes.
 */
TEST_F(SecureEndpointTokens, WhatFailsToDecodeDeliversNothing)
{
    const struct {
        const char *name;
        const char *protection; /* the suite option that protects the topic */
        const char *failing;    /* of the reader's participant */
        int tries;              /* calls the written sample makes there at least */
    } cases[] = {
        {"payload", "payload_topics", "transform_incoming_serialized_data", 1},
        {"submessage", "submessage_topics", "transform_incoming_datawriter_submessage", 2},
        {"submessage category", "submessage_topics", "preprocess_interceptor_submsg", 2},
    };
    for (bool keyedReader : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keyedReader ? ", keyed" : ""));
            keyed = keyedReader;
            sideOptions[1] = {{"fail", c.failing}};
            makeParticipants({{c.protection, kSecureTopic}, {"tokens", "1"}});
            DDS_DataWriter *writer = makeWriter();
            ASSERT_NE(writer, nullptr);
            DDS_DataReader *reader = makeReader();
            ASSERT_NE(reader, nullptr);
            ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
            std::string calls = probe.calls(suites[1]);
            const int before = countOf(calls, c.failing);
            ASSERT_TRUE(write(writer, "undecodable"));
            EXPECT_TRUE(waitForCall(1, c.failing, before + c.tries, &calls)) << calls;
            std::vector<std::string> took;
            const auto keep = [&took](const auto *sample, const DDS_SampleInfo &) {
                if (sample != nullptr)
                    took.emplace_back(reinterpret_cast<const char *>(sample->value), (size_t)sample->length);
            };
            if (keyed) {
                LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, true, keep);
            } else {
                LoanedSamples_readOrTake<DDS_Octets>(reader, true, keep);
            }
            EXPECT_EQ(took, std::vector<std::string>{});
            endCase();
        }
    }
    keyed = false;
}

/*
 * Handshake, tokens and protected samples sent twice and out of order, both ways: every duplicate of a handshake
 * message, of a protected message or submessage counts once, so the participants authenticate each other, the
 * endpoints match and each sample arrives once, in order.
 */
TEST_F(SecureEndpointTokens, DuplicatedAndReorderedSecureTrafficCountsOnce)
{
    prepareTransport = [](LossyTransport &wrapper) {
        wrapper.enabled = true;
        wrapper.duplicatePpm = 300000;
        wrapper.reorderPpm = 300000;
        wrapper.receiveReorderPpm = 200000;
    };
    makeParticipantsBehindTestTransports({{"rtps_protected", "1"},
                                          {"submessage_topics", kSecureTopic},
                                          {"payload_topics", kSecureTopic},
                                          {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    std::vector<std::string> written;
    for (int i = 0; i < 20; ++i) {
        written.push_back("sample " + std::to_string(i));
        ASSERT_TRUE(write(writer, written.back()));
    }
    EXPECT_EQ(take(reader, written.size()), written);
    EXPECT_EQ(takeNow(reader), std::vector<std::string>{});
    EXPECT_GT(transports[0]->duplicates + transports[1]->duplicates, 0u);
    for (int side = 0; side < 2; ++side) {
        const std::string calls = probe.calls(suites[side]);
        EXPECT_EQ(calls.find("=refused"), std::string::npos) << calls;
    }
}

/* A GUID as messages carry it: four words in network order. */
DDS_GUID_t networkGuid(const MIGRtpsGuid &guid)
{
    DDS_GUID_t out = {};
    const uint32_t words[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            out.value[4 * i + b] = (DDS_Octet)(words[i] >> (24 - 8 * b));
        }
    }
    return out;
}

/*
 * Key material travels only on the volatile secure channel: crypto tokens that come as plain stateless messages,
 * which any peer can send in the name of an authenticated one, are dropped, for the participant and for an
 * endpoint alike, and the keys in use stay. The forged message is written on the authenticated writer side's own
 * stateless writer, as a peer speaking in its name would send it.
 */
TEST_F(SecureEndpointTokens, CryptoTokensOnTheStatelessChannelAreDropped)
{
    const struct {
        const char *messageClass;
        const char *applied; /* the reader side's suite operation that would take the tokens */
    } cases[] = {
        {"dds.sec.participant_crypto_tokens", "set_remote_participant_interceptor_state"},
        {"dds.sec.datawriter_crypto_tokens", "set_remote_datawriter_interceptor_state"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.messageClass);
        /* Made before the participants and gone after them: the log masks change while no thread of theirs runs. */
        capture.reset(new PresLogCapture());
        makeParticipants({{"payload_topics", kSecureTopic}, {"tokens", "1"}});
        capture->collectAgain();
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
        std::string calls;
        ASSERT_TRUE(waitForCall(1, "set_remote_datawriter_interceptor_state", 1, &calls)) << calls;
        const int applied = countOf(calls, c.applied);

        MIGRtpsGuid writerGuid = reinterpret_cast<const PRESPsEndpointEntity *>(writer->presentation_writer)->guid;
        const MIGRtpsGuid readerGuid =
            reinterpret_cast<const PRESPsEndpointEntity *>(reader->presentation_reader)->guid;
        MIGRtpsGuid source = writerGuid;
        source.objectId = 0x000201C3u;
        const DDS_ElementAllocationParams_t allocate = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
        const DDS_ElementDeallocationParams_t deallocate = DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT;
        DDS_ParticipantGenericMessage message;
        ASSERT_TRUE(DDS_ParticipantGenericMessage_initialize_w_params(&message, &allocate));
        message.message_identity.source_guid = networkGuid(source);
        message.message_identity.sequence_number = {0, 7u};
        message.destination_participant_key = networkGuid({readerGuid.prefix, 0x1C1u});
        message.destination_endpoint_key = networkGuid(readerGuid);
        message.source_endpoint_key = networkGuid(writerGuid);
        ASSERT_NE(DDS_String_replace(&message.message_class_id, c.messageClass), nullptr);
        ASSERT_TRUE(DDS_DataHolderSeq_ensure_length(&message.message_data, 1, 1));
        ASSERT_NE(DDS_String_replace(&DDS_DataHolderSeq_get_reference(&message.message_data, 0)->class_id,
                                     "mock.forged_tokens"),
                  nullptr);
        DDS_DataWriter *stateless =
            DDS_Builtin_lookup_datawriterI(DDS_DomainParticipant_get_builtin_recordI(participants[0]),
                                           "DCPSParticipantStatelessMessage", DDS_BOOLEAN_FALSE);
        ASSERT_NE(stateless, nullptr);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(stateless, nullptr, &message, &params),
                  DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
        DDS_ParticipantGenericMessage_finalize_w_params(&message, &deallocate);

        /* Taken or dropped, the reader side has dealt with it. */
        const std::string dropped = "ignoring message received through another channel";
        std::string output;
        const double until = TestClock_seconds() + kSecureBound;
        bool dealt = false;
        while (!dealt && TestClock_seconds() < until) {
            output += capture->take();
            calls = probe.calls(suites[1]);
            dealt = countOf(calls, c.applied) > applied || output.find(dropped) != std::string::npos;
            if (!dealt)
                usleep(10000);
        }
        EXPECT_TRUE(dealt) << calls;
        EXPECT_EQ(countOf(calls, c.applied), applied) << calls;
        EXPECT_NE(output.find(dropped), std::string::npos) << output;
        /* The keys in use stay: data still flows. */
        ASSERT_TRUE(write(writer, "after"));
        EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"after"}));
        endCase();
        capture.reset();
    }
}

/*
 * Forged RTPS traffic: plain submessages in a peer's name, as any host can send them to a participant's port, each
 * datagram closing with a secure envelope that the reader's (or writer's) suite refuses to decode. Its refusal, in
 * the suite's calls, says the plain submessage before it in the same datagram was dealt with.
 */
struct ForgedMessage {
    std::vector<uint8_t> bytes;

    void big32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back((uint8_t)(v >> shift));
    }
    void little16(uint16_t v)
    {
        bytes.push_back((uint8_t)v);
        bytes.push_back((uint8_t)(v >> 8));
    }
    void little32(uint32_t v)
    {
        little16((uint16_t)v);
        little16((uint16_t)(v >> 16));
    }
    void sn(uint32_t low)
    {
        little32(0);
        little32(low);
    }
    /* Protocol 2.3, our vendor id, the sender's prefix. */
    explicit ForgedMessage(const MIGRtpsGuidPrefix &sender)
    {
        bytes = {'R', 'T', 'P', 'S', 2, 3, 0x01, 0x01};
        big32(sender.hostId);
        big32(sender.appId);
        big32(sender.instanceId);
    }
    /* A little-endian submessage: its header, the reader and writer ids, then what body adds. */
    template <typename Body>
    static std::vector<uint8_t> submessage(uint8_t id, uint8_t flags, uint32_t readerId, uint32_t writerId,
                                           bool dataCarrying, Body body)
    {
        ForgedMessage m({0, 0, 0});
        m.bytes.clear();
        m.bytes = {id, (uint8_t)(flags | 0x01), 0, 0};
        if (dataCarrying) {
            m.little16(0);
            m.little16(16); /* octets to the inline QoS: none, the payload follows the sequence number */
        }
        m.big32(readerId);
        m.big32(writerId);
        body(m);
        const size_t length = m.bytes.size() - 4;
        m.bytes[2] = (uint8_t)length;
        m.bytes[3] = (uint8_t)(length >> 8);
        return m.bytes;
    }
    static std::vector<uint8_t> data(uint32_t readerId, uint32_t writerId, uint32_t sequence, const std::string &text)
    {
        return submessage(0x15, 0x04, readerId, writerId, true, [&](ForgedMessage &m) {
            m.sn(sequence);
            m.bytes.insert(m.bytes.end(), {0x00, 0x01, 0x00, 0x00}); /* CDR, little endian */
            m.little32((uint32_t)text.size());
            m.bytes.insert(m.bytes.end(), text.begin(), text.end());
            while (m.bytes.size() % 4 != 0)
                m.bytes.push_back(0);
        });
    }
    /* Sequence numbers from start up to before base are irrelevant. */
    static std::vector<uint8_t> gap(uint32_t readerId, uint32_t writerId, uint32_t start, uint32_t base)
    {
        return submessage(0x08, 0, readerId, writerId, false, [&](ForgedMessage &m) {
            m.sn(start);
            m.sn(base);
            m.little32(0);
        });
    }
    static std::vector<uint8_t> heartbeat(uint32_t readerId, uint32_t writerId, uint32_t first, uint32_t last)
    {
        return submessage(0x07, 0, readerId, writerId, false, [&](ForgedMessage &m) {
            m.sn(first);
            m.sn(last);
            m.little32(0x10000);
        });
    }
    /* Everything below base acknowledged, nothing asked for. */
    static std::vector<uint8_t> ackNack(uint32_t readerId, uint32_t writerId, uint32_t base)
    {
        return submessage(0x06, 0x02, readerId, writerId, false, [&](ForgedMessage &m) {
            m.sn(base);
            m.little32(0);
            m.little32(0x10000);
        });
    }
    void add(const std::vector<uint8_t> &submessage)
    {
        bytes.insert(bytes.end(), submessage.begin(), submessage.end());
    }
    /*
     * The test suite's secure envelope around plain (category 2 a writer's, 3 a reader's), with a postfix that is
     * not the suite's: preprocessed, then refused by the decode.
     */
    void addUndecodableEnvelope(const std::vector<uint8_t> &plain, uint8_t category)
    {
        bytes.insert(bytes.end(), {0x31, 0x01, 8, 0, 'M', 'K', category, 0});
        little32((uint32_t)plain.size());
        const size_t padded = (plain.size() + 3) & ~(size_t)3;
        bytes.insert(bytes.end(), {0x30, 0x01});
        little16((uint16_t)padded);
        for (uint8_t octet : plain)
            bytes.push_back(octet ^ 0x5A);
        bytes.resize(bytes.size() + padded - plain.size(), 0);
        bytes.insert(bytes.end(), {0x32, 0x01, 4, 0, 'M', 'K', 'E', 'X'});
    }
};

/* The port of a participant's user traffic on loopback. */
int userUnicastPort(DDS_DomainParticipant *participant)
{
    const DDS_RtpsWellKnownPorts_t *ports = DDS_DomainParticipant_get_rtps_well_known_portsI(participant);
    return ports->port_base + ports->domain_id_gain * DDS_DomainParticipant_get_domain_id(participant) +
           ports->user_unicast_port_offset +
           ports->participant_id_gain * DDS_DomainParticipant_get_participant_indexI(participant);
}

MIGRtpsGuid guidOf(void *presentationEndpoint)
{
    return reinterpret_cast<const PRESPsEndpointEntity *>(presentationEndpoint)->guid;
}

/*
 * A plain DATA, GAP or HEARTBEAT in the name of a writer whose submessages are protected never reaches its reader:
 * not as a sample, nor as sequence numbers given up, so the sample the writer then writes, with the number the
 * forgery took, arrives; so too for a best-effort reader, and when only the writer's participant protects the topic,
 * as the writer announced. A plain DATA to a reader whose payloads are protected, or to a participant that protects
 * whole messages, carries no sample either. On a topic the participants leave unprotected the same forged DATA is
 * a sample like any other.
 */
TEST_F(SecureEndpointTokens, PlainSubmessagesInAProtectedWritersNameReachNoReader)
{
    const struct {
        const char *name;
        const char *protection; /* the suite option that protects the topic, or none */
        std::vector<uint8_t> (*forge)(uint32_t readerId, uint32_t writerId);
        bool writerSideOnly = false; /* only the writer's participant protects the topic */
        bool bestEffort = false;     /* the reader is a best-effort one */
    } cases[] = {
        {"data", "submessage_topics", [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }},
        {"gap", "submessage_topics", [](uint32_t r, uint32_t w) { return ForgedMessage::gap(r, w, 1, 50); }},
        {"heartbeat", "submessage_topics",
         [](uint32_t r, uint32_t w) { return ForgedMessage::heartbeat(r, w, 50, 60); }},
        {"data to a best-effort reader", "submessage_topics",
         [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }, false, true},
        /* whole messages protected: the first plain submessage drops the message, the envelope comes alone */
        {"data, whole messages protected", "rtps_protected",
         [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }},
        {"data, only the writer announced protection", "submessage_topics",
         [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }, true},
        {"data, payload protected", "payload_topics",
         [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }},
        {"data, unprotected", nullptr, [](uint32_t r, uint32_t w) { return ForgedMessage::data(r, w, 1, "forged"); }},
    };
    const std::string refused = "transform_incoming_datawriter_submessage=refused";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> options = {{"tokens", "1"}};
        const bool wholeMessages = c.protection != nullptr && strcmp(c.protection, "rtps_protected") == 0;
        if (c.protection != nullptr && c.writerSideOnly)
            sideOptions[0] = {{c.protection, kSecureTopic}};
        else if (c.protection != nullptr)
            options.push_back({c.protection, wholeMessages ? "1" : kSecureTopic});
        makeParticipantsBehindTestTransports(options);
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader = makeReader([&c](DDS_DataReaderQos &qos) {
            if (c.bestEffort) {
                qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
                qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
            }
        });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);

        const MIGRtpsGuid writerGuid = guidOf(writer->presentation_writer);
        const MIGRtpsGuid readerGuid = guidOf(reader->presentation_reader);
        ForgedMessage message(writerGuid.prefix);
        ForgedMessage marker(writerGuid.prefix);
        const std::vector<uint8_t> forged = c.forge(readerGuid.objectId, writerGuid.objectId);
        message.add(forged);
        (wholeMessages ? marker : message).addUndecodableEnvelope(forged, 2);
        const int before = countOf(probe.calls(suites[1]), refused);
        const int port = userUnicastPort(participants[1]);
        ASSERT_TRUE(interop::sendDatagram(message.bytes, "127.0.0.1", port));
        /* From another socket but to the same one, after it: the reader's receive thread takes them in turn. */
        ASSERT_TRUE(!wholeMessages || interop::sendDatagram(marker.bytes, "127.0.0.1", port));
        std::string calls;
        ASSERT_TRUE(waitForCall(1, refused, before + 1, &calls)) << calls;

        if (c.protection == nullptr) {
            EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"forged"}));
        } else {
            ASSERT_TRUE(write(writer, "after"));
            EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"after"}));
            EXPECT_EQ(takeNow(reader), std::vector<std::string>{});
        }
        endCase();
    }
}

/*
 * A plain ACKNACK in the name of a reader whose submessages are protected acknowledges nothing: the writer, its
 * history full with the one sample the reader has not acknowledged, still refuses a second one at once. Once the
 * reader's own acknowledgements go out again, the writer takes it.
 */
TEST_F(SecureEndpointTokens, PlainAcknowledgementsInAProtectedReadersNameAcknowledgeNothing)
{
    makeParticipantsBehindTestTransports({{"submessage_topics", kSecureTopic}, {"tokens", "1"}});
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &qos) {
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        qos.resource_limits.max_samples = 1;
        qos.resource_limits.max_samples_per_instance = 1;
        qos.resource_limits.initial_samples = 1;
        qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
        qos.protocol.rtps_reliable_writer.high_watermark = 1;
        qos.protocol.rtps_reliable_writer.low_watermark = 0;
        qos.reliability.max_blocking_time = {0, 0u};
    });
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader =
        makeReader([](DDS_DataReaderQos &qos) { qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS; });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched()) << probe.calls(suites[0]) << "\n" << probe.calls(suites[1]);
    transports[1]->cut = true; /* the reader acknowledges nothing */
    ASSERT_TRUE(write(writer, "first"));
    EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"first"}));

    const MIGRtpsGuid writerGuid = guidOf(writer->presentation_writer);
    const MIGRtpsGuid readerGuid = guidOf(reader->presentation_reader);
    ForgedMessage message(readerGuid.prefix);
    const std::vector<uint8_t> forged = ForgedMessage::ackNack(readerGuid.objectId, writerGuid.objectId, 2);
    message.add(forged);
    message.addUndecodableEnvelope(forged, 3);
    const std::string refused = "transform_incoming_datareader_submessage=refused";
    const int before = countOf(probe.calls(suites[0]), refused);
    ASSERT_TRUE(interop::sendDatagram(message.bytes, "127.0.0.1", userUnicastPort(participants[0])));
    std::string calls;
    ASSERT_TRUE(waitForCall(0, refused, before + 1, &calls)) << calls;
    EXPECT_FALSE(write(writer, "second"));

    transports[1]->cut = false;
    bool written = false;
    const double until = TestClock_seconds() + kSecureBound;
    while (!written && TestClock_seconds() < until) {
        written = write(writer, "second");
        if (!written)
            usleep(10000);
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(take(reader, 1), (std::vector<std::string>{"second"}));
}

/*
 * A lone participant on loopback, without discovery, loading the test suite with its options "name=value": for
 * tests that only make endpoints. The caller finalizes the QoS.
 */
void secureCreationQos(DDS_DomainParticipantQos *qos, const std::vector<std::pair<std::string, std::string>> &options)
{
    LoopbackProperties properties = {{"com.qel.serv.load_plugin", kSecurePrefix},
                                     {std::string(kSecurePrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH},
                                     {std::string(kSecurePrefix) + ".create_function", QEL_TRUST_MOCK_SUITE_CREATE}};
    for (const auto &option : options) {
        properties.emplace_back(std::string(kSecurePrefix) + ".mock." + option.first, option.second);
    }
    LoopbackParticipant_initializeQos(DDS_DomainParticipantFactory_get_instance(), properties, qos);
}

/*
 * A secure participant's writers and readers at creation: the security
 * plug-ins decide whether one may be made, and a protected one registers
 * with the crypto plug-in, which may refuse it; a refusal leaves no
 * endpoint. Deletion gives the registration back.
 */
TEST(SecureEndpointCreation, ProtectionAndRefusalsDecideTheEndpoint)
{
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> options;
        bool writer;
        bool made;
        const char *line;  /* a log line a refusal prints */
        int registrations; /* calls of the crypto plug-in's local registration */
    } cases[] = {
        {"plain writer", {}, true, true, nullptr, 0},
        {"plain reader", {}, false, true, nullptr, 0},
        {"protected writer", {{"payload_topics", kSecureTopic}}, true, true, nullptr, 1},
        {"protected reader", {{"payload_topics", kSecureTopic}}, false, true, nullptr, 1},
        {"writer the crypto plug-in refuses",
         {{"payload_topics", kSecureTopic}, {"fail", "register_local_datawriter"}},
         true,
         false,
         "!security function register local datawriter\n",
         1},
        {"reader the crypto plug-in refuses",
         {{"payload_topics", kSecureTopic}, {"fail", "register_local_datareader"}},
         false,
         false,
         "!security function register local datareader\n",
         1},
        {"writer access control refuses",
         {{"write_protected", "1"}, {"refuse_topics", kSecureTopic}},
         true,
         false,
         "ERROR: Failed to get local datawriter security state\n",
         0},
        {"reader access control refuses",
         {{"read_protected", "1"}, {"refuse_topics", kSecureTopic}},
         false,
         false,
         "ERROR: Failed to get local datareader security state\n",
         0},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    MockSuiteProbe probe;
    ASSERT_NE(probe.calls, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DomainParticipantQos qos;
        secureCreationQos(&qos, c.options);
        /* Made before the participant and gone after it: the log masks change while no thread of its runs. */
        DdsLogCapture dds;
        PresLogCapture pres; /* installed last: it gets the lines of both */
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, TestDomain_for("SecureEndpointCreation"), &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        TrustPluginSuite *suite = DDS_DomainParticipant_getTrustPlugins(participant)->suite;
        ASSERT_EQ(DDS_OctetsTypeSupport_register_type(participant, "DDS::Octets"), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kSecureTopic, "DDS::Octets",
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Publisher *publisher = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        DDS_Entity *endpoint = nullptr;
        pres.clear();
        if (c.writer) {
            publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            DDS_DataWriter *writer =
                DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            endpoint = writer != nullptr ? &writer->entity : nullptr;
        } else {
            subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description,
                                                                      &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
            endpoint = reader != nullptr ? &reader->entity : nullptr;
        }
        const std::string output = pres.take();
        EXPECT_EQ(endpoint != nullptr, c.made) << output;
        if (c.line != nullptr) {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
        }
        const char *registration = c.writer ? "register_local_datawriter" : "register_local_datareader";
        const char *unregistration = c.writer ? "unregister_datawriter" : "unregister_datareader";
        std::string calls = probe.calls(suite);
        EXPECT_EQ(countOf(calls, registration), c.registrations) << calls;
        LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
        calls = probe.calls(suite);
        /* Only an endpoint that got a crypto handle gives one back. */
        EXPECT_EQ(countOf(calls, unregistration), c.made ? c.registrations : 0) << calls;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

/*
 * A reader whose discovery is protected announces and withdraws its topic queries on the protected
 * service-request writer, a plain one on the plain writer: the other writer is taken away, so a query sent
 * on the wrong one fails.
 */
TEST(SecureEndpointCreation, TopicQueriesOfADiscoveryProtectedReaderGoOnTheProtectedServiceRequestWriter)
{
    const struct {
        const char *name;
        const char *discoveryTopics; /* the mock's discovery-protected topics */
        bool secureWriter;           /* which service-request writer the reader's queries must take */
    } cases[] = {
        {"plain reader", "", false},
        {"discovery-protected reader", kSecureTopic, true},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DomainParticipantQos qos;
        secureCreationQos(&qos, {{"discovery_topics", c.discoveryTopics}});
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
            factory, TestDomain_for("SecureEndpointCreation"), &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_OctetsTypeSupport_register_type(participant, "DDS::Octets"), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kSecureTopic, "DDS::Octets",
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Topic *requests = DDS_DomainParticipant_create_topic(participant, "Requests", "DDS_ServiceRequest",
                                                                 &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(requests, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        /* Requests have no size bound: larger ones than this come from the heap. */
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writerQos, "Requests"),
                  DDS_RETCODE_OK);
        DDS_PropertyQosPolicyHelper_add_property(
            &writerQos.property, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "1024",
            DDS_BOOLEAN_FALSE);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, requests, &writerQos, nullptr, 0);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);

        PRESTopicQuery presentation;
        memset(&presentation, 0, sizeof(presentation));
        presentation.guid.prefix.hostId = 0x09080706u;
        presentation.guid.objectId = 0x000000c1u;
        QELOsapiHeap_allocateString(&presentation.selection.filterExpression, strlen("TRUE"));
        strcpy(presentation.selection.filterExpression, "TRUE");
        DDS_TopicQuery query;
        memset(&query, 0, sizeof(query));
        query.handle = DDS_HANDLE_NIL;
        query.reader = reader;
        query.presentation_topic_query = &presentation;

        DDS_Builtin *builtin = DDS_DomainParticipant_get_builtin_recordI(participant);
        DDS_DataWriter *const plain = builtin->service_request_writer;
        DDS_DataWriter *const secure = builtin->secure_service_request_writer;
        builtin->service_request_writer = c.secureWriter ? nullptr : writer;
        builtin->secure_service_request_writer = c.secureWriter ? writer : nullptr;
        EXPECT_EQ(DDS_DataReader_announce_topic_query(reader, &query, nullptr), DDS_RETCODE_OK);
        EXPECT_NE(memcmp(&query.handle, &DDS_HANDLE_NIL, sizeof(DDS_HANDLE_NIL)), 0);
        EXPECT_EQ(DDS_DataReader_dispose_topic_query(reader, &query), DDS_RETCODE_OK);
        builtin->service_request_writer = plain;
        builtin->secure_service_request_writer = secure;

        PRESTopicQuerySelection_finalize(&presentation.selection);
        LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, requests), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

} // namespace
