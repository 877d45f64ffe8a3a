/*
 * A seeded random run of writers and readers of one topic made and deleted with random QoS (reliability,
 * durability, ownership, deadline, liveliness, and partitions through the publisher or subscriber they are made in),
 * random listeners and masks on the endpoint, its group and the participant, random enabled statuses on the
 * endpoints' status conditions, and bursts of writes to readers that hold two samples at most: after every settled
 * step each endpoint's statuses match a model of what the application must see. The model keeps, per endpoint,
 * publication or subscription matched, offered or requested incompatible QoS (with the last policy and the
 * per-policy counts), reliable reader activity or liveliness changed, sample rejected and sample lost, and checks
 * which listener took each change and what it was given, the status changes the endpoint reports, and its status
 * condition's trigger and active statuses.
 *
 * Run on one participant (its own writers and readers match each other) and on two participants of one domain that
 * discover each other over loopback (an endpoint lands on either).
 *
 * What the model keeps, and why it may surprise:
 * - the most specific listener whose mask has the status takes it; an endpoint or group that names the status in its
 *   mask without a listener keeps it from the outer ones, and then nobody takes it;
 * - for requested incompatible QoS a group that names the status without a listener keeps it even from a reader whose
 *   own listener asks for it;
 * - a listener call takes the change counts; a change nobody took stays pending, raises the status on the condition
 *   (when enabled there) and keeps accumulating;
 * - every change of a match reaches a listener at once; but liveliness changed and reliable reader activity changed
 *   count among the status changes only while a peer became active or inactive since the last call, not for a peer
 *   that went;
 * - a best-effort reader that rejects a sample for its limit loses it too, a loss without a reason;
 * - a handled status only wakes wait sets: the condition's trigger follows the changes nobody took;
 * - enabling statuses with the lock flag raises those of them that are pending and drops the pending ones it
 *   disables; without the flag the active statuses stay as they were.
 * The last handle of a status this step changed for several peers may name any of them, and the last policy of an
 * incompatible QoS any pair's last failed policy: the order in which peers are met is not the model's.
 * Left out: deadlines missed and liveliness lost (no lease or period expires within a run), data available, and the
 * liveliness a writer loses; matches always reach some listener, since they tell the run when discovery settled.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DataReaderForwarders.h"
#include "dds/domain/DomainParticipantForwarders.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/StatusMask.h"
#include "dds/qos/QosPolicyId.h"
#include "pres/common/Condition.h"
#include "pres/psservice/PsService.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace endpoint_status_model {

const char *const kModelTopic = "StatusModel";
const char *const kModelType = "DDS::KeyedOctets";
/* What a reader made to reject holds at most. */
constexpr int kModelLimit = 2;

constexpr DDS_StatusMask kWriterBits[] = {DDS_PUBLICATION_MATCHED_STATUS, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
                                          DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS};
constexpr DDS_StatusMask kReaderBits[] = {DDS_SUBSCRIPTION_MATCHED_STATUS, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
                                          DDS_LIVELINESS_CHANGED_STATUS, DDS_SAMPLE_REJECTED_STATUS,
                                          DDS_SAMPLE_LOST_STATUS};
constexpr DDS_StatusMask kWriterModelled =
    DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS | DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS;
constexpr DDS_StatusMask kReaderModelled = DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS |
                                           DDS_LIVELINESS_CHANGED_STATUS | DDS_SAMPLE_REJECTED_STATUS |
                                           DDS_SAMPLE_LOST_STATUS;
/* The incompatible-QoS entries in the order the statuses list them. */
constexpr DDS_Long kPolicyOrder[] = {DDS_RELIABILITY_QOS_POLICY_ID,  DDS_OWNERSHIP_QOS_POLICY_ID,
                                     DDS_PRESENTATION_QOS_POLICY_ID, DDS_LIVELINESS_QOS_POLICY_ID,
                                     DDS_DURABILITY_QOS_POLICY_ID,   DDS_DEADLINE_QOS_POLICY_ID};

enum Level { kEndpointLevel, kGroupLevel, kParticipantLevel, kNobody };
const char *const kLevelNames[] = {"endpoint", "group", "participant", "nobody"};

/*
 * One status as a listener saw it or as the model expects it. counts: matched {total, total change, current,
 * current change, peak}; incompatible QoS, sample rejected and lost {total, total change}; liveliness changed and
 * reader activity {alive, not alive, alive change, not alive change}.
 */
struct StatusValue {
    DDS_Long counts[5] = {};
    std::string handle;
    DDS_Long last = 0; /* last policy id or reason */
    std::vector<std::pair<DDS_Long, DDS_Long>> policies;

    std::string text() const
    {
        std::ostringstream out;
        out << "{";
        for (DDS_Long c : counts)
            out << c << " ";
        out << "handle " << handle.substr(0, 8) << ".." << (handle.size() > 8 ? handle.substr(handle.size() - 8) : "")
            << " last " << last << " policies";
        for (const auto &p : policies)
            out << " " << p.first << ":" << p.second;
        return out.str() + "}";
    }
};

/* The handle's octets, length and kind: a match's names the peer's GUID, 16 octets of kind 1. */
std::string handleOf(const DDS_InstanceHandle_t &handle)
{
    return KeyedOctets_handleText(handle) + "/" + std::to_string(handle.length) + "/" + std::to_string(handle.kind);
}

/* Everything the listeners heard, by entity and status: written on the participants' threads. */
struct Heard {
    int calls[3] = {};
    StatusValue last;
};
struct HeardBook {
    std::mutex mutex;
    std::map<std::pair<const void *, DDS_StatusMask>, Heard> heard;

    void record(int level, const void *entity, DDS_StatusMask bit, const StatusValue &value)
    {
        std::lock_guard<std::mutex> hold(mutex);
        Heard &each = heard[{entity, bit}];
        ++each.calls[level];
        each.last = value;
    }
    Heard get(const void *entity, DDS_StatusMask bit)
    {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = heard.find({entity, bit});
        return found == heard.end() ? Heard() : found->second;
    }
    /* A test's deleted participants took every thread that could still call: nothing of theirs is left to hear. */
    void clear()
    {
        std::lock_guard<std::mutex> hold(mutex);
        heard.clear();
    }
    void forget(const void *entity)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (auto it = heard.begin(); it != heard.end();)
            it = it->first.first == entity ? heard.erase(it) : std::next(it);
    }
};
HeardBook g_heard;

