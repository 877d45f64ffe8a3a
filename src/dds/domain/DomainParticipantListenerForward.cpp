#include <stddef.h>
#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantForwarders.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "disc/simple/PresentationStandIns.h"
#include "log/Log.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceStatus.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/*
 * The participant's listener as the entity's participant holds it now, with the worker stored as the thread's;
 * false when there is no entity to report about.
 */
bool participantListenerOf(DDS_Entity *entity, DDS_DomainParticipantListener *listener, REDAWorker *worker)
{
    memset((void *)listener, 0, sizeof(*listener));
    DDS_DomainParticipant *participant = entity != nullptr ? DDS_Entity_get_participantI(entity) : nullptr;
    if (participant == nullptr || DDS_DomainParticipant_get_listenerXI(participant, listener) != DDS_RETCODE_OK) {
        return false;
    }
    DDS_DomainParticipant_set_worker_per_threadI(participant, worker);
    return true;
}

/*
 * The callback marked as one about the entity, as the entity's own listener's calls are: deleting that entity from
 * inside it would free what the thread reporting it still holds, and is refused like the same call from the
 * entity's own listener.
 */
template <typename Call>
void participantCall(DDS_Entity *entity, DDS_StatusMask bit, REDAWorker *worker, Call call)
{
    if (!DDS_Entity_set_callback_infoI(entity, (DDS_Long)bit, DDS_BOOLEAN_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CALLBACK_NOT_CALLED);
        return;
    }
    call();
    DDS_Entity_clear_callback_infoI(entity, worker);
}

/* Each status belongs to one part of the participant listener, whose data its callback receives. */
template <typename Part>
struct ListenerPart;

template <>
struct ListenerPart<DDS_DataReaderListener> {
    using Entity = DDS_DataReader;
    static const DDS_DataReaderListener &of(const DDS_DomainParticipantListener &listener)
    {
        return listener.as_subscriberlistener.as_datareaderlistener;
    }
    static Entity *entity(DDS_Entity *entity) { return DDS_DataReader_from_entityI(entity); }
};

template <>
struct ListenerPart<DDS_DataWriterListener> {
    using Entity = DDS_DataWriter;
    static const DDS_DataWriterListener &of(const DDS_DomainParticipantListener &listener)
    {
        return listener.as_publisherlistener.as_datawriterlistener;
    }
    static Entity *entity(DDS_Entity *entity) { return DDS_DataWriter_from_entityI(entity); }
};

/*
 * A status slot: the status converted (what the conversion returns is not looked at), the endpoint's entity
 * found, the callback of the participant's listener called when it is set. Statuses holding memory of their own
 * give it back afterwards.
 */
template <typename Part, typename Callback, typename Result, typename Status, typename Source>
void forwardStatus(PRESLocalEndpoint *endpoint, const void *record, REDAWorker *worker, DDS_StatusMask bit,
                   Callback Part::*member, Result (*convert)(Status *, const Source *),
                   DDS_ReturnCode_t (*release)(Status *) = nullptr)
{
    Status status;
    memset((void *)&status, 0, sizeof(status));
    (void)convert(&status, static_cast<const Source *>(record));
    DDS_Entity *entity = DDS_Entity_from_presentation_entityI(endpoint);
    DDS_DomainParticipantListener listener;
    if (participantListenerOf(entity, &listener, worker)) {
        const Part &part = ListenerPart<Part>::of(listener);
        Callback callback = part.*member;
        if (callback != nullptr) {
            participantCall(entity, bit, worker,
                            [&] { callback(part.listener_data, ListenerPart<Part>::entity(entity), &status); });
        }
    }
    if (release != nullptr) {
        release(&status);
    }
}

void forwardOnInconsistentTopic(const PRESTopicListener *, PRESTopic *presentationTopic,
                                const PRESInconsistentTopicStatus *record, REDAWorker *worker)
{
    DDS_InconsistentTopicStatus status;
    memset((void *)&status, 0, sizeof(status));
    DDS_InconsistentTopicStatus_from_presentation_status(&status, record);
    DDS_Topic *topic = presentationTopic != nullptr ? static_cast<DDS_Topic *>(presentationTopic->userObject) : nullptr;
    DDS_DomainParticipantListener listener;
    if (topic != nullptr && participantListenerOf(&topic->entity, &listener, worker) &&
        listener.as_topiclistener.on_inconsistent_topic != nullptr) {
        participantCall(&topic->entity, DDS_INCONSISTENT_TOPIC_STATUS, worker, [&] {
            listener.as_topiclistener.on_inconsistent_topic(listener.as_topiclistener.listener_data, topic, &status);
        });
    }
}

void forwardOnRequestedDeadlineMissed(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *worker)
{
    forwardStatus(reader, status, worker, DDS_REQUESTED_DEADLINE_MISSED_STATUS,
                  &DDS_DataReaderListener::on_requested_deadline_missed,
                  DDS_RequestedDeadlineMissedStatus_from_presentation_status);
}

