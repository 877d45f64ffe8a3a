#include <string.h>

#include "commend/FragmentedSampleTableI.h"
#include "commend/SequenceNumberMathI.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

namespace {

/* Fragments of the sample that node `number` covers. */
int32_t bitsInNode(const COMMENDFragmentedSampleEntry *entry, uint32_t number)
{
    const uint32_t left = entry->fragmentCount - number * COMMEND_FRAGMENTS_PER_BITMAP_NODE;
    return left > COMMEND_FRAGMENTS_PER_BITMAP_NODE ? COMMEND_FRAGMENTS_PER_BITMAP_NODE : (int32_t)left;
}

/* An absent node has none of its fragments. */
QELBool isSet(const COMMENDFragmentedSampleBitmapNode *node, int32_t bit)
{
    return node != nullptr && ((node->bitmap.bits[bit >> 5] >> (31 - (bit & 31))) & 1u) ? QEL_TRUE : QEL_FALSE;
}

/* Whether every fragment the node covers has arrived: its words, not its bits, are looked at. */
bool isComplete(const COMMENDFragmentedSampleEntry *entry, const COMMENDFragmentedSampleBitmapNode *node)
{
    const int32_t count = bitsInNode(entry, COMMENDFragmentedSampleTable_nodeNumber(node));
    const int32_t fullWords = count / 32;
    for (int32_t i = 0; i < fullWords; ++i) {
        if (node->bitmap.bits[i] != 0xFFFFFFFFu) {
            return false;
        }
    }
    const int32_t rest = count % 32;
    const uint32_t mask = rest == 0 ? 0u : 0xFFFFFFFFu << (32 - rest);
    return (node->bitmap.bits[fullWords < MIG_RTPS_BITMAP_WORDS_MAX ? fullWords : 0] & mask) == mask;
}

/*
 * The missing fragments of the first node that has one, as a set of fragment numbers. Asked at every HEARTBEAT and
 * HEARTBEAT_FRAG: fragments are only ever added, so the nodes found complete are passed once, not at every call.
 * The complete nodes are all present and lead the chain, so the first one not known complete is found at once.
 */
QELBool missingOf(COMMENDFragmentedSampleEntry *entry, MIGRtpsBitmap *missingOut)
{
    const uint32_t nodeCount = COMMENDFragmentedSampleTable_nodesOf(entry);
    uint32_t number = entry->completeNodes;
    const COMMENDFragmentedSampleBitmapNode *node = nullptr;
    if (number < nodeCount) {
        if (entry->nodeIndex != nullptr) {
            node = number < entry->nodeIndexLength ? entry->nodeIndex[number] : nullptr;
        } else {
            node = COMMENDFragmentedSampleTable_findNode(entry, number, nullptr, nullptr);
        }
    }
    while (number < nodeCount && node != nullptr && COMMENDFragmentedSampleTable_nodeNumber(node) == number &&
           isComplete(entry, node)) {
        ++number;
        node = node->next;
    }
    entry->completeNodes = number;
    if (number >= nodeCount) {
        return QEL_FALSE;
    }
    if (node != nullptr && COMMENDFragmentedSampleTable_nodeNumber(node) != number) {
        node = nullptr; /* node `number` is absent: all its fragments are missing */
    }
    const int32_t count = bitsInNode(entry, number);
    int32_t first = -1, last = -1;
    for (int32_t bit = 0; bit < count; ++bit) {
        if (!isSet(node, bit)) {
            if (first < 0) {
                first = bit;
            }
            last = bit;
        }
    }
    memset(missingOut, 0, sizeof(*missingOut));
    /* Fragment numbers start at 1: the set's lead is the first missing fragment's number. */
    REDASequenceNumber lead = {0, number * COMMEND_FRAGMENTS_PER_BITMAP_NODE};
    COMMENDSequenceNumber_addInt(&missingOut->lead, &lead, (uint32_t)first + 1u);
    missingOut->numBits = last - first + 1;
    for (int32_t bit = first; bit <= last; ++bit) {
        if (!isSet(node, bit)) {
            const int32_t i = bit - first;
            missingOut->bits[i >> 5] |= 1u << (31 - (i & 31));
        }
    }
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDFragmentedSampleTable_getCompleteSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                       REDABuffer *dataOut, QELBool *hasParametersOut,
                                                       REDABuffer *parametersOut, QELBool *parametersLittleEndianOut,
                                                       QELBool *firstFragmentOut, QELNtpTime *firstTimestampOut)
{
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    const COMMENDFragmentedSampleEntry *entry = COMMENDFragmentedSampleTable_findEntry(self, sn);
    if (entry == nullptr) {
        return QEL_FALSE;
    }
    /* Asked after every DATA_FRAG: a count, not a walk over every fragment of the sample. */
    if (entry->fragmentsReceived != entry->fragmentCount || entry->data == nullptr) {
        return QEL_FALSE;
    }
    if (dataOut != nullptr) {
        dataOut->length = (int32_t)entry->sampleSize;
        dataOut->pointer = (char *)entry->data;
    }
    if (hasParametersOut != nullptr) {
        *hasParametersOut = entry->params != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    if (parametersOut != nullptr) {
        parametersOut->length = (int32_t)entry->paramsLength;
        parametersOut->pointer = (char *)entry->params;
    }
    if (parametersLittleEndianOut != nullptr) {
        *parametersLittleEndianOut = entry->paramsLittleEndian;
    }
    if (firstFragmentOut != nullptr) {
        *firstFragmentOut = entry->firstFragment;
    }
    if (firstTimestampOut != nullptr) {
        *firstTimestampOut = entry->firstTimestamp;
    }
    return QEL_TRUE;
}

namespace {

void unlinkEntry(COMMENDFragmentedSampleTable *self, COMMENDFragmentedSampleEntry *entry)
{
    (entry->samplePrev != nullptr ? entry->samplePrev->sampleNext : self->sampleFirst) = entry->sampleNext;
    (entry->sampleNext != nullptr ? entry->sampleNext->samplePrev : self->sampleLast) = entry->samplePrev;
    (entry->arrivalPrev != nullptr ? entry->arrivalPrev->arrivalNext : self->arrivalFirst) = entry->arrivalNext;
    (entry->arrivalNext != nullptr ? entry->arrivalNext->arrivalPrev : self->arrivalLast) = entry->arrivalPrev;
    --self->sampleListLength;
    --self->arrivalListLength;
    --self->sampleCount;
}

void freeEntry(COMMENDFragmentedSampleTableResourcePool *pool, COMMENDFragmentedSampleEntry *entry, QELBool returnData)
{
    COMMENDFragmentedSampleTable_returnNodes(pool, entry);
    COMMENDFragmentedSampleTable_freePieces(entry);
    if (returnData && entry->data != nullptr) {
        REDAFastBufferPool_returnBuffer(pool->sampleDataPool, entry->data);
    }
    if (entry->params != nullptr) {
        if (entry->paramsFromHeap) {
            QELOsapiHeap_freeBufferAligned(entry->params);
        } else {
            REDAFastBufferPool_returnBuffer(pool->sampleParamsPool, entry->params);
        }
    }
    REDAFastBufferPool_returnBuffer(pool->sampleInfoNodePool, entry);
}

} // namespace

void COMMENDFragmentedSampleTable_freePieces(COMMENDFragmentedSampleEntry *entry)
{
    while (entry->pieces != nullptr) {
        COMMENDFragmentedSamplePiece *next = entry->pieces->next;
        QELOsapiHeap_freeBufferAligned(entry->pieces);
        entry->pieces = next;
    }
    entry->piecesCost = 0;
}

void COMMENDFragmentedSampleTable_returnNodes(COMMENDFragmentedSampleTableResourcePool *pool,
                                              COMMENDFragmentedSampleEntry *entry)
{
    COMMENDFragmentedSampleBitmapNode *node = entry->firstNode;
    while (node != nullptr) {
        COMMENDFragmentedSampleBitmapNode *next = node->next;
        REDAFastBufferPool_returnBuffer(pool->bitmapNodePool, node);
        node = next;
    }
    entry->firstNode = nullptr;
    entry->completeNodes = 0;
    if (entry->nodeIndex != nullptr) {
        QELOsapiHeap_freeArray(entry->nodeIndex);
        entry->nodeIndex = nullptr;
    }
    entry->nodeIndexLength = 0;
    entry->nodeIndexCapacity = 0;
}

void COMMENDFragmentedSampleTable_removeEntry(COMMENDFragmentedSampleTable *self, COMMENDFragmentedSampleEntry *entry,
                                              QELBool returnData)
{
    unlinkEntry(self, entry);
    freeEntry(self->pool, entry, returnData);
}

COMMENDFragmentedSampleEntry *COMMENDFragmentedSampleTable_detachSample(COMMENDFragmentedSampleTable *self,
                                                                        const REDASequenceNumber *sn)
{
    COMMENDFragmentedSampleEntry *entry = COMMENDFragmentedSampleTable_findEntry(self, sn);
    if (entry != nullptr) {
        unlinkEntry(self, entry);
        entry->samplePrev = entry->sampleNext = entry->arrivalPrev = entry->arrivalNext = nullptr;
        ++self->pool->detachedCount;
    }
    return entry;
}

void COMMENDFragmentedSampleTableResourcePool_returnDetachedSample(COMMENDFragmentedSampleTableResourcePool *self,
                                                                   COMMENDFragmentedSampleEntry *entry,
                                                                   QELBool returnData)
{
    if (entry == nullptr) {
        return;
    }
    {
        COMMENDFragmentedSampleTableActivity activity(self);
        freeEntry(self, entry, returnData);
    }
    if (--self->detachedCount == 0 && self->orphaned) {
        COMMENDFragmentedSampleTableResourcePool_delete(self);
    }
}

QELBool COMMENDFragmentedSampleTable_removeSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  QELBool returnData)
{
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    COMMENDFragmentedSampleEntry *entry = COMMENDFragmentedSampleTable_findEntry(self, sn);
    if (entry != nullptr) {
        COMMENDFragmentedSampleTable_removeEntry(self, entry, returnData);
    }
    return QEL_TRUE;
}

void COMMENDFragmentedSampleTable_removeSamplesBefore(COMMENDFragmentedSampleTable *self,
                                                      const REDASequenceNumber *sn)
{
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    while (self->sampleLast != nullptr && REDASequenceNumber_compare(&self->sampleLast->sn, sn) < 0) {
        COMMENDFragmentedSampleTable_removeEntry(self, self->sampleLast, QEL_TRUE);
    }
}

int32_t COMMENDFragmentedSampleTable_removeSettledSamples(COMMENDFragmentedSampleTable *self,
                                                          QELBool (*settled)(const REDASequenceNumber *sn,
                                                                             void *parameter),
                                                          void *parameter)
{
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    int32_t removed = 0;
    COMMENDFragmentedSampleEntry *entry = self->sampleFirst;
    while (entry != nullptr) {
        COMMENDFragmentedSampleEntry *next = entry->sampleNext;
        if (COMMENDFragmentedSampleTable_isFromSource(self, entry) && settled(&entry->sn, parameter)) {
            COMMENDFragmentedSampleTable_removeEntry(self, entry, QEL_TRUE);
            ++removed;
        }
        entry = next;
    }
    return removed;
}

QELBool COMMENDFragmentedSampleTable_getLowestSn(const COMMENDFragmentedSampleTable *self, REDASequenceNumber *snOut)
{
    if (self->sampleLast == nullptr) {
        return QEL_FALSE;
    }
    *snOut = self->sampleLast->sn;
    return QEL_TRUE;
}

QELBool COMMENDFragmentedSampleTable_getFirstArrivedSn(const COMMENDFragmentedSampleTable *self,
                                                       REDASequenceNumber *snOut)
{
    if (self->arrivalFirst == nullptr) {
        return QEL_FALSE;
    }
    *snOut = self->arrivalFirst->sn;
    return QEL_TRUE;
}

QELBool COMMENDFragmentedSampleTable_removeFirstArrived(COMMENDFragmentedSampleTable *self, REDASequenceNumber *snOut)
{
    if (self->arrivalFirst == nullptr) {
        return QEL_FALSE;
    }
    *snOut = self->arrivalFirst->sn;
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    COMMENDFragmentedSampleTable_removeEntry(self, self->arrivalFirst, QEL_TRUE);
    return QEL_TRUE;
}

QELBool COMMENDFragmentedSampleTable_getMissingFragments(COMMENDFragmentedSampleTable *self,
                                                         const REDASequenceNumber *sn, MIGRtpsBitmap *missingOut)
{
    COMMENDFragmentedSampleEntry *entry = COMMENDFragmentedSampleTable_findEntry(self, sn);
    return entry != nullptr && missingOf(entry, missingOut) ? QEL_TRUE : QEL_FALSE;
}

QELBool COMMENDFragmentedSampleTable_getFirstIncompleteSample(COMMENDFragmentedSampleTable *self, QELBool *foundOut,
                                                              REDASequenceNumber *snOut, MIGRtpsBitmap *missingOut)
{
    *foundOut = QEL_FALSE;
    for (COMMENDFragmentedSampleEntry *entry = self->sampleLast; entry != nullptr; entry = entry->samplePrev) {
        if (missingOf(entry, missingOut)) {
            *foundOut = QEL_TRUE;
            *snOut = entry->sn;
            return QEL_TRUE;
        }
    }
    return QEL_TRUE;
}
