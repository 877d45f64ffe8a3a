#include <string.h>

#include "dds/domain/AcknowledgmentInfo.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DataWriterForwarders.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Status.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/TopicLogI.h"
#include "dds/qos/Locator.h"
#include "log/CommonMessages.h"
#include "pres/common/Common.h"
#include "pres/psservice/PsServiceStatus.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* Whose listener a table reads: the writer's own, or its publisher's (which begins with the writer's fields). */
enum class WriterListenerOwner { Writer, Publisher };

template <WriterListenerOwner owner>
bool DDS_DataWriter_listenerOfI(DDS_DataWriter *writer, DDS_DataWriterListener *listener)
{
    memset(listener, 0, sizeof(*listener));
    if (writer == nullptr) {
        return false;
    }
    if (owner == WriterListenerOwner::Writer) {
        return DDS_DataWriter_get_listenerXI(writer, listener) == DDS_RETCODE_OK;
    }
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    if (DDS_Publisher_get_listenerXI(DDS_DataWriter_get_publisher(writer), &publisherListener) != DDS_RETCODE_OK) {
        return false;
    }
    *listener = publisherListener.as_datawriterlistener;
    return true;
}

/*
 * The pattern every forwarder shares: the writer marked as inside a callback of the status bit, the worker
 * stored as the participant's, the callback (skipped when null), the mark cleared.
 */
template <typename Call>
void DDS_DataWriter_callI(DDS_DataWriter *writer, DDS_StatusMask bit, REDAWorker *worker, Call call)
{
    if (!DDS_Entity_set_callback_infoI(&writer->entity, (DDS_Long)bit, DDS_BOOLEAN_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CALLBACK_NOT_CALLED);
        return;
    }
    DDS_DomainParticipant_set_worker_per_threadI(DDS_Entity_get_participantI(&writer->entity), worker);
    call();
    DDS_Entity_clear_callback_infoI(&writer->entity, worker);
}

