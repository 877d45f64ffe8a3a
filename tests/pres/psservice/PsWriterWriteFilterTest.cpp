#include <string.h>

#include <vector>

#include "cdr/Stream.h"
#include "commend/BeWriterService.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterFixture.h"

namespace {

/* A reader filter that passes samples whose value is not below its threshold (the compiled filter's value). */
DDS_Boolean psWfThreshold(void *, void *compiled, const void *sample, const void *)
{
    return ((const TestSample *)sample)->value >= (int32_t)(intptr_t)compiled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* What the best-effort protocol writer was handed with each sample: whether a filter result came, and its bits. */
struct PsWfSend {
    bool filtered;
    uint32_t rejected;
};
std::vector<PsWfSend> &psWfSends()
{
    static std::vector<PsWfSend> sends;
    return sends;
}
QELBool psWfWrite(COMMENDWriterService *, REDASequenceNumber *snOut, const REDAWeakReference *,
                  const REDASequenceNumber *, const REDASequenceNumber *, MIGGeneratorSample *, int32_t, void *,
                  const void *filterResult, REDAWorker *)
{
    const COMMENDBeWriterFilterResult *result = (const COMMENDBeWriterFilterResult *)filterResult;
    psWfSends().push_back({result != nullptr, result != nullptr ? result->rejectedMask : 0u});
    snOut->high = 0;
    snOut->low = 0;
    return QEL_TRUE;
}

void psWfFilterLimits(PRESPsWriterProperty &w)
{
    w.qos.writer_resource_limits.reserved2 = 32;
    w.qos.writer_resource_limits.max_remote_reader_filters = -1;
}

/*
 * A best-effort writer the service made and enabled, with remote readers whose content filters the writer
 * evaluates, put in the tables as matching leaves them; the samples are written through the write path.
 */
class PsWriterWriteFilterTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writer = enabledWriter(0x102, false, psWfFilterLimits);
        ASSERT_NE(nullptr, writer);
        ASSERT_NE(0, writer->write.filterOptimization);
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer->endpointEntity.self));
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        writerKey[0] = key[0];
        writerKey[1] = key[1];
        writerArea = REDACursor_getRecordExclusiveArea(cursor);
        REDACursor_finish(cursor);
        bew = service->bew;
        ASSERT_NE(nullptr, bew);
        originalWrite = bew->write;
        bew->write = psWfWrite;
        psWfSends().clear();
    }
    void TearDown() override
    {
        if (bew != nullptr) {
            bew->write = originalWrite;
        }
        if (writer != nullptr) {
            PRESPsService_remoteAllFilteredwrrRecord(service, writerKey, worker);
            REDACursor *matches = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
            EXPECT_TRUE(REDACursor_lockTable(matches, nullptr));
            for (const PRESPsServiceMatchKey &key : matchKeys) {
                QELBool already = QEL_FALSE;
                EXPECT_TRUE(REDACursor_gotoKeyEqual(matches, nullptr, &key));
                EXPECT_TRUE(REDACursor_removeRecord(matches, nullptr, &already));
            }
            REDACursor_finish(matches);
        }
        PsWriterFixture::TearDown();
    }
    /* A remote reader with a content filter, its match with the writer and the writer's filter record of it. */
    void addFilteredReader(uint32_t objectId, uint32_t index, int32_t threshold)
    {
        const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_lockTable(readers, nullptr));
        PRESPsServiceRemoteReaderRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.topicType = topic->topicType;
        QELBool existed = QEL_FALSE;
        REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_assertAndModifyReadWriteArea(
            readers, nullptr, &existed, &readerRef, &guid, &ro, remoteEndpointArea);
        ASSERT_NE(nullptr, rw);
        rw->asserted = 1;
        rw->contentFilterProperty.filterExpression = expression;
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);

        policies.emplace_back();
        PRESContentFilterPolicy &policy = policies.back();
        policy.evaluate = psWfThreshold;
        policy.compiledFilter = (void *)(intptr_t)threshold;
        policy.doFilter = 1;
        REDACursor *matches = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
        ASSERT_TRUE(REDACursor_lockTable(matches, nullptr));
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &guid, sizeof(key.remoteGuid));
        key.localObjectId = writer->endpointEntity.guid.objectId;
        const PRESPsServiceMatchRO matchRO = {writer->endpointEntity.self, readerRef, 0};
        REDAWeakReference matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            matches, nullptr, nullptr, &matchRef, &key, &matchRO, writerArea);
        ASSERT_NE(nullptr, match);
        match->filterIndex = index;
        match->filterRecord = &policy;
        REDACursor_finishReadWriteArea(matches);
        REDACursor_finish(matches);
        matchKeys.push_back(key);
        const int32_t words[2] = {0, 0};
        ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerRef, &matchRef, index, writerArea,
                                                          words, 0, worker));
    }

    PRESPsWriter *writer = nullptr;
    uint32_t writerKey[2] = {0, 0};
    REDAExclusiveArea *writerArea = nullptr;
    COMMENDWriterService *bew = nullptr;
    COMMENDWriterServiceWriteFcn originalWrite = nullptr;
    char expression[8] = "x > 1";
    std::vector<PRESContentFilterPolicy> policies = std::vector<PRESContentFilterPolicy>();
    std::vector<PRESPsServiceMatchKey> matchKeys;
};

