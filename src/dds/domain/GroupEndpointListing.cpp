#include "advlog/AdvLogger.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsGroupAccess.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The end of a group's iteration: its own reason. */
#define DDS_GROUP_LISTING_END 0x20d1000

/* What begin and end need before the presentation step: 0, or the reason after its message. */
DDS_ReturnCode_t DDS_GroupEndpoints_check_walkI(DDS_Entity *owner, PRESPsGroupEntity *group, const void *iterator,
                                                const char *groupName, REDAWorker **worker)
{
    if (iterator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "iterator");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, groupName);
        return DDS_RETCODE_ERROR;
    }
    *worker = DDS_DomainParticipant_get_worker_per_threadI(DDS_Entity_get_participantI(owner));
    if (*worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/*
 * Stores the group's created endpoints into the sequence under the group's lock: an owning sequence grows to the
 * count, a loaned one keeps what fits and reports 5.
 */
template <typename Seq, typename Endpoint, typename Owner, typename Ops>
DDS_ReturnCode_t DDS_GroupEndpoints_listI(Owner *self, Seq *sequence, const Ops &ops)
{
    DDS_Entity *owner = &self->entity;
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(owner);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, owner->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    worker = DDS_Entity_enter_contextI(owner);
    ADVLOGContext_enter(worker, ops.activity, 0, nullptr);
    typename Ops::Iterator iterator{};
    DDS_Long count = 0;
    DDS_ReturnCode_t result = ops.begin(self, &iterator, &count);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.beginName);
        ADVLOGContext_leave(worker, ops.activity);
        DDS_Entity_leave_contextI(owner, worker);
        return result;
    }
    const bool owned = ops.hasOwnership(sequence) != 0;
    if (owned && ops.getMaximum(sequence) < count && !ops.setMaximum(sequence, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum");
        result = DDS_RETCODE_ERROR;
    } else if (!ops.setLength(sequence, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
        result = DDS_RETCODE_ERROR;
    }
    while (result == DDS_RETCODE_OK) {
        int32_t reason = 0;
        PRESLocalEndpoint *endpoint = ops.next(self->group, &reason, &iterator, worker);
        if (endpoint == nullptr) {
            if (reason != DDS_GROUP_LISTING_END) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.nextName);
                result = DDS_ReturnCode_from_presentation_retcode(reason);
            }
            break;
        }
        Endpoint *entity = ops.fromPresentation(endpoint);
        /* An endpoint whose record is not in place yet is one still being created: not listed. */
        if (entity == nullptr || !ops.isCreated(entity)) {
            continue;
        }
        const DDS_Long length = ops.getLength(sequence);
        if (length == ops.getMaximum(sequence)) {
            if (owned) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, ops.inconsistentText);
                result = DDS_RETCODE_ERROR;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "sequence out of space");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
            }
            break;
        }
        if (!ops.setLength(sequence, length + 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
            result = DDS_RETCODE_ERROR;
            break;
        }
        *ops.reference(sequence, length) = entity;
    }
    const DDS_ReturnCode_t ended = ops.end(self, &iterator);
    if (ended != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.endName);
        result = ended;
    }
    ADVLOGContext_leave(worker, ops.activity);
    DDS_Entity_leave_contextI(owner, worker);
    return result;
}

struct DDS_WriterListingOps {
    const QELLogMessage *activity = &DDS_ENTITY_LOG_CONTEXT_GET_ALL_WRITERS;
    const char *beginName = "DDS_Publisher_begin_get_datawritersI";
    const char *nextName = "DDS_Publisher_get_next_writerI";
    const char *endName = "DDS_Publisher_end_get_datawritersI";
    const char *inconsistentText = "writerCount inconsistent with sequenceMaxLength";
    typedef REDACursor *Iterator;
    static PRESLocalEndpoint *next(PRESPsGroupEntity *group, int32_t *reason, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsWriterGroup_getNextPsWriter(group, reason, *iterator, worker);
    }
    decltype(&DDS_Publisher_begin_get_datawritersI) begin = DDS_Publisher_begin_get_datawritersI;
    decltype(&DDS_Publisher_end_get_datawritersI) end = DDS_Publisher_end_get_datawritersI;
    decltype(&DDS_DataWriter_from_presentation_writerI) fromPresentation = DDS_DataWriter_from_presentation_writerI;
    decltype(&DDS_DataWriter_is_createdI) isCreated = DDS_DataWriter_is_createdI;
    decltype(&DDS_DataWriterSeq_has_ownership) hasOwnership = DDS_DataWriterSeq_has_ownership;
    decltype(&DDS_DataWriterSeq_get_maximum) getMaximum = DDS_DataWriterSeq_get_maximum;
    decltype(&DDS_DataWriterSeq_set_maximum) setMaximum = DDS_DataWriterSeq_set_maximum;
    decltype(&DDS_DataWriterSeq_get_length) getLength = DDS_DataWriterSeq_get_length;
    decltype(&DDS_DataWriterSeq_set_length) setLength = DDS_DataWriterSeq_set_length;
    decltype(&DDS_DataWriterSeq_get_reference) reference = DDS_DataWriterSeq_get_reference;
};