/* The listener data of every listener: its level. */
int g_levels[3] = {kEndpointLevel, kGroupLevel, kParticipantLevel};
int levelOf(void *data)
{
    return *static_cast<int *>(data);
}

StatusValue matchedValue(DDS_Long total, DDS_Long totalChange, DDS_Long current, DDS_Long currentChange, DDS_Long peak,
                         const DDS_InstanceHandle_t &handle)
{
    StatusValue v;
    v.counts[0] = total;
    v.counts[1] = totalChange;
    v.counts[2] = current;
    v.counts[3] = currentChange;
    v.counts[4] = peak;
    v.handle = handleOf(handle);
    return v;
}
StatusValue incompatibleValue(DDS_Long total, DDS_Long change, DDS_Long last, DDS_QosPolicyCountSeq *policies)
{
    StatusValue v;
    v.counts[0] = total;
    v.counts[1] = change;
    v.last = last;
    for (DDS_Long i = 0; i < DDS_QosPolicyCountSeq_get_length(policies); ++i) {
        const DDS_QosPolicyCount *p = DDS_QosPolicyCountSeq_get_reference(policies, i);
        v.policies.emplace_back(p->policy_id, p->count);
    }
    return v;
}
StatusValue activityValue(DDS_Long a, DDS_Long n, DDS_Long ac, DDS_Long nc, const DDS_InstanceHandle_t &handle)
{
    StatusValue v;
    v.counts[0] = a;
    v.counts[1] = n;
    v.counts[2] = ac;
    v.counts[3] = nc;
    v.handle = handleOf(handle);
    return v;
}

void heardPublicationMatched(void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s)
{
    g_heard.record(levelOf(data), w, DDS_PUBLICATION_MATCHED_STATUS,
                   matchedValue(s->total_count, s->total_count_change, s->current_count, s->current_count_change,
                                s->current_count_peak, s->last_subscription_handle));
}
void heardOfferedIncompatible(void *data, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *s)
{
    g_heard.record(levelOf(data), w, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
                   incompatibleValue(s->total_count, s->total_count_change, s->last_policy_id,
                                     const_cast<DDS_QosPolicyCountSeq *>(&s->policies)));
}
void heardReaderActivity(void *data, DDS_DataWriter *w, const DDS_ReliableReaderActivityChangedStatus *s)
{
    g_heard.record(levelOf(data), w, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS,
                   activityValue(s->active_count, s->inactive_count, s->active_count_change, s->inactive_count_change,
                                 s->last_instance_handle));
}
void heardSubscriptionMatched(void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s)
{
    g_heard.record(levelOf(data), r, DDS_SUBSCRIPTION_MATCHED_STATUS,
                   matchedValue(s->total_count, s->total_count_change, s->current_count, s->current_count_change,
                                s->current_count_peak, s->last_publication_handle));
}
void heardRequestedIncompatible(void *data, DDS_DataReader *r, const DDS_RequestedIncompatibleQosStatus *s)
{
    g_heard.record(levelOf(data), r, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
                   incompatibleValue(s->total_count, s->total_count_change, s->last_policy_id,
                                     const_cast<DDS_QosPolicyCountSeq *>(&s->policies)));
}
void heardLivelinessChanged(void *data, DDS_DataReader *r, const DDS_LivelinessChangedStatus *s)
{
    g_heard.record(levelOf(data), r, DDS_LIVELINESS_CHANGED_STATUS,
                   activityValue(s->alive_count, s->not_alive_count, s->alive_count_change, s->not_alive_count_change,
                                 s->last_publication_handle));
}
void heardSampleRejected(void *data, DDS_DataReader *r, const DDS_SampleRejectedStatus *s)
{
    StatusValue v;
    v.counts[0] = s->total_count;
    v.counts[1] = s->total_count_change;
    v.last = s->last_reason;
    v.handle = handleOf(s->last_instance_handle);
    g_heard.record(levelOf(data), r, DDS_SAMPLE_REJECTED_STATUS, v);
}
void heardSampleLost(void *data, DDS_DataReader *r, const DDS_SampleLostStatus *s)
{
    StatusValue v;
    v.counts[0] = s->total_count;
    v.counts[1] = s->total_count_change;
    v.last = s->last_reason;
    g_heard.record(levelOf(data), r, DDS_SAMPLE_LOST_STATUS, v);
}

DDS_DataWriterListener writerListener(int level)
{
    DDS_DataWriterListener l;
    memset(&l, 0, sizeof(l));
    l.listener_data = &g_levels[level];
    l.on_publication_matched = heardPublicationMatched;
    l.on_offered_incompatible_qos = heardOfferedIncompatible;
    l.on_reliable_reader_activity_changed = heardReaderActivity;
    return l;
}
DDS_DataReaderListener readerListener(int level)
{
    DDS_DataReaderListener l;
    memset(&l, 0, sizeof(l));
    l.listener_data = &g_levels[level];
    l.on_subscription_matched = heardSubscriptionMatched;
    l.on_requested_incompatible_qos = heardRequestedIncompatible;
    l.on_liveliness_changed = heardLivelinessChanged;
    l.on_sample_rejected = heardSampleRejected;
    l.on_sample_lost = heardSampleLost;
    return l;
}

/* A listener choice: present or not, and its mask. */
struct ListenerChoice {
    bool present = false;
    DDS_StatusMask mask = 0;
};

/* An infinite duration is the longest: -1 seconds stands for it here. */
bool longerThan(int a, int b)
{
    if (a == b)
        return false;
    if (a < 0)
        return true;
    if (b < 0)
        return false;
    return a > b;
}
DDS_Duration_t durationOf(int seconds)
{
    return seconds < 0 ? DDS_Duration_t{0x7FFFFFFF, 0xFFFFFFFFu} : DDS_Duration_t{seconds, 0u};
}

struct EndpointQos {
    bool reliable = false;
    int durability = 0; /* 0 volatile, 1 transient local */
    bool exclusive = false;
    int deadline = -1;
    int liveliness = 0; /* 0 automatic, 1 manual by participant */
    int lease = -1;
    bool limited = false; /* a best-effort reader keeping all, holding kModelLimit samples at most */
};

/* What the model keeps of one status of one endpoint. */
struct ModelStatus {
    StatusValue value;
    DDS_Long became[2] = {};       /* became active, became inactive: what makes an activity status due */
    std::set<std::string> handles; /* the last handles this step may have left */
    std::set<DDS_Long> lastIds;    /* the last policy ids this step may have left */
    int calls[3] = {};
    bool heardThisStep = false;
    StatusValue lastCall;
};

