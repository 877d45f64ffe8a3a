#ifndef QEL_COMMEND_LOCALWRITER_H
#define QEL_COMMEND_LOCALWRITER_H

#include <stdint.h>

#include "commend/Commend.h"
#include "netio/Locator.h"
#include "reda/WeakReference.h"
#include "writer_history/EncapsulationInfo.h"

struct MIGRtpsBitmap;
struct MIGRtpsAppAck;
struct MIGRtpsGuid;
struct MIGSecureDestination;

#define COMMEND_TRANSPORT_ENCAPSULATIONS_MAX 8

/* The encapsulations one transport class carries, in order of preference. */
struct COMMENDTransportEncapsulationInfo {
    int32_t transportClassId;
    int32_t encapsulationCount;
    uint16_t encapsulationIds[COMMEND_TRANSPORT_ENCAPSULATIONS_MAX];
};

#define COMMEND_RTPS_OVERHEAD_DEFAULT 512

/* The writer property fields every writer service shares; each service's own follow. */
struct COMMENDAnonWriterServiceWriterProperty {
    QELBool keyed;
    QELNetioAliasList transportAliases;
    uint32_t writerSettingA;
    QELBool fragmentationEnabled;
    QELBool userFragmentSizeEnabled;
    int32_t userFragmentSetting;
    int32_t userFragmentSizeMax;
    uint32_t writerSettingB;
    int32_t encapsulationCount;
    const QELEncapsulationInfo *encapsulations;
    int32_t transportEncapsulationCount;
    const COMMENDTransportEncapsulationInfo *transportEncapsulations;
    int32_t rtpsOverhead;
    QELBool protectedMessages; /* submessage or message protection: messages stay within 64 KiB */
    uint32_t writerSettingC;
    uint32_t writerSettingD;
    uint32_t writerSettingE;
};

/* Leading part of every writer's read-only area (the best-effort writer's whole area). */
struct COMMENDLocalWriterRO {
    QELBool keyed;
    COMMENDWriterPresentationKey presentationKey;
    QELNetioSenderDestinationGroup *destinationGroup;
    QELNetioAliasList transportAliases;
    uint32_t writerSettingA;
    QELBool fragmentationEnabled;
    int32_t fragmentSize;
    int32_t fragmentationThreshold;
    QELBool userFragmentSizeEnabled;
    int32_t userFragmentSetting;
    int32_t userFragmentSizeMax;
    uint32_t writerSettingB;
    int32_t encapsulationCount;
    QELEncapsulationInfo *encapsulations;
    int32_t defaultEncapsulationIndex;
    int32_t transportEncapsulationCount;
    COMMENDTransportEncapsulationInfo *transportEncapsulations;
    REDAFastBufferPool *transportPool;
    int32_t rtpsOverhead;
    uint32_t writerSettingC;
    uint32_t writerSettingD;
    uint32_t writerSettingE;
};

QELBool COMMENDLocalWriterRO_init(COMMENDLocalWriterRO *self, COMMENDFacade *facade, uint32_t writerObjectId,
                                  const COMMENDAnonWriterServiceWriterProperty *property,
                                  QELBool keepNoEncapsulations, REDAWorker *worker);
/* Frees what init allocated. */
void COMMENDLocalWriterRO_finalize(COMMENDLocalWriterRO *self);

/*
 * The fragmentation threshold and fragment size from the smallest
 * message_size_max of the writer's transports: capped at 64 KiB under
 * protection, less the RTPS overhead, lowered to a user limit, and a
 * fragment size that fits DATA_FRAG's 16-bit field.
 */
void COMMENDLocalWriterRO_computeFragmentation(int32_t *thresholdOut, int32_t *fragmentSizeOut,
                                               int32_t minMaxMessageSize, QELBool protectedMessages,
                                               int32_t rtpsOverhead, QELBool userFragmentSizeEnabled,
                                               int32_t userFragmentSizeMax);

/* Table orders of the writer services, -1, 0 or 1. */
struct COMMENDWriterGroupKey {
    uint32_t writerObjectId;
    int32_t maxMessageSize;
    REDAWeakReference destination;
    int32_t multicast;
};
struct COMMENDWriterLocatorKey {
    uint32_t writerObjectId;
    REDAWeakReference destination;
    int32_t multicast;
};
struct COMMENDWriterReaderKey {
    uint32_t writerObjectId;
    REDAWeakReference first;
    REDAWeakReference second;
};
int COMMENDLocalWriterRO_compare(const void *left, const void *right);
int COMMENDWriterGroupKey_compare(const void *left, const void *right);
int COMMENDWriterLocatorKey_compare(const void *left, const void *right);
int COMMENDWriterReaderKey_compare(const void *left, const void *right);

/*
 * One message holding one acknowledgement (ACKNACK, ACK_BATCH or ACK_SESSION
 * by kind) or one APP_ACK to the given destinations.
 */
QELBool COMMENDFacade_sendAck(COMMENDFacade *self, int32_t *submessageSizeOut, const REDAWeakReference *destinations,
                              int32_t destinationCount, int32_t transportPriority, uint8_t flags, uint32_t readerId,
                              const MIGRtpsGuid *remoteWriter, const MIGRtpsBitmap *snState, uint32_t count,
                              int32_t kind, MIGSecureDestination *secureDestination, REDAWorker *worker);
QELBool COMMENDFacade_sendAppAck(COMMENDFacade *self, int32_t unusedWord, const REDAWeakReference *destinations,
                                 int32_t destinationCount, int32_t transportPriority, uint8_t flags, uint32_t readerId,
                                 const MIGRtpsGuid *remoteWriter, MIGRtpsAppAck *appAck,
                                 MIGSecureDestination *secureDestination, REDAWorker *worker);

#endif
