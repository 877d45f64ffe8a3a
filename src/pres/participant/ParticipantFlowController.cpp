#include <string.h>

#include "commend/Commend.h"
#include "event/JobDispatcher.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Flow controllers: named token buckets of the engine's job dispatcher, kept
 * as records of the "flowController" table so that writers find them by name.
 */

namespace {

const char kFlowControllerTable[] = "flowController";
const char kTokenBucket[] = "tokenBucket";

const PRESFlowControllerProperty kDefaultFlowControllerProperty = {
    PRES_FLOW_CONTROLLER_SCHED_EDF, 0, 2, -1, 5, 0, {1, 0u}};

/* A job's key when earliest deadline first: its deadline. */
struct FlowControllerDeadlineKey {
    int32_t sec;
    uint32_t frac;
};
/* A job's key when highest priority first: its priority (-1 until the job gives one), then its time. */
struct FlowControllerPriorityKey {
    int32_t priority;
    int32_t sec;
    uint32_t frac;
};

int compareAddresses(const void *a, const void *b)
{
    return a == b ? 0 : (a < b ? -1 : 1);
}

/* The earlier time compares greater: it goes first. */
int compareEarlierFirst(int32_t secA, uint32_t fracA, int32_t secB, uint32_t fracB)
{
    if (secA != secB) {
        return secA < secB ? 1 : -1;
    }
    if (fracA != fracB) {
        return fracA < fracB ? 1 : -1;
    }
    return 0;
}

int compareDeadlines(const void *a, const void *b)
{
    if (a == nullptr || b == nullptr) {
        return compareAddresses(a, b);
    }
    const FlowControllerDeadlineKey *left = (const FlowControllerDeadlineKey *)a;
    const FlowControllerDeadlineKey *right = (const FlowControllerDeadlineKey *)b;
    return compareEarlierFirst(left->sec, left->frac, right->sec, right->frac);
}

int comparePriorityOnly(const void *a, const void *b)
{
    if (a == nullptr || b == nullptr) {
        return compareAddresses(a, b);
    }
    const int32_t left = ((const FlowControllerPriorityKey *)a)->priority;
    const int32_t right = ((const FlowControllerPriorityKey *)b)->priority;
    return left == right ? 0 : (left > right ? 1 : -1);
}

int comparePriorityThenTime(const void *a, const void *b)
{
    const int priority = comparePriorityOnly(a, b);
    if (priority != 0 || a == nullptr || b == nullptr) {
        return priority;
    }
    const FlowControllerPriorityKey *left = (const FlowControllerPriorityKey *)a;
    const FlowControllerPriorityKey *right = (const FlowControllerPriorityKey *)b;
    return compareEarlierFirst(left->sec, left->frac, right->sec, right->frac);
}

void toBucketProperty(QELEventJobDispatcherTokenBucketProperty *bucket, const PRESFlowControllerProperty *property)
{
    memset(bucket, 0, sizeof(*bucket));
    bucket->isPassive = property->isOnDemand;
    bucket->bytes_per_token = property->bytesPerToken < 0 ? -1 : property->bytesPerToken;
    bucket->max_tokens = property->maxTokens;
    bucket->tokens_added_per_period = property->tokensAddedPerPeriod;
    bucket->tokens_leaked_per_period = property->tokensLeakedPerPeriod;
    bucket->period = property->period;
}

QELEventJobDispatcher *dispatcherOf(const PRESParticipant *participant)
{
    return participant->facade == nullptr ? nullptr : participant->facade->jobDispatcher;
}

/* The participant's cursor on the controller's own record, RW area open; null (finished) on failure. */
PRESFlowController *openFlowController(PRESFlowController *self, REDACursor **cursorOut, REDAWorker *worker)
{
    REDACursor *cursor =
        PRESParticipant_startCursorI(self->participant, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &self->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kFlowControllerTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    PRESFlowController *record = (PRESFlowController *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (record == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFlowControllerTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    *cursorOut = cursor;
    return record;
}

} // namespace

PRESFlowController *PRESParticipant_createFlowController(PRESParticipant *self, int32_t *status, const char *name,
                                                         int32_t isBuiltin, const PRESFlowControllerProperty *property,
                                                         REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    const PRESFlowControllerProperty *chosen = property != nullptr ? property : &kDefaultFlowControllerProperty;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESFlowController *result = nullptr;
    PRESParticipantTableSettings settings;
    PRESParticipantProperty_getTableSettings(&self->property, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, &settings);
    REDAWeakReference nameReference = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFlowControllerTable);
    } else if (settings.maximalCount >= 0 && REDACursor_getTableRecordCount(cursor) >= settings.maximalCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_EXCEED_MAXIMUM_COUNT_sd, kFlowControllerTable,
                settings.maximalCount);
    } else if (PRESParticipant_addStringWeakReference(self, status, &nameReference, name, worker)) {
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
        int32_t failReason = 0;
        QELBool existed = QEL_FALSE;
        REDAWeakReference own = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESFlowController *record = (PRESFlowController *)REDACursor_assertAndModifyReadWriteArea(
            cursor, &failReason, &existed, &own, &nameReference, nullptr, self->recordEA);
        if (record == nullptr || existed) {
            if (existed || failReason == PRES_PARTICIPANT_REDA_NOT_UNIQUE) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, name);
                *status = PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, name);
                *status = PRES_PARTICIPANT_RETCODE_OUT_OF_RESOURCES;
            }
            /* A refused assertion left the cursor on no record and holds no area of one. */
            if (record != nullptr) {
                REDACursor_finishReadWriteArea(cursor);
            }
            /* the existing record keeps its own reference to the name */
            PRESParticipant_removeStringWeakReference(self, &nameReference, worker);
        } else {
            const PRESUserObjectSettings &user = self->property.qos.flowControllerUserObject;
            record->writerCount = 0;
            record->isBuiltin = isBuiltin;
            record->property = *chosen;
            record->self = own;
            record->participant = self;
            record->userObject =
                user.size > 0
                    ? (char *)record + PRES_PARTICIPANT_ALIGN_USER_OBJECT(sizeof(PRESFlowController), user.alignment)
                    : nullptr;
            QELEventJobDispatcherTokenBucketProperty bucketProperty;
            toBucketProperty(&bucketProperty, &record->property);
            const int32_t kind = chosen->schedulingPolicy;
            QELEventJobDispatcher *dispatcher = dispatcherOf(self);
            record->tokenBucket = dispatcher == nullptr
                                      ? nullptr
                                      : QELEventJobDispatcher_assertTokenBucket(
                                            dispatcher, nullptr,
                                            kind == PRES_FLOW_CONTROLLER_SCHED_EDF   ? compareDeadlines
                                            : kind == PRES_FLOW_CONTROLLER_SCHED_HPF ? comparePriorityThenTime
                                                                                     : nullptr,
                                            kind == PRES_FLOW_CONTROLLER_SCHED_EDF   ? compareDeadlines
                                            : kind == PRES_FLOW_CONTROLLER_SCHED_HPF ? comparePriorityOnly
                                                                                     : nullptr,
                                            nullptr, nullptr, &bucketProperty, worker);
            if (record->tokenBucket == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, kTokenBucket);
                REDACursor_finishReadWriteArea(cursor);
                REDACursor_removeRecord(cursor, nullptr, nullptr);
                PRESParticipant_removeStringWeakReference(self, &nameReference, worker);
            } else {
                *status = PRES_PARTICIPANT_RETCODE_OK;
                result = record;
            }
        }
    }
    REDACursor_finish(cursor);
    return result;
}

