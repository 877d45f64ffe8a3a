#ifndef QEL_TESTS_INTEROP_CYCLONEOCTETSSUPPORT_H
#define QEL_TESTS_INTEROP_CYCLONEOCTETSSUPPORT_H

/*
 * Our side of the keyed-octets exchanges with the Cyclone peer program
 * (tests/interop/CycloneOctetsPeer.c): the samples' pattern, what the peer and
 * our reader took, our participant on UDPv4 loopback (behind the lossy test
 * transport when asked) and its writer and reader. The type is the predefined
 * keyed octets, registered under the name of its final IDL twin (the same
 * bytes under XCDR1).
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commend/LossyTransport.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "interop/InteropSupport.h"
#include "support/LoanedSamples.h"
#include "support/TestDomain.h"
#include "transport/UdpTestSupport.h"

namespace octets {

const char *const kType = "Final::KeyedOctets";
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>";

/*
 * The peer's configuration, dropping perMille of every thousand datagrams it sends (its own test setting); with
 * catchUpSamples, the live samples its readers can hold while they catch up on a writer's history (its own default
 * is 128).
 */
inline std::string lossyCycloneConfiguration(int perMille, int catchUpSamples = 0)
{
    std::string internal = "<Internal>";
    if (catchUpSamples > 0)
        internal += "<SecondaryReorderMaxSamples>" + std::to_string(catchUpSamples) + "</SecondaryReorderMaxSamples>";
    internal += "<Test><XmitLossiness>" + std::to_string(perMille) + "</XmitLossiness></Test></Internal>";
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Domain>"), internal);
    return configuration;
}

/* The peer's and the test's pattern: the number in the first four octets, then octet j = number * 31 + j * 7. */
inline std::vector<unsigned char> payloadOf(uint32_t number, int size)
{
    std::vector<unsigned char> octets((size_t)size);
    for (int at = 0; at < size; ++at)
        octets[(size_t)at] = at < 4 ? (unsigned char)(number >> (8 * at)) : (unsigned char)(number * 31u + at * 7u);
    return octets;
}

/* Writes the sample numbered number on the key with the source timestamp given; whether it was written. */
inline bool writeStamped(DDS_DataWriter *writer, const std::string &key, uint32_t number, const DDS_Time_t &stamp)
{
    std::vector<unsigned char> octets = payloadOf(number, 64);
    DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), (DDS_Long)octets.size(), octets.data()};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.source_timestamp = stamp;
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result == DDS_RETCODE_OK;
}

inline bool followsPattern(const unsigned char *octets, int length, uint32_t *number)
{
    if (length < 4)
        return false;
    *number = (uint32_t)octets[0] | (uint32_t)octets[1] << 8 | (uint32_t)octets[2] << 16 | (uint32_t)octets[3] << 24;
    const std::vector<unsigned char> expected = payloadOf(*number, length);
    return memcmp(octets, expected.data(), (size_t)length) == 0;
}

/* One sample taken, ours or the peer's ("took <key> <number> <length> ok|bad"). */
struct Took {
    std::string key;
    uint32_t number = 0;
    int length = 0;
    bool whole = false;
    /* Ours only: whether it carried data, its instance's state then (1 alive, 2 disposed, 4 no writers) and that
       instance. */
    bool valid = true;
    int instanceState = 1;
    DDS_InstanceHandle_t instance = DDS_HANDLE_NIL;
};

inline std::vector<Took> peerTook(const interop::PeerProcess &peer)
{
    std::vector<Took> took;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, verdict;
        Took each;
        if (in >> word >> each.key >> each.number >> each.length >> verdict && word == "took") {
            each.whole = verdict == "ok";
            took.push_back(each);
        }
    }
    return took;
}

/* Waits until the peer took count samples numbered from on; what it took of those. */
inline std::vector<Took> awaitPeerTook(interop::PeerProcess *peer, uint32_t from, size_t count, double seconds)
{
    std::vector<Took> took;
    const double until = interop::now() + seconds;
    for (;;) {
        took.clear();
        for (const Took &each : peerTook(*peer)) {
            if (each.number >= from)
                took.push_back(each);
        }
        if (took.size() >= count || interop::now() > until || !peer->poll(10))
            return took;
    }
}

/*
 * Asks done until it holds, the seconds pass or the peer ends, reading the peer's lines for up to pollMs between
 * tries; whether it held. It is not asked again once it held: it may take.
 */
inline bool awaitServingPeer(interop::PeerProcess *peer, const std::function<bool()> &done, double seconds, int pollMs)
{
    const double until = interop::now() + seconds;
    for (;;) {
        if (done())
            return true;
        if (interop::now() >= until)
            return false;
        if (!peer->poll(pollMs))
            return done();
    }
}

/* Reads the peer's lines for the seconds given, or until it ends: the time a test lets late extras arrive. */
inline void lingerServingPeer(interop::PeerProcess *peer, double seconds)
{
    const double until = interop::now() + seconds;
    while (interop::now() < until && peer->poll(10)) {
    }
}

/*
 * Whether the samples are exactly the numbers given, once each and whole, each under keyPrefix followed by the key
 * of its number, and in order within each key (a take may hand over several instances' samples instance by
 * instance).
 */
