#ifndef QEL_MIG_GENERATOR_H
#define QEL_MIG_GENERATOR_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/Buffer.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/WeakReference.h"

struct MIGRtpsAppAck;
struct MIGRtpsBitmap;
struct MIGRtpsWriterInfoList;
struct QELClock;
struct QELNetioSender;
struct QELNetioSenderDestinationGroup;
struct REDAWorker;
struct REDAWorkerFactory;

/*
 * Builds RTPS messages submessage by submessage into a per-worker context
 * and hands each finished one to the network sender as a gather list.
 * Payloads and inline QoS are referenced, never copied; only the fixed parts
 * of submessages are written into the context's encode buffer.
 */
struct MIGGenerator;

/* A security handle as the plug-ins give it; null for none. */
typedef void *MIGInterceptorHandle;

/*
 * The protection hook: encode the input gather list into out (whose pointer
 * is preset to free room and whose length is 0); leave the length 0 to send
 * the input unprotected. The encoder's own data follows this record.
 */
struct MIGMessageEncoder;
typedef QELBool (*MIGMessageEncoderEncodeFcn)(MIGMessageEncoder *self, REDABuffer *out, const REDABuffer *in,
                                              int32_t inCount, uint32_t localEntityId,
                                              MIGInterceptorHandle localHandle, const REDAInlineList *receivers,
                                              REDAWorker *worker);
struct MIGMessageEncoder {
    MIGMessageEncoderEncodeFcn encode;
};

struct MIGGeneratorProperty {
    int32_t gatherBufferCountMax;
    int32_t minBufferSize;
    int32_t computeCrc;
    int32_t crcCorruptionDuration; /* seconds during which CRCs are written one too high */
    int32_t submessageProtectionBuffers;
    int32_t messageProtectionBuffers;
    int32_t submessageProtectionOverhead;
    int32_t messageProtectionOverhead;
    MIGMessageEncoder *messageEncoder;
};

#define MIG_GENERATOR_PROPERTY_DEFAULT {128, 8192, 0, 0, 0, 0, 0, 0, nullptr}

/* One receiver's handle on one of the secure destination's lists. */
struct MIGInterceptorHandleNode {
    REDAInlineListNode node;
    MIGInterceptorHandle handle;
};

/* The four nodes a remote endpoint owns, one per list of a secure destination. */
struct MIGRemoteEndpointInterceptorHandles {
    MIGInterceptorHandleNode allSubmessageReceivers;
    MIGInterceptorHandleNode allMessageReceivers;
    MIGInterceptorHandleNode submessageReceivers;
    MIGInterceptorHandleNode messageReceivers;
};

/* A sending service's protection settings and receivers. */
struct MIGSecureDestination {
    int32_t submessageProtection;
    int32_t messageProtection;
    int32_t corruptPayload; /* test aid: invert one payload byte of DATA to all readers */
    MIGInterceptorHandle localHandle;
    REDAInlineList allSubmessageReceivers;
    REDAInlineList allMessageReceivers;
    REDAInlineList submessageReceivers; /* this message's */
    REDAInlineList messageReceivers;    /* this message's */
    int32_t resetReceiversAtBegin;
};

void MIGInterceptorHandleList_clear(MIGSecureDestination *self);
void MIGInterceptorHandleList_addRemoteEndpoint(MIGSecureDestination *self,
                                                MIGRemoteEndpointInterceptorHandles *endpoint);
void MIGInterceptorHandleList_addRemoteReader(MIGSecureDestination *self,
                                              MIGRemoteEndpointInterceptorHandles *reader);
void MIGInterceptorHandleList_removeRemoteReader(MIGSecureDestination *self,
                                                 MIGRemoteEndpointInterceptorHandles *reader);

/* One serialized form of a sample; the tag is the writer's. */
struct MIGGeneratorSerializedData {
    int32_t tag;
    int32_t length;
    char *pointer;
};

#define MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP 0x1u

