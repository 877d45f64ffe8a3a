#include <string.h>

#include <functional>

#include "osapi/Heap.h"
#include "pres/common/Sequence.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/psservice/PsServiceLocatorFilter.h"
#include "pres/psservice/PsServiceRemote.h"

namespace {

class PsServiceRemoteTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        ASSERT_NE(nullptr, create());
    }
    void *take(int32_t pool) { return REDAFastBufferPool_getBuffer(service->pools[pool], -1); }
};

TEST_F(PsServiceRemoteTest, WriterCompareOrdersEveryDescribedFieldAndSkipsTheOthers)
{
    PRESPsServiceRemoteWriterRO base;
    memset(&base, 0, sizeof(base));
    const std::function<void(PRESPsServiceRemoteWriterRO &)> compared[] = {
        [](PRESPsServiceRemoteWriterRO &a) { a.topicType.slot = 3; },
        [](PRESPsServiceRemoteWriterRO &a) { a.reliable = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.maxBlockingTime.frac = 0x80000000u; },
        [](PRESPsServiceRemoteWriterRO &a) { a.sendQueueSize = 5; },
        [](PRESPsServiceRemoteWriterRO &a) { a.liveliness.assertions_per_lease_duration = 2; },
        [](PRESPsServiceRemoteWriterRO &a) { a.durability.direct_communication = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.durabilityService.resource_limits.max_instances = 9; },
        [](PRESPsServiceRemoteWriterRO &a) { a.presentation.ordered_access = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.destinationOrder.source_timestamp_tolerance.sec = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.serviceKind = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.groupVirtualGuid[3] = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.productVersion.revision = 0x80; },
        [](PRESPsServiceRemoteWriterRO &a) { a.furtherWords[1] = 1; },
        [](PRESPsServiceRemoteWriterRO &a) { a.securityInfo.endpointAttributes = 0x80000001u; },
        [](PRESPsServiceRemoteWriterRO &a) { a.securityInfo.pluginEndpointAttributes = 0x80000000u; },
    };
    for (size_t i = 0; i < sizeof(compared) / sizeof(compared[0]); ++i) {
        PRESPsServiceRemoteWriterRO changed = base;
        compared[i](changed);
        EXPECT_GT(PRESPsServiceRemoteWriterRO_compare(&changed, &base), 0) << "field " << i;
        EXPECT_LT(PRESPsServiceRemoteWriterRO_compare(&base, &changed), 0) << "field " << i;
    }
    /* Masks without their valid bit, the attribute flags and the representation never decide. */
    const std::function<void(PRESPsServiceRemoteWriterRO &)> ignored[] = {
        [](PRESPsServiceRemoteWriterRO &a) { a.securityInfo.endpointAttributes = 0x7u; },
        [](PRESPsServiceRemoteWriterRO &a) { a.securityInfo.pluginEndpointAttributes = 0x7u; },
        [](PRESPsServiceRemoteWriterRO &a) { a.securityAttributeFlags = 0x80000000u; },
        [](PRESPsServiceRemoteWriterRO &a) { a.dataRepresentation.length = 1; },
    };
    for (size_t i = 0; i < sizeof(ignored) / sizeof(ignored[0]); ++i) {
        PRESPsServiceRemoteWriterRO changed = base;
        ignored[i](changed);
        EXPECT_EQ(0, PRESPsServiceRemoteWriterRO_compare(&changed, &base)) << "ignored " << i;
    }
    /* The first difference decides, whatever follows. */
    PRESPsServiceRemoteWriterRO first = base;
    first.reliable = -1;
    first.furtherWords[0] = 7;
    EXPECT_LT(PRESPsServiceRemoteWriterRO_compare(&first, &base), 0);
}