inline bool takenOnceInOrder(const std::vector<Took> &took, const std::string &keyPrefix,
                             const std::vector<uint32_t> &numbers, const std::function<int(uint32_t)> &keyOf)
{
    if (took.size() != numbers.size())
        return false;
    std::map<uint32_t, bool> seen;
    for (uint32_t number : numbers)
        seen[number] = false;
    std::map<std::string, uint32_t> lastOfKey;
    for (const Took &each : took) {
        const auto expected = seen.find(each.number);
        if (!each.whole || expected == seen.end() || expected->second ||
            each.key != keyPrefix + std::to_string(keyOf(each.number)))
            return false;
        expected->second = true;
        const auto last = lastOfKey.find(each.key);
        if (last != lastOfKey.end() && last->second > each.number)
            return false;
        lastOfKey[each.key] = each.number;
    }
    return true;
}

/* Numbers 0 .. count - 1, each under the key of its number modulo 3. */
inline bool oncePerNumberInOrder(const std::vector<Took> &took, const std::string &keyPrefix, int count)
{
    std::vector<uint32_t> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back((uint32_t)i);
    return takenOnceInOrder(took, keyPrefix, numbers, [](uint32_t number) { return (int)(number % 3); });
}

/* A lossy transport that loses nothing: what a test wants of it is its copies of sends, or drops it asks for. */
inline void nothingLost(LossyTransport *transport)
{
    transport->dropPpm = 0;
    transport->duplicatePpm = 0;
    transport->holdPpm = 0;
}

/*
 * Our participant on UDPv4 loopback. With a drop rate, its only transport is that UDPv4 behind the lossy test
 * wrapper, which also sends some datagrams twice or late; configure may set more of the wrapper before it is
 * installed (its send threads read its settings unlocked), and adjust more of the participant's QoS.
 */
inline DDS_DomainParticipant *makeParticipant(int domain, uint32_t dropPpm, UdpLoopbackProperty *udpProperty,
                                              std::unique_ptr<LossyTransport> *lossy,
                                              const std::function<void(LossyTransport *)> &configure = nullptr,
                                              const std::function<void(DDS_DomainParticipantQos *)> &adjust = nullptr)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = dropPpm == 0 ? 1 : 0;
    const std::pair<const char *, const char *> properties[] = {
        {"dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo"},
        {"dds.transport.UDPv4.builtin.ignore_loopback_interface", "0"},
        {"dds.builtin_type.keyed_octets.max_size", "262144"},
    };
    for (const auto &property : properties)
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second, DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers,
                                        dropPpm == 0 ? "builtin.udpv4://127.0.0.1" : "lossy://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    if (adjust)
        adjust(&qos);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr)
        return nullptr;
    if (dropPpm != 0) {
        HUVA_Transport_Plugin *udp = newLoopbackUdp(*udpProperty, false);
        if (udp == nullptr)
            return nullptr;
        lossy->reset(new LossyTransport(udp, 7u));
        (*lossy)->dropPpm = dropPpm;
        (*lossy)->duplicatePpm = dropPpm / 2;
        (*lossy)->holdPpm = dropPpm / 2;
        if (configure)
            configure(lossy->get());
        DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
        DDS_StringSeq_initialize(&aliases);
        DDS_StringSeq_from_delimited_string(&aliases, "lossy", ',');
        const uint8_t networkAddress[16] = {};
        const HUVA_Transport_Handle handle =
            HUVA_Transport_Support_register_transport(participant, &(*lossy)->base, &aliases, networkAddress);
        DDS_StringSeq_finalize(&aliases);
        if (handle.participant == nullptr)
            return nullptr;
    }
    if (DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)) != DDS_RETCODE_OK ||
        DDS_KeyedOctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK)
        return nullptr;
    return participant;
}

/* How a writer or reader of ours is set up. */
struct Endpoint {
    bool reliable = true;
    bool durable = false;      /* transient local, else volatile */
    int32_t depth = 0;         /* keep last depth, 0 keep all */
    bool asynchronous = false; /* writers: a reliable one sends a sample larger than a fragment only so */
    int32_t deadlineMs = 0;    /* 0: infinite */
    bool exclusive = false;    /* ownership */
    int32_t strength = 0;      /* ownership strength, of a writer */
    bool autodispose = true;   /* a writer disposes the instances it unregisters, on its deletion too */
    /* A writer's disposals carry the serialized key: Cyclone finds a disposed instance by that, not by its hash. */
    bool keyWithDispose = true;
    const char *partition = nullptr; /* its publisher's or subscriber's; null: the default partition */
    int32_t minimumSeparationMs = 0; /* a reader's time-based filter, 0: none */
    const char *userData = nullptr;  /* a writer's, as text; null: none */
    bool promptAcks = false;         /* a reliable reader answers a heartbeat at once, not after a random delay */
    /* A reader's disposed instance whose last writer unregisters it has no writers; else it stays disposed. */
    bool propagateUnregister = false;
    /* A reader that filters redundant samples keeps the stream state of every writer it ever matched. */
    bool filterRedundant = true;
    /* The resource limits of a keep-all endpoint: samples, instances, samples per instance; -1 unlimited. */
    int32_t maxSamples = -1;
    int32_t maxInstances = -1;
    int32_t maxSamplesPerInstance = -1;
    int32_t maxBlockingMs = 10000; /* a reliable writer's */
    DDS_LivelinessQosPolicyKind liveliness = DDS_AUTOMATIC_LIVELINESS_QOS;
    int32_t leaseMs = 0; /* 0: infinite */
    /* Destination order by source timestamp with this tolerance; -1: by reception. */
    int32_t sourceOrderToleranceMs = -1;
    /* A writer's history in the database of this data source, restored from what its tables hold; null: in memory. */
    const char *historyDsn = nullptr;
    int32_t checkpointVolume = 1; /* a database history's adds per commit */
    /* More of a database history's attributes, by name after "dds.data_writer.history.odbc_plugin.builtin.". */
    std::vector<std::pair<std::string, std::string>> historyAttributes;
    uint32_t objectId = 0; /* a writer's object id, the same in every life of its process; 0: the next free one */
    const char *group = nullptr; /* a reader's multicast receive address (its TransportMulticast); null: none */
    /* A reliable writer's: how many readers of a group must ask for a sample before it is repaired to the group (0:
       the default), and whether its periodic heartbeats go to the groups of its readers. */
    int32_t groupRepairThreshold = 0;
    bool groupHeartbeats = false;
    /* A writer's: it answers the TopicQueries of readers of ours from its history, every 10 ms. */
    bool answersTopicQueries = false;
    /* A reliable writer's queue watermarks; -1: the defaults. */
    int32_t lowWatermark = -1;
    int32_t highWatermark = -1;
    /* A reliable writer's: it waits for its readers' application acknowledgments (sent automatically). */
    bool applicationAcks = false;
    /* The presentation of its publisher or subscriber, then one of its own: the access scope (-1: the default). */
    int32_t accessScope = -1;
    bool coherentAccess = false;
    bool orderedAccess = false;
    /* A writer's channels, a filter expression each ("DDSSQL"); none: one channel that takes every sample. */
    std::vector<const char *> channels;
    /* A reader's reassembly buffers sized per sample rather than of the type's largest size. */
    bool perSampleFragmentBuffers = false;