struct MIGGeneratorSample {
    REDASequenceNumber writerSn;
    REDASequenceNumber secondSn;
    REDASequenceNumber relatedSn;
    MIGRtpsKeyHash keyHash;
    QELNtpTime sourceTimestamp;
    MIGRtpsGuid relatedGuid;
    uint8_t flags; /* DATA flags: E, Q, D, K and higher bits */
    MIGGeneratorSerializedData *serializedData; /* one entry per encapsulation; null: data is the payload */
    REDABuffer data;
    REDABuffer inlineQos;
    REDABuffer *extraInlineQos;
    REDABuffer *optionalInlineQos;
    QELBool useOptionalInlineQos;
    uint32_t flagWord; /* MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP */
    uint16_t extraFlags;
    int32_t batchSampleCount;
    int32_t batchOffsetToLastSn;
    REDABuffer sampleInfo;
    REDABuffer *sampleInfoList; /* DATA_BATCH: the sample-info block per encapsulation */
    /*
     * Not read by the generator; the reliable writer's. The end offset in
     * inlineQos of the signature of a removable 32-byte content-filter-info
     * parameter that starts 16 bytes before it (0 or less: none), and the
     * send tag of the reader a send is meant for (0: every reader), set
     * before every send for the presentation layer's callbacks.
     */
    int32_t trailingParameterEnd;
    int32_t sendTag;
    /*
     * Not read by the generator either: the bytes the inlineQos buffer holds
     * (0: unknown, so the reliable writer sends added parameters from a copy
     * instead of writing them into the sample).
     */
    int32_t inlineQosCapacity;
};

QELBool MIGGeneratorSample_set(MIGGeneratorSample *self, const REDASequenceNumber *writerSn,
                               const REDASequenceNumber *secondSn, const REDASequenceNumber *relatedSn,
                               int32_t batchOffsetToLastSn, const MIGRtpsKeyHash *keyHash,
                               const QELNtpTime *sourceTimestamp, const MIGRtpsGuid *relatedGuid, uint8_t flags,
                               uint16_t extraFlags, const REDABuffer *data, const REDABuffer *inlineQos,
                               REDABuffer *extraInlineQos, REDABuffer *optionalInlineQos,
                               const REDABuffer *sampleInfo, MIGGeneratorSerializedData *serializedData);

/* Kinds of the heartbeat and acknowledgement adders. */
#define MIG_GENERATOR_HEARTBEAT_KIND_NORMAL 1
#define MIG_GENERATOR_HEARTBEAT_KIND_BATCH 2
#define MIG_GENERATOR_HEARTBEAT_KIND_SESSION 3
#define MIG_GENERATOR_ACK_KIND_NORMAL 1
#define MIG_GENERATOR_ACK_KIND_BATCH 2
#define MIG_GENERATOR_ACK_KIND_SESSION 3

/* Byte order of beginMessage. */
#define MIG_GENERATOR_ENDIAN_PLATFORM (-1)
#define MIG_GENERATOR_ENDIAN_BIG 0
#define MIG_GENERATOR_ENDIAN_LITTLE 1

MIGGenerator *MIGGenerator_new(uint32_t hostId, uint32_t appId, uint32_t instanceId, QELNetioSender *sender,
                               const MIGGeneratorProperty *property, QELClock *clock,
                               REDAWorkerFactory *workerFactory);
void MIGGenerator_delete(MIGGenerator *self, REDAWorker *worker);
void MIGGenerator_getGuidPrefix(const MIGGenerator *self, MIGRtpsGuidPrefix *prefix);
void MIGGenerator_getProperty(const MIGGenerator *self, MIGGeneratorProperty *property);
/* Contexts made before keep their sizes. */
void MIGGenerator_setProperty(MIGGenerator *self, const MIGGeneratorProperty *property);

/* destinations: the sender's destination handles, used when no group is given. */
QELBool MIGGenerator_beginMessage(MIGGenerator *self, int32_t endianness, QELNetioSenderDestinationGroup *group,
                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                  int32_t transportPriority, MIGSecureDestination *secureDestination,
                                  REDAWorker *worker);
