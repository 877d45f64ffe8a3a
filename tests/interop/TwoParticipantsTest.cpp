/*
 * Two participants of ours, each in a process of its own, with the default
 * discovery plug-ins over UDPv4 loopback in a network namespace of their own;
 * tshark captures the namespace's traffic.
 *
 * B writes 10,000 reliable 12-octet samples to A's reader; a second writer of
 * B and reader of A share a topic but not a partition. Two batching writers of
 * B, one reliable and one best effort, each write a few hundred samples of 12
 * and 1024 octets to a reader of A. A TopicQuery of B's reader reaches A.
 * Then A stops (SIGSTOP) so that B's last sample stays unacknowledged, and B's
 * writer goes from a 3 s heartbeat period to 0.1 s.
 *
 * The namespace lives in a forked child, which forks A and B; both write what
 * they see to one pipe, one "name value" line each (lines shorter than
 * PIPE_BUF do not interleave). A host without a namespace of its own or
 * without tshark skips the tests.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commend/CommendLogI.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicQuery.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "disc/DISCLog.h"
#include "interop/InteropSupport.h"
#include "interop/RemoteRecords.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/common/PRESLog.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

namespace two_participants_test {
namespace {

using interop::Capture;
using interop::CapturedRun;
using interop::now;
using interop::readLine;
using interop::Report;
using interop::run;
using interop::runReportingChild;
using interop::runTwoInNamespace;
using interop::tshark;
using interop::writeLine;

using interop::kSkip;
const int kSamples = 10000;
const int kSampleSize = 12;
/* A's samples of the queried topic: written before the TopicQuery, and after its cancellation. */
const int kHistory = 20;
const int kLive = 5;
const double kBound = 30;
const char *const kTopic = "TwoOfOurs";
const char *const kApartTopic = "TwoOfOursApart";
const char *const kQueryTopic = "TwoOfOursQuery";
/* The batching writers' topics, reliable and best effort; every fourth of their samples is a large one. */
const char *const kBatchedTopic = "TwoOfOursBatched";
const char *const kBatchedBestEffortTopic = "TwoOfOursBatchedBestEffort";
const int kBatchedSamples = 300;
const int kLargeSampleSize = 1024;
const char *const kType = "TwoOfOursOctets";
/* The object id of B's TopicQuery. */
const uint32_t kTopicQueryObjectId = 0x0000ab00u;

std::string guidText(const MIGRtpsGuid &guid)
{
    char text[33];
    snprintf(text, sizeof(text), "%08x%08x%08x%08x", guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId,
             guid.objectId);
    return text;
}

MIGRtpsGuid entityGuid(DDS_Entity *entity)
{
    DDS_GUID_t guid;
    memset(&guid, 0, sizeof(guid));
    DDS_Entity_get_guidI(entity, &guid);
    MIGRtpsGuid out = {};
    DDS_GUID_to_presentation_guidI(&guid, &out);
    return out;
}

/* Wall-clock seconds, to compare with the capture's time stamps (never to wait on). */
double wallClock()
{
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void addProperty(DDS_DomainParticipantQos *qos, const char *name, const char *value)
{
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, name, value, DDS_BOOLEAN_FALSE);
}

/* Unicast over loopback with 127.0.0.1 as the peer. */
DDS_DomainParticipant *createParticipant()
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    QELLog_setPrintFunction([](const char *line) -> int {
        if (line != nullptr && write(2, line, strlen(line)) < 0) {
            return -1;
        }
        return 0;
    });
    /* QEL_INTEROP_VERBOSITY (a verbosity mask, 31 for all) opens the communication modules' logs wider. */
    if (const char *verbosity = getenv("QEL_INTEROP_VERBOSITY")) {
        const uint32_t mask = (uint32_t)strtoul(verbosity, nullptr, 0);
        for (void (*setMasks)(uint32_t, uint32_t) :
             {DDSLog_setMasks, PRESLog_setMasks, DISCLog_setMasks, COMMENDLog_setMasks}) {
            setMasks(0xFFFFFFFFu, mask);
        }
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    addProperty(&qos, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    addProperty(&qos, "dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(factory, 0, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

/* Each endpoint's current matched count, as its listener last heard it: the stream, the apart endpoints, then the
 * reliable and the best-effort batched ones. */
std::atomic<int> g_matched[4]{{0}, {0}, {0}, {0}};

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    static_cast<std::atomic<int> *>(data)->store(status->current_count);
}

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<std::atomic<int> *>(data)->store(status->current_count);
}

/* A group in the named partition, or in the default one. */
DDS_Publisher *publisherIn(DDS_DomainParticipant *participant, const char *partition)
{
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    DDS_DomainParticipant_get_default_publisher_qos(participant, &qos);
    if (partition != nullptr)
        DDS_StringSeq_from_delimited_string(&qos.partition.name, partition, ',');
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &qos, nullptr, 0);
    DDS_PublisherQos_finalize(&qos);
    return publisher;
}

DDS_Subscriber *subscriberIn(DDS_DomainParticipant *participant, const char *partition, bool enableCreated = true)
{
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    DDS_DomainParticipant_get_default_subscriber_qos(participant, &qos);
    qos.entity_factory.autoenable_created_entities = enableCreated ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (partition != nullptr)
        DDS_StringSeq_from_delimited_string(&qos.partition.name, partition, ',');
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &qos, nullptr, 0);
    DDS_SubscriberQos_finalize(&qos);
    return subscriber;
}

/* The writer of qos on topic, counting its matches in matched; qos is finalized. */
DDS_DataWriter *createMatchedWriter(DDS_Publisher *publisher, DDS_Topic *topic, DDS_DataWriterQos *qos,
                                    std::atomic<int> *matched)
{
    DDS_DataWriterListener listener = {};
    listener.listener_data = matched;
    listener.on_publication_matched = onPublicationMatched;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic, qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(qos);
    return writer;
}

/* Reliable, keep-all, volatile unless it answers TopicQueries; the writer never gives a silent reader up. */
DDS_DataWriter *createWriter(DDS_Publisher *publisher, DDS_Topic *topic, std::atomic<int> *matched,
                             bool answersTopicQueries = false)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    /* A TopicQuery is answered from the history a non-volatile writer keeps. */
    qos.durability.kind = answersTopicQueries ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    qos.topic_query_dispatch.enable = answersTopicQueries ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    return createMatchedWriter(publisher, topic, &qos, matched);
}

