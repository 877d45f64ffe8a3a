#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESReaderQueueVirtualWriter_startEndpointWait(PRESReaderQueueVirtualWriter *self)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    self->endpointAvailable = QEL_FALSE;
    self->dataAvailable = QEL_FALSE;
    /* An infinite wait has no timeout: only the quorum ends it. */
    if (PRESReaderQueue_isInfiniteTime(list->property.endpointAvailabilityWaitingTime) || !list->listenerPresent) {
        return;
    }
    REDAInlineList_addNodeToBackEA(&list->endpointWaitingWriters, &self->waitingNode);
    if (list->listener.postEndpointAvailabilityTimeout == nullptr ||
        !list->listener.postEndpointAvailabilityTimeout(&list->listener, list->listenerContext, self)) {
        /* A wait that cannot time out must not last for ever. */
        REDAInlineList_removeNodeEA(&self->waitingNode);
        self->endpointAvailable = QEL_TRUE;
        self->dataAvailable = QEL_TRUE;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual writer endpoint availability timeout event");
    }
}

void PRESReaderQueueVirtualWriter_startDataWait(PRESReaderQueueVirtualWriter *self)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    const QELNtpTime &wait = list->property.dataAvailabilityWaitingTime;
    /*
     * Without a wait the data is available at once. Samples held for the required writers that have just come are
     * committed as those of an ended wait are, by the service's timer, which then fires at once: nothing else would
     * commit them before the next sample or writer information comes, which may be never.
     */
    const QELBool heldToCommit = PRESReaderQueue_isZeroTime(wait) && self->virtualSamples.nodeCount > 0;
    if ((PRESReaderQueue_isZeroTime(wait) && !heldToCommit) || PRESReaderQueue_isInfiniteTime(wait) ||
        !list->listenerPresent) {
        self->dataAvailable = QEL_TRUE;
        return;
    }
    self->dataAvailable = QEL_FALSE;
    REDAInlineList_addNodeToBackEA(&list->dataWaitingWriters, &self->waitingNode);
    if (list->listener.postDataAvailabilityTimeout == nullptr ||
        !list->listener.postDataAvailabilityTimeout(&list->listener, list->listenerContext, self)) {
        REDAInlineList_removeNodeEA(&self->waitingNode);
        self->dataAvailable = QEL_TRUE;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual writer data availability timeout event");
    }
}

void PRESReaderQueueVirtualWriter_forceAvailable(PRESReaderQueueVirtualWriter *self)
{
    PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(self->list, self);
    PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(self->list, self);
    self->endpointAvailable = QEL_TRUE;
    self->dataAvailable = QEL_TRUE;
    self->quorumSatisfied = QEL_TRUE;
    self->requiredEndpointGroups.length = 0;
}
