#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataReaderForwarders.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "disc/simple/PresentationStandIns.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* Whose listener a table reads: the reader's own, or its subscriber's stored one (which begins with the reader's). */
enum class ReaderListenerOwner { Reader, Subscriber };

template <ReaderListenerOwner owner>
bool DDS_DataReader_listenerOfI(DDS_DataReader *reader, DDS_DataReaderListener *listener)
{
    memset(listener, 0, sizeof(*listener));
    if (reader == nullptr) {
        return false;
    }
    if (owner == ReaderListenerOwner::Reader) {
        return DDS_DataReader_get_listenerXI(reader, listener) == DDS_RETCODE_OK;
    }
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    if (DDS_Subscriber_get_listenerXI(DDS_DataReader_get_subscriber(reader), &subscriberListener) != DDS_RETCODE_OK) {
        return false;
    }
    *listener = subscriberListener.as_datareaderlistener;
    return true;
}

/* The mark, the stored worker, the callback (skipped when null), the mark cleared. */
template <typename Call>
void DDS_DataReader_callI(DDS_Entity *entity, DDS_StatusMask bit, REDAWorker *worker, Call call)
{
    if (!DDS_Entity_set_callback_infoI(entity, (DDS_Long)bit, DDS_BOOLEAN_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CALLBACK_NOT_CALLED);
        return;
    }
    DDS_DomainParticipant_set_worker_per_threadI(DDS_Entity_get_participantI(entity), worker);
    call();
    DDS_Entity_clear_callback_infoI(entity, worker);
}

/*
 * A status slot that calls whatever its conversion returned: a loss whose reason has no DDS name is still
 * reported, with no reason.
 */
template <ReaderListenerOwner owner, typename Status, typename PresentationStatus, typename Callback, typename Result>
void DDS_DataReader_forwardStatusI(PRESLocalEndpoint *endpoint, const void *presentationStatus, REDAWorker *worker,
                                   DDS_StatusMask bit, Callback DDS_DataReaderListener::*member,
                                   Result (*convert)(Status *, const PresentationStatus *),
                                   DDS_ReturnCode_t (*finalize)(Status *))
{
    DDS_DataReader *reader = DDS_DataReader_from_presentation_readerI(endpoint);
    DDS_DataReaderListener listener;
    if (!DDS_DataReader_listenerOfI<owner>(reader, &listener)) {
        return;
    }
    Status status;
    memset(&status, 0, sizeof(status));
    (void)convert(&status, static_cast<const PresentationStatus *>(presentationStatus));
    Callback callback = listener.*member;
    if (callback != nullptr) {
        DDS_DataReader_callI(&reader->entity, bit, worker, [&] { callback(listener.listener_data, reader, &status); });
    }
    finalize(&status);
}

