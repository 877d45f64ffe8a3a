#ifndef QEL_WRITER_HISTORY_WRITERHISTORYSESSIONMANAGERI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYSESSIONMANAGERI_H

#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistorySample.h"
#include "writer_history/WriterHistorySessionManager.h"

/* Helpers of the session manager's own sources. */

REDASkiplistNode *WriterHistorySessionManager_findFirstAtLeast(const WriterHistorySession *session,
                                                               const REDASequenceNumber *sn);

inline bool WriterHistorySessionManager_encapsulationDisabled(const QELEncapsulationInfo *info)
{
    return info->disabled != 0;
}

inline void WriterHistorySessionManager_resetPayloadElement(HUVA_WriterHistory_SerializedData *element,
                                                            uint16_t encapsulationId)
{
    element->encapsulationId = encapsulationId;
    element->length = 0;
    element->buffer = nullptr;
}

inline int64_t WriterHistorySessionManager_batchLastSnOffset(const HUVA_WriterHistory_Sample *sample)
{
    return sample->batchLastSnOffset;
}

QELBool WriterHistorySessionManager_initializePoolSample(void *buffer, void *manager);
void WriterHistorySessionManager_finalizePoolSample(void *buffer, void *manager);
/* Clears a sample taken from the pool but keeps its filter status storage. */
void WriterHistorySessionManager_clearSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample);
void WriterHistorySessionManager_copyFilterStatus(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample,
                                                  const PRESFilterStatus *filterStatus);

QELBool WriterHistorySessionManager_createAllocator(WriterHistorySessionManager *self);
void WriterHistorySessionManager_deleteAllocator(WriterHistorySessionManager *self);
/* 0 on failure; 1 with a null buffer when the allocator had none left. */
QELBool WriterHistorySessionManager_allocatorGetBuffer(WriterHistorySessionManager *self,
                                                       HUVA_WriterHistory_SerializedData *element, int32_t size,
                                                       int32_t kind, void *userData);
void WriterHistorySessionManager_allocatorReturnBuffer(WriterHistorySessionManager *self,
                                                       HUVA_WriterHistory_SerializedData *element, int32_t kind);
const char *WriterHistorySessionManager_allocatorName(const WriterHistorySessionManager *self);
int32_t WriterHistorySessionManager_keyMaxSize(const WriterHistorySessionManager *self, int32_t encapsulation);

QELBool WriterHistorySessionManager_takeCookie(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample,
                                               int32_t length);
void WriterHistorySessionManager_returnCookie(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample);

int32_t WriterHistorySessionManager_batchStatusSize();
QELBool WriterHistorySessionManager_takeBatchStatus(WriterHistorySessionManager *self,
                                                    HUVA_WriterHistory_Sample *sample, const char **failedPart);
void WriterHistorySessionManager_returnBatchStatus(WriterHistorySessionManager *self,
                                                   HUVA_WriterHistory_Sample *sample);

#endif
