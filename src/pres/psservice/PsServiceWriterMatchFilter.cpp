#include <limits.h>
#include <string.h>

#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverFilter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The writer-side filter state of a match whose compatibility a modification
 * re-evaluated: the compiled policy the record keeps, the filter index and
 * filtered record of readers the writer filters for, and the writer's list of
 * unicast readers without a filtered record.
 */

namespace {

const char kMfFilteredRecord[] = "filtered wrr record";

const char *psMfFilterClass(const PRESPsServiceWriterMatchChange *change)
{
    const char *name = change->readerRW->contentFilterProperty.filterClassName;
    return name != nullptr ? name : "";
}

PRESContentFilterPolicy *psMfPolicy(const PRESPsServiceWriterMatchChange *change)
{
    return (PRESContentFilterPolicy *)change->match->filterRecord;
}

/* The filter type's unregister operation for this match, when the writer optimizes filters per type. */
void psMfUnregister(PRESPsServiceWriterMatchChange *change)
{
    if (!change->writer->filterOptimization || psMfPolicy(change) == nullptr) {
        return;
    }
    PRESPsServiceFilteredTypeWriterRO typeWriter;
    memset(&typeWriter, 0, sizeof(typeWriter));
    if (!PRESPsService_assertFilteredTypeWriterRecord(change->self, &typeWriter, nullptr, change->writer,
                                                      change->writerKey, psMfFilterClass(change), change->worker)) {
        return;
    }
    PRESContentFilterWriterFinalizeFunction unregister =
        (PRESContentFilterWriterFinalizeFunction)typeWriter.type.operations7To10[0];
    if (unregister != nullptr) {
        unregister(typeWriter.type.filterData, typeWriter.writerFilterData, (DDS_Octet *)&change->matchRef);
    }
    const REDAWeakReference none = REDA_WEAK_REFERENCE_INITIALIZER;
    change->match->filterTypeRecord = none;
}

bool psMfRemoveFilteredRecord(PRESPsServiceWriterMatchChange *change)
{
    if (!PRESPsService_remoteFilteredwrrRecord(change->self, change->writerKey, &change->readerRef, nullptr,
                                               change->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, kMfFilteredRecord);
        return false;
    }
    return true;
}

void psMfReturnPolicy(PRESPsServiceWriterMatchChange *change)
{
    PRESContentFilterPolicy *policy = psMfPolicy(change);
    if (policy == nullptr) {
        return;
    }
    /* The compiled filter goes with the policy: nothing else holds it. */
    PRESContentFilter_callFinalize(policy);
    REDAFastBufferPool_returnBuffer(change->self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY], policy);
    change->match->filterRecord = nullptr;
}

/* The policy compiled from the reader's current filter property. */
bool psMfAssertPolicy(PRESPsServiceWriterMatchChange *change)
{
    PRESPsService *self = change->self;
    PRESPsServiceMatchRW *match = change->match;
    PRESContentFilterPolicy policy;
    memset(&policy, 0, sizeof(policy));
    int32_t compileError = 0;
    bool valid = PRESParticipant_createContentFilteredTopicPolicy(
        self->participant, &compileError, match, &change->readerRW->contentFilterProperty, &policy, psMfPolicy(change),
        change->typeCode, change->typeName, change->worker);
    if (!valid) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_CONTENT_FILTER_POLICY_sd, psMfFilterClass(change),
                (int)compileError);
    }
    valid = valid && policy.doFilter != 0;
    if (valid) {
        if (match->filterRecord == nullptr) {
            REDAFastBufferPool *pool = self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY];
            match->filterRecord = pool != nullptr ? REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
            if (match->filterRecord == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_SEQUENCE_FOR_s,
                        PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_READER]);
                return false;
            }
        }
        memcpy(match->filterRecord, &policy, sizeof(policy));
    } else {
        if (change->byRemoteReader && match->filterIndex != PRES_PS_SERVICE_FILTER_INDEX_NONE) {
            psMfUnregister(change);
            if (!psMfRemoveFilteredRecord(change)) {
                return false;
            }
            PRESPsService_releaseWriterFilterIndex(change->writer, match->filterIndex);
            match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
            change->released = true;
        }
        psMfReturnPolicy(change);
    }
    memset(change->signature, 0, sizeof(change->signature));
    if (change->byRemoteReader && psMfPolicy(change) != nullptr) {
        memcpy(change->signature, psMfPolicy(change)->signature, sizeof(change->signature));
    }
    return true;
}

