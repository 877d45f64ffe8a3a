#ifndef QEL_PRES_READERQUEUE_VIRTUALWRITER_H
#define QEL_PRES_READERQUEUE_VIRTUALWRITER_H

#include "pres/readerqueue/VirtualWriterList.h"

struct MIGRtpsVirtualWriterInfo;

/*
 * The physical writers that deliver a virtual writer's samples and the virtual
 * samples received so far, with the rules that commit each virtual sample once
 * and in virtual order. Callers hold the exclusive area of the list's owner.
 */
PRESReaderQueuePhysicalWriter *PRESReaderQueueVirtualWriter_assertPhysicalWriter(
    PRESReaderQueueVirtualWriter *self, int32_t *failReason, QELBool *existed, MIGRtpsAppAck *appAck,
    const MIGRtpsGuid *writerGuid, const char *roleName, void *remoteWriterRecord, int32_t remoteReliabilityKind,
    void *callerWord, const REDASequenceNumber *physicalSnReference, void *commitValue);
/*
 * Whether the virtual GUID names a publisher of the writer's own participant (a writer group: the entity kind's
 * low six bits 0x08). Such a publisher numbers the samples of all its writers in one sequence, each writer sending
 * only its own share of it: what the others delivered says nothing of this writer's samples, however far ahead.
 */
QELBool PRESReaderQueueVirtualWriter_isGroupOfWriter(const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid);
PRESReaderQueuePhysicalWriter *PRESReaderQueueVirtualWriter_findPhysicalWriter(PRESReaderQueueVirtualWriter *self,
                                                                               const MIGRtpsGuid *writerGuid);
void PRESReaderQueueVirtualWriter_removePhysicalWriter(PRESReaderQueueVirtualWriter *self,
                                                       const MIGRtpsGuid *writerGuid);
void PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(PRESReaderQueueVirtualWriter *self,
                                                                     PRESReaderQueuePhysicalWriter *physicalWriter,
                                                                     const MIGRtpsVirtualWriterInfo *virtualWriterEntry,
                                                                     const REDASequenceNumber *lastAvailableVirtualSn);

PRESReaderQueueVirtualSample *PRESReaderQueueVirtualWriter_assertVirtualSample(
    PRESReaderQueueVirtualWriter *self, int32_t *failReason, QELBool *existed,
    PRESReaderQueuePhysicalWriter **physicalWriterOut, MIGRtpsAppAck *appAck, const REDASequenceNumber *virtualSn,
    void *physicalSample, const MIGRtpsGuid *writerGuid, const char *roleName, void *remoteWriterRecord,
    int32_t remoteReliabilityKind, void *callerWord, const REDASequenceNumber *physicalSnReference, void *commitValue);
void PRESReaderQueueVirtualWriter_removeVirtualSample(PRESReaderQueueVirtualWriter *self,
                                                      PRESReaderQueueVirtualSample *virtualSample);
/* The sample the queue may commit (or drop) next, or null while it must wait. */
PRESReaderQueueVirtualSample *
PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(PRESReaderQueueVirtualWriter *self);
/* Ends every wait of the writer. */
void PRESReaderQueueVirtualWriter_forceAvailable(PRESReaderQueueVirtualWriter *self);

/* The lists hold each record's key: compare GUIDs (writers) and sequence numbers (samples). */
int PRESReaderQueueVirtualWriter_compare(const void *left, const void *right);
int PRESReaderQueuePhysicalWriter_compare(const void *left, const void *right);
int PRESReaderQueueVirtualSample_compare(const void *left, const void *right);

#endif
