#include <limits.h>
#include <stddef.h>
#include <string.h>

#include "cdr/Stream.h"
#include "dds/infrastructure/Cookie.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryPlugin.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * Writer-side filtering of one written sample: the writer's status gets a
 * result bit per remote reader filter (set: filtered out) and the list of the
 * filtered readers that passed, which the protocol services read beside it.
 */

namespace {

const char *psFilterTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

uint32_t *psResultWord(PRESFilterStatus *status, uint32_t index)
{
    if (index < 32u) {
        return &status->rejected;
    }
    if (status->extension == nullptr || index / 32u >= status->extension[0].rejected) {
        return nullptr;
    }
    return &status->extension[index / 32u].rejected;
}

void psSetResult(PRESFilterStatus *status, uint32_t index, bool rejected)
{
    if (index == (uint32_t)INT_MAX) {
        return;
    }
    uint32_t *word = psResultWord(status, index);
    if (word == nullptr) {
        return;
    }
    if (rejected) {
        *word |= 1u << (index % 32u);
    } else {
        *word &= ~(1u << (index % 32u));
    }
}

void psRejectAll(PRESFilterStatus *status)
{
    status->rejected = 0xFFFFFFFFu;
    if (status->extension != nullptr) {
        for (uint32_t k = 1; k < status->extension[0].rejected; ++k) {
            status->extension[k].rejected = 0xFFFFFFFFu;
        }
    }
}

bool psSameWriterKey(const void *key, const uint32_t writerKey[2])
{
    return key != nullptr && memcmp(key, writerKey, 2 * sizeof(uint32_t)) == 0;
}

/*
 * A node still naming the passed list of an earlier write (a list that write owned and has given up) is taken as
 * unlinked; a node on the writer's own list of unfiltered readers is left where it is.
 */
void psAppendPassed(PRESFilterStatus *status, REDAInlineListNode *node, const REDAInlineList *unfiltered)
{
    if (status->passedReaders == nullptr || node->list == status->passedReaders || node->list == unfiltered) {
        return;
    }
    memset(node, 0, sizeof(*node));
    REDAInlineList_addNodeToBackEA(status->passedReaders, node);
}

/* The filter classes of the writer: each evaluation names the matches whose readers pass. */
bool psEvaluateFilterClasses(REDACursor *types, REDACursor *matches, const uint32_t writerKey[2],
                             DDS_Boolean serialized, const void *sample, QELCdrStream *stream,
                             const PRESFilterSampleInfo *info, PRESFilterStatus *status,
                             const REDAInlineList *unfiltered)
{
    PRESPsServiceFilteredTypeWriterKey start = {{writerKey[0], writerKey[1]}, REDA_WEAK_REFERENCE_INITIALIZER};
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(types, nullptr, &start);
    for (; positioned && psSameWriterKey(REDACursor_getKey(types), writerKey);
         positioned = REDACursor_gotoNext(types)) {
        const PRESPsServiceFilteredTypeWriterRO *ro =
            (const PRESPsServiceFilteredTypeWriterRO *)REDACursor_getReadOnlyArea(types);
        if (ro == nullptr) {
            continue;
        }
        PRESContentFilterWriterEvaluateFunction evaluate = (PRESContentFilterWriterEvaluateFunction)ro->type.operation3;
        if (evaluate == nullptr) {
            continue;
        }
        const bool onStream = ro->type.flags != 0 && stream != nullptr;
        (void)serialized;
        DDS_CookieSeq *cookies =
            evaluate(ro->type.filterData, ro->writerFilterData, onStream ? (const void *)stream : sample, info,
                     onStream ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
        if (cookies == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "writer evaluate failed");
            return false;
        }
        const DDS_Long count = DDS_CookieSeq_get_length(cookies);
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_Cookie_t *cookie = DDS_CookieSeq_get_reference(cookies, i);
            const DDS_Octet *bytes = cookie != nullptr ? DDS_OctetSeq_get_contiguous_bufferI(&cookie->value) : nullptr;
            if (bytes == nullptr || DDS_OctetSeq_get_length(&cookie->value) < (DDS_Long)sizeof(REDAWeakReference)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "error retrieving cookie");
                return false;
            }
            REDAWeakReference matchRef;
            memcpy(&matchRef, bytes, sizeof(matchRef));
            if (!REDACursor_gotoWeakReference(matches, nullptr, &matchRef)) {
                PRESContentFilterWriterFinalizeFunction gone =
                    (PRESContentFilterWriterFinalizeFunction)ro->type.operations7To10[0];
                if (gone != nullptr) {
                    gone(ro->type.filterData, ro->writerFilterData, (DDS_Octet *)&matchRef);
                }
                continue;
            }
            PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matches, nullptr);
            if (match == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                        psFilterTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
                return false;
            }
            if (match->filterIndex != PRES_PS_SERVICE_FILTER_INDEX_NONE) {
                psSetResult(status, match->filterIndex, false);
                psAppendPassed(status, &match->writerListNode, unfiltered);
            }
            REDACursor_finishReadWriteArea(matches);
        }
        PRESContentFilterWriterReturnLoanFunction giveBack =
            (PRESContentFilterWriterReturnLoanFunction)ro->type.operations7To10[3];
        if (giveBack != nullptr) {
            giveBack(ro->type.filterData, ro->writerFilterData, cookies);
        }
    }
    return true;
}