/* The type writer compiles the reader's filter; an existing filtered record is kept when it still fits. */
bool psMfCompileForTypeWriter(PRESPsServiceWriterMatchChange *change)
{
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    const PRESContentFilterProperty &filter = change->readerRW->contentFilterProperty;
    PRESPsServiceFilteredTypeWriterRO typeWriter;
    memset(&typeWriter, 0, sizeof(typeWriter));
    if (match->filterIndex == PRES_PS_SERVICE_FILTER_INDEX_NONE || !writer->filterOptimization ||
        !PRESPsService_assertFilteredTypeWriterRecord(change->self, &typeWriter, &match->filterTypeRecord, writer,
                                                      change->writerKey, psMfFilterClass(change), change->worker)) {
        return true;
    }
    PRESContentFilterWriterCompileFunction compile = (PRESContentFilterWriterCompileFunction)typeWriter.type.operation1;
    DDS_Long compileError = 0;
    if (compile != nullptr) {
        compileError = compile(typeWriter.type.filterData, typeWriter.writerFilterData, change->compileWords,
                               filter.filterExpression, filter.parameters, filter.parameterCount, change->typeCode,
                               change->typeName, (DDS_Octet *)&change->matchRef);
    }
    if (compileError == 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CONTENT_FILTER_COMPILE_d, (int)compileError);
        change->compileWords[1] = 0;
    }
    if (change->byRemoteReader) {
        const PRESContentFilterPolicy *policy = psMfPolicy(change);
        if (!writer->keyOnlyFilterOptimization) {
            change->compileWords[0] = 0;
        } else if (policy != nullptr && policy->info != nullptr) {
            change->compileWords[0] =
                policy->info(policy->owner, policy->filterObject, policy->compiledFilter) != nullptr ? 1 : 0;
        }
    }
    if (change->newIndex) {
        return true;
    }
    PRESPsServiceFilteredWrrKey held;
    memset(&held, 0, sizeof(held));
    if (!PRESPsService_getFilteredWrrRecordState(&held, change->filteredCursor, change->writerKey,
                                                 &change->readerRef)) {
        return true;
    }
    const int32_t notCompiled = change->compileWords[1] == 0 ? 1 : 0;
    const int32_t notKeyOnly = change->compileWords[0] == 0 ? 1 : 0;
    const bool unchanged =
        change->byRemoteReader ? held.flagA == notCompiled && held.flagB == notKeyOnly : held.flagA == notCompiled;
    if (unchanged) {
        return true;
    }
    if (!psMfRemoveFilteredRecord(change)) {
        return false;
    }
    change->newIndex = true;
    return true;
}

/* The filter index and filtered record of a reader the writer filters for. */
bool psMfAssertWriterSideFilter(PRESPsServiceWriterMatchChange *change)
{
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    const PRESContentFilterPolicy *policy = psMfPolicy(change);
    if (change->readerRW->multicastLocators.length > 0 || policy == nullptr || !writer->writerSideFiltering ||
        policy->doFilter == 0) {
        return true;
    }
    if (match->filterIndex == PRES_PS_SERVICE_FILTER_INDEX_NONE) {
        uint32_t index = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        if (PRESPsService_allocateWriterFilterIndex(writer, match, &index)) {
            match->filterIndex = index;
            change->newIndex = true;
        } else {
            index = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        }
        change->obtainedIndex = index;
    } else if (change->byRemoteReader) {
        int32_t flagB = 0;
        if (!PRESPsService_refilterRemoteReader(&flagB, change->filteredCursor, writer, match, &change->readerRef,
                                                change->writerKey)) {
            return false;
        }
    }
    if (!psMfCompileForTypeWriter(change)) {
        return false;
    }
    if (!change->newIndex) {
        return true;
    }
    const int32_t words[2] = {change->compileWords[0], change->compileWords[1]};
    if (!PRESPsService_assertFilteredwrrRecord(change->self, change->writerKey, &change->readerRef, &change->matchRef,
                                               match->filterIndex,
                                               REDACursor_getRecordExclusiveArea(change->writerCursor), words,
                                               change->readerRO->reliable, change->worker)) {
        /* The reader stays unfiltered on the writer side. */
        PRESPsService_releaseWriterFilterIndex(writer, match->filterIndex);
        match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        if (change->obtainedIndex == PRES_PS_SERVICE_FILTER_INDEX_NONE) {
            change->released = true;
        }
        if (change->compileWords[1] != 0) {
            psMfUnregister(change);
        }
    }
    return true;
}

bool psMfOnFilteredList(const PRESPsServiceWriterMatchChange *change)
{
    return change->match->writerListNode.list == &change->writer->unfilteredUnicastMatches;
}

} // namespace

void PRESPsService_getWriterFilterTypeI(PRESPsServiceWriterMatchChange *change)
{
    PRESTypePlugin *plugin = change->writer->head.typePlugin;
    change->typeCode = nullptr;
    if (plugin != nullptr) {
        change->typeCode =
            plugin->kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ? (DDS_TypeCode *)plugin->dynamicType : plugin->typeCode;
    }
    char topicName[256];
    change->typeName[0] = '\0';
    REDAWeakReference localTopic = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESParticipant_copyStringsFromTopicType(change->self->participant, topicName, (int32_t)sizeof(topicName),
                                             change->typeName, (int32_t)sizeof(change->typeName), &localTopic,
                                             &change->writer->head.entity->topicType, nullptr, change->worker);
}