struct ModelEndpoint {
    bool writer = false;
    int participant = 0;
    int group = 0;
    EndpointQos qos;
    ListenerChoice listener;
    DDS_StatusMask enabled = 0xFFFFFFFFu;
    DDS_StatusMask active = 0;
    std::map<DDS_StatusMask, ModelStatus> statuses;
    std::set<int> matched; /* peer ids */
    int held = 0;
    bool witness = false; /* made first, never deleted */
    DDS_Entity *entity = nullptr;
    void *dds = nullptr; /* the writer or reader */
    std::string handle;
};

struct ModelGroup {
    std::vector<std::string> partitions;
    ListenerChoice listener;
    void *dds = nullptr;
};

bool isMatched(DDS_StatusMask bit)
{
    return bit == DDS_PUBLICATION_MATCHED_STATUS || bit == DDS_SUBSCRIPTION_MATCHED_STATUS;
}
bool isActivity(DDS_StatusMask bit)
{
    return bit == DDS_LIVELINESS_CHANGED_STATUS || bit == DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS;
}

bool isDue(DDS_StatusMask bit, const ModelStatus &s)
{
    if (isMatched(bit))
        return s.value.counts[1] != 0 || s.value.counts[3] != 0;
    if (isActivity(bit))
        return s.became[0] != 0 || s.became[1] != 0;
    return s.value.counts[1] != 0;
}
void clearChanges(DDS_StatusMask bit, ModelStatus *s)
{
    if (isMatched(bit)) {
        s->value.counts[1] = 0;
        s->value.counts[3] = 0;
    } else if (isActivity(bit)) {
        s->value.counts[2] = 0;
        s->value.counts[3] = 0;
        s->became[0] = s->became[1] = 0;
    } else {
        s->value.counts[1] = 0;
    }
}

using StatusModelParam = std::tuple<int, unsigned>; /* participants, seed */

