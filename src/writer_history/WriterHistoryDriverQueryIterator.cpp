#include <string.h>

#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * Iteration over one session's stored samples for a topic query: the
 * samples its filter passes, every sample when it has none, and only those
 * of alive instances when the query asks for them.
 */

namespace {

/*
 * An instance the writer disposed or no longer has registered is not alive,
 * which is what a query for alive instances only leaves out. The store keeps
 * both marks current, so a re-written instance counts as alive again with
 * all its samples. A sample without an instance (a batch) is never skipped.
 */
bool QueryIterator_skips(const PRESWriterHistoryQueryIterator *self, const HUVA_WriterHistory_Sample *sample)
{
    const HUVA_WriterHistory_Instance *instance = sample->instance;
    return self->skip && instance != nullptr && (!instance->registered || instance->disposed);
}

/*
 * Whether the topic query's filter passes the sample. Its answers reach a
 * queue that filters nothing again, so a sample the filter could not judge
 * (no payload to be had) is left out rather than sent blindly. One whose
 * evaluation fails is logged and left out as well: failing the whole
 * iteration would drop the samples behind it.
 */
bool QueryIterator_passes(PRESWriterHistoryQueryIterator *self, HUVA_WriterHistory_Sample *sample)
{
    if (self->filterData == nullptr) {
        return true;
    }
    int32_t pass = 0;
    const int32_t result = PRESWriterHistoryDriver_evaluateFilter(self->driver, &pass, sample, self->filterData);
    if (result == PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "evaluate filter");
    }
    return result == PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED && pass != 0;
}

} // namespace

QELBool PRESWriterHistoryDriver_createQueryIterator(PRESWriterHistoryDriver *self,
                                                    PRESWriterHistoryQueryIterator *iterator,
                                                    const PRESWriterReaderFilter *filterData, QELBool skip,
                                                    QELBool limitToStored, int32_t sessionIndex)
{
    memset(iterator, 0, sizeof(*iterator));
    iterator->driver = self;
    iterator->filterData = filterData;
    iterator->skip = skip;
    iterator->sessionIndex = sessionIndex;
    iterator->currentSn.high = 0;
    iterator->currentSn.low = 0;
    if (limitToStored) {
        int32_t result =
            self->plugin->get_last_available_sn(self->plugin, &iterator->lastSn, self->_whHnd, 1, &sessionIndex);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "get_last_available_sn", __func__);
            return QEL_FALSE;
        }
    } else {
        iterator->lastSn.high = REDA_SEQUENCE_NUMBER_HIGH_MAX;
        iterator->lastSn.low = REDA_SEQUENCE_NUMBER_LOW_MAX;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryQueryIterator_begin(PRESWriterHistoryQueryIterator *self)
{
    PRESWriterHistoryDriver *driver = self->driver;
    REDASequenceNumber_plusplus(&self->currentSn);
    int32_t result =
        driver->plugin->begin_sample_iteration(driver->plugin, driver->_whHnd, self->sessionIndex, &self->currentSn, 1);
    if (result == HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION) {
        return QEL_FALSE;
    }
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(driver, result, "begin_sample_iteration", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryQueryIterator_next(PRESWriterHistoryQueryIterator *self, HUVA_WriterHistory_Sample **sample)
{
    PRESWriterHistoryDriver *driver = self->driver;
    *sample = nullptr;
    if (self->peekedSample != nullptr) {
        *sample = self->peekedSample;
        self->currentSn = self->peekedSample->sn;
        self->peekedSample = nullptr;
        return QEL_TRUE;
    }
    for (;;) {
        HUVA_WriterHistory_Sample *candidate = nullptr;
        int32_t result = driver->plugin->next_sample(driver->plugin, &candidate, driver->_whHnd, self->sessionIndex);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_logPluginResult(driver, result, "next_sample", __func__);
            return QEL_FALSE;
        }
        if (candidate == nullptr || REDASequenceNumber_compare(&candidate->sn, &self->lastSn) > 0) {
            return QEL_TRUE;
        }
        self->currentSn = candidate->sn;
        if (candidate->kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET || QueryIterator_skips(self, candidate) ||
            !QueryIterator_passes(self, candidate)) {
            continue;
        }
        *sample = candidate;
        return QEL_TRUE;
    }
}

QELBool PRESWriterHistoryQueryIterator_hasNext(PRESWriterHistoryQueryIterator *self, QELBool *hasNext)
{
    *hasNext = QEL_FALSE;
    if (self->peekedSample != nullptr) {
        *hasNext = QEL_TRUE;
        return QEL_TRUE;
    }
    REDASequenceNumber saved = self->currentSn;
    HUVA_WriterHistory_Sample *sample = nullptr;
    if (!PRESWriterHistoryQueryIterator_next(self, &sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "next sample");
        return QEL_FALSE;
    }
    self->peekedSample = sample;
    self->currentSn = saved;
    *hasNext = sample != nullptr ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

void PRESWriterHistoryQueryIterator_end(PRESWriterHistoryQueryIterator *self)
{
    PRESWriterHistoryDriver *driver = self->driver;
    self->peekedSample = nullptr;
    int32_t result = driver->plugin->end_sample_iteration(driver->plugin, driver->_whHnd, self->sessionIndex);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(driver, result, "end_sample_iteration",
                                                "PRESWriterHistoryQueryIterator_next");
    }
}
