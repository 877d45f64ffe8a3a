#include <string.h>

#include "commend/CommendLogI.h"
#include "commend/FragmentedSampleTableI.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_FRAGMENTED_SAMPLE_TABLE);

namespace {

uint32_t fragmentCountOf(uint32_t sampleSize, uint32_t fragmentSize)
{
    return (uint32_t)(((uint64_t)sampleSize + fragmentSize - 1) / fragmentSize);
}

/*
 * Takes node `number` for the entry and links it after `previous` (null: first), at `position` in the index. The index
 * grows by doubling with the nodes present, never to more than the sample has.
 */
COMMENDFragmentedSampleBitmapNode *takeNode(COMMENDFragmentedSampleTableResourcePool *pool,
                                            COMMENDFragmentedSampleEntry *entry, uint32_t number,
                                            COMMENDFragmentedSampleBitmapNode *previous, uint32_t position)
{
    const uint32_t nodeCount = COMMENDFragmentedSampleTable_nodesOf(entry);
    const bool indexed = nodeCount > COMMEND_BITMAP_NODES_WITHOUT_INDEX;
    if (indexed && entry->nodeIndexLength == entry->nodeIndexCapacity) {
        uint32_t capacity =
            entry->nodeIndexCapacity == 0 ? 2 * COMMEND_BITMAP_NODES_WITHOUT_INDEX : 2 * entry->nodeIndexCapacity;
        if (capacity > nodeCount) {
            capacity = nodeCount;
        }
        COMMENDFragmentedSampleBitmapNode **grown = nullptr;
        QELOsapiHeap_allocateArray(&grown, (int32_t)capacity, COMMENDFragmentedSampleBitmapNode *);
        if (grown == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "bitmap node index");
            return nullptr;
        }
        if (entry->nodeIndex != nullptr) {
            memcpy(grown, entry->nodeIndex, entry->nodeIndexLength * sizeof(*grown));
            QELOsapiHeap_freeArray(entry->nodeIndex);
        }
        entry->nodeIndex = grown;
        entry->nodeIndexCapacity = capacity;
    }
    COMMENDFragmentedSampleBitmapNode *node =
        (COMMENDFragmentedSampleBitmapNode *)REDAFastBufferPool_getBuffer(pool->bitmapNodePool, -1);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "newBitmapNode");
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    node->bitmap.lead.low = number * COMMEND_FRAGMENTS_PER_BITMAP_NODE;
    node->bitmap.numBits = MIG_RTPS_BITMAP_BITS_MAX;
    node->prev = previous;
    node->next = previous != nullptr ? previous->next : entry->firstNode;
    if (node->next != nullptr) {
        node->next->prev = node;
    }
    (previous != nullptr ? previous->next : entry->firstNode) = node;
    if (indexed) {
        memmove(entry->nodeIndex + position + 1, entry->nodeIndex + position,
                (entry->nodeIndexLength - position) * sizeof(*entry->nodeIndex));
        entry->nodeIndex[position] = node;
        ++entry->nodeIndexLength;
    }
    return node;
}

QELBool copyParameters(COMMENDFragmentedSampleTableResourcePool *pool, COMMENDFragmentedSampleEntry *entry,
                       const REDABuffer *parameters, QELBool littleEndian)
{
    if (parameters == nullptr || parameters->length <= 0 || entry->params != nullptr) {
        return QEL_TRUE;
    }
    if (pool->sampleParamsPool != nullptr) {
        /* The pool's buffers hold sampleParamsSize bytes; a longer list cannot be kept whole. */
        if (parameters->length > pool->property.sampleParamsSize) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "parameters longer than sampleParamsSize");
            return QEL_FALSE;
        }
        entry->params = (unsigned char *)REDAFastBufferPool_getBuffer(pool->sampleParamsPool, -1);
        entry->paramsFromHeap = QEL_FALSE;
    } else {
        QELOsapiHeap_allocateBufferAligned(&entry->params, (uint32_t)parameters->length, 8);
        entry->paramsFromHeap = QEL_TRUE;
    }
    if (entry->params == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MALLOC_lu, (unsigned long)parameters->length);
        return QEL_FALSE;
    }
    memcpy(entry->params, parameters->pointer, (size_t)parameters->length);
    entry->paramsLength = (uint32_t)parameters->length;
    entry->paramsLittleEndian = littleEndian;
    return QEL_TRUE;
}

