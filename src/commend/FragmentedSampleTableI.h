#ifndef QEL_COMMEND_FRAGMENTEDSAMPLETABLEI_H
#define QEL_COMMEND_FRAGMENTEDSAMPLETABLEI_H

#include "commend/FragmentedSampleTable.h"
#include "mig/RtpsBitmap.h"

/* Fragments one bitmap node covers. */
#define COMMEND_FRAGMENTS_PER_BITMAP_NODE 256

/* Nodes a sample may have before a DATA_FRAG finds its node through an index rather than along the chain. */
#define COMMEND_BITMAP_NODES_WITHOUT_INDEX 8

/* Fragments a sample may have when the reader sets no limit: its largest size in 512-byte fragments. */
#define COMMEND_FRAGMENTS_PER_SAMPLE_UNLIMITED_MAX 4194304u

/*
 * Bytes of a sample whose buffer is sized per sample, kept apart until they would cost half of that buffer: those from
 * `offset` on, `length` of them in a block of `capacity` that follows the record.
 */
struct COMMENDFragmentedSamplePiece {
    COMMENDFragmentedSamplePiece *next; /* the one made before */
    uint32_t offset;
    uint32_t length;
    uint32_t capacity;
};

/* What a piece takes beside the bytes it holds, about: its record, the heap's header, the allocator's rounding. */
#define COMMEND_FRAGMENT_PIECE_COST 64u

/* Bit k set: fragment lead + k + 1 has arrived. */
struct COMMENDFragmentedSampleBitmapNode {
    COMMENDFragmentedSampleBitmapNode *next;
    COMMENDFragmentedSampleBitmapNode *prev;
    MIGRtpsBitmap bitmap;
};

struct COMMENDFragmentedSampleEntry {
    COMMENDFragmentedSampleEntry *sampleNext; /* towards older sequence numbers */
    COMMENDFragmentedSampleEntry *samplePrev;
    COMMENDFragmentedSampleEntry *arrivalNext; /* towards later arrivals */
    COMMENDFragmentedSampleEntry *arrivalPrev;
    REDASequenceNumber sn;
    MIGRtpsGuidPrefix source; /* the table's source when the entry was asserted */
    uint32_t fragmentSize;
    uint32_t fragmentCount;
    uint32_t fragmentsReceived; /* distinct fragments whose bits are set */
    /*
     * The nodes in which a fragment has arrived, in fragment order: a node is taken when the first of its fragments
     * arrives, and an absent node has none of them. What a sample holds grows with what it was sent, not with what
     * its first DATA_FRAG claims.
     */
    COMMENDFragmentedSampleBitmapNode *firstNode;
    uint32_t completeNodes; /* nodes 0..completeNodes-1 have all their fragments, so they lead the chain */
    /* The chain's nodes in order, for a sample of many nodes; null until its first node, or for one of few nodes. */
    COMMENDFragmentedSampleBitmapNode **nodeIndex;
    uint32_t nodeIndexLength;
    uint32_t nodeIndexCapacity;
    uint32_t sampleSize;
    /*
     * The sample's buffer. One sized per sample is taken only once the pieces would cost half of it: until then
     * `data` is null and the bytes received are in `pieces`, newest first. What a claim of a huge sample holds is
     * what its fragments brought, not what it claimed, and never much more than the sample.
     */
    unsigned char *data;
    COMMENDFragmentedSamplePiece *pieces;
    uint64_t piecesCost; /* the bytes the pieces hold, and COMMEND_FRAGMENT_PIECE_COST for each */
    uint32_t paramsLength;
    unsigned char *params;
    QELBool paramsFromHeap;
    QELBool paramsLittleEndian; /* the order of the submessage they came with, which may not be the last one's */
    QELBool firstFragment;
    QELNtpTime firstTimestamp;
};

/* Whether the entry was asserted for the table's present source. */
inline bool COMMENDFragmentedSampleTable_isFromSource(const COMMENDFragmentedSampleTable *self,
                                                      const COMMENDFragmentedSampleEntry *entry)
{
    return MIGRtpsGuidPrefix_equals(&entry->source, &self->source) != QEL_FALSE;
}
COMMENDFragmentedSampleEntry *COMMENDFragmentedSampleTable_findEntry(const COMMENDFragmentedSampleTable *self,
                                                                     const REDASequenceNumber *sn);
void COMMENDFragmentedSampleTable_removeEntry(COMMENDFragmentedSampleTable *self, COMMENDFragmentedSampleEntry *entry,
                                              QELBool returnData);
/* Nodes of 256 fragments the sample is cut into, whether present or not. */
inline uint32_t COMMENDFragmentedSampleTable_nodesOf(const COMMENDFragmentedSampleEntry *entry)
{
    return (entry->fragmentCount + COMMEND_FRAGMENTS_PER_BITMAP_NODE - 1) / COMMEND_FRAGMENTS_PER_BITMAP_NODE;
}
inline uint32_t COMMENDFragmentedSampleTable_nodeNumber(const COMMENDFragmentedSampleBitmapNode *node)
{
    return node->bitmap.lead.low / COMMEND_FRAGMENTS_PER_BITMAP_NODE;
}
/*
 * The present node numbered `number`, or null; *previousOut (when given) the present node before it, after which it
 * would be linked, and *positionOut its place in the index.
 */
COMMENDFragmentedSampleBitmapNode *
COMMENDFragmentedSampleTable_findNode(const COMMENDFragmentedSampleEntry *entry, uint32_t number,
                                      COMMENDFragmentedSampleBitmapNode **previousOut, uint32_t *positionOut);
/* Frees the pieces the entry's bytes are kept in before it has its buffer. */
void COMMENDFragmentedSampleTable_freePieces(COMMENDFragmentedSampleEntry *entry);
/* Gives the entry's bitmap nodes and their index back. */
void COMMENDFragmentedSampleTable_returnNodes(COMMENDFragmentedSampleTableResourcePool *pool,
                                              COMMENDFragmentedSampleEntry *entry);

/* Heap activity context of the pool's owner for the duration of an operation. */
struct COMMENDFragmentedSampleTableActivity {
    explicit COMMENDFragmentedSampleTableActivity(const COMMENDFragmentedSampleTableResourcePool *pool);
    ~COMMENDFragmentedSampleTableActivity();
    uintptr_t saveArea[5];
};

#endif
