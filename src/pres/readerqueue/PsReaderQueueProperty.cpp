#include <string.h>

#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueuePropertyI.h"

QELBool PRESPsReaderQueueProperty_copy(const PRESPsReaderQueueProperty *source, PRESPsReaderQueueProperty *destination)
{
    char *topicName = nullptr;
    char *typeName = nullptr;
    if (!PRESReaderQueueProperty_copyNames(source->topicName, source->typeName, &topicName, &typeName)) {
        return QEL_FALSE;
    }
    if (destination != source) {
        memcpy(destination, source, sizeof(*destination));
    }
    destination->topicName = topicName;
    destination->typeName = typeName;
    return QEL_TRUE;
}

void PRESPsReaderQueueProperty_finalize(PRESPsReaderQueueProperty *self)
{
    if (self == nullptr) {
        return;
    }
    PRESReaderQueueProperty_finalizeNames(&self->topicName, &self->typeName);
}