QELBool MIGGenerator_finishMessage(MIGGenerator *self, REDAWorker *worker);
QELBool MIGGenerator_finishMessageRtpx(MIGGenerator *self, REDAWorker *worker);

/*
 * From now on, a message this worker finishes while it holds an exclusive area is copied and kept, to be sent by
 * MIGGenerator_sendDeferred once the worker has left its areas. A message to a destination group, or one large
 * enough that its copy would cost about what its send does, is sent at once as always, after those kept. For a
 * thread whose work runs inside areas other threads wait for (a publishing thread inside its writers' areas): those
 * threads go on while it sends. The messages keep their order; their send results are logged, not returned to
 * whoever finished them.
 */
QELBool MIGGenerator_deferSends(MIGGenerator *self, REDAWorker *worker);
/* Sends, in order, the messages this worker kept; false when one of them found none of its destinations. */
QELBool MIGGenerator_sendDeferred(MIGGenerator *self, REDAWorker *worker);

QELBool MIGGenerator_addGap(MIGGenerator *self, int32_t *size, uint8_t flags, const MIGRtpsGuid *destination,
                            uint32_t writerId, const REDASequenceNumber *gapStart, const MIGRtpsBitmap *gapList,
                            REDAWorker *worker);
QELBool MIGGenerator_addHeartbeat(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                  uint32_t writerId, const REDASequenceNumber *firstSn,
                                  const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn,
                                  const REDASequenceNumber *lastVirtualSn, uint32_t count, int32_t kind,
                                  REDAWorker *worker);
QELBool MIGGenerator_addHeartbeatVirtual(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                         uint32_t writerId, MIGRtpsWriterInfoList *writerInfoList, uint32_t count,
                                         REDAWorker *worker);
QELBool MIGGenerator_addData(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination, uint32_t writerId,
                             const MIGGeneratorSample *sample, int32_t encapsulationIndex, REDAWorker *worker);
QELBool MIGGenerator_addDataBatch(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                  uint32_t writerId, const MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                  REDAWorker *worker);
QELBool MIGGenerator_addDataSession(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                    uint32_t writerId, const MIGGeneratorSample *sample, int32_t encapsulationIndex,
                                    REDAWorker *worker);
/* keyFlagMode 0: K replaces D/K as the fragments' K flag; 1: only the DATA K bit is cleared. */
QELBool MIGGenerator_addDataFrag_new(MIGGenerator *self, int32_t *size, const MIGRtpsGuid *destination,
                                     uint32_t writerId, const MIGGeneratorSample *sample, int32_t fragmentCountMax,
                                     uint32_t firstFragment, uint16_t fragmentSize, int32_t *fragmentsWritten,
                                     int32_t keyFlagMode, int32_t encapsulationIndex, REDAWorker *worker);
QELBool MIGGenerator_addAck(MIGGenerator *self, int32_t *size, uint8_t flags, uint32_t readerId,
                            const MIGRtpsGuid *destination, const MIGRtpsBitmap *readerSnState, uint32_t count,
                            int32_t kind, REDAWorker *worker);
QELBool MIGGenerator_addNackFrag(MIGGenerator *self, uint8_t flags, uint32_t readerId,
                                 const MIGRtpsGuid *destination, const REDASequenceNumber *writerSn,
                                 const MIGRtpsBitmap *fragmentNumberState, uint32_t count, REDAWorker *worker);
QELBool MIGGenerator_addAppAck(MIGGenerator *self, uint8_t flags, uint32_t readerId, const MIGRtpsGuid *destination,
                               MIGRtpsAppAck *appAck, REDAWorker *worker);
QELBool MIGGenerator_addAppAckConf(MIGGenerator *self, uint8_t flags, const MIGRtpsGuid *destination,
                                   uint32_t writerId, MIGRtpsAppAck *appAck, REDAWorker *worker);

#endif
