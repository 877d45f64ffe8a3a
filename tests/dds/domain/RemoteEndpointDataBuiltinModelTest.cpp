/*
 * What an observing participant's access control is shown of a peer and of the writers and readers it makes,
 * checked against a model after every step of random runs. Both participants are secure with the test suite
 * (tests/support/MockTrustSuite.cpp), the two model topics protected, so the peer and each of its endpoints the
 * observer discovers are turned into builtin topic samples and handed to the remote checks, which the test wraps
 * to keep a copy. The peer creates and deletes writers and readers of the two topics with random QoS (reliability,
 * durability, ownership and strength, partitions, deadline, liveliness, latency budget, destination order,
 * lifespan, time-based filter, user, topic and group data) and is now and then deleted and made again with new
 * participant user data and name. The model: the peer shown once with its data, and one sample per endpoint it
 * made, keyed by the endpoint's own instance handle, with the peer's handle as participant key and the fields it
 * was created with; a writer that surely matches the observer's reader of its topic is matched under that key and
 * its samples carry it as their publication, and it leaves the reader's matches when deleted.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTopicData.h"
#include "dds/domain/Entity.h"
#include "dds/domain/MockTrustSuiteProbe.h"
#include "dds/domain/TrustPluginSuite.h"
#include "dds/domain/TrustPluginsI.h"
#include "support/MatchedCounts.h"

/* Named: the test sources of the folder are compiled together. */
namespace remote_endpoint_data_model {

const char kSecurePrefix[] = "com.qel.serv.secure";
const char *const kTopicNames[] = {"BuiltinModelA", "BuiltinModelB"};
const char kTypeName[] = "DDS::KeyedOctets";
/* The participant's default limit of user, topic and group data. */
const int kDataMax = 256;

/* The fields a remote endpoint check was shown, in plain containers. */
struct SeenEndpoint {
    bool writer = false;
    std::string participant;
    std::string topic;
    std::string type;
    int reliability = -1;
    int durability = -1;
    int ownership = -1;
    int strength = -1;
    std::vector<std::string> partition;
    DDS_Duration_t deadline = {};
    int liveliness = -1;
    DDS_Duration_t lease = {};
    std::string userData;
    std::string topicData;
    std::string groupData;
    DDS_Duration_t latency = {};
    int order = -1;
    int scope = -1;
    bool coherent = false;
    bool ordered = false;
    DDS_Duration_t lifespan = {};   /* writers only */
    DDS_Duration_t separation = {}; /* readers only */
    int checks = 0;

    std::string text() const
    {
        std::ostringstream out;
        out << (writer ? "writer" : "reader") << " participant=" << participant << " topic=" << topic
            << " type=" << type << " reliability=" << reliability << " durability=" << durability
            << " ownership=" << ownership << " strength=" << strength << " partition=[";
        for (const std::string &name : partition)
            out << name << ";";
        out << "] deadline=" << deadline.sec << "." << deadline.nanosec << " liveliness=" << liveliness
            << " lease=" << lease.sec << "." << lease.nanosec << " user=" << userData.size()
            << " topicData=" << topicData.size() << " group=" << groupData.size() << " latency=" << latency.sec << "."
            << latency.nanosec << " order=" << order << " presentation=" << scope << "/" << coherent << "/" << ordered
            << " lifespan=" << lifespan.sec << "." << lifespan.nanosec << " separation=" << separation.sec << "."
            << separation.nanosec;
        return out.str();
    }

    /* Equal in every field the model keeps (not the count of checks). */
    bool sameAs(const SeenEndpoint &other) const
    {
        return writer == other.writer && participant == other.participant && topic == other.topic &&
               type == other.type && reliability == other.reliability && durability == other.durability &&
               ownership == other.ownership && strength == other.strength && partition == other.partition &&
               deadline.sec == other.deadline.sec && deadline.nanosec == other.deadline.nanosec &&
               liveliness == other.liveliness && lease.sec == other.lease.sec && lease.nanosec == other.lease.nanosec &&
               userData == other.userData && topicData == other.topicData && groupData == other.groupData &&
               same(latency, other.latency) && order == other.order && scope == other.scope &&
               coherent == other.coherent && ordered == other.ordered && same(lifespan, other.lifespan) &&
               same(separation, other.separation);
    }

