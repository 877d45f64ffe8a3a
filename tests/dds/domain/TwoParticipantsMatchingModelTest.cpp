/*
 * A seeded random run of writers and readers made and deleted on two participants of ours, made by the factory with
 * the default discovery over the lossy test transport (every datagram, the discovery traffic included, may be
 * dropped, sent twice or held back). The endpoints land on either participant, on one of three topics, in one of
 * three publishers or subscribers per participant with random partitions (names, patterns, the default partition
 * among others) and presentation, with random reliability, durability, ownership, deadline, liveliness, latency
 * budget and destination order. On the third topic the second participant knows the type under another name; the
 * participants announce no type descriptions, so that only the names tell the types apart.
 *
 * After each batch the run waits, bounded, until every endpoint's matched and incompatible-QoS statuses, as its own
 * listener heard them last, are the model's: current and total matched counts, incompatible total count and last
 * policy id. Pairs of one participant match like pairs across the wire. The model applies the rules of
 * PsServiceModelRules.h in the order matching asks its questions: the topic, the type, the partitions, then the
 * offered against the requested QoS; a pair refused before the QoS is not counted as incompatible.
 * Across the wire the renamed type does not match, and each side counts an inconsistent topic for every such pair.
 * Then every reliable writer writes one sample: every reliable reader matched with it at that moment takes it once
 * (a reader of a subscriber of group or highest-offered scope, with a writer below group scope, only when it was
 * matched with every sample the writer wrote before: see lateJoiner), and no reader ever takes a sample of a writer it
 * was not matched with (or, for a durable reader or one whose participant the sample went to, matched since), nor one
 * sample twice.
 * A batch only creates or only deletes endpoints, so that the count of matches a batch makes is certain; witness
 * endpoints that match everything of the other participant tell when an endpoint that went is forgotten there.
 * At the end all readers go, every writer's current count falls to 0, then the writers go.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Status.h"
#include "dds/qos/QosPolicyId.h"
#include "pres/psservice/PsServiceModelRules.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace two_participants_matching_model {

const char *const kMatchTopics[] = {"MatchModelA", "MatchModelB", "MatchModelRenamed"};
constexpr int kMatchTopicCount = 3;
constexpr int kRenamedTopic = 2;
const char *const kMatchType = "DDS::KeyedOctets";
const char *const kRenamedType = "Renamed::KeyedOctets";
constexpr int kMatchGroups = 3;
/* Per participant the random groups, then as many witness groups that mirror the other participant's. */
constexpr int kMatchAllGroups = 2 * kMatchGroups;
/* Far beyond what a batch takes on a loaded machine with this much loss. */
constexpr double kMatchBound = 30;

/* What an endpoint's own listener heard last: the statuses are cumulative, so the last call says it all. */
struct MatchHeard {
    std::mutex mutex;
    DDS_Long total = 0;
    DDS_Long current = 0;
    DDS_Long incompatible = 0;
    DDS_Long lastPolicy = 0;
};

void MatchHeard_onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *s)
{
    MatchHeard *heard = static_cast<MatchHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->total = s->total_count;
    heard->current = s->current_count;
}
void MatchHeard_onOfferedIncompatible(void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *s)
{
    MatchHeard *heard = static_cast<MatchHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->incompatible = s->total_count;
    heard->lastPolicy = s->last_policy_id;
}
void MatchHeard_onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *s)
{
    MatchHeard *heard = static_cast<MatchHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->total = s->total_count;
    heard->current = s->current_count;
}
void MatchHeard_onRequestedIncompatible(void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *s)
{
    MatchHeard *heard = static_cast<MatchHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->incompatible = s->total_count;
    heard->lastPolicy = s->last_policy_id;
}

void MatchHeard_onInconsistentTopic(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *s)
{
    MatchHeard *heard = static_cast<MatchHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->total = s->total_count;
}

/* Durations in whole seconds, -1 for infinite. */
QELNtpTime matchTime(int seconds)
{
    return seconds < 0 ? QELNtpTime{0x7FFFFFFF, 0xFFFFFFFFu} : QELNtpTime{seconds, 0u};
}
DDS_Duration_t matchDuration(int seconds)
{
    if (seconds < 0)
        return DDS_DURATION_INFINITE;
    return DDS_Duration_t{seconds, 0u};
}