/* Called whatever the conversion returned. */
void forwardOnRequestedIncompatibleQos(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *worker)
{
    forwardStatus(reader, status, worker, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
                  &DDS_DataReaderListener::on_requested_incompatible_qos,
                  DDS_RequestedIncompatibleQosStatus_from_presentation_status,
                  DDS_RequestedIncompatibleQosStatus_finalize);
}

void forwardOnSampleRejected(const void *, PRESLocalEndpoint *reader, const void *record, REDAWorker *worker)
{
    const PRESSampleRejectedStatus *source = static_cast<const PRESSampleRejectedStatus *>(record);
    DDS_PresentationSampleRejectedStatus presentation;
    DDS_PresentationSampleRejectedStatus_from_service_record(&presentation, source);
    forwardStatus(reader, &presentation, worker, DDS_SAMPLE_REJECTED_STATUS,
                  &DDS_DataReaderListener::on_sample_rejected, DDS_SampleRejectedStatus_from_presentation_status);
}

void forwardOnLivelinessChanged(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *worker)
{
    forwardStatus(reader, status, worker, DDS_LIVELINESS_CHANGED_STATUS, &DDS_DataReaderListener::on_liveliness_changed,
                  DDS_LivelinessChangedStatus_from_presentation_status);
}

void forwardOnSampleLost(const void *, PRESLocalEndpoint *reader, const void *record, REDAWorker *worker)
{
    /* The reader's own sample-lost record, whose reason the DDS form carries. */
    const PRESPsSampleLostStatus *source = static_cast<const PRESPsSampleLostStatus *>(record);
    DDS_PresentationSampleLostStatus presentation;
    memset((void *)&presentation, 0, sizeof(presentation));
    if (source != nullptr) {
        presentation.totalCount = source->totalCount;
        presentation.totalCountChange = source->totalCountChange;
        presentation.lastReason = source->lastReason;
    }
    forwardStatus(reader, &presentation, worker, DDS_SAMPLE_LOST_STATUS, &DDS_DataReaderListener::on_sample_lost,
                  DDS_SampleLostStatus_from_presentation_status);
}

void forwardOnSubscriptionMatched(const void *, PRESLocalEndpoint *reader, const void *status, REDAWorker *worker)
{
    forwardStatus(reader, status, worker, DDS_SUBSCRIPTION_MATCHED_STATUS,
                  &DDS_DataReaderListener::on_subscription_matched,
                  DDS_SubscriptionMatchedStatus_from_presentation_status);
}

void forwardOnDataAvailable(const void *, PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    DDS_Entity *entity = DDS_Entity_from_presentation_entityI(endpoint);
    DDS_DomainParticipantListener listener;
    if (participantListenerOf(entity, &listener, worker)) {
        const DDS_DataReaderListener &part = listener.as_subscriberlistener.as_datareaderlistener;
        if (part.on_data_available != nullptr) {
            participantCall(entity, DDS_DATA_AVAILABLE_STATUS, worker,
                            [&] { part.on_data_available(part.listener_data, DDS_DataReader_from_entityI(entity)); });
        }
    }
}

void forwardOnDataOnReaders(const void *, PRESLocalEndpoint *group, REDAWorker *worker)
{
    DDS_Entity *entity = DDS_Entity_from_presentation_entityI(group);
    DDS_DomainParticipantListener listener;
    if (participantListenerOf(entity, &listener, worker) &&
        listener.as_subscriberlistener.on_data_on_readers != nullptr) {
        participantCall(entity, DDS_DATA_ON_READERS_STATUS, worker, [&] {
            listener.as_subscriberlistener.on_data_on_readers(
                listener.as_subscriberlistener.as_datareaderlistener.listener_data,
                DDS_Subscriber_from_entityI(entity));
        });
    }
}

void forwardOnOfferedDeadlineMissed(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                                    REDAWorker *worker)
{
    forwardStatus(writer, status, worker, DDS_OFFERED_DEADLINE_MISSED_STATUS,
                  &DDS_DataWriterListener::on_offered_deadline_missed,
                  DDS_OfferedDeadlineMissedStatus_from_presentation_status);
}

/* The one participant forwarder that checks its conversion: a failed one is logged and nobody is called. */
void forwardOnOfferedIncompatibleQos(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint, const void *record,
                                     REDAWorker *worker)
{
    DDS_OfferedIncompatibleQosStatus status;
    memset((void *)&status, 0, sizeof(status));
    if (DDS_OfferedIncompatibleQosStatus_from_presentation_status(
            &status, static_cast<const DDS_PresentationIncompatibleQosStatus *>(record)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "status");
    } else {
        DDS_Entity *entity = DDS_Entity_from_presentation_entityI(endpoint);
        DDS_DomainParticipantListener listener;
        if (participantListenerOf(entity, &listener, worker)) {
            const DDS_DataWriterListener &part = listener.as_publisherlistener.as_datawriterlistener;
            if (part.on_offered_incompatible_qos != nullptr) {
                participantCall(entity, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, worker, [&] {
                    part.on_offered_incompatible_qos(part.listener_data, DDS_DataWriter_from_entityI(entity), &status);
                });
            }
        }
    }
    DDS_OfferedIncompatibleQosStatus_finalize(&status);
}