    static bool same(const DDS_Duration_t &a, const DDS_Duration_t &b)
    {
        return a.sec == b.sec && a.nanosec == b.nanosec;
    }
};

/* The four words of a builtin topic key, as text. */
std::string keyText(const DDS_BuiltinTopicKey_t &key)
{
    char text[40];
    snprintf(text, sizeof(text), "%08x.%08x.%08x.%08x", key.value[0], key.value[1], key.value[2], key.value[3]);
    return text;
}

/* The key an entity's instance handle names: each word from four octets, most significant first. */
std::string keyTextOfHandle(const DDS_InstanceHandle_t &handle)
{
    DDS_BuiltinTopicKey_t key = {};
    for (int word = 0; word < 4; ++word) {
        for (int octet = 0; octet < 4; ++octet)
            key.value[word] = (key.value[word] << 8) | handle.value[4 * word + octet];
    }
    return keyText(key);
}

std::string octetsOf(const DDS_OctetSeq &seq)
{
    DDS_OctetSeq &mutableSeq = const_cast<DDS_OctetSeq &>(seq);
    std::string octets;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&mutableSeq); ++i)
        octets += (char)DDS_OctetSeq_get(&mutableSeq, i);
    return octets;
}

std::vector<std::string> namesOf(const DDS_StringSeq &seq)
{
    DDS_StringSeq &mutableSeq = const_cast<DDS_StringSeq &>(seq);
    std::vector<std::string> names;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&mutableSeq); ++i) {
        const char *name = DDS_StringSeq_get(&mutableSeq, i);
        names.push_back(name != nullptr ? name : "(null)");
    }
    return names;
}

/* What the wrapped checks of the observer were shown, by endpoint key; read and written under the mutex. */
std::mutex g_seenMutex;
std::map<std::string, SeenEndpoint> g_seen;
decltype(DDS_TrustAccessControlPlugin::check_remote_datawriter) g_writerCheck = nullptr;
decltype(DDS_TrustAccessControlPlugin::check_remote_datareader) g_readerCheck = nullptr;
decltype(DDS_TrustAccessControlPlugin::get_topic_sec_attributes) g_topicAttributes = nullptr;
decltype(DDS_TrustAccessControlPlugin::get_datawriter_sec_attributes) g_writerAttributes = nullptr;
decltype(DDS_TrustAccessControlPlugin::get_datareader_sec_attributes) g_readerAttributes = nullptr;

/* The model's topics, and only they, protected for reading and writing: every remote endpoint of them is checked. */
template <typename Attributes>
void protectModelTopic(const char *topicName, Attributes *attributes)
{
    for (const char *name : kTopicNames) {
        if (topicName != nullptr && strcmp(topicName, name) == 0) {
            attributes->is_read_protected = 1;
            attributes->is_write_protected = 1;
        }
    }
}

DDS_Boolean protectTopic(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, const char *topicName,
                         DDS_TopicTrustAttributes *attributes, DDS_SecurityException *ex)
{
    const DDS_Boolean answered = g_topicAttributes(self, permissions, topicName, attributes, ex);
    protectModelTopic(topicName, attributes);
    return answered;
}

DDS_Boolean protectWriter(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, const char *topicName,
                          DDS_EndpointTrustAttributes *attributes, DDS_SecurityException *ex)
{
    const DDS_Boolean answered = g_writerAttributes(self, permissions, topicName, attributes, ex);
    protectModelTopic(topicName, attributes);
    return answered;
}

DDS_Boolean protectReader(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, const char *topicName,
                          DDS_EndpointTrustAttributes *attributes, DDS_SecurityException *ex)
{
    const DDS_Boolean answered = g_readerAttributes(self, permissions, topicName, attributes, ex);
    protectModelTopic(topicName, attributes);
    return answered;
}

