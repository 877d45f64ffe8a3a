#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBCRECORDS_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBCRECORDS_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistorySample.h"

/*
 * One instance of a database history in memory. It begins with the driver's
 * instance record; handle holds the key hash, whose length word the row
 * buffer keeps in network order (the stored form of the instance table).
 */
struct WriterHistoryOdbcInstance {
    HUVA_WriterHistory_Instance parent;
    int32_t nonReclaimableSampleCount;
    int32_t loanCount;
    int32_t sampleCount;
    int32_t cachedSampleCount;
    int32_t unstoredSampleCount;
    int32_t loanedSampleCount;
    QELBool inDatabase;
    QELNtpTime nextDeadline;
    REDAInlineList sampleInfos;
    REDAInlineListNode stateNode;
    REDAInlineListNode emptyNode;
    QELNtpTime disposeTime;
    QELNtpTime aliveTime;
};

/*
 * One sample of a database history: in the sample cache, on loan, or the
 * history's row image bound to the sample statements. It begins with the
 * driver's sample record, whose sequence number is the cache's key; the
 * protocol parameters are the record's inline QoS buffer. In the row image
 * the GUIDs hold their words in network order and the key hash's length word
 * too.
 */
struct WriterHistoryOdbcSample {
    HUVA_WriterHistory_Sample parent;
    REDASequenceNumber setFirstSn;
    MIGRtpsGuid registrationGuid;
    QELNtpTime deadline;
    int32_t signatureOffset;
    int32_t bitmap;
    MIGRtpsGuid virtualGuid;
    REDASequenceNumber virtualSn;
    uint8_t sampleState;
    uint8_t isAppAck;
    uint8_t isDurAck;
    QELNtpTime writerTimestamp;
    QELBool inDatabase;
    uint8_t oldFlags;
    char *oldProtocolParameters;
    int32_t oldProtocolParametersLength;
    int32_t oldSignatureOffset;
    int32_t oldBitmap;
    QELBool uncached;
    int32_t statusInfoFlags;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid relatedReaderGuid;
};

/* What a history keeps in memory of each sample when its state lives in memory. */
struct WriterHistoryOdbcSampleInfo {
    REDAInlineListNode historyNode;  /* on the history's sampleInfoList */
    REDAInlineListNode instanceNode; /* on its instance's sampleInfos */
    REDASequenceNumber sn;
    int32_t kind;
    QELNtpTime writerTimestamp;
    QELNtpTime keepDurationDeadline;
    WriterHistoryOdbcInstance *instance;
    void *virtualSamples[2]; /* filled by the virtual writer list */
};

#endif