class EndpointStatusModel : public ::testing::TestWithParam<StatusModelParam> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        /*
         * An unmatch a deleted group's endpoints delivered from another thread after the last test forgot them would
         * otherwise be counted for a new endpoint made at a freed one's address.
         */
        g_heard.clear();
        participantCount = std::get<0>(GetParam());
        random.seed(std::get<1>(GetParam()));
        domain = TestDomain_for("EndpointStatusModel");
        ASSERT_GE(domain, 0);
        for (int p = 0; p < participantCount; ++p) {
            /* The participant always takes the matches nobody nearer takes: they tell when discovery settled. */
            participantListener[p].mask = DDS_PUBLICATION_MATCHED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS |
                                          randomMask(kWriterModelled | kReaderModelled);
            participantListener[p].present = true;
            DDS_DomainParticipantListener listener;
            memset(&listener, 0, sizeof(listener));
            listener.as_publisherlistener.as_datawriterlistener = writerListener(kParticipantLevel);
            listener.as_subscriberlistener.as_datareaderlistener = readerListener(kParticipantLevel);
            DDS_DomainParticipantQos qos;
            if (participantCount == 1)
                LoopbackParticipant_initializeQos(factory, {}, &qos);
            else
                LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
            participants[p] = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, &listener,
                                                                              participantListener[p].mask);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participants[p], nullptr);
            history.push_back("participant " + std::to_string(p) + " mask " + hex(participantListener[p].mask));
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[p], kModelType), DDS_RETCODE_OK);
            topics[p] = DDS_DomainParticipant_create_topic(participants[p], kModelTopic, kModelType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[p], nullptr);
            for (int g = 0; g < 2; ++g) {
                makeGroup(p, g, true);
                makeGroup(p, g, false);
            }
        }
        if (participantCount == 2)
            makeWitnesses();
    }

    /*
     * An endpoint that goes is forgotten by the other participant some time after: on each participant, never
     * deleted, a reader of either ownership for each publisher of the other participant and a writer of either
     * ownership for each subscriber, matching whatever is made there; its unmatch tells when the other participant
     * forgot an endpoint that went, before a new one could meet it.
     */
    void makeWitnesses()
    {
        for (int p = 0; p < 2; ++p) {
            for (int g = 0; g < 2; ++g) {
                makeGroup(p, 2 + g, true, &subscribers[1 - p][g]);
                makeGroup(p, 2 + g, false, &publishers[1 - p][g]);
            }
        }
        for (int p = 0; p < 2; ++p) {
            for (int g = 2; g < 4; ++g) {
                for (bool exclusive : {false, true}) {
                    ModelEndpoint writer;
                    writer.writer = true;
                    writer.participant = p;
                    writer.group = g;
                    writer.qos = {true, 1, exclusive, 50, 1, 50, false};
                    ASSERT_TRUE(create(true, &writer)) << trail();
                    ModelEndpoint reader;
                    reader.participant = p;
                    reader.group = g;
                    reader.qos = {false, 0, exclusive, -1, 0, -1, false};
                    ASSERT_TRUE(create(false, &reader)) << trail();
                }
            }
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] { return settled(); })) << "never settled: " << unsettled << "\n"
                                                                       << trail();
        compare();
    }
    void TearDown() override
    {
        for (int p = 0; p < participantCount; ++p) {
            for (int g = 0; g < 4; ++g) {
                LoopbackParticipant_deleteGroups(participants[p], static_cast<DDS_Publisher *>(publishers[p][g].dds),
                                                 static_cast<DDS_Subscriber *>(subscribers[p][g].dds));
            }
        }
        for (auto &each : endpoints)
            g_heard.forget(each.second.dds);
        for (int p = 0; p < participantCount; ++p) {
            if (topics[p] != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topics[p]), DDS_RETCODE_OK);
            if (participants[p] != nullptr)
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
        }
    }

    DDS_StatusMask randomMask(DDS_StatusMask among)
    {
        DDS_StatusMask mask = 0;
        for (DDS_StatusMask bit = 1; bit != 0; bit <<= 1) {
            if ((among & bit) != 0 && random() % 2 == 0)
                mask |= bit;
        }
        return mask;
    }
    /* Present or not, with a random mask; a mask without a listener never names the match (see SetUp). */
    ListenerChoice randomListener(DDS_StatusMask among)
    {
        ListenerChoice choice;
        choice.present = random() % 3 != 0;
        choice.mask = random() % 4 == 0 ? 0 : randomMask(among);
        if (!choice.present)
            choice.mask &= ~(DDS_PUBLICATION_MATCHED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
        return choice;
    }

    /* A group with random partitions and listener, or without listener in the partitions of the mirrored one. */
    void makeGroup(int p, int g, bool publisher, const ModelGroup *mirrored = nullptr)
    {
        static const std::vector<std::vector<std::string>> kPartitions = {{}, {"A"}, {"A", "B"}, {"B"}};
        ModelGroup &group = publisher ? publishers[p][g] : subscribers[p][g];
        if (mirrored != nullptr) {
            group.partitions = mirrored->partitions;
        } else {
            group.partitions = kPartitions[random() % kPartitions.size()];
            group.listener = randomListener(publisher ? kWriterModelled : kReaderModelled);
        }
        std::string names;
        for (const std::string &name : group.partitions)
            names += (names.empty() ? "" : ",") + name;
        if (publisher) {
            DDS_PublisherQos qos;
            DDS_PublisherQos_initialize(&qos);
            DDS_DomainParticipant_get_default_publisher_qos(participants[p], &qos);
            DDS_StringSeq_from_delimited_string(&qos.partition.name, names.c_str(), ',');
            DDS_PublisherListener listener = {writerListener(kGroupLevel)};
            group.dds = DDS_DomainParticipant_create_publisher(
                participants[p], &qos, group.listener.present ? &listener : nullptr, group.listener.mask);
            DDS_PublisherQos_finalize(&qos);
        } else {
            DDS_SubscriberQos qos;
            DDS_SubscriberQos_initialize(&qos);
            DDS_DomainParticipant_get_default_subscriber_qos(participants[p], &qos);
            DDS_StringSeq_from_delimited_string(&qos.partition.name, names.c_str(), ',');
            DDS_SubscriberListener listener;
            memset(&listener, 0, sizeof(listener));
            listener.as_datareaderlistener = readerListener(kGroupLevel);
            group.dds = DDS_DomainParticipant_create_subscriber(
                participants[p], &qos, group.listener.present ? &listener : nullptr, group.listener.mask);
            DDS_SubscriberQos_finalize(&qos);
        }
        ASSERT_NE(group.dds, nullptr);
        history.push_back(std::string(publisher ? "publisher " : "subscriber ") + std::to_string(p) + "." +
                          std::to_string(g) + " partitions '" + names + "' listener " +
                          (group.listener.present ? "yes" : "no") + " mask " + hex(group.listener.mask));
    }

    static std::string hex(DDS_StatusMask mask)
    {
        std::ostringstream out;
        out << std::hex << mask;
        return out.str();
    }

    /* Who takes the status of the endpoint: the most specific listener whose mask has it. */
    Level route(const ModelEndpoint &e, DDS_StatusMask bit) const
    {
        const ModelGroup &group = e.writer ? publishers[e.participant][e.group] : subscribers[e.participant][e.group];
        const ListenerChoice &service = participantListener[e.participant];
        const bool endpointAsks = (e.listener.mask & bit) != 0;
        const bool groupAsks = (group.listener.mask & bit) != 0;
        if (bit == DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS) {
            if ((endpointAsks && !e.listener.present) || (groupAsks && !group.listener.present))
                return kNobody;
        }
        if (endpointAsks)
            return e.listener.present ? kEndpointLevel : kNobody;
        if (groupAsks)
            return group.listener.present ? kGroupLevel : kNobody;
        return (service.mask & bit) != 0 && service.present ? kParticipantLevel : kNobody;
    }

    /* A change of the status reaches the application at once by the delivery rule, due or not. */
    void deliver(ModelEndpoint *e, DDS_StatusMask bit)
    {
        ModelStatus &s = e->statuses[bit];
        const Level level = route(*e, bit);
        if (level != kNobody) {
            ++s.calls[level];
            s.lastCall = s.value;
            s.heardThisStep = true;
            clearChanges(bit, &s);
        } else if ((e->enabled & bit) != 0) {
            e->active |= bit;
        }
    }

    /* What the endpoint's status changes report: the changes nobody took. */
    DDS_StatusMask reported(const ModelEndpoint &e) const { return pending(e); }

    DDS_StatusMask pending(const ModelEndpoint &e) const
    {
        DDS_StatusMask mask = 0;
        for (const auto &each : e.statuses) {
            if (isDue(each.first, each.second))
                mask |= each.first;
        }
        return mask;
    }

    bool partitionsMatch(const ModelEndpoint &w, const ModelEndpoint &r) const
    {
        std::vector<std::string> a = publishers[w.participant][w.group].partitions;
        std::vector<std::string> b = subscribers[r.participant][r.group].partitions;
        if (a.empty())
            a.push_back("");
        if (b.empty())
            b.push_back("");
        for (const std::string &x : a) {
            if (std::find(b.begin(), b.end(), x) != b.end())
                return true;
        }
        return false;
    }
    /* The policies the pair fails, in the order they are checked. */
    static std::vector<DDS_Long> failedPolicies(const EndpointQos &w, const EndpointQos &r)
    {
        std::vector<DDS_Long> failed;
        if (!w.reliable && r.reliable)
            failed.push_back(DDS_RELIABILITY_QOS_POLICY_ID);
        if (w.exclusive != r.exclusive)
            failed.push_back(DDS_OWNERSHIP_QOS_POLICY_ID);
        if (w.liveliness < r.liveliness || longerThan(w.lease, r.lease))
            failed.push_back(DDS_LIVELINESS_QOS_POLICY_ID);
        if (w.durability < r.durability)
            failed.push_back(DDS_DURABILITY_QOS_POLICY_ID);
        if (longerThan(w.deadline, r.deadline))
            failed.push_back(DDS_DEADLINE_QOS_POLICY_ID);
        return failed;
    }

    void incompatible(ModelEndpoint *e, DDS_StatusMask bit, const std::vector<DDS_Long> &failed)
    {
        ModelStatus &s = e->statuses[bit];
        std::map<DDS_Long, DDS_Long> counts;
        for (const auto &p : s.value.policies)
            counts[p.first] = p.second;
        for (DDS_Long id : failed)
            ++counts[id];
        s.value.policies.clear();
        for (DDS_Long id : kPolicyOrder) {
            if (counts[id] > 0)
                s.value.policies.emplace_back(id, counts[id]);
        }
        s.value.last = failed.back();
        s.lastIds.insert(failed.back());
        ++s.value.counts[0];
        ++s.value.counts[1];
        deliver(e, bit);
    }
    void matchedChange(ModelEndpoint *e, DDS_StatusMask bit, int delta, const std::string &peer)
    {
        ModelStatus &s = e->statuses[bit];
        if (delta > 0) {
            ++s.value.counts[0];
            ++s.value.counts[1];
        }
        s.value.counts[2] += delta;
        s.value.counts[3] += delta;
        s.value.counts[4] = std::max(s.value.counts[4], s.value.counts[2]);
        s.value.handle = peer;
        s.handles.insert(peer);
        deliver(e, bit);
    }
    void activityChange(ModelEndpoint *e, DDS_StatusMask bit, int delta, const std::string &peer)
    {
        ModelStatus &s = e->statuses[bit];
        s.value.counts[0] += delta;
        s.value.counts[2] += delta;
        if (delta > 0)
            ++s.became[0];
        s.value.handle = peer;
        s.handles.insert(peer);
        deliver(e, bit);
    }

    /* The pair meets: matched, or incompatible on both sides, or (other partitions) nothing. */
    void meet(ModelEndpoint *w, int wid, ModelEndpoint *r, int rid)
    {
        if (!partitionsMatch(*w, *r))
            return;
        const std::vector<DDS_Long> failed = failedPolicies(w->qos, r->qos);
        if (!failed.empty()) {
            incompatible(w, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, failed);
            incompatible(r, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, failed);
            return;
        }
        w->matched.insert(rid);
        r->matched.insert(wid);
        matchedChange(w, DDS_PUBLICATION_MATCHED_STATUS, 1, r->handle);
        if (w->qos.reliable && r->qos.reliable)
            activityChange(w, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, 1, r->handle);
        matchedChange(r, DDS_SUBSCRIPTION_MATCHED_STATUS, 1, w->handle);
        activityChange(r, DDS_LIVELINESS_CHANGED_STATUS, 1, w->handle);
    }

    EndpointQos randomQos(bool writer)
    {
        EndpointQos q;
        q.reliable = random() % 2 == 0;
        q.durability = (int)(random() % 2);
        q.exclusive = random() % 4 == 0;
        static const int kWriterDeadlines[] = {-1, 100};
        static const int kReaderDeadlines[] = {-1, 200, 50};
        static const int kWriterLeases[] = {-1, 100};
        static const int kReaderLeases[] = {-1, 200, 50};
        if (writer) {
            q.deadline = kWriterDeadlines[random() % 2];
            q.lease = kWriterLeases[random() % 2];
        } else {
            q.deadline = kReaderDeadlines[random() % 3];
            q.liveliness = random() % 4 == 0 ? 1 : 0;
            q.lease = kReaderLeases[random() % 3];
            if (!q.reliable && random() % 2 == 0) {
                q.limited = true;
                q.durability = 0;
            }
        }
        return q;
    }

    std::string qosText(const EndpointQos &q) const
    {
        std::ostringstream out;
        out << (q.reliable ? "reliable" : "best-effort") << (q.durability ? " transient-local" : " volatile")
            << (q.exclusive ? " exclusive" : " shared") << " deadline " << q.deadline << " liveliness " << q.liveliness
            << "/" << q.lease << (q.limited ? " limited" : "");
        return out.str();
    }

    /* A new endpoint with random QoS, group, listener and enabled statuses; it meets every peer of the other kind. */
    bool create(bool writer, const ModelEndpoint *witness = nullptr)
    {
        ModelEndpoint e;
        e.writer = writer;
        DDS_StatusMask enabled = 0;
        if (witness != nullptr) {
            e.participant = witness->participant;
            e.group = witness->group;
            e.qos = witness->qos;
            e.witness = true;
        } else {
            e.participant = (int)(random() % participantCount);
            e.group = (int)(random() % 2);
            e.qos = randomQos(writer);
            e.listener = randomListener(writer ? kWriterModelled : kReaderModelled);
            enabled = randomMask(writer ? kWriterModelled : kReaderModelled);
        }
        for (DDS_StatusMask bit : writer ? std::vector<DDS_StatusMask>(std::begin(kWriterBits), std::end(kWriterBits))
                                         : std::vector<DDS_StatusMask>(std::begin(kReaderBits), std::end(kReaderBits)))
            e.statuses[bit];
        const EndpointQos &q = e.qos;
        if (writer) {
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            DDS_Publisher *publisher = static_cast<DDS_Publisher *>(publishers[e.participant][e.group].dds);
            DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, kModelTopic);
            qos.reliability.kind = q.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
            qos.durability.kind = q.durability ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
            qos.ownership.kind = q.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
            qos.deadline.period = durationOf(q.deadline);
            qos.liveliness.kind =
                q.liveliness ? DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS : DDS_AUTOMATIC_LIVELINESS_QOS;
            qos.liveliness.lease_duration = durationOf(q.lease);
            DDS_DataWriterListener listener = writerListener(kEndpointLevel);
            DDS_DataWriter *made = DDS_Publisher_create_datawriter(
                publisher, topics[e.participant], &qos, e.listener.present ? &listener : nullptr, e.listener.mask);
            DDS_DataWriterQos_finalize(&qos);
            if (made == nullptr)
                return false;
            e.dds = made;
            e.entity = &made->entity;
        } else {
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            DDS_Subscriber *subscriber = static_cast<DDS_Subscriber *>(subscribers[e.participant][e.group].dds);
            DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, kModelTopic);
            qos.reliability.kind = q.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
            qos.durability.kind = q.durability ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
            qos.ownership.kind = q.exclusive ? DDS_EXCLUSIVE_OWNERSHIP_QOS : DDS_SHARED_OWNERSHIP_QOS;
            qos.deadline.period = durationOf(q.deadline);
            qos.liveliness.kind =
                q.liveliness ? DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS : DDS_AUTOMATIC_LIVELINESS_QOS;
            qos.liveliness.lease_duration = durationOf(q.lease);
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            if (q.limited) {
                qos.resource_limits.max_samples = kModelLimit;
                qos.resource_limits.initial_samples = kModelLimit;
            }
            DDS_DataReaderListener listener = readerListener(kEndpointLevel);
            DDS_DataReader *made =
                DDS_Subscriber_create_datareader(subscriber, &topics[e.participant]->description, &qos,
                                                 e.listener.present ? &listener : nullptr, e.listener.mask);
            DDS_DataReaderQos_finalize(&qos);
            if (made == nullptr)
                return false;
            e.dds = made;
            e.entity = &made->entity;
        }
        e.handle = handleOf(DDS_Entity_get_instance_handle(e.entity));
        const int id = nextId++;
        history.push_back(std::string(writer ? "create writer " : "create reader ") + std::to_string(id) +
                          (e.witness ? " (witness)" : "") + " in " + std::to_string(e.participant) + "." +
                          std::to_string(e.group) + " " + qosText(q) + " listener " +
                          (e.listener.present ? "yes" : "no") + " mask " + hex(e.listener.mask) + " enabled " +
                          hex(enabled));
        /* Whatever it raised before its statuses were narrowed and is pending is dropped. */
        EXPECT_EQ(DDS_StatusCondition_set_enabled_statuses(&e.entity->status_condition, enabled, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
        endpoints[id] = e;
        ModelEndpoint &made = endpoints[id];
        for (auto &each : endpoints) {
            if (each.first == id || each.second.writer == writer)
                continue;
            if (writer)
                meet(&made, id, &each.second, each.first);
            else
                meet(&each.second, each.first, &made, id);
        }
        /* The narrowing came before or after every raise above: either way only the enabled pending ones count. */
        made.active = 0;
        for (const auto &each : made.statuses) {
            if (!isDue(each.first, each.second) || route(made, each.first) != kNobody)
                continue;
            if ((enabled & each.first) != 0)
                made.active |= each.first;
        }
        made.enabled = enabled;
        return true;
    }

    void remove(int id)
    {
        ModelEndpoint gone = endpoints[id];
        history.push_back(std::string(gone.writer ? "delete writer " : "delete reader ") + std::to_string(id));
        if (gone.writer) {
            DDS_DataWriter *w = static_cast<DDS_DataWriter *>(gone.dds);
            EXPECT_EQ(DDS_Publisher_delete_datawriter(DDS_DataWriter_get_publisher(w), w), DDS_RETCODE_OK);
        } else {
            DDS_DataReader *r = static_cast<DDS_DataReader *>(gone.dds);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(DDS_DataReader_get_subscriber(r), r), DDS_RETCODE_OK);
        }
        g_heard.forget(gone.dds);
        endpoints.erase(id);
        for (int peer : gone.matched) {
            ModelEndpoint &p = endpoints[peer];
            p.matched.erase(id);
            if (gone.writer) {
                matchedChange(&p, DDS_SUBSCRIPTION_MATCHED_STATUS, -1, gone.handle);
                activityChange(&p, DDS_LIVELINESS_CHANGED_STATUS, -1, gone.handle);
            } else {
                matchedChange(&p, DDS_PUBLICATION_MATCHED_STATUS, -1, gone.handle);
                if (p.qos.reliable && gone.qos.reliable)
                    activityChange(&p, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, -1, gone.handle);
            }
        }
    }

    /* A writer writes a few samples of a key of its own; each reader that holds its limit rejects what comes. */
    void burst(int id)
    {
        ModelEndpoint &w = endpoints[id];
        DDS_DataWriter *writer = static_cast<DDS_DataWriter *>(w.dds);
        const std::string key = "k" + std::to_string(nextKey++);
        const std::string instance = handleOf(KeyedOctets_register(writer, key));
        const int count = 1 + (int)(random() % 3);
        history.push_back("writer " + std::to_string(id) + " writes " + std::to_string(count) + " on " + key);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(KeyedOctets_write(writer, key, (uint32_t)i), DDS_RETCODE_OK);
        for (int peer : w.matched) {
            ModelEndpoint &r = endpoints[peer];
            if (!r.qos.limited)
                continue;
            for (int i = 0; i < count; ++i) {
                if (r.held < kModelLimit) {
                    ++r.held;
                    continue;
                }
                ModelStatus &s = r.statuses[DDS_SAMPLE_REJECTED_STATUS];
                ++s.value.counts[0];
                ++s.value.counts[1];
                s.value.last = 2; /* by the samples limit */
                s.value.handle = instance;
                s.handles.insert(instance);
                deliver(&r, DDS_SAMPLE_REJECTED_STATUS);
                /* A best-effort reader cannot have it again: what it rejects is lost too. */
                ModelStatus &l = r.statuses[DDS_SAMPLE_LOST_STATUS];
                ++l.value.counts[0];
                ++l.value.counts[1];
                l.value.last = 0; /* the refusal's loss carries no reason */
                deliver(&r, DDS_SAMPLE_LOST_STATUS);
            }
        }
    }

    /* New enabled statuses: with the lock the pending ones are raised or dropped; without, the active stay. */
    void enable(int id)
    {
        ModelEndpoint &e = endpoints[id];
        const DDS_StatusMask mask = randomMask(e.writer ? kWriterModelled : kReaderModelled);
        const bool lock = random() % 3 != 0;
        history.push_back("endpoint " + std::to_string(id) + " enables " + hex(mask) + (lock ? " locked" : ""));
        EXPECT_EQ(DDS_StatusCondition_set_enabled_statuses(&e.entity->status_condition, mask,
                                                           lock ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        /* Only what the status changes report is raised or dropped. */
        const DDS_StatusMask raised = lock ? reported(e) : 0;
        e.active &= ~(raised & e.enabled & ~mask);
        e.active |= raised & mask & ~e.enabled;
        e.enabled = mask;
    }

    static PRESStatusCondition *conditionOf(const ModelEndpoint &e)
    {
        return reinterpret_cast<PRESStatusCondition *>(e.entity->status_condition.parent.presentation_condition);
    }

    static int heldBy(const ModelEndpoint &r)
    {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_readOrTake(static_cast<DDS_DataReader *>(r.dds), false, &held);
        /* A writer that goes leaves a change without data on its instances: not a sample the limit counts. */
        return (int)std::count_if(held.begin(), held.end(),
                                  [](const KeyedOctetsHeld &each) { return each.info.valid_data != 0; });
    }

    /* Everything the step set off has reached its listeners, its conditions and the readers' caches. */
    bool settled()
    {
        for (auto &each : endpoints) {
            ModelEndpoint &e = each.second;
            const DDS_StatusMask changes = DDS_Entity_get_status_changes(e.entity);
            for (auto &status : e.statuses) {
                const Heard heard = g_heard.get(e.dds, status.first);
                for (int level = 0; level < 3; ++level) {
                    if (heard.calls[level] < status.second.calls[level]) {
                        unsettled = "endpoint " + std::to_string(each.first) + " status " + hex(status.first) +
                                    " calls of the " + kLevelNames[level] + " listener " +
                                    std::to_string(heard.calls[level]) + " of " +
                                    std::to_string(status.second.calls[level]);
                        return false;
                    }
                }
                if ((reported(e) & status.first) != 0 && (changes & status.first) == 0) {
                    unsettled = "endpoint " + std::to_string(each.first) + " status " + hex(status.first) +
                                " not pending; heard " + std::to_string(heard.calls[0]) + "/" +
                                std::to_string(heard.calls[1]) + "/" + std::to_string(heard.calls[2]);
                    return false;
                }
            }
            const uint32_t active = __atomic_load_n(&conditionOf(e)->activeStatuses, __ATOMIC_RELAXED);
            if ((DDS_StatusMask_from_presentation_maskI(active) & e.active) != e.active) {
                unsettled = "endpoint " + std::to_string(each.first) + " active " +
                            hex(DDS_StatusMask_from_presentation_maskI(active));
                return false;
            }
            if (e.qos.limited && heldBy(e) < e.held) {
                unsettled = "endpoint " + std::to_string(each.first) + " holds " + std::to_string(heldBy(e));
                return false;
            }
        }
        return true;
    }

    std::string trail() const
    {
        std::ostringstream out;
        out << "participants " << participantCount << " seed " << std::get<1>(GetParam()) << ", step " << step
            << "; history:\n";
        for (const std::string &line : history)
            out << "  " << line << "\n";
        return out.str();
    }

    /* After a settled step: listeners, their last records, pending changes and conditions as the model has them. */
    void compare()
    {
        for (auto &each : endpoints) {
            ModelEndpoint &e = each.second;
            const std::string who = std::string(e.writer ? "writer " : "reader ") + std::to_string(each.first);
            const DDS_StatusMask modelled = e.writer ? kWriterModelled : kReaderModelled;
            const DDS_StatusMask changes = DDS_Entity_get_status_changes(e.entity) & modelled;
            EXPECT_EQ(hex(changes), hex(reported(e))) << who << " status changes\n" << trail();
            for (auto &status : e.statuses) {
                ModelStatus &s = status.second;
                const Heard heard = g_heard.get(e.dds, status.first);
                for (int level = 0; level < 3; ++level) {
                    EXPECT_EQ(heard.calls[level], s.calls[level])
                        << who << " status " << hex(status.first) << " calls of the " << kLevelNames[level]
                        << " listener\n"
                        << trail();
                }
                if (s.heardThisStep) {
                    StatusValue expected = s.lastCall;
                    StatusValue actual = heard.last;
                    const bool handled = isMatched(status.first) || isActivity(status.first) ||
                                         status.first == DDS_SAMPLE_REJECTED_STATUS;
                    EXPECT_TRUE(!handled || s.handles.count(actual.handle) == 1)
                        << who << " status " << hex(status.first) << " heard " << actual.text() << "\n"
                        << trail();
                    if (!s.lastIds.empty()) {
                        EXPECT_TRUE(s.lastIds.count(actual.last) == 1)
                            << who << " status " << hex(status.first) << " heard " << actual.text() << "\n"
                            << trail();
                        actual.last = expected.last;
                    }
                    actual.handle = expected.handle;
                    EXPECT_EQ(actual.text(), expected.text()) << who << " status " << hex(status.first) << "\n"
                                                              << trail();
                }
                if (!s.handles.empty() || !s.lastIds.empty() || s.heardThisStep) {
                    s.handles.clear();
                    s.lastIds.clear();
                    s.heardThisStep = false;
                }
            }
            PRESStatusCondition *condition = conditionOf(e);
            const uint32_t active = __atomic_load_n(&condition->activeStatuses, __ATOMIC_RELAXED);
            const int32_t trigger = __atomic_load_n(&condition->parent.triggerValue, __ATOMIC_RELAXED);
            EXPECT_EQ(hex(DDS_StatusMask_from_presentation_maskI(active)), hex(e.active)) << who << " active statuses\n"
                                                                                          << trail();
            EXPECT_EQ(trigger, e.active != 0 ? 1 : 0) << who << " trigger\n" << trail();
            if (e.qos.limited)
                EXPECT_EQ(heldBy(e), e.held) << who << " samples held\n" << trail();
        }
    }

    int pick(bool writer)
    {
        std::vector<int> ids;
        for (const auto &each : endpoints) {
            if (each.second.writer == writer && !each.second.witness)
                ids.push_back(each.first);
        }
        return ids.empty() ? -1 : ids[random() % ids.size()];
    }
    int countOf(bool writer) const
    {
        return (int)std::count_if(endpoints.begin(), endpoints.end(), [&](const auto &each) {
            return each.second.writer == writer && !each.second.witness;
        });
    }

    void run(int steps)
    {
        for (step = 0; step < steps && !HasFailure(); ++step) {
            const unsigned choice = random() % 100;
            if (choice < 50) {
                const bool writer = choice < 25;
                if (countOf(writer) >= 4)
                    remove(pick(writer));
                else
                    ASSERT_TRUE(create(writer)) << trail();
            } else if (choice < 70) {
                const int id = pick(choice < 60);
                if (id >= 0)
                    remove(id);
            } else if (choice < 85) {
                const int id = pick(true);
                if (id >= 0)
                    burst(id);
            } else {
                const int id = pick(random() % 2 == 0);
                if (id >= 0)
                    enable(id);
            }
            ASSERT_TRUE(KeyedOctets_eventually([&] { return settled(); })) << "never settled: " << unsettled << "\n"
                                                                           << trail();
            compare();
        }
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    int participantCount = 1;
    DDS_Long domain = -1;
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    ListenerChoice participantListener[2];
    /* Per participant: two random groups, then (two participants) two that mirror the other's random ones. */
    ModelGroup publishers[2][4];
    ModelGroup subscribers[2][4];
    std::map<int, ModelEndpoint> endpoints;
    int nextId = 0;
    int nextKey = 0;
    int step = 0;
    std::mt19937 random;
    std::vector<std::string> history;
    std::string unsettled; /* what the last look found missing */
};

TEST_P(EndpointStatusModel, StatusesListenersAndConditionsFollowTheModel)
{
    run(std::get<0>(GetParam()) == 1 ? 300 : 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EndpointStatusModel,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(1u, 2u, 3u)));

/* A participant whose listener, like every other, hears sample lost; what the three reported last. */
class SampleLostReason : public FactoryParticipantFixture {
protected:
    SampleLostReason()
    {
        memset(&listener, 0, sizeof(listener));
        listener.as_subscriberlistener.as_datareaderlistener.listener_data = &g_levels[kParticipantLevel];
        listener.as_subscriberlistener.as_datareaderlistener.on_sample_lost = heardSampleLost;
        participantListener = &listener;
        participantMask = DDS_SAMPLE_LOST_STATUS;
    }
    DDS_DomainParticipantListener listener;
};

/* The reader's, the subscriber's and the participant's sample-lost callbacks get the record's reason with its counts. */
TEST_F(SampleLostReason, EveryListenerHearsTheReasonOfTheLoss)
{
    DDS_SubscriberListener groupListener;
    memset(&groupListener, 0, sizeof(groupListener));
    groupListener.as_datareaderlistener = readerListener(kGroupLevel);
    DDS_Subscriber *group = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                    &groupListener, DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(group, nullptr);
    DDS_DataReaderListener ownListener = readerListener(kEndpointLevel);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(group, &topic->description, &DDS_DATAREADER_QOS_DEFAULT,
                                                              &ownListener, DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(reader, nullptr);
    const struct {
        const char *what;
        const PRESPsReaderListener *table;
        int level;
    } cases[] = {
        {"reader", DDS_DataReader_get_forwardersI(), kEndpointLevel},
        {"subscriber", DDS_Subscriber_get_forwardersI(), kGroupLevel},
        {"participant", static_cast<const PRESPsReaderListener *>(DDS_DomainParticipant_get_service_forwardersI()),
         kParticipantLevel},
    };
    DDS_Long reason = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.forget(reader);
        const PRESPsSampleLostStatus lost = {5 + reason, 1, reason};
        c.table->onSampleLost(c.table, reader->presentation_reader, &lost, worker());
        const Heard heard = g_heard.get(reader, DDS_SAMPLE_LOST_STATUS);
        EXPECT_EQ(heard.calls[c.level], 1);
        EXPECT_EQ(heard.last.counts[0], 5 + reason);
        EXPECT_EQ(heard.last.counts[1], 1);
        EXPECT_EQ(heard.last.last, reason);
        ++reason;
    }
    g_heard.forget(reader);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(group, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, group), DDS_RETCODE_OK);
}

/* A loss whose reason the interface does not name is still a loss: every listener hears it, with no reason. */
TEST_F(SampleLostReason, AnUnnamedReasonStillReachesEveryListenerAsNoReason)
{
    DDS_SubscriberListener groupListener;
    memset(&groupListener, 0, sizeof(groupListener));
    groupListener.as_datareaderlistener = readerListener(kGroupLevel);
    DDS_Subscriber *group = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT,
                                                                    &groupListener, DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(group, nullptr);
    DDS_DataReaderListener ownListener = readerListener(kEndpointLevel);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(group, &topic->description, &DDS_DATAREADER_QOS_DEFAULT,
                                                              &ownListener, DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(reader, nullptr);
    const struct {
        const char *what;
        const PRESPsReaderListener *table;
        int level;
    } cases[] = {
        {"reader", DDS_DataReader_get_forwardersI(), kEndpointLevel},
        {"subscriber", DDS_Subscriber_get_forwardersI(), kGroupLevel},
        {"participant", static_cast<const PRESPsReaderListener *>(DDS_DomainParticipant_get_service_forwardersI()),
         kParticipantLevel},
    };
    for (const auto &c : cases) {
        for (const DDS_Long reason : {13, -1}) {
            SCOPED_TRACE(std::string(c.what) + " reason " + std::to_string(reason));
            g_heard.forget(reader);
            const PRESPsSampleLostStatus lost = {9, 2, reason};
            c.table->onSampleLost(c.table, reader->presentation_reader, &lost, worker());
            const Heard heard = g_heard.get(reader, DDS_SAMPLE_LOST_STATUS);
            EXPECT_EQ(heard.calls[c.level], 1);
            EXPECT_EQ(heard.last.counts[0], 9);
            EXPECT_EQ(heard.last.counts[1], 2);
            EXPECT_EQ(heard.last.last, 0);
        }
    }
    g_heard.forget(reader);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(group, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, group), DDS_RETCODE_OK);
}

/* Statuses nobody took are among the status changes, and those a listener took are not. */
TEST(EndpointStatusChanges, IncompatibleQosNobodyTookIsAmongTheStatusChanges)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, TestDomain_for("EndpointStatusModel"), {});
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kModelType), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, kModelTopic, kModelType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, kModelTopic);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, nullptr, 0);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writerQos, kModelTopic);
    writerQos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    const struct {
        const char *what;
        DDS_Entity *entity;
        DDS_StatusMask bit;
    } cases[] = {{"reader", &reader->entity, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS},
                 {"writer", &writer->entity, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        /* Nobody takes it, so the condition is raised: then the change is there to report. */
        PRESCondition *condition = c.entity->status_condition.parent.presentation_condition;
        ASSERT_TRUE(
            KeyedOctets_eventually([&] { return __atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED); }));
        EXPECT_NE(DDS_Entity_get_status_changes(c.entity) & c.bit, 0u);
    }
    LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
}