/* The sample's buffer for an entry whose bytes were kept in pieces: the pieces go into it, oldest first. */
QELBool takeBuffer(COMMENDFragmentedSampleTableResourcePool *pool, COMMENDFragmentedSampleEntry *entry)
{
    unsigned char *data =
        (unsigned char *)REDAFastBufferPool_getBuffer(pool->sampleDataPool, (int32_t)entry->sampleSize);
    if (data == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "sample buffer");
        return QEL_FALSE;
    }
    /* Bytes given again later overwrite those given before, as they would in the buffer. */
    COMMENDFragmentedSamplePiece *oldestFirst = nullptr;
    while (entry->pieces != nullptr) {
        COMMENDFragmentedSamplePiece *piece = entry->pieces;
        entry->pieces = piece->next;
        piece->next = oldestFirst;
        oldestFirst = piece;
    }
    for (const COMMENDFragmentedSamplePiece *piece = oldestFirst; piece != nullptr; piece = piece->next) {
        memcpy(data + piece->offset, piece + 1, piece->length);
    }
    entry->pieces = oldestFirst;
    COMMENDFragmentedSampleTable_freePieces(entry);
    entry->data = data;
    return QEL_TRUE;
}

/* Bytes given again replace those the pieces kept of them, as they would in the buffer. */
void overwritePieces(COMMENDFragmentedSampleEntry *entry, uint64_t from, uint64_t end, const char *bytes)
{
    for (COMMENDFragmentedSamplePiece *piece = entry->pieces; piece != nullptr; piece = piece->next) {
        const uint64_t low = from > piece->offset ? from : piece->offset;
        const uint64_t pieceEnd = (uint64_t)piece->offset + piece->length;
        const uint64_t high = end < pieceEnd ? end : pieceEnd;
        if (low < high) {
            memcpy((unsigned char *)(piece + 1) + (low - piece->offset), bytes + (low - from), (size_t)(high - low));
        }
    }
}

/*
 * Keeps the bytes of fragments first..last (`bytes` from the first one's) of a sample that has no buffer yet: those
 * from the first fragment not received before to the last one, in the newest piece when they follow it, else in a
 * piece of their own; those of fragments received before replace what was kept of them. When the pieces would then cost half of the sample, the sample takes its buffer instead, the
 * pieces going into it: a sample holds at most about twice what it was sent, and little more than itself.
 */
