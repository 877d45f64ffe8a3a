#ifndef QEL_TESTS_PRES_READERQUEUE_TWELVEBYTEKEYCODEC_H
#define QEL_TESTS_PRES_READERQUEUE_TWELVEBYTEKEYCODEC_H

#include <string.h>

#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"

/*
 * The key plug-in functions of the queues' fake types: a sample's first 12 bytes are its key, serialized after a
 * 4-byte header, and its key hash is those bytes and four zeros.
 */
struct TwelveByteKeyCodec {
    static uint32_t keyMaxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t) { return 16; }
    static QELBool serializeKey(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream, QELBool,
                                QELCdrEncapsulationId, QELBool, void *)
    {
        if (!QELCdrStream_checkSize(stream, 16)) {
            return QEL_FALSE;
        }
        static const char header[4] = {0, 1, 0, 0};
        QELCdrStream_putBytes(stream, header, 4);
        QELCdrStream_putBytes(stream, sample, 12);
        return QEL_TRUE;
    }
    /* Reads back what serializeKey wrote; a payload of only the header is empty. */
    static QELBool deserializeKey(PRESTypePluginEndpointData, void **sample, QELBool *dropSample, QELCdrStream *stream,
                                  QELBool, QELBool, void *)
    {
        if (!QELCdrStream_checkSize(stream, 4)) {
            return QEL_FALSE;
        }
        char header[4];
        QELCdrStream_getBytes(stream, header, 4);
        if (QELCdrStream_getRemainder(stream) == 0) {
            *dropSample = QEL_TRUE;
            return QEL_TRUE;
        }
        if (!QELCdrStream_checkSize(stream, 12)) {
            return QEL_FALSE;
        }
        QELCdrStream_getBytes(stream, *sample, 12);
        return QEL_TRUE;
    }
    static QELBool toKeyHash(PRESTypePluginEndpointData, MIGRtpsKeyHash *keyHash, const void *instance,
                             QELCdrEncapsulationId)
    {
        memset(keyHash, 0, sizeof(*keyHash));
        memcpy(keyHash->value, instance, 12);
        keyHash->length = 16;
        return QEL_TRUE;
    }
};

#endif