    bool presented() const { return accessScope >= 0 || coherentAccess || orderedAccess; }
};

/* The presentation the endpoint's setup asks of its group. */
inline void Endpoint_setPresentation(const Endpoint &setup, DDS_PresentationQosPolicy *presentation)
{
    if (setup.accessScope >= 0)
        presentation->access_scope = (DDS_PresentationQosPolicyAccessScopeKind)setup.accessScope;
    presentation->coherent_access = setup.coherentAccess ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    presentation->ordered_access = setup.orderedAccess ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

inline DDS_Duration_t Endpoint_durationOfMs(int32_t milliseconds)
{
    return {milliseconds / 1000, (DDS_UnsignedLong)(milliseconds % 1000) * 1000000u};
}

/* The endpoint's resource limits as set up, the initial sizes within them. */
inline void Endpoint_setLimits(const Endpoint &setup, DDS_ResourceLimitsQosPolicy *limits)
{
    limits->max_samples = setup.maxSamples;
    limits->max_instances = setup.maxInstances;
    limits->max_samples_per_instance = setup.maxSamplesPerInstance;
    if (setup.maxSamples >= 0 && limits->initial_samples > setup.maxSamples)
        limits->initial_samples = setup.maxSamples;
    if (setup.maxInstances >= 0 && limits->initial_instances > setup.maxInstances)
        limits->initial_instances = setup.maxInstances;
}

/*
 * What a writer's or reader's listener saw: its matched count, the offers or requests found incompatible, and its
 * offered or requested deadlines missed with the instance each reported last; a writer's, how often every sample it
 * held was acknowledged.
 */
struct EndpointEvents {
    std::atomic<int> matched{0};
    std::atomic<int> alive{0}; /* a reader's writers alive, and those not alive */
    std::atomic<int> notAlive{0};
    std::atomic<int> incompatible{0};
    std::atomic<int> lastPolicy{0};
    std::atomic<int> emptied{0};
    /* A writer's cache as last reported: its high and low watermarks crossed and full, in total; its count, peak. */
    std::atomic<int> highWatermarks{0};
    std::atomic<int> lowWatermarks{0};
    std::atomic<int> filled{0};
    std::atomic<int> unacknowledged{-1};
    std::atomic<int> unacknowledgedPeak{-1};
    /* A reader's samples rejected, in total, and the last reason told; its samples lost, in total. */
    std::atomic<int> rejected{0};
    std::atomic<int> lastRejectedReason{0};
    std::atomic<int> lost{0};
    std::atomic<int> livelinessLost{0}; /* a writer's liveliness lost, in total */
    std::mutex missedLock; /* over the two below */
    int deadlinesMissed = 0;
    std::vector<DDS_InstanceHandle_t> missedInstances;

    void missed(DDS_Long totalCount, const DDS_InstanceHandle_t &instance)
    {
        std::lock_guard<std::mutex> hold(missedLock);
        missedInstances.push_back(instance);
        deadlinesMissed = totalCount;
    }
    /* With total, the last total count reported with them. */
    std::vector<DDS_InstanceHandle_t> instancesMissed(int *total = nullptr)
    {
        std::lock_guard<std::mutex> hold(missedLock);
        if (total != nullptr)
            *total = deadlinesMissed;
        return missedInstances;
    }
};

/* What one side made, deleted in turn at its end. */
struct Entities {
    DDS_DomainParticipant *participant = nullptr;
    std::vector<DDS_Publisher *> publishers;
    std::vector<DDS_Subscriber *> subscribers;
    DDS_Publisher *defaultPublisher = nullptr;
    DDS_Subscriber *defaultSubscriber = nullptr;
    std::vector<std::pair<std::string, DDS_Topic *>> topics;
    std::vector<DDS_ContentFilteredTopic *> filtered;
    EndpointEvents writerEvents; /* of the writer and the reader made without events of their own */
    EndpointEvents readerEvents;

    bool matched(int count) const { return writerEvents.matched == count && readerEvents.matched == count; }

    /* The topic of that name, made on first use. */
    DDS_Topic *topic(const char *name)
    {
        for (const auto &each : topics) {
            if (each.first == name)
                return each.second;
        }
        DDS_Topic *made =
            DDS_DomainParticipant_create_topic(participant, name, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (made != nullptr)
            topics.emplace_back(name, made);
        return made;
    }

    /* A publisher in the partition; with presented, one of its own with the setup's presentation. */
    DDS_Publisher *publisherIn(const char *partition, const Endpoint *presented = nullptr)
    {
        const bool own = presented != nullptr && presented->presented();
        if (partition == nullptr && !own && defaultPublisher != nullptr)
            return defaultPublisher;
        DDS_PublisherQos qos;
        DDS_PublisherQos_initialize(&qos);
        DDS_DomainParticipant_get_default_publisher_qos(participant, &qos);
        if (partition != nullptr)
            DDS_StringSeq_from_delimited_string(&qos.partition.name, partition, ',');
        if (own)
            Endpoint_setPresentation(*presented, &qos.presentation);
        DDS_Publisher *made = DDS_DomainParticipant_create_publisher(participant, &qos, nullptr, 0);
        DDS_PublisherQos_finalize(&qos);
        if (made != nullptr)
            publishers.push_back(made);
        if (partition == nullptr && !own)
            defaultPublisher = made;
        return made;
    }

    /* A subscriber in the partition; with presented, one of its own with the setup's presentation. */
    DDS_Subscriber *subscriberIn(const char *partition, const Endpoint *presented = nullptr)
    {
        const bool own = presented != nullptr && presented->presented();
        if (partition == nullptr && !own && defaultSubscriber != nullptr)
            return defaultSubscriber;
        DDS_SubscriberQos qos;
        DDS_SubscriberQos_initialize(&qos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant, &qos);
        if (partition != nullptr)
            DDS_StringSeq_from_delimited_string(&qos.partition.name, partition, ',');
        if (own)
            Endpoint_setPresentation(*presented, &qos.presentation);
        DDS_Subscriber *made = DDS_DomainParticipant_create_subscriber(participant, &qos, nullptr, 0);
        DDS_SubscriberQos_finalize(&qos);
        if (made != nullptr)
            subscribers.push_back(made);
        if (partition == nullptr && !own)
            defaultSubscriber = made;
        return made;
    }

    DDS_DataWriter *writer(const char *topicName, const Endpoint &setup, EndpointEvents *events = nullptr)
    {
        DDS_Topic *onTopic = topic(topicName);
        DDS_Publisher *publisher = publisherIn(setup.partition, &setup);
        if (onTopic == nullptr || publisher == nullptr)
            return nullptr;
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = setup.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {setup.maxBlockingMs / 1000,
                                             (DDS_UnsignedLong)(setup.maxBlockingMs % 1000) * 1000000u};
        qos.history.kind = setup.depth > 0 ? DDS_KEEP_LAST_HISTORY_QOS : DDS_KEEP_ALL_HISTORY_QOS;
        qos.history.depth = setup.depth > 0 ? setup.depth : 1;
        qos.durability.kind = setup.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
        if (setup.applicationAcks)
            qos.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
        Endpoint_setLimits(setup, &qos.resource_limits);
        if (setup.maxSamples >= 0 && qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples > setup.maxSamples)
            qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = setup.maxSamples;
        if (setup.asynchronous)
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        if (setup.deadlineMs > 0)
            qos.deadline.period = {setup.deadlineMs / 1000, (DDS_UnsignedLong)(setup.deadlineMs % 1000) * 1000000u};
        if (setup.exclusive)
            qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        qos.ownership_strength.value = setup.strength;
        qos.liveliness.kind = setup.liveliness;
        if (setup.leaseMs > 0)
            qos.liveliness.lease_duration = Endpoint_durationOfMs(setup.leaseMs);
        if (setup.sourceOrderToleranceMs >= 0) {
            qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
            qos.destination_order.source_timestamp_tolerance = Endpoint_durationOfMs(setup.sourceOrderToleranceMs);
        }
        qos.writer_data_lifecycle.autodispose_unregistered_instances =
            setup.autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.protocol.serialize_key_with_dispose = setup.keyWithDispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        if (setup.groupRepairThreshold > 0)
            qos.protocol.rtps_reliable_writer.multicast_resend_threshold = setup.groupRepairThreshold;
        if (setup.groupHeartbeats)
            qos.protocol.rtps_reliable_writer.enable_multicast_periodic_heartbeat = DDS_BOOLEAN_TRUE;
        if (setup.lowWatermark >= 0)
            qos.protocol.rtps_reliable_writer.low_watermark = setup.lowWatermark;
        if (setup.highWatermark >= 0)
            qos.protocol.rtps_reliable_writer.high_watermark = setup.highWatermark;
        if (setup.answersTopicQueries) {
            qos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
            qos.topic_query_dispatch.publication_period = {0, 10000000u};
        }
        if (setup.historyDsn != nullptr) {
            const std::pair<const char *, const char *> history[] = {
                {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                {"dds.data_writer.history.odbc_plugin.builtin.dsn", setup.historyDsn},
                {"dds.data_writer.history.odbc_plugin.builtin.restore", "1"},
            };
            const std::string volume = std::to_string(setup.checkpointVolume);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                     "dds.data_writer.history.odbc_plugin.builtin.checkpoint_volume",
                                                     volume.c_str(), DDS_BOOLEAN_FALSE);
            for (const auto &attribute : setup.historyAttributes)
                DDS_PropertyQosPolicyHelper_add_property(
                    &qos.property, ("dds.data_writer.history.odbc_plugin.builtin." + attribute.first).c_str(),
                    attribute.second.c_str(), DDS_BOOLEAN_FALSE);
            for (const auto &property : history)
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second,
                                                         DDS_BOOLEAN_FALSE);
        }
        if (setup.objectId != 0)
            qos.protocol.rtps_object_id = setup.objectId;
        if (!setup.channels.empty()) {
            const DDS_Long count = (DDS_Long)setup.channels.size();
            qos.multi_channel.filter_name = DDS_SQLFILTER_NAME;
            DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, count, count);
            for (DDS_Long i = 0; i < count; ++i)
                DDS_ChannelSettingsSeq_get_reference(&qos.multi_channel.channels, i)->filter_expression =
                    DDS_String_dup(setup.channels[(size_t)i]);
        }
        if (setup.userData != nullptr)
            DDS_OctetSeq_from_array(&qos.user_data.value, (const DDS_Octet *)setup.userData,
                                    (DDS_Long)strlen(setup.userData));
        DDS_DataWriterListener listener = {};
        listener.listener_data = events != nullptr ? events : &writerEvents;
        listener.on_publication_matched = [](void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status) {
            static_cast<EndpointEvents *>(data)->matched = status->current_count;
        };
        listener.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *,
                                                  const DDS_OfferedIncompatibleQosStatus *status) {
            static_cast<EndpointEvents *>(data)->lastPolicy = (int)status->last_policy_id;
            static_cast<EndpointEvents *>(data)->incompatible = status->total_count;
        };
        listener.on_offered_deadline_missed = [](void *data, DDS_DataWriter *,
                                                 const DDS_OfferedDeadlineMissedStatus *status) {
            static_cast<EndpointEvents *>(data)->missed(status->total_count, status->last_instance_handle);
        };
        listener.on_liveliness_lost = [](void *data, DDS_DataWriter *, const DDS_LivelinessLostStatus *status) {
            static_cast<EndpointEvents *>(data)->livelinessLost = status->total_count;
        };
        listener.on_reliable_writer_cache_changed = [](void *data, DDS_DataWriter *,
                                                       const DDS_ReliableWriterCacheChangedStatus *status) {
            EndpointEvents *events = static_cast<EndpointEvents *>(data);
            events->highWatermarks = status->high_watermark_reliable_writer_cache.total_count;
            events->lowWatermarks = status->low_watermark_reliable_writer_cache.total_count;
            events->filled = status->full_reliable_writer_cache.total_count;
            events->unacknowledged = status->unacknowledged_sample_count;
            events->unacknowledgedPeak = status->unacknowledged_sample_count_peak;
            /* Last: a test waiting for the cache to empty then reads the rest as reported with it. */
            events->emptied = status->empty_reliable_writer_cache.total_count;
        };
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(
            publisher, onTopic, &qos, &listener,
            DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS | DDS_OFFERED_DEADLINE_MISSED_STATUS |
                DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS | DDS_LIVELINESS_LOST_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    /*
     * A reader of the topic, or with a filter expression of the "DDSSQL" filter, of a content-filtered topic of it
     * taking the parameters given.
     */
    DDS_DataReader *reader(const char *topicName, const Endpoint &setup, EndpointEvents *events = nullptr,
                           const char *filter = nullptr, const std::vector<std::string> &parameters = {})
    {
        DDS_Topic *onTopic = topic(topicName);
        DDS_Subscriber *subscriber = subscriberIn(setup.partition, &setup);
        if (onTopic == nullptr || subscriber == nullptr)
            return nullptr;
        DDS_TopicDescription *description = &onTopic->description;
        if (filter != nullptr) {
            DDS_StringSeq values = DDS_SEQUENCE_INITIALIZER;
            DDS_StringSeq_initialize(&values);
            std::string joined;
            for (const std::string &each : parameters)
                joined += (joined.empty() ? "" : ",") + each;
            if (!parameters.empty())
                DDS_StringSeq_from_delimited_string(&values, joined.c_str(), ',');
            const std::string name = std::string(topicName) + "Filtered" + std::to_string(filtered.size());
            DDS_ContentFilteredTopic *made = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participant, name.c_str(), onTopic, filter, &values, "DDSSQL");
            DDS_StringSeq_finalize(&values);
            if (made == nullptr)
                return nullptr;
            filtered.push_back(made);
            description = &made->description;
        }
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = setup.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = setup.depth > 0 ? DDS_KEEP_LAST_HISTORY_QOS : DDS_KEEP_ALL_HISTORY_QOS;
        qos.history.depth = setup.depth > 0 ? setup.depth : 1;
        qos.durability.kind = setup.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
        Endpoint_setLimits(setup, &qos.resource_limits);
        if (setup.deadlineMs > 0)
            qos.deadline.period = {setup.deadlineMs / 1000, (DDS_UnsignedLong)(setup.deadlineMs % 1000) * 1000000u};
        if (setup.exclusive)
            qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        qos.liveliness.kind = setup.liveliness;
        if (setup.leaseMs > 0)
            qos.liveliness.lease_duration = Endpoint_durationOfMs(setup.leaseMs);
        if (setup.sourceOrderToleranceMs >= 0) {
            qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
            qos.destination_order.source_timestamp_tolerance = Endpoint_durationOfMs(setup.sourceOrderToleranceMs);
        }
        if (setup.minimumSeparationMs > 0)
            qos.time_based_filter.minimum_separation = {
                setup.minimumSeparationMs / 1000, (DDS_UnsignedLong)(setup.minimumSeparationMs % 1000) * 1000000u};
        if (setup.propagateUnregister)
            qos.protocol.propagate_unregister_of_disposed_instances = DDS_BOOLEAN_TRUE;
        if (!setup.filterRedundant)
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.state.filter_redundant_samples",
                                                     "0", DDS_BOOLEAN_FALSE);
        if (setup.group != nullptr && DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1))
            DDS_String_replace(
                &DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0)->receive_address,
                setup.group);
        if (setup.perSampleFragmentBuffers)
            qos.reader_resource_limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
        if (setup.promptAcks) {
            qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = DDS_DURATION_ZERO;
            qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = DDS_DURATION_ZERO;
        }
        DDS_DataReaderListener listener = {};
        listener.listener_data = events != nullptr ? events : &readerEvents;
        listener.on_subscription_matched = [](void *data, DDS_DataReader *,
                                              const DDS_SubscriptionMatchedStatus *status) {
            static_cast<EndpointEvents *>(data)->matched = status->current_count;
        };
        listener.on_requested_incompatible_qos = [](void *data, DDS_DataReader *,
                                                    const DDS_RequestedIncompatibleQosStatus *status) {
            static_cast<EndpointEvents *>(data)->lastPolicy = (int)status->last_policy_id;
            static_cast<EndpointEvents *>(data)->incompatible = status->total_count;
        };
        listener.on_requested_deadline_missed = [](void *data, DDS_DataReader *,
                                                   const DDS_RequestedDeadlineMissedStatus *status) {
            static_cast<EndpointEvents *>(data)->missed(status->total_count, status->last_instance_handle);
        };
        listener.on_sample_rejected = [](void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status) {
            static_cast<EndpointEvents *>(data)->lastRejectedReason = (int)status->last_reason;
            static_cast<EndpointEvents *>(data)->rejected = status->total_count;
        };
        listener.on_liveliness_changed = [](void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status) {
            static_cast<EndpointEvents *>(data)->alive = status->alive_count;
            static_cast<EndpointEvents *>(data)->notAlive = status->not_alive_count;
        };
        listener.on_sample_lost = [](void *data, DDS_DataReader *, const DDS_SampleLostStatus *status) {
            static_cast<EndpointEvents *>(data)->lost = status->total_count;
        };
        DDS_DataReader *made =
            DDS_Subscriber_create_datareader(subscriber, description, &qos, &listener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS |
                                                 DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_SAMPLE_REJECTED_STATUS |
                                                 DDS_SAMPLE_LOST_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    /* Everything, the participant last; true when every deletion succeeded. */
    bool deleteAll()
    {
        bool deleted = true;
        for (DDS_Publisher *each : publishers)
            deleted = deleted && DDS_Publisher_delete_contained_entities(each) == DDS_RETCODE_OK &&
                      DDS_DomainParticipant_delete_publisher(participant, each) == DDS_RETCODE_OK;
        for (DDS_Subscriber *each : subscribers)
            deleted = deleted && DDS_Subscriber_delete_contained_entities(each) == DDS_RETCODE_OK &&
                      DDS_DomainParticipant_delete_subscriber(participant, each) == DDS_RETCODE_OK;
        for (DDS_ContentFilteredTopic *each : filtered)
            deleted = deleted && DDS_DomainParticipant_delete_contentfilteredtopic(participant, each) == DDS_RETCODE_OK;
        for (const auto &each : topics)
            deleted = deleted && DDS_DomainParticipant_delete_topic(participant, each.second) == DDS_RETCODE_OK;
        return deleted && DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(),
                                                                          participant) == DDS_RETCODE_OK;
    }
};

