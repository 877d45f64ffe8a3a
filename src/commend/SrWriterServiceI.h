#ifndef QEL_COMMEND_SRWRITERSERVICEI_H
#define QEL_COMMEND_SRWRITERSERVICEI_H

/* What the reliable writer's sources share and nothing else includes. */

#include <string.h>

#include "commend/ServiceSupportI.h"
#include "commend/SrWriterServiceLogI.h"
#include "commend/SrWriterServiceRecordsI.h"
#include "mig/RtpsBitmap.h"
#include "reda/Cursor.h"
#include "reda/Database.h"

namespace commendsrw {

extern const REDAWeakReference kEmptyReference;

inline COMMENDSrWriterService *serviceOf(COMMENDWriterService *service)
{
    return reinterpret_cast<COMMENDSrWriterService *>(service);
}

inline bool isInfinite(const QELNtpTime *time)
{
    return time->sec == QEL_NTP_TIME_SEC_MAX;
}

inline bool isZero(const QELNtpTime *time)
{
    return time->sec == 0 && time->frac == 0;
}

/*
 * One past a set's last bit; a set reaching the top of the number range ends at its top. A reader's set may lie
 * anywhere in that range (a peer's garbage or a forgery), so its end is never a plain sum.
 */
inline REDASequenceNumber endOfSet(const MIGRtpsBitmap *set)
{
    const int64_t lead = REDASequenceNumber_toInt64(&set->lead);
    const int64_t bits = set->numBits < 0 ? 0 : set->numBits;
    return REDASequenceNumber_fromInt64(lead > INT64_MAX - bits ? INT64_MAX : lead + bits);
}

/* A started cursor of this service's tables that releases what it holds when it goes. */
typedef COMMENDServiceCursor<COMMEND_SUBMODULE_MASK_SR_WRITER> TableCursor;

/*
 * Walks the locator records of the writer of writerObjectId in key order, on a cursor of handle. visit(locators, key)
 * gives 1 to go on, 0 to stop there and -1 to stop with a failure; false when the walk could not start or failed.
 */
template <typename Visit>
QELBool forEachLocatorRecordOf(REDACursorPerWorker *handle, uint32_t writerObjectId, REDAWorker *worker, Visit visit)
{
    TableCursor locators;
    if (!locators.start(handle, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME, worker)) {
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceLocatorKey first;
    memset(&first, 0, sizeof(first));
    first.writerObjectId = writerObjectId;
    first.multicast = INT32_MIN;
    first.destination.slot = INT32_MIN;
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(locators.cursor, nullptr, &first);
    while (positioned) {
        const COMMENDSrWriterServiceLocatorKey *key =
            (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(locators.cursor);
        if (key == nullptr || key->writerObjectId != writerObjectId) {
            break;
        }
        const int step = visit(&locators, key);
        if (step <= 0) {
            return step == 0 ? QEL_TRUE : QEL_FALSE;
        }
        positioned = REDACursor_gotoNext(locators.cursor);
    }
    return QEL_TRUE;
}

/* Posts the writer's periodic heartbeat event, keyed by its weak reference and epoch. */
QELBool postHeartbeatEvent(COMMENDSrWriterService *self, const QELNtpTime *time, const REDAWeakReference *writer,
                           int32_t eventEpoch);

/* Posts an event keyed by the writer's weak reference alone. */
QELBool postWriterEvent(COMMENDSrWriterService *self, const QELNtpTime *time,
                        const COMMENDSrWriterServiceEventListener *listener, const REDAWeakReference *writer);

/*
 * Takes the reader the cursor stands on off the listing of the writer's multicast locator record of destination,
 * where a refresh of its locators listed it; nothing when the record or the listing is not there. To be called
 * while the reader still holds its share of the record.
 */
void unlistReaderFromMulticastLocator(COMMENDSrWriterService *self, uint32_t writerObjectId,
                                      const REDAWeakReference *destination,
                                      const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                      const COMMENDSrWriterServiceRemoteReaderRW *readerRW, REDACursor *readerCursor,
                                      REDACursor *locatorCursor);

} // namespace commendsrw

/*
 * Gives back to the job dispatcher what the asynchronous writers still in
 * the tables hold there: their locators' agents, whose parameter names this
 * service, and their three job groups. The service's shutdown runs it
 * first, so that nothing in the dispatcher outlives the service.
 */
void COMMENDSrWriterService_releaseAsynchronousResources(COMMENDSrWriterService *self, REDAWorker *worker);

/* A time scaled by a percentage in the wire's fixed point: 100 % gives 0.99945 of it. */
QELNtpTime COMMENDSrWriterService_scaleTimeByPercent(const QELNtpTime *time, int32_t percent);

#endif
