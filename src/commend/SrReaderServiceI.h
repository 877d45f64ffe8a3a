#ifndef QEL_COMMEND_SRREADERSERVICEI_H
#define QEL_COMMEND_SRREADERSERVICEI_H

/* What the reliable reader's sources share among themselves. */

#include "commend/CommendLogI.h"
#include "commend/ServiceSupportI.h"
#include "commend/SrReaderService.h"
#include "commend/SrReaderServiceLogI.h"
#include "mig/RtpsBitmap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

/* Per-message traces: the debug print, tested against the masks before anything is formatted. */
#define SRR_TRACE(FORMAT, ...)                                                                          \
    do {                                                                                                \
        if ((QELLogModuleMasks_getVerbosity(COMMENDLog_g_masks) & QEL_LOG_LEVEL_PERIODIC) &&            \
            (QELLogModuleMasks_getSubmodules(COMMENDLog_g_masks) & COMMEND_SUBMODULE_MASK_SR_READER)) { \
            QELLog_debugPrint(FORMAT, ##__VA_ARGS__);                                                   \
        }                                                                                               \
    } while (0)

/* The kind of HEARTBEAT an ACKNACK answers, and so the acknowledgement's submessage. */
#define COMMEND_SR_ACK_KIND_NORMAL MIG_GENERATOR_ACK_KIND_NORMAL
#define COMMEND_SR_ACK_KIND_BATCH MIG_GENERATOR_ACK_KIND_BATCH
#define COMMEND_SR_ACK_KIND_SESSION MIG_GENERATOR_ACK_KIND_SESSION

namespace commendsr {

extern const REDAWeakReference kNoHandle;

using TableCursor = COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_SR_READER>;

inline COMMENDSrReaderService *serviceOf(COMMENDReaderService *service)
{
    return reinterpret_cast<COMMENDSrReaderService *>(service);
}

inline bool snIsZero(const REDASequenceNumber *sn)
{
    return sn->high == 0 && sn->low == 0;
}
inline bool snIsUnknown(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu;
}
/*
 * Stops at the ends of the number space: a writer may name numbers up to the largest, and a window or set reaching
 * past it must not come out below its own lead.
 */
inline REDASequenceNumber snPlus(const REDASequenceNumber *sn, int64_t delta)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(REDASequenceNumber_toInt64(sn), delta, &sum)) {
        sum = delta > 0 ? INT64_MAX : INT64_MIN;
    }
    return REDASequenceNumber_fromInt64(sum);
}
inline bool timeIsZero(const QELNtpTime *t)
{
    return t->sec == 0 && t->frac == 0;
}

/* The writer's ACKNACK kind: batch, session (with session entry ports) or plain. */
int32_t ackKindOf(const COMMENDSrRemoteWriterRW *writer);

/*
 * Moves the window's lead to its first missing sequence number, but not past a sample still being delivered (the
 * commit is then owed); false when the window cannot move.
 */
bool moveLeadToFirstMissing(COMMENDSrRemoteWriterRW *writer);
/* Lowers sn to the lowest sample being delivered below it (not below the lead); true when it did. */
bool firstSettledLimit(const COMMENDSrRemoteWriterRW *writer, REDASequenceNumber *sn);

/* Clear bits from the lead up to and including sn (0 below the lead). */
int32_t reservedCountAt(const COMMENDSrRemoteWriterRW *writer, const REDASequenceNumber *sn);

/* Adds the writer's interceptor handles to the reader's receivers for one send; unlink undoes it. */
void linkInterceptorHandles(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer);
void unlinkInterceptorHandles(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer);

/* Both statistics records move together. */
void countBoth(COMMENDSrReaderRW *reader, COMMENDSrRemoteWriterRW *writer, int localIndex, int matchedIndex,
               uint64_t amount);

/* A writer's destinations and entry ports, taken out of its record to be removed with no record area held. */
struct FacadeParts {
    REDAWeakReference destinations[COMMEND_SR_REMOTE_DESTINATIONS_MAX];
    int32_t destinationCount = 0;
    REDAWeakReference entryports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t entryportCount = 0;
};

/*
 * Gives back everything a remote writer owns in memory (fragment table,
 * batch infos, outstanding NACKs, window bits), clears its listeners and
 * moves its destinations and entry ports to parts; the record itself stays
 * for the caller to remove. reader may be null when its record is gone.
 */
void releaseRemoteWriter(COMMENDSrRemoteWriterRO *ro, COMMENDSrRemoteWriterRW *rw, COMMENDSrReaderRW *reader,
                         FacadeParts *parts);
/* Removes the parts' destinations and entry ports through the facade. */
void dropFacadeParts(COMMENDSrReaderService *self, const FacadeParts *parts, REDAWorker *worker);

/*
 * The set an answer to a HEARTBEAT reports (set bits: received, not yet
 * inverted), whether it is FINAL, and the free count asked of the reader.
 */
struct ReportedSet {
    MIGRtpsBitmap set;
    bool final = false;
    int32_t freeCount = 0;
};
void buildReportedSet(ReportedSet *out, COMMENDSrRemoteWriterRW *writer, const COMMENDSrRemoteWriterRO *writerRO,
                      REDAWorker *worker);

/* Everything an answer needs of the reader and the writer it is for. */
struct AnswerContext {
    COMMENDSrReaderService *self;
    uint32_t readerId;
    const COMMENDSrReaderRO *readerRO;
    COMMENDSrReaderRW *readerRW;
    const COMMENDSrRemoteWriterRO *writerRO;
    COMMENDSrRemoteWriterRW *writerRW;
    MIGRtpsGuid writerGuid;
    QELNtpTime now;
    REDAWorker *worker;
};

/* Adds the ACKNACK(s) of the writer to the message under construction, 256 sequence numbers each. */
QELBool sendAckNacks(AnswerContext *a, int32_t freeCount, const REDASequenceNumber *limit, int32_t kind);

/*
 * The answer to a HEARTBEAT, at once (immediate: kind 1, suppression traced)
 * or from the delayed event (the writer's kind). heartbeatFirstSn is null for
 * the delayed answer.
 */
void answerHeartbeat(AnswerContext *a, const REDASequenceNumber *heartbeatFirstSn, bool immediate);

/* One ACKNACK in its own message to the writer's reply destinations; bytes out (0 on failure). */
QELBool sendSingleAck(AnswerContext *a, const MIGRtpsBitmap *set, uint8_t flags, int32_t kind, int32_t *sizeOut);

/* Sends a NACK_FRAG for sn with the missing set (fragment numbers from 0) in the message under construction. */
QELBool addNackFrag(AnswerContext *a, const REDASequenceNumber *sn, const MIGRtpsBitmap *missing);

} // namespace commendsr

#endif