void forwardOnLivelinessLost(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                             REDAWorker *worker)
{
    forwardStatus(writer, status, worker, DDS_LIVELINESS_LOST_STATUS, &DDS_DataWriterListener::on_liveliness_lost,
                  DDS_LivelinessLostStatus_from_presentation_status);
}

void forwardOnReliableReaderActivityChanged(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                                            REDAWorker *worker)
{
    forwardStatus(writer, status, worker, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS,
                  &DDS_DataWriterListener::on_reliable_reader_activity_changed,
                  DDS_ReliableReaderActivityChangedStatus_from_presentation_status);
}

void forwardOnPublicationMatched(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                                 REDAWorker *worker)
{
    forwardStatus(writer, status, worker, DDS_PUBLICATION_MATCHED_STATUS,
                  &DDS_DataWriterListener::on_publication_matched,
                  DDS_PublicationMatchedStatus_from_presentation_status);
}

void forwardOnReliableWriterCacheChanged(const PRESPsWriterListener *, PRESLocalEndpoint *writer, const void *status,
                                         REDAWorker *worker)
{
    forwardStatus(writer, status, worker, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS,
                  &DDS_DataWriterListener::on_reliable_writer_cache_changed,
                  DDS_ReliableWriterCacheChangedStatus_from_presentation_status);
}

/*
 * The table in the presentation layer's layouts: its topic listener, an empty slot, the service listener's nine
 * reader operations, then a whole writer listener of which only the statuses are filled.
 */
struct DDS_DomainParticipantForwarderTable {
    PRESTopicListener topic;
    void (*unused)(void);
    PRESPsReaderStatusOperation onRequestedDeadlineMissed;
    PRESPsReaderStatusOperation onRequestedIncompatibleQos;
    PRESPsReaderStatusOperation onSampleRejected;
    PRESPsReaderStatusOperation onLivelinessChanged;
    PRESPsReaderStatusOperation onSampleLost;
    PRESPsReaderStatusOperation onSubscriptionMatched;
    PRESPsReaderNotifyOperation onDataAvailable;
    PRESPsReaderStatusOperation onRemoteWriterBecameActive;
    PRESPsReaderNotifyOperation onDataOnReaders;
    PRESPsWriterListener writer;
};

static_assert(offsetof(DDS_DomainParticipantForwarderTable, onRequestedDeadlineMissed) == 2 * sizeof(void *),
              "the service reads the table from its third slot");
static_assert(offsetof(DDS_DomainParticipantForwarderTable, onDataAvailable) -
                      offsetof(DDS_DomainParticipantForwarderTable, onRequestedDeadlineMissed) ==
                  PRES_PS_READER_LISTENER_DATA_AVAILABLE * sizeof(void *),
              "data available at the service's position");
static_assert(offsetof(DDS_DomainParticipantForwarderTable, onDataOnReaders) -
                      offsetof(DDS_DomainParticipantForwarderTable, onRequestedDeadlineMissed) ==
                  PRES_PS_READER_LISTENER_DATA_ON_READERS * sizeof(void *),
              "data on readers at the service's position");
static_assert(offsetof(DDS_DomainParticipantForwarderTable, writer) -
                      offsetof(DDS_DomainParticipantForwarderTable, onRequestedDeadlineMissed) ==
                  PRES_PS_SERVICE_LISTENER_READER_PART_SIZE,
              "the writer part where the service looks for it");

const DDS_DomainParticipantForwarderTable DDS_DomainParticipant_g_forwarders = {
    {forwardOnInconsistentTopic},
    nullptr,
    forwardOnRequestedDeadlineMissed,
    forwardOnRequestedIncompatibleQos,
    forwardOnSampleRejected,
    forwardOnLivelinessChanged,
    forwardOnSampleLost,
    forwardOnSubscriptionMatched,
    forwardOnDataAvailable,
    nullptr,
    forwardOnDataOnReaders,
    {forwardOnOfferedDeadlineMissed, forwardOnOfferedIncompatibleQos, forwardOnLivelinessLost,
     forwardOnReliableReaderActivityChanged, forwardOnPublicationMatched, forwardOnReliableWriterCacheChanged, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

const PRESTopicListener *DDS_DomainParticipant_get_forwardersI(void)
{
    return &DDS_DomainParticipant_g_forwarders.topic;
}

const void *DDS_DomainParticipant_get_service_forwardersI(void)
{
    return &DDS_DomainParticipant_g_forwarders.onRequestedDeadlineMissed;
}