/* A status slot: convert, call, finalize. */
template <WriterListenerOwner owner, typename Status, typename PresentationStatus, typename Callback>
void DDS_DataWriter_forwardStatusI(PRESLocalEndpoint *endpoint, const void *presentationStatus, REDAWorker *worker,
                                   DDS_StatusMask bit, Callback DDS_DataWriterListener::*member,
                                   void (*convert)(Status *, const PresentationStatus *),
                                   DDS_ReturnCode_t (*finalize)(Status *))
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (!DDS_DataWriter_listenerOfI<owner>(writer, &listener)) {
        return;
    }
    Status status;
    memset(&status, 0, sizeof(status));
    convert(&status, static_cast<const PresentationStatus *>(presentationStatus));
    Callback callback = listener.*member;
    if (callback != nullptr) {
        DDS_DataWriter_callI(writer, bit, worker, [&] { callback(listener.listener_data, writer, &status); });
    }
    finalize(&status);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onOfferedDeadlineMissedI(const PRESPsWriterListener *, PRESLocalEndpoint *writer,
                                                             const void *status, REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(
        writer, status, worker, DDS_OFFERED_DEADLINE_MISSED_STATUS, &DDS_DataWriterListener::on_offered_deadline_missed,
        DDS_OfferedDeadlineMissedStatus_from_presentation_status, DDS_OfferedDeadlineMissedStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onOfferedIncompatibleQosI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                              const void *presentationStatus, REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (!DDS_DataWriter_listenerOfI<owner>(writer, &listener)) {
        return;
    }
    DDS_OfferedIncompatibleQosStatus status;
    memset(&status, 0, sizeof(status));
    if (DDS_OfferedIncompatibleQosStatus_from_presentation_status(
            &status, static_cast<const DDS_PresentationIncompatibleQosStatus *>(presentationStatus)) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "status");
    } else if (listener.on_offered_incompatible_qos != nullptr) {
        DDS_DataWriter_callI(writer, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, worker,
                             [&] { listener.on_offered_incompatible_qos(listener.listener_data, writer, &status); });
    }
    DDS_OfferedIncompatibleQosStatus_finalize(&status);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onLivelinessLostI(const PRESPsWriterListener *, PRESLocalEndpoint *writer,
                                                      const void *status, REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(
        writer, status, worker, DDS_LIVELINESS_LOST_STATUS, &DDS_DataWriterListener::on_liveliness_lost,
        DDS_LivelinessLostStatus_from_presentation_status, DDS_LivelinessLostStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onReliableReaderActivityChangedI(const PRESPsWriterListener *,
                                                                     PRESLocalEndpoint *writer, const void *status,
                                                                     REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(writer, status, worker, DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS,
                                         &DDS_DataWriterListener::on_reliable_reader_activity_changed,
                                         DDS_ReliableReaderActivityChangedStatus_from_presentation_status,
                                         DDS_ReliableReaderActivityChangedStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onPublicationMatchedI(const PRESPsWriterListener *, PRESLocalEndpoint *writer,
                                                          const void *status, REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(
        writer, status, worker, DDS_PUBLICATION_MATCHED_STATUS, &DDS_DataWriterListener::on_publication_matched,
        DDS_PublicationMatchedStatus_from_presentation_status, DDS_PublicationMatchedStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onReliableWriterCacheChangedI(const PRESPsWriterListener *,
                                                                  PRESLocalEndpoint *writer, const void *status,
                                                                  REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(writer, status, worker, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS,
                                         &DDS_DataWriterListener::on_reliable_writer_cache_changed,
                                         DDS_ReliableWriterCacheChangedStatus_from_presentation_status,
                                         DDS_ReliableWriterCacheChangedStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onServiceRequestAcceptedI(const PRESPsWriterListener *, PRESLocalEndpoint *writer,
                                                              const void *status, REDAWorker *worker)
{
    DDS_DataWriter_forwardStatusI<owner>(writer, status, worker, DDS_SERVICE_REQUEST_ACCEPTED_STATUS,
                                         &DDS_DataWriterListener::on_service_request_accepted,
                                         DDS_ServiceRequestAcceptedStatus_from_presentation_status,
                                         DDS_ServiceRequestAcceptedStatus_finalize);
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onInstanceReplacedI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                        const PRESPsInstanceHandle *handle, REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (DDS_DataWriter_listenerOfI<owner>(writer, &listener) && listener.on_instance_replaced != nullptr) {
        DDS_DataWriter_callI(writer, DDS_INSTANCE_REPLACED_STATUS, worker, [&] {
            listener.on_instance_replaced(listener.listener_data, writer,
                                          reinterpret_cast<const DDS_InstanceHandle_t *>(handle));
        });
    }
}

/* The cookie the presentation layer hands lent to a DDS cookie; a refused loan leaves it empty. */
struct DDS_DataWriterCookieLoan {
    DDS_Cookie_t cookie;
    bool lent = false;
    explicit DDS_DataWriterCookieLoan(const PRESPsWriterCookie *presentationCookie)
    {
        DDS_Cookie_t_initialize(&cookie);
        if (presentationCookie != nullptr && presentationCookie->buffer != nullptr && presentationCookie->length > 0) {
            const PRESPsWriteCookie source = {0, presentationCookie->length, presentationCookie->buffer};
            lent = !DDS_Cookie_from_presentation_cookieI(&cookie, &source);
            if (!lent) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Failed to convert cookie");
            }
        }
    }
    ~DDS_DataWriterCookieLoan()
    {
        if (lent) {
            DDS_OctetSeq_unloan(&cookie.value);
        }
        DDS_Cookie_t_finalize(&cookie);
    }
};

template <WriterListenerOwner owner>
void *DDS_DataWriterListener_forward_onDataRequestI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                    const PRESPsWriterCookie *presentationCookie, REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    void *result = nullptr;
    if (DDS_DataWriter_listenerOfI<owner>(writer, &listener) && listener.on_data_request != nullptr) {
        DDS_DataWriterCookieLoan loan(presentationCookie);
        DDS_DataWriter_callI(writer, DDS_DATA_WRITER_PROTOCOL_STATUS, worker,
                             [&] { result = listener.on_data_request(listener.listener_data, writer, &loan.cookie); });
    }
    return result;
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onDataReturnI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                  void *sample, const PRESPsWriterCookie *presentationCookie,
                                                  REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (DDS_DataWriter_listenerOfI<owner>(writer, &listener) && listener.on_data_return != nullptr) {
        DDS_DataWriterCookieLoan loan(presentationCookie);
        DDS_DataWriter_callI(writer, DDS_DATA_WRITER_PROTOCOL_STATUS, worker,
                             [&] { listener.on_data_return(listener.listener_data, writer, sample, &loan.cookie); });
    }
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onSampleRemovedI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                     const PRESPsWriterCookie *presentationCookie, REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (DDS_DataWriter_listenerOfI<owner>(writer, &listener) && listener.on_sample_removed != nullptr) {
        DDS_DataWriterCookieLoan loan(presentationCookie);
        DDS_DataWriter_callI(writer, DDS_SAMPLE_REMOVED_STATUS, worker,
                             [&] { listener.on_sample_removed(listener.listener_data, writer, &loan.cookie); });
    }
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onDestinationUnreachableI(const PRESPsWriterListener *, PRESLocalEndpoint *endpoint,
                                                              const PRESPsInstanceHandle *handle,
                                                              const QELNetioLocator *presentationLocator,
                                                              REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (!DDS_DataWriter_listenerOfI<owner>(writer, &listener) || listener.on_destination_unreachable == nullptr) {
        return;
    }
    DDS_Locator_t locator = DDS_LOCATOR_INITIALIZER;
    DDS_EncapsulationId_t encapsulations[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX] = {};
    DDS_Long encapsulationCount = 0;
    if (presentationLocator != nullptr) {
        locator.kind = presentationLocator->kind;
        locator.port = presentationLocator->port;
        memcpy(locator.address, presentationLocator->address, sizeof(locator.address));
        encapsulationCount = presentationLocator->encapsulationCount;
        /* A count beyond the record's room is never trusted to size a copy. */
        if (encapsulationCount < 0 || encapsulationCount > QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
            encapsulationCount = encapsulationCount < 0 ? 0 : QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX;
        }
        for (DDS_Long i = 0; i < encapsulationCount; ++i) {
            encapsulations[i] = presentationLocator->encapsulations[i];
        }
    }
    const bool lent =
        DDS_EncapsulationIdSeq_loan_contiguous(&locator.encapsulations, encapsulations, encapsulationCount,
                                               QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) != 0;
    DDS_DataWriter_callI(writer, DDS_DATA_WRITER_PROTOCOL_STATUS, worker, [&] {
        listener.on_destination_unreachable(listener.listener_data, writer,
                                            reinterpret_cast<const DDS_InstanceHandle_t *>(handle), &locator);
    });
    if (lent) {
        DDS_EncapsulationIdSeq_unloan(&locator.encapsulations);
    }
    DDS_Locator_t_finalize(&locator);
}

/* Octets the presentation layer hands lent to a DDS octet sequence; a refused loan is logged and left empty. */
bool DDS_DataWriter_lendOctetsI(DDS_OctetSeq *sequence, const PRESPsWriterCookie *octets, const char *failure)
{
    if (octets == nullptr || octets->buffer == nullptr || octets->length <= 0) {
        return false;
    }
    const PRESPsWriteCookie source = {0, octets->length, octets->buffer};
    if (DDS_OctetSeq_loan_contiguous(sequence, static_cast<DDS_Octet *>(source.value), source.length, source.length)) {
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, failure);
    return false;
}

template <WriterListenerOwner owner>
void DDS_DataWriterListener_forward_onApplicationAcknowledgmentI(const PRESPsWriterListener *,
                                                                 PRESLocalEndpoint *endpoint,
                                                                 const PRESPsWriterAppAckRecord *record,
                                                                 REDAWorker *worker)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_presentation_writerI(endpoint);
    DDS_DataWriterListener listener;
    if (record == nullptr || !DDS_DataWriter_listenerOfI<owner>(writer, &listener) ||
        listener.on_application_acknowledgment == nullptr) {
        return;
    }
    DDS_AcknowledgmentInfo info;
    memset(&info, 0, sizeof(info));
    DDS_Cookie_t_initialize(&info.cookie);
    DDS_OctetSeq_initialize(&info.response_data.value);
    memcpy(&info.subscription_handle, &record->readerHandle, sizeof(info.subscription_handle));
    PRESCommon_guidToNetworkOrder(info.sample_identity.writer_guid.value,
                                  reinterpret_cast<const uint32_t *>(&record->writerGuid));
    info.sample_identity.sequence_number.high = record->sn.high;
    info.sample_identity.sequence_number.low = record->sn.low;
    info.valid_response_data = record->responseFlag == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const bool responseLent =
        DDS_DataWriter_lendOctetsI(&info.response_data.value, &record->responseData, "Failed to convert response data");
    const bool cookieLent = DDS_DataWriter_lendOctetsI(&info.cookie.value, &record->cookie, "Failed to convert cookie");
    DDS_DataWriter_callI(writer, DDS_APPLICATION_ACKNOWLEDGMENT_STATUS, worker,
                         [&] { listener.on_application_acknowledgment(listener.listener_data, writer, &info); });
    if (responseLent) {
        DDS_OctetSeq_unloan(&info.response_data.value);
    }
    if (cookieLent) {
        DDS_OctetSeq_unloan(&info.cookie.value);
    }
    DDS_Cookie_t_finalize(&info.cookie);
    DDS_AckResponseData_t_finalize(&info.response_data);
}

const PRESPsWriterListener DDS_DataWriter_g_forwarders = {
    DDS_DataWriterListener_forward_onOfferedDeadlineMissedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onOfferedIncompatibleQosI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onLivelinessLostI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onReliableReaderActivityChangedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onPublicationMatchedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onReliableWriterCacheChangedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onDataRequestI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onDataReturnI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onSampleRemovedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onDestinationUnreachableI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onInstanceReplacedI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onApplicationAcknowledgmentI<WriterListenerOwner::Writer>,
    DDS_DataWriterListener_forward_onServiceRequestAcceptedI<WriterListenerOwner::Writer>,
};

/* A publisher listener hears the writer statuses and replaced instances only. */
const PRESPsWriterListener DDS_Publisher_g_forwarders = {
    DDS_DataWriterListener_forward_onOfferedDeadlineMissedI<WriterListenerOwner::Publisher>,
    DDS_DataWriterListener_forward_onOfferedIncompatibleQosI<WriterListenerOwner::Publisher>,
    DDS_DataWriterListener_forward_onLivelinessLostI<WriterListenerOwner::Publisher>,
    DDS_DataWriterListener_forward_onReliableReaderActivityChangedI<WriterListenerOwner::Publisher>,
    DDS_DataWriterListener_forward_onPublicationMatchedI<WriterListenerOwner::Publisher>,
    DDS_DataWriterListener_forward_onReliableWriterCacheChangedI<WriterListenerOwner::Publisher>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    DDS_DataWriterListener_forward_onInstanceReplacedI<WriterListenerOwner::Publisher>,
    nullptr,
    nullptr,
};

} // namespace

DDS_Boolean DDS_Cookie_from_presentation_cookieI(DDS_Cookie_t *self, const PRESPsWriteCookie *cookie)
{
    return DDS_OctetSeq_loan_contiguous(&self->value, static_cast<DDS_Octet *>(cookie->value), cookie->length,
                                        cookie->length)
               ? DDS_BOOLEAN_FALSE
               : DDS_BOOLEAN_TRUE;
}

const PRESPsWriterListener *DDS_DataWriter_get_forwardersI(void)
{
    return &DDS_DataWriter_g_forwarders;
}

const PRESPsWriterListener *DDS_Publisher_get_forwardersI(void)
{
    return &DDS_Publisher_g_forwarders;
}
