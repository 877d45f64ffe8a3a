#include <limits.h>

#include "cdr/Stream.h"
#include "dds/infrastructure/Cookie.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryPlugin.h"

namespace {

/* A reader filter that passes samples not below its threshold (the compiled filter's value). */
DDS_Boolean psThresholdFilter(void *, void *compiled, const void *sample, const void *)
{
    return *(const int32_t *)sample >= (int32_t)(intptr_t)compiled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

class PsWriterFilterTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        w = addWriter(0x102, true);
        w->qos.writer_resource_limits.reserved2 = 64;
        w->filterOptimization = 0;
        ASSERT_TRUE(PRESPsService_initializeWriterFilterState(w));
        REDAInlineList_init(&passed);
        w->filterStatus.passedReaders = &passed;
        PRESFilterSampleInfo_initialize(&info);
    }
    void TearDown() override
    {
        while (REDAInlineList_getFirst(&passed) != nullptr) {
            REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&passed));
        }
        releaseWriter(w);
        PsServiceMatchFixture::TearDown();
    }
    /* A filtered remote reader of the writer: its record, its match with a threshold filter, its filter index. */
    void addFilteredReader(uint32_t objectId, uint32_t index, int32_t threshold, int32_t keyOnlyWord = 0,
                           int32_t classWord = 0)
    {
        const MIGRtpsGuid guid = ownGuid(objectId);
        const REDAWeakReference readerRef = addRemoteReader(guid, true);
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &readerRef));
        PRESPsServiceRemoteReaderRW *rw =
            (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        rw->contentFilterProperty.filterExpression = expression;
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);

        policies.push_back(new PRESContentFilterPolicy());
        PRESContentFilterPolicy *policy = policies.back();
        policy->evaluate = psThresholdFilter;
        policy->compiledFilter = (void *)(intptr_t)threshold;
        policy->doFilter = 1;
        REDAWeakReference matchRef;
        ASSERT_NO_FATAL_FAILURE(addFilteringMatch(w, guid, readerRef, index, policy, &matchRef));
        matchRefs.push_back(matchRef);
        const int32_t words[2] = {keyOnlyWord, classWord};
        ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerRef, &matchRef, index, recordArea,
                                                          words, 1, worker));
    }
    /* As a write does it: inside the writer record's area. */
    QELBool filter(int32_t value, HUVA_WriterHistory_Instance *instance = nullptr)
    {
        EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, recordArea));
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        REDACursor *filtered =
            PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
        const QELBool ok = PRESPsService_filterRemoteReaders(readers, filtered, service, writerKey, DDS_BOOLEAN_FALSE,
                                                             &value, nullptr, &info, w, instance, worker);
        REDACursor_finish(filtered);
        REDACursor_finish(readers);
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea));
        return ok;
    }
    bool rejected(uint32_t index) const
    {
        const uint32_t word = index < 32 ? w->filterStatus.rejected : w->filterStatus.extension[index / 32].rejected;
        return (word & (1u << (index % 32))) != 0;
    }
    void clearPassed()
    {
        while (REDAInlineList_getFirst(&passed) != nullptr) {
            REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&passed));
        }
    }
    ~PsWriterFilterTest() override
    {
        for (PRESContentFilterPolicy *p : policies) {
            delete p;
        }
    }

    PRESPsWriter *w = nullptr;
    const uint32_t writerKey[2] = {0x08, 0x102};
    REDAInlineList passed;
    PRESFilterSampleInfo info;
    char expression[8] = "x > 1";
    std::vector<PRESContentFilterPolicy *> policies;
    std::vector<REDAWeakReference> matchRefs; /* of the filtered readers, in the order added */
};

TEST_F(PsWriterFilterTest, EachReaderFilterSetsItsOwnResultBit)
{
    addFilteredReader(0x207, 0, 10);
    addFilteredReader(0x307, 33, 20);
    addFilteredReader(0x407, (uint32_t)INT_MAX, 30);
    const uint32_t untouched = w->filterStatus.extension[1].rejected & ~(1u << 1);
    ASSERT_TRUE(filter(15));
    EXPECT_FALSE(rejected(0));
    EXPECT_TRUE(rejected(33));
    EXPECT_EQ(1, REDAInlineList_getSize(&passed));
    EXPECT_EQ(untouched, w->filterStatus.extension[1].rejected & ~(1u << 1)); /* INT_MAX changes no bit */
    clearPassed();
    ASSERT_TRUE(filter(25));
    EXPECT_FALSE(rejected(0));
    EXPECT_FALSE(rejected(33));
    EXPECT_EQ(2, REDAInlineList_getSize(&passed));
    clearPassed();
    ASSERT_TRUE(filter(5));
    EXPECT_TRUE(rejected(0));
    EXPECT_TRUE(rejected(33));
    EXPECT_EQ(0, REDAInlineList_getSize(&passed));
}

