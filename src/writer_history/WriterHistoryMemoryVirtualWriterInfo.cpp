#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryVirtualWriterInfo.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

#define WRITERHISTORY_OWN_SLOT 0
#define WRITERHISTORY_ORIGINAL_SLOT 1
#define WRITERHISTORY_ACK_KIND_EXPLICIT 2

WriterHistoryMemoryVirtualWriterNode *WriterHistoryMemoryVirtualWriterNode_fromSessionNode(REDAInlineListNode *node)
{
    return node == nullptr
               ? nullptr
               : reinterpret_cast<WriterHistoryMemoryVirtualWriterNode *>(
                     reinterpret_cast<char *>(node) - offsetof(WriterHistoryMemoryVirtualWriterNode, sessionNode));
}

int WriterHistoryMemoryPlugin_compareVirtualWriterInfo(const void *left, const void *right)
{
    const WriterHistoryMemoryVirtualWriterNode *l = static_cast<const WriterHistoryMemoryVirtualWriterNode *>(left);
    const WriterHistoryMemoryVirtualWriterNode *r = static_cast<const WriterHistoryMemoryVirtualWriterNode *>(right);
    const uint32_t a[4] = {l->virtualWriterGuid.prefix.hostId, l->virtualWriterGuid.prefix.appId,
                           l->virtualWriterGuid.prefix.instanceId, l->virtualWriterGuid.objectId};
    const uint32_t b[4] = {r->virtualWriterGuid.prefix.hostId, r->virtualWriterGuid.prefix.appId,
                           r->virtualWriterGuid.prefix.instanceId, r->virtualWriterGuid.objectId};
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return l->sessionIndex < r->sessionIndex ? -1 : (l->sessionIndex > r->sessionIndex ? 1 : 0);
}

static REDAFastBufferPool *WriterHistoryMemoryPlugin_newInfoPool(int32_t size, int32_t initial, int32_t maximal,
                                                                 int32_t increment)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial < 1 ? 1 : initial;
    property.growth.maximal = maximal < 0 ? -1 : (maximal == 0 ? 1 : maximal);
    if (property.growth.maximal > 0 && property.growth.initial > property.growth.maximal) {
        property.growth.initial = property.growth.maximal;
    }
    property.growth.increment = increment;
    if (increment == 0) {
        property.growth.maximal = property.growth.initial; /* a pool that never grows */
    }
    return REDAFastBufferPool_new(size, 8, &property);
}