QELBool holdApart(COMMENDFragmentedSampleTableResourcePool *pool, COMMENDFragmentedSampleEntry *entry, uint64_t first,
                  uint64_t last, const char *bytes)
{
    const uint64_t fragmentSize = entry->fragmentSize;
    const uint64_t runFrom = (first - 1) * fragmentSize;
    const uint64_t runEnd = last * fragmentSize < entry->sampleSize ? last * fragmentSize : entry->sampleSize;
    uint64_t newFirst = 0, newLast = 0;
    bool again = false; /* some of them were received before */
    const COMMENDFragmentedSampleBitmapNode *node = nullptr;
    for (uint64_t fragment = first; fragment <= last; ++fragment) {
        const uint32_t bit = (uint32_t)((fragment - 1) % COMMEND_FRAGMENTS_PER_BITMAP_NODE);
        if (fragment == first || bit == 0) {
            const uint32_t number = (uint32_t)((fragment - 1) / COMMEND_FRAGMENTS_PER_BITMAP_NODE);
            node = node != nullptr && node->next != nullptr &&
                           COMMENDFragmentedSampleTable_nodeNumber(node->next) == number
                       ? node->next
                       : COMMENDFragmentedSampleTable_findNode(entry, number, nullptr, nullptr);
        }
        if (node == nullptr || (node->bitmap.bits[bit >> 5] & (1u << (31 - (bit & 31)))) == 0) {
            newFirst = newFirst == 0 ? fragment : newFirst;
            newLast = fragment;
        } else {
            again = true;
        }
    }
    if (newFirst == 0) {
        overwritePieces(entry, runFrom, runEnd, bytes);
        return QEL_TRUE;
    }
    const uint64_t from = (newFirst - 1) * fragmentSize;
    const uint64_t end = newLast * fragmentSize;
    const uint32_t length = (uint32_t)((end < entry->sampleSize ? end : entry->sampleSize) - from);
    const char *source = bytes + (from - runFrom);
    COMMENDFragmentedSamplePiece *piece = entry->pieces;
    const bool follows = piece != nullptr && (uint64_t)piece->offset + piece->length == from;
    const uint64_t cost = length + (follows ? 0 : COMMEND_FRAGMENT_PIECE_COST);
    if (2 * (entry->piecesCost + cost) >= entry->sampleSize) {
        if (!takeBuffer(pool, entry)) {
            return QEL_FALSE;
        }
        memcpy(entry->data + runFrom, bytes, (size_t)(runEnd - runFrom));
        return QEL_TRUE;
    }
    if (again) {
        overwritePieces(entry, runFrom, runEnd, bytes);
    }
    if (follows) {
        if (piece->length + length > piece->capacity) {
            /* Doubled, so that a sample sent in order is copied about once, never past its end. */
            uint64_t capacity = 2 * (uint64_t)piece->capacity;
            capacity = capacity < (uint64_t)piece->length + length ? (uint64_t)piece->length + length : capacity;
            capacity = capacity > entry->sampleSize - piece->offset ? entry->sampleSize - piece->offset : capacity;
            COMMENDFragmentedSamplePiece *grown = piece;
            if (QELOsapiHeap_reallocateBufferAligned(&grown, sizeof(*piece) + capacity, 8) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MALLOC_lu, (unsigned long)(sizeof(*piece) + capacity));
                return QEL_FALSE;
            }
            piece = grown;
            piece->capacity = (uint32_t)capacity;
            entry->pieces = piece;
        }
    } else {
        piece = nullptr;
        if (QELOsapiHeap_allocateBufferAligned(&piece, sizeof(*piece) + length, 8) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MALLOC_lu, (unsigned long)(sizeof(*piece) + length));
            return QEL_FALSE;
        }
        piece->next = entry->pieces;
        piece->offset = (uint32_t)from;
        piece->length = 0;
        piece->capacity = length;
        entry->pieces = piece;
    }
    memcpy((unsigned char *)(piece + 1) + piece->length, source, length);
    piece->length += length;
    entry->piecesCost += cost;
    return QEL_TRUE;
}

} // namespace

COMMENDFragmentedSampleEntry *COMMENDFragmentedSampleTable_findEntry(const COMMENDFragmentedSampleTable *self,
                                                                     const REDASequenceNumber *sn)
{
    for (COMMENDFragmentedSampleEntry *entry = self->sampleFirst; entry != nullptr; entry = entry->sampleNext) {
        const int cmp = REDASequenceNumber_compare(&entry->sn, sn);
        if (cmp == 0 && COMMENDFragmentedSampleTable_isFromSource(self, entry)) {
            return entry;
        }
        if (cmp < 0) {
            break; /* newest first: everything further is older */
        }
    }
    return nullptr;
}