TEST_F(PsWriterFilterTest, WithFilterOptimizationEveryIndexStartsRejected)
{
    addFilteredReader(0x207, 0, 10);
    w->filterOptimization = 1;
    ASSERT_TRUE(filter(15));
    EXPECT_FALSE(rejected(0));
    EXPECT_TRUE(rejected(1)); /* nobody holds it: nothing passes it */
    EXPECT_TRUE(rejected(40));
    w->filterOptimization = 0;
    w->filterStatus.rejected = 0;
    ASSERT_TRUE(filter(15));
    EXPECT_FALSE(rejected(1));
}

TEST_F(PsWriterFilterTest, AnInstanceTakesTheWritersFilterEpoch)
{
    addFilteredReader(0x207, 0, 10);
    HUVA_WriterHistory_Instance instance;
    memset(&instance, 0, sizeof(instance));
    REDAInlineList_init(&instance.filteredReaders);
    instance.filterGeneration = 3;
    w->filterEpoch = 9;
    ASSERT_TRUE(filter(15, &instance));
    EXPECT_EQ(9, instance.filterGeneration);
    EXPECT_FALSE(rejected(0));
}

TEST(PsWriterFilterStream, TheEncapsulationHeaderSetsTheByteOrder)
{
    struct Case {
        uint16_t id;
        bool ok;
        bool little;
    };
    const Case cases[] = {{0, true, false},   {1, true, true},      {2, true, false},  {3, true, true},
                          {4, false, false},  {5, false, false},    {6, true, false},  {7, true, true},
                          {8, true, false},   {9, true, true},      {10, true, false}, {11, true, true},
                          {12, false, false}, {0x100, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        char bytes[8] = {(char)(c.id >> 8), (char)(c.id & 0xFF), 0, 3, 1, 2, 3, 4};
        QELCdrStream stream;
        memset(&stream, 0, sizeof(stream));
        stream.bufferStart = bytes;
        stream.currentPosition = bytes;
        stream.bufferLength = 8;
        stream.nativeEndianness = 1;
        ASSERT_EQ(c.ok, PRESPsService_openFilterStreamI(&stream) != 0);
        if (c.ok) {
            EXPECT_EQ(bytes + 4, stream.currentPosition);
            EXPECT_EQ(c.little ? 1 : 0, stream.streamEndianness);
            EXPECT_EQ(c.little ? 0 : 1, stream.byteSwap);
            EXPECT_EQ(3, stream.encapsulationOptions);
        } else {
            EXPECT_EQ(bytes, stream.currentPosition);
        }
    }
    char shortStream[3] = {0, 1, 0};
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    stream.bufferStart = shortStream;
    stream.currentPosition = shortStream;
    stream.bufferLength = 3;
    EXPECT_FALSE(PRESPsService_openFilterStreamI(&stream));
}

/* A history hands its stream over in the payload's order; the header before the payload is big-endian all the same. */
TEST(PsWriterFilterStream, TheHeaderIsReadTheSameWhateverOrderTheStreamWasIn)
{
    const struct {
        unsigned char bytes[4];
        bool little;
    } cases[] = {{{0x00, 0x01, 0x00, 0x03}, true}, {{0x00, 0x00, 0x00, 0x03}, false}, {{0x00, 0x07, 0x00, 0x03}, true}};
    for (const auto &c : cases) {
        for (int32_t before : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (int)c.bytes[1] << " read from a stream in order " << before);
            char bytes[8] = {(char)c.bytes[0], (char)c.bytes[1], (char)c.bytes[2], (char)c.bytes[3], 1, 2, 3, 4};
            QELCdrStream stream;
            memset(&stream, 0, sizeof(stream));
            stream.bufferStart = bytes;
            stream.currentPosition = bytes;
            stream.bufferLength = 8;
            stream.nativeEndianness = 1;
            stream.streamEndianness = before;
            ASSERT_TRUE(PRESPsService_openFilterStreamI(&stream));
            EXPECT_EQ(c.bytes[1], stream.encapsulationId);
            EXPECT_EQ(3, stream.encapsulationOptions);
            EXPECT_EQ(c.little ? 1 : 0, stream.streamEndianness);
        }
    }
}