/* Writes the sample numbered number, size octets, on the key; what the write returned. */
inline DDS_ReturnCode_t writeReturning(DDS_DataWriter *writer, const std::string &key, uint32_t number, int size)
{
    std::vector<unsigned char> octets = payloadOf(number, size);
    DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), (DDS_Long)octets.size(), octets.data()};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

inline bool write(DDS_DataWriter *writer, const std::string &key, uint32_t number, int size)
{
    return writeReturning(writer, key, number, size) == DDS_RETCODE_OK;
}

/* Disposes the instance of the key. */
inline bool dispose(DDS_DataWriter *writer, const std::string &key)
{
    DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), 0, nullptr};
    return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr) ==
           DDS_RETCODE_OK;
}

/*
 * What our reader holds now, taken: each sample's key, number, length and whether its octets follow the pattern;
 * with withoutData, the samples without data too, as their instance and its state.
 */
inline void takeAll(DDS_DataReader *reader, std::vector<Took> *took, bool withoutData = false)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            Took each;
            each.valid = sample != nullptr;
            each.instanceState = (int)info.instance_state;
            each.instance = info.instance_handle;
            if (sample == nullptr) {
                if (withoutData)
                    took->push_back(each);
                return;
            }
            each.key = sample->key != nullptr ? sample->key : "-";
            each.length = sample->length;
            each.whole = followsPattern(sample->value, sample->length, &each.number);
            took->push_back(each);
        });
}