/* Discovery and liveliness repaired at the pace of a test, not of the defaults' seconds. */
void TwoParticipantsMatchingModelQuick(DDS_DomainParticipantQos &qos)
{
    LossyParticipant_quickEndpointDiscovery(qos);
    qos.discovery_config.participant_liveliness_assert_period = {1, 0u};
    /*
     * No type descriptions, so that the renamed type is told apart by its name alone: announced, its description,
     * the same structure as the other's, would match it.
     */
    qos.resource_limits.type_object_max_serialized_length = 0;
}

struct MatchQos {
    bool reliable = false;
    int durability = 0; /* volatile or transient local */
    bool exclusive = false;
    int deadline = -1;
    int liveliness = 0;
    int lease = -1;
    int latency = 0;
    int order = 0;
};

struct MatchGroup {
    bool present = false; /* false: no partition named */
    std::vector<std::string> names;
    PRESPresentationQosPolicy presentation = {0, 0, 0};
    const char *text = nullptr; /* the partitions as made, comma separated */
    void *dds = nullptr;
};

struct MatchEndpoint {
    bool writer = false;
    bool witness = false;
    int participant = 0;
    int topic = 0;
    int group = 0;
    MatchQos qos;
    DDS_DataWriter *dataWriter = nullptr;
    DDS_DataReader *dataReader = nullptr;
    MatchHeard *heard = nullptr;
    std::set<int> matched;
    std::set<int> everMatched;
    DDS_Long total = 0;
    DDS_Long incompatible = 0;
    DDS_Long lastPolicy = 0;
    std::set<DDS_Long> lastIds;   /* the last policy ids this batch may have left; empty: lastPolicy */
    std::map<uint32_t, int> took; /* a reader's samples by number, with how often */
};

/* A sample a writer wrote, the readers matched with it then, and the participants those readers were on. */
struct MatchWritten {
    int writer = 0;
    std::set<int> matched;
    std::set<int> participants;
};

