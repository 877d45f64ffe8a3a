#include <stddef.h>
#include <string.h>

#include "netio/Locator.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/Sequence.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsReaderSampleListener.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchSecurity.h"
#include "pres/psservice/PsServiceModifyMatch.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

const char *const PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_COUNT] = {
    "pres psWriter",
    "pres psReader",
    "pres psRemoteReader",
    "pres psRemoteWriter",
    "pres writer matching remote reader",
    "pres reader matching remote writer",
    "pres writer matching remote reader pending",
    "pres reader matching remote writer pending",
    "pres psReaderGroup",
    "pres psWriterGroup",
    "pres semaphore",
    "pres filtered writer remote reader",
    "pres filtered type writer",
    "pres remote topicQuery",
    "pres partition"};

const int32_t PRESPsService_g_cursorCounts[PRES_PS_SERVICE_TABLE_COUNT] = {7, 11, 3, 3, 2, 2, 1, 1,
                                                                           5, 4,  1, 2, 1, 1, 2};

const char *const PRESPsService_g_poolNames[PRES_PS_SERVICE_POOL_COUNT] = {"writerGroupGroupDataBufferPool",
                                                                           "readerGroupGroupDataBufferPool",
                                                                           "writerUserDataBufferPool",
                                                                           "writerGroupPublisherNameBufferPool",
                                                                           "writerPublicationNameBufferPool",
                                                                           "writerPropertyBufferPool",
                                                                           "remoteWriterPropertyBufferPool",
                                                                           "writerDataTagBufferPool",
                                                                           "remoteWriterDataTagBufferPool",
                                                                           "readerUserDataBufferPool",
                                                                           "readerGroupSubscriberNameBufferPool",
                                                                           "readerSubscriptionNameBufferPool",
                                                                           "readerPropertyBufferPool",
                                                                           "remoteReaderPropertyBufferPool",
                                                                           "readerDataTagBufferPool",
                                                                           "remoteReaderDataTagBufferPool",
                                                                           "locatorBufferPool",
                                                                           "locatorListBufferPool",
                                                                           "readerContentFilterPolicyBufferPool",
                                                                           "readerFilterPropertyBufferPool",
                                                                           "remoteWriterGroupDataBufferPool",
                                                                           "remoteWriterTopicDataBufferPool",
                                                                           "remoteWriterUserDataBufferPool",
                                                                           "remoteWriterPublicationNameBufferPool",
                                                                           "remoteReaderGroupDataBufferPool",
                                                                           "remoteReaderTopicDataBufferPool",
                                                                           "remoteReaderUserDataBufferPool",
                                                                           "remoteReaderSubscriptionNameBufferPool",
                                                                           "ReadConditionBufferPool",
                                                                           "QueryConditionBufferPool",
                                                                           "WriterGroup WaitFor BufferPool",
                                                                           "Writer InlineQos BufferPool",
                                                                           "writerLocatorFilterPolicyBufferPool",
                                                                           "writerLocatorFilterPropertyBufferPool",
                                                                           "locatorFilterMatchStatusBufferPool",
                                                                           "writerEndpointGroupBufferPool",
                                                                           "readerEndpointGroupBufferPool"};