/* Takes what our reader holds into *took, and leaves in *from what of all it took is numbered `first` on, in order. */
inline void takeAllFrom(DDS_DataReader *reader, uint32_t first, std::vector<Took> *took, std::vector<Took> *from)
{
    takeAll(reader, took);
    from->clear();
    for (const Took &each : *took) {
        if (each.number >= first)
            from->push_back(each);
    }
}

/*
 * Starts the peer with the arguments (and Cyclone's configuration) and waits (30 s at most) until Cyclone's writer and
 * our reader match, as Cyclone's writer sends to the readers it has matched. Reports "matched", or "peer" when it did
 * not start (false).
 */
inline bool startPeerForOurReader(interop::PeerProcess *peer, const std::vector<std::string> &arguments,
                                  const Entities &local, const interop::Report &report,
                                  const std::string &configuration = kCycloneConfiguration)
{
    if (!peer->start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return false;
    }
    const auto matched = [&] { return local.readerEvents.matched == 1 && peer->printed("matched publication 1"); };
    const double until = interop::now() + 30;
    while (!matched() && interop::now() < until && peer->poll(20)) {
    }
    report.put("matched", matched());
    return true;
}

/*
 * Starts the peer with the arguments and waits (30 s at most) until our writer and reader and the peer's match each
 * other, each reader both writers. Reports "matched", or "peer" when it did not start (false).
 */
