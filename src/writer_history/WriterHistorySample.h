#ifndef QEL_WRITER_HISTORY_WRITERHISTORYSAMPLE_H
#define QEL_WRITER_HISTORY_WRITERHISTORYSAMPLE_H

/*
 * One history sample per history entry and session: the store allocates it
 * (from its session manager), the driver fills its payload and inline QoS
 * through the sample callbacks, the reliable writer sends it.
 */

#include <stdint.h>

#include "pres/common/FilterStatus.h"
#include "writer_history/WriterHistoryPlugin.h"

struct QELCdrStream;

/* flags */
#define HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN 0x01u
#define HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS 0x02u
#define HUVA_WRITER_HISTORY_SAMPLE_FLAG_WRITE 0x04u
#define HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD 0x08u

/* statusInfo, low half */
#define HUVA_WRITER_HISTORY_STATUS_DISPOSED 0x1u
#define HUVA_WRITER_HISTORY_STATUS_UNREGISTERED 0x2u

/* A key hash as a sample carries it: 16 octets and their length (16); zero for a batch sample. */
struct HUVA_WriterHistory_SampleKeyHash {
    unsigned char value[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH];
    uint32_t length;
};

/*
 * What a batch sample carries of its batch: the sequence number of its last
 * sample (the first two words; the driver seeds them with historySn), the
 * encapsulation id of every payload and the options of the serialized header.
 */
struct PRESWriterHistoryDriverBatchStatus {
    REDASequenceNumber lastSn;
    uint16_t *batchEncapsulationKind;
    uint16_t encapsulationOptions;
};

struct HUVA_WriterHistory_Sample {
    REDASequenceNumber sn;
    REDASequenceNumber historySn;     /* a batch: its first sequence number */
    REDASequenceNumber coherentSetSn; /* unknown (-1, 0xFFFFFFFF) when none */
    HUVA_WriterHistory_SampleKeyHash keyHash;
    QELNtpTime timestamp;
    MIGRtpsGuid directedReaderGuid; /* all zero: every reader */
    int32_t priority;
    uint8_t flags;
    uint32_t statusInfo; /* caller's extra status bits in the high half */
    REDABuffer cookie;
    HUVA_WriterHistory_SerializedData *serializedData; /* one element per encapsulation */
    int32_t serializedDataIndex;
    const void *userData;
    int32_t inlineQosLength; /* sentinel included */
    char *inlineQos;
    QELCdrStream *inlineQosStream;
    void *inlineQosPool;          /* REDAFastBufferPool of the inline QoS buffer */
    int32_t trailingParameterEnd; /* -1: no removable last parameter */
    int32_t inlineQosLengthBeforeSentinel;
    QELNtpTime sourceTimestamp;
    int32_t batchSampleCount;        /* live samples of a batch */
    int32_t batchLastSnOffset;       /* SN offset of a batch's last sample */
    REDABuffer *batchSampleInfoData; /* per encapsulation; inlineBatchSampleInfoData for one */
    REDABuffer inlineBatchSampleInfoData;
    int32_t sessionIndex;
    int32_t sendInfo[6];
    int32_t kind;
    PRESFilterStatus filterStatus;
    PRESWriterHistoryDriverBatchStatus *batchStatus;
    HUVA_WriterHistory_Instance *instance;

    /* Protocol bookkeeping initializeSample resets: the two counters to 0, the flag to 1, the reserved words to 0. */
    int32_t protocolCounters[2];
    int32_t protocolFlag;
    int32_t protocolReserved[2];

    /* Session bookkeeping, kept by the store's session manager. */
    void *session;
    int32_t loanCount;
    int32_t acknowledged;
    int32_t nonReclaimableCount;
    int32_t done;
    int32_t notInSessionList;
    QELNtpTime keepDeadline;
    int32_t entryCount;
    int32_t entryRefCount;
    void **virtualSamples;
    void *inlineVirtualSample;
    int32_t *refCount; /* shared counter of the payload; null when the sample owns none */
};

/* Sample-info bytes of one group in one target session's batch sample-info list. */
struct PRESWriterHistoryDriverGroupSampleInfo {
    int32_t length;
    int32_t position;
};

/*
 * A run of consecutive samples of one batch that share instance, kind, target
 * sessions, inline-QoS contents and status bits; the store stores it as one
 * entry (add_batch_sample_group).
 */
#define PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_INLINE_QOS 0x02u
#define PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_DATA 0x08u
#define PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_KEY 0x20u

struct PRESWriterHistoryDriverBatchSampleGroup {
    REDAInlineListNode node; /* in the driver's list of closed groups */
    int32_t kind;            /* 0-3, or 4 for any other kind */
    int32_t sampleCount;
    HUVA_WriterHistory_SampleKeyHash keyHash;
    REDABuffer inlineSerializedKey;
    REDABuffer *serializedKeys; /* per encapsulation; each buffer preceded by a word: 1 pooled, 0 allocated */
    QELNtpTime *writeTimes;     /* the group's first write time in the driver's batch array, or null */
    HUVA_WriterHistory_SampleIdentity *identities;
    int32_t sessionCount;
    int32_t inlineSessionId;
    int32_t *sessionIds;
    PRESWriterHistoryDriverGroupSampleInfo inlineSampleInfo;
    PRESWriterHistoryDriverGroupSampleInfo *sampleInfo; /* per target session */
    uint8_t flags;
    uint32_t statusInfo;
    int32_t keyHashFlag;
    int32_t hasOriginalWriterInfo;
    int32_t hasRelatedOriginalWriterInfo;
    int32_t hasSourceGuid;
    int32_t hasRelatedSourceGuid;
    int32_t hasRelatedReaderGuid;
    int32_t hasRelatedEpoch;
};

#endif
