#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pres/psservice/PsServiceEventQueue.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "pres/psservice/PsServiceModelRules.h"

/*
 * Seeded random runs of local writer and reader creations and destructions, announcements, re-announcements and
 * removals of remote readers and writers of another participant (one or two channels, of another type now and
 * then), deadline and latency-budget changes of local endpoints and partition changes of the publisher and the
 * subscriber, on two topics, beside a model of which pairs match and of what each local endpoint's matched,
 * activity and incompatible-QoS statuses must say, with and without listeners that take them, under pair limits
 * and group presentations. The service's matching events run as soon as they are posted, in order, as the event
 * thread would. After every step each pair's match record, each endpoint's statuses, the remote writers' match
 * counts, the service's pair counts and the topics' inconsistent-topic counts are compared with the model.
 */

namespace {

struct PsModelMatchingCase {
    const char *name;
    bool defaultPartitionMatchesAll;
    bool patternsExcludeDefaultPartition;
    int32_t maxPairs;  /* of each match table; -1 unlimited */
    int32_t listeners; /* who takes the match statuses: kPsModelNobody, false, kPsModelEndpoints or kPsModelGroups */
    bool groupPresentation; /* the local groups present a scope and coherent or ordered access, drawn by seed */
    uint32_t seed;
};

const int32_t kPsModelNobody = 0;
const int32_t kPsModelEndpoints = 1; /* every local endpoint has a listener that takes them */
const int32_t kPsModelGroups = 2;    /* the publisher and the subscriber have it, the endpoints none */

/* What an endpoint's listener was given: how often, and the last copy of each status. */
struct PsModelHeard {
    int32_t matchedCalls = 0;
    PRESPsServiceMatchedStatus matched = {};
    int32_t activityCalls = 0;
    PRESPsServiceActivityStatus activity = {};
    int32_t incompatibleCalls = 0;
    PRESPsServiceIncompatibleQosStatus incompatible = {};
};

std::map<const PRESLocalEndpoint *, PsModelHeard> &psModelHeard()
{
    static std::map<const PRESLocalEndpoint *, PsModelHeard> heard;
    return heard;
}

void psModelWriterIncompatible(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                               REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[writer];
    ++heard.incompatibleCalls;
    heard.incompatible = *(const PRESPsServiceIncompatibleQosStatus *)status;
}
void psModelWriterActivity(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status, REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[writer];
    ++heard.activityCalls;
    heard.activity = *(const PRESPsServiceActivityStatus *)status;
}
void psModelWriterMatched(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status, REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[writer];
    ++heard.matchedCalls;
    heard.matched = *(const PRESPsServiceMatchedStatus *)status;
}
void psModelReaderIncompatible(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[reader];
    ++heard.incompatibleCalls;
    heard.incompatible = *(const PRESPsServiceIncompatibleQosStatus *)status;
}
void psModelReaderActivity(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[reader];
    ++heard.activityCalls;
    heard.activity = *(const PRESPsServiceActivityStatus *)status;
}
void psModelReaderMatched(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *)
{
    PsModelHeard &heard = psModelHeard()[reader];
    ++heard.matchedCalls;
    heard.matched = *(const PRESPsServiceMatchedStatus *)status;
}

PRESPsWriterListener psModelWriterListener()
{
    PRESPsWriterListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.onOfferedIncompatibleQos = psModelWriterIncompatible;
    listener.onReliableReaderActivityChanged = psModelWriterActivity;
    listener.onPublicationMatched = psModelWriterMatched;
    return listener;
}
/* A reader listener's nine operations, by position: 1 requested incompatible QoS, 3 liveliness, 5 matched. */
struct PsModelReaderListener {
    PRESPsReaderStatusOperation operations[9];
};
PsModelReaderListener psModelReaderListener()
{
    PsModelReaderListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.operations[1] = psModelReaderIncompatible;
    listener.operations[3] = psModelReaderActivity;
    listener.operations[5] = psModelReaderMatched;
    return listener;
}
const uint32_t kPsModelWriterMask = 0x400u | 0x800u | 0x2000u;
const uint32_t kPsModelReaderMask = 0x40u | 0x10u | 0x4000u;

/* What the model knows of one endpoint, local or remote. */
struct PsModelEndpoint {
    int32_t topic;
    PsModelQos qos;
    PsModelPartitionSide partition;     /* remote endpoints only: the local ones take their group's */
    void *record = nullptr;             /* local endpoints: the writer or reader */
    PRESPsGroupEntity *group = nullptr; /* local endpoints: the group, when not the fixture's */
    /* Remote endpoints only: a durable reader that does not hear writers directly, and a writer's channels. */
    bool direct = true;
    int32_t channels = 1;
    /* Types: a remote endpoint of another type on the topic; a reader that insists on TypeObjects, which none has. */
    bool otherType = false;
    bool forceTypes = false;
};

/* What one local endpoint's statuses must say. */
struct PsModelStatus {
    int32_t total = 0;
    int32_t current = 0;
    int32_t peak = 0;
    MIGRtpsGuid last = {{0, 0, 0}, 0};
    /* The activity status: pairs served reliably (writers) or every pair (readers), and how often one began. */
    int32_t active = 0;
    int32_t becameActive = 0;
    int32_t incompatibleTotal = 0;
    int32_t lastPolicy = 0;
    std::map<int32_t, int32_t> policies;
    /* Each begin and end is told at once: how often, and whether the last one was a begin. */
    int32_t matchedDeliveries = 0;
    bool lastBegan = false;
    int32_t activityDeliveries = 0;
    bool lastActivityBegan = false;
};

const char *const kPsModelPartitions[] = {nullptr, "A", "B", "A*", "A,", "*", "C,B"};

PsModelPartitionSide psModelPartitionOf(const char *text)
{
    PsModelPartitionSide side;
    side.present = text != nullptr;
    if (text != nullptr) {
        std::string name;
        for (const char *c = text;; ++c) {
            if (*c == ',' || *c == '\0') {
                side.names.push_back(name);
                name.clear();
                if (*c == '\0') {
                    break;
                }
            } else {
                name += *c;
            }
        }
    }
    return side;
}

class PsServiceModelMatchingBase : public PsServiceLoopbackFixture {
protected:
    virtual PsModelMatchingCase config() const = 0;
    void SetUp() override
    {
        psModelHeard().clear();
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        int32_t status = 0;
        circle = PRESParticipant_createTopic(participant, &status, nullptr, "Circle", "T", 0x0A, nullptr, nullptr, 0,
                                             worker);
        ASSERT_NE(nullptr, circle);
        ASSERT_TRUE(PRESTopic_enable(circle, &status, worker));
        ASSERT_NO_FATAL_FAILURE(addRemoteParticipant(remotePrefix));
        service->defaultPartitionMatchesAll = config().defaultPartitionMatchesAll ? 1 : 0;
        service->patternsExcludeDefaultPartition = config().patternsExcludeDefaultPartition ? 1 : 0;
        service->matchingWriterReaderPairs.maximal = config().maxPairs;
        service->matchingReaderWriterPairs.maximal = config().maxPairs;
        queue.base.postEvent = PsModelEventQueue::post;
        queue.service = service;
        savedGenerator = service->facade->eventGenerator;
        service->facade->eventGenerator = &queue.base;
        pub = publisher;
        sub = subscriber;
        if (config().listeners == kPsModelGroups || config().groupPresentation) {
            const bool listening = config().listeners == kPsModelGroups;
            std::mt19937 random(config().seed);
            PRESPsWriterGroupProperty pubProperty;
            memset(&pubProperty, 0, sizeof(pubProperty));
            PRESPsReaderGroupProperty subProperty;
            memset(&subProperty, 0, sizeof(subProperty));
            if (config().groupPresentation) {
                pubPresentation = {(int32_t)(random() % 3), (int32_t)(random() % 2), (int32_t)(random() % 2)};
                subPresentation = {(int32_t)(random() % 3), (int32_t)(random() % 2), (int32_t)(random() % 2)};
            }
            steps.push_back(
                "the publisher presents " + std::to_string(pubPresentation.access_scope) +
                std::to_string(pubPresentation.coherent_access) + std::to_string(pubPresentation.ordered_access) +
                ", the subscriber " + std::to_string(subPresentation.access_scope) +
                std::to_string(subPresentation.coherent_access) + std::to_string(subPresentation.ordered_access));
            pubProperty.presentation = pubPresentation;
            subProperty.presentation = subPresentation;
            int32_t made = 0;
            pub =
                PRESPsService_createGroup(service, &made, 0, 0x08, &pubProperty, listening ? &writerListener : nullptr,
                                          listening ? kPsModelWriterMask : 0, tableArea, worker);
            sub =
                PRESPsService_createGroup(service, &made, 0, 0x09, &subProperty, listening ? &readerListener : nullptr,
                                          listening ? kPsModelReaderMask : 0, tableArea, worker);
            ASSERT_TRUE(pub != nullptr && sub != nullptr);
            groups.push_back(pub);
            groups.push_back(sub);
            ASSERT_TRUE(PRESPsService_enableGroup(service, &made, pub, worker));
            ASSERT_TRUE(PRESPsService_enableGroup(service, &made, sub, worker));
        }
        savedMasks = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* refusals warn by design */
    }
    void TearDown() override
    {
        if (service != nullptr && savedGenerator != nullptr) {
            for (auto &entry : writers) {
                destroyLocal(entry.second, true);
            }
            for (auto &entry : readers) {
                destroyLocal(entry.second, false);
            }
            runEvents();
            service->facade->eventGenerator = savedGenerator;
        }
        PRESLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        PsServiceLoopbackFixture::TearDown();
    }