struct DDS_ReaderListingOps {
    const QELLogMessage *activity = &DDS_ENTITY_LOG_CONTEXT_GET_ALL_READERS;
    const char *beginName = "DDS_Subscriber_begin_get_datareadersI";
    const char *nextName = "DDS_Subscriber_get_next_readerI";
    const char *endName = "DDS_Subscriber_end_get_datareadersI";
    const char *inconsistentText = "readerCount inconsistent with sequenceMaxLength";
    typedef PRESPsReaderGroupIterator Iterator;
    static PRESLocalEndpoint *next(PRESPsGroupEntity *group, int32_t *reason, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsReaderGroup_getNextPsReader(group, reason, iterator, QEL_FALSE, -1, -1, -1, worker);
    }
    decltype(&DDS_Subscriber_begin_get_datareadersI) begin = DDS_Subscriber_begin_get_datareadersI;
    decltype(&DDS_Subscriber_end_get_datareadersI) end = DDS_Subscriber_end_get_datareadersI;
    decltype(&DDS_DataReader_from_presentation_readerI) fromPresentation = DDS_DataReader_from_presentation_readerI;
    decltype(&DDS_DataReader_is_createdI) isCreated = DDS_DataReader_is_createdI;
    decltype(&DDS_DataReaderSeq_has_ownership) hasOwnership = DDS_DataReaderSeq_has_ownership;
    decltype(&DDS_DataReaderSeq_get_maximum) getMaximum = DDS_DataReaderSeq_get_maximum;
    decltype(&DDS_DataReaderSeq_set_maximum) setMaximum = DDS_DataReaderSeq_set_maximum;
    decltype(&DDS_DataReaderSeq_get_length) getLength = DDS_DataReaderSeq_get_length;
    decltype(&DDS_DataReaderSeq_set_length) setLength = DDS_DataReaderSeq_set_length;
    decltype(&DDS_DataReaderSeq_get_reference) reference = DDS_DataReaderSeq_get_reference;
};

} // namespace

DDS_ReturnCode_t DDS_Publisher_begin_get_datawritersI(DDS_Publisher *self, REDACursor **iterator, DDS_Long *count)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result =
        DDS_GroupEndpoints_check_walkI(&self->entity, self->group, iterator, "presPublisher", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    int32_t writers = 0;
    if (!PRESPsWriterGroup_beginGetPsWriters(self->group, iterator, &writers, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "PRESPsWriterGroup_beginGetPsWriters");
        return DDS_RETCODE_ERROR;
    }
    if (count != nullptr) {
        *count = writers;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Publisher_end_get_datawritersI(DDS_Publisher *self, REDACursor **iterator)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result =
        DDS_GroupEndpoints_check_walkI(&self->entity, self->group, iterator, "presPublisher", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    const QELBool ended = PRESPsWriterGroup_endGetPsWriters(self->group, *iterator, worker);
    *iterator = nullptr;
    if (!ended) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "PRESPsWriterGroup_endGetPsWriters");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Subscriber_begin_get_datareadersI(DDS_Subscriber *self, PRESPsReaderGroupIterator *iterator,
                                                       DDS_Long *count)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result =
        DDS_GroupEndpoints_check_walkI(&self->entity, self->group, iterator, "presSubscriber", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    int32_t readers = 0;
    if (!PRESPsReaderGroup_beginGetPsReaders(self->group, iterator, &readers, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "PRESPsReaderGroup_beginGetPsReaders");
        return DDS_RETCODE_ERROR;
    }
    if (count != nullptr) {
        *count = readers;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Subscriber_end_get_datareadersI(DDS_Subscriber *self, PRESPsReaderGroupIterator *iterator)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    const DDS_ReturnCode_t result =
        DDS_GroupEndpoints_check_walkI(&self->entity, self->group, iterator, "presSubscriber", &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!PRESPsReaderGroup_endGetPsReaders(self->group, iterator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "PRESPsReaderGroup_endGetPsReaders");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self, DDS_DataWriterSeq *writers)
{
    if (self == nullptr || writers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "writer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEndpoints_listI<DDS_DataWriterSeq, DDS_DataWriter>(self, writers, DDS_WriterListingOps());
}

DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers)
{
    if (self == nullptr || readers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "reader");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEndpoints_listI<DDS_DataReaderSeq, DDS_DataReader>(self, readers, DDS_ReaderListingOps());
}
