#include "pres/readerqueue/CollatorProperty.h"

#include <string.h>

#include "pres/readerqueue/ReaderQueuePropertyI.h"

void PRESCstReaderCollatorProperty_initialize(PRESCstReaderCollatorProperty *self)
{
    static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    static const PRESReaderQueueAllocation one = {1, -1, -1};
    static const PRESReaderQueueAllocation two = {2, -1, -1};
    static const PRESReaderQueueAllocation eight = {8, -1, -1};
    static const PRESReaderQueueAllocation thirtyTwo = {32, -1, -1};
    memset(self, 0, sizeof(*self));
    self->sampleAllocation = thirtyTwo;
    self->maxSamplesPerRemoteWriter = -1;
    self->remoteWriterAllocation = two;
    self->remoteVirtualWriterAllocation = two;
    self->maxSamplesPerInstance = -1;
    self->instanceHashBuckets = 1;
    self->instanceAllocation = eight;
    self->totalInstanceAllocation = eight;
    self->remoteWriterPerInstanceAllocation = one;
    self->virtualWriterPerInstanceAllocation = one;
    self->infoAllocation = thirtyTwo;
    self->outstandingReadAllocation = one;
    self->maxSamplesPerRead = 256;
    self->reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    self->presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    self->presentation.orderedAccess = QEL_TRUE;
    self->deadline = infinite;
    self->destinationOrder.sourceTimestampTolerance.sec = 30;
    self->history.word = 1;
    self->history.depth = 1;
    self->autopurgeNoWriterSamplesDelay = infinite;
    self->autopurgeDisposedSamplesDelay = infinite;
    self->autopurgeDisposedInstancesDelay = infinite;
    self->durability.directCommunication = QEL_TRUE;
    self->cdrPaddingKind = 2;
    self->checkpointFrequency = 1;
    self->maxRemoteWritersPerSample = 5;
    self->samplesPerAppAck = 1;
    self->serviceAllocation.localReaderAllocation = thirtyTwo;
    self->serviceAllocation.remoteWriterAllocation = thirtyTwo;
    self->serializedSampleBufferSize = -1;
    self->keepMinimumStateForInstances = QEL_TRUE;
}

QELBool PRESCstReaderCollatorProperty_copy(const PRESCstReaderCollatorProperty *source,
                                           PRESCstReaderCollatorProperty *destination)
{
    return PRESReaderQueueProperty_copyRecord(destination, source, sizeof(*destination), source->topicName,
                                              source->typeName, &destination->topicName, &destination->typeName);
}

void PRESCstReaderCollatorProperty_finalize(PRESCstReaderCollatorProperty *self)
{
    if (self == nullptr) {
        return;
    }
    PRESReaderQueueProperty_finalizeNames(&self->topicName, &self->typeName);
}

int32_t PRESCstReaderCollatorProperty_getMaxTotalInstances(const PRESCstReaderCollatorProperty *self)
{
    int32_t total = self->totalInstanceAllocation.maximal;
    return total == 0 || total == -2 ? self->instanceAllocation.maximal : total;
}