TEST_F(PsWriterWriteFilterTest, AReaderWhoseFilterRejectsTheSampleIsSkippedAndOneItPassesGetsIt)
{
    policies.reserve(2); /* the matches point into it */
    addFilteredReader(0x207, 0, 10);
    addFilteredReader(0x307, 1, 100);
    struct Case {
        int32_t value;
        uint32_t rejected; /* bits of indexes 0 and 1 */
    };
    const Case cases[] = {{50, 0x2u}, {150, 0x0u}, {5, 0x3u}, {150, 0x0u}};
    /* The filter optimization only changes where the evaluation starts from, not whether the write filters. */
    for (int32_t optimization : {1, 0}) {
        writer->write.filterOptimization = optimization;
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "optimization " << optimization << ", value " << c.value);
            psWfSends().clear();
            ASSERT_TRUE(write(writer, 1, c.value));
            ASSERT_EQ(1u, psWfSends().size());
            EXPECT_TRUE(psWfSends()[0].filtered);
            EXPECT_EQ(c.rejected, psWfSends()[0].rejected & 0x3u);
        }
    }
}

TEST_F(PsWriterWriteFilterTest, AWriterWithoutFilteredReadersFiltersNobodyOut)
{
    ASSERT_TRUE(write(writer, 1, 5));
    ASSERT_EQ(1u, psWfSends().size());
    EXPECT_EQ(0u, psWfSends()[0].rejected);
}

} // namespace

namespace {

/* The threshold filter on the serialized sample: {key, value} follow the encapsulation header in the stream's order. */
DDS_Boolean psWfThresholdSerialized(void *, void *compiled, const void *stream, const void *)
{
    QELCdrStream copy = *(const QELCdrStream *)stream;
    int32_t key = 0;
    int32_t value = 0;
    if (!QELCdrStream_deserializeLong(&copy, &key) || !QELCdrStream_deserializeLong(&copy, &value)) {
        ADD_FAILURE() << "the stream does not hold the sample";
        return DDS_BOOLEAN_FALSE;
    }
    return value >= (int32_t)(intptr_t)compiled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/*
 * A history that keeps only the serialized sample for its filters: the writer filters the serialized form, whose
 * encapsulation header (big-endian on the wire whatever the payload's order) sets the order the filters read.
 */
TEST_F(PsWriterWriteFilterTest, AFilterOnTheSerializedSampleJudgesEachReaderAsOnTheApplicationSample)
{
    policies.reserve(2);
    addFilteredReader(0x207, 0, 10);
    addFilteredReader(0x307, 1, 100);
    for (PRESContentFilterPolicy &policy : policies) {
        policy.evaluate = nullptr;
        policy.evaluateOnSerialized = psWfThresholdSerialized;
        policy.filterFlag = 1;
    }
    writer->historyDriver->filterOnSerializedOnly = 1;
    ASSERT_TRUE(PRESWriterHistoryDriver_mustFilterSerialized(writer->historyDriver));
    const struct {
        int32_t value;
        uint32_t rejected; /* bits of indexes 0 and 1 */
    } cases[] = {{50, 0x2u}, {150, 0x0u}, {5, 0x3u}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        psWfSends().clear();
        PsServiceLogCapture log;
        ASSERT_TRUE(write(writer, 1, c.value));
        EXPECT_FALSE(log.contains("!deserialize")) << log.output();
        ASSERT_EQ(1u, psWfSends().size());
        EXPECT_TRUE(psWfSends()[0].filtered);
        EXPECT_EQ(c.rejected, psWfSends()[0].rejected & 0x3u);
    }
}

} // namespace