/*
 * Batches of up to 32 KiB, any number of samples, the last one sent within a millisecond; a reliable writer keeps
 * 64 samples at most, so that the stream waits on acknowledgements.
 */
DDS_DataWriter *createBatchingWriter(DDS_Publisher *publisher, DDS_Topic *topic, bool reliable,
                                     std::atomic<int> *matched)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    /* Keep-last would replace samples waiting in the open batch. */
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    if (reliable) {
        qos.resource_limits.max_samples = 64;
        qos.resource_limits.max_samples_per_instance = 64;
        qos.resource_limits.initial_samples = 64;
        /* A blocked writer moves on as soon as the reader answers: the 3 s default would stall it. */
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 2000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 2000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    }
    qos.batch.enable = DDS_BOOLEAN_TRUE;
    qos.batch.max_data_bytes = 32768;
    qos.batch.max_samples = DDS_LENGTH_UNLIMITED;
    qos.batch.max_flush_delay = {0, 1000000u};
    return createMatchedWriter(publisher, topic, &qos, matched);
}

DDS_DataReader *createReader(DDS_Subscriber *subscriber, DDS_Topic *topic, std::atomic<int> *matched,
                             bool reliable = true)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    DDS_DataReaderListener listener = {};
    listener.listener_data = matched;
    listener.on_subscription_matched = onSubscriptionMatched;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                              DDS_SUBSCRIPTION_MATCHED_STATUS);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

/* Sample i: its index in the first four octets, most significant first, then eight octets that follow from it. */
void fillSample(DDS_Octet *octets, uint32_t index)
{
    for (int i = 0; i < 4; ++i)
        octets[i] = (DDS_Octet)(index >> (24 - 8 * i));
    for (int i = 4; i < kSampleSize; ++i)
        octets[i] = (DDS_Octet)(index * 7u + (uint32_t)i);
}

DDS_ReturnCode_t writeSample(DDS_DataWriter *writer, uint32_t index)
{
    DDS_Octet octets[kSampleSize];
    fillSample(octets, index);
    DDS_Octets sample = {kSampleSize, octets};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
    DDS_WriteParams_t_finalize(&params);
    return result;
}

/* Batched sample i: 1024 octets for every fourth, 12 otherwise, filled as a 12-octet sample of the stream is. */
std::vector<DDS_Octet> batchedSample(uint32_t index)
{
    std::vector<DDS_Octet> octets(index % 4 == 3 ? kLargeSampleSize : kSampleSize);
    for (int i = 0; i < 4; ++i)
        octets[i] = (DDS_Octet)(index >> (24 - 8 * i));
    for (size_t i = 4; i < octets.size(); ++i)
        octets[i] = (DDS_Octet)(index * 7u + (uint32_t)i);
    return octets;
}

/* The batched samples; how many writes failed. */
int writeBatchedSamples(DDS_DataWriter *writer)
{
    int failed = 0;
    for (uint32_t index = 0; index < (uint32_t)kBatchedSamples; ++index) {
        std::vector<DDS_Octet> octets = batchedSample(index);
        DDS_Octets sample = {(DDS_Long)octets.size(), octets.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) != DDS_RETCODE_OK)
            ++failed;
        DDS_WriteParams_t_finalize(&params);
    }
    return failed;
}

/* What a reader of batched samples took: how many, the index it expects next, those it missed and those wrong. */
struct BatchedTaken {
    int took = 0;
    int next = 0;
    int missed = 0;
    int wrong = 0;
};

/* Takes what the reader holds by loan; visit sees each sample, null for one without valid data. */
template <typename Visit>
void takeOctets(DDS_DataReader *reader, Visit visit)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                             nullptr, sizeof(DDS_Octets), -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                             DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        return;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Octets *sample = static_cast<const DDS_Octets *>(received[i]);
        visit(DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data ? sample : nullptr);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
}

/*
 * Takes what the reader holds; each sample must carry a later index than the one before, with that index's own
 * octets (a repeat or a step back is wrong). A step forward counts the indices it skipped as missed.
 */
void takeBatched(DDS_DataReader *reader, BatchedTaken *taken)
{
    takeOctets(reader, [taken](const DDS_Octets *sample) {
        if (sample == nullptr || sample->length < 4) {
            ++taken->wrong;
            return;
        }
        ++taken->took;
        uint32_t index = 0;
        for (int k = 0; k < 4; ++k)
            index = index << 8 | sample->value[k];
        const std::vector<DDS_Octet> expected = batchedSample(index);
        if ((int64_t)index < taken->next || index >= (uint32_t)kBatchedSamples ||
            (size_t)sample->length != expected.size() || memcmp(sample->value, expected.data(), expected.size()) != 0) {
            ++taken->wrong;
            return;
        }
        taken->missed += (int)index - taken->next;
        taken->next = (int)index + 1;
    });
}

/*
 * Takes what the reader holds; each sample with data must be the next index
 * with its own octets. Counts samples, and those out of order or malformed.
 */
void takeInOrder(DDS_DataReader *reader, int *took, int *wrong)
{
    takeOctets(reader, [took, wrong](const DDS_Octets *sample) {
        if (sample == nullptr) {
            ++*wrong;
            return;
        }
        DDS_Octet expected[kSampleSize];
        fillSample(expected, (uint32_t)*took);
        if (sample->length != kSampleSize || memcmp(sample->value, expected, kSampleSize) != 0)
            ++*wrong;
        ++*took;
    });
}

/* The GUIDs of every remote writer the service holds. */
std::vector<MIGRtpsGuid> remoteWriters(DDS_DomainParticipant *participant)
{
    std::vector<MIGRtpsGuid> found;
    REDACursor *cursor =
        PRESPsService_startLockedCursorI(participant->service.service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0,
                                         DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr)
        return found;
    if (REDACursor_gotoTop(cursor)) {
        while (REDACursor_gotoNext(cursor)) {
            const MIGRtpsGuid *key = static_cast<const MIGRtpsGuid *>(REDACursor_getKey(cursor));
            if (key != nullptr)
                found.push_back(*key);
        }
    }
    REDACursor_finish(cursor);
    return found;
}