inline bool startPeerForBoth(interop::PeerProcess *peer, const std::vector<std::string> &arguments,
                             const Entities &local, const interop::Report &report)
{
    if (!peer->start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return false;
    }
    const auto allMatched = [&]() {
        return local.matched(2) && peer->printed("matched publication 2") && peer->printed("matched subscription 2");
    };
    const double until = interop::now() + 30;
    while (!allMatched() && interop::now() < until && peer->poll(20)) {
    }
    report.put("matched", allMatched());
    return true;
}

/*
 * Our writer of topic and our reader of returnTopic on local's participant (none without one), with their setups;
 * whether both were made, reported as "made".
 */
inline bool makeWriterAndReader(Entities *local, const char *topic, const Endpoint &writerSetup,
                                const char *returnTopic, const Endpoint &readerSetup, const interop::Report &report,
                                DDS_DataWriter **writer, DDS_DataReader **reader)
{
    *writer = local->participant != nullptr ? local->writer(topic, writerSetup) : nullptr;
    *reader = local->participant != nullptr ? local->reader(returnTopic, readerSetup) : nullptr;
    report.put("made", local->participant != nullptr && *writer != nullptr && *reader != nullptr);
    return *writer != nullptr && *reader != nullptr;
}

/*
 * Waits until our writer and reader and the peer's both match, then, as a volatile Cyclone reader starts after what
 * the first heartbeat it hears announces, writes probes numbered from probeBase until the peer takes one. Reports
 * "matched" and "cyclone_took_probe"; until is the deadline of both steps.
 */