class TwoParticipantsMatchingModel : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        random.seed(GetParam());
        const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModel");
        ASSERT_GE(domain, 0);
        for (int p = 0; p < 2; ++p) {
            ASSERT_TRUE(
                sides[p].create(factory, domain, 100u * GetParam() + (uint32_t)p, TwoParticipantsMatchingModelQuick));
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(sides[p].participant, kMatchType), DDS_RETCODE_OK);
            const char *renamed = p == 1 ? kRenamedType : kMatchType;
            if (p == 1) {
                ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(sides[p].participant, renamed), DDS_RETCODE_OK);
            }
            for (int t = 0; t < kMatchTopicCount; ++t) {
                DDS_TopicListener listener = {&inconsistentHeard[p], MatchHeard_onInconsistentTopic};
                topics[p][t] = DDS_DomainParticipant_create_topic(
                    sides[p].participant, kMatchTopics[t], t == kRenamedTopic ? renamed : kMatchType,
                    &DDS_TOPIC_QOS_DEFAULT, t == kRenamedTopic ? &listener : nullptr,
                    t == kRenamedTopic ? DDS_INCONSISTENT_TOPIC_STATUS : 0);
                ASSERT_NE(topics[p][t], nullptr);
            }
            for (int g = 0; g < kMatchGroups; ++g) {
                makeGroup(p, g, true);
                makeGroup(p, g, false);
            }
        }
        makeWitnesses();
    }

    /*
     * An endpoint that goes is forgotten by the other participant some time after, and one that matched nothing
     * there shows no sign of it: on each participant, never deleted, for every group of the other one a group of
     * the same partitions and in it, on each topic of one type name, a writer and a reader of either ownership that
     * match whatever the other participant makes there. Their counts tell when an endpoint that went is forgotten.
     */
    void makeWitnesses()
    {
        for (int p = 0; p < 2; ++p) {
            for (int g = 0; g < kMatchGroups; ++g) {
                makeGroup(p, kMatchGroups + g, true, &subscribers[1 - p][g]);
                makeGroup(p, kMatchGroups + g, false, &publishers[1 - p][g]);
            }
        }
        for (int p = 0; p < 2; ++p) {
            for (int g = kMatchGroups; g < kMatchAllGroups; ++g) {
                for (int t = 0; t < kMatchTopicCount; ++t) {
                    if (t == kRenamedTopic)
                        continue;
                    for (bool exclusive : {false, true}) {
                        MatchEndpoint writer;
                        writer.writer = true;
                        writer.participant = p;
                        writer.topic = t;
                        writer.group = g;
                        writer.qos = {true, 1, exclusive, 1, 2, 1, 0, 1};
                        ASSERT_TRUE(create(true, &writer)) << trail();
                        MatchEndpoint reader;
                        reader.participant = p;
                        reader.topic = t;
                        reader.group = g;
                        reader.qos = {false, 0, exclusive, -1, 0, -1, 10, 0};
                        ASSERT_TRUE(create(false, &reader)) << trail();
                    }
                }
            }
        }
        settle();
    }
    void TearDown() override
    {
        for (int p = 0; p < 2; ++p) {
            if (sides[p].participant == nullptr)
                continue;
            for (int g = 0; g < kMatchAllGroups; ++g) {
                LoopbackParticipant_deleteGroups(sides[p].participant,
                                                 static_cast<DDS_Publisher *>(publishers[p][g].dds),
                                                 static_cast<DDS_Subscriber *>(subscribers[p][g].dds));
            }
            for (DDS_Topic *topic : topics[p]) {
                if (topic != nullptr)
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(sides[p].participant, topic), DDS_RETCODE_OK);
            }
        }
        for (LossyParticipant &side : sides)
            side.destroy(factory);
    }

    /* A group with random partitions and presentation; a subscriber may ask for the highest offered scope. */
    void makeGroup(int p, int g, bool publisher, const MatchGroup *mirrored = nullptr)
    {
        static const char *const kPartitions[] = {nullptr, "A", "B", "A,B", "B*", "*", "C?", "Cx", ",A", "A,", "[AB]"};
        MatchGroup &group = publisher ? publishers[p][g] : subscribers[p][g];
        const char *names = mirrored != nullptr
                                ? mirrored->text
                                : kPartitions[random() % (sizeof(kPartitions) / sizeof(kPartitions[0]))];
        group.text = names;
        group.present = names != nullptr;
        group.names.clear();
        if (names != nullptr) {
            std::string text = names;
            size_t start = 0;
            for (;;) {
                const size_t comma = text.find(',', start);
                group.names.push_back(
                    text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        if (mirrored != nullptr) {
            /* A witness publisher offers the most, a witness subscriber asks the least. */
            group.presentation = publisher ? PRESPresentationQosPolicy{2, 1, 1} : PRESPresentationQosPolicy{0, 0, 0};
        } else {
            group.presentation.access_scope = (int32_t)(random() % (publisher ? 3 : 4));
            group.presentation.coherent_access = random() % 3 == 0 ? 1 : 0;
            group.presentation.ordered_access = random() % 3 == 0 ? 1 : 0;
        }
        const DDS_PresentationQosPolicyAccessScopeKind scope =
            (DDS_PresentationQosPolicyAccessScopeKind)group.presentation.access_scope;
        if (publisher) {
            DDS_PublisherQos qos;
            DDS_PublisherQos_initialize(&qos);
            DDS_DomainParticipant_get_default_publisher_qos(sides[p].participant, &qos);
            DDS_StringSeq_from_delimited_string(&qos.partition.name, names != nullptr ? names : "", ',');
            qos.presentation.access_scope = scope;
            qos.presentation.coherent_access = (DDS_Boolean)group.presentation.coherent_access;
            qos.presentation.ordered_access = (DDS_Boolean)group.presentation.ordered_access;
            group.dds = DDS_DomainParticipant_create_publisher(sides[p].participant, &qos, nullptr, 0);
            DDS_PublisherQos_finalize(&qos);
        } else {
            DDS_SubscriberQos qos;
            DDS_SubscriberQos_initialize(&qos);
            DDS_DomainParticipant_get_default_subscriber_qos(sides[p].participant, &qos);
            DDS_StringSeq_from_delimited_string(&qos.partition.name, names != nullptr ? names : "", ',');
            qos.presentation.access_scope = scope;
            qos.presentation.coherent_access = (DDS_Boolean)group.presentation.coherent_access;
            qos.presentation.ordered_access = (DDS_Boolean)group.presentation.ordered_access;
            group.dds = DDS_DomainParticipant_create_subscriber(sides[p].participant, &qos, nullptr, 0);
            DDS_SubscriberQos_finalize(&qos);
        }
        ASSERT_NE(group.dds, nullptr);
        history.push_back(std::string(publisher ? "publisher " : "subscriber ") + std::to_string(p) + "." +
                          std::to_string(g) + " partitions '" + (names != nullptr ? names : "(none)") +
                          "' presentation " + std::to_string(group.presentation.access_scope) +
                          std::to_string(group.presentation.coherent_access) +
                          std::to_string(group.presentation.ordered_access));
    }

    MatchQos randomQos(bool writer)
    {
        static const int kDeadlines[] = {-1, 2, 4};
        static const int kLeases[] = {-1, 3, 6};
        static const int kLatencies[] = {0, 1, 2};
        MatchQos q;
        q.reliable = random() % 2 == 0;
        q.durability = (int)(random() % 2);
        q.exclusive = random() % 4 == 0;
        q.deadline = kDeadlines[random() % 3];
        q.liveliness = random() % 3 == 0 ? (int)(1 + random() % 2) : 0;
        q.lease = kLeases[random() % 3];
        q.latency = kLatencies[random() % (writer ? 2 : 3)];
        q.order = random() % 3 == 0 ? 1 : 0;
        return q;
    }

    static std::string qosText(const MatchQos &q)
    {
        std::ostringstream out;
        out << (q.reliable ? "reliable" : "best-effort") << (q.durability ? " transient-local" : " volatile")
            << (q.exclusive ? " exclusive" : " shared") << " deadline " << q.deadline << " liveliness " << q.liveliness
            << "/" << q.lease << " latency " << q.latency << " order " << q.order;
        return out.str();
    }

    PsModelQos ruleQos(const MatchEndpoint &e) const
    {
        const MatchGroup &group = e.writer ? publishers[e.participant][e.group] : subscribers[e.participant][e.group];
        PsModelQos q;
        q.reliable = e.qos.reliable ? 1 : 0;
        q.acknowledgmentKind = 0;
        q.ownershipKind = e.qos.exclusive ? 1 : 0;
        q.presentation = group.presentation;
        q.livelinessKind = e.qos.liveliness;
        q.lease = matchTime(e.qos.lease);
        q.durabilityKind = e.qos.durability;
        q.deadline = matchTime(e.qos.deadline);
        q.latencyBudget = matchTime(e.qos.latency);
        q.destinationOrderKind = e.qos.order;
        return q;
    }

    /*
     * The pair meets: nothing when the topic, the type or the partitions differ; otherwise incompatible on both
     * sides with the policies the pair fails, or matched on both.
     */
    void meet(int wid, int rid)
    {
        MatchEndpoint &w = endpoints[wid];
        MatchEndpoint &r = endpoints[rid];
        if (w.topic != r.topic)
            return;
        if (w.topic == kRenamedTopic && w.participant != r.participant && !kRenamedTypesMatch) {
            /* Each side counts the pair on its own endpoint's topic, refused before the partitions. */
            ++inconsistent[0];
            ++inconsistent[1];
            return;
        }
        const MatchGroup &pub = publishers[w.participant][w.group];
        const MatchGroup &sub = subscribers[r.participant][r.group];
        if (!psModelPartitionsMatch({pub.present, pub.names}, {sub.present, sub.names}, false, false))
            return;
        const std::vector<int32_t> failed = psModelFailures(ruleQos(w), ruleQos(r));
        if (!failed.empty()) {
            for (MatchEndpoint *e : {&w, &r}) {
                ++e->incompatible;
                e->lastIds.insert(failed.back());
            }
            return;
        }
        w.matched.insert(rid);
        w.everMatched.insert(rid);
        ++w.total;
        r.matched.insert(wid);
        r.everMatched.insert(wid);
        ++r.total;
    }

    bool create(bool writer, const MatchEndpoint *witness = nullptr)
    {
        const int id = nextId++;
        MatchEndpoint &e = endpoints[id];
        e.writer = writer;
        if (witness != nullptr) {
            e.witness = true;
            e.participant = witness->participant;
            e.topic = witness->topic;
            e.group = witness->group;
            e.qos = witness->qos;
        } else {
            e.participant = (int)(random() % 2);
            e.topic = (int)(random() % kMatchTopicCount);
            /* The renamed topic's endpoints stay: see deletable(). A few are enough. */
            if (e.topic == kRenamedTopic && renamedCount() >= 4)
                e.topic = (int)(random() % kRenamedTopic);
            e.group = (int)(random() % kMatchGroups);
            e.qos = randomQos(writer);
        }
        heards.emplace_back(new MatchHeard());
        e.heard = heards.back().get();
        if (writer) {
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            DDS_Publisher *publisher = static_cast<DDS_Publisher *>(publishers[e.participant][e.group].dds);
            DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, kMatchTopics[e.topic]);
            qos.reliability.kind = e.qos.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
            /* Also how long a deleted writer waits for its samples' acknowledgements. */
            qos.reliability.max_blocking_time = {0, 100000000u};
            qos.durability.kind = (DDS_DurabilityQosPolicyKind)e.qos.durability;
            qos.ownership.kind = e.qos.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
            qos.deadline.period = matchDuration(e.qos.deadline);
            qos.liveliness.kind = (DDS_LivelinessQosPolicyKind)e.qos.liveliness;
            qos.liveliness.lease_duration = matchDuration(e.qos.lease);
            qos.latency_budget.duration = matchDuration(e.qos.latency);
            qos.destination_order.kind = (DDS_DestinationOrderQosPolicyKind)e.qos.order;
            DDS_RtpsReliableWriterProtocol_t &protocol = qos.protocol.rtps_reliable_writer;
            protocol.heartbeat_period = {0, 50000000u};
            protocol.fast_heartbeat_period = {0, 20000000u};
            protocol.late_joiner_heartbeat_period = {0, 20000000u};
            protocol.max_nack_response_delay = {0, 5000000u};
            /* A reader stays active through the loss: what is measured is the repair, not the inactivity. */
            protocol.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
            DDS_DataWriterListener listener = {};
            listener.listener_data = e.heard;
            listener.on_publication_matched = MatchHeard_onPublicationMatched;
            listener.on_offered_incompatible_qos = MatchHeard_onOfferedIncompatible;
            e.dataWriter =
                DDS_Publisher_create_datawriter(publisher, topics[e.participant][e.topic], &qos, &listener,
                                                DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS);
            DDS_DataWriterQos_finalize(&qos);
        } else {
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            DDS_Subscriber *subscriber = static_cast<DDS_Subscriber *>(subscribers[e.participant][e.group].dds);
            DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, kMatchTopics[e.topic]);
            qos.reliability.kind = e.qos.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
            qos.durability.kind = (DDS_DurabilityQosPolicyKind)e.qos.durability;
            qos.ownership.kind = e.qos.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
            qos.deadline.period = matchDuration(e.qos.deadline);
            qos.liveliness.kind = (DDS_LivelinessQosPolicyKind)e.qos.liveliness;
            qos.liveliness.lease_duration = matchDuration(e.qos.lease);
            qos.latency_budget.duration = matchDuration(e.qos.latency);
            qos.destination_order.kind = (DDS_DestinationOrderQosPolicyKind)e.qos.order;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
            qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 5000000u};
            DDS_DataReaderListener listener = {};
            listener.listener_data = e.heard;
            listener.on_subscription_matched = MatchHeard_onSubscriptionMatched;
            listener.on_requested_incompatible_qos = MatchHeard_onRequestedIncompatible;
            e.dataReader = DDS_Subscriber_create_datareader(
                subscriber, &topics[e.participant][e.topic]->description, &qos, &listener,
                DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS);
            DDS_DataReaderQos_finalize(&qos);
        }
        history.push_back("step " + std::to_string(step) + ": " + (witness ? "witness " : "") +
                          (writer ? "writer " : "reader ") + std::to_string(id) + " on " +
                          std::to_string(e.participant) + "." + std::to_string(e.group) + " topic " +
                          std::to_string(e.topic) + " " + qosText(e.qos));
        if (e.dataWriter == nullptr && e.dataReader == nullptr)
            return false;
        for (auto &each : endpoints) {
            if (each.first != id && each.second.writer != writer)
                meet(writer ? id : each.first, writer ? each.first : id);
        }
        return true;
    }

    void remove(int id)
    {
        MatchEndpoint &e = endpoints[id];
        history.push_back("step " + std::to_string(step) + ": delete " + std::to_string(id));
        if (e.writer) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(
                          static_cast<DDS_Publisher *>(publishers[e.participant][e.group].dds), e.dataWriter),
                      DDS_RETCODE_OK);
        } else {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(
                          static_cast<DDS_Subscriber *>(subscribers[e.participant][e.group].dds), e.dataReader),
                      DDS_RETCODE_OK);
        }
        for (int peer : e.matched)
            endpoints[peer].matched.erase(id);
        endpoints.erase(id);
    }

    /* One take of everything each reader holds. */
    void takeAll()
    {
        for (auto &each : endpoints) {
            MatchEndpoint &e = each.second;
            if (e.writer)
                continue;
            std::vector<KeyedOctetsHeld> held;
            while (KeyedOctets_readOrTake(e.dataReader, true, &held)) {
            }
            for (const KeyedOctetsHeld &sample : held) {
                if (sample.info.valid_data)
                    ++e.took[sample.number];
            }
        }
    }

    /* Every endpoint's statuses as the model has them; what differs in `unsettled`. */
    bool settled()
    {
        for (int p = 0; p < 2; ++p) {
            std::lock_guard<std::mutex> hold(inconsistentHeard[p].mutex);
            /*
             * At least once per pair, and at most twice (see settle()).
             */
            if (inconsistentHeard[p].total < inconsistent[p]) {
                unsettled = "participant " + std::to_string(p) + " heard inconsistent topic " +
                            std::to_string(inconsistentHeard[p].total) + ", model " + std::to_string(inconsistent[p]);
                return false;
            }
        }
        for (auto &each : endpoints) {
            const MatchEndpoint &e = each.second;
            DDS_Long total, current, incompatible, lastPolicy;
            {
                std::lock_guard<std::mutex> hold(e.heard->mutex);
                total = e.heard->total;
                current = e.heard->current;
                incompatible = e.heard->incompatible;
                lastPolicy = e.heard->lastPolicy;
            }
            const bool lastOk = e.lastIds.empty() ? lastPolicy == e.lastPolicy : e.lastIds.count(lastPolicy) == 1;
            if (total != e.total || current != (DDS_Long)e.matched.size() || incompatible != e.incompatible ||
                !lastOk) {
                std::ostringstream out;
                out << (e.writer ? "writer " : "reader ") << each.first << ": heard total " << total << " current "
                    << current << " incompatible " << incompatible << " last " << lastPolicy << "; model total "
                    << e.total << " current " << e.matched.size() << " incompatible " << e.incompatible << " last ";
                if (e.lastIds.empty())
                    out << e.lastPolicy;
                for (DDS_Long id : e.lastIds)
                    out << id << "?";
                unsettled = out.str();
                return false;
            }
        }
        return true;
    }

    /* The last policy ids a batch left open are now those heard. */
    void fixLastPolicies()
    {
        for (auto &each : endpoints) {
            MatchEndpoint &e = each.second;
            if (!e.lastIds.empty()) {
                std::lock_guard<std::mutex> hold(e.heard->mutex);
                e.lastPolicy = e.heard->lastPolicy;
                e.lastIds.clear();
            }
        }
    }

    /*
     * A reader of a subscriber of group scope (or of the highest offered), with a writer of a publisher below group
     * scope, that was not matched with every earlier sample of the writer: its virtual writer queue waits, without
     * end by default, for the samples the reader joined too late to get, so it takes nothing more of that writer
     * (TwoParticipantsMatchingModelGroupScope). What it takes is still checked.
     */
    bool lateJoiner(int rid, uint32_t number) const
    {
        const MatchEndpoint &r = endpoints.at(rid);
        const MatchEndpoint &w = endpoints.at(written[number].writer);
        if (subscribers[r.participant][r.group].presentation.access_scope < 2 ||
            publishers[w.participant][w.group].presentation.access_scope == 2)
            return false;
        for (uint32_t earlier = 0; earlier < number; ++earlier) {
            if (written[earlier].writer == written[number].writer && written[earlier].matched.count(rid) == 0)
                return true;
        }
        return false;
    }

    /* Every reliable writer writes one sample; every reliable reader matched with it takes it. */
    void writeRound()
    {
        std::vector<uint32_t> fresh;
        for (auto &each : endpoints) {
            const MatchEndpoint &w = each.second;
            if (!w.writer || !w.qos.reliable || w.witness)
                continue;
            const uint32_t number = (uint32_t)written.size();
            std::set<int> participants;
            for (int rid : w.matched)
                participants.insert(endpoints[rid].participant);
            written.push_back({each.first, w.matched, participants});
            fresh.push_back(number);
            ASSERT_EQ(KeyedOctets_write(w.dataWriter, "n" + std::to_string(number), number), DDS_RETCODE_OK) << trail();
        }
        const auto arrived = [&]() {
            takeAll();
            for (uint32_t number : fresh) {
                for (int rid : written[number].matched) {
                    const MatchEndpoint &r = endpoints[rid];
                    if (r.qos.reliable && !lateJoiner(rid, number) && r.took.count(number) == 0) {
                        unsettled = "reader " + std::to_string(rid) + " lacks sample " + std::to_string(number) +
                                    " of writer " + std::to_string(written[number].writer);
                        return false;
                    }
                }
            }
            return true;
        };
        EXPECT_TRUE(KeyedOctets_eventually(arrived, kMatchBound)) << unsettled << "\n" << trail();
        for (auto &each : endpoints) {
            const MatchEndpoint &r = each.second;
            for (const auto &sample : r.took) {
                ASSERT_LT(sample.first, written.size()) << "reader " << each.first << " took a sample never written\n"
                                                        << trail();
                const MatchWritten &source = written[sample.first];
                const bool matchedThen = source.matched.count(each.first) == 1;
                const bool historical = r.qos.durability > 0 && r.everMatched.count(source.writer) == 1;
                /*
                 * A sample sent to the reader's participant for its other readers may come late (the wrapper holds
                 * datagrams back) and reach a reader matched with the writer since: volatile readers are not owed
                 * such samples, but nor are they kept from them.
                 */
                const bool cameLate =
                    source.participants.count(r.participant) == 1 && r.everMatched.count(source.writer) == 1;
                EXPECT_TRUE(matchedThen || historical || cameLate)
                    << "reader " << each.first << " took sample " << sample.first << " of writer " << source.writer
                    << ", never matched with it; matched then:" << idList(source.matched) << "\n"
                    << trail();
                EXPECT_EQ(sample.second, 1) << "reader " << each.first << " took sample " << sample.first
                                            << " of writer " << source.writer << " more than once\n"
                                            << trail();
            }
        }
    }

    static std::string idList(const std::set<int> &ids)
    {
        std::string text;
        for (int id : ids)
            text += " " + std::to_string(id);
        return text;
    }

    std::string trail() const
    {
        std::ostringstream out;
        out << "seed " << GetParam() << ", step " << step << "; history:\n";
        for (const std::string &line : history)
            out << "  " << line << "\n";
        return out.str();
    }

    /*
     * The endpoints a batch may delete: neither the witnesses nor those of the renamed topic, which nothing across
     * the wire matches, so that nothing would tell when the other participant forgot one (and a new endpoint there
     * may meet it until then, counting an inconsistent topic the model cannot foresee).
     */
    static bool deletable(const MatchEndpoint &e) { return !e.witness && e.topic != kRenamedTopic; }

    /* The writers or readers a batch may delete, or (all) every one. */
    std::vector<int> idsOf(bool writer, bool all = false) const
    {
        std::vector<int> ids;
        for (const auto &each : endpoints) {
            if (each.second.writer == writer && (all || deletable(each.second)))
                ids.push_back(each.first);
        }
        return ids;
    }

    int renamedCount() const
    {
        return (int)std::count_if(endpoints.begin(), endpoints.end(),
                                  [](const auto &each) { return each.second.topic == kRenamedTopic; });
    }

    /*
     * A refused pair leaves no match record, so both links that meet it count it: that of the remote endpoint's
     * discovery, and that of a local endpoint made before the first ran but linked after it.
     */
    void settle()
    {
        ASSERT_TRUE(KeyedOctets_eventually([&] { return settled(); }, kMatchBound))
            << "never settled: " << unsettled << "\n"
            << trail();
        fixLastPolicies();
        for (int p = 0; p < 2; ++p) {
            std::lock_guard<std::mutex> hold(inconsistentHeard[p].mutex);
            EXPECT_LE(inconsistentHeard[p].total, 2 * inconsistent[p])
                << "participant " << p << " inconsistent topic count\n"
                << trail();
        }
    }

    void run(int steps)
    {
        for (step = 0; step < steps && !HasFailure(); ++step) {
            const size_t made = idsOf(true).size() + idsOf(false).size();
            const bool deleting = made >= 12 || (made >= 4 && random() % 3 == 0);
            if (deleting) {
                const int count = 1 + (int)(random() % 2);
                for (int i = 0; i < count && idsOf(true).size() + idsOf(false).size() > 0; ++i) {
                    const bool writer = random() % 2 == 0;
                    std::vector<int> ids = idsOf(writer);
                    if (ids.empty())
                        ids = idsOf(!writer);
                    remove(ids[random() % ids.size()]);
                }
            } else {
                const int count = 1 + (int)(random() % 3);
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(create(random() % 2 == 0)) << trail();
            }
            settle();
            if (!HasFailure())
                writeRound();
        }
        if (HasFailure())
            return;
        /* The end: the readers go, and the writers are left matched with nothing. */
        for (int id : idsOf(false, true))
            remove(id);
        settle();
        for (const auto &each : endpoints)
            EXPECT_TRUE(each.second.matched.empty());
        for (int id : idsOf(true, true))
            remove(id);
        /* The run went through loss both ways, and its pairs matched, refused and delivered. */
        EXPECT_GT(sides[0].lossy->drops.load(), 0u);
        EXPECT_GT(sides[1].lossy->drops.load(), 0u);
    }

    /* Whether the renamed type on the second participant matches the first's: see the test's header. */
    static constexpr bool kRenamedTypesMatch = false;

    DDS_DomainParticipantFactory *factory = nullptr;
    LossyParticipant sides[2];
    DDS_Topic *topics[2][kMatchTopicCount] = {};
    MatchGroup publishers[2][kMatchAllGroups];
    MatchGroup subscribers[2][kMatchAllGroups];
    std::map<int, MatchEndpoint> endpoints;
    /* Kept until the participants are gone: a listener may still be called for a deleted endpoint's last match. */
    std::vector<std::unique_ptr<MatchHeard>> heards;
    std::vector<MatchWritten> written;
    /* The renamed topic's inconsistent-topic count on each participant: heard and the model's. */
    MatchHeard inconsistentHeard[2];
    DDS_Long inconsistent[2] = {};
    int nextId = 0;
    int step = 0;
    std::mt19937 random;
    std::vector<std::string> history;
    std::string unsettled;
};

TEST_P(TwoParticipantsMatchingModel, MatchesStatusesAndDeliveryFollowTheModel)
{
    run(120);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoParticipantsMatchingModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 94u));

} // namespace two_participants_matching_model