int32_t WriterHistoryMemoryPlugin_createVirtualWriterInfoList(WriterHistoryMemory *history)
{
    const HUVA_WriterHistory_Property *p = &history->property;
    const char *failed = nullptr;
    if (p->keepVirtualWriterInfoList) {
        if (!REDASkiplist_newDefaultAllocator(&history->virtualWriterInfoListDescription, REDA_SKIPLIST_MAX_LEVEL, 2)) {
            failed = "virtualWriterInfoListDescription";
        } else if (!REDASkiplist_init(&history->virtualWriterInfoList, &history->virtualWriterInfoListDescription,
                                      WriterHistoryMemoryPlugin_compareVirtualWriterInfo, nullptr, 0, 0)) {
            REDASkiplist_deleteDefaultAllocator(&history->virtualWriterInfoListDescription);
            failed = "virtualWriterInfoList";
        } else {
            history->virtualWriterInfoListCreated = 1;
        }
        if (failed == nullptr && p->sessionCount > 0) {
            QELOsapiHeap_allocateArray(&history->sessionVirtualWriterInfos, p->sessionCount, REDAInlineList);
            if (history->sessionVirtualWriterInfos == nullptr) {
                failed = "sessionVirtualWriterInfos";
            } else {
                for (int32_t i = 0; i < p->sessionCount; ++i) {
                    REDAInlineList_init(&history->sessionVirtualWriterInfos[i]);
                }
            }
        }
    }
    if (failed == nullptr) {
        history->virtualWriterNodePool = WriterHistoryMemoryPlugin_newInfoPool(
            (int32_t)sizeof(WriterHistoryMemoryVirtualWriterNode), p->initialVirtualWriters, p->maxVirtualWriters,
            p->virtualWriterIncrement);
        if (history->virtualWriterNodePool == nullptr) {
            failed = "virtualWriterNodePool";
        }
    }
    if (failed == nullptr) {
        history->virtualSampleIdentityPool = WriterHistoryMemoryPlugin_newInfoPool(
            (int32_t)sizeof(WriterHistoryMemorySampleIdentity), p->initialSamples, -1, p->sampleIncrement);
        if (history->virtualSampleIdentityPool == nullptr) {
            failed = "virtualSampleIdentityPool";
        }
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, failed);
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

void WriterHistoryMemoryPlugin_deleteVirtualWriterInfoList(WriterHistoryMemory *history)
{
    if (history->virtualWriterInfoListCreated) {
        REDASkiplist_finalize(&history->virtualWriterInfoList);
        REDASkiplist_deleteDefaultAllocator(&history->virtualWriterInfoListDescription);
        history->virtualWriterInfoListCreated = 0;
    }
    if (history->sessionVirtualWriterInfos != nullptr) {
        QELOsapiHeap_freeArray(history->sessionVirtualWriterInfos);
        history->sessionVirtualWriterInfos = nullptr;
    }
    if (history->virtualWriterNodePool != nullptr) {
        REDAFastBufferPool_delete(history->virtualWriterNodePool);
        history->virtualWriterNodePool = nullptr;
    }
    if (history->virtualSampleIdentityPool != nullptr) {
        REDAFastBufferPool_delete(history->virtualSampleIdentityPool);
        history->virtualSampleIdentityPool = nullptr;
    }
}

static bool WriterHistoryMemoryPlugin_isOwnNode(const WriterHistoryMemory *history,
                                                const WriterHistoryMemoryVirtualWriterNode *node)
{
    return memcmp(&node->virtualWriterGuid, &history->writerGuid, sizeof(MIGRtpsGuid)) == 0;
}

/* The own writer's node is not announced under explicit application acknowledgement without batching. */
static bool WriterHistoryMemoryPlugin_isSilentNode(const WriterHistoryMemory *history,
                                                   const WriterHistoryMemoryVirtualWriterNode *node)
{
    return history->property.ackKind == WRITERHISTORY_ACK_KIND_EXPLICIT && !history->property.batchingEnabled &&
           WriterHistoryMemoryPlugin_isOwnNode(history, node);
}

static WriterHistoryMemoryVirtualWriterNode *
WriterHistoryMemoryPlugin_assertVirtualWriterNode(WriterHistoryMemory *history, const MIGRtpsGuid *guid,
                                                  int32_t sessionIndex)
{
    WriterHistoryMemoryVirtualWriterNode probe;
    probe.virtualWriterGuid = *guid;
    probe.sessionIndex = sessionIndex;
    REDASkiplistNode *found = REDASkiplist_findNode(&history->virtualWriterInfoList, &probe);
    if (found != nullptr) {
        return static_cast<WriterHistoryMemoryVirtualWriterNode *>(found->userData);
    }
    WriterHistoryMemoryVirtualWriterNode *node = static_cast<WriterHistoryMemoryVirtualWriterNode *>(
        REDAFastBufferPool_getBuffer(history->virtualWriterNodePool, -1));
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtualWriterNode");
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    node->virtualWriterGuid = *guid;
    node->sessionIndex = sessionIndex;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&history->virtualWriterInfoList, &existed, node, 0, 0) == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "virtualWriterNode");
        REDAFastBufferPool_returnBuffer(history->virtualWriterNodePool, node);
        return nullptr;
    }
    return node;
}

