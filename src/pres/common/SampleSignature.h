#ifndef QEL_PRES_PARTICIPANT_SAMPLESIGNATURE_H
#define QEL_PRES_PARTICIPANT_SAMPLESIGNATURE_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"

struct QELCdrStream;
struct REDABuffer;
struct REDAFastBufferPool;

/* A sample's signature as writers attach it and readers check it. */
#define PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH 512

struct PRESSampleSignature {
    int64_t epoch;
    uint32_t nonce;
    uint32_t length; /* bytes of value in use, at most 512 */
    unsigned char value[PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH];
    uint8_t flag; /* cleared by deserialization */
};

/* A related epoch, in the form of a REDASequenceNumber. */
struct PRESRelatedEpoch {
    int32_t high;
    uint32_t low;
};

/* One remembered sample hash; entries are buffers of a caller's pool (sizeof(PRESSampleHashEntry)). */
struct PRESSampleHashEntry {
    REDAInlineListNode node;
    MIGRtpsKeyHash keyHash;
    uint32_t userWord; /* cleared when the entry is added; the caller's */
};

/* At most ten hashes, oldest first. Initialise the list with REDAInlineList_init. */
#define PRES_SAMPLE_HASH_LIST_MAX_LENGTH 10

struct PRESSampleHashList {
    REDAInlineList list;
};

/* Largest signed data: epoch 8, nonce 4, status info 4, hash 16. */
#define PRES_SAMPLE_SIGNATURE_DATA_MAX_LENGTH 32

/*
 * CDR form, in the stream's byte order, from an 8-aligned start: epoch (aligned
 * 8), nonce, length (aligned 4), then length octets without padding after them.
 */
QELBool PRESSampleSignature_serialize(void *context, const PRESSampleSignature *signature, QELCdrStream *stream);
QELBool PRESSampleSignature_deserialize(void *context, PRESSampleSignature *signature, QELCdrStream *stream);
/* high then low, each aligned to 4, in the stream's byte order. */
QELBool PRESRelatedEpoch_serialize(void *context, const PRESRelatedEpoch *epoch, QELCdrStream *stream);

/*
 * The bytes a sample signature signs, big-endian from buffer->pointer: epoch
 * (8), nonce (4), status info (4), then the key hash's length bytes of value
 * when bit 0 of its kind is set. buffer->length: capacity in, bytes written
 * out. keyHash may be null.
 */
QELBool PRESSampleSignatureUtil_marshallSampleSignatureDataI(REDABuffer *buffer, int64_t epoch, uint32_t nonce,
                                                             uint32_t statusInfo, const MIGRtpsKeyHash *keyHash);

/* The first entry with the same MD5 mark (kind bit 0), length and value bytes, or null; a length above 16 matches nothing. */
PRESSampleHashEntry *PRESSampleHashList_find(PRESSampleHashList *self, const MIGRtpsKeyHash *keyHash);
/* Appends the hash as the newest entry, dropping the oldest when ten are held; null when the pool is empty. */
PRESSampleHashEntry *PRESSampleHashList_addSampleHash(PRESSampleHashList *self, REDAFastBufferPool *entryPool,
                                                      const MIGRtpsKeyHash *keyHash);
/* A present hash sets *alreadyPresent and becomes the newest; otherwise it is added. */
QELBool PRESSampleHashList_assertSampleHash(PRESSampleHashList *self, QELBool *alreadyPresent,
                                            REDAFastBufferPool *entryPool, const MIGRtpsKeyHash *keyHash);
/* Hands every entry back to the pool. */
void PRESSampleHashList_finalize(PRESSampleHashList *self, REDAFastBufferPool *entryPool);

/* Endpoint kinds of PRESEndpointSecurityAttributes_toMask. */
#define PRES_SECURITY_ENDPOINT_KIND_READER 1
#define PRES_SECURITY_ENDPOINT_KIND_WRITER 2

/* The 32-bit masks exchanged with peers, from the presentation layer's attribute words. */
uint32_t PRESEndpointSecurityAttributes_toMask(uint32_t attributes, int32_t endpointKind);
uint32_t PRESParticipantSecurityAttributes_toMask(uint32_t attributes);

#endif