template <typename Sample>
SeenEndpoint seenCommon(const Sample *sample)
{
    SeenEndpoint seen;
    seen.participant = keyText(sample->participant_key);
    seen.topic = sample->topic_name != nullptr ? sample->topic_name : "(null)";
    seen.type = sample->type_name != nullptr ? sample->type_name : "(null)";
    seen.reliability = (int)sample->reliability.kind;
    seen.durability = (int)sample->durability.kind;
    seen.ownership = (int)sample->ownership.kind;
    seen.partition = namesOf(sample->partition.name);
    seen.deadline = sample->deadline.period;
    seen.liveliness = (int)sample->liveliness.kind;
    seen.lease = sample->liveliness.lease_duration;
    seen.userData = octetsOf(sample->user_data.value);
    seen.topicData = octetsOf(sample->topic_data.value);
    seen.groupData = octetsOf(sample->group_data.value);
    seen.latency = sample->latency_budget.duration;
    seen.order = (int)sample->destination_order.kind;
    seen.scope = (int)sample->presentation.access_scope;
    seen.coherent = sample->presentation.coherent_access != 0;
    seen.ordered = sample->presentation.ordered_access != 0;
    return seen;
}

void keep(const DDS_BuiltinTopicKey_t &key, SeenEndpoint seen)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    SeenEndpoint &held = g_seen[keyText(key)];
    seen.checks = held.checks + 1;
    held = seen;
}

DDS_Boolean keepWriterCheck(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, DDS_Long domain,
                            const DDS_PublicationBuiltinTopicData *sample, DDS_SecurityException *ex)
{
    SeenEndpoint seen = seenCommon(sample);
    seen.writer = true;
    seen.strength = (int)sample->ownership_strength.value;
    seen.lifespan = sample->lifespan.duration;
    keep(sample->key, seen);
    return g_writerCheck(self, permissions, domain, sample, ex);
}

DDS_Boolean keepReaderCheck(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, DDS_Long domain,
                            const DDS_SubscriptionBuiltinTopicData *sample, DDS_Boolean *relayOnly,
                            DDS_SecurityException *ex)
{
    SeenEndpoint seen = seenCommon(sample);
    seen.separation = sample->time_based_filter.minimum_separation;
    keep(sample->key, seen);
    return g_readerCheck(self, permissions, domain, sample, relayOnly, ex);
}

/* What the observer's participant check was shown of a participant, by participant key. */
struct SeenParticipant {
    std::string userData;
    std::string name;
    int checks = 0;
};
std::map<std::string, SeenParticipant> g_seenParticipants;
decltype(DDS_TrustAccessControlPlugin::check_remote_participant) g_participantCheck = nullptr;

DDS_Boolean keepParticipantCheck(DDS_TrustAccessControlPlugin *self, DDS_TrustHandle permissions, DDS_Long domain,
                                 const DDS_ParticipantBuiltinTopicData *sample, DDS_SecurityException *ex)
{
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        SeenParticipant &held = g_seenParticipants[keyText(sample->key)];
        held.userData = octetsOf(sample->user_data.value);
        held.name = sample->participant_name.name != nullptr ? sample->participant_name.name : "(null)";
        held.checks += 1;
    }
    return g_participantCheck(self, permissions, domain, sample, ex);
}

/*
 * The publications each observer's reader is matched with, as its listener reports them (a change of the current
 * count names the publication that came or went); read and written under the mutex.
 */
std::map<const DDS_DataReader *, std::set<std::string>> g_matched;

void keepMatched(void *, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    const std::string key = keyTextOfHandle(status->last_publication_handle);
    if (status->current_count_change > 0)
        g_matched[reader].insert(key);
    else if (status->current_count_change < 0)
        g_matched[reader].erase(key);
}

/* One endpoint the peer made: what the model expects the observer to be shown, and what to delete. */
struct ModelEndpoint {
    SeenEndpoint expected;
    std::string key;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
};

struct RunConfig {
    const char *name;
    unsigned seed;
    int steps;
};

std::ostream &operator<<(std::ostream &out, const RunConfig &config)
{
    return out << config.name;
}

