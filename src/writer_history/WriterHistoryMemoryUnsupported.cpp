#include "writer_history/WriterHistoryMemoryI.h"

/*
 * Slots of operations this history does not offer yet (batches, virtual
 * writers, application acknowledgement and durable subscriptions): they
 * answer "unsupported" with a log line rather than leave a null slot.
 */
#define WRITERHISTORY_MEMORY_UNSUPPORTED(NAME)                                      \
    WRITERHISTORY_MEMORY_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION_s, \
                             NAME " is not supported by this writer history");      \
    return HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED

int32_t WriterHistoryMemoryPlugin_unsupportedBatchSampleGroup(HUVA_WriterHistory_Plugin *,
                                                              PRESWriterHistoryDriverBatchSampleGroup *,
                                                              HUVA_WriterHistory_Handle, const QELNtpTime *,
                                                              const QELNtpTime *)
{
    WRITERHISTORY_MEMORY_UNSUPPORTED("add_batch_sample_group");
}

int32_t WriterHistoryMemoryPlugin_unsupportedFlushBatch(HUVA_WriterHistory_Plugin *, int32_t *count,
                                                        HUVA_WriterHistory_Sample **, int32_t *, REDASequenceNumber *,
                                                        REDASequenceNumber *, HUVA_WriterHistory_Handle, int32_t,
                                                        const int32_t *)
{
    if (count != nullptr) {
        *count = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("flush_batch");
}

int32_t WriterHistoryMemoryPlugin_unsupportedBatchInProgress(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Sample **,
                                                             HUVA_WriterHistory_Handle, int32_t, const int32_t *,
                                                             int32_t, const MIGRtpsGuid *, int32_t, const QELNtpTime *,
                                                             const QELNtpTime *)
{
    WRITERHISTORY_MEMORY_UNSUPPORTED("get_batch_in_progress");
}

int32_t WriterHistoryMemoryPlugin_unsupportedAssertRemoteReader(HUVA_WriterHistory_Plugin *, int32_t *spaceFreed,
                                                                HUVA_WriterHistory_Handle, void *, const MIGRtpsGuid *,
                                                                const char *, int32_t, int32_t, int32_t)
{
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("assert_remote_reader");
}

int32_t WriterHistoryMemoryPlugin_unsupportedRemoveAppAckReader(HUVA_WriterHistory_Plugin *, int32_t *spaceFreed,
                                                                HUVA_WriterHistory_Handle, void *, const MIGRtpsGuid *)
{
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("remove_app_ack_reader");
}

int32_t WriterHistoryMemoryPlugin_unsupportedAssertAppAck(HUVA_WriterHistory_Plugin *, int32_t *spaceFreed,
                                                          HUVA_WriterHistory_Handle, MIGRtpsAppAckPerVirtualWriter *,
                                                          void *, const MIGRtpsGuid *, int32_t, const QELNtpTime *,
                                                          REDAWorker *)
{
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("assert_app_ack");
}

int32_t WriterHistoryMemoryPlugin_unsupportedSetDurableSubscriptions(HUVA_WriterHistory_Plugin *, int32_t *spaceFreed,
                                                                     HUVA_WriterHistory_Handle,
                                                                     const HUVA_WriterHistory_DurableSubscription *,
                                                                     int32_t)
{
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("set_durable_subscriptions");
}

int32_t WriterHistoryMemoryPlugin_unsupportedGetDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *, void **info,
                                                                        HUVA_WriterHistory_Handle, const char *)
{
    if (info != nullptr) {
        *info = nullptr;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("get_durable_subscription_info");
}

int32_t WriterHistoryMemoryPlugin_unsupportedSetDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *,
                                                                        HUVA_WriterHistory_Handle, void *)
{
    WRITERHISTORY_MEMORY_UNSUPPORTED("set_durable_subscription_info");
}

int32_t WriterHistoryMemoryPlugin_unsupportedIsSampleAppAck(HUVA_WriterHistory_Plugin *, int32_t *acknowledged,
                                                            HUVA_WriterHistory_Handle,
                                                            const HUVA_WriterHistory_SampleIdentity *)
{
    if (acknowledged != nullptr) {
        *acknowledged = 0;
    }
    WRITERHISTORY_MEMORY_UNSUPPORTED("is_sample_app_ack");
}
