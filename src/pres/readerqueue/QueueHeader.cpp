#include "pres/readerqueue/QueueHeader.h"

#include <string.h>

void PRESReaderQueue_initializeHeader(PRESReaderQueueHeader *self, QELBool isKeyed, void *owner, void *context)
{
    memset(&self->node, 0, sizeof(self->node));
    memset(&self->secondNode, 0, sizeof(self->secondNode));
    self->self = self;
    self->isKeyed = isKeyed;
    self->owner = owner;
    memset(self->words, 0, sizeof(self->words));
    memset(self->keyHashValue, 0, sizeof(self->keyHashValue));
    self->keyHashLength = 16;
    memset(self->keyWords, 0, sizeof(self->keyWords));
    self->context = context;
    self->sampleCopy = nullptr;
}