/* The TopicQueries remote readers sent: "GUID class expression reader" each. */
std::vector<std::string> remoteTopicQueries(DDS_DomainParticipant *participant)
{
    std::vector<std::string> found;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *iterator = PRESPsService_getRemoteTopicQueryIterator(participant->service.service, worker);
    if (iterator == nullptr)
        return found;
    const MIGRtpsGuid *key = nullptr;
    const PRESPsServiceRemoteTopicQueryRO *ro = nullptr;
    while (PRESPsServiceRemoteTopicQueryIterator_next(iterator, &key, &ro, worker)) {
        PRESPsServiceRemoteTopicQuery *query = nullptr;
        if (key == nullptr || ro == nullptr || !PRESPsServiceRemoteTopicQueryIterator_getQuery(iterator, &query) ||
            query == nullptr)
            continue;
        const char *className = query->selection.filterClassName;
        const char *expression = query->selection.filterExpression;
        found.push_back(guidText(*key) + " " + (className != nullptr ? className : "(none)") + " [" +
                        (expression != nullptr ? expression : "(none)") + "] " + guidText(ro->readerGuid));
    }
    REDACursor_finish(iterator);
    return found;
}

/*
 * The user's "DDSServiceRequest" reader, in the builtin subscriber with the
 * internal reader's QoS (no automatic object id: the internal one has the
 * fixed id). Nothing makes it but an application.
 */
DDS_DataReader *createServiceRequestUserReader(DDS_DomainParticipant *participant)
{
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriberI(
        participant, &created, &needEnable, DDS_BOOLEAN_TRUE, DDS_BUILTIN_SUBSCRIBER_KIND);
    if (subscriber == nullptr || DDS_Entity_enable(&subscriber->entity) != DDS_RETCODE_OK)
        return nullptr;
    DDS_Builtin *builtin = &participant->builtin;
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    if (!DDS_Builtin_get_service_request_datareader_qosI(DDS_BOOLEAN_FALSE, participant, &qos)) {
        DDS_DataReaderQos_finalize(&qos);
        return nullptr;
    }
    qos.protocol.rtps_object_id = DDS_RTPS_AUTO_ID;
    builtin->service_request_user_reader =
        DDS_Subscriber_create_datareader(subscriber, &builtin->service_request_topic->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    return builtin->service_request_user_reader;
}

/* What the reader holds, read (not taken): "<service id> <instance id>" each. */
std::vector<std::string> serviceRequests(DDS_DataReader *reader)
{
    std::vector<std::string> found;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    if (DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_ServiceRequest), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK)
        return found;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_ServiceRequest *request = static_cast<const DDS_ServiceRequest *>(received[i]);
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || request == nullptr)
            continue;
        std::string text = std::to_string(request->service_id) + " ";
        for (DDS_Octet octet : request->instance_id.value) {
            char hex[3];
            snprintf(hex, sizeof(hex), "%02x", octet);
            text += hex;
        }
        found.push_back(text);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return found;
}

/* Deletes every entity and then the participant, within the bound (the alarm ends a hang); whether all went. */
bool deleteParticipant(DDS_DomainParticipant *participant, const std::vector<DDS_Publisher *> &publishers,
                       const std::vector<DDS_Subscriber *> &subscribers, const std::vector<DDS_Topic *> &topics)
{
    alarm((unsigned)kBound);
    bool ok = true;
    for (DDS_Publisher *each : publishers) {
        ok = DDS_Publisher_delete_contained_entities(each) == DDS_RETCODE_OK && ok;
        ok = DDS_DomainParticipant_delete_publisher(participant, each) == DDS_RETCODE_OK && ok;
    }
    for (DDS_Subscriber *each : subscribers) {
        ok = DDS_Subscriber_delete_contained_entities(each) == DDS_RETCODE_OK && ok;
        ok = DDS_DomainParticipant_delete_subscriber(participant, each) == DDS_RETCODE_OK && ok;
    }
    for (DDS_Topic *each : topics) {
        ok = DDS_DomainParticipant_delete_topic(participant, each) == DDS_RETCODE_OK && ok;
    }
    ok = DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant) ==
             DDS_RETCODE_OK &&
         ok;
    alarm(0);
    return ok;
}

/*
 * A: the reader of the 10,000 samples and of the apart topic. Once it took
 * them and heard B's TopicQuery, it tells B and stops itself until
 * B lets it go on.
 */