inline void matchAndProbe(Entities *local, DDS_DataWriter *writer, interop::PeerProcess *peer, uint32_t probeBase,
                          double until, const interop::Report &report)
{
    const auto bothMatched = [&] {
        return local->matched(1) && peer->printed("matched publication 1") && peer->printed("matched subscription 1");
    };
    while (!bothMatched() && interop::now() < until && peer->poll(20)) {
    }
    report.put("matched", bothMatched());
    bool probed = false;
    for (uint32_t probe = probeBase; !probed && interop::now() < until; ++probe) {
        write(writer, "probe", probe, 8);
        const double next = interop::now() + 0.1;
        while (interop::now() < next && peer->poll(10)) {
        }
        for (const Took &each : peerTook(*peer))
            probed = probed || each.number >= probeBase;
    }
    report.put("cyclone_took_probe", probed);
}

/*
 * Of a line of the peer's reader about the key's instance, what it tells: the number of a sample it took
 * ("took <key> <number> ..."), or after changePrefix the state a change without data told ("instance <key> <state>").
 * False for any other line.
 */
inline bool peerWordOf(const std::string &line, const std::string &key, const char *changePrefix, std::string *word)
{
    const std::string took = "took " + key + " ";
    const std::string change = "instance " + key + " ";
    if (line.compare(0, took.size(), took) == 0)
        *word = line.substr(took.size(), line.find(' ', took.size()) - took.size());
    else if (line.compare(0, change.size(), change) == 0)
        *word = changePrefix + line.substr(change.size());
    else
        return false;
    return true;
}

/* "key:state" of every change without data the peer's reader saw, sorted. */
inline std::string peerChanges(const interop::PeerProcess &peer)
{
    std::multiset<std::string> changes;
    for (const std::string &line : peer.lines) {
        if (line.compare(0, 9, "instance ") == 0) {
            const size_t space = line.find(' ', 9);
            changes.insert(line.substr(9, space - 9) + ":" +
                           (space == std::string::npos ? "" : line.substr(space + 1)));
        }
    }
    std::string text;
    for (const std::string &each : changes)
        text += (text.empty() ? "" : " ") + each;
    return text;
}

