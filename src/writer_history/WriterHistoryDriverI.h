#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDRIVERI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDRIVERI_H

/* What the driver's sources share and nobody else needs. */

#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryDriverLog.h"

#define PRES_WRITER_HISTORY_DRIVER_UNKNOWN_NAME "unknown"

/* The writer's topic name for messages. */
inline const char *PRESWriterHistoryDriver_getTopicName(const PRESWriterHistoryDriver *self)
{
    return (self != nullptr && self->property.topicName != nullptr) ? self->property.topicName
                                                                    : PRES_WRITER_HISTORY_DRIVER_UNKNOWN_NAME;
}

inline const char *PRESWriterHistoryDriver_getTypeName(const PRESWriterHistoryDriver *self)
{
    return (self != nullptr && self->property.typeName != nullptr) ? self->property.typeName
                                                                   : PRES_WRITER_HISTORY_DRIVER_UNKNOWN_NAME;
}

inline PRESWriterHistoryDriver *PRESWriterHistoryDriver_fromCallbacks(const HUVA_WriterHistory_Callbacks *callbacks)
{
    return (PRESWriterHistoryDriver *)callbacks->driver;
}

inline void PRESWriterHistoryDriver_setFailReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

/* Whether acknowledgement moves must wake blocked writers even without freed space. */
inline QELBool PRESWriterHistoryDriver_mustAlwaysServe(const PRESWriterHistoryDriver *self)
{
    return (self->keepVirtualWriters || self->durableSubscriptionsSet) ? QEL_TRUE : QEL_FALSE;
}

/* The key-hash kind of the handles this driver produces. */
uint32_t PRESWriterHistoryDriver_getHandleKind(const PRESWriterHistoryDriver *self);

/* The key hash of a user sample into handle (kind set), or false after logging. */
QELBool PRESWriterHistoryDriver_computeKeyHash(PRESWriterHistoryDriver *self, HUVA_WriterHistory_InstanceHandle *handle,
                                               const void *userSample);

/*
 * Resolves a handle: an unset handle of a keyed type is computed from the
 * sample (reason 6 on failure), a keyless type gets a zeroed handle, any
 * other handle is used as given. computed tells which happened.
 */
QELBool PRESWriterHistoryDriver_resolveHandle(PRESWriterHistoryDriver *self, int32_t *failReason,
                                              HUVA_WriterHistory_InstanceHandle *resolved, QELBool *computed,
                                              const void *userSample, const HUVA_WriterHistory_InstanceHandle *given);

/* The clock's time, or zero when there is no clock. */
QELNtpTime PRESWriterHistoryDriver_readClock(QELClock *clock);

#endif