COMMENDFragmentedSampleBitmapNode *
COMMENDFragmentedSampleTable_findNode(const COMMENDFragmentedSampleEntry *entry, uint32_t number,
                                      COMMENDFragmentedSampleBitmapNode **previousOut, uint32_t *positionOut)
{
    COMMENDFragmentedSampleBitmapNode *previous = nullptr, *found = nullptr;
    uint32_t position = 0;
    if (entry->nodeIndex != nullptr) {
        uint32_t low = 0, high = entry->nodeIndexLength;
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (COMMENDFragmentedSampleTable_nodeNumber(entry->nodeIndex[middle]) < number) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        position = low;
        previous = low > 0 ? entry->nodeIndex[low - 1] : nullptr;
        if (low < entry->nodeIndexLength && COMMENDFragmentedSampleTable_nodeNumber(entry->nodeIndex[low]) == number) {
            found = entry->nodeIndex[low];
        }
    } else {
        /* Without an index the sample has a few nodes at most. */
        COMMENDFragmentedSampleBitmapNode *node = entry->firstNode;
        while (node != nullptr && COMMENDFragmentedSampleTable_nodeNumber(node) < number) {
            previous = node;
            node = node->next;
            ++position;
        }
        if (node != nullptr && COMMENDFragmentedSampleTable_nodeNumber(node) == number) {
            found = node;
        }
    }
    if (previousOut != nullptr) {
        *previousOut = previous;
    }
    if (positionOut != nullptr) {
        *positionOut = position;
    }
    return found;
}

void COMMENDFragmentedSampleTable_setSource(COMMENDFragmentedSampleTable *self, const MIGRtpsGuidPrefix *source)
{
    self->source = *source;
}

QELBool COMMENDFragmentedSampleTable_checkSizes(COMMENDFragmentedSampleTable *self, uint32_t sampleSize,
                                                uint16_t fragmentSize, uint16_t fragmentsInSubmessage,
                                                uint32_t firstFragmentNumber)
{
    QELBool ok = QEL_TRUE;
    if (sampleSize == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "sampleSize is 0");
        ok = QEL_FALSE;
    } else if (sampleSize > 2147483647u) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "sampleSize is more than 2147483647");
        ok = QEL_FALSE;
    }
    if (fragmentSize == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragmentSize is 0");
        ok = QEL_FALSE;
    } else if (sampleSize < fragmentSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragmentSize is more than sampleSize");
        ok = QEL_FALSE;
    }
    if ((uint64_t)fragmentsInSubmessage * fragmentSize > 2147483647u) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "numFragmentsInSubmessage * fragmentSize is more than 2147483647");
        ok = QEL_FALSE;
    }
    const uint64_t offset = firstFragmentNumber == 0 ? 0 : (uint64_t)(firstFragmentNumber - 1) * fragmentSize;
    if (firstFragmentNumber == 0 || offset > 0xFFFFFFFFu || offset > sampleSize) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "fragmentStartingNumber * fragmentSize is more than sampleSize");
        ok = QEL_FALSE;
    }
    const COMMENDFragmentedSampleTableResourcePoolProperty *property = &self->pool->property;
    if (!property->dynamicSampleSize && sampleSize > (uint32_t)(property->maxSampleSize < 0 ? 0 : property->maxSampleSize)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, (int)sampleSize, property->maxSampleSize);
        return QEL_FALSE;
    }
    return ok;
}

