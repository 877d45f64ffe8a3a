#ifndef QEL_PRES_READERQUEUE_READERQUEUESECURITY_H
#define QEL_PRES_READERQUEUE_READERQUEUESECURITY_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/common/SecurityPlugin.h"

struct MIGRtpsKeyHash;
struct PRESWriterHistoryDriverSecurityParticipant;
struct QELCdrStream;

/*
 * Where a queue decodes protected serialized data: the local participant's
 * security (its suite and GUID prefix), the reader's crypto handle, and the
 * buffer the store path points at before each call.
 */
struct PRESReaderQueueSecurityDecodeContext {
    PRESWriterHistoryDriverSecurityParticipant *participant;
    PRESSecurityHandle localCryptoHandle;
    int32_t bufferLength; /* in: the buffer's capacity; out: the decoded length */
    char *buffer;
    QELBool isDecoded;
};

/* Decodes into the context's buffer; 1 when the suite succeeded and the result fits. */
QELBool PRESReaderQueueSecurity_decode(PRESReaderQueueSecurityDecodeContext *self, PRESSecurityHandle remoteCryptoData,
                                       const char *encodedData, int32_t encodedLength);

/* Reads 16 octets of key hash; 0 when the stream holds fewer. */
QELBool PRESReaderQueue_deserializeKeyHash(QELCdrStream *stream, MIGRtpsKeyHash *keyHash);

#endif
