#include <string.h>

#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int PRESReaderQueueVirtualWriterRef_compare(const void *left, const void *right)
{
    return REDAOrderedDataType_compareQuadPointer(left, right);
}

/* Takes and inserts the virtual reader's reference to a writer; null (fail reason set, logged) when it cannot. */
PRESReaderQueueVirtualWriterRef *PRESReaderQueueVirtualReader_addReference(PRESReaderQueueVirtualReader *reader,
                                                                           PRESReaderQueueVirtualWriter *writer,
                                                                           int32_t *failReason, const char *method)
{
    PRESReaderQueueVirtualWriterRef *ref =
        static_cast<PRESReaderQueueVirtualWriterRef *>(REDAFastBufferPool_getBuffer(reader->referencePool, -1));
    if (ref == nullptr) {
        *failReason = PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_RQ_LOG_GET_s, "virtual writer ref");
        return nullptr;
    }
    ref->virtualGuid = writer->virtualGuid;
    ref->persistCounter = 0;
    ref->virtualWriter = writer;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&reader->references, &existed, ref, 0, 0) == nullptr || existed) {
        REDAFastBufferPool_returnBuffer(reader->referencePool, ref);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_ADD_s, "virtual writer ref");
        return nullptr;
    }
    return ref;
}

void PRESReaderQueueVirtualReader_dropReference(PRESReaderQueueVirtualReader *reader, const MIGRtpsGuid *guid)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&reader->references, guid);
    if (node != nullptr) {
        void *ref = node->userData;
        REDASkiplist_deleteNode(&reader->references, node);
        REDAFastBufferPool_returnBuffer(reader->referencePool, ref);
    }
}

/* A fresh writer from the pool: the Part's initial state, empty lists. */
QELBool PRESReaderQueueVirtualWriter_initialize(PRESReaderQueueVirtualWriterList *list,
                                                PRESReaderQueueVirtualWriter *writer, const MIGRtpsGuid *guid,
                                                const char *method)
{
    memset(writer, 0, sizeof(*writer));
    writer->list = list;
    writer->accessScope = list->property.accessScope;
    writer->coherentAccess = list->property.coherentAccess;
    writer->orderedAccess = list->property.orderedAccess;
    writer->virtualGuid = *guid;
    writer->instanceKeyHashLength = 16;
    if (!REDASkiplist_init(&writer->virtualSamples, &list->virtualSampleAllocator, PRESReaderQueueVirtualSample_compare,
                           nullptr, 0, 0)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_INIT_s, "virtual writer sample list");
        return QEL_FALSE;
    }
    if (!REDASkiplist_init(&writer->physicalWriters, &list->physicalWriterAllocator,
                           PRESReaderQueuePhysicalWriter_compare, nullptr, 0, 0)) {
        REDASkiplist_finalize(&writer->virtualSamples);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_INIT_s, "physical writer list");
        return QEL_FALSE;
    }
    const int32_t kind = list->property.acknowledgmentKind;
    if (kind == PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT) {
        return QEL_TRUE;
    }
    if (kind != PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT &&
        kind != PRES_READER_QUEUE_APPLICATION_ORDERED_ACKNOWLEDGMENT &&
        kind != PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_INIT_s, "incorrect acknowledgment kind");
        REDASkiplist_finalize(&writer->physicalWriters);
        REDASkiplist_finalize(&writer->virtualSamples);
        return QEL_FALSE;
    }
    const QELBool ordered = kind == PRES_READER_QUEUE_APPLICATION_ORDERED_ACKNOWLEDGMENT;
    REDASequenceNumberIntervalList *lists[] = {&writer->appAckIntervals, &writer->readSampleIntervals,
                                               &writer->pendingAppAckIntervals, &writer->persistAppAckIntervals};
    const char *names[] = {"app ack sn interval list", "read sample sn interval list",
                           "pending app ack sn interval list", "persist app ack sn interval list"};
    for (int i = 0; i < 4; ++i) {
        if (!REDASequenceNumberIntervalList_initialize(lists[i], &list->intervalAllocator, list->intervalPool,
                                                       list->responseDataPool, ordered)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_INIT_s, names[i]);
            for (int j = 0; j < i; ++j) {
                REDASequenceNumberIntervalList_finalize(lists[j]);
            }
            REDASkiplist_finalize(&writer->physicalWriters);
            REDASkiplist_finalize(&writer->virtualSamples);
            return QEL_FALSE;
        }
    }
    writer->intervalListsCreated = QEL_TRUE;
    return QEL_TRUE;
}

} // namespace