/*
 * Opens the match's area of a filtered record and reads whether its remote reader has a content filter; false after
 * logging a failure. The remote reader's area is only read: its record ranks below the writer's, whose area the
 * write holds, so it cannot be entered here. A record being modified at this moment counts as filtered, and the
 * match's filter record decides.
 */
bool psOpenPair(REDACursor *readers, REDACursor *matches, const PRESPsServiceFilteredWrrRO *ro, bool *present,
                bool *readerFiltered, PRESPsServiceMatchRW **match)
{
    *present = REDACursor_gotoWeakReference(readers, nullptr, &ro->remoteReader) &&
               REDACursor_gotoWeakReference(matches, nullptr, &ro->match);
    if (!*present) {
        return true;
    }
    const char *expression = nullptr;
    const int32_t offset = (int32_t)(offsetof(PRESPsServiceRemoteReaderRW, contentFilterProperty) +
                                     offsetof(PRESContentFilterProperty, filterExpression));
    *readerFiltered =
        !REDACursor_copyReadWriteArea(readers, nullptr, &expression, (int32_t)sizeof(expression), offset, QEL_TRUE) ||
        expression != nullptr;
    *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matches, nullptr);
    if (*match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                psFilterTable(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        return false;
    }
    return true;
}

bool psHasFilter(bool readerFiltered, const PRESPsServiceMatchRW *match, uint32_t index)
{
    const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)match->filterRecord;
    return readerFiltered && policy != nullptr && policy->doFilter && index != (uint32_t)INT_MAX;
}

} // namespace

