#ifndef QEL_PRES_READERQUEUE_QUEUEHEADER_H
#define QEL_PRES_READERQUEUE_QUEUEHEADER_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/InlineList.h"

struct PRESReaderQueueSampleCopy;

/*
 * The header both reader queues (keyed and keyless) begin with, so that code
 * handed either queue can tell which it holds and reach its owner and reader.
 */
struct PRESReaderQueueHeader {
    REDAInlineListNode node;
    REDAInlineListNode secondNode;
    PRESReaderQueueHeader *self;
    QELBool isKeyed;
    void *owner;
    void *words[5];
    /* The empty key of a keyless queue: 16 zero octets, length 16. */
    unsigned char keyHashValue[16];
    uint32_t keyHashLength;
    void *keyWords[2];
    void *context; /* the local reader the constructor passes */
    /* Set by the reader for one read or take into the application's own samples; null otherwise. */
    PRESReaderQueueSampleCopy *sampleCopy;
};

/* Called once by each queue's constructor, passing the queue as its owner. */
void PRESReaderQueue_initializeHeader(PRESReaderQueueHeader *self, QELBool isKeyed, void *owner, void *context);

#endif