int runA(const Report &report, int toB, int fromB)
{
    DDS_DomainParticipant *participant = createParticipant();
    if (participant == nullptr) {
        report.put("failed", std::string("A's participant was not created"));
        return 1;
    }
    DDS_Topic *topic = nullptr;
    DDS_Topic *apartTopic = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_Subscriber *apartSubscriber = nullptr;
    DDS_DataReader *reader = nullptr;
    DDS_DataReader *apartReader = nullptr;
    DDS_Topic *queryTopic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_DataWriter *queryWriter = nullptr;
    std::atomic<int> queryMatched{0};
    DDS_Topic *batchedTopics[2] = {};
    DDS_DataReader *batchedReaders[2] = {};
    if (DDS_OctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK ||
        (queryTopic = DDS_DomainParticipant_create_topic(participant, kQueryTopic, kType, &DDS_TOPIC_QOS_DEFAULT,
                                                         nullptr, 0)) == nullptr ||
        (batchedTopics[0] = DDS_DomainParticipant_create_topic(participant, kBatchedTopic, kType,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) == nullptr ||
        (batchedTopics[1] = DDS_DomainParticipant_create_topic(participant, kBatchedBestEffortTopic, kType,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) == nullptr ||
        (publisher = publisherIn(participant, nullptr)) == nullptr ||
        (queryWriter = createWriter(publisher, queryTopic, &queryMatched, true)) == nullptr ||
        (topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) ==
            nullptr ||
        (apartTopic = DDS_DomainParticipant_create_topic(participant, kApartTopic, kType, &DDS_TOPIC_QOS_DEFAULT,
                                                         nullptr, 0)) == nullptr ||
        (subscriber = subscriberIn(participant, nullptr)) == nullptr ||
        (apartSubscriber = subscriberIn(participant, "here")) == nullptr ||
        (reader = createReader(subscriber, topic, &g_matched[0])) == nullptr ||
        (apartReader = createReader(apartSubscriber, apartTopic, &g_matched[1])) == nullptr ||
        (batchedReaders[0] = createReader(subscriber, batchedTopics[0], &g_matched[2])) == nullptr ||
        (batchedReaders[1] = createReader(subscriber, batchedTopics[1], &g_matched[3], false)) == nullptr) {
        report.put("failed", std::string("A's entities were not created"));
        return 1;
    }
    int historyFailed = 0;
    for (int i = 0; i < kHistory; ++i) {
        if (writeSample(queryWriter, (uint32_t)i) != DDS_RETCODE_OK)
            ++historyFailed;
    }
    report.put("a_history_failed_writes", std::to_string(historyFailed));
    DDS_DataReader *userReader = createServiceRequestUserReader(participant);
    report.put("a_user_reader", userReader != nullptr);
    report.put("a_participant", guidText(entityGuid(DDS_DomainParticipant_as_entityI(participant))));
    report.put("a_apart_reader", guidText(entityGuid(&apartReader->entity)));

    double started = now();
    while (g_matched[0] != 1 && now() < started + kBound) {
        usleep(20000);
    }
    report.put("a_matched", std::to_string(g_matched[0]));
    int took = 0;
    int wrong = 0;
    started = now();
    while (took < kSamples && now() < started + kBound) {
        takeInOrder(reader, &took, &wrong);
        usleep(1000);
    }
    report.put("a_seconds_samples", std::to_string(now() - started));
    /* B's batched samples come once the stream is over: its burst may fill the socket (and the stream repairs it). */
    writeLine(toB, "stream");
    /* A best-effort sample lost is not waited for long. */
    BatchedTaken batched[2];
    started = now();
    double reliableDone = 0;
    while (now() < started + kBound && (reliableDone == 0 || now() < reliableDone + 1) &&
           (batched[0].next < kBatchedSamples || batched[1].next < kBatchedSamples)) {
        takeBatched(batchedReaders[0], &batched[0]);
        takeBatched(batchedReaders[1], &batched[1]);
        if (reliableDone == 0 && batched[0].next == kBatchedSamples)
            reliableDone = now();
        usleep(1000);
    }
    /* Anything more would be a sample taken twice. */
    usleep(200000);
    takeInOrder(reader, &took, &wrong);
    report.put("a_took", std::to_string(took));
    report.put("a_wrong", std::to_string(wrong));
    for (int i = 0; i < 2; ++i) {
        takeBatched(batchedReaders[i], &batched[i]);
        const std::string name = i == 0 ? "a_batched_" : "a_batched_best_effort_";
        report.put(name + "matched", std::to_string(g_matched[2 + i]));
        report.put(name + "took", std::to_string(batched[i].took));
        /* Those missed at the end, too. */
        report.put(name + "missed", std::to_string(batched[i].missed + kBatchedSamples - batched[i].next));
        report.put(name + "wrong", std::to_string(batched[i].wrong));
    }

    for (const MIGRtpsGuid &each : remoteWriters(participant)) {
        report.put("a_remote_writer", guidText(each));
    }
    report.put("a_apart_matched", std::to_string(g_matched[1]));
    /* B's TopicQuery comes once the stream is over. */
    writeLine(toB, "read");

    std::vector<std::string> queries;
    started = now();
    while ((queries = remoteTopicQueries(participant)).empty() && now() < started + kBound) {
        usleep(50000);
    }
    for (const std::string &each : queries) {
        report.put("a_topic_query", each);
    }
    std::vector<std::string> requests;
    started = now();
    while (userReader != nullptr && (requests = serviceRequests(userReader)).empty() && now() < started + kBound) {
        usleep(50000);
    }
    for (const std::string &each : requests) {
        report.put("a_user_request", each);
    }
    writeLine(toB, "seen");

    /* B cancels its TopicQuery: it leaves the table, and later samples are live ones only. */
    report.put("a_heard_cancelled", readLine(fromB, 2 * kBound) == "cancelled");
    started = now();
    while (!remoteTopicQueries(participant).empty() && now() < started + kBound) {
        usleep(50000);
    }
    report.put("a_topic_queries_after_cancel", std::to_string(remoteTopicQueries(participant).size()));
    int liveFailed = 0;
    for (int i = 0; i < kLive; ++i) {
        if (writeSample(queryWriter, (uint32_t)i) != DDS_RETCODE_OK)
            ++liveFailed;
    }
    report.put("a_live_failed_writes", std::to_string(liveFailed));

    writeLine(toB, "done");
    report.put("a_stops", true);
    raise(SIGSTOP);
    report.put("a_went_on", true);
    report.put("a_heard_bye", readLine(fromB, kBound) == "bye");
    /* The requests' listener ran on the receive thread: nothing of it may stay held. */
    report.put("a_deleted", deleteParticipant(participant, {publisher}, {subscriber, apartSubscriber},
                                              {topic, apartTopic, queryTopic, batchedTopics[0], batchedTopics[1]}));
    return 0;
}

/*
 * What read makes of the reader's record, read under the record's area, which the receive threads hold while they
 * store samples in the reader's queues and its TopicQueries'; -1 when the record cannot be reached.
 */
template <typename Read>
int readUnderReaderArea(DDS_DomainParticipant *participant, DDS_DataReader *reader, Read read)
{
    REDACursor *cursor = PRESPsService_startCursorI(participant->service.service, PRES_PS_SERVICE_TABLE_READER, 0,
                                                    DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr)
        return -1;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)reader->presentation_reader;
    int count = -1;
    const PRESPsReader *record = nullptr;
    if (REDACursor_gotoWeakReference(cursor, nullptr, &entity->self) &&
        (record = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) != nullptr) {
        count = read(record);
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return count;
}

/* The samples the reader's own (keyless) queue holds, TopicQuery queues apart; -1 when it cannot be read. */
int readerQueueSamples(DDS_DomainParticipant *participant, DDS_DataReader *reader)
{
    return readUnderReaderArea(participant, reader, [](const PRESPsReader *record) {
        return record->enabled.queue != nullptr ? record->enabled.queue->entrySampleCount : -1;
    });
}

/* The samples the reader's TopicQuery holds in its own (keyless) queue; -1 when it cannot be read. */
int queuedSamples(DDS_DomainParticipant *participant, DDS_DataReader *reader, const PRESTopicQuery *topicQuery)
{
    return readUnderReaderArea(participant, reader, [topicQuery](const PRESPsReader *) {
        return topicQuery->queue != nullptr ? topicQuery->queue->entrySampleCount : -1;
    });
}

/*
 * Changes the writer's heartbeat period (and, when given, its fast and late-joiner periods) through its
 * presentation property; the change's status, or -1.
 */
int32_t setHeartbeatPeriod(DDS_DomainParticipant *participant, DDS_DataWriter *writer, const QELNtpTime &period,
                           const QELNtpTime *others = nullptr)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESPsWriterProperty property;
    memset(&property, 0, sizeof(property));
    if (!PRESPsService_getLocalEndpointProperty(&service->table, &property, writer->presentation_writer, worker))
        return -1;
    property.qos.reliable_writer.heartbeat_period = period;
    if (others != nullptr) {
        property.qos.reliable_writer.fast_heartbeat_period = *others;
        property.qos.reliable_writer.late_joiner_heartbeat_period = *others;
    }
    int32_t status = 0;
    if (!PRESPsService_setLocalEndpointProperty(&service->table, &status, writer->presentation_writer, &property,
                                                worker))
        return status != 0 ? status : -1;
    return status;
}

/*
 * B: the writer of the 10,000 samples, the apart writer, and a reader whose
 * TopicQuery ("1 = 1", no filter class) it announces. Once A is stopped: one
 * more sample, a second of the 3 s heartbeat period, then 0.1 s for 2.5 s.
 */
int runB(const Report &report, pid_t a, int toA, int fromA)
{
    DDS_DomainParticipant *participant = createParticipant();
    if (participant == nullptr) {
        report.put("failed", std::string("B's participant was not created"));
        return 1;
    }
    DDS_Topic *topic = nullptr;
    DDS_Topic *apartTopic = nullptr;
    DDS_Topic *queryTopic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Publisher *apartPublisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataWriter *apartWriter = nullptr;
    DDS_Subscriber *querySubscriber = nullptr;
    DDS_DataReader *queryReader = nullptr;
    std::atomic<int> queryMatched{0};
    DDS_Topic *batchedTopics[2] = {};
    DDS_DataWriter *batchedWriters[2] = {};
    if (DDS_OctetsTypeSupport_register_type(participant, kType) != DDS_RETCODE_OK ||
        (topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) ==
            nullptr ||
        (batchedTopics[0] = DDS_DomainParticipant_create_topic(participant, kBatchedTopic, kType,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) == nullptr ||
        (batchedTopics[1] = DDS_DomainParticipant_create_topic(participant, kBatchedBestEffortTopic, kType,
                                                               &DDS_TOPIC_QOS_DEFAULT, nullptr, 0)) == nullptr ||
        (apartTopic = DDS_DomainParticipant_create_topic(participant, kApartTopic, kType, &DDS_TOPIC_QOS_DEFAULT,
                                                         nullptr, 0)) == nullptr ||
        (queryTopic = DDS_DomainParticipant_create_topic(participant, kQueryTopic, kType, &DDS_TOPIC_QOS_DEFAULT,
                                                         nullptr, 0)) == nullptr ||
        (publisher = publisherIn(participant, nullptr)) == nullptr ||
        (apartPublisher = publisherIn(participant, "elsewhere")) == nullptr ||
        (subscriber = subscriberIn(participant, nullptr)) == nullptr ||
        (writer = createWriter(publisher, topic, &g_matched[0])) == nullptr ||
        (apartWriter = createWriter(apartPublisher, apartTopic, &g_matched[1])) == nullptr ||
        (querySubscriber = subscriberIn(participant, nullptr, false)) == nullptr ||
        (queryReader = createReader(querySubscriber, queryTopic, &queryMatched)) == nullptr ||
        (batchedWriters[0] = createBatchingWriter(publisher, batchedTopics[0], true, &g_matched[2])) == nullptr ||
        (batchedWriters[1] = createBatchingWriter(publisher, batchedTopics[1], false, &g_matched[3])) == nullptr) {
        report.put("failed", std::string("B's entities were not created"));
        return 1;
    }
    const MIGRtpsGuid self = entityGuid(DDS_DomainParticipant_as_entityI(participant));
    const MIGRtpsGuid writerGuid = entityGuid(&writer->entity);
    report.put("b_participant", guidText(self));
    report.put("b_writer", guidText(writerGuid));
    report.put("b_apart_writer", guidText(entityGuid(&apartWriter->entity)));
    report.put("b_query_reader", guidText(entityGuid(&queryReader->entity)));
    report.put("b_batched_writer", guidText(entityGuid(&batchedWriters[0]->entity)));
    report.put("b_batched_best_effort_writer", guidText(entityGuid(&batchedWriters[1]->entity)));

    double started = now();
    while (g_matched[0] != 1 && now() < started + kBound) {
        usleep(20000);
    }
    report.put("b_matched", std::to_string(g_matched[0]));
    int failed = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (writeSample(writer, (uint32_t)i) != DDS_RETCODE_OK)
            ++failed;
    }
    report.put("b_failed_writes", std::to_string(failed));
    report.put("b_heard_stream", readLine(fromA, 2 * kBound) == "stream");
    /* A best-effort writer sends only to the readers it already knows. */
    started = now();
    while ((g_matched[2] != 1 || g_matched[3] != 1) && now() < started + kBound) {
        usleep(20000);
    }
    for (int i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "b_batched_" : "b_batched_best_effort_";
        report.put(name + "matched", std::to_string(g_matched[2 + i]));
        report.put(name + "failed_writes", std::to_string(writeBatchedSamples(batchedWriters[i])));
    }
    report.put("b_heard_read", readLine(fromA, 2 * kBound) == "read");

    /*
     * The reader's continuous TopicQuery, on its list before the reader is enabled: enabling makes its queue and
     * announces it. The service frees the record with the reader; the DDS query stays for the release hook.
     */
    PRESTopicQuery *presentation = nullptr;
    QELOsapiHeap_allocateStructure(&presentation, PRESTopicQuery);
    memset(presentation, 0, sizeof(*presentation));
    presentation->guid = {self.prefix, kTopicQueryObjectId};
    QELOsapiHeap_allocateString(&presentation->selection.filterExpression, strlen("1 = 1"));
    strcpy(presentation->selection.filterExpression, "1 = 1");
    presentation->selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    static DDS_TopicQuery query;
    memset(&query, 0, sizeof(query));
    query.handle = DDS_HANDLE_NIL;
    query.reader = queryReader;
    query.presentation_topic_query = presentation;
    presentation->userObject = &query;
    report.put("b_topic_query", guidText(presentation->guid));
    report.put("b_topic_query_listed", interop::attachTopicQuery(participant, queryReader, presentation));
    report.put("b_query_reader_enabled", DDS_Entity_enable(&queryReader->entity) == DDS_RETCODE_OK);
    report.put("b_topic_query_announced", memcmp(&query.handle, &DDS_HANDLE_NIL, sizeof(query.handle)) != 0);

    /* A's history reaches the TopicQuery's queue, not the reader's own. */
    started = now();
    while (queuedSamples(participant, queryReader, presentation) < kHistory && now() < started + kBound) {
        usleep(20000);
    }
    usleep(200000);
    report.put("b_topic_query_samples", std::to_string(queuedSamples(participant, queryReader, presentation)));
    report.put("b_reader_queue_samples", std::to_string(readerQueueSamples(participant, queryReader)));
    /* The cancellation, once A has seen the TopicQuery: A's live samples then reach the reader's own queue only. */
    report.put("b_heard_seen", readLine(fromA, 2 * kBound) == "seen");
    report.put("b_topic_query_cancelled", DDS_DataReader_dispose_topic_query(queryReader, &query) == DDS_RETCODE_OK);
    writeLine(toA, "cancelled");
    started = now();
    while (readerQueueSamples(participant, queryReader) < kLive && now() < started + kBound) {
        usleep(20000);
    }
    usleep(200000);
    report.put("b_reader_queue_samples_after_cancel", std::to_string(readerQueueSamples(participant, queryReader)));
    report.put("b_topic_query_samples_after_cancel",
               std::to_string(queuedSamples(participant, queryReader, presentation)));
    /* A take gives the reader's samples and its TopicQuery's, each once. */
    int took = 0;
    int wrong = 0;
    takeInOrder(queryReader, &took, &wrong);
    report.put("b_query_reader_took", std::to_string(took));

    report.put("b_heard_done", readLine(fromA, 2 * kBound) == "done");
    report.put("b_apart_matched", std::to_string(g_matched[1]));
    /* A has stopped (or ends within its bound): this sample stays unacknowledged. */
    started = now();
    while (kill(a, 0) == 0 && now() < started + 5) {
        char state[64] = {};
        const std::string path = "/proc/" + std::to_string(a) + "/stat";
        FILE *stat = fopen(path.c_str(), "r");
        const bool stopped =
            stat != nullptr && fgets(state, sizeof(state), stat) != nullptr && strstr(state, ") T") != nullptr;
        if (stat != nullptr)
            fclose(stat);
        if (stopped)
            break;
        usleep(10000);
    }
    /* Every heartbeat period at 3 s first: the burst went with the default ones. */
    const QELNtpTime slow = {3, 0};
    report.put("b_heartbeat_slow", std::to_string(setHeartbeatPeriod(participant, writer, slow, &slow)));
    report.put("b_last_write", writeSample(writer, (uint32_t)kSamples) == DDS_RETCODE_OK);
    report.put("b_slow_from", std::to_string(wallClock()));
    usleep(2000000);
    report.put("b_fast_from", std::to_string(wallClock()));
    report.put("b_heartbeat_change", std::to_string(setHeartbeatPeriod(participant, writer, {0, 0x1999999Au})));
    usleep(2500000);
    report.put("b_fast_until", std::to_string(wallClock()));
    kill(a, SIGCONT);
    writeLine(toA, "bye");
    report.put("b_deleted", deleteParticipant(participant, {publisher, apartPublisher}, {subscriber, querySubscriber},
                                              {topic, apartTopic, queryTopic, batchedTopics[0], batchedTopics[1]}));
    return 0;
}

/* One DATA_BATCH as the analyzer decoded it. */
struct DecodedBatch {
    uint64_t batchSn;
    uint64_t firstSampleSn;
    uint64_t sampleCount;
    uint64_t offsetToLastSampleSn;
    /* Each sample's serialized length, as its sample info gives it. */
    std::vector<uint64_t> sampleLengths;
};

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

/*
 * The DATA_BATCHes of every frame that holds one, by writer entity id ("0x80004203"), from one line a frame of
 * frame.number, rtps.sm.id, rtps.sm.wrEntityId, rtps.sm.seqNumber, rtps.data_batch.sample_count,
 * rtps.data_batch.offset_to_last_sample_sn, rtps.data_batch.serialized_data_length, _ws.malformed and
 * _ws.expert.severity. A frame's fields list every submessage's values in turn: how many writer ids and sequence
 * numbers each kind gives, and how many samples each batch counts, is what lines them up.
 * Malformed frames, expert errors and frames not lined up go to problems.
 */
std::map<std::string, std::vector<DecodedBatch>> decodedBatches(const std::string &lines, std::string *problems)
{
    /* Sequence numbers a submessage shows: a DATA_BATCH its own and its first sample's; -1 for no writer id. */
    const std::map<std::string, int> sequenceNumbers = {
        {"0x01", -1}, {"0x09", -1}, {"0x0c", -1}, {"0x0e", -1}, {"0x0f", -1}, {"0x06", 1},
        {"0x07", 2},  {"0x08", 2},  {"0x15", 1},  {"0x17", 1},  {"0x18", 2},  {"0x19", 4},
    };
    const unsigned long errorSeverity = 0x00800000ul;
    std::map<std::string, std::vector<DecodedBatch>> found;
    for (const std::string &line : split(lines, '\n')) {
        std::vector<std::string> fields = split(line, '\t');
        fields.resize(9);
        const std::string &frame = fields[0];
        if (!fields[7].empty())
            *problems += "frame " + frame + " is malformed\n";
        for (const std::string &severity : split(fields[8], ','))
            if (strtoul(severity.c_str(), nullptr, 0) >= errorSeverity)
                *problems += "frame " + frame + " has an expert error\n";
        const std::vector<std::string> writers = split(fields[2], ',');
        const std::vector<std::string> numbers = split(fields[3], ',');
        const std::vector<std::string> counts = split(fields[4], ',');
        const std::vector<std::string> offsets = split(fields[5], ',');
        const std::vector<std::string> lengths = split(fields[6], ',');
        size_t writer = 0, number = 0, batch = 0, length = 0;
        bool linedUp = true;
        for (const std::string &id : split(fields[1], ',')) {
            const auto kind = sequenceNumbers.find(id);
            if (kind == sequenceNumbers.end()) {
                linedUp = false;
                break;
            }
            if (kind->second < 0)
                continue;
            if (writer >= writers.size() || number + (size_t)kind->second > numbers.size()) {
                linedUp = false;
                break;
            }
            if (id == "0x18") {
                if (batch >= counts.size() || batch >= offsets.size()) {
                    linedUp = false;
                    break;
                }
                DecodedBatch decoded = {strtoull(numbers[number].c_str(), nullptr, 10),
                                        strtoull(numbers[number + 1].c_str(), nullptr, 10),
                                        strtoull(counts[batch].c_str(), nullptr, 10),
                                        strtoull(offsets[batch].c_str(), nullptr, 10),
                                        {}};
                for (uint64_t i = 0; i < decoded.sampleCount && length < lengths.size(); ++i)
                    decoded.sampleLengths.push_back(strtoull(lengths[length++].c_str(), nullptr, 10));
                found[writers[writer]].push_back(decoded);
                ++batch;
            }
            ++writer;
            number += (size_t)kind->second;
        }
        if (!linedUp || writer != writers.size() || number != numbers.size() || batch != counts.size() ||
            length != lengths.size())
            *problems += "frame " + frame + " does not line up: " + line + "\n";
    }
    return found;
}

/* The namespace's child: the capture, then A and B, each ended within its bound. */
int inNamespace(const std::string &captureFile, const Report &report)
{
    return runTwoInNamespace(captureFile, report, kSkip, 150, runA, runB);
}

CapturedRun g_run;

class TwoParticipantsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_run.start("/tmp/qel-two-XXXXXX", 200, inNamespace, kSkip); }
    static void TearDownTestSuite() { g_run.finish(); }
    void SetUp() override
    {
        if (g_run.skipped != nullptr)
            GTEST_SKIP() << g_run.skipped;
        ASSERT_EQ(g_run.exitStatus, 0) << g_run.all;
    }
    void TearDown() override { g_run.failed = g_run.failed || HasFailure(); }

    static std::string value(const std::string &name) { return g_run.value(name); }
    static std::vector<std::string> values(const std::string &name) { return g_run.values(name); }
    static std::string fields(const std::string &filter, const std::string &field)
    {
        return g_run.fields(filter, field);
    }
};