QELBool COMMENDFragmentedSampleTable_assertSample(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  uint32_t sampleSize, uint32_t fragmentSize,
                                                  const REDABuffer *parameters, QELBool parametersLittleEndian,
                                                  int32_t *reasonOut)
{
    int32_t reasonScratch = 0;
    int32_t *reason = reasonOut != nullptr ? reasonOut : &reasonScratch;
    if (self == nullptr || sn == nullptr || fragmentSize == 0 || sampleSize == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT;
        return QEL_FALSE;
    }
    COMMENDFragmentedSampleTableResourcePool *pool = self->pool;
    COMMENDFragmentedSampleTableActivity activity(pool);
    const uint32_t fragmentCount = fragmentCountOf(sampleSize, fragmentSize);
    if (pool->property.maxFragmentsPerSample != -1 && fragmentCount > (uint32_t)pool->property.maxFragmentsPerSample) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_TEXT_s, "max_fragments_per_sample exceeded");
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS;
        return QEL_FALSE;
    }
    /*
     * Without a limit of the reader's own, a sample may have as many fragments as the largest sample cut at 512
     * bytes: what a writer announcing its largest sample in one-byte fragments may make the reader keep for it.
     */
    if (pool->property.maxFragmentsPerSample < 0 && fragmentCount > COMMEND_FRAGMENTS_PER_SAMPLE_UNLIMITED_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s,
                "more fragments than an unlimited max_fragments_per_sample takes (4194304)");
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS;
        return QEL_FALSE;
    }

    COMMENDFragmentedSampleEntry *after = nullptr; /* the newer neighbour */
    COMMENDFragmentedSampleEntry *entry = self->sampleFirst;
    while (entry != nullptr && REDASequenceNumber_compare(&entry->sn, sn) > 0) {
        after = entry;
        entry = entry->sampleNext;
    }
    /* Another source's sample of the same number is not this one: a new entry goes before them. */
    COMMENDFragmentedSampleEntry *same = entry;
    while (same != nullptr && REDASequenceNumber_compare(&same->sn, sn) == 0 &&
           !COMMENDFragmentedSampleTable_isFromSource(self, same)) {
        same = same->sampleNext;
    }
    if (same != nullptr && REDASequenceNumber_compare(&same->sn, sn) == 0) {
        if (same->fragmentSize != fragmentSize || same->sampleSize != sampleSize) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragments inconsistent with existing data");
            *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT;
            return QEL_FALSE;
        }
        if (!copyParameters(pool, same, parameters, parametersLittleEndian)) {
            *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY;
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }

    if (self->sampleCount >= pool->property.maxFragmentedSamplesPerTable) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "maxFragmentedSamplesPerTable exceeded");
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_FULL;
        return QEL_FALSE;
    }
    COMMENDFragmentedSampleEntry *created =
        (COMMENDFragmentedSampleEntry *)REDAFastBufferPool_getBuffer(pool->sampleInfoNodePool, -1);
    if (created == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "newSampleInfoNode");
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_FULL;
        return QEL_FALSE;
    }
    memset(created, 0, sizeof(*created));
    created->sn = *sn;
    created->source = self->source;
    created->fragmentSize = fragmentSize;
    created->fragmentCount = fragmentCount;
    created->sampleSize = sampleSize;
    /*
     * A buffer sized per sample waits for half of the sample's bytes: until then a claim costs what its fragments
     * bring. A caller's fixed-size pool refuses a sample larger than its buffers.
     */
    if (!pool->property.dynamicSampleSize) {
        created->data = (unsigned char *)REDAFastBufferPool_getBuffer(pool->sampleDataPool, (int32_t)sampleSize);
    }
    if (!pool->property.dynamicSampleSize && created->data == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, "newSampleInfoNode");
        REDAFastBufferPool_returnBuffer(pool->sampleInfoNodePool, created);
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_FULL;
        return QEL_FALSE;
    }
    if (!copyParameters(pool, created, parameters, parametersLittleEndian)) {
        if (created->data != nullptr) {
            REDAFastBufferPool_returnBuffer(pool->sampleDataPool, created->data);
        }
        REDAFastBufferPool_returnBuffer(pool->sampleInfoNodePool, created);
        *reason = COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY;
        return QEL_FALSE;
    }

    /* Sample list, newest first: between `after` and `entry`. */
    created->samplePrev = after;
    created->sampleNext = entry;
    if (after == nullptr) {
        self->sampleFirst = created;
    } else {
        after->sampleNext = created;
    }
    if (entry == nullptr) {
        self->sampleLast = created;
    } else {
        entry->samplePrev = created;
    }
    ++self->sampleListLength;

    created->arrivalPrev = self->arrivalLast;
    if (self->arrivalLast == nullptr) {
        self->arrivalFirst = created;
    } else {
        self->arrivalLast->arrivalNext = created;
    }
    self->arrivalLast = created;
    ++self->arrivalListLength;
    ++self->sampleCount;
    return QEL_TRUE;
}