/* Two secure participants, the observer's checks wrapped, and the model of what the peer made. */
class RemoteEndpointDataBuiltinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_NE(probe.outstanding, nullptr);
        domain = TestDomain_for("RemoteEndpointDataBuiltinModel");
        ASSERT_GE(domain, 0);
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.clear();
        g_seenParticipants.clear();
        g_matched.clear();
    }

    void TearDown() override
    {
        deletePeer();
        if (observer != nullptr) {
            LoopbackParticipant_deleteGroups(observer, nullptr, observerSubscriber);
            for (DDS_Topic *topic : observerTopics) {
                if (topic != nullptr)
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(observer, topic), DDS_RETCODE_OK);
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, observer), DDS_RETCODE_OK);
            observer = nullptr;
        }
        for (TrustPluginSuite *suite : suites) {
            EXPECT_EQ(probe.outstanding(suite), 0);
            probe.destroy(suite);
        }
    }

    static void add(DDS_DomainParticipantQos *qos, const std::string &name, const std::string &value)
    {
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
    }

    /* A secure participant protecting every topic, enabled after wrap (when given) ran on its suite. */
    DDS_DomainParticipant *makeParticipant(bool wrap, const std::string &userData = "", const std::string &name = "")
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        setOctets(&qos.user_data.value, userData);
        if (!name.empty()) {
            DDS_String_free(qos.participant_name.name);
            qos.participant_name.name = DDS_String_dup(name.c_str());
        }
        add(&qos, "com.qel.serv.load_plugin", kSecurePrefix);
        add(&qos, std::string(kSecurePrefix) + ".library", QEL_TRUST_MOCK_SUITE_PATH);
        add(&qos, std::string(kSecurePrefix) + ".create_function", QEL_TRUST_MOCK_SUITE_CREATE);
        add(&qos, std::string(kSecurePrefix) + ".mock.keep", "1");
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant == nullptr)
            return nullptr;
        TrustPluginSuite *suite = DDS_DomainParticipant_getTrustPlugins(participant)->suite;
        if (suite == nullptr)
            return nullptr;
        suites.push_back(suite);
        /*
         * Every suite of the library has the same operations: the originals are kept once, before any participant
         * runs, and never written again while the participants' threads read them.
         */
        DDS_TrustAccessControlPlugin &control = suite->access_control;
        if (g_topicAttributes == nullptr) {
            g_topicAttributes = control.get_topic_sec_attributes;
            g_writerAttributes = control.get_datawriter_sec_attributes;
            g_readerAttributes = control.get_datareader_sec_attributes;
            g_participantCheck = control.check_remote_participant;
            g_writerCheck = control.check_remote_datawriter;
            g_readerCheck = control.check_remote_datareader;
        }
        control.get_topic_sec_attributes = protectTopic;
        control.get_datawriter_sec_attributes = protectWriter;
        control.get_datareader_sec_attributes = protectReader;
        if (wrap) {
            control.check_remote_participant = keepParticipantCheck;
            control.check_remote_datawriter = keepWriterCheck;
            control.check_remote_datareader = keepReaderCheck;
        }
        if (DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)) != DDS_RETCODE_OK)
            return nullptr;
        return participant;
    }

    std::string randomOctets(int length)
    {
        std::string octets;
        for (int i = 0; i < length; ++i)
            octets += (char)(draw() & 0xFF);
        return octets;
    }

    /* A length of data: often none, sometimes the limit exactly. */
    int randomDataLength()
    {
        const unsigned pick = draw() % 6;
        return pick < 2 ? 0 : pick == 5 ? kDataMax : (int)(draw() % kDataMax);
    }

    static void setOctets(DDS_OctetSeq *seq, const std::string &octets)
    {
        DDS_OctetSeq_from_array(seq, reinterpret_cast<const DDS_Octet *>(octets.data()), (DDS_Long)octets.size());
    }

    std::vector<std::string> randomPartition()
    {
        static const char *const names[] = {"", "a", "red*", "blue", "long.partition.name.of.thirty", "?x"};
        std::vector<std::string> partition;
        if (draw() % 8 == 0) {
            /* Near the participant's limit of partition characters. */
            partition.push_back(std::string((size_t)(kDataMax - 2 - draw() % 3), 'p'));
            return partition;
        }
        const unsigned count = draw() % 4;
        for (unsigned i = 0; i < count; ++i)
            partition.push_back(names[draw() % 6]);
        return partition;
    }

    static void setPartition(DDS_PartitionQosPolicy *policy, const std::vector<std::string> &names)
    {
        DDS_StringSeq_ensure_length(&policy->name, (DDS_Long)names.size(), (DDS_Long)names.size());
        for (size_t i = 0; i < names.size(); ++i)
            *DDS_StringSeq_get_reference(&policy->name, (DDS_Long)i) = DDS_String_dup(names[i].c_str());
    }

    /* The observer with a reader of the default QoS on each topic, counting its matches. */
    void makeObserver()
    {
        observer = makeParticipant(true);
        ASSERT_NE(observer, nullptr);
        observerSubscriber = DDS_DomainParticipant_create_subscriber(observer, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(observerSubscriber, nullptr);
        for (int t = 0; t < 2; ++t) {
            observerTopics[t] = DDS_DomainParticipant_create_topic(observer, kTopicNames[t], kTypeName,
                                                                   &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(observerTopics[t], nullptr);
            DDS_DataReaderListener listener = {};
            listener.on_subscription_matched = keepMatched;
            observerReaders[t] = DDS_Subscriber_create_datareader(observerSubscriber, &observerTopics[t]->description,
                                                                  &DDS_DATAREADER_QOS_DEFAULT, &listener,
                                                                  DDS_SUBSCRIPTION_MATCHED_STATUS);
            ASSERT_NE(observerReaders[t], nullptr);
        }
    }

    /* Whether the peer writer surely matches the observer's reader of its topic; the topic's index then. */
    static bool surelyMatches(const SeenEndpoint &w, int *topic)
    {
        *topic = w.topic == kTopicNames[0] ? 0 : 1;
        /*
         * Shared ownership, the default partition and no latency budget (the reader's is zero): every other QoS it
         * may have is at least what the reader asks.
         */
        return w.writer && w.ownership == (int)DDS_SHARED_OWNERSHIP_QOS && w.partition.empty() && w.latency.sec == 0 &&
               w.latency.nanosec == 0;
    }

    /* Whether the reader of the topic counts the publication matched, as wanted, before the bound. */
    bool matchedAs(int topic, const std::string &key, bool wanted)
    {
        return KeyedOctets_eventually([&] {
            std::lock_guard<std::mutex> lock(g_seenMutex);
            return (g_matched[observerReaders[topic]].count(key) != 0) == wanted;
        });
    }

    /*
     * For a peer writer that surely matches: the observer's reader counts its key among the matched publications,
     * and what it writes comes with its key as the publication. Empty when they agree.
     */
    std::string handleMismatch(const ModelEndpoint &endpoint)
    {
        const SeenEndpoint &w = endpoint.expected;
        int t = 0;
        if (!surelyMatches(w, &t))
            return "";
        if (!matchedAs(t, endpoint.key, true))
            return "the reader never matched publication " + endpoint.key;
        DDS_DataWriter *writer = endpoint.writer;
        std::vector<KeyedOctetsHeld> took;
        const bool received = KeyedOctets_eventually([&] {
            if (KeyedOctets_write(writer, "k", 1u) != DDS_RETCODE_OK)
                return false;
            KeyedOctets_readOrTake(observerReaders[t], true, &took);
            for (const KeyedOctetsHeld &each : took) {
                if (each.info.valid_data && keyTextOfHandle(each.info.publication_handle) == endpoint.key)
                    return true;
            }
            return false;
        });
        if (!received) {
            std::string publications;
            for (const KeyedOctetsHeld &each : took)
                publications += " " + keyTextOfHandle(each.info.publication_handle);
            return "no sample of publication " + endpoint.key + " among:" + publications;
        }
        return "";
    }

    /* The peer with its two topics, each with topic data of its own. */
    void makePeer()
    {
        peerUserData = randomOctets(randomDataLength());
        peerName = std::string((size_t)(draw() % 3 == 0 ? 255 : draw() % 40), 'n');
        peer = makeParticipant(false, peerUserData, peerName);
        ASSERT_NE(peer, nullptr);
        peerKey = keyTextOfHandle(DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entityI(peer)));
        for (int t = 0; t < 2; ++t) {
            DDS_TopicQos qos;
            DDS_TopicQos_initialize(&qos);
            topicData[t] = randomOctets(randomDataLength());
            setOctets(&qos.topic_data.value, topicData[t]);
            topics[t] = DDS_DomainParticipant_create_topic(peer, kTopicNames[t], kTypeName, &qos, nullptr, 0);
            DDS_TopicQos_finalize(&qos);
            ASSERT_NE(topics[t], nullptr);
        }
    }

    void deletePeer()
    {
        if (peer == nullptr)
            return;
        for (ModelEndpoint &each : live)
            LoopbackParticipant_deleteGroups(peer, each.publisher, each.subscriber);
        live.clear();
        for (DDS_Topic *&topic : topics) {
            if (topic != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(peer, topic), DDS_RETCODE_OK);
            topic = nullptr;
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, peer), DDS_RETCODE_OK);
        peer = nullptr;
    }

    /* The QoS both kinds of endpoint share, random, set in the record and in the model's expectation. */
    template <typename Qos>
    void randomEndpointQos(Qos *qos, SeenEndpoint *expected)
    {
        static const DDS_Duration_t periods[] = {DDS_DURATION_INFINITE, {2, 0u}, {3, 250000000u}};
        static const DDS_Duration_t leases[] = {DDS_DURATION_INFINITE, {5, 0u}, {10, 500000000u}};
        qos->reliability.kind = draw() % 2 ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos->durability.kind = draw() % 2 ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
        qos->ownership.kind = draw() % 2 ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
        qos->deadline.period = periods[draw() % 3];
        qos->liveliness.kind = (DDS_LivelinessQosPolicyKind)(draw() % 3);
        qos->liveliness.lease_duration = leases[draw() % 3];
        expected->userData = randomOctets(randomDataLength());
        setOctets(&qos->user_data.value, expected->userData);
        expected->reliability = (int)qos->reliability.kind;
        expected->durability = (int)qos->durability.kind;
        expected->ownership = (int)qos->ownership.kind;
        expected->deadline = qos->deadline.period;
        expected->liveliness = (int)qos->liveliness.kind;
        expected->lease = qos->liveliness.lease_duration;
        static const DDS_Duration_t budgets[] = {{0, 0u}, {0, 1000u}, {1, 5u}};
        qos->latency_budget.duration = budgets[draw() % 3];
        expected->latency = qos->latency_budget.duration;
        qos->destination_order.kind =
            draw() % 2 ? DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS : DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
        expected->order = (int)qos->destination_order.kind;
    }

    /* A random presentation of a group, set in its QoS and in the expectation. */
    void randomPresentation(DDS_PresentationQosPolicy *policy, SeenEndpoint *expected)
    {
        policy->access_scope = (DDS_PresentationQosPolicyAccessScopeKind)(draw() % 3);
        policy->coherent_access = draw() % 2 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        policy->ordered_access = draw() % 2 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        expected->scope = (int)policy->access_scope;
        expected->coherent = policy->coherent_access != 0;
        expected->ordered = policy->ordered_access != 0;
    }

    /* A writer or a reader of a random topic, in a group of its own with random partition and group data. */
    std::string createEndpoint(bool writer)
    {
        const int t = (int)(draw() % 2);
        ModelEndpoint endpoint;
        SeenEndpoint &expected = endpoint.expected;
        expected.writer = writer;
        expected.participant = peerKey;
        expected.topic = kTopicNames[t];
        expected.type = kTypeName;
        expected.topicData = topicData[t];
        const std::vector<std::string> partition = randomPartition();
        /* The names travel joined in one string: a lone empty name is the same string as no name at all. */
        expected.partition = partition == std::vector<std::string>{""} ? std::vector<std::string>{} : partition;
        expected.groupData = randomOctets(randomDataLength());
        expected.scope = (int)DDS_INSTANCE_PRESENTATION_QOS;
        DDS_Entity *entity = nullptr;
        if (writer) {
            DDS_PublisherQos groupQos;
            DDS_PublisherQos_initialize(&groupQos);
            setPartition(&groupQos.partition, partition);
            setOctets(&groupQos.group_data.value, expected.groupData);
            if (withPresentation)
                randomPresentation(&groupQos.presentation, &expected);
            endpoint.publisher = DDS_DomainParticipant_create_publisher(peer, &groupQos, nullptr, 0);
            DDS_PublisherQos_finalize(&groupQos);
            if (endpoint.publisher == nullptr)
                return "create publisher failed";
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            randomEndpointQos(&qos, &expected);
            qos.ownership_strength.value = (DDS_Long)(draw() % 3 == 0 ? 0 : draw() % 100000);
            /* A writer of shared ownership announces no strength: the observer is shown the default. */
            static const DDS_Duration_t lifespans[] = {DDS_DURATION_INFINITE, {7, 0u}, {0, 300000000u}};
            qos.lifespan.duration = lifespans[draw() % 3];
            expected.lifespan = qos.lifespan.duration;
            expected.strength =
                qos.ownership.kind == DDS_EXCLUSIVE_OWNERSHIP_QOS ? (int)qos.ownership_strength.value : 0;
            DDS_DataWriter *madeWriter =
                DDS_Publisher_create_datawriter(endpoint.publisher, topics[t], &qos, nullptr, 0);
            DDS_DataWriterQos_finalize(&qos);
            if (madeWriter == nullptr)
                return "create writer failed";
            entity = &madeWriter->entity;
            endpoint.writer = madeWriter;
        } else {
            DDS_SubscriberQos groupQos;
            DDS_SubscriberQos_initialize(&groupQos);
            setPartition(&groupQos.partition, partition);
            setOctets(&groupQos.group_data.value, expected.groupData);
            if (withPresentation)
                randomPresentation(&groupQos.presentation, &expected);
            endpoint.subscriber = DDS_DomainParticipant_create_subscriber(peer, &groupQos, nullptr, 0);
            DDS_SubscriberQos_finalize(&groupQos);
            if (endpoint.subscriber == nullptr)
                return "create subscriber failed";
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            randomEndpointQos(&qos, &expected);
            /* At most the shortest deadline. */
            qos.time_based_filter.minimum_separation = draw() % 2 ? DDS_Duration_t{1, 500u} : DDS_Duration_t{0, 0u};
            expected.separation = qos.time_based_filter.minimum_separation;
            DDS_DataReader *madeReader =
                DDS_Subscriber_create_datareader(endpoint.subscriber, &topics[t]->description, &qos, nullptr, 0);
            DDS_DataReaderQos_finalize(&qos);
            if (madeReader == nullptr)
                return "create reader failed";
            entity = &madeReader->entity;
        }
        endpoint.key = keyTextOfHandle(DDS_Entity_get_instance_handle(entity));
        live.push_back(endpoint);
        return "";
    }

    /* Every live endpoint of the peer shown once with its fields, and no endpoint of the peer the model lacks. */
    std::string mismatch()
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        auto participant = g_seenParticipants.find(peerKey);
        if (participant == g_seenParticipants.end())
            return "participant not shown: " + peerKey;
        if (participant->second.checks != 1 || participant->second.userData != peerUserData ||
            participant->second.name != (peerName.empty() ? "(null)" : peerName))
            return "participant " + peerKey + " shown " + std::to_string(participant->second.checks) +
                   " times, user data " + std::to_string(participant->second.userData.size()) + " octets (" +
                   std::to_string(peerUserData.size()) + " made), name " + participant->second.name;
        for (const ModelEndpoint &each : live) {
            auto found = g_seen.find(each.key);
            if (found == g_seen.end()) {
                std::string shown;
                for (const auto &entry : g_seen)
                    shown += "\n  shown " + entry.first + " " + entry.second.text();
                return "not shown: " + each.key + " " + each.expected.text() + shown;
            }
            if (!found->second.sameAs(each.expected))
                return "shown " + each.key + " " + found->second.text() + "\n  expected " + each.expected.text();
            if (found->second.checks != 1)
                return "checked " + std::to_string(found->second.checks) + " times: " + each.key;
        }
        for (const auto &entry : g_seen) {
            /* The peer's own builtin endpoints (entity kinds with both top bits) are not the model's. */
            const unsigned long entityKind = std::stoul(entry.first.substr(27), nullptr, 16) & 0xC0u;
            if (entry.second.participant != peerKey || entityKind == 0xC0u)
                continue;
            bool known = false;
            for (const ModelEndpoint &each : madeByPeer)
                known = known || each.key == entry.first;
            if (!known)
                return "shown an endpoint the peer never made: " + entry.first + " " + entry.second.text();
        }
        return "";
    }

    long draw() { return (long)(engine() >> 1); }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    MockSuiteProbe probe;
    std::vector<TrustPluginSuite *> suites;
    DDS_DomainParticipant *observer = nullptr;
    DDS_Subscriber *observerSubscriber = nullptr;
    DDS_Topic *observerTopics[2] = {nullptr, nullptr};
    DDS_DataReader *observerReaders[2] = {nullptr, nullptr};
    DDS_DomainParticipant *peer = nullptr;
    std::string peerKey;
    std::string peerUserData;
    std::string peerName; /* empty: none */
    DDS_Topic *topics[2] = {nullptr, nullptr};
    std::string topicData[2];
    std::vector<ModelEndpoint> live;
    std::vector<ModelEndpoint> madeByPeer; /* of the peer's present incarnation, deleted or not */
    std::mt19937 engine;
    /* Random group presentations. */
    bool withPresentation = true;
};