PRESReaderQueueVirtualReader *PRESReaderQueueVirtualWriterList_assertVirtualReader(
    PRESReaderQueueVirtualWriterList *self, const MIGRtpsGuid *virtualReaderGuid,
    const PRESReaderQueueVirtualReaderProperty *virtualReaderProperty, PRESOdbcDatabaseConnection *databaseConnection)
{
    PRESReaderQueueVirtualReader *reader =
        static_cast<PRESReaderQueueVirtualReader *>(REDAFastBufferPool_getBuffer(self->virtualReaderPool, -1));
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "virtual reader");
        return nullptr;
    }
    memset(reader, 0, sizeof(*reader));
    reader->list = self;
    reader->guid = *virtualReaderGuid;
    static const PRESReaderQueueVirtualReaderProperty defaults = PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT;
    reader->property = virtualReaderProperty != nullptr ? *virtualReaderProperty : defaults;
    if (reader->property.checkpointFrequency < 1) {
        reader->property.checkpointFrequency = 1;
    }
    const PRESReaderQueueAllocation &allocation = self->property.virtualWriterAllocation;
    const char *failure = nullptr;
    const QELLogMessage *record = &PRES_RQ_LOG_CREATE_s;
    if (!PRESReaderQueueVirtualWriterList_newAllocator(&reader->referenceAllocator, &reader->allocatorCreated,
                                                       allocation)) {
        failure = "virtual writer ref list";
    } else if ((reader->referencePool = PRESReaderQueueVirtualWriterList_newPool(
                    (int32_t)sizeof(PRESReaderQueueVirtualWriterRef), (int32_t)alignof(PRESReaderQueueVirtualWriterRef),
                    allocation)) == nullptr) {
        failure = "virtualWriter pool";
    } else if (!(reader->referenceListInitialized =
                     REDASkiplist_init(&reader->references, &reader->referenceAllocator,
                                       PRESReaderQueueVirtualWriterRef_compare, nullptr, 0, 0))) {
        record = &PRES_RQ_LOG_INIT_s;
        failure = "virtual writer list";
    } else if (databaseConnection != nullptr) {
        reader->databaseConnection = databaseConnection;
        if (!PRESReaderQueueVirtualReader_initializeOdbc(reader)) {
            record = &PRES_RQ_LOG_INIT_s;
            failure = "odbc infrastucture";
        } else if (reader->property.restore && !PRESReaderQueueVirtualReader_restore(reader)) {
            record = &PRES_RQ_LOG_FAILURE_s;
            failure = "restore virtual writer list";
        }
    }
    /* Linked first: removal unlinks it whatever failed. */
    REDAInlineList_addNodeToBackEA(&self->virtualReaders, &reader->node);
    if (failure != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, *record, failure);
        PRESReaderQueueVirtualWriterList_removeVirtualReader(self, reader);
        return nullptr;
    }
    return reader;
}

void PRESReaderQueueVirtualWriterList_removeVirtualReader(PRESReaderQueueVirtualWriterList *self,
                                                          PRESReaderQueueVirtualReader *virtualReader)
{
    if (virtualReader == nullptr) {
        return;
    }
    if (virtualReader->databaseConnection != nullptr) {
        PRESReaderQueueVirtualReader_finalizeOdbc(virtualReader);
    }
    if (virtualReader->referenceListInitialized) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualReader->references);
        while (node != nullptr) {
            REDAFastBufferPool_returnBuffer(virtualReader->referencePool, node->userData);
            node = REDASkiplistNode_getNext(node);
        }
        REDASkiplist_finalize(&virtualReader->references);
    }
    if (virtualReader->referencePool != nullptr) {
        REDAFastBufferPool_delete(virtualReader->referencePool);
    }
    if (virtualReader->allocatorCreated) {
        REDASkiplist_deleteDefaultAllocator(&virtualReader->referenceAllocator);
    }
    if (virtualReader->node.list == &self->virtualReaders) {
        REDAInlineList_removeNodeEA(&virtualReader->node);
    }
    memset(virtualReader, 0, sizeof(*virtualReader));
    REDAFastBufferPool_returnBuffer(self->virtualReaderPool, virtualReader);
}

PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_assertVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                     PRESReaderQueueVirtualReader *virtualReader, int32_t *failReason,
                                                     const MIGRtpsGuid *virtualGuid, QELBool persist)
{
    int32_t reasonStore = 0;
    if (failReason == nullptr) {
        failReason = &reasonStore;
    }
    *failReason = PRES_READER_QUEUE_FAIL_REASON_ERROR;
    PRESReaderQueueVirtualWriter *writer = PRESReaderQueueVirtualWriterList_findVirtualWriter(self, virtualGuid);
    if (writer != nullptr) {
        /* Asked for again: it stays. */
        writer->purgePending = QEL_FALSE;
        if (REDASkiplist_findNode(&virtualReader->references, virtualGuid) != nullptr) {
            return writer;
        }
        if (PRESReaderQueueVirtualReader_addReference(virtualReader, writer, failReason, __func__) == nullptr) {
            return nullptr;
        }
        if (virtualReader->databaseConnection != nullptr && persist &&
            !PRESReaderQueueVirtualReader_persistVirtualWriter(virtualReader, writer, QEL_FALSE)) {
            QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(virtualReader), PRES_RQ_LOG_TEXT_s,
                    "error persisting virtual writer state");
            return nullptr;
        }
        return writer;
    }
    writer = static_cast<PRESReaderQueueVirtualWriter *>(REDAFastBufferPool_getBuffer(self->virtualWriterPool, -1));
    if (writer == nullptr) {
        *failReason = PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "virtual writer");
        return nullptr;
    }
    if (!PRESReaderQueueVirtualWriter_initialize(self, writer, virtualGuid, __func__)) {
        REDAFastBufferPool_returnBuffer(self->virtualWriterPool, writer);
        return nullptr;
    }
    QELBool referenced = QEL_FALSE;
    QELBool inserted = QEL_FALSE;
    QELBool ok = QEL_FALSE;
    writer->requiredEndpointGroups = self->requiredEndpointGroups;
    writer->requiredEndpointGroups.elements = nullptr;
    if (self->endpointGroupPool != nullptr) {
        writer->requiredEndpointGroups.elements =
            static_cast<PRESNamedValue *>(REDAFastBufferPool_getBuffer(self->endpointGroupPool, -1));
        if (writer->requiredEndpointGroups.elements == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "endpointGroup buffer");
            goto done;
        }
        memcpy(writer->requiredEndpointGroups.elements, self->requiredEndpointGroups.elements,
               sizeof(PRESNamedValue) * (size_t)self->requiredEndpointGroups.length);
    }
    if (PRESReaderQueueVirtualReader_addReference(virtualReader, writer, failReason, __func__) == nullptr) {
        goto done;
    }
    referenced = QEL_TRUE;
    {
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&self->virtualWriters, &existed, &writer->virtualGuid, 0, 0) == nullptr ||
            existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual writer");
            goto done;
        }
    }
    inserted = QEL_TRUE;
    if (virtualReader->databaseConnection != nullptr && persist &&
        !PRESReaderQueueVirtualReader_persistVirtualWriter(virtualReader, writer, QEL_FALSE)) {
        QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(virtualReader), PRES_RQ_LOG_TEXT_s,
                "error persisting virtual wirter state");
        goto done;
    }
    {
        const QELNtpTime &endpointWait = self->property.endpointAvailabilityWaitingTime;
        if (!PRESReaderQueue_isZeroTime(endpointWait) && self->requiredEndpointGroups.length > 0) {
            PRESReaderQueueVirtualWriter_startEndpointWait(writer);
        } else {
            writer->endpointAvailable = QEL_TRUE;
            writer->dataAvailable = QEL_TRUE;
        }
        if (self->requiredEndpointGroups.length == 0) {
            writer->quorumSatisfied = QEL_TRUE;
        }
    }
    ok = QEL_TRUE;
done:
    if (!ok) {
        if (inserted) {
            REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->virtualWriters, virtualGuid);
            REDASkiplist_deleteNode(&self->virtualWriters, node);
        }
        if (referenced) {
            PRESReaderQueueVirtualReader_dropReference(virtualReader, virtualGuid);
        }
        PRESReaderQueueVirtualWriterList_finalizeVirtualWriter(self, writer);
        REDAFastBufferPool_returnBuffer(self->virtualWriterPool, writer);
        return nullptr;
    }
    return writer;
}

