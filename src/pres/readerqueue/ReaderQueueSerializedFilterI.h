#ifndef QEL_PRES_READERQUEUE_READERQUEUESERIALIZEDFILTERI_H
#define QEL_PRES_READERQUEUE_READERQUEUESERIALIZEDFILTERI_H

#include <stdint.h>

#include "osapi/Types.h"

struct PRESTypePlugin;
struct QELCdrStream;

/*
 * Serializes sample into stream from its start, with the encapsulation
 * the data representations choose (bit 0: XCDR, else XCDR2), and leaves
 * the stream past the encapsulation header: a filter reads the body as it
 * does on a received payload. Logs "serialize failed" under method and
 * returns 0 when the plug-in cannot.
 */
QELBool PRESReaderQueue_serializeForFilter(const char *method, PRESTypePlugin *plugin, void *endpointData,
                                           int32_t dataRepresentationMask, const void *sample, QELCdrStream *stream);

#endif
