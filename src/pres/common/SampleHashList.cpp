#include <string.h>

#include "pres/common/PRESLog.h"
#include "pres/common/SampleSignature.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

QELBool sameHash(const MIGRtpsKeyHash *a, const MIGRtpsKeyHash *b)
{
    if (((a->kind ^ b->kind) & MIG_RTPS_KEY_HASH_KIND_MD5) != 0u || a->length != b->length) {
        return QEL_FALSE;
    }
    /* A length past the value cannot be compared in full: such a hash equals nothing, not its first 16 bytes. */
    if (a->length > MIG_RTPS_KEY_HASH_MAX_LENGTH) {
        return QEL_FALSE;
    }
    return memcmp(a->value, b->value, a->length) == 0 ? QEL_TRUE : QEL_FALSE;
}

} // namespace

PRESSampleHashEntry *PRESSampleHashList_find(PRESSampleHashList *self, const MIGRtpsKeyHash *keyHash)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESSampleHashEntry *entry = (PRESSampleHashEntry *)node;
        if (sameHash(&entry->keyHash, keyHash)) {
            return entry;
        }
    }
    return nullptr;
}

PRESSampleHashEntry *PRESSampleHashList_addSampleHash(PRESSampleHashList *self, REDAFastBufferPool *entryPool,
                                                      const MIGRtpsKeyHash *keyHash)
{
    if (REDAInlineList_getSize(&self->list) >= PRES_SAMPLE_HASH_LIST_MAX_LENGTH) {
        REDAInlineListNode *oldest = REDAInlineList_getFirst(&self->list);
        REDAInlineList_removeNodeEA(oldest);
        REDAFastBufferPool_returnBuffer(entryPool, oldest);
    }
    PRESSampleHashEntry *entry =
        (PRESSampleHashEntry *)REDAFastBufferPool_getBuffer(entryPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_GET_BUFFER_FOR_s, "sampleHashBuffer");
        return nullptr;
    }
    memset(&entry->node, 0, sizeof(entry->node));
    entry->keyHash = *keyHash;
    entry->userWord = 0u;
    REDAInlineList_addNodeToBackEA(&self->list, &entry->node);
    return entry;
}

QELBool PRESSampleHashList_assertSampleHash(PRESSampleHashList *self, QELBool *alreadyPresent,
                                            REDAFastBufferPool *entryPool, const MIGRtpsKeyHash *keyHash)
{
    PRESSampleHashEntry *entry = PRESSampleHashList_find(self, keyHash);
    if (entry != nullptr) {
        *alreadyPresent = QEL_TRUE;
        /* Seen again: it becomes the newest, so it is evicted last. */
        REDAInlineList_removeNodeEA(&entry->node);
        REDAInlineList_addNodeToBackEA(&self->list, &entry->node);
        return QEL_TRUE;
    }
    *alreadyPresent = QEL_FALSE;
    if (PRESSampleHashList_addSampleHash(self, entryPool, keyHash) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_FAILURE_s, "addSampleHash");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESSampleHashList_finalize(PRESSampleHashList *self, REDAFastBufferPool *entryPool)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(entryPool, node);
        node = next;
    }
}
