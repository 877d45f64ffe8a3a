#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORYBATCH_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORYBATCH_H

/* Batches in the in-memory history (the table's three batch slots and their helpers). */

#include "writer_history/WriterHistoryMemoryI.h"

int32_t WriterHistoryMemoryPlugin_getBatchInProgressFcn(HUVA_WriterHistory_Plugin *table,
                                                        HUVA_WriterHistory_Sample **batchSamples,
                                                        HUVA_WriterHistory_Handle handle, int32_t n,
                                                        const int32_t *sessionIndexes, int32_t endianness,
                                                        const MIGRtpsGuid *directedReaderGuid, int32_t coherentSet,
                                                        const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_addBatchSampleGroup(HUVA_WriterHistory_Plugin *table,
                                                      PRESWriterHistoryDriverBatchSampleGroup *group,
                                                      HUVA_WriterHistory_Handle handle,
                                                      const QELNtpTime *groupTimestamp, const QELNtpTime *now);
int32_t WriterHistoryMemoryPlugin_flushBatch(HUVA_WriterHistory_Plugin *table, int32_t *count,
                                             HUVA_WriterHistory_Sample **batchSamples, int32_t *outSessionIndexes,
                                             REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                                             HUVA_WriterHistory_Handle handle, int32_t n,
                                             const int32_t *sessionIndexes);
/* One entry for a group: 0, 101 (history full), 102 (pool exhausted) or 2. */
int32_t WriterHistoryMemoryPlugin_getBatchSampleGroupEntry(WriterHistoryMemory *history,
                                                           WriterHistoryMemoryEntry **entry,
                                                           int32_t pendingSessionCount, int32_t sampleCount,
                                                           int32_t kind, const QELNtpTime *timestamp,
                                                           const QELNtpTime *writeTimes,
                                                           const HUVA_WriterHistory_SampleIdentity *identities);
/* Takes the group's first count samples out of its open batches and out of the group; 0 or 2. */
int32_t WriterHistoryMemoryPlugin_removeSamplesFromGroup(PRESWriterHistoryDriverBatchSampleGroup *group, int32_t count,
                                                         WriterHistoryMemory *history);
/* Links an entry into its instance and the history (defined with adding samples); 0, 101 or 2. */
int32_t WriterHistoryMemoryPlugin_addSampleToWH(WriterHistoryMemoryInstance *instance, WriterHistoryMemory *history,
                                                WriterHistoryMemoryEntry *entry, HUVA_WriterHistory_Plugin *table);
/*
 * Links a new entry as both ways of adding samples do, logging under the
 * caller's name; linked is set only on success. 0, 13 (instance full) or 2.
 */
int32_t WriterHistoryMemoryPlugin_linkEntry(const char *method, WriterHistoryMemoryInstance *instance,
                                            WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                            HUVA_WriterHistory_Plugin *table, bool *linked);
/* Removes an end-of-coherent-set marker left reclaimable at the head of the history; 0 or 2. */
int32_t WriterHistoryMemoryPlugin_removeReclaimableHeadMarker(const char *method, WriterHistoryMemory *history,
                                                              HUVA_WriterHistory_Plugin *table);
/* Room in a session at its batch limit: 0 (dropped set when room was made), 2, 3 or 103. */
int32_t WriterHistoryMemoryPlugin_dropBatch(int32_t sessionIndex, WriterHistoryMemory *history, const QELNtpTime *now,
                                            HUVA_WriterHistory_Plugin *table, QELBool *dropped);

#endif