TEST_F(PsWriterFilterTest, CachedReadersOfACurrentInstanceCountAsPassedWithoutEvaluation)
{
    PRESWriterHistoryDriver *driver = (PRESWriterHistoryDriver *)calloc(1, sizeof(PRESWriterHistoryDriver));
    driver->property.keyOnlyFilterOptimization = 1;
    driver->keyKind = PRES_TYPEPLUGIN_GET_KEY;
    driver->property.keyOnlyFilterNodeMax = -1;
    driver->property.keyOnlyFilterNodeIncrement = -1;
    ASSERT_TRUE(PRESWriterHistoryDriver_createFilteredReaderPool(driver));
    w->historyDriver = driver;
    addFilteredReader(0x207, 0, 10, 1); /* a key-only result: cached per instance */
    addFilteredReader(0x307, 1, 12);
    HUVA_WriterHistory_Instance instance;
    memset(&instance, 0, sizeof(instance));
    REDAInlineList_init(&instance.filteredReaders);
    instance.filterGeneration = -1;
    ASSERT_TRUE(filter(15, &instance));
    EXPECT_EQ(0, instance.filterGeneration);
    EXPECT_EQ(1, REDAInlineList_getSize(&instance.filteredReaders));
    EXPECT_FALSE(rejected(0));
    EXPECT_FALSE(rejected(1));
    clearPassed();
    /* The cached reader is not asked again: it passes though the value would fail its filter. */
    ASSERT_TRUE(filter(5, &instance));
    EXPECT_FALSE(rejected(0));
    EXPECT_TRUE(rejected(1));
    EXPECT_EQ(1, REDAInlineList_getSize(&passed));
    clearPassed();
    /* A new writer epoch makes every reader evaluate again. */
    w->filterEpoch = 1;
    ASSERT_TRUE(filter(5, &instance));
    EXPECT_TRUE(rejected(0));
    EXPECT_EQ(0, REDAInlineList_getSize(&instance.filteredReaders));
    EXPECT_EQ(1, instance.filterGeneration);
    PRESWriterHistoryDriver_removeAllFilteredReadersFromInstance(driver, &instance);
    w->historyDriver = nullptr;
    REDAFastBufferPool_delete(driver->filteredReaderNodePool);
    free(driver);
}

TEST_F(PsWriterFilterTest, TheWritesFilteringStepTakesTheApplicationSampleOrFailsWithoutAStream)
{
    addFilteredReader(0x207, 0, 10);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, recordArea));
    REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
    REDACursor *filtered =
        PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
    int32_t value = 3;
    EXPECT_EQ(PRES_PS_WRITER_FILTER_DONE,
              PRESPsWriter_filterWrittenSample(service, w, writerKey, readers, filtered, nullptr, nullptr, &value,
                                               QEL_TRUE, &info, worker));
    EXPECT_TRUE(rejected(0));
    {
        PsServiceLogCapture log;
        EXPECT_EQ(PRES_PS_WRITER_FILTER_FAILED,
                  PRESPsWriter_filterWrittenSample(service, w, writerKey, readers, filtered, nullptr, nullptr, &value,
                                                   QEL_FALSE, &info, worker));
        EXPECT_TRUE(log.contains("!get serialized sample stream for filter\n"));
    }
    REDACursor_finish(filtered);
    REDACursor_finish(readers);
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, recordArea));
}

} // namespace

