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

/*
 * Stores the group's created endpoints into the sequence under the group's lock: an owning sequence grows to the
 * count, a loaned one keeps what fits and reports 5.
 */
template <typename Seq, typename Endpoint, typename Ops>
DDS_ReturnCode_t DDS_GroupEndpoints_listI(DDS_Entity *owner, PRESPsGroupEntity *group, Seq *sequence, const Ops &ops)
{
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(owner);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, owner->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    typename Ops::Iterator iterator{};
    int32_t count = 0;
    if (!ops.begin(group, &iterator, &count, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.beginName);
        return DDS_RETCODE_ERROR;
    }
    const bool owned = ops.hasOwnership(sequence) != 0;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (owned && ops.getMaximum(sequence) < count && !ops.setMaximum(sequence, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum");
        result = DDS_RETCODE_ERROR;
    } else if (!ops.setLength(sequence, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
        result = DDS_RETCODE_ERROR;
    }
    while (result == DDS_RETCODE_OK) {
        int32_t reason = 0;
        PRESLocalEndpoint *endpoint = ops.next(group, &reason, &iterator, worker);
        if (endpoint == nullptr) {
            if (reason != DDS_GROUP_LISTING_END) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.nextName);
                result = DDS_ReturnCode_from_presentation_retcode(reason);
            }
            break;
        }
        Endpoint *entity = ops.fromPresentation(endpoint);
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
    if (!ops.end(group, &iterator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, ops.endName);
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

struct DDS_WriterListingOps {
    const char *beginName = "PRESPsWriterGroup_beginGetPsWriters";
    const char *nextName = "DDS_Publisher_get_next_writerI";
    const char *endName = "PRESPsWriterGroup_endGetPsWriters";
    const char *inconsistentText = "writerCount inconsistent with sequenceMaxLength";
    typedef REDACursor *Iterator;
    static QELBool begin(PRESPsGroupEntity *group, Iterator *iterator, int32_t *count, REDAWorker *worker)
    {
        return PRESPsWriterGroup_beginGetPsWriters(group, iterator, count, worker);
    }
    static PRESLocalEndpoint *next(PRESPsGroupEntity *group, int32_t *reason, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsWriterGroup_getNextPsWriter(group, reason, *iterator, worker);
    }
    static QELBool end(PRESPsGroupEntity *group, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsWriterGroup_endGetPsWriters(group, *iterator, worker);
    }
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
    const char *beginName = "PRESPsReaderGroup_beginGetPsReaders";
    const char *nextName = "DDS_Subscriber_get_next_readerI";
    const char *endName = "PRESPsReaderGroup_endGetPsReaders";
    const char *inconsistentText = "readerCount inconsistent with sequenceMaxLength";
    typedef PRESPsReaderGroupIterator Iterator;
    static QELBool begin(PRESPsGroupEntity *group, Iterator *iterator, int32_t *count, REDAWorker *worker)
    {
        return PRESPsReaderGroup_beginGetPsReaders(group, iterator, count, worker);
    }
    static PRESLocalEndpoint *next(PRESPsGroupEntity *group, int32_t *reason, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsReaderGroup_getNextPsReader(group, reason, iterator, QEL_FALSE, -1, -1, -1, worker);
    }
    static QELBool end(PRESPsGroupEntity *group, Iterator *iterator, REDAWorker *worker)
    {
        return PRESPsReaderGroup_endGetPsReaders(group, iterator, worker);
    }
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

DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self, DDS_DataWriterSeq *writers)
{
    if (self == nullptr || writers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "writer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEndpoints_listI<DDS_DataWriterSeq, DDS_DataWriter>(&self->entity, self->group, writers,
                                                                       DDS_WriterListingOps());
}

DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers)
{
    if (self == nullptr || readers == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "readers");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEndpoints_listI<DDS_DataReaderSeq, DDS_DataReader>(&self->entity, self->group, readers,
                                                                       DDS_ReaderListingOps());
}