QELBool PRESParticipant_destroyOneFlowControllerWithCursor(PRESParticipant *self, int32_t *status, REDACursor *cursor,
                                                           PRESFlowController *controller, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    if (controller->writerCount > 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_WRITERS_ON_FLOW_CONTROLLER_d, controller->writerCount);
        *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
        return QEL_FALSE;
    }
    const REDAWeakReference *name = (const REDAWeakReference *)REDACursor_getKey(cursor);
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_KEY_s, kFlowControllerTable);
        return QEL_FALSE;
    }
    const REDAWeakReference nameReference = *name;
    if (!PRESParticipant_removeStringWeakReference(self, &nameReference, worker)) {
        return QEL_FALSE;
    }
    QELEventJobDispatcher *dispatcher = dispatcherOf(self);
    if (controller->tokenBucket != nullptr &&
        (dispatcher == nullptr ||
         !QELEventJobDispatcher_removeTokenBucket(dispatcher, controller->tokenBucket, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DELETE_s, kTokenBucket);
    }
    controller->tokenBucket = nullptr;
    if (self->topicFinalizeHook.onFinalize != nullptr) {
        self->topicFinalizeHook.onFinalize(self->topicFinalizeHook.data, controller->userObject, worker);
    }
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kFlowControllerTable);
        return QEL_FALSE;
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESParticipant_destroyFlowController(PRESParticipant *self, int32_t *status, PRESFlowController *controller,
                                              REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESFlowController *record = nullptr;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFlowControllerTable);
    } else if (!REDACursor_gotoWeakReference(cursor, nullptr, &controller->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kFlowControllerTable);
    } else if ((record = (PRESFlowController *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFlowControllerTable);
    } else {
        ok = PRESParticipant_destroyOneFlowControllerWithCursor(self, status, cursor, record, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DELETE_s, kFlowControllerTable);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_destroyUserFlowControllers(PRESParticipant *self, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kFlowControllerTable);
        ok = QEL_FALSE;
    } else {
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            PRESFlowController *record = (PRESFlowController *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (record == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFlowControllerTable);
                ok = QEL_FALSE;
                break;
            }
            int32_t status = 0;
            if (record->isBuiltin) {
                REDACursor_finishReadWriteArea(cursor);
            } else if (!PRESParticipant_destroyOneFlowControllerWithCursor(self, &status, cursor, record, worker)) {
                REDACursor_finishReadWriteArea(cursor);
                ok = QEL_FALSE;
            }
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

PRESFlowController *PRESParticipant_lookupFlowController(PRESParticipant *self, int32_t *status, const char *name,
                                                         REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *fail = status != nullptr ? status : &ignored;
    *fail = PRES_PARTICIPANT_RETCODE_ERROR;
    REDAWeakReference nameReference;
    if (!PRESParticipant_lookupStringWeakReference(self, &nameReference, name, worker)) {
        *fail = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESFlowController *record = nullptr;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &nameReference)) {
        *fail = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
    } else if ((record = (PRESFlowController *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kFlowControllerTable);
    } else {
        *fail = PRES_PARTICIPANT_RETCODE_OK;
    }
    REDACursor_finish(cursor);
    return record;
}

QELBool PRESFlowController_changeWriterCount(PRESFlowController *self, int32_t delta, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESFlowController *record = openFlowController(self, &cursor, worker);
    if (record == nullptr) {
        return QEL_FALSE;
    }
    record->writerCount += delta;
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESFlowController_getProperty(PRESFlowController *self, PRESFlowControllerProperty *property,
                                       REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESFlowController *record = openFlowController(self, &cursor, worker);
    if (record == nullptr) {
        return QEL_FALSE;
    }
    *property = record->property;
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool PRESFlowController_setProperty(PRESFlowController *self, const PRESFlowControllerProperty *property,
                                       REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESFlowController *record = openFlowController(self, &cursor, worker);
    if (record == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    QELEventJobDispatcher *dispatcher = dispatcherOf(record->participant);
    QELEventJobDispatcherTokenBucketProperty bucketProperty;
    toBucketProperty(&bucketProperty, property);
    if (property->schedulingPolicy != record->property.schedulingPolicy) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "tokenBucket property schedPolicy immutable");
    } else if (dispatcher == nullptr || record->tokenBucket == nullptr ||
               !QELEventJobDispatcher_setTokenBucketProperty(dispatcher, record->tokenBucket, &bucketProperty,
                                                             worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "tokenBucket property");
    } else {
        /* stored only once the dispatcher runs with it */
        record->property = *property;
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}
