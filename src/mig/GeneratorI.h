#ifndef QEL_MIG_GENERATORI_H
#define QEL_MIG_GENERATORI_H

#include "mig/Generator.h"
#include "netio/Sender.h"
#include "reda/Worker.h"

/* Results of the encoders inside the generator. */
#define MIG_GENERATOR_OK 0
#define MIG_GENERATOR_NO_ROOM 1
#define MIG_GENERATOR_FAILED 2
#define MIG_GENERATOR_SEND_FAILED 3

/* Room for one protected submessage or message. */
#define MIG_GENERATOR_PROTECTION_BUFFER_SIZE 66048
/* Submessage buffers an encoder may protect together. */
#define MIG_GENERATOR_SUBMESSAGE_BUFFERS_MAX 4
/* Where a marked payload byte lies in protected output. */
#define MIG_GENERATOR_PROTECTED_SUBMESSAGE_PAYLOAD_OFFSET 52
#define MIG_GENERATOR_PROTECTED_MESSAGE_OFFSET 80

struct MIGGenerator {
    MIGRtpsGuidPrefix guidPrefix;
    REDAWorkerFactory *workerFactory;
    REDAObjectPerWorker *contextSlot;
    MIGGeneratorProperty property; /* crcCorruptionDuration is read and cleared atomically */
    unsigned char rtpsHeader[MIG_RTPS_HEADER_SIZE];
    unsigned char rtpxHeader[MIG_RTPS_HEADER_SIZE];
    QELNetioSender *sender;
    QELClock *clock;
    int64_t corruptionStart; /* seconds of the period's start plus one; 0 until the first message; atomic */
};

struct MIGGeneratorContext {
    MIGRtpsGuidPrefix guidPrefix;
    QELNetioSender *sender;
    REDABuffer *gatherList; /* gatherListSize entries; entry 0 is the header */
    int32_t gatherListSize;
    unsigned char *encodeBuffer;
    int32_t encodeBufferSize;

    /* The message's destinations and limits. */
    QELNetioSenderDestinationGroup *group;
    const REDAWeakReference *destinations;
    int32_t destinationCount;
    int32_t transportPriority;
    MIGSecureDestination *secureDestination;
    int32_t gatherMax;
    int32_t messageSizeMax;
    /* The resources of the last array of destinations, kept for the next messages to them. */
    QELNetioSenderDestinationCache destinationCache;

    QELBool computeCrc;
    QELBool corruptCrc;

    MIGRtpsGuidPrefix infoDstPrefix;
    QELNtpTime infoTsTime;
    QELBool infoTsValid;

    QELBool littleEndian;
    QELBool needsSwap;

    int32_t writePosition;
    int32_t messageLength;
    int32_t protectedLength;
    int32_t currentGatherIndex;

    /* The submessage being written: where it starts and whose it is. */
    int32_t submessageGatherIndex;
    int32_t submessageOffset; /* in that gather entry */
    uint8_t submessageId;
    uint32_t localEntityId;

    /* Protection, only with the property's buffers. */
    REDABuffer *protectedList;
    int32_t protectedCount;
    unsigned char *submessageProtectionBuffer;
    int32_t submessageProtectionUsed;
    REDABuffer messageProtectionOutput;
    unsigned char *messageProtectionBuffer;
    int32_t submessageProtectionOverhead;
    int32_t messageProtectionOverhead;
    QELBool anySubmessageProtected;

    /* Test aid: one payload byte inverted while sending. */
    unsigned char *invertByte;
    unsigned char *invertProtectedByte;

    /*
     * Messages finished while the worker holds exclusive areas, copied here and sent once it has left them
     * (MIGGenerator_deferSends): a publishing thread then does not hold its writers' areas through system calls.
     */
    QELBool deferSends;
    unsigned char *deferred; /* their room, of a fixed size, made when the first is kept */
    int32_t deferredUsed;
};

MIGGeneratorContext *MIGGenerator_getContext(MIGGenerator *self, REDAWorker *worker);
void *MIGGenerator_createContext(void *generator, REDAWorker *worker);
/*
 * The protection buffers a context lacks: message, submessage (with its protected gather list) or both. A
 * context made before the encoder was installed gets them on the first protected message.
 */
QELBool MIGGeneratorContext_allocateProtectionBuffers(MIGGeneratorContext *context, QELBool message,
                                                      QELBool submessage);
void MIGGenerator_destroyContext(void *context, void *generator, REDAWorker *worker);

/* Back to an empty message to the same destinations: step 7 of beginning one. */
void MIGGeneratorContext_reset(MIGGenerator *self, MIGGeneratorContext *context);
/* Sends the finished message to the context's destinations, or keeps a copy to send later (MIGGenerator_deferSends). */
QELBool MIGGeneratorContext_send(MIGGeneratorContext *context, const REDABuffer *buffers, int32_t count,
                                 REDAWorker *worker);
/* Sends what the message holds (nothing when empty) and resets the context. */
QELBool MIGGenerator_flush(MIGGenerator *self, MIGGeneratorContext *context, const unsigned char *header,
                           REDAWorker *worker);

/* Every encoder's room test; logs "!space assert" at the most verbose level on failure. */
QELBool MIGGeneratorContext_hasRoom(const MIGGeneratorContext *context, int32_t size, int32_t encodeBytes,
                                    int32_t gatherEntries);
/* Starts a submessage of the given id at the write position and returns where to write its fixed part. */
unsigned char *MIGGeneratorContext_beginSubmessage(MIGGeneratorContext *context, uint8_t id);
/* Fixed bytes written at the write position. */
void MIGGeneratorContext_appendFixed(MIGGeneratorContext *context, int32_t length);
/* A referenced buffer as its own gather entry. */
void MIGGeneratorContext_appendBuffer(MIGGeneratorContext *context, const void *pointer, int32_t length);
/* Ends the referenced buffers of a submessage: a new empty entry at the write position. */
void MIGGeneratorContext_closeBuffers(MIGGeneratorContext *context);
/* Counts the submessage, protects it when asked, and sends a message that cannot grow. */
int MIGGenerator_finishSubmessage(MIGGenerator *self, MIGGeneratorContext *context, int32_t size,
                                  REDAWorker *worker);
/* The submessage header; octetsToNextHeader 0 for a submessage longer than the field can say. */
void MIGGenerator_writeSubmessageHeader(unsigned char *out, uint8_t id, uint8_t flags, int32_t size,
                                        QELBool littleEndian);

#endif