namespace {

/*
 * A filter class that judges every reader it compiled at once: its evaluation names, by cookie, the matches whose
 * readers pass (the test chooses them), and counts the loans given back and the readers it is told are gone.
 */
struct PsClassWide {
    std::vector<REDAWeakReference> passing;
    DDS_Cookie_t cookies[4];
    DDS_CookieSeq sequence;
    int evaluated = 0;
    int returned = 0;
    std::vector<REDAWeakReference> gone;
};
PsClassWide g_psClassWide;

DDS_Long psWideAttach(void *, void **writerFilterData, const void *)
{
    *writerFilterData = &g_psClassWide;
    return 0;
}
DDS_Long psWideDetach(void *, void *)
{
    return 0;
}
DDS_CookieSeq *psWideEvaluate(void *, void *writerFilterData, const void *, const PRESFilterSampleInfo *, DDS_Boolean)
{
    PsClassWide *c = (PsClassWide *)writerFilterData;
    ++c->evaluated;
    DDS_CookieSeq_initialize(&c->sequence);
    for (size_t i = 0; i < c->passing.size(); ++i) {
        DDS_OctetSeq_initialize(&c->cookies[i].value);
        DDS_OctetSeq_loan_contiguous(&c->cookies[i].value, (DDS_Octet *)&c->passing[i],
                                     (DDS_Long)sizeof(REDAWeakReference), (DDS_Long)sizeof(REDAWeakReference));
    }
    DDS_CookieSeq_loan_contiguous(&c->sequence, c->cookies, (DDS_Long)c->passing.size(), 4);
    return &c->sequence;
}
DDS_Long psWideReturnLoan(void *, void *writerFilterData, DDS_CookieSeq *sequence)
{
    PsClassWide *c = (PsClassWide *)writerFilterData;
    EXPECT_EQ(&c->sequence, sequence);
    ++c->returned;
    for (size_t i = 0; i < c->passing.size(); ++i) {
        DDS_OctetSeq_unloan(&c->cookies[i].value);
    }
    DDS_CookieSeq_unloan(sequence);
    return 0;
}
DDS_Long psWideGone(void *, void *writerFilterData, DDS_Octet *cookie)
{
    REDAWeakReference reference;
    memcpy(&reference, cookie, sizeof(reference));
    ((PsClassWide *)writerFilterData)->gone.push_back(reference);
    return 0;
}

TEST_F(PsWriterFilterTest, AFilterClassPassesTheReadersItNamesAndLeavesItsOthersOut)
{
    g_psClassWide = PsClassWide();
    PRESContentFilterType type = {};
    type.operation3 = (void *)psWideEvaluate;
    type.operations7To10[0] = (void *)psWideGone;
    type.operations7To10[1] = (void *)psWideAttach;
    type.operations7To10[2] = (void *)psWideDetach;
    type.operations7To10[3] = (void *)psWideReturnLoan;
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "CLASSWIDE", &type, 0, worker));
    PRESPsServiceFilteredTypeWriterRO copy = {};
    ASSERT_TRUE(
        PRESPsService_assertFilteredTypeWriterRecord(service, &copy, nullptr, w, writerKey, "CLASSWIDE", worker));
    /* Both readers' filters were compiled by the class; their own policies would reject every value. */
    addFilteredReader(0x207, 0, 1000, 0, 1);
    addFilteredReader(0x307, 1, 1000, 0, 1);
    w->filterOptimization = 1;
    REDAWeakReference vanished = matchRefs[1];
    vanished.epoch += 7;
    const struct {
        const char *why;
        std::vector<REDAWeakReference> passing;
        bool rejected0, rejected1;
        int passed;
        size_t gone; /* cookies naming no match, which the class is told of */
    } cases[] = {
        {"the first only", {matchRefs[0]}, false, true, 1, 0},
        {"both", {matchRefs[0], matchRefs[1]}, false, false, 2, 0},
        {"none", {}, true, true, 0, 0},
        {"the second and a reader gone", {vanished, matchRefs[1]}, true, false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        g_psClassWide.passing = c.passing;
        g_psClassWide.gone.clear();
        const int evaluated = g_psClassWide.evaluated;
        const int returned = g_psClassWide.returned;
        clearPassed();
        ASSERT_TRUE(filter(15));
        EXPECT_EQ(evaluated + 1, g_psClassWide.evaluated) << "one evaluation for all its readers";
        EXPECT_EQ(returned + 1, g_psClassWide.returned) << "the loan goes back";
        EXPECT_EQ(c.rejected0, rejected(0));
        EXPECT_EQ(c.rejected1, rejected(1));
        EXPECT_EQ(c.passed, REDAInlineList_getSize(&passed));
        EXPECT_EQ(c.gone, g_psClassWide.gone.size());
    }
    PRESPsService_removeWriterFilteredTypeRecords(service, writerKey, worker);
}

} // namespace