/* Every reliable sample reaches the other process once, in order, with its own octets. */
TEST_F(TwoParticipantsTest, TenThousandReliableSamplesArriveOnceEachInOrder)
{
    const std::map<std::string, std::string> expected = {
        {"a_matched", "1"}, {"b_matched", "1"}, {"b_failed_writes", "0"}, {"a_took", "10000"}, {"a_wrong", "0"},
    };
    for (const auto &each : expected) {
        EXPECT_EQ(value(each.first), each.second) << each.first << "\n" << g_run.all;
    }
    EXPECT_EQ(values("failed"), std::vector<std::string>()) << g_run.all;
}

/* A writer and a reader of one topic in different partitions: A knows B's writer, and neither side links. */
TEST_F(TwoParticipantsTest, MismatchedPartitionsLinkNothing)
{
    const std::vector<std::string> writers = values("a_remote_writer");
    EXPECT_NE(std::find(writers.begin(), writers.end(), value("b_apart_writer")), writers.end()) << g_run.all;
    EXPECT_EQ(value("a_apart_matched"), "0") << g_run.all;
    EXPECT_EQ(value("b_apart_matched"), "0") << g_run.all;
}

/* The analyzer finds nothing malformed in the whole exchange, and B's DATA to A. */
TEST_F(TwoParticipantsTest, TheAnalyzerFindsNothingMalformed)
{
    /* Our transport's ping is 16 octets, no RTPS header a dissector accepts: it is left out of the check. */
    EXPECT_EQ(fields(interop::kMalformedFramesFilter, "frame.number"), "");
    const std::string writer = value("b_writer");
    ASSERT_EQ(writer.size(), 32u) << g_run.all;
    EXPECT_NE(fields("rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x" + writer.substr(24), "frame.number"), "");
}