/* The key of a sample our reader took, or of the instance a change without data is of ("" when unknown). */
inline std::string keyOfTaken(DDS_DataReader *reader, const DDS_KeyedOctets *sample, const DDS_SampleInfo &info)
{
    char keyText[64] = {};
    DDS_KeyedOctets holder = {keyText, 0, nullptr};
    std::string key = sample != nullptr && sample->key != nullptr ? sample->key : "";
    if (sample == nullptr &&
        DDS_DataReader_get_key_value_untypedI(reader, &holder, &info.instance_handle) == DDS_RETCODE_OK)
        key = keyText;
    return key;
}

/* What each side took of the other's, the peer's read from its lines. */
struct Taken {
    std::vector<Took> ours;
    std::vector<Took> theirs;
};

/*
 * Takes and reads the peer until done(taken) holds or the deadline passes, then a little longer: whatever else would
 * come, a sample given twice or one that should not be, comes with the last expected ones. The peer's samples
 * numbered from below on (probes) are left out.
 */
inline void collectUntil(DDS_DataReader *reader, interop::PeerProcess *peer,
                         const std::function<bool(const Taken &)> &done, double seconds, Taken *taken,
                         uint32_t below = UINT32_MAX)
{
    const double until = interop::now() + seconds;
    double linger = 0;
    for (;;) {
        takeAll(reader, &taken->ours);
        peer->poll(10);
        taken->theirs.clear();
        for (const Took &each : peerTook(*peer)) {
            if (each.number < below)
                taken->theirs.push_back(each);
        }
        const double at = interop::now();
        if (linger == 0 && done(*taken))
            linger = at + 0.3;
        if ((linger != 0 && at > linger) || at > until)
            return;
    }
}

/* The same until each side holds count samples. */
inline void collect(DDS_DataReader *reader, interop::PeerProcess *peer, size_t count, double seconds, Taken *taken,
                    uint32_t below = UINT32_MAX)
{
    collectUntil(
        reader, peer, [count](const Taken &t) { return t.ours.size() >= count && t.theirs.size() >= count; }, seconds,
        taken, below);
}

/*
 * A process of ours running one life of a writer, forked from one that made no participant of ours: body runs there
 * with the write end of its report pipe and the read end of its go pipe, within an alarm, and gives its exit status.
 */
struct OurLife {
    pid_t pid = -1;
    int reports = -1;
    int go = -1;

    bool start(const std::function<int(int reports, int go)> &body)
    {
        int up[2], down[2];
        if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            alarm(120);
            close(up[0]);
            close(down[1]);
            const int status = body(up[1], down[0]);
            fflush(nullptr);
            _exit(status);
        }
        close(up[1]);
        close(down[0]);
        reports = up[0];
        go = down[1];
        return pid > 0;
    }
    /* SIGKILL: no word on the way out. */
    void kill()
    {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(reports);
        close(go);
    }
    /* Closes the go pipe and waits; true when the life ended well. */
    bool end(double seconds)
    {
        close(go);
        int status = -1;
        pid_t ended = 0;
        for (const double until = interop::now() + seconds;
             (ended = waitpid(pid, &status, WNOHANG)) == 0 && interop::now() < until;)
            usleep(10000);
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(reports);
        return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

/* The end of an exchange: the peer's failed writes, its leaving, our deletions and our transport's losses. */
inline void finish(interop::PeerProcess *peer, Entities *local, std::unique_ptr<LossyTransport> *lossy,
                   const interop::Report &report)
{
    for (const std::string &line : peer->lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer->stop(10));
    report.put("deleted", local->deleteAll());
    if (*lossy != nullptr) {
        report.put("our_drops", std::to_string((*lossy)->drops.load()));
        /* After the participant: the application owns the transport it registered. */
        (*lossy)->base.delete_plugin(&(*lossy)->base, nullptr);
        lossy->reset();
    }
}

/*
 * An exchange run in a forked child, in a test domain of its own, within an alarm: a hang fails the test instead of
 * holding the program. Its report, "name value" lines; empty when it could not run.
 */
inline std::string runExchange(const char *suite, const std::function<int(int, interop::Report)> &exchange)
{
    const int domain = TestDomain_for(suite);
    EXPECT_GE(domain, 0) << "no test domain left";
    if (domain < 0)
        return std::string();
    std::string text;
    int status = -1;
    EXPECT_TRUE(interop::runReportingChild(
        150, [domain, &exchange](interop::Report report) { return exchange(domain, report); }, &text, &status));
    EXPECT_EQ(status, 0) << text;
    return text;
}

/* Each expected value as reported, no failed write of the peer's, and when our sends were lost, some lost. */
inline void expectReported(const std::string &text, const std::map<std::string, std::string> &expected, bool lossy)
{
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    for (const auto &each : expected)
        EXPECT_EQ(values.count(each.first) ? interop::reportValue(values, each.first) : "(not reported)", each.second)
            << each.first << "\n"
            << text;
    EXPECT_EQ(values.count("peer"), 0u) << text;
    if (lossy) {
        ASSERT_EQ(values.count("our_drops"), 1u) << text;
        EXPECT_GT(atoi(interop::reportValue(values, "our_drops").c_str()), 0) << text;
    }
}

} // namespace octets

#endif
