#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDRIVERFILTER_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDRIVERFILTER_H

/*
 * Writer-side filtering in the driver: the channels' filters choose the
 * sessions a sample goes to; the remote readers' filters record, per stored
 * sample, which readers reject it (the sample's filter status). The filters
 * themselves belong to the publication service; the driver prepares their
 * inputs and records their answers.
 */

#include "writer_history/PRESWriterHistoryDriver.h"

/* The meta data of a sample being added; GUIDs as four host-order words. */
struct PRESWriterHistoryDriverFilterParams {
    uint32_t relatedSampleWriterGuid[4];
    REDASequenceNumber relatedSampleSn;
    uint32_t relatedSourceGuid[4];
    uint32_t relatedReaderGuid[4];
    int32_t priority;
};

/* Results of PRESWriterHistoryDriver_evaluateSample. */
#define PRES_WRITER_HISTORY_DRIVER_EVALUATE_ANSWERED 0
#define PRES_WRITER_HISTORY_DRIVER_EVALUATE_NOT_POSSIBLE 1
#define PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR 2

/*
 * A channel's filter applied to a sample being added to the session of that
 * index. params must be given with a user sample. cacheable is written only
 * when the filter ran.
 */
int32_t PRESWriterHistoryDriver_evaluateSample(const HUVA_WriterHistory_Callbacks *callbacks, const void *userSample,
                                               const PRESWriterHistoryDriverFilterParams *params, int32_t sessionIndex,
                                               int32_t *pass, int32_t *cacheable);
/* The callback-record form the stores call: a sample that cannot be judged passes. */
int32_t PRESWriterHistoryDriver_evaluateSampleCallback(const HUVA_WriterHistory_Callbacks *callbacks, int32_t *accepted,
                                                       int32_t sessionIndex, const void *userData,
                                                       HUVA_WriterHistory_Instance *instance);

/* Results of PRESWriterHistoryDriver_evaluateFilter. */
#define PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED 0
#define PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED 1
/* A write whose payload cannot be had: no answer, the reader filters it itself. */
#define PRES_WRITER_HISTORY_DRIVER_FILTER_UNEVALUATED 2

/* A reader's filter applied to a stored sample; pass is set only with FILTER_EVALUATED. */
int32_t PRESWriterHistoryDriver_evaluateFilter(PRESWriterHistoryDriver *self, int32_t *pass,
                                               HUVA_WriterHistory_Sample *sample, const PRESWriterReaderFilter *filter);
/* Destroys the sample the deserialized evaluations share (driver deletion). */
void PRESWriterHistoryDriver_destroySharedFilterSample(PRESWriterHistoryDriver *self);
/* The related sample identity, related source and related reader GUIDs found in the sample's inline QoS. */
void PRESWriterHistoryDriver_initializeFilterSampleInfoFromSample(PRESWriterHistoryDriver *self,
                                                                  const HUVA_WriterHistory_Sample *sample,
                                                                  PRESFilterSampleInfo *info);
/*
 * The sample's payload of the key encapsulation (header included), decoded
 * when the writer encodes payloads; a stream without buffer when the payload
 * cannot be had. 0 on failure.
 */
QELBool PRESWriterHistoryDriver_getSerializedSampleStreamForFilter(PRESWriterHistoryDriver *self, QELCdrStream *stream,
                                                                   HUVA_WriterHistory_Sample *sample);
/* Settles filter index i again on every write of the sessions (null filter: no result). */
void PRESWriterHistoryDriver_refilter(PRESWriterHistoryDriver *self, int32_t filterIndex,
                                      const PRESWriterReaderFilter *filter, int32_t sessionCount,
                                      const int32_t *sessionIndexes);
/* Filter index that asks for no filter result. */
#define PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX 0x7FFFFFFF
QELBool PRESWriterHistoryDriver_requestData(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample **sample,
                                            QELBool *found, void *passedOn1, const REDASequenceNumber *lowestSn,
                                            const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                            void *passedOn2, const QELNtpTime *now, int32_t filterIndex,
                                            PRESFilterStatus *status, const PRESWriterReaderFilter *filter,
                                            int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid);
void PRESWriterHistoryDriver_setSampleFilterStatus(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                                                   const PRESFilterStatus *status);

/* A node of an instance's list of remote readers whose key-only filter was settled for it. */
struct PRESWriterHistoryDriverFilteredReaderNode {
    REDAInlineListNode node;
    void *reader[3];
};

/* Makes the node pool of the key-only filter optimization when the driver uses it; false after logging. */
QELBool PRESWriterHistoryDriver_createFilteredReaderPool(PRESWriterHistoryDriver *self);
QELBool PRESWriterHistoryDriver_addFilteredReaderToInstance(PRESWriterHistoryDriver *self,
                                                            HUVA_WriterHistory_Instance *instance,
                                                            void *const reader[3]);
void PRESWriterHistoryDriver_removeFilteredReaderFromInstance(PRESWriterHistoryDriver *self,
                                                              HUVA_WriterHistory_Instance *instance,
                                                              PRESWriterHistoryDriverFilteredReaderNode *node);
void PRESWriterHistoryDriver_removeAllFilteredReadersFromInstance(PRESWriterHistoryDriver *self,
                                                                  HUVA_WriterHistory_Instance *instance);

/* The two bit operations on a filter status. */
void PRESFilterStatus_markUnevaluated(PRESFilterStatus *status, int32_t index);
void PRESFilterStatus_recordResult(PRESFilterStatus *status, int32_t index, int32_t pass);

#endif