    PRESTopic *topicOf(int32_t t) { return t == 0 ? topic : circle; }

    /* Runs the queued matching events in order, with whatever they post in turn. */
    void runEvents()
    {
        for (int guard = 0; !queue.posts.empty() && guard < 1000; ++guard) {
            PsModelEventQueue::Post p = queue.posts.front();
            queue.posts.pop_front();
            QELNtpTime time = {0, 0};
            QELNtpTime snooze = {0, 0};
            const QELNtpTime now = {1, 0};
            p.listener->onEvent(p.listener, &time, &snooze, &now, &now, &now, p.storage, worker);
        }
        ASSERT_TRUE(queue.posts.empty());
    }

    /* ------------------------------------------------------------ local endpoints */
    PRESPsWriter *makeWriter(uint32_t objectId, const PsModelEndpoint &e)
    {
        PRESPsGroupEntity *group = e.group != nullptr ? e.group : pub;
        PRESPsWriterProperty w;
        defaultQos(w, e.qos.reliable != 0);
        w.qos.durability.kind = e.qos.durabilityKind;
        w.qos.ownership.kind = e.qos.ownershipKind;
        w.qos.liveliness.kind = e.qos.livelinessKind;
        w.qos.liveliness.lease_duration = e.qos.lease;
        w.qos.deadline = e.qos.deadline;
        w.qos.latency_budget = e.qos.latencyBudget;
        w.qos.destination_order.kind = e.qos.destinationOrderKind;
        w.qos.representation.length = 0;
        for (uint16_t id : e.qos.representations) {
            w.qos.representation.value[w.qos.representation.length++] = (DDS_DataRepresentationId_t)id;
        }
        PRESPsServiceLocalEndpointArguments args = {topicOf(e.topic)->self, &w, nullptr, 0, nullptr};
        if (config().listeners == kPsModelEndpoints) {
            args.listener = &writerListener;
            args.listenerMask = kPsModelWriterMask;
        }
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId,
                                                                    &group->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made) << std::hex << status;
        if (made == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << std::hex << status;
        return (PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity));
    }
    PRESPsReader *makeReader(uint32_t objectId, const PsModelEndpoint &e)
    {
        PRESPsGroupEntity *group = e.group != nullptr ? e.group : sub;
        PRESPsReaderProperty r;
        defaultReaderQos(r);
        r.qos.reliability.kind = e.qos.reliable != 0 ? 2 : 1;
        r.qos.durability.kind = e.qos.durabilityKind;
        r.qos.ownership.kind = e.qos.ownershipKind;
        r.qos.liveliness.kind = e.qos.livelinessKind;
        r.qos.liveliness.lease_duration = e.qos.lease;
        r.qos.deadline = e.qos.deadline;
        r.qos.latency_budget = e.qos.latencyBudget;
        r.qos.type_consistency.force_type_validation = e.forceTypes ? 1 : 0;
        r.qos.destination_order.kind = e.qos.destinationOrderKind;
        r.qos.representation.length = 0;
        for (uint16_t id : e.qos.representations) {
            r.qos.representation.value[r.qos.representation.length++] = (DDS_DataRepresentationId_t)id;
        }
        /* The least the reader's queue and protocol reader take: one of each, growing without bounds. */
        PRESReaderResourceLimits &limits = r.qos.reader_resource_limits;
        limits.disable_fragmentation_support = 1;
        limits.max_samples_per_read = 16;
        limits.initial_infos = 1;
        limits.max_infos = -1;
        limits.initial_outstanding_reads = 1;
        limits.max_outstanding_reads = -1;
        limits.initial_remote_writers = 1;
        limits.max_remote_writers = -1;
        limits.initial_remote_virtual_writers = 1;
        limits.max_remote_virtual_writers = -1;
        limits.initial_remote_writers_per_instance = 1;
        limits.max_remote_writers_per_instance = -1;
        limits.initial_remote_virtual_writers_per_instance = 1;
        limits.max_remote_virtual_writers_per_instance = -1;
        limits.max_samples_per_remote_writer = 16;
        r.qos.reliable_reader.receive_window_size = 16;
        const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        r.qos.reader_data_lifecycle = {infinite, infinite, infinite};
        r.qos.unicastLocators.count = 1;
        r.qos.unicastLocators.locator[0] = loopbackLocator(readerPort).locator;
        PRESPsServiceLocalEndpointArguments args = {topicOf(e.topic)->self, &r, nullptr, 0, nullptr};
        if (config().listeners == kPsModelEndpoints) {
            args.listener = &readerListener;
            args.listenerMask = kPsModelReaderMask;
        }
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId,
                                                                    &group->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made) << std::hex << status;
        if (made == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker)) << std::hex << status;
        return (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
    }
    void destroyLocal(PsModelEndpoint &e, bool writer)
    {
        PRESLocalEndpoint *head = writer ? &((PRESPsWriter *)e.record)->endpointEntity.head
                                         : &((PRESPsReader *)e.record)->endpointEntity.head;
        int32_t status = 0;
        PRESPsGroupEntity *group = e.group != nullptr ? e.group : writer ? pub : sub;
        EXPECT_TRUE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &group->head, head, worker))
            << std::hex << status;
    }
    bool changeWriterDeadline(PRESPsWriter *writer, const QELNtpTime &deadline, const QELNtpTime &latencyBudget)
    {
        PRESPsWriterProperty p;
        memset(&p, 0, sizeof(p));
        EXPECT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &p, QEL_TRUE, worker));
        p.qos.encapsulation = writer->qos.encapsulation;
        p.qos.resource_limits = writer->qos.resource_limits;
        p.qos.deadline = deadline;
        p.qos.latency_budget = latencyBudget;
        int32_t status = 0;
        return PRESPsService_setLocalEndpointProperty(&service->table, &status, endpointOf(writer), &p, worker) != 0;
    }
    bool changeReaderDeadline(PRESPsReader *reader, const QELNtpTime &deadline, const QELNtpTime &latencyBudget)
    {
        PRESPsReaderProperty p;
        memset(&p, 0, sizeof(p));
        EXPECT_TRUE(PRESPsServiceReaderRW_copyToProperty(reader, service, &p, QEL_TRUE, worker));
        p.qos.deadline = deadline;
        p.qos.latency_budget = latencyBudget;
        int32_t status = 0;
        return PRESPsService_setLocalEndpointProperty(&service->table, &status, &reader->endpointEntity.head, &p,
                                                      worker) != 0;
    }
    /* The group's property as stored, with the new partition list (none for null). */
    bool changePartition(PRESPsGroupEntity *group, bool writerGroup, const char *text)
    {
        char partition[64] = {};
        DDS_Octet data[16] = {};
        char room[64] = {};
        snprintf(partition, sizeof(partition), "%s", text != nullptr ? text : "");
        int32_t status = 0;
        if (writerGroup) {
            PRESPsWriterGroupProperty p;
            memset(&p, 0, sizeof(p));
            p.groupData = {(int32_t)sizeof(data), 0, data};
            p.partition = {(int32_t)sizeof(room), 0, room};
            EXPECT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &group->head, worker));
            p.partition = {(int32_t)sizeof(partition), (int32_t)strlen(partition), partition};
            return PRESPsService_setGroupProperty(&service->table, &status, &group->head, &p, worker) != 0;
        }
        PRESPsReaderGroupProperty p;
        memset(&p, 0, sizeof(p));
        p.groupData = {(int32_t)sizeof(data), 0, data};
        p.partition = {(int32_t)sizeof(room), 0, room};
        EXPECT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &group->head, worker));
        p.partition = {(int32_t)sizeof(partition), (int32_t)strlen(partition), partition};
        return PRESPsService_setGroupProperty(&service->table, &status, &group->head, &p, worker) != 0;
    }

    /* ------------------------------------------------------------ remote endpoints */
    template <typename P>
    void fillRemote(P &p, const PsModelEndpoint &e, char *partitionText)
    {
        fillCommon(p, readerPort);
        p.topic_name = (char *)(e.topic == 0 ? "Square" : "Circle");
        p.type_name = (char *)(e.otherType ? "U" : "T");
        p.partition = {};
        if (e.partition.present) {
            p.partition = {64, (int32_t)strlen(partitionText), partitionText};
        }
        p.reliability.kind = e.qos.reliable != 0 ? 2 : 1;
        p.reliability.acknowledgment_mode = e.qos.acknowledgmentKind;
        p.durability.kind = e.qos.durabilityKind;
        p.ownership.kind = e.qos.ownershipKind;
        p.liveliness.kind = e.qos.livelinessKind;
        p.liveliness.lease_duration = e.qos.lease;
        p.deadline = e.qos.deadline;
        p.latency_budget = e.qos.latencyBudget;
        p.destination_order.kind = e.qos.destinationOrderKind;
        p.presentation = e.qos.presentation;
        p.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        p.representation.length = 0;
        for (uint16_t id : e.qos.representations) {
            p.representation.value[p.representation.length++] = (DDS_DataRepresentationId_t)id;
        }
        p.durability.direct_communication = e.direct ? 1 : 0;
    }
    bool assertRemote(bool writer, uint32_t objectId, const PsModelEndpoint &e)
    {
        char partitionText[64] = {};
        snprintf(partitionText, sizeof(partitionText), "%s", psModelJoin(e.partition).c_str());
        const MIGRtpsGuid guid = {remotePrefix, objectId};
        int32_t reason = 0;
        if (writer) {
            PRESPsRemoteWriterProperty p;
            memset(&p, 0, sizeof(p));
            fillRemote(p.parameters, e, partitionText);
            p.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
            p.channelCount = e.channels;
            return PRESPsService_assertRemoteEndpoint(service, &reason, &guid, &p, QEL_FALSE, worker) != 0;
        }
        PRESPsRemoteReaderProperty p;
        memset(&p, 0, sizeof(p));
        fillRemote(p.parameters, e, partitionText);
        p.parameters.type_consistency.force_type_validation = e.forceTypes ? 1 : 0;
        return PRESPsService_assertRemoteEndpoint(service, &reason, &guid, &p, QEL_FALSE, worker) != 0;
    }
    bool removeRemote(uint32_t objectId)
    {
        const MIGRtpsGuid guid = {remotePrefix, objectId};
        int32_t status = 0;
        return PRESPsService_removeRemoteEndpoint(&service->table, &status, &guid, worker) != 0;
    }

    /* ------------------------------------------------------------ what the service holds */
    /* The pair is linked: its match record says matched and active. */
    bool linked(bool writerSide, uint32_t remoteObjectId, uint32_t localObjectId)
    {
        const MIGRtpsGuid remote = {remotePrefix, remoteObjectId};
        REDACursor *cursor = PRESPsService_startCursorI(
            service, writerSide ? PRES_PS_SERVICE_TABLE_WRITER_MATCHING : PRES_PS_SERVICE_TABLE_READER_MATCHING, 1,
            worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = localObjectId;
        PRESPsServiceMatchRW rw;
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, &rw, (int32_t)sizeof(rw), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found && rw.matched != 0 && rw.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    }
    bool remoteWriterArea(uint32_t objectId, PRESPsServiceRemoteWriterRW *rw)
    {
        const MIGRtpsGuid guid = {remotePrefix, objectId};
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &guid) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, rw, (int32_t)sizeof(*rw), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found;
    }
    int32_t inconsistentCount(int32_t t)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
        PRESParticipantLocalTopicRW area;
        memset(&area, 0, sizeof(area));
        const bool found = cursor != nullptr && REDACursor_gotoWeakReference(cursor, nullptr, &topicOf(t)->self) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE);
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        EXPECT_TRUE(found);
        return area.inconsistentTopicStatus.totalCount;
    }
    static MIGRtpsGuid handleGuid(const PRESReaderQueueSampleInfoHandle &handle)
    {
        uint32_t words[4] = {};
        for (int i = 0; i < 4; ++i) {
            for (int b = 0; b < 4; ++b) {
                words[i] = words[i] << 8 | handle.value[i * 4 + b];
            }
        }
        return {{words[0], words[1], words[2]}, words[3]};
    }

    /* ------------------------------------------------------------ the model */
    bool partitionsMatch(const PsModelPartitionSide &writerSide, const PsModelPartitionSide &readerSide) const
    {
        return psModelPartitionsMatch(writerSide, readerSide, config().defaultPartitionMatchesAll,
                                      config().patternsExcludeDefaultPartition);
    }
    /* A writer's reliable reader activity counts the reliable remote readers; a reader's liveliness every writer. */
    static bool activity(bool writerSide, const PsModelEndpoint &remote)
    {
        return !writerSide || remote.qos.reliable != 0;
    }
    /* A TRANSIENT or PERSISTENT remote reader that does not hear writers directly waits for a persistence service. */
    static bool direct(bool writerSide, const PsModelEndpoint &remote)
    {
        return !writerSide || remote.direct || remote.qos.durabilityKind < 2;
    }
    /* A pair is examined: linked when everything matches; a QoS refusal among matching partitions counts. */
    bool examine(PsModelStatus &status, const PsModelQos &w, const PsModelQos &r, bool partitions, bool report)
    {
        if (!partitions) {
            return false;
        }
        const std::vector<int32_t> failed = psModelFailures(w, r);
        if (!failed.empty() && report) {
            ++status.incompatibleTotal;
            for (int32_t id : failed) {
                ++status.policies[id];
            }
            status.lastPolicy = failed.back();
        }
        return failed.empty();
    }
    void begin(PsModelStatus &status, const MIGRtpsGuid &remote, bool activity)
    {
        ++begun;
        status.active += activity ? 1 : 0;
        status.becameActive += activity ? 1 : 0;
        ++status.matchedDeliveries;
        status.lastBegan = true;
        if (activity) {
            ++status.activityDeliveries;
            status.lastActivityBegan = true;
        }
        ++status.total;
        ++status.current;
        status.peak = std::max(status.peak, status.current);
        status.last = remote;
    }
    void end(PsModelStatus &status, const MIGRtpsGuid &remote, bool activity)
    {
        ++ended;
        status.active -= activity ? 1 : 0;
        ++status.matchedDeliveries;
        status.lastBegan = false;
        if (activity) {
            ++status.activityDeliveries;
            status.lastActivityBegan = false;
        }
        --status.current;
        status.last = remote;
    }
    /*
     * The pairs with a match record, by (local object id, remote object id), on the writer side or the reader side:
     * whether linked, and whether the record counts against the service's maximum. Every writer-side record counts;
     * a reader-side pair counts when its first examination linked it, until it goes.
     */
    struct PsModelPair {
        bool linked;
        bool counted;
    };
    using Pairs = std::map<std::pair<uint32_t, uint32_t>, PsModelPair>;
    static int32_t counted(const Pairs &pairs)
    {
        int32_t count = 0;
        for (const auto &pair : pairs) {
            count += pair.second.counted ? 1 : 0;
        }
        return count;
    }

    /* A pair appears: examined once, with its report. */
    void pairAppears(bool writerSide, uint32_t local, uint32_t remote)
    {
        const PsModelEndpoint &l = writerSide ? writers[local] : readers[local];
        const PsModelEndpoint &r = writerSide ? remoteReaders[remote] : remoteWriters[remote];
        const PsModelQos &w = writerSide ? l.qos : r.qos;
        const PsModelQos &rd = writerSide ? r.qos : l.qos;
        const PsModelPartitionSide &wp = writerSide ? publisherPartition : r.partition;
        const PsModelPartitionSide &rp = writerSide ? r.partition : subscriberPartition;
        PsModelStatus &status = writerSide ? writerStatus[local] : readerStatus[local];
        /* Another type, or a reader that wants TypeObjects where there are none: no record, an inconsistent topic. */
        const bool readerForces = writerSide ? r.forceTypes : l.forceTypes;
        if (r.otherType || readerForces) {
            ++inconsistent[l.topic];
            return;
        }
        Pairs &pairs = writerSide ? writerPairs : readerPairs;
        /* Past the service's maximum a new pair gets no record: it is never linked until either side comes again. */
        if (config().maxPairs >= 0 && counted(pairs) >= config().maxPairs) {
            return;
        }
        const int32_t before = status.incompatibleTotal;
        const bool now = examine(status, w, rd, partitionsMatch(wp, rp) && direct(writerSide, r), true);
        refused += status.incompatibleTotal - before;
        pairs[{local, remote}] = {now, writerSide || now};
        if (now) {
            begin(status, {remotePrefix, remote}, activity(writerSide, r));
        }
    }
    /* A pair is examined again after a change of either side: only a change of its outcome is reported. */
    void pairChanges(bool writerSide, uint32_t local, uint32_t remote)
    {
        const PsModelEndpoint &l = writerSide ? writers[local] : readers[local];
        const PsModelEndpoint &r = writerSide ? remoteReaders[remote] : remoteWriters[remote];
        const PsModelQos &w = writerSide ? l.qos : r.qos;
        const PsModelQos &rd = writerSide ? r.qos : l.qos;
        const PsModelPartitionSide &wp = writerSide ? publisherPartition : r.partition;
        const PsModelPartitionSide &rp = writerSide ? r.partition : subscriberPartition;
        PsModelStatus &status = writerSide ? writerStatus[local] : readerStatus[local];
        Pairs &pairs = writerSide ? writerPairs : readerPairs;
        if (pairs.count({local, remote}) == 0) {
            return; /* no record: nothing to examine again */
        }
        bool &was = pairs[{local, remote}].linked;
        PsModelStatus trial = status;
        const bool partitions = partitionsMatch(wp, rp) && direct(writerSide, r);
        const bool now = examine(trial, w, rd, partitions, true);
        if (now == was) {
            return;
        }
        if (now) {
            begin(status, {remotePrefix, remote}, activity(writerSide, r));
        } else {
            /* A pair that stops matching among matching partitions was refused by its QoS: that is reported. */
            if (partitions) {
                ++refusedByChange;
                const int32_t total = status.total;
                const int32_t current = status.current;
                status = trial;
                status.total = total;
                status.current = current;
            }
            end(status, {remotePrefix, remote}, activity(writerSide, r));
        }
        was = now;
    }

    std::string history() const
    {
        std::string out;
        for (const std::string &line : steps) {
            out += line + "\n";
        }
        return out;
    }
    /* Every pair and every status against the model; the history on the first difference. */
    void compare(int step)
    {
        const std::string where = "step " + std::to_string(step) + ", history:\n" + history();
        for (const auto &pair : writerPairs) {
            ASSERT_EQ(pair.second.linked, linked(true, pair.first.second, pair.first.first))
                << "writer " << std::hex << pair.first.first << " remote reader " << pair.first.second << " at "
                << where;
        }
        for (const auto &pair : readerPairs) {
            ASSERT_EQ(pair.second.linked, linked(false, pair.first.second, pair.first.first))
                << "reader " << std::hex << pair.first.first << " remote writer " << pair.first.second << " at "
                << where;
        }
        for (int32_t t = 0; t < 2; ++t) {
            ASSERT_EQ(inconsistent[t], inconsistentCount(t)) << "topic " << t << " at " << where;
        }
        /* A remote writer counts the linked channels it serves a local reader on, and how many of them are active. */
        for (const auto &remote : remoteWriters) {
            int32_t channels = 0;
            for (const auto &pair : readerPairs) {
                channels += pair.first.second == remote.first && pair.second.linked ? remote.second.channels : 0;
            }
            PRESPsServiceRemoteWriterRW rw;
            ASSERT_TRUE(remoteWriterArea(remote.first, &rw)) << where;
            ASSERT_EQ(channels, rw.matchedReaderCount)
                << "remote writer " << std::hex << remote.first << " at " << where;
            ASSERT_EQ(channels, rw.activeCount) << "remote writer " << std::hex << remote.first << " at " << where;
        }
        ASSERT_EQ(counted(writerPairs), service->writerMatchCount) << where;
        ASSERT_EQ(counted(readerPairs), service->readerMatchCount) << where;
        for (auto &entry : writers) {
            const PRESPsWriter *w = (const PRESPsWriter *)entry.second.record;
            checkStatus(&w->endpointEntity.head, writerStatus[entry.first], w->publicationMatched,
                        w->reliableReaderActivity, w->offeredIncompatibleQos,
                        "writer " + std::to_string(entry.first) + " at " + where);
        }
        for (auto &entry : readers) {
            const PRESPsReader *r = (const PRESPsReader *)entry.second.record;
            checkStatus(&r->endpointEntity.head, readerStatus[entry.first], r->subscriptionMatched,
                        r->livelinessChanged, r->requestedIncompatibleQos,
                        "reader " + std::to_string(entry.first) + " at " + where);
        }
    }
    void checkStatus(const PRESLocalEndpoint *endpoint, const PsModelStatus &model,
                     const PRESPsServiceMatchedStatus &matched, const PRESPsServiceActivityStatus &activity,
                     const PRESPsServiceIncompatibleQosStatus &incompatible, const std::string &what)
    {
        ASSERT_EQ(model.active, activity.activeCount) << what;
        ASSERT_EQ(0, activity.inactiveCount) << what;
        if (config().listeners != kPsModelNobody) {
            ASSERT_NO_FATAL_FAILURE(checkHeard(psModelHeard()[endpoint], model, matched, activity, incompatible, what));
        } else {
            /* Nobody takes the statuses: their changes add up since creation. */
            ASSERT_EQ(model.active, activity.activeCountChange) << what;
            ASSERT_EQ(model.becameActive, activity.becameActiveChange) << what;
            ASSERT_EQ(model.total, matched.totalCountChange) << what;
            ASSERT_EQ(model.current, matched.currentCountChange) << what;
            ASSERT_EQ(model.incompatibleTotal, incompatible.totalCountChange) << what;
        }
        ASSERT_EQ(model.total, matched.totalCount) << what;
        ASSERT_EQ(model.current, matched.currentCount) << what;
        ASSERT_EQ(model.peak, matched.currentCountPeak) << what;
        if (model.total > 0) {
            const MIGRtpsGuid last = handleGuid(matched.lastHandle);
            ASSERT_EQ(0, memcmp(&model.last, &last, sizeof(last)))
                << "last handle " << std::hex << last.objectId << " instead of " << model.last.objectId << " " << what;
        }
        ASSERT_EQ(model.incompatibleTotal, incompatible.totalCount) << what;
        ASSERT_EQ(model.lastPolicy, incompatible.lastPolicyId) << what;
        for (const PRESPsServiceQosPolicyCount &entry : incompatible.policies) {
            if (entry.count != 0) {
                const auto at = model.policies.find(entry.policyId);
                ASSERT_EQ(at == model.policies.end() ? 0 : at->second, entry.count)
                    << "policy " << entry.policyId << " " << what;
            }
        }
        for (const auto &policy : model.policies) {
            int32_t count = 0;
            for (const PRESPsServiceQosPolicyCount &entry : incompatible.policies) {
                count += entry.policyId == policy.first ? entry.count : 0;
            }
            ASSERT_EQ(policy.second, count) << "policy " << policy.first << " " << what;
        }
    }

    /* A listener took every change as it came: the records keep none, each copy told of one change. */
    void checkHeard(const PsModelHeard &heard, const PsModelStatus &model, const PRESPsServiceMatchedStatus &matched,
                    const PRESPsServiceActivityStatus &activity, const PRESPsServiceIncompatibleQosStatus &incompatible,
                    const std::string &what)
    {
        ASSERT_EQ(0, matched.totalCountChange) << what;
        ASSERT_EQ(0, matched.currentCountChange) << what;
        ASSERT_EQ(0, activity.activeCountChange) << what;
        ASSERT_EQ(0, activity.becameActiveChange) << what;
        ASSERT_EQ(0, incompatible.totalCountChange) << what;
        ASSERT_EQ(model.matchedDeliveries, heard.matchedCalls) << what;
        if (heard.matchedCalls > 0) {
            ASSERT_EQ(model.total, heard.matched.totalCount) << what;
            ASSERT_EQ(model.current, heard.matched.currentCount) << what;
            ASSERT_EQ(model.peak, heard.matched.currentCountPeak) << what;
            ASSERT_EQ(model.lastBegan ? 1 : 0, heard.matched.totalCountChange) << what;
            ASSERT_EQ(model.lastBegan ? 1 : -1, heard.matched.currentCountChange) << what;
        }
        ASSERT_EQ(model.activityDeliveries, heard.activityCalls) << what;
        if (heard.activityCalls > 0) {
            ASSERT_EQ(model.active, heard.activity.activeCount) << what;
            ASSERT_EQ(model.lastActivityBegan ? 1 : -1, heard.activity.activeCountChange) << what;
            ASSERT_EQ(model.lastActivityBegan ? 1 : 0, heard.activity.becameActiveChange) << what;
        }
        ASSERT_EQ(model.incompatibleTotal, heard.incompatibleCalls) << what;
        if (heard.incompatibleCalls > 0) {
            ASSERT_EQ(model.incompatibleTotal, heard.incompatible.totalCount) << what;
            ASSERT_EQ(1, heard.incompatible.totalCountChange) << "the listener's copy " << what;
            ASSERT_EQ(model.lastPolicy, heard.incompatible.lastPolicyId) << what;
        }
    }

    QELNtpTime randomDeadline(std::mt19937 &random)
    {
        static const QELNtpTime kDeadlines[] = {{1, 0}, {2, 0}, QEL_NTP_TIME_INFINITE_INITIALIZER};
        return kDeadlines[random() % 3];
    }
    /* Each policy leaves the common value now and then, so that pairs match as often as they are refused. */
    QELNtpTime randomLatencyBudget(std::mt19937 &random)
    {
        static const QELNtpTime kBudgets[] = {{0, 0}, {0, 0}, {0, 0}, {1, 0}};
        return kBudgets[random() % 4];
    }
    PsModelEndpoint randomEndpoint(std::mt19937 &random, bool remote)
    {
        PsModelEndpoint e;
        e.topic = random() % 4 == 0 ? 1 : 0;
        /* Half the endpoints keep every common value; the others leave each now and then. */
        const bool plain = random() % 2 == 0;
        auto rarely = [&random, plain]() { return !plain && random() % 4 == 0; };
        PsModelQos &q = e.qos;
        q = PsModelQos();
        q.reliable = rarely() ? 1 : 0;
        /* A remote reader may acknowledge by application, which a writer acknowledged by protocol cannot serve. */
        q.acknowledgmentKind = remote && rarely() ? 1 : 0;
        q.ownershipKind = rarely() ? 1 : 0;
        /* Local endpoints take their group's presentation, the default one; a remote one may ask or offer more. */
        q.presentation = {0, 0, 0};
        if (remote && rarely()) {
            q.presentation = {(int32_t)(random() % 3), (int32_t)(random() % 2), (int32_t)(random() % 2)};
        }
        q.livelinessKind = rarely() ? (int32_t)(1 + random() % 2) : 0;
        static const QELNtpTime kLeases[] = {{1, 0}, {2, 0}};
        q.lease = rarely() ? kLeases[random() % 2] : QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.durabilityKind = rarely() ? (int32_t)(1 + random() % (remote ? 2 : 1)) : 0;
        q.deadline = rarely() ? randomDeadline(random) : QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.latencyBudget = randomLatencyBudget(random);
        q.destinationOrderKind = rarely() ? 1 : 0;
        /* The local endpoints' default is XCDR alone, as is a remote one's empty list. */
        static const std::vector<uint16_t> kRepresentations[] = {{2}, {0, 2}, {2, 0}, {1}};
        q.representations = remote ? std::vector<uint16_t>{} : std::vector<uint16_t>{0};
        if (rarely()) {
            q.representations = kRepresentations[random() % 4];
        }
        e.partition = psModelPartitionOf(kPsModelPartitions[random() % 7]);
        e.direct = !remote || random() % 2 == 0;
        e.channels = remote && random() % 3 == 0 ? 2 : 1;
        e.otherType = remote && random() % 10 == 0;
        e.forceTypes = random() % 10 == 0;
        return e;
    }

    PRESPsWriterListener writerListener = psModelWriterListener();
    PsModelReaderListener readerListener = psModelReaderListener();
    PRESTopic *circle = nullptr;
    PRESPsGroupEntity *pub = nullptr; /* the groups of the local endpoints */
    PRESPsGroupEntity *sub = nullptr;
    PRESPresentationQosPolicy pubPresentation = {0, 0, 0};
    PRESPresentationQosPolicy subPresentation = {0, 0, 0};
    const MIGRtpsGuidPrefix remotePrefix = {0x0A0B0C0Du, 0x11121314u, 0x21222324u};
    PsModelEventQueue queue;
    QELEventGenerator *savedGenerator = nullptr;
    QELLogModuleMasks savedMasks;
    std::map<uint32_t, PsModelEndpoint> writers;
    std::map<uint32_t, PsModelEndpoint> readers;
    std::map<uint32_t, PsModelEndpoint> remoteReaders;
    std::map<uint32_t, PsModelEndpoint> remoteWriters;
    std::map<uint32_t, PsModelStatus> writerStatus;
    std::map<uint32_t, PsModelStatus> readerStatus;
    Pairs writerPairs;
    Pairs readerPairs;
    PsModelPartitionSide publisherPartition = {false, {}};
    PsModelPartitionSide subscriberPartition = {false, {}};
    std::vector<std::string> steps;
    int32_t inconsistent[2] = {0, 0}; /* the inconsistent-topic count of each topic */
    /* How often the run went each way, so that a run that never matched shows. */
    int begun = 0;
    int ended = 0;
    int refused = 0;
    int refusedByChange = 0;
};

