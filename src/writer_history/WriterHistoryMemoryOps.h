#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYOPS_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYOPS_H

#include "writer_history/WriterHistoryPlugin.h"

/*
 * The in-memory writer-history plug-in (class id 1). Its table is filled by
 * HUVA_WriterHistory_MemoryPlugin_create; the operations are its slots.
 */
int32_t HUVA_WriterHistory_MemoryPlugin_create(HUVA_WriterHistory_Plugin **table);

int32_t WriterHistoryMemoryPlugin_findInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Instance **out,
                                               HUVA_WriterHistory_Handle handle,
                                               const HUVA_WriterHistory_InstanceHandle *instanceHandle, int32_t noLoan);
int32_t WriterHistoryMemoryPlugin_registerInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                   const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                   const void *keySample, const QELNtpTime *sourceTimestamp,
                                                   const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_unregisterInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                     const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                     const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
int32_t WriterHistoryPlugin_returnInstanceLoan(HUVA_WriterHistory_Plugin *table, int32_t *dropped,
                                               HUVA_WriterHistory_Handle handle, HUVA_WriterHistory_Instance *base);
int32_t WriterHistoryMemoryPlugin_setDeadline(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                              const QELNtpTime *period, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_setAutopurgeInstanceOnUnregisterDelay(HUVA_WriterHistory_Plugin *table,
                                                                        HUVA_WriterHistory_Handle handle,
                                                                        const QELNtpTime *delay);
int32_t WriterHistoryMemoryPlugin_setAutopurgeInstanceOnDisposeDelay(HUVA_WriterHistory_Plugin *table,
                                                                     HUVA_WriterHistory_Handle handle,
                                                                     const QELNtpTime *delay);
int32_t WriterHistoryMemoryPlugin_checkDeadline(HUVA_WriterHistory_Plugin *table, int32_t *missedCount,
                                                HUVA_WriterHistory_InstanceHandle *missedHandle,
                                                QELNtpTime *nextDeadline, HUVA_WriterHistory_Handle handle,
                                                const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_beginInstanceIteration(HUVA_WriterHistory_Plugin *table,
                                                         HUVA_WriterHistory_Handle handle,
                                                         const HUVA_WriterHistory_InstanceHandle *instanceHandle,
                                                         void *reserved);
int32_t WriterHistoryMemoryPlugin_nextInstance(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Instance **out,
                                               HUVA_WriterHistory_Handle handle);
int32_t WriterHistoryMemoryPlugin_endInstanceIteration(HUVA_WriterHistory_Plugin *table,
                                                       HUVA_WriterHistory_Handle handle);

#endif