TEST_F(PsServiceRemoteTest, ReaderCompareTakesTypeConsistencyFlagsInOrder)
{
    PRESPsServiceRemoteReaderRO base;
    memset(&base, 0, sizeof(base));
    const std::function<void(PRESPsServiceRemoteReaderRO &)> compared[] = {
        [](PRESPsServiceRemoteReaderRO &a) { a.receiveQueueSize = 1; },
        [](PRESPsServiceRemoteReaderRO &a) { a.ownershipKind = 1; },
        [](PRESPsServiceRemoteReaderRO &a) { a.virtualGuid[0] = 1; },
        [](PRESPsServiceRemoteReaderRO &a) { a.typeConsistency.kind = 1; },
        [](PRESPsServiceRemoteReaderRO &a) { a.typeConsistency.ignore_enum_literal_names = 1; },
    };
    for (size_t i = 0; i < sizeof(compared) / sizeof(compared[0]); ++i) {
        PRESPsServiceRemoteReaderRO changed = base;
        compared[i](changed);
        EXPECT_GT(PRESPsServiceRemoteReaderRO_compare(&changed, &base), 0) << "field " << i;
    }
    PRESPsServiceRemoteReaderRO inlineQos = base;
    inlineQos.expectsInlineQos = 1;
    EXPECT_EQ(0, PRESPsServiceRemoteReaderRO_compare(&inlineQos, &base));
    /* An earlier flag outweighs a later one. */
    PRESPsServiceRemoteReaderRO early = base;
    PRESPsServiceRemoteReaderRO late = base;
    early.typeConsistency.ignore_sequence_bounds = 1;
    late.typeConsistency.ignore_enum_literal_names = 1;
    EXPECT_GT(PRESPsServiceRemoteReaderRO_compare(&early, &late), 0);
}

TEST_F(PsServiceRemoteTest, RemovingARemoteWriterGivesEveryBufferBackAndFreesOnlyHeapArrays)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
    ASSERT_NE(nullptr, cursor);
    const uint32_t key[4] = {1, 2, 3, 0x102};
    PRESPsServiceRemoteWriterRO ro;
    memset(&ro, 0, sizeof(ro));
    char *name = (char *)take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME);
    ro.publicationName.name = name;
    ASSERT_TRUE(PRESPropertyQosPolicy_initializeFromPool(property.writerDataTagListMaxLength,
                                                         property.writerDataTagStringMaxLength, &ro.dataTags,
                                                         service->pools[PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG]));
    void *tags = ro.dataTags.entries;
    PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, nullptr, nullptr, key, &ro, tableArea);
    ASSERT_NE(nullptr, rw);
    void *userData = take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA);
    rw->userData.buffer = (unsigned char *)userData;
    void *topicData = take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA);
    rw->topicData.buffer = (unsigned char *)topicData;
    REDAFastBufferPool *filterPool = service->pools[PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY];
    void *filters = PRESLocatorFilterQosPolicy_initializeFromPool(&rw->locatorFilters, filterPool, 2);
    ASSERT_NE(nullptr, filters);
    rw->sequenceNumbers = &rw->inlineSequenceNumbers[0];
    ASSERT_NE(nullptr, QELOsapiHeap_allocateArray(&rw->secondSequenceNumbers, 3, REDASequenceNumber));
    REDACursor_finishReadWriteArea(cursor);
    ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
    REDACursor_finish(cursor);
    /* A removed record is finalized by the database's clean-up, once no cursor can still be on it. */
    ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
    /* The pools hand the last buffer returned out first: each came back. */
    EXPECT_EQ((void *)name, take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME));
    EXPECT_EQ(tags, take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG));
    EXPECT_EQ(userData, take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA));
    EXPECT_EQ(topicData, take(PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA));
    EXPECT_EQ(filters, REDAFastBufferPool_getBuffer(filterPool, -1));
    REDAFastBufferPool_returnBuffer(filterPool, filters);
    REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME], name);
    REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG], tags);
    REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA], userData);
    REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA], topicData);
}