/*
 * Each batching writer's samples, 12 and 1024 octets, reach A once each and in order; the best-effort ones too, as
 * they travel once the stream is over, on a quiet loopback.
 */
TEST_F(TwoParticipantsTest, BatchedSamplesArriveOnceEachInOrder)
{
    std::map<std::string, std::string> expected = {{"b_heard_stream", "1"}};
    for (const std::string kind : {"batched_", "batched_best_effort_"}) {
        expected["b_" + kind + "matched"] = "1";
        expected["b_" + kind + "failed_writes"] = "0";
        expected["a_" + kind + "matched"] = "1";
        expected["a_" + kind + "took"] = std::to_string(kBatchedSamples);
        expected["a_" + kind + "missed"] = "0";
        expected["a_" + kind + "wrong"] = "0";
    }
    for (const auto &each : expected) {
        EXPECT_EQ(value(each.first), each.second) << each.first << "\n" << g_run.all;
    }
}

/*
 * The analyzer decodes every DATA_BATCH, each of its samples too, without a fault. Each batching writer's batches,
 * each counted once however often it went, are numbered from 1 on and hold the samples from 1 on, one after the
 * other: every sample written, none twice, more than one to some batch, each sample with its own size (the octets'
 * length and the octets).
 */
TEST_F(TwoParticipantsTest, TheAnalyzerDecodesEveryBatch)
{
    std::string problems;
    const std::map<std::string, std::vector<DecodedBatch>> batches = decodedBatches(
        tshark("-r " + g_run.captureFile +
               " -o rtps.max_batch_samples_dissected:100000"
               " -Y 'rtps.sm.id == 0x18' -T fields -e frame.number -e rtps.sm.id -e rtps.sm.wrEntityId"
               " -e rtps.sm.seqNumber -e rtps.data_batch.sample_count -e rtps.data_batch.offset_to_last_sample_sn"
               " -e rtps.data_batch.serialized_data_length -e _ws.malformed -e _ws.expert.severity"),
        &problems);
    EXPECT_EQ(problems, "");
    for (const char *name : {"b_batched_writer", "b_batched_best_effort_writer"}) {
        const std::string writer = value(name);
        ASSERT_EQ(writer.size(), 32u) << name << "\n" << g_run.all;
        const auto sent = batches.find("0x" + writer.substr(24));
        ASSERT_NE(sent, batches.end()) << name << " sent no DATA_BATCH";
        std::map<uint64_t, DecodedBatch> distinct;
        for (const DecodedBatch &each : sent->second) {
            const auto earlier = distinct.emplace(each.batchSn, each).first->second;
            EXPECT_TRUE(earlier.firstSampleSn == each.firstSampleSn && earlier.sampleLengths == each.sampleLengths)
                << name << " sent batch " << each.batchSn << " twice with different samples";
        }
        uint64_t nextBatch = 1;
        uint64_t nextSample = 1;
        uint64_t largest = 0;
        for (const auto &each : distinct) {
            const DecodedBatch &batch = each.second;
            EXPECT_EQ(batch.batchSn, nextBatch) << name;
            EXPECT_EQ(batch.firstSampleSn, nextSample) << name << " batch " << batch.batchSn;
            EXPECT_EQ(batch.offsetToLastSampleSn + 1, batch.sampleCount) << name << " batch " << batch.batchSn;
            std::vector<uint64_t> lengths;
            for (uint64_t sn = batch.firstSampleSn; sn < batch.firstSampleSn + batch.sampleCount; ++sn)
                lengths.push_back(4 + batchedSample((uint32_t)(sn - 1)).size());
            EXPECT_EQ(batch.sampleLengths, lengths) << name << " batch " << batch.batchSn;
            nextBatch = batch.batchSn + 1;
            nextSample = batch.firstSampleSn + batch.sampleCount;
            largest = std::max(largest, batch.sampleCount);
        }
        EXPECT_EQ(nextSample - 1, (uint64_t)kBatchedSamples) << name;
        EXPECT_GT(largest, 1u) << name;
    }
}

