#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueuePropertyI.h"

QELBool PRESPsReaderQueueProperty_copy(const PRESPsReaderQueueProperty *source, PRESPsReaderQueueProperty *destination)
{
    return PRESReaderQueueProperty_copyRecord(destination, source, sizeof(*destination), source->topicName,
                                              source->typeName, &destination->topicName, &destination->typeName);
}

void PRESPsReaderQueueProperty_finalize(PRESPsReaderQueueProperty *self)
{
    if (self == nullptr) {
        return;
    }
    PRESReaderQueueProperty_finalizeNames(&self->topicName, &self->typeName);
}
