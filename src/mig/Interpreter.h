#ifndef QEL_MIG_INTERPRETER_H
#define QEL_MIG_INTERPRETER_H

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/Buffer.h"
#include "reda/FastBufferPool.h"

struct QELClock;
struct QELNetioReceivedMessage;
struct REDACursor;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * The receive-side parser: checks a received message, keeps the receiver
 * state the INFO submessages set and hands every endpoint submessage to the
 * listener registered for (source prefix, remote entity, local entity),
 * falling back to registrations under the zero prefix. Nothing is read past
 * the received bytes, and the received buffer is never written.
 */
struct MIGInterpreter;
struct MIGInterpreterContext;

/* First operation: decode secure content. kind 0: one submessage, 1: a whole message. */
struct MIGSecurityInterceptor;
typedef QELBool (*MIGSecurityInterceptorDecodeFcn)(MIGSecurityInterceptor *self, REDABuffer *out,
                                                   const REDABuffer *in, int32_t kind,
                                                   const MIGRtpsGuidPrefix *sourceGuidPrefix, REDAWorker *worker);
struct MIGSecurityInterceptor {
    MIGSecurityInterceptorDecodeFcn decode;
};
#define MIG_SECURITY_DECODE_SUBMESSAGE 0
#define MIG_SECURITY_DECODE_MESSAGE 1

struct MIGInterpreterProperty {
    int32_t reserved;
    int32_t checkAlignment;
    int32_t useSecureBuffers;
    int32_t isRtpsProtected;
    int32_t checkCrc;
    REDAFastBufferPoolGrowthProperty listenerAllocation;
    int32_t listenerHashBuckets;
    MIGSecurityInterceptor *securityInterceptor;
};

#define MIG_INTERPRETER_PROPERTY_DEFAULT {0, 1, 0, 0, 0, {32, -1, -1}, 9, nullptr}

/* The listener table's key: words in host order, the prefix 0,0,0 meaning any participant. */
struct MIGInterpreterListenerKey {
    uint32_t hostId;
    uint32_t appId;
    uint32_t instanceId;
    uint32_t remoteEntityId;
    uint32_t localEntityId;
};

#define MIG_INTERPRETER_REGISTRATION_DATA_SIZE 32

struct MIGInterpreterListener;
typedef void (*MIGInterpreterListenerOnSubmessageFcn)(MIGInterpreterListener *self, MIGInterpreterContext *context,
                                                      const QELNtpTime *receptionTime, const void *registrationData,
                                                      REDAWorker *worker);
struct MIGInterpreterListener {
    MIGInterpreterListenerOnSubmessageFcn onSubmessage;
};

/* What a listener reads while it is called. */
struct MIGInterpreterContext {
    uint16_t version; /* major in the high octet */
    uint16_t vendorId;
    MIGRtpsGuidPrefix sourceGuidPrefix;
    MIGRtpsGuidPrefix destinationGuidPrefix;
    unsigned char unicastReplyAddress[16];
    uint32_t unicastReplyPort;
    unsigned char multicastReplyAddress[16];
    uint32_t multicastReplyPort;
    QELNtpTime timestamp;
    QELBool timestampValid;
    uint16_t extraFlags;
    uint16_t octetsToInlineQos; /* data-carrying submessages: from body to the inline QoS */
    uint32_t readerId;
    uint32_t writerId;
    uint8_t submessageId;
    uint8_t submessageFlags;
    int32_t submessageLength; /* octets from body to the submessage's end */
    const unsigned char *body;
    /*
     * The submessage came out of a SEC_PREFIX envelope the security plug-in decoded. A whole-message decode does
     * not set it: it says who sent the message, not that this endpoint's submessage was protected.
     */
    QELBool submessageProtected;
    MIGRtpsGuidPrefix ownGuidPrefix;
    REDACursor *cursor; /* the worker's parse cursor */
    /* The listeners of registrations up to this number, and those its own listeners register, are called for the
     * message being parsed. */
    uint64_t registrationsSeen;
    REDABuffer decodedMessage;    /* secure buffers, only with useSecureBuffers */
    REDABuffer decodedSubmessage;
};

#define MIG_INTERPRETER_SUBMESSAGE_ID_COUNT 32

/* Counters of every receive thread; read and written as relaxed atomics. */
struct MIGInterpreterStatistics {
    uint64_t submessageCount[MIG_INTERPRETER_SUBMESSAGE_ID_COUNT];
    uint64_t parsedMessageCount;
    uint64_t shortMessageCount;
    uint64_t unknownMagicCount;
    uint64_t badHeaderCount;
    uint64_t badSubmessageLengthCount;
    uint64_t crcErrorCount;
    uint64_t crcErrorCountChange;
    QELNtpTime lastCrcErrorTime;
};

/* Told when the interpreter's table is finalized after shutdown. */
typedef void (*MIGInterpreterStoppedFcn)(MIGInterpreter *interpreter, void *parameter, REDAWorker *worker);
struct MIGInterpreterStoppedListener {
    MIGInterpreterStoppedFcn onStopped;
    void *parameter;
};

#define MIG_INTERPRETER_STATE_CREATED 1
#define MIG_INTERPRETER_STATE_SHUTTING_DOWN 4
#define MIG_INTERPRETER_STATE_FINALIZED 8

MIGInterpreter *MIGInterperter_new(REDADatabase *database, REDAExclusiveArea *exclusiveArea, uint32_t hostId,
                                   uint32_t appId, uint32_t instanceId,
                                   const MIGInterpreterStoppedListener *stoppedListener,
                                   const MIGInterpreterProperty *property, QELClock *clock, REDAWorker *worker);
void MIGInterpreter_getProperty(const MIGInterpreter *self, MIGInterpreterProperty *property);
void MIGInterpreter_setProperty(MIGInterpreter *self, const MIGInterpreterProperty *property);
/* The worker's context, reset for a new message; null when it cannot be made. */
MIGInterpreterContext *MIGInterpreter_getContext(MIGInterpreter *self, REDAWorker *worker);
void *MIGInterpreter_createContext(void *interpreter, REDAWorker *worker);
void MIGInterpreter_destroyContext(void *context, void *interpreter, REDAWorker *worker);

void MIGInterpreter_parse(MIGInterpreter *self, MIGInterpreterContext *context,
                          const QELNetioReceivedMessage *message, REDAWorker *worker);
/* The 16 octets after the magic into the context; false for a version other than 2.1 and above. */
QELBool MIGInterpreter_parseHeader(MIGInterpreterContext *context, const unsigned char **position);

QELBool MIGInterpreter_assertListener(MIGInterpreter *self, const MIGInterpreterListenerKey *key,
                                      MIGInterpreterListener *listener, const void *registrationData,
                                      REDAWorker *worker);
QELBool MIGInterpreter_remove(MIGInterpreter *self, const MIGInterpreterListenerKey *key, REDAWorker *worker);
QELBool MIGInterpreter_shutdown(MIGInterpreter *self, REDAWorker *worker);
void MIGInterpreter_onFinalized(void *interpreter, void *recordFinalizeParameter, void *tableValue,
                                REDAWorker *worker);
void MIGInterpreter_delete(MIGInterpreter *self, REDAWorker *worker);

int32_t MIGInterpreter_getState(const MIGInterpreter *self);
/* A consistent-enough copy of the counters. */
void MIGInterpreter_getStatistics(const MIGInterpreter *self, MIGInterpreterStatistics *statistics);

/* Equality of two registrations: the listener and all 32 octets of data. */
int MIGInterpreterListener_compare(const void *left, const void *right);

#endif