bool PRESPsService_assertWriterMatchFilterI(PRESPsServiceWriterMatchChange *change)
{
    PRESPsService_invalidateWriterFilterCacheI(change->writer);
    change->compileWords[0] = 0;
    change->compileWords[1] = 0;
    change->newIndex = false;
    change->released = false;
    change->obtainedIndex = change->match->filterIndex;
    return psMfAssertPolicy(change) && psMfAssertWriterSideFilter(change);
}

void PRESPsService_unlinkFilteredReaderI(PRESPsServiceWriterMatchChange *change)
{
    if (psMfOnFilteredList(change)) {
        REDAInlineList_removeNodeEA(&change->match->writerListNode);
    }
}

void PRESPsService_updateWriterMatchFilterListI(PRESPsServiceWriterMatchChange *change)
{
    PRESPsWriter *writer = change->writer;
    PRESPsServiceMatchRW *match = change->match;
    if (!writer->keyOnlyFilterOptimization && !writer->filterOptimization) {
        return;
    }
    if (change->byRemoteReader && change->lastChannelRemoved) {
        PRESPsService_unlinkFilteredReaderI(change);
        return;
    }
    if (!change->byRemoteReader && change->existed) {
        return;
    }
    match->remoteReader = change->protocolReaderRef;
    match->reliablePair = change->bestEffortForDurability ? 0 : change->readerRO->reliable;
    const int32_t notCompiled = change->compileWords[1] == 0 ? 1 : 0;
    const int32_t notKeyOnly = change->compileWords[0] == 0 ? 1 : 0;
    const bool noMulticast = change->readerMulticastCount <= 0;
    if (change->byRemoteReader && !notCompiled) {
        PRESPsService_unlinkFilteredReaderI(change);
    } else {
        PRESPsServiceFilteredWrrKey key;
        memset(&key, 0, sizeof(key));
        key.writerKey[0] = change->writerKey[0];
        key.writerKey[1] = change->writerKey[1];
        if (change->byRemoteReader) {
            key.filterIndex = match->filterIndex;
            key.flagA = notCompiled;
            key.flagB = notKeyOnly;
        }
        const bool filtered = PRESPsService_updateFilteredWrrRecord(nullptr, change->filteredCursor, &change->readerRef,
                                                                    &match->remoteReader, &key) != 0;
        if (filtered || !noMulticast) {
            /* The list holds unicast-only readers the writer does not filter for: one that gained multicast goes. */
            PRESPsService_unlinkFilteredReaderI(change);
        } else if (noMulticast && (!change->byRemoteReader || notKeyOnly) && !psMfOnFilteredList(change)) {
            if (match->writerListNode.list != nullptr) {
                REDAInlineList_removeNodeEA(&match->writerListNode);
            }
            REDAInlineList_addNodeToFrontEA(&writer->unfilteredUnicastMatches, &match->writerListNode);
        }
    }
    if (change->byRemoteReader && change->compileWords[0] != 0 && notCompiled) {
        ++writer->keyOnlyFilteredReaderCount;
    }
}

bool PRESPsService_endWriterMatchFilterI(PRESPsServiceWriterMatchChange *change)
{
    if (change->match->filterRecord == nullptr) {
        return true;
    }
    if (!REDACursor_getWeakReference(change->matchCursor, nullptr, &change->matchRef)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING]);
        return false;
    }
    psMfUnregister(change);
    return true;
}

QELBool PRESPsService_refilterRemoteReader(int32_t *flagB, REDACursor *filteredCursor, PRESPsWriter *writer,
                                           PRESPsServiceMatchRW *match, const REDAWeakReference *remoteReader,
                                           const uint32_t writerKey[2])
{
    PRESPsServiceFilteredWrrKey key;
    memset(&key, 0, sizeof(key));
    if (!PRESPsService_findFilteredWrrRecordKey(&key, filteredCursor, writerKey, remoteReader)) {
        return QEL_TRUE;
    }
    if (flagB != nullptr) {
        *flagB = key.flagB == 0 ? 1 : 0;
    }
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    if (driver == nullptr) {
        return QEL_TRUE;
    }
    const int32_t kind = driver->property.refilterKind;
    if (kind != 0 && kind != 1 && kind != 2) {
        return QEL_TRUE;
    }
    PRESWriterReaderFilter filter;
    memset(&filter, 0, sizeof(filter));
    const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)match->filterRecord;
    const PRESWriterReaderFilter *used = nullptr;
    if (kind == 0 && policy != nullptr) {
        PRESPsService_writerReaderFilterFromPolicyI(&filter, policy);
        used = &filter;
    }
    const int32_t session = 0;
    PRESWriterHistoryDriver_refilter(driver, (int32_t)key.filterIndex, used, 1, &session);
    return QEL_TRUE;
}