TEST_F(PsServiceRemoteTest, ShutdownFinalizesARemoteReaderLeftInItsTable)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    ASSERT_NE(nullptr, cursor);
    const uint32_t key[4] = {1, 2, 3, 0x107};
    PRESPsServiceRemoteReaderRO ro;
    memset(&ro, 0, sizeof(ro));
    ro.subscriptionName.role_name = (char *)take(PRES_PS_SERVICE_POOL_REMOTE_READER_SUBSCRIPTION_NAME);
    PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, nullptr, nullptr, key, &ro, tableArea);
    ASSERT_NE(nullptr, rw);
    rw->contentFilterProperty.buffer = (char *)take(PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY);
    void *filterProperty = rw->contentFilterProperty.buffer;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    REDAFastBufferPool *pool = service->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY];
    ASSERT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
    EXPECT_EQ(filterProperty, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, filterProperty);
    PRESPsService_delete(service, worker);
    service = nullptr;
}

TEST_F(PsServiceRemoteTest, MatchDescriptionsOrderByLocalThenRemoteThenSession)
{
    PRESPsServiceMatchRO base;
    memset(&base, 0, sizeof(base));
    PRESPsServiceMatchRO local = base;
    local.localEndpoint.slot = 1;
    PRESPsServiceMatchRO remote = base;
    remote.remoteEndpoint.slot = 5;
    PRESPsServiceMatchRO session = base;
    session.topicQuerySession = 1;
    EXPECT_GT(PRESPsServiceMatchRO_compare(&local, &remote), 0);
    EXPECT_GT(PRESPsServiceMatchRO_compare(&remote, &session), 0);
    EXPECT_GT(PRESPsServiceMatchRO_compare(&session, &base), 0);
    EXPECT_EQ(0, PRESPsServiceMatchRO_compare(&session, &session));
    session.topicQuerySession = -1;
    EXPECT_LT(PRESPsServiceMatchRO_compare(&session, &base), 0);
}

TEST_F(PsServiceRemoteTest, LocatorFiltersLayTheirNameAreaFiltersAndExpressionsInOneBuffer)
{
    REDAFastBufferPool *pool = service->pools[PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY];
    PRESLocatorFilterQosPolicy policy;
    memset(&policy, 0xA5, sizeof(policy));
    char *buffer = (char *)PRESLocatorFilterQosPolicy_initializeFromPool(&policy, pool, 2);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ((void *)(buffer + 256), (void *)policy.filters);
    EXPECT_EQ(2, policy.maximum);
    EXPECT_EQ(0, policy.count);
    EXPECT_EQ((void *)(policy.filters + 2), (void *)policy.stringArea);
    EXPECT_EQ(REDAFastBufferPool_getBufferSize(pool),
              256 + 2 * (int32_t)sizeof(PRESLocatorFilterQosPolicyEntry) + policy.stringCapacity);
    /* Every channel's filter keeps room for an expression of the longest allowed length. */
    EXPECT_GE(policy.stringCapacity, 2 * (property.channelFilterExpressionMaxLength + 1));
    PRESLocatorFilterQosPolicy_returnBuffer(&policy, pool);
    EXPECT_EQ(nullptr, policy.filters);
    EXPECT_EQ(0, policy.maximum);
    EXPECT_EQ((void *)buffer, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, buffer);

    REDAFastBufferPool *items = service->pools[PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_POLICY];
    PRESSequenceLocatorFilterPolicy sequence = {9, 9, nullptr};
    ASSERT_TRUE(PRESSequenceLocatorFilterPolicy_initializeFromPool(&sequence, items, 2));
    /* One item per channel must hold the filter record this platform keeps there. */
    EXPECT_GE(REDAFastBufferPool_getBufferSize(items), 2 * (int32_t)sizeof(PRESLocatorFilter));
    EXPECT_EQ(2, sequence.maximum);
    EXPECT_EQ(0, sequence.length);
    void *itemBuffer = sequence.buffer;
    PRESSequenceLocatorFilterPolicy_returnBuffer(&sequence, items);
    EXPECT_EQ(nullptr, sequence.buffer);
    EXPECT_EQ(itemBuffer, REDAFastBufferPool_getBuffer(items, -1));
    REDAFastBufferPool_returnBuffer(items, itemBuffer);
}

} // namespace