QELBool COMMENDFragmentedSampleTable_addFragments(COMMENDFragmentedSampleTable *self, const REDASequenceNumber *sn,
                                                  uint32_t firstFragmentNumber, uint32_t fragmentCount,
                                                  const REDABuffer *data, const QELNtpTime *sourceTimestamp)
{
    if (self == nullptr || sn == nullptr || data == nullptr || data->length < 0 ||
        (data->length > 0 && data->pointer == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    COMMENDFragmentedSampleTableActivity activity(self->pool);
    COMMENDFragmentedSampleEntry *entry = COMMENDFragmentedSampleTable_findEntry(self, sn);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "asserted");
        return QEL_FALSE;
    }
    /* A range outside the sample would write past its buffer or mark fragments that do not exist. */
    const uint64_t lastFragment = (uint64_t)firstFragmentNumber + fragmentCount - 1;
    if (firstFragmentNumber == 0 || fragmentCount == 0 || lastFragment > entry->fragmentCount) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragments outside the sample");
        return QEL_FALSE;
    }
    const uint64_t offset = (uint64_t)(firstFragmentNumber - 1) * entry->fragmentSize;
    uint64_t required = (uint64_t)fragmentCount * entry->fragmentSize;
    if (required > entry->sampleSize - offset) {
        required = entry->sampleSize - offset;
    }
    /* Never mark a fragment whose bytes did not arrive. */
    if ((uint64_t)data->length < required) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragments shorter than announced");
        return QEL_FALSE;
    }
    const int32_t maxFragments = self->pool->property.maxFragmentsPerSample;
    if (maxFragments != -1) {
        const uint64_t carried = (required + entry->fragmentSize - 1) / entry->fragmentSize;
        const uint64_t last = (uint64_t)(firstFragmentNumber - 1) + carried;
        if (last > (uint64_t)maxFragments || lastFragment - 1 >= (uint64_t)maxFragments) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_INVALID_FRAGMENT_NUMBER_dd, (int)last, maxFragments);
            return QEL_FALSE;
        }
    }
    if (firstFragmentNumber == 1 && sourceTimestamp != nullptr) {
        entry->firstTimestamp = *sourceTimestamp;
        entry->firstFragment = QEL_TRUE;
    }
    /*
     * The bytes go in first: should a node not be had part-way, the fragments marked before have their bytes. A run
     * finds its first node through the index (or along a chain of a few nodes) and the next ones along the chain: a
     * DATA_FRAG never walks a long chain, let alone once per fragment.
     */
    if (entry->data != nullptr) {
        memcpy(entry->data + offset, data->pointer, (size_t)required);
    } else if (!holdApart(self->pool, entry, firstFragmentNumber, lastFragment, data->pointer)) {
        return QEL_FALSE;
    }
    COMMENDFragmentedSampleBitmapNode *node = nullptr;
    for (uint64_t fragment = firstFragmentNumber; fragment <= lastFragment; ++fragment) {
        const uint32_t bit = (uint32_t)((fragment - 1) % COMMEND_FRAGMENTS_PER_BITMAP_NODE);
        if (node == nullptr || bit == 0) {
            const uint32_t number = (uint32_t)((fragment - 1) / COMMEND_FRAGMENTS_PER_BITMAP_NODE);
            if (node != nullptr && node->next != nullptr &&
                COMMENDFragmentedSampleTable_nodeNumber(node->next) == number) {
                node = node->next;
            } else {
                COMMENDFragmentedSampleBitmapNode *previous = nullptr;
                uint32_t position = 0;
                node = COMMENDFragmentedSampleTable_findNode(entry, number, &previous, &position);
                if (node == nullptr) {
                    node = takeNode(self->pool, entry, number, previous, position);
                }
                if (node == nullptr) {
                    return QEL_FALSE;
                }
            }
        }
        uint32_t &word = node->bitmap.bits[bit >> 5];
        const uint32_t mask = 1u << (31 - (bit & 31));
        if ((word & mask) == 0) {
            word |= mask;
            ++entry->fragmentsReceived;
        }
    }
    return QEL_TRUE;
}