class RemoteEndpointDataBuiltinModel : public RemoteEndpointDataBuiltinFixture,
                                       public ::testing::WithParamInterface<RunConfig> {};

using RemoteEndpointDataBuiltinExample = RemoteEndpointDataBuiltinFixture;

TEST_P(RemoteEndpointDataBuiltinModel, EveryRemoteEndpointIsShownOnceWithTheFieldsItWasCreatedWith)
{
    const RunConfig config = GetParam();
    engine.seed(config.seed);
    makeObserver();
    makePeer();
    std::vector<std::string> history;
    for (int step = 0; step < config.steps; ++step) {
        const unsigned pick = (unsigned)(draw() % 20);
        std::string op;
        std::string failure;
        if (pick < 6 || live.empty()) {
            op = "create writer";
            failure = createEndpoint(true);
        } else if (pick < 12) {
            op = "create reader";
            failure = createEndpoint(false);
        } else if (pick < 19) {
            const size_t at = (size_t)(draw() % (long)live.size());
            op = std::string("delete ") + (live[at].publisher != nullptr ? "writer " : "reader ") + live[at].key;
            LoopbackParticipant_deleteGroups(peer, live[at].publisher, live[at].subscriber);
            int t = 0;
            if (surelyMatches(live[at].expected, &t) && !matchedAs(t, live[at].key, false))
                failure = "the reader still matches the deleted publication " + live[at].key;
            live.erase(live.begin() + (long)at);
        } else {
            op = "re-create the peer";
            deletePeer();
            madeByPeer.clear();
            makePeer();
        }
        if (!live.empty() && op.rfind("create ", 0) == 0 && failure.empty()) {
            madeByPeer.push_back(live.back());
            op += " " + live.back().key + " " + live.back().expected.text();
        }
        history.push_back(std::to_string(step) + ": " + op);
        std::string found;
        bool settled = failure.empty() && KeyedOctets_eventually([&] {
                           found = mismatch();
                           return found.empty();
                       });
        if (settled && op.rfind("create writer", 0) == 0) {
            found = handleMismatch(live.back());
            settled = found.empty();
        }
        if (!settled) {
            std::string all;
            for (const std::string &line : history)
                all += "  " + line + "\n";
            FAIL() << "seed " << config.seed << " step " << step << ": " << (failure.empty() ? found : failure)
                   << "\nhistory:\n"
                   << all;
        }
    }
}

/*
 * A writer and a reader in groups of a presentation other than the default: the observer must be shown that
 * presentation, the one a remote reader matches against.
 */
TEST_F(RemoteEndpointDataBuiltinExample, TheGroupPresentationIsShown)
{
    engine.seed(7u);
    makeObserver();
    makePeer();
    withPresentation = true;
    for (bool writer : {true, false}) {
        do {
            ASSERT_EQ(createEndpoint(writer), "");
            madeByPeer.push_back(live.back());
            /* Only a presentation other than the default shows the fault. */
        } while (live.back().expected.scope == (int)DDS_INSTANCE_PRESENTATION_QOS && !live.back().expected.coherent &&
                 !live.back().expected.ordered && live.size() < 8);
    }
    std::string found;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        found = mismatch();
        return found.empty();
    })) << found;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RemoteEndpointDataBuiltinModel,
                         ::testing::Values(RunConfig{"seed1", 1u, 30}, RunConfig{"seed2", 2u, 30},
                                           RunConfig{"seed3", 3u, 30}),
                         [](const ::testing::TestParamInfo<RunConfig> &info) { return std::string(info.param.name); });

} // namespace remote_endpoint_data_model