int32_t
WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnAddSample(const HUVA_WriterHistory_OriginalWriterInfo *originals,
                                                                 WriterHistoryMemoryEntry *entry,
                                                                 WriterHistoryMemory *history)
{
    if (!history->virtualWriterInfoListCreated) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryMemoryVirtualWriterNode *previous[2] = {nullptr, nullptr};
    int32_t k = 0;
    for (REDAInlineListNode *vnode = REDAInlineList_getFirst(&entry->virtualSamples); vnode != nullptr;
         vnode = vnode->next, ++k) {
        WriterHistoryVirtualSampleInfo *info =
            WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(vnode);
        for (REDAInlineListNode *snode = REDAInlineList_getFirst(&entry->sessionSampleInfos); snode != nullptr;
             snode = snode->next) {
            const WriterHistoryMemorySessionSampleInfo *sessionInfo =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(snode);
            if (sessionInfo->sample == nullptr) {
                continue;
            }
            const HUVA_WriterHistory_Sample *sessionSample = sessionInfo->sample;
            const int32_t session = sessionSample->sessionIndex;
            for (int32_t slot = WRITERHISTORY_OWN_SLOT; slot <= WRITERHISTORY_ORIGINAL_SLOT; ++slot) {
                const MIGRtpsGuid *guid = &history->writerGuid;
                const REDASequenceNumber *virtualSn = &info->sn;
                if (slot == WRITERHISTORY_ORIGINAL_SLOT) {
                    if (originals == nullptr) {
                        info->identities[slot] = nullptr;
                        continue;
                    }
                    guid = &originals[k].guid;
                    virtualSn = &originals[k].sn;
                }
                WriterHistoryMemoryVirtualWriterNode *node = nullptr;
                if (entry->sessionSampleInfoCount < 2 && k > 0 && previous[slot] != nullptr &&
                    memcmp(&previous[slot]->virtualWriterGuid, guid, sizeof(*guid)) == 0) {
                    node = previous[slot];
                } else {
                    node = WriterHistoryMemoryPlugin_assertVirtualWriterNode(history, guid, session);
                    if (node == nullptr) {
                        return WRITERHISTORY_RESULT_ERROR;
                    }
                }
                previous[slot] = node;
                WriterHistoryMemorySampleIdentity *identity = static_cast<WriterHistoryMemorySampleIdentity *>(
                    REDAFastBufferPool_getBuffer(history->virtualSampleIdentityPool, -1));
                if (identity == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "sampleIdentityNode");
                    /*
                     * Only a node made for this add goes back. An emptied node kept under explicit acknowledgement
                     * is still announced in its session's list: deleting it would leave that list pointing at a
                     * returned node and drop the empty range it announces.
                     */
                    if (REDAInlineList_getSize(&node->identities) == 0 && node->sessionNode.list == nullptr) {
                        REDASkiplist_deleteNode(&history->virtualWriterInfoList,
                                                REDASkiplist_removeNodeEA(&history->virtualWriterInfoList, node));
                        REDAFastBufferPool_returnBuffer(history->virtualWriterNodePool, node);
                    }
                    return WRITERHISTORY_RESULT_ERROR;
                }
                memset(identity, 0, sizeof(*identity));
                identity->sessionSn = sessionSample->sn;
                identity->virtualSn = *virtualSn;
                identity->virtualWriterNode = node;
                REDAInlineList_addNodeToBackEA(&node->identities, &identity->node);
                identity->nextInSlot = info->identities[slot];
                info->identities[slot] = identity;
                if (REDAInlineList_getSize(&node->identities) == 1) {
                    node->info.virtualWriterGuid = node->virtualWriterGuid;
                    node->info.firstVirtualSn = *virtualSn;
                    node->info.firstSessionSn = sessionSample->sn;
                    if (!WriterHistoryMemoryPlugin_isSilentNode(history, node) && node->sessionNode.list == nullptr &&
                        history->sessionVirtualWriterInfos != nullptr && session >= 0 &&
                        session < history->property.sessionCount) {
                        REDAInlineList_addNodeToBackEA(&history->sessionVirtualWriterInfos[session],
                                                       &node->sessionNode);
                    }
                }
                node->info.lastVirtualSn = *virtualSn;
                node->info.lastSessionSn = sessionSample->sn;
            }
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static void WriterHistoryMemoryPlugin_removeIdentity(WriterHistoryMemory *history,
                                                     WriterHistoryMemorySampleIdentity *identity)
{
    WriterHistoryMemoryVirtualWriterNode *node = identity->virtualWriterNode;
    REDAInlineList_removeNodeEA(&identity->node);
    REDAFastBufferPool_returnBuffer(history->virtualSampleIdentityPool, identity);
    if (REDAInlineList_getSize(&node->identities) > 0) {
        const WriterHistoryMemorySampleIdentity *first =
            reinterpret_cast<const WriterHistoryMemorySampleIdentity *>(REDAInlineList_getFirst(&node->identities));
        const WriterHistoryMemorySampleIdentity *last =
            reinterpret_cast<const WriterHistoryMemorySampleIdentity *>(REDAInlineList_getLast(&node->identities));
        node->info.firstVirtualSn = first->virtualSn;
        node->info.firstSessionSn = first->sessionSn;
        node->info.lastVirtualSn = last->virtualSn;
        node->info.lastSessionSn = last->sessionSn;
        return;
    }
    const bool keep = history->property.ackKind == WRITERHISTORY_ACK_KIND_EXPLICIT &&
                      (!WriterHistoryMemoryPlugin_isOwnNode(history, node) || history->property.batchingEnabled);
    if (keep) {
        /* Announces an empty range from now on: readers learn the writer has nothing left below. */
        node->info.firstVirtualSn = node->info.lastVirtualSn;
        REDASequenceNumber_plusplus(&node->info.firstVirtualSn);
        node->info.firstSessionSn = node->info.lastSessionSn;
        REDASequenceNumber_plusplus(&node->info.firstSessionSn);
        return;
    }
    if (node->sessionNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&node->sessionNode);
    }
    /* Deleted, not only unlinked: virtual writers come and go for the writer's life, the list's nodes with them. */
    REDASkiplist_deleteNode(&history->virtualWriterInfoList,
                            REDASkiplist_removeNodeEA(&history->virtualWriterInfoList, node));
    REDAFastBufferPool_returnBuffer(history->virtualWriterNodePool, node);
}

int32_t WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnRemoveSample(WriterHistoryVirtualSampleInfo *info,
                                                                            WriterHistoryMemory *history)
{
    for (int32_t slot = WRITERHISTORY_OWN_SLOT; slot <= WRITERHISTORY_ORIGINAL_SLOT; ++slot) {
        WriterHistoryMemorySampleIdentity *identity = info->identities[slot];
        info->identities[slot] = nullptr;
        while (identity != nullptr) {
            WriterHistoryMemorySampleIdentity *next = identity->nextInSlot;
            WriterHistoryMemoryPlugin_removeIdentity(history, identity);
            identity = next;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

/* A single sample names its original writer in its own info; the list takes one {GUID, SN} per sample. */
int32_t WriterHistoryMemoryPlugin_recordVirtualWriterInfos(WriterHistoryMemory *history,
                                                           WriterHistoryMemoryEntry *entry)
{
    const WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
        REDAInlineList_getFirst(&entry->virtualSamples));
    if (info != nullptr && entry->sampleCount == 1 &&
        memcmp(&info->virtualWriterGuid, &history->writerGuid, sizeof(MIGRtpsGuid)) != 0) {
        const HUVA_WriterHistory_OriginalWriterInfo original = {info->virtualWriterGuid, info->virtualSn};
        return WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnAddSample(&original, entry, history);
    }
    return WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnAddSample(nullptr, entry, history);
}