/* B's TopicQuery, without a filter class, reaches A's dispatcher as "DDSSQL" under its GUID and B's reader. */
TEST_F(TwoParticipantsTest, ATopicQueryReachesTheDispatcher)
{
    EXPECT_EQ(value("b_topic_query_announced"), "1") << g_run.all;
    EXPECT_EQ(values("a_topic_query"),
              std::vector<std::string>{value("b_topic_query") + " DDSSQL [1 = 1] " + value("b_query_reader")})
        << g_run.all;
}

/* A's "DDSServiceRequest" user reader holds B's request: service id 1 (TopicQuery) under the TopicQuery's GUID. */
TEST_F(TwoParticipantsTest, TheUserServiceRequestReaderGetsTheRequest)
{
    EXPECT_EQ(value("a_user_reader"), "1") << g_run.all;
    EXPECT_EQ(values("a_user_request"), std::vector<std::string>{"1 " + value("b_topic_query")}) << g_run.all;
}

/*
 * A's history of the queried topic reaches the TopicQuery's queue of B's reader, not the reader's own (volatile)
 * queue; once B cancels the continuous TopicQuery, A drops it and A's later samples reach the reader's own queue only.
 * A take gives both, once each.
 */
TEST_F(TwoParticipantsTest, TopicQueryHistoryGoesToItsQueueUntilCancelled)
{
    const std::map<std::string, std::string> expected = {
        {"a_history_failed_writes", "0"},
        {"b_topic_query_listed", "1"},
        {"b_query_reader_enabled", "1"},
        {"b_topic_query_announced", "1"},
        {"b_topic_query_samples", std::to_string(kHistory)},
        {"b_reader_queue_samples", "0"},
        {"b_topic_query_cancelled", "1"},
        {"a_heard_cancelled", "1"},
        {"a_topic_queries_after_cancel", "0"},
        {"a_live_failed_writes", "0"},
        {"b_reader_queue_samples_after_cancel", std::to_string(kLive)},
        {"b_topic_query_samples_after_cancel", std::to_string(kHistory)},
        {"b_query_reader_took", std::to_string(kHistory + kLive)},
    };
    for (const auto &each : expected) {
        EXPECT_EQ(value(each.first), each.second) << each.first << "\n" << g_run.all;
    }
}