class PsServiceModelMatchingTest : public PsServiceModelMatchingBase,
                                   public ::testing::WithParamInterface<PsModelMatchingCase> {
protected:
    PsModelMatchingCase config() const override { return GetParam(); }
};

TEST_P(PsServiceModelMatchingTest, PairsAndStatusesFollowTheModel)
{
    std::mt19937 random(config().seed);
    /* Object ids far enough apart that a remote writer's channels (id + 256 each) never reach another's. */
    uint32_t next = 1;
    for (int step = 0; step < 200; ++step) {
        const uint32_t op = random() % 16;
        std::ostringstream line;
        line << step << ": ";
        auto pick = [&](std::map<uint32_t, PsModelEndpoint> &from) {
            auto at = from.begin();
            std::advance(at, random() % from.size());
            return at->first;
        };
        if (op < 2 && writers.size() < 3) {
            const uint32_t id = next++ << 12 | 0x02;
            PsModelEndpoint e = randomEndpoint(random, false);
            e.qos.presentation = pubPresentation;
            line << "create writer " << std::hex << id << std::dec << " topic " << e.topic << " "
                 << psModelDescribe(e.qos);
            steps.push_back(line.str());
            e.record = makeWriter(id, e);
            ASSERT_NE(nullptr, e.record) << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            writers[id] = e;
            writerStatus[id] = PsModelStatus();
            for (const auto &remote : remoteReaders) {
                if (remote.second.topic == e.topic) {
                    pairAppears(true, id, remote.first);
                }
            }
        } else if (op < 4 && readers.size() < 3) {
            const uint32_t id = next++ << 12 | 0x07;
            PsModelEndpoint e = randomEndpoint(random, false);
            e.qos.presentation = subPresentation;
            line << "create reader " << std::hex << id << std::dec << " topic " << e.topic
                 << (e.forceTypes ? " forcing types " : " ") << psModelDescribe(e.qos);
            steps.push_back(line.str());
            e.record = makeReader(id, e);
            ASSERT_NE(nullptr, e.record) << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            readers[id] = e;
            readerStatus[id] = PsModelStatus();
            for (const auto &remote : remoteWriters) {
                if (remote.second.topic == e.topic) {
                    pairAppears(false, id, remote.first);
                }
            }
        } else if (op < 7) {
            /* A remote reader or writer is announced, or announced again with another deadline and partition. */
            const bool writer = random() % 2 == 0;
            std::map<uint32_t, PsModelEndpoint> &remotes = writer ? remoteWriters : remoteReaders;
            const bool again = !remotes.empty() && random() % 2 == 0;
            if (!again && remotes.size() >= 3) {
                continue;
            }
            PsModelEndpoint e = randomEndpoint(random, true);
            const uint32_t id = again ? pick(remotes) : (next++ << 12 | (writer ? 0x02 : 0x07));
            PsModelEndpoint announced = e;
            if (again) {
                /* What the first announcement fixed stays; the new one brings these changeable values. */
                announced = remotes[id];
                announced.qos.deadline = e.qos.deadline;
                announced.qos.latencyBudget = e.qos.latencyBudget;
                announced.partition = e.partition;
                /* The rest of the announcement may differ: it is not taken. */
                e.topic = announced.topic;
                e.channels = announced.channels;
                e.otherType = announced.otherType; /* a peer's endpoint keeps its type */
            }
            line << (again ? "announce again remote " : "announce remote ") << (writer ? "writer " : "reader ")
                 << std::hex << id << std::dec << " topic " << e.topic << " channels " << e.channels
                 << (e.direct ? "" : " not direct") << (e.otherType ? " type U" : "")
                 << (e.forceTypes ? " forcing types" : "") << " '" << psModelJoin(e.partition) << "' "
                 << psModelDescribe(e.qos);
            steps.push_back(line.str());
            ASSERT_TRUE(assertRemote(writer, id, e)) << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            remotes[id] = announced;
            std::map<uint32_t, PsModelEndpoint> &locals = writer ? readers : writers;
            for (const auto &local : locals) {
                if (local.second.topic == announced.topic) {
                    if (again) {
                        pairChanges(!writer, local.first, id);
                    } else {
                        pairAppears(!writer, local.first, id);
                    }
                }
            }
        } else if (op < 9) {
            const bool writer = random() % 2 == 0;
            std::map<uint32_t, PsModelEndpoint> &remotes = writer ? remoteWriters : remoteReaders;
            if (remotes.empty()) {
                continue;
            }
            const uint32_t id = pick(remotes);
            line << "remove remote " << (writer ? "writer " : "reader ") << std::hex << id;
            steps.push_back(line.str());
            ASSERT_TRUE(removeRemote(id)) << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            Pairs &pairs = writer ? readerPairs : writerPairs;
            for (auto at = pairs.begin(); at != pairs.end();) {
                if (at->first.second == id) {
                    if (at->second.linked) {
                        end(writer ? readerStatus[at->first.first] : writerStatus[at->first.first], {remotePrefix, id},
                            activity(!writer, remotes[id]));
                    }
                    at = pairs.erase(at);
                } else {
                    ++at;
                }
            }
            remotes.erase(id);
        } else if (op < 10) {
            const bool writer = random() % 2 == 0;
            std::map<uint32_t, PsModelEndpoint> &locals = writer ? writers : readers;
            if (locals.empty()) {
                continue;
            }
            const uint32_t id = pick(locals);
            line << "destroy " << (writer ? "writer " : "reader ") << std::hex << id;
            steps.push_back(line.str());
            destroyLocal(locals[id], writer);
            ASSERT_NO_FATAL_FAILURE(runEvents());
            Pairs &pairs = writer ? writerPairs : readerPairs;
            for (auto at = pairs.begin(); at != pairs.end();) {
                at = at->first.first == id ? pairs.erase(at) : std::next(at);
            }
            locals.erase(id);
            (writer ? writerStatus : readerStatus).erase(id);
        } else if (op < 13) {
            const bool writer = random() % 2 == 0;
            std::map<uint32_t, PsModelEndpoint> &locals = writer ? writers : readers;
            if (locals.empty()) {
                continue;
            }
            const uint32_t id = pick(locals);
            const QELNtpTime deadline = randomDeadline(random);
            const QELNtpTime budget = randomLatencyBudget(random);
            line << "deadline of " << (writer ? "writer " : "reader ") << std::hex << id << std::dec << " to "
                 << deadline.sec << ", latency budget to " << budget.sec;
            steps.push_back(line.str());
            PsModelEndpoint &e = locals[id];
            ASSERT_TRUE(writer ? changeWriterDeadline((PRESPsWriter *)e.record, deadline, budget)
                               : changeReaderDeadline((PRESPsReader *)e.record, deadline, budget))
                << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            e.qos.deadline = deadline;
            e.qos.latencyBudget = budget;
            const std::map<uint32_t, PsModelEndpoint> &remotes = writer ? remoteReaders : remoteWriters;
            for (const auto &remote : remotes) {
                if (remote.second.topic == e.topic) {
                    pairChanges(writer, id, remote.first);
                }
            }
        } else {
            const bool writer = random() % 2 == 0;
            const char *text = kPsModelPartitions[random() % 7];
            line << "partition of the " << (writer ? "publisher" : "subscriber") << " to '"
                 << (text != nullptr ? text : "(none)") << "'";
            steps.push_back(line.str());
            ASSERT_TRUE(changePartition(writer ? pub : sub, writer, text)) << history();
            ASSERT_NO_FATAL_FAILURE(runEvents());
            (writer ? publisherPartition : subscriberPartition) = psModelPartitionOf(text);
            const std::map<uint32_t, PsModelEndpoint> &locals = writer ? writers : readers;
            const std::map<uint32_t, PsModelEndpoint> &remotes = writer ? remoteReaders : remoteWriters;
            for (const auto &local : locals) {
                for (const auto &remote : remotes) {
                    if (remote.second.topic == local.second.topic) {
                        pairChanges(writer, local.first, remote.first);
                    }
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(compare(step)) << "seed " << config().seed;
    }
    const std::string counts = "begun " + std::to_string(begun) + ", ended " + std::to_string(ended) + ", refused " +
                               std::to_string(refused) + " (by a change " + std::to_string(refusedByChange) + ")";
    EXPECT_GT(begun, 1) << counts;
    EXPECT_GT(ended, 1) << counts;
    EXPECT_GT(refused, 1) << counts;
    /* Every remote endpoint goes: nothing stays matched. */
    std::vector<uint32_t> remotes;
    for (const auto &entry : remoteReaders) {
        remotes.push_back(entry.first);
    }
    for (const auto &entry : remoteWriters) {
        remotes.push_back(entry.first);
    }
    for (uint32_t id : remotes) {
        ASSERT_TRUE(removeRemote(id));
    }
    ASSERT_NO_FATAL_FAILURE(runEvents());
    for (auto &entry : writers) {
        EXPECT_EQ(0, ((const PRESPsWriter *)entry.second.record)->publicationMatched.currentCount);
    }
    for (auto &entry : readers) {
        EXPECT_EQ(0, ((const PRESPsReader *)entry.second.record)->subscriptionMatched.currentCount);
    }
}

const PsModelMatchingCase kPsModelMatchingCases[] = {
    {"Defaults1", false, false, -1, kPsModelNobody, false, 1},
    {"Defaults2", false, false, -1, kPsModelNobody, false, 2},
    {"Defaults3", false, false, -1, kPsModelNobody, false, 3},
    {"MatchesAll4", true, false, -1, kPsModelNobody, false, 4},
    {"MatchesAll5", true, false, -1, kPsModelNobody, false, 5},
    {"ExcludePatterns6", false, true, -1, kPsModelNobody, false, 6},
    {"ExcludePatterns7", false, true, -1, kPsModelNobody, false, 7},
    {"Both8", true, true, -1, kPsModelNobody, false, 8},
    {"ThreePairs9", false, false, 3, kPsModelNobody, false, 9},
    {"OnePair10", true, false, 1, kPsModelNobody, false, 10},
    {"Listeners11", false, false, -1, kPsModelEndpoints, false, 11},
    {"Listeners12", true, false, -1, kPsModelEndpoints, false, 12},
    {"ListenersThreePairs13", false, true, 3, kPsModelEndpoints, false, 13},
    {"GroupListeners14", false, false, -1, kPsModelGroups, false, 14},
    {"GroupListeners15", true, true, 3, kPsModelGroups, false, 15},
    {"Presentation16", false, false, -1, kPsModelNobody, true, 16},
    {"Presentation17", false, false, -1, kPsModelNobody, true, 17},
    {"Presentation18", true, false, -1, kPsModelGroups, true, 18},
};

INSTANTIATE_TEST_SUITE_P(Runs, PsServiceModelMatchingTest, ::testing::ValuesIn(kPsModelMatchingCases),
                         [](const ::testing::TestParamInfo<PsModelMatchingCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

/* The same service and endpoints, every endpoint with the model's listeners, for the examples the runs led to. */
class PsServiceModelMatchingExampleTest : public PsServiceModelMatchingBase {
protected:
    PsModelMatchingCase config() const override { return {"Example", false, false, -1, kPsModelEndpoints, false, 0}; }
    /* An enabled group that asks for the statuses of mask without a listener of its own. */
    PRESPsGroupEntity *silentGroup(int32_t kind, uint32_t mask)
    {
        int32_t status = 0;
        PRESPsGroupEntity *g =
            PRESPsService_createGroup(service, &status, 0, kind, nullptr, nullptr, mask, tableArea, worker);
        EXPECT_NE(nullptr, g);
        if (g != nullptr) {
            groups.push_back(g);
            EXPECT_TRUE(PRESPsService_enableGroup(service, &status, g, worker));
        }
        return g;
    }
    PsModelEndpoint plain(PRESPsGroupEntity *group, bool reliable)
    {
        PsModelEndpoint e;
        e.topic = 0;
        e.qos = PsModelQos();
        e.qos.reliable = reliable ? 1 : 0;
        e.qos.lease = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        e.qos.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        e.qos.representations = {0};
        e.group = group;
        return e;
    }
};

/*
 * A best-effort writer meets a reliable reader, a reliable reader a best-effort writer: the listener that takes the
 * incompatible-QoS status is told of one new incompatible pair (its copy's change count 1), while the record keeps
 * no change for later.
 */
TEST_F(PsServiceModelMatchingExampleTest, AnIncompatibleQosListenerIsToldOfTheChangeItTakes)
{
    writers[0x1002] = plain(nullptr, false);
    PRESPsWriter *writer = makeWriter(0x1002, writers[0x1002]);
    ASSERT_NE(nullptr, writer);
    writers[0x1002].record = writer;
    readers[0x2007] = plain(nullptr, true);
    PRESPsReader *reader = makeReader(0x2007, readers[0x2007]);
    ASSERT_NE(nullptr, reader);
    readers[0x2007].record = reader;
    PsModelEndpoint remoteReader = plain(nullptr, true);
    PsModelEndpoint remoteWriter = plain(nullptr, false);
    remoteReader.qos.representations.clear();
    remoteWriter.qos.representations.clear();
    ASSERT_TRUE(assertRemote(false, 0x3007, remoteReader));
    ASSERT_TRUE(assertRemote(true, 0x4002, remoteWriter));
    ASSERT_NO_FATAL_FAILURE(runEvents());

    for (const PRESLocalEndpoint *endpoint : {&writer->endpointEntity.head, &reader->endpointEntity.head}) {
        const PsModelHeard &heard = psModelHeard()[endpoint];
        EXPECT_EQ(1, heard.incompatibleCalls);
        EXPECT_EQ(1, heard.incompatible.totalCount);
        EXPECT_EQ(1, heard.incompatible.totalCountChange);
        EXPECT_EQ(kPsModelReliability, heard.incompatible.lastPolicyId);
    }
    EXPECT_EQ(0, writer->offeredIncompatibleQos.totalCountChange);
    EXPECT_EQ(0, reader->requestedIncompatibleQos.totalCountChange);
}

/*
 * A publisher that asks for offered incompatible QoS without a listener leaves its writer's own listener in charge,
 * as for every writer status; only a reader's requested incompatible QoS is kept from its listener by such a group,
 * and stays pending on the reader.
 */
TEST_F(PsServiceModelMatchingExampleTest, OnlyAReadersSilentGroupKeepsTheIncompatibleQosFromItsListener)
{
    writers[0x1002] = plain(silentGroup(0x08, 0x400u), false);
    PRESPsWriter *writer = makeWriter(0x1002, writers[0x1002]);
    ASSERT_NE(nullptr, writer);
    writers[0x1002].record = writer;
    readers[0x2007] = plain(silentGroup(0x09, 0x40u), true);
    PRESPsReader *reader = makeReader(0x2007, readers[0x2007]);
    ASSERT_NE(nullptr, reader);
    readers[0x2007].record = reader;
    PsModelEndpoint remoteReader = plain(nullptr, true);
    PsModelEndpoint remoteWriter = plain(nullptr, false);
    remoteReader.qos.representations.clear();
    remoteWriter.qos.representations.clear();
    ASSERT_TRUE(assertRemote(false, 0x3007, remoteReader));
    ASSERT_TRUE(assertRemote(true, 0x4002, remoteWriter));
    ASSERT_NO_FATAL_FAILURE(runEvents());

    EXPECT_EQ(1, psModelHeard()[&writer->endpointEntity.head].incompatibleCalls);
    EXPECT_EQ(0, writer->offeredIncompatibleQos.totalCountChange);
    EXPECT_EQ(0, psModelHeard()[&reader->endpointEntity.head].incompatibleCalls);
    EXPECT_EQ(1, reader->requestedIncompatibleQos.totalCountChange);
    EXPECT_NE(0u, reader->endpointEntity.statusCondition.activeStatuses & 0x40u);
}

/*
 * A writer announced again with fewer channels: the dropped channel's match goes at once, and nothing of it is
 * left when the writer goes, also when the writer goes before the change was applied.
 */
TEST_F(PsServiceModelMatchingExampleTest, AChannelAWriterNoLongerAnnouncesLeavesNoMatchBehind)
{
    readers[0x2007] = plain(nullptr, false);
    readers[0x2007].record = makeReader(0x2007, readers[0x2007]);
    ASSERT_NE(nullptr, readers[0x2007].record);
    PRESPsReader *reader = (PRESPsReader *)readers[0x2007].record;
    const uint32_t kSecondChannel = 0x3002u + 256u;
    for (bool removedBeforeTheChange : {false, true}) {
        SCOPED_TRACE(removedBeforeTheChange ? "removed before the change ran" : "removed after the change ran");
        PsModelEndpoint remoteWriter = plain(nullptr, false);
        remoteWriter.qos.representations.clear();
        remoteWriter.channels = 2;
        ASSERT_TRUE(assertRemote(true, 0x3002, remoteWriter));
        ASSERT_NO_FATAL_FAILURE(runEvents());
        ASSERT_TRUE(linked(false, kSecondChannel, 0x2007));
        ASSERT_EQ(2, reader->rrwRecordCount);

        remoteWriter.channels = 1;
        ASSERT_TRUE(assertRemote(true, 0x3002, remoteWriter));
        if (!removedBeforeTheChange) {
            ASSERT_NO_FATAL_FAILURE(runEvents());
            EXPECT_TRUE(linked(false, 0x3002, 0x2007));
            EXPECT_EQ(1, reader->rrwRecordCount);
            PRESPsServiceRemoteWriterRW rw;
            ASSERT_TRUE(remoteWriterArea(0x3002, &rw));
            EXPECT_EQ(1, rw.matchedReaderCount);
            EXPECT_EQ(1, rw.activeCount);
        }
        ASSERT_TRUE(removeRemote(0x3002));
        ASSERT_NO_FATAL_FAILURE(runEvents());
        EXPECT_FALSE(linked(false, kSecondChannel, 0x2007));
        EXPECT_EQ(0, reader->rrwRecordCount);
    }
}

/*
 * A remote writer matched by two readers counts two linked matches; when one reader goes, the other's is all it
 * counts, as when a change ends a match.
 */
TEST_F(PsServiceModelMatchingExampleTest, ADestroyedReaderLeavesTheRemoteWriterCountingOnlyTheOthers)
{
    for (uint32_t id : {0x1007u, 0x2007u}) {
        readers[id] = plain(nullptr, false);
        readers[id].record = makeReader(id, readers[id]);
        ASSERT_NE(nullptr, readers[id].record);
    }
    PsModelEndpoint remoteWriter = plain(nullptr, false);
    remoteWriter.qos.representations.clear();
    ASSERT_TRUE(assertRemote(true, 0x3002, remoteWriter));
    ASSERT_NO_FATAL_FAILURE(runEvents());
    PRESPsServiceRemoteWriterRW rw;
    ASSERT_TRUE(remoteWriterArea(0x3002, &rw));
    ASSERT_EQ(2, rw.matchedReaderCount);
    ASSERT_EQ(2, rw.activeCount);

    destroyLocal(readers[0x1007], false);
    readers.erase(0x1007);
    ASSERT_NO_FATAL_FAILURE(runEvents());
    ASSERT_TRUE(remoteWriterArea(0x3002, &rw));
    EXPECT_EQ(1, rw.matchedReaderCount);
    EXPECT_EQ(1, rw.activeCount);
}

} // namespace