/* A status slot whose conversion may fail: then no callback, after "!get %s\n" with the status name. */
template <ReaderListenerOwner owner, typename Status, typename PresentationStatus, typename Callback>
void DDS_DataReader_forwardCheckedStatusI(PRESLocalEndpoint *endpoint, const void *presentationStatus,
                                          REDAWorker *worker, DDS_StatusMask bit,
                                          Callback DDS_DataReaderListener::*member,
                                          DDS_ReturnCode_t (*convert)(Status *, const PresentationStatus *),
                                          DDS_ReturnCode_t (*finalize)(Status *), const char *name)
{
    DDS_DataReader *reader = DDS_DataReader_from_presentation_readerI(endpoint);
    DDS_DataReaderListener listener;
    if (!DDS_DataReader_listenerOfI<owner>(reader, &listener)) {
        return;
    }
    Status status;
    memset(&status, 0, sizeof(status));
    if (convert(&status, static_cast<const PresentationStatus *>(presentationStatus)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, name);
    } else {
        Callback callback = listener.*member;
        if (callback != nullptr) {
            DDS_DataReader_callI(&reader->entity, bit, worker,
                                 [&] { callback(listener.listener_data, reader, &status); });
        }
    }
    finalize(&status);
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onRequestedDeadlineMissed(const void *, PRESLocalEndpoint *reader,
                                                              const void *status, REDAWorker *worker)
{
    DDS_DataReader_forwardStatusI<owner>(reader, status, worker, DDS_REQUESTED_DEADLINE_MISSED_STATUS,
                                         &DDS_DataReaderListener::on_requested_deadline_missed,
                                         DDS_RequestedDeadlineMissedStatus_from_presentation_status,
                                         DDS_RequestedDeadlineMissedStatus_finalize);
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onRequestedIncompatibleQos(const void *, PRESLocalEndpoint *reader,
                                                               const void *status, REDAWorker *worker)
{
    DDS_DataReader_forwardCheckedStatusI<owner>(reader, status, worker, DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS,
                                                &DDS_DataReaderListener::on_requested_incompatible_qos,
                                                DDS_RequestedIncompatibleQosStatus_from_presentation_status,
                                                DDS_RequestedIncompatibleQosStatus_finalize,
                                                "DDS_RequestedIncompatibleQosStatus");
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onSampleRejected(const void *, PRESLocalEndpoint *reader, const void *record,
                                                     REDAWorker *worker)
{
    const PRESSampleRejectedStatus *status = (const PRESSampleRejectedStatus *)record;
    DDS_PresentationSampleRejectedStatus presentation;
    DDS_PresentationSampleRejectedStatus_from_service_record(&presentation, status);
    DDS_DataReader_forwardCheckedStatusI<owner>(reader, &presentation, worker, DDS_SAMPLE_REJECTED_STATUS,
                                                &DDS_DataReaderListener::on_sample_rejected,
                                                DDS_SampleRejectedStatus_from_presentation_status,
                                                DDS_SampleRejectedStatus_finalize, "DDS_SampleRejectedStatus");
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onLivelinessChanged(const void *, PRESLocalEndpoint *reader, const void *status,
                                                        REDAWorker *worker)
{
    DDS_DataReader_forwardStatusI<owner>(
        reader, status, worker, DDS_LIVELINESS_CHANGED_STATUS, &DDS_DataReaderListener::on_liveliness_changed,
        DDS_LivelinessChangedStatus_from_presentation_status, DDS_LivelinessChangedStatus_finalize);
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onSampleLost(const void *, PRESLocalEndpoint *reader, const void *record,
                                                 REDAWorker *worker)
{
    /* The reader's own sample-lost record, whose reason the DDS form carries. */
    const PRESPsSampleLostStatus *status = (const PRESPsSampleLostStatus *)record;
    DDS_PresentationSampleLostStatus presentation;
    memset(&presentation, 0, sizeof(presentation));
    if (status != nullptr) {
        presentation.totalCount = status->totalCount;
        presentation.totalCountChange = status->totalCountChange;
        presentation.lastReason = status->lastReason;
    }
    DDS_DataReader_forwardStatusI<owner>(reader, &presentation, worker, DDS_SAMPLE_LOST_STATUS,
                                         &DDS_DataReaderListener::on_sample_lost,
                                         DDS_SampleLostStatus_from_presentation_status, DDS_SampleLostStatus_finalize);
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onSubscriptionMatched(const void *, PRESLocalEndpoint *reader, const void *status,
                                                          REDAWorker *worker)
{
    DDS_DataReader_forwardStatusI<owner>(
        reader, status, worker, DDS_SUBSCRIPTION_MATCHED_STATUS, &DDS_DataReaderListener::on_subscription_matched,
        DDS_SubscriptionMatchedStatus_from_presentation_status, DDS_SubscriptionMatchedStatus_finalize);
}

template <ReaderListenerOwner owner>
void DDS_DataReaderListener_forward_onDataAvailable(const void *, PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    DDS_DataReader *reader = DDS_DataReader_from_presentation_readerI(endpoint);
    DDS_DataReaderListener listener;
    if (DDS_DataReader_listenerOfI<owner>(reader, &listener) && listener.on_data_available != nullptr) {
        DDS_DataReader_callI(&reader->entity, DDS_DATA_AVAILABLE_STATUS, worker,
                             [&] { listener.on_data_available(listener.listener_data, reader); });
    }
}

/* The subscriber's listener as the factory's subscriber-listener hook may have changed it. */
void DDS_Subscriber_forward_onDataOnReaders(const void *, PRESLocalEndpoint *group, REDAWorker *worker)
{
    PRESPsGroupEntity *entity = reinterpret_cast<PRESPsGroupEntity *>(group);
    DDS_Subscriber *subscriber = entity != nullptr ? static_cast<DDS_Subscriber *>(entity->ddsObject) : nullptr;
    DDS_SubscriberListener listener;
    memset(&listener, 0, sizeof(listener));
    if (subscriber == nullptr || DDS_Subscriber_get_listenerX(subscriber, &listener) != DDS_RETCODE_OK ||
        listener.on_data_on_readers == nullptr) {
        return;
    }
    DDS_DomainParticipant_set_worker_per_threadI(DDS_Entity_get_participantI(&subscriber->entity), worker);
    if (!DDS_Entity_set_callback_infoI(&subscriber->entity, (DDS_Long)DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_TRUE,
                                       worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CALLBACK_NOT_CALLED);
        return;
    }
    listener.on_data_on_readers(listener.as_datareaderlistener.listener_data, subscriber);
    DDS_Entity_clear_callback_infoI(&subscriber->entity, worker);
}

const PRESPsReaderListener DDS_DataReader_g_forwarders = {
    DDS_DataReaderListener_forward_onRequestedDeadlineMissed<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onRequestedIncompatibleQos<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onSampleRejected<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onLivelinessChanged<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onSampleLost<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onSubscriptionMatched<ReaderListenerOwner::Reader>,
    DDS_DataReaderListener_forward_onDataAvailable<ReaderListenerOwner::Reader>,
    nullptr,
    nullptr,
    nullptr,
};

const PRESPsReaderListener DDS_Subscriber_g_forwarders = {
    DDS_DataReaderListener_forward_onRequestedDeadlineMissed<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onRequestedIncompatibleQos<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onSampleRejected<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onLivelinessChanged<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onSampleLost<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onSubscriptionMatched<ReaderListenerOwner::Subscriber>,
    DDS_DataReaderListener_forward_onDataAvailable<ReaderListenerOwner::Subscriber>,
    nullptr,
    DDS_Subscriber_forward_onDataOnReaders,
    nullptr,
};

} // namespace

const PRESPsReaderListener *DDS_DataReader_get_forwardersI(void)
{
    return &DDS_DataReader_g_forwarders;
}

const PRESPsReaderListener *DDS_Subscriber_get_forwardersI(void)
{
    return &DDS_Subscriber_g_forwarders;
}