/* Both delete every entity and their participants once the exchange is over, A after its request listener ran. */
TEST_F(TwoParticipantsTest, BothParticipantsDeleteCleanly)
{
    EXPECT_EQ(value("a_deleted"), "1") << g_run.all;
    EXPECT_EQ(value("b_deleted"), "1") << g_run.all;
}

/*
 * With a sample unacknowledged, B's writer sends HEARTBEATs every 3 s; 0.1 s
 * once its property says so: at least 10 in the next 2 s.
 */
TEST_F(TwoParticipantsTest, ANewHeartbeatPeriodTakesEffect)
{
    EXPECT_EQ(value("b_last_write"), "1") << g_run.all;
    /* the service's success */
    EXPECT_EQ(value("b_heartbeat_slow"), std::to_string(0x20d1001)) << g_run.all;
    EXPECT_EQ(value("b_heartbeat_change"), std::to_string(0x20d1001)) << g_run.all;
    const std::string writer = value("b_writer");
    ASSERT_EQ(writer.size(), 32u) << g_run.all;
    const double slowFrom = atof(value("b_slow_from").c_str());
    const double fastFrom = atof(value("b_fast_from").c_str());
    ASSERT_GT(fastFrom, slowFrom) << g_run.all;
    const std::string times =
        fields("rtps.sm.id == 0x07 && rtps.sm.wrEntityId == 0x" + writer.substr(24), "frame.time_epoch");
    int slow = 0;
    int fast = 0;
    std::istringstream in(times);
    double t = 0;
    /* The first slow half second still holds the last sample's own heartbeat. */
    while (in >> t) {
        if (t >= slowFrom + 0.5 && t < fastFrom)
            ++slow;
        if (t >= fastFrom && t < fastFrom + 2)
            ++fast;
    }
    EXPECT_LE(slow, 1) << times;
    EXPECT_GE(fast, 10) << times;
}

} // namespace
} // namespace two_participants_test