void PRESReaderQueueVirtualWriterList_removeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                          PRESReaderQueueVirtualReader *virtualReader,
                                                          PRESReaderQueueVirtualWriter *virtualWriter)
{
    MIGRtpsGuid guid = virtualWriter->virtualGuid;
    if (virtualReader != nullptr) {
        PRESReaderQueueVirtualReader_dropReference(virtualReader, &guid);
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->virtualWriters, &guid);
    if (node != nullptr) {
        if (self->iterationPosition == node) {
            self->iterationPosition = nullptr;
        }
        REDASkiplist_deleteNode(&self->virtualWriters, node);
    }
    PRESReaderQueueVirtualWriterList_finalizeVirtualWriter(self, virtualWriter);
    REDAFastBufferPool_returnBuffer(self->virtualWriterPool, virtualWriter);
}

void PRESReaderQueueVirtualWriterList_finalizeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                            PRESReaderQueueVirtualWriter *virtualWriter)
{
    if (virtualWriter->intervalListsCreated) {
        REDASequenceNumberIntervalList_finalize(&virtualWriter->appAckIntervals);
        REDASequenceNumberIntervalList_finalize(&virtualWriter->readSampleIntervals);
        REDASequenceNumberIntervalList_finalize(&virtualWriter->pendingAppAckIntervals);
        REDASequenceNumberIntervalList_finalize(&virtualWriter->persistAppAckIntervals);
        virtualWriter->intervalListsCreated = QEL_FALSE;
    }
    if (virtualWriter->virtualSamples.magic == REDA_SKIPLIST_MAGIC) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->virtualSamples); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            PRESReaderQueueVirtualSample *sample = PRESReaderQueueVirtualSample_fromNode(node);
            PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(self, sample);
            REDAFastBufferPool_returnBuffer(self->physicalSampleArrayPool, sample->physicalSamples);
            REDAFastBufferPool_returnBuffer(self->virtualSamplePool, sample);
        }
        REDASkiplist_finalize(&virtualWriter->virtualSamples);
    }
    PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(self, virtualWriter);
    PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(self, virtualWriter);
    PRESReaderQueueVirtualWriterList_removeReadWriter(self, virtualWriter);
    if (virtualWriter->physicalWriters.magic == REDA_SKIPLIST_MAGIC) {
        for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->physicalWriters); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            REDAFastBufferPool_returnBuffer(self->physicalWriterPool, PRESReaderQueuePhysicalWriter_fromNode(node));
        }
        REDASkiplist_finalize(&virtualWriter->physicalWriters);
    }
    if (virtualWriter->requiredEndpointGroups.elements != nullptr) {
        REDAFastBufferPool_returnBuffer(self->endpointGroupPool, virtualWriter->requiredEndpointGroups.elements);
        virtualWriter->requiredEndpointGroups.elements = nullptr;
    }
}

void PRESReaderQueueVirtualWriter_setReference(PRESReaderQueueVirtualWriter **slot,
                                               PRESReaderQueueVirtualWriter *virtualWriter)
{
    if (*slot == virtualWriter) {
        return;
    }
    if (*slot != nullptr) {
        --(*slot)->referenceCount;
    }
    *slot = virtualWriter;
    if (virtualWriter != nullptr) {
        ++virtualWriter->referenceCount;
    }
}

QELBool PRESReaderQueueVirtualWriter_isPurgeable(const PRESReaderQueueVirtualWriter *self)
{
    return self->purgePending && self->referenceCount <= 0 &&
                   (self->physicalWriters.magic != REDA_SKIPLIST_MAGIC || self->physicalWriters.nodeCount == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

void PRESReaderQueueVirtualWriterList_purgeVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                         PRESReaderQueueVirtualWriter *virtualWriter)
{
    /* Every reader of a shared list named it: none may keep the reference. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->virtualReaders); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueVirtualReader *reader = reinterpret_cast<PRESReaderQueueVirtualReader *>(node);
        if (reader->referenceListInitialized) {
            PRESReaderQueueVirtualReader_dropReference(reader, &virtualWriter->virtualGuid);
        }
    }
    PRESReaderQueueVirtualWriterList_removeVirtualWriter(self, nullptr, virtualWriter);
}