QELBool PRESPsService_filterRemoteReaders(REDACursor *readers, REDACursor *filtered, PRESPsService *self,
                                          const uint32_t writerKey[2], DDS_Boolean serialized, const void *sample,
                                          QELCdrStream *stream, const PRESFilterSampleInfo *info, PRESPsWriter *writer,
                                          HUVA_WriterHistory_Instance *instance, REDAWorker *worker)
{
    REDACursor *types = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, 0, worker);
    REDACursor *matches =
        types != nullptr ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker) : nullptr;
    if (matches == nullptr) {
        if (types != nullptr) {
            REDACursor_finish(types);
        }
        return QEL_FALSE;
    }
    PRESFilterStatus *status = &writer->filterStatus;
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    const bool current = instance != nullptr && instance->filterGeneration == writer->filterEpoch;
    if (instance != nullptr && !current && driver != nullptr) {
        PRESWriterHistoryDriver_removeAllFilteredReadersFromInstance(driver, instance);
    }
    if (current || writer->filterOptimization) {
        psRejectAll(status);
    }
    bool ok = psEvaluateFilterClasses(types, matches, writerKey, serialized, sample, stream, info, status,
                                      &writer->unfilteredUnicastMatches);
    bool cacheFailed = false;

    /* Reader filters: flag A 1 only, and while the cache is current only those whose results are not cached. */
    const PRESPsServiceFilteredWrrKey start = {{writerKey[0], writerKey[1]}, 0u, 1, current ? 1 : 0};
    QELBool positioned = ok ? REDACursor_gotoKeyLargerOrEqual(filtered, nullptr, &start) : QEL_FALSE;
    for (; ok && positioned && psSameWriterKey(REDACursor_getKey(filtered), writerKey);
         positioned = REDACursor_gotoNext(filtered)) {
        const PRESPsServiceFilteredWrrKey key = *(const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(filtered);
        const PRESPsServiceFilteredWrrRO *ro = (const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(filtered);
        bool present = false;
        bool readerFiltered = false;
        PRESPsServiceMatchRW *match = nullptr;
        if (ro == nullptr || !psOpenPair(readers, matches, ro, &present, &readerFiltered, &match)) {
            ok = ro == nullptr;
            continue;
        }
        if (!present) {
            continue;
        }
        if (psHasFilter(readerFiltered, match, key.filterIndex)) {
            const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)match->filterRecord;
            psSetResult(status, key.filterIndex, false);
            const bool onStream =
                stream != nullptr && policy->filterFlag != 0 && policy->evaluateOnSerialized != nullptr;
            bool pass = true;
            if (onStream) {
                pass = policy->evaluateOnSerialized(policy->filterObject, policy->compiledFilter, stream, info) != 0;
            } else if (policy->evaluate != nullptr) {
                pass = policy->evaluate(policy->filterObject, policy->compiledFilter, sample, info) != 0;
            }
            /*
             * A key-only result is cached whether or not a passed-reader list is kept: the instance counts as current
             * after this write, and a passing reader missing from its cache would be filtered out of every later
             * write on it.
             */
            const bool cacheable = key.flagB == 0 && instance != nullptr && !cacheFailed && driver != nullptr;
            if (!pass) {
                psSetResult(status, key.filterIndex, true);
            } else if (status->passedReaders != nullptr || cacheable) {
                PRESPsServiceFilteredWrrRW *rw =
                    (PRESPsServiceFilteredWrrRW *)REDACursor_modifyReadWriteArea(filtered, nullptr);
                if (rw == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                            psFilterTable(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
                    ok = false;
                } else {
                    if (cacheable) {
                        void *cached[3] = {};
                        memcpy(cached, &rw->self, sizeof(rw->self));
                        if (!PRESWriterHistoryDriver_addFilteredReaderToInstance(driver, instance, cached)) {
                            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s,
                                    "reader to the filtered reader list");
                            cacheFailed = true;
                        }
                    }
                    psAppendPassed(status, &rw->passedNode, &writer->unfilteredUnicastMatches);
                    REDACursor_finishReadWriteArea(filtered);
                }
            }
        }
        REDACursor_finishReadWriteArea(matches);
    }

    /* Cached results: the readers passed before are counted as passed again without evaluating. */
    if (ok && current) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&instance->filteredReaders);
        while (ok && node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            PRESWriterHistoryDriverFilteredReaderNode *cached = (PRESWriterHistoryDriverFilteredReaderNode *)node;
            REDAWeakReference recordRef;
            memcpy(&recordRef, cached->reader, sizeof(recordRef));
            if (!REDACursor_gotoWeakReference(filtered, nullptr, &recordRef)) {
                PRESWriterHistoryDriver_removeFilteredReaderFromInstance(driver, instance, cached);
                node = next;
                continue;
            }
            const PRESPsServiceFilteredWrrKey key = *(const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(filtered);
            const PRESPsServiceFilteredWrrRO ro =
                *(const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(filtered);
            bool present = false;
            bool readerFiltered = false;
            PRESPsServiceMatchRW *match = nullptr;
            if (!psOpenPair(readers, matches, &ro, &present, &readerFiltered, &match)) {
                ok = false;
                break;
            }
            if (present) {
                if (psHasFilter(readerFiltered, match, key.filterIndex)) {
                    PRESPsServiceFilteredWrrRW *rw =
                        (PRESPsServiceFilteredWrrRW *)REDACursor_modifyReadWriteArea(filtered, nullptr);
                    if (rw != nullptr) {
                        psSetResult(status, key.filterIndex, false);
                        psAppendPassed(status, &rw->passedNode, &writer->unfilteredUnicastMatches);
                        REDACursor_finishReadWriteArea(filtered);
                    }
                }
                REDACursor_finishReadWriteArea(matches);
            }
            node = next;
        }
    }
    if (ok && instance != nullptr && !cacheFailed) {
        instance->filterGeneration = writer->filterEpoch;
    }
    REDACursor_finish(matches);
    REDACursor_finish(types);
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_openFilterStreamI(QELCdrStream *stream)
{
    if (stream->bufferStart == nullptr || stream->currentPosition == nullptr ||
        stream->bufferLength - (int32_t)(stream->currentPosition - stream->bufferStart) < 4) {
        return QEL_FALSE;
    }
    /* The encapsulation header is big-endian whatever the order of the payload it announces. */
    const unsigned char *header = (const unsigned char *)stream->currentPosition;
    const uint16_t id = (uint16_t)(header[0] << 8 | header[1]);
    const uint16_t options = (uint16_t)(header[2] << 8 | header[3]);
    bool little = false;
    switch (id) {
    case 0:
    case 2:
    case 6:
    case 8:
    case 10:
        little = false;
        break;
    case 1:
    case 3:
    case 7:
    case 9:
    case 11:
        little = true;
        break;
    default:
        return QEL_FALSE;
    }
    stream->encapsulationId = id;
    stream->encapsulationOptions = options;
    stream->streamEndianness = little ? 1 : 0;
    stream->byteSwap = stream->streamEndianness != stream->nativeEndianness ? 1 : 0;
    stream->currentPosition += 4;
    stream->alignmentOrigin = stream->currentPosition;
    return QEL_TRUE;
}

int32_t PRESPsWriter_filterWrittenSample(PRESPsService *self, PRESPsWriter *writer, const uint32_t writerKey[2],
                                         REDACursor *readers, REDACursor *filtered, HUVA_WriterHistory_Sample *sample,
                                         HUVA_WriterHistory_Instance *instance, const void *applicationSample,
                                         QELBool onApplicationSample, const PRESFilterSampleInfo *info,
                                         REDAWorker *worker)
{
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    QELBool ok = QEL_FALSE;
    if (onApplicationSample) {
        ok = PRESPsService_filterRemoteReaders(readers, filtered, self, writerKey, DDS_BOOLEAN_FALSE, applicationSample,
                                               nullptr, info, writer, instance, worker);
    } else {
        QELCdrStream stream;
        memset(&stream, 0, sizeof(stream));
        if (driver == nullptr || !PRESWriterHistoryDriver_getSerializedSampleStreamForFilter(driver, &stream, sample) ||
            stream.bufferStart == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "serialized sample stream for filter");
            return PRES_PS_WRITER_FILTER_FAILED;
        }
        if (!PRESPsService_openFilterStreamI(&stream)) {
            /* Filters cannot read this payload: every matched reader gets it and filters it itself. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "deserialize");
            PRESWriterHistoryDriver_freeTemporaryBuffer(driver);
            return PRES_PS_WRITER_FILTER_UNFILTERED;
        }
        ok = PRESPsService_filterRemoteReaders(readers, filtered, self, writerKey, DDS_BOOLEAN_TRUE, applicationSample,
                                               &stream, info, writer, instance, worker);
    }
    if (driver != nullptr) {
        PRESWriterHistoryDriver_freeTemporaryBuffer(driver);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "filter remote readers (unkeyed)");
        return PRES_PS_WRITER_FILTER_FAILED;
    }
    if (driver != nullptr && sample != nullptr) {
        PRESWriterHistoryDriver_setSampleFilterStatus(driver, sample, &writer->filterStatus);
    }
    return PRES_PS_WRITER_FILTER_DONE;
}