TEST(EndpointStatusChanges, ATakenSampleRejectedLeavesTheStatusChanges)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, TestDomain_for("EndpointStatusModel"), {});
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kModelType), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, kModelTopic, kModelType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, kModelTopic);
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    readerQos.resource_limits.max_samples = kModelLimit;
    readerQos.resource_limits.initial_samples = kModelLimit;
    DDS_DataReaderListener listener = readerListener(kEndpointLevel);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &readerQos, &listener,
                                                              DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS |
                                                                  DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    /*
     * Both sides matched before the first write: each side matches on its own, and a sample written before the
     * writer's side matched is none of that reader's, which would then hold too few to reject one. The writer, without
     * a listener, keeps its match among its status changes.
     */
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return g_heard.get(reader, DDS_SUBSCRIPTION_MATCHED_STATUS).calls[kEndpointLevel] == 1 &&
               (DDS_Entity_get_status_changes(&writer->entity) & DDS_PUBLICATION_MATCHED_STATUS) != 0;
    }));
    for (uint32_t i = 0; i <= (uint32_t)kModelLimit; ++i)
        ASSERT_EQ(KeyedOctets_write(writer, "k", i), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return g_heard.get(reader, DDS_SAMPLE_REJECTED_STATUS).calls[kEndpointLevel] == 1 &&
               g_heard.get(reader, DDS_SAMPLE_LOST_STATUS).calls[kEndpointLevel] == 1;
    }));
    EXPECT_EQ(DDS_Entity_get_status_changes(&reader->entity) & (DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS),
              0u);
    LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
    /*
     * Forgotten once its participant is gone: the match it lost as the writer went was heard during the deletion,
     * and a reader made later at its freed address would start with that call counted.
     */
    g_heard.forget(reader);
}

} // namespace endpoint_status_model
