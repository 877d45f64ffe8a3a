#include <string.h>

#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * Writers blocked until the history has room. The newest request is served
 * first, and serving empties the list: every blocked writer is woken.
 */

QELBool PRESWriterHistoryDriver_addUnblockRequest(PRESWriterHistoryDriver *self, void *owner,
                                                  const unsigned char identity[16], REDAWorker *)
{
    PRESWriterHistoryDriverUnblockRequest *request =
        (PRESWriterHistoryDriverUnblockRequest *)REDAFastBufferPool_getBuffer(self->unblockRequestPool, -1);
    if (request == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_CREATE_s, "request");
        return QEL_FALSE;
    }
    memset(request, 0, sizeof(*request));
    request->owner = owner;
    memcpy(request->identity, identity, sizeof(request->identity));
    REDAInlineList_addNodeToFrontEA(&self->unblockRequestList, &request->node);
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_removeUnblockRequest(PRESWriterHistoryDriver *self, void *owner,
                                                  const unsigned char identity[16], REDAWorker *)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->unblockRequestList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESWriterHistoryDriverUnblockRequest *request = (PRESWriterHistoryDriverUnblockRequest *)node;
        if (request->owner == owner && memcmp(request->identity, identity, sizeof(request->identity)) == 0) {
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->unblockRequestPool, request);
        }
        node = next;
    }
}

void PRESWriterHistoryDriver_serviceUnblockRequests(PRESWriterHistoryDriver *self, REDAWorker *worker)
{
    /*
     * Only the writers queued now: one woken writer that queues itself again goes to the front, and must neither
     * keep this loop going nor be woken in place of the writers queued before it.
     */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->unblockRequestList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        ((PRESWriterHistoryDriverUnblockRequest *)node)->due = QEL_TRUE;
    }
    for (;;) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&self->unblockRequestList);
        if (node == nullptr && REDAInlineList_getSize(&self->unblockRequestList) > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "unblockRequestList");
            return;
        }
        while (node != nullptr && !((PRESWriterHistoryDriverUnblockRequest *)node)->due) {
            node = REDAInlineListNode_getNext(node);
        }
        if (node == nullptr) {
            return;
        }
        PRESWriterHistoryDriverUnblockRequest *request = (PRESWriterHistoryDriverUnblockRequest *)node;
        REDAInlineList_removeNodeEA(node);
        void *owner = request->owner;
        unsigned char identity[16];
        memcpy(identity, request->identity, sizeof(identity));
        /* Given back before the call: the woken writer may queue itself again at once. */
        REDAFastBufferPool_returnBuffer(self->unblockRequestPool, request);
        if (owner != nullptr) {
            PRESWriterHistoryDriverUnblockFunction wake = *(PRESWriterHistoryDriverUnblockFunction *)owner;
            if (wake != nullptr) {
                wake(owner, identity, worker);
            }
        }
    }
}