namespace {

/* A sequence locator filter item holds the whole filter record kept there, never less than four words. */
const int32_t kPsLocatorFilterItemSize = (int32_t)sizeof(PRESLocatorFilter) > PRES_PS_SERVICE_LOCATOR_FILTER_ITEM_SIZE
                                             ? (int32_t)sizeof(PRESLocatorFilter)
                                             : PRES_PS_SERVICE_LOCATOR_FILTER_ITEM_SIZE;

#define PS_SERVICE_AUTO_OBJECT_ID_PROPERTY "dds.participant.initial_auto_object_id"
const uint32_t kPsServiceAutoObjectIdMin = 0x800000u;
const uint32_t kPsServiceAutoObjectIdMax = 0xFFFFFFu;

/* Key words modulo the bucket count, made non-negative. */
template <int N>
int32_t psServiceHashWords(const void *key, int32_t bucketCount)
{
    uint32_t words[N];
    memcpy(words, key, sizeof(words));
    uint32_t sum = 0;
    for (int i = 0; i < N; ++i) {
        sum += words[i];
    }
    const int32_t remainder = (int32_t)sum % bucketCount;
    return remainder < 0 ? -remainder : remainder;
}

int psServiceCompareNothing(const void *, const void *)
{
    return 0;
}

/* Where a pool's {initial, maximal, increment} comes from. */
enum PsServiceGrowth {
    PS_GROWTH_LOCAL_WRITER,
    PS_GROWTH_LOCAL_READER,
    PS_GROWTH_REMOTE_WRITER,
    PS_GROWTH_REMOTE_READER,
    PS_GROWTH_LOCAL_PUBLISHER,
    PS_GROWTH_LOCAL_SUBSCRIBER,
    PS_GROWTH_DOUBLE_LOCAL_WRITER,
    PS_GROWTH_DOUBLE_LOCAL_READER,
    PS_GROWTH_UNLIMITED_2,
    PS_GROWTH_UNLIMITED_1,
    PS_GROWTH_UNLIMITED_4,
    PS_GROWTH_READ_CONDITION,
    PS_GROWTH_QUERY_CONDITION,
    PS_GROWTH_CONTENT_FILTER,
    PS_GROWTH_LOCAL_PLUS_REMOTE_WRITER,
    PS_GROWTH_BOTH_MATCHING_PAIRS
};

/* How a pool's buffers are made: plain, or a property list of {entries, string bytes}. */
struct PsServicePoolRow {
    int32_t pool;
    int32_t size;    /* bytes; 0 or below: the pool is not made */
    int32_t entries; /* above 0: a sequence pool of this many entries and `size` string bytes */
    PsServiceGrowth growth;
    QELBool locked;
};

REDAFastBufferPoolGrowthProperty psServiceGrowthOf(const PRESAllocationSettings &a)
{
    return {a.initial_count, a.max_count, a.incremental_count};
}

/* Two increments: one 0 takes the other; both positive the smaller; else the larger. */
int32_t psServiceCombineIncrements(int32_t a, int32_t b)
{
    if (a == 0) {
        return b;
    }
    if (b == 0) {
        return a;
    }
    if (a > 0 && b > 0) {
        return a < b ? a : b;
    }
    return a > b ? a : b;
}

REDAFastBufferPoolGrowthProperty psServiceSumGrowth(const PRESAllocationSettings &a, const PRESAllocationSettings &b)
{
    const int32_t maximal = a.max_count < 0 || b.max_count < 0 ? -1 : a.max_count + b.max_count;
    return {a.initial_count + b.initial_count, maximal,
            psServiceCombineIncrements(a.incremental_count, b.incremental_count)};
}

REDAFastBufferPoolGrowthProperty psServiceDoubleGrowth(const PRESAllocationSettings &a)
{
    return {2 * a.initial_count, a.max_count > 0 ? 2 * a.max_count : a.max_count, a.incremental_count};
}

REDAFastBufferPoolGrowthProperty psServicePoolGrowth(const PRESPsServiceProperty *p, PsServiceGrowth growth)
{
    switch (growth) {
    case PS_GROWTH_LOCAL_WRITER:
        return psServiceGrowthOf(p->localWriters.allocation);
    case PS_GROWTH_LOCAL_READER:
        return psServiceGrowthOf(p->localReaders.allocation);
    case PS_GROWTH_REMOTE_WRITER:
        return psServiceGrowthOf(p->remoteWriters.allocation);
    case PS_GROWTH_REMOTE_READER:
        return psServiceGrowthOf(p->remoteReaders.allocation);
    case PS_GROWTH_LOCAL_PUBLISHER:
        return psServiceGrowthOf(p->localPublishers.allocation);
    case PS_GROWTH_LOCAL_SUBSCRIBER:
        return psServiceGrowthOf(p->localSubscribers.allocation);
    case PS_GROWTH_DOUBLE_LOCAL_WRITER:
        return psServiceDoubleGrowth(p->localWriters.allocation);
    case PS_GROWTH_DOUBLE_LOCAL_READER:
        return psServiceDoubleGrowth(p->localReaders.allocation);
    case PS_GROWTH_UNLIMITED_2:
        return {2, -1, -1};
    case PS_GROWTH_UNLIMITED_1:
        return {1, -1, -1};
    case PS_GROWTH_UNLIMITED_4:
        return {4, -1, -1};
    case PS_GROWTH_READ_CONDITION:
        return psServiceGrowthOf(p->readConditions);
    case PS_GROWTH_QUERY_CONDITION:
        return psServiceGrowthOf(p->queryConditions);
    case PS_GROWTH_CONTENT_FILTER: {
        const PRESAllocationSettings &local = p->localReaders.allocation;
        const PRESAllocationSettings &remote = p->remoteReaders.allocation;
        const int32_t writers = p->localWriters.allocation.max_count;
        const int32_t maximal = local.max_count < 0 || remote.max_count < 0 || writers < 0
                                    ? -1
                                    : local.max_count + remote.max_count * writers;
        return {local.initial_count + remote.initial_count, maximal,
                psServiceCombineIncrements(local.incremental_count, remote.incremental_count)};
    }
    case PS_GROWTH_LOCAL_PLUS_REMOTE_WRITER:
        return psServiceSumGrowth(p->localWriters.allocation, p->remoteWriters.allocation);
    case PS_GROWTH_BOTH_MATCHING_PAIRS:
        return psServiceSumGrowth(p->matchingWriterReaderPairs.allocation, p->matchingReaderWriterPairs.allocation);
    }
    return {1, -1, -1};
}

void psServiceKeepAllocation(PRESPsServiceAllocation *kept, const PRESTableSettings &settings)
{
    kept->initial = settings.allocation.initial_count;
    kept->maximal = settings.allocation.max_count;
    kept->increment = settings.allocation.incremental_count;
    kept->hashBuckets = settings.hashBuckets;
}

QELBool psServiceCreatePools(PRESPsService *self, const PRESPsServiceProperty *p)
{
    const int32_t kName = PRES_PS_SERVICE_NAME_BUFFER_SIZE;
    const int32_t channels = p->channelSeqMaxLength;
    const int32_t locatorFilterSize =
        channels > 0 ? PRES_PS_SERVICE_LOCATOR_FILTER_NAME_AREA +
                           channels * (PRES_PS_SERVICE_LOCATOR_FILTER_SIZE + p->channelFilterExpressionMaxLength + 1)
                     : 0;
    const int32_t endpointGroupSize =
        p->maxEndpointGroups > 0
            ? (int32_t)sizeof(PRESEndpointGroup) * p->maxEndpointGroups + p->maxEndpointGroupCumulativeCharacters
            : 0;
    const int32_t writerProperties = p->writerPropertyListMaxLength > 0 ? p->writerPropertyListMaxLength : 0;
    const int32_t readerProperties = p->readerPropertyListMaxLength > 0 ? p->readerPropertyListMaxLength : 0;
    const int32_t writerTags = p->writerDataTagListMaxLength > 0 ? p->writerDataTagListMaxLength : 0;
    const int32_t readerTags = p->readerDataTagListMaxLength > 0 ? p->readerDataTagListMaxLength : 0;
    const int32_t conditionUser = PRES_PS_SERVICE_CONDITION_RECORD_SIZE;
    const PsServicePoolRow rows[] = {
        {PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA, p->publisherGroupDataMaxLength, 0, PS_GROWTH_LOCAL_PUBLISHER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA, p->subscriberGroupDataMaxLength, 0, PS_GROWTH_LOCAL_SUBSCRIBER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_USER_DATA, p->writerUserDataMaxLength, 0, PS_GROWTH_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME, kName, 0, PS_GROWTH_DOUBLE_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME, kName, 0, PS_GROWTH_DOUBLE_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_PROPERTY, p->writerPropertyStringMaxLength, writerProperties,
         PS_GROWTH_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY, p->writerPropertyStringMaxLength, writerProperties,
         PS_GROWTH_REMOTE_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_DATA_TAG, p->writerDataTagStringMaxLength, writerTags, PS_GROWTH_LOCAL_WRITER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG, p->writerDataTagStringMaxLength, writerTags,
         PS_GROWTH_REMOTE_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_USER_DATA, p->readerUserDataMaxLength, 0, PS_GROWTH_LOCAL_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME, kName, 0, PS_GROWTH_DOUBLE_LOCAL_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_SUBSCRIPTION_NAME, kName, 0, PS_GROWTH_DOUBLE_LOCAL_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_PROPERTY, p->readerPropertyStringMaxLength, readerProperties,
         PS_GROWTH_LOCAL_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_PROPERTY, p->readerPropertyStringMaxLength, readerProperties,
         PS_GROWTH_REMOTE_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_DATA_TAG, p->readerDataTagStringMaxLength, readerTags, PS_GROWTH_LOCAL_READER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_DATA_TAG, p->readerDataTagStringMaxLength, readerTags,
         PS_GROWTH_REMOTE_READER, QEL_FALSE},
        /* The "locator node" pool: a directed write's list node, or a directed resend's locator copy. */
        {PRES_PS_SERVICE_POOL_LOCATOR, (int32_t)sizeof(PRESPsWriterLocatorNode), 0, PS_GROWTH_UNLIMITED_2, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_LOCATOR_LIST, (int32_t)sizeof(REDAInlineList), 0, PS_GROWTH_UNLIMITED_2, QEL_TRUE},
        /*
         * The pools a local and a remote endpoint (or two local ones of different groups) both draw from are
         * reached under different exclusive areas, an application thread's and a receive thread's: they are
         * locked like the locator pools.
         */
        {PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY, PRES_PS_SERVICE_CONTENT_FILTER_POLICY_SIZE, 0,
         PS_GROWTH_CONTENT_FILTER, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY, p->contentFilterPropertyMaxLength, 0, PS_GROWTH_CONTENT_FILTER,
         QEL_TRUE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_GROUP_DATA, p->publisherGroupDataMaxLength, 0, PS_GROWTH_REMOTE_WRITER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA, p->topicDataMaxLength, 0, PS_GROWTH_REMOTE_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA, p->writerUserDataMaxLength, 0, PS_GROWTH_REMOTE_WRITER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME, kName, 0, PS_GROWTH_REMOTE_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_GROUP_DATA, p->subscriberGroupDataMaxLength, 0, PS_GROWTH_REMOTE_READER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_TOPIC_DATA, p->topicDataMaxLength, 0, PS_GROWTH_REMOTE_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_USER_DATA, p->readerUserDataMaxLength, 0, PS_GROWTH_REMOTE_READER,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_REMOTE_READER_SUBSCRIPTION_NAME, kName, 0, PS_GROWTH_REMOTE_READER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READ_CONDITION, conditionUser + p->readConditionUserObject.size, 0,
         PS_GROWTH_READ_CONDITION, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_QUERY_CONDITION, conditionUser + p->queryConditionUserObject.size, 0,
         PS_GROWTH_QUERY_CONDITION, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_WRITER_GROUP_WAIT_FOR, PRES_PS_SERVICE_WAIT_FOR_RECORD_SIZE, 0, PS_GROWTH_UNLIMITED_1,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_INLINE_QOS, PRES_PS_SERVICE_INLINE_QOS_BUFFER_SIZE, 0, PS_GROWTH_UNLIMITED_4,
         QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_POLICY, channels > 0 ? channels * kPsLocatorFilterItemSize : 0, 0,
         PS_GROWTH_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY, locatorFilterSize, 0, PS_GROWTH_LOCAL_PLUS_REMOTE_WRITER,
         QEL_TRUE},
        {PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS,
         channels > 0 ? channels * PRES_PS_SERVICE_LOCATOR_FILTER_MATCH_STATUS_SIZE : 0, 0,
         PS_GROWTH_BOTH_MATCHING_PAIRS, QEL_TRUE},
        {PRES_PS_SERVICE_POOL_WRITER_ENDPOINT_GROUP, endpointGroupSize, 0, PS_GROWTH_LOCAL_WRITER, QEL_FALSE},
        {PRES_PS_SERVICE_POOL_READER_ENDPOINT_GROUP, endpointGroupSize, 0, PS_GROWTH_LOCAL_READER, QEL_FALSE},
    };
    static_assert(sizeof(rows) / sizeof(rows[0]) == PRES_PS_SERVICE_POOL_COUNT, "one row per pool");
    for (const PsServicePoolRow &row : rows) {
        const bool sequencePool = row.pool == PRES_PS_SERVICE_POOL_WRITER_PROPERTY ||
                                  row.pool == PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY ||
                                  row.pool == PRES_PS_SERVICE_POOL_WRITER_DATA_TAG ||
                                  row.pool == PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG ||
                                  row.pool == PRES_PS_SERVICE_POOL_READER_PROPERTY ||
                                  row.pool == PRES_PS_SERVICE_POOL_REMOTE_READER_PROPERTY ||
                                  row.pool == PRES_PS_SERVICE_POOL_READER_DATA_TAG ||
                                  row.pool == PRES_PS_SERVICE_POOL_REMOTE_READER_DATA_TAG;
        if (sequencePool ? row.entries <= 0 : row.size <= 0) {
            continue;
        }
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth = psServicePoolGrowth(p, row.growth);
        property.multiThreadedAccess = row.locked;
        self->pools[row.pool] = sequencePool ? PRESCommon_createSequenceBufferPool(row.entries, row.size, &property)
                                             : REDAFastBufferPool_new(row.size, (int32_t)alignof(void *), &property);
        if (self->pools[row.pool] == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, PRESPsService_g_poolNames[row.pool]);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* A table's shape: key, areas, hash and where its growth comes from. */
struct PsServiceTableRow {
    int32_t table;
    REDAOrderedDataType key;
    int32_t roSize;
    int32_t rwSize;
    int32_t rwAlignment;
    const PRESUserObjectSettings *userObject;
    REDAHashFunction hash;
    const PRESTableSettings *settings; /* null: {1, unlimited, -1}, one bucket */
    REDATableRecordFinalizeCallback finalize;
    REDAExclusiveArea *area;
};

/* What the endpoint and matching operations keep in the areas this layer only sizes. */
const int32_t kPsEndpointReadOnlySize = (int32_t)sizeof(PRESPsServiceEndpointRO);

/* The read-only areas the service describes order by their immutable fields; the others are the layers' own. */
REDAOrderedDataTypeCompareFunction psServiceReadOnlyCompare(int32_t table)
{
    switch (table) {
    case PRES_PS_SERVICE_TABLE_WRITER:
        return PRESPsServiceWriterRO_compare;
    case PRES_PS_SERVICE_TABLE_READER:
        return PRESPsServiceReaderRO_compare;
    case PRES_PS_SERVICE_TABLE_REMOTE_WRITER:
        return PRESPsServiceRemoteWriterRO_compare;
    case PRES_PS_SERVICE_TABLE_REMOTE_READER:
        return PRESPsServiceRemoteReaderRO_compare;
    case PRES_PS_SERVICE_TABLE_WRITER_MATCHING:
    case PRES_PS_SERVICE_TABLE_READER_MATCHING:
        return PRESPsServiceMatchRO_compare;
    default:
        return psServiceCompareNothing;
    }
}

/* The area of a record with a user object after it: the object at the next multiple of its alignment. */
void psServiceAreaWithUserObject(const PsServiceTableRow &row, int32_t *size, int32_t *alignment)
{
    *size = row.rwSize;
    *alignment = row.rwAlignment;
    const PRESUserObjectSettings *user = row.userObject;
    if (user == nullptr || user->size <= 0) {
        return;
    }
    const int32_t userAlignment = user->alignment > 1 ? user->alignment : 1;
    *size = (row.rwSize + userAlignment - 1) / userAlignment * userAlignment + user->size;
    if (userAlignment > *alignment) {
        *alignment = userAlignment;
    }
}

} // namespace

QELBool PRESPsService_createTableCursorsI(PRESPsService *self, int32_t table, const REDAWeakReference *reference,
                                          REDAWorker *worker)
{
    for (int32_t i = 0; i < PRESPsService_g_cursorCounts[table]; ++i) {
        self->cursors[table][i] = REDADatabase_createCursorPerWorkerFor(self->database, reference, worker);
        if (self->cursors[table][i] == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_WORKER_OBJECT);
            /* Removal goes through the table's first cursor: without one the table would outlive the service. */
            if (i == 0 && !REDADatabase_removeTableByReference(self->database, reference, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_TABLE_s, PRESPsService_g_tableNames[table]);
            }
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

namespace {

QELBool psServiceCreateTables(PRESPsService *self, const PRESPsServiceProperty *p, QELBool secure, REDAWorker *worker)
{
    const REDAOrderedDataType twoWords = {8, 4, REDAOrderedDataType_compareDoubleUInt, nullptr};
    const REDAOrderedDataType oneWord = {4, 4, REDAOrderedDataType_compareUInt, nullptr};
    const REDAOrderedDataType guid = {16, 4, REDAOrderedDataType_compareQuadUInt, nullptr};
    const REDAOrderedDataType fiveWords = {20, 4, REDAOrderedDataType_compareQuintUInt, nullptr};
    const REDAOrderedDataType filteredWrrKey = {(int32_t)sizeof(PRESPsServiceFilteredWrrKey), 4,
                                                PRESPsServiceFilteredWrrKey_compare, nullptr};
    const REDAOrderedDataType filteredTypeWriterKey = {(int32_t)sizeof(PRESPsServiceFilteredTypeWriterKey), 8,
                                                       PRESPsServiceFilteredTypeWriterKey_compare, nullptr};
    const int32_t kWord = (int32_t)sizeof(void *);
    const PsServiceTableRow rows[] = {
        {PRES_PS_SERVICE_TABLE_WRITER, twoWords, kPsEndpointReadOnlySize, (int32_t)sizeof(PRESPsWriter),
         (int32_t)alignof(PRESPsWriter), &self->dataWriterUserObject, psServiceHashWords<1>, &p->localWriters,
         PRESPsService_writerTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_READER, twoWords, kPsEndpointReadOnlySize, (int32_t)sizeof(PRESPsReader),
         (int32_t)alignof(PRESPsReader), &self->dataReaderUserObject, psServiceHashWords<1>, &p->localReaders,
         PRESPsService_readerTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_REMOTE_READER, guid, (int32_t)sizeof(PRESPsServiceRemoteReaderRO),
         (int32_t)sizeof(PRESPsServiceRemoteReaderRW), (int32_t)alignof(PRESPsServiceRemoteReaderRW), nullptr,
         psServiceHashWords<1>, &p->remoteReaders, PRESPsService_remoteReaderTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_REMOTE_WRITER, guid, (int32_t)sizeof(PRESPsServiceRemoteWriterRO),
         (int32_t)sizeof(PRESPsServiceRemoteWriterRW), (int32_t)alignof(PRESPsServiceRemoteWriterRW), nullptr,
         psServiceHashWords<1>, &p->remoteWriters, PRESPsService_remoteWriterTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_WRITER_MATCHING, fiveWords, (int32_t)sizeof(PRESPsServiceMatchRO),
         (int32_t)sizeof(PRESPsServiceMatchRW), (int32_t)alignof(PRESPsServiceMatchRW), nullptr, psServiceHashWords<4>,
         &p->matchingWriterReaderPairs, nullptr, self->tableEA},
        {PRES_PS_SERVICE_TABLE_READER_MATCHING, fiveWords, (int32_t)sizeof(PRESPsServiceMatchRO),
         (int32_t)sizeof(PRESPsServiceMatchRW), (int32_t)alignof(PRESPsServiceMatchRW), nullptr, psServiceHashWords<4>,
         &p->matchingReaderWriterPairs, nullptr, self->tableEA},
        {PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING, fiveWords, 0, kWord, 8, nullptr, psServiceHashWords<4>,
         &p->matchingWriterReaderPairs, PRESPsService_finalizePendingMatchRecord, self->tableEA},
        {PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING, fiveWords, 0, kWord, 8, nullptr, psServiceHashWords<4>,
         &p->matchingReaderWriterPairs, PRESPsService_finalizePendingMatchRecord, self->tableEA},
        {PRES_PS_SERVICE_TABLE_READER_GROUP, oneWord, 0, (int32_t)sizeof(PRESPsReaderGroup),
         (int32_t)alignof(PRESPsReaderGroup), &self->subscriberUserObject, nullptr, &p->localSubscribers,
         PRESPsService_readerGroupTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_WRITER_GROUP, oneWord, 0, (int32_t)sizeof(PRESPsWriterGroup),
         (int32_t)alignof(PRESPsWriterGroup), &self->publisherUserObject, nullptr, &p->localPublishers,
         PRESPsService_writerGroupTableRecordFinalize, self->tableEA},
        {PRES_PS_SERVICE_TABLE_SEMAPHORE, oneWord, 0, kWord, 8, nullptr, nullptr, nullptr, nullptr, self->blockingEA},
        {PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, filteredWrrKey,
         (int32_t)sizeof(PRESPsServiceFilteredWrrRO), (int32_t)sizeof(PRESPsServiceFilteredWrrRW), 8, nullptr,
         psServiceHashWords<2>, &p->remoteWriters, nullptr, self->tableEA},
        {PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, filteredTypeWriterKey,
         (int32_t)sizeof(PRESPsServiceFilteredTypeWriterRO), 0, 8, nullptr, psServiceHashWords<2>, &p->remoteWriters,
         nullptr, self->tableEA},
    };
    for (const PsServiceTableRow &row : rows) {
        const bool pending = row.table == PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING ||
                             row.table == PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING;
        if (pending && !secure) {
            continue;
        }
        const char *name = PRESPsService_g_tableNames[row.table];
        int32_t rwSize = 0;
        int32_t rwAlignment = 8;
        psServiceAreaWithUserObject(row, &rwSize, &rwAlignment);
        const REDAOrderedDataType ro = {row.roSize, 8, psServiceReadOnlyCompare(row.table), nullptr};
        const REDAOrderedDataType rw = {rwSize, rwAlignment, psServiceCompareNothing, nullptr};
        const REDAHashDefinition hash = {row.hash, row.settings != nullptr ? row.settings->hashBuckets : 1};
        const REDAFastBufferPoolGrowthProperty growth = row.settings != nullptr
                                                            ? psServiceGrowthOf(row.settings->allocation)
                                                            : REDAFastBufferPoolGrowthProperty{1, -1, -1};
        REDAWeakReference table = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!REDADatabase_createTable(self->database, &table, name, &row.key, row.roSize > 0 ? &ro : nullptr,
                                      rwSize > 0 ? &rw : nullptr,
                                      row.hash != nullptr && hash.bucketCount > 1 ? &hash : nullptr, row.area, nullptr,
                                      nullptr, row.finalize, self, &growth, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_TABLE_s, name);
            return QEL_FALSE;
        }
        if (!PRESPsService_createTableCursorsI(self, row.table, &table, worker)) {
            return QEL_FALSE;
        }
    }
    const PRESPsServiceAllocation &queries = self->remoteTopicQueries;
    if (!PRESPsService_createRemoteTopicQueryTable(self, self->tableEA, &queries, worker)) {
        return QEL_FALSE;
    }
    if (p->partitionCumulativeCharacters > 0 &&
        !PRESPsQosTable_createPartitionTable(self, p, self->database, self->tableEA, worker)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void *psServiceCreateSemaphore(void *, REDAWorker *)
{
    return QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
}

void psServiceDestroySemaphore(void *semaphore, void *, REDAWorker *)
{
    QELOsapiSemaphore_delete((QELOsapiSemaphore *)semaphore);
}

uint32_t psServiceInitialAutoObjectId(const PRESParticipant *participant)
{
    int32_t value = 0;
    if (participant == nullptr || !PRESPropertyQosPolicy_getLongValue(&participant->property.qos.property, &value,
                                                                      PS_SERVICE_AUTO_OBJECT_ID_PROPERTY)) {
        return kPsServiceAutoObjectIdMin;
    }
    const uint32_t id = (uint32_t)value;
    return value >= 0 && id >= kPsServiceAutoObjectIdMin && id <= kPsServiceAutoObjectIdMax ? id
                                                                                            : kPsServiceAutoObjectIdMin;
}

QELBool psServiceBuild(PRESPsService *self, const PRESPsServiceProperty *p, REDAWorker *worker)
{
    self->database = p->database;
    self->tableEA = p->tableEA;
    self->remoteEndpointEA = p->remoteEndpointEA;
    self->blockingEA = p->blockingEA;
    self->workerFactory = p->workerFactory;
    self->internalClock = p->internalClock;
    self->topicQueryAnnouncementHook = p->topicQueryAnnouncementHook;
    self->topicQueryDeleteHook = p->topicQueryDeleteHook;
    self->entityFinalizeListener = p->entityFinalizeListener;
    self->hookParameter = p->hookParameter;
    self->defaultPartitionMatchesAll = p->reservedFlag1;
    self->patternsExcludeDefaultPartition = p->reservedFlag2;
    for (QELNtpTime &time : self->minLeaseDurations) {
        time = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    }
    self->matchingInfinity = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    self->livelinessLossDetectionPeriod = p->livelinessLossDetectionPeriod;
    self->writerPropertyListMaxLength = p->writerPropertyListMaxLength;
    self->writerPropertyStringMaxLength = p->writerPropertyStringMaxLength;
    self->readerPropertyListMaxLength = p->readerPropertyListMaxLength;
    self->readerPropertyStringMaxLength = p->readerPropertyStringMaxLength;
    self->writerDataTagListMaxLength = p->writerDataTagListMaxLength;
    self->writerDataTagStringMaxLength = p->writerDataTagStringMaxLength;
    self->readerDataTagListMaxLength = p->readerDataTagListMaxLength;
    self->readerDataTagStringMaxLength = p->readerDataTagStringMaxLength;
    self->maxGatherDestinations = p->maxGatherDestinations;
    self->contentFilterPropertyMaxLength = p->contentFilterPropertyMaxLength;
    self->maxEndpointGroups = p->maxEndpointGroups;
    self->maxEndpointGroupCumulativeCharacters = p->maxEndpointGroupCumulativeCharacters;
    self->partitionCumulativeCharacters = p->partitionCumulativeCharacters;
    self->facade = PRESParticipant_getFacade(p->participant);

    if (!psServiceCreatePools(self, p)) {
        return QEL_FALSE;
    }
    psServiceKeepAllocation(&self->localWriters, p->localWriters);
    psServiceKeepAllocation(&self->localReaders, p->localReaders);
    psServiceKeepAllocation(&self->remoteWriters, p->remoteWriters);
    psServiceKeepAllocation(&self->remoteReaders, p->remoteReaders);
    psServiceKeepAllocation(&self->matchingReaderWriterPairs, p->matchingReaderWriterPairs);
    psServiceKeepAllocation(&self->matchingWriterReaderPairs, p->matchingWriterReaderPairs);
    psServiceKeepAllocation(&self->localPublishers, p->localPublishers);
    psServiceKeepAllocation(&self->localSubscribers, p->localSubscribers);
    psServiceKeepAllocation(&self->remoteTopicQueries, p->remoteTopicQueries);
    self->readConditions = p->readConditions;
    self->queryConditions = p->queryConditions;
    self->channelSeqMaxLength = p->channelSeqMaxLength;
    self->channelFilterExpressionMaxLength = p->channelFilterExpressionMaxLength;
    self->publisherUserObject = p->publisherUserObject;
    self->dataWriterUserObject = p->dataWriterUserObject;
    self->subscriberUserObject = p->subscriberUserObject;
    self->dataReaderUserObject = p->dataReaderUserObject;
    self->readConditionUserObject = p->readConditionUserObject;
    self->queryConditionUserObject = p->queryConditionUserObject;
    self->indexConditionUserObject = p->indexConditionUserObject;

    const QELBool secure = PRESParticipant_isSecurityEnabled(p->participant);
    if (!psServiceCreateTables(self, p, secure, worker)) {
        return QEL_FALSE;
    }
    self->semaphorePerWorker =
        REDAWorkerFactory_createObjectPerWorker(self->workerFactory, "psServiceSemaphore", psServiceCreateSemaphore,
                                                nullptr, psServiceDestroySemaphore, nullptr);
    if (self->semaphorePerWorker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_WORKER_OBJECT);
        return QEL_FALSE;
    }

    for (int32_t i = 0; i < PRES_PS_SERVICE_EVENT_LISTENER_COUNT; ++i) {
        self->eventListeners[i].service = self;
    }
    self->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_ENDPOINT_LISTENER].listener.onEvent =
        PRESPsService_onNotifyPsWriterEndPointListener;
    PRESPsService_installReaderListeners(self);
    PRESPsService_installTimerListeners(self);
    if (!PRESPsService_initializeWriterListeners(self)) {
        return QEL_FALSE;
    }
    PRESPsService_installTopicQueryListeners(self);
    self->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RESEND].listener.onEvent = PRESPsService_onWriterResendEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_SAMPLE_REMOVED].listener.onEvent = PRESPsService_onSampleRemovedListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_READER_ENDPOINT_LISTENER].listener.onEvent =
        PRESPsService_onNotifyPsReaderEndPointListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PARTICIPANT_LISTENER].listener.onEvent =
        PRESPsService_onNotifyPsParticipantListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PS_READERS].listener.onEvent =
        PRESPsService_onNotifyPsReadersListener;
    self->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT].listener.onEvent =
        PRESPsService_onLinkToRemoteEndpointEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT].listener.onEvent =
        PRESPsService_onLinkToLocalEndpointEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT].listener.onEvent =
        PRESPsService_onModifyRemoteEndpointInMatchingTableEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener.onEvent =
        PRESPsService_onModifyLocalEndpointInMatchingTableEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT].listener.onEvent =
        PRESPsService_onRemoveRemoteEndpointInMatchingTableEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS].listener.onEvent =
        PRESPsService_onRemoveMatchingRemoteEndpointsListener;
    self->serviceListener = p->serviceListener;
    self->serviceListenerMask = p->serviceListenerMask;
    self->builtinChannelListener = p->builtinChannelListener;
    if (p->statusListener != nullptr) {
        self->statusListener = *p->statusListener;
    }
    self->participant = p->participant;
    /* The engine's generator takes this record as its protection hook when the participant has security. */
    self->securityEncoder.base.encode = PRESPsService_dispatchSecurityOperation;
    self->securityEncoder.service = self;
    self->securityDecoder.base.decode = PRESPsService_forwardDecode;
    self->securityDecoder.service = self;
    if (secure) {
        PRESPsService_installSecurityDecoderI(self, QEL_TRUE);
        PRESPsService_installSecurityEncodersI(self, QEL_TRUE);
    }
    self->eventListeners[PRES_PS_SERVICE_EVENT_PROCESS_ENDPOINT_CRYPTO_TOKENS].listener.onEvent =
        PRESPsService_onProcessEndpointCryptoTokens;

    if (!PRESPsWriterHistoryPluginList_initialize(&self->writerHistoryPlugins)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "writer history plugin list initialization");
        return QEL_FALSE;
    }
    self->writerHistoryPluginsInitialized = 1;
    /*
     * The in-memory plug-in takes no settings; the database one, registered here when the participant's properties
     * ask for it, reads them as its initialization argument.
     */
    WriterHistoryOdbcPluginInitializeArg settings;
    PRESPsService_databaseHistorySettingsI(self, &settings);
    if (!PRESPsWriterHistoryPluginList_registerBuiltinPlugins(
            &self->writerHistoryPlugins, nullptr,
            p->participant != nullptr ? &p->participant->property.qos.property : nullptr, &settings)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "builtin writer history plugin registration");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

PRESPsService *PRESPsService_new(const PRESPsServiceProperty *property, REDAWorker *worker)
{
    if (property == nullptr || property->participant == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    PRESPsService *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, PRESPsService);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESPsService));
        return nullptr;
    }
    PRESPsService_registerParticipantEndpointServices();
    memset((void *)self, 0, sizeof(*self));
    self->initialAutoObjectId = psServiceInitialAutoObjectId(property->participant);
    for (int32_t i = 0; i < PRES_PS_SERVICE_OBJECT_ID_KIND_COUNT; ++i) {
        self->nextObjectId[i] = self->initialAutoObjectId;
        self->objectIdWrapped[i] = 0;
    }
    PRESPsService_fillOperationsI(self);
    if (property->partitionCumulativeCharacters > PRES_PS_SERVICE_NAME_BUFFER_SIZE) {
        /* The add's key buffer holds no more. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        PRESPsService_delete(self, worker);
        return nullptr;
    }
    if (!psServiceBuild(self, property, worker)) {
        PRESPsService_shutdown(self, nullptr, worker);
        PRESPsService_delete(self, worker);
        return nullptr;
    }
    return self;
}
