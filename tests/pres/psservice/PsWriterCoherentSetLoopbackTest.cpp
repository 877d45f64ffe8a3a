#include <algorithm>

#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryPlugin.h"

namespace {

/*
 * A reliable batching writer's coherent sets, begun on its history and ended by the end-of-set marker, reach a reader
 * of this participant over UDPv4 loopback whose subscriber asks for coherent access: a set's samples are taken only
 * once the set is complete, all together, whatever batches carried them, and as soon as the batch with its end arrives, whether
 * the end shares it with the set's last samples or comes alone; samples in no set between sets are taken in their
 * turn, and the end itself is never taken as a sample.
 */
class PsWriterCoherentSetLoopbackTest : public PsServiceLoopbackFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        reliable = true;
        keyed = GetParam();
        if (coherentReader) {
            subscriberPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 1, 0};
        }
        remoteWriterPresentation = {PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 1, 0};
        PsServiceLoopbackFixture::SetUp();
    }
    bool coherentReader = true;
    /* Batches of three samples, flushed when full or on request only. */
    static void batching(PRESPsWriterProperty &w)
    {
        keepAllWithOpenWindow(w);
        batchesOfThree(w);
    }
    bool endSet(PRESPsWriter *writer) { return writeBatched(writer, 0, 0, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET); }
    /* What the reader took so far, in the order of the values: without ordered access instances may come in any. */
    static std::vector<int32_t> sorted(std::vector<int32_t> values)
    {
        std::sort(values.begin(), values.end());
        return values;
    }
    bool flush(PRESPsWriter *writer)
    {
        int32_t reason = 0;
        const bool ok = PRESPsWriter_flushBatchInternal(endpointOf(writer), &reason, QEL_FALSE, worker) != 0;
        EXPECT_TRUE(ok) << std::hex << reason;
        return ok;
    }
};

TEST_P(PsWriterCoherentSetLoopbackTest, ASetIsTakenWholeOnceItsEndArrives)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(0, reader->presentation.coherent_access);
    std::vector<int32_t> taken;
    /* A set of five over two keys: its first batch leaves full before the set ends. */
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver));
    for (int32_t value = 1; value <= 3; ++value) {
        ASSERT_TRUE(writeBatched(writer, value % 2, value));
    }
    pumpAndTakeInto(taken);
    EXPECT_EQ(std::vector<int32_t>{}, sorted(taken)) << "the set is still open";
    ASSERT_TRUE(writeBatched(writer, 0, 4));
    ASSERT_TRUE(writeBatched(writer, 1, 5));
    ASSERT_TRUE(endSet(writer));
    ASSERT_TRUE(flush(writer));
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), sorted(taken))
        << "the end came in the batch of the set's last samples";
    /* A sample in no set, then a set of one. */
    ASSERT_TRUE(writeBatched(writer, 2, 6));
    ASSERT_TRUE(flush(writer));
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver));
    ASSERT_TRUE(writeBatched(writer, 3, 7));
    ASSERT_TRUE(flush(writer));
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), sorted(taken)) << "the second set is still open";
    ASSERT_TRUE(endSet(writer));
    ASSERT_TRUE(flush(writer));
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), sorted(taken)) << "the end came in a batch of its own";
}

/* A reader deleted while it holds back a set still open gives the samples of that set back to the type. */
TEST_P(PsWriterCoherentSetLoopbackTest, AReaderDeletedWhileItHoldsAnOpenSetGivesItsSamplesBack)
{
    const int before = PsLoopbackSampleType::outstanding();
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver));
    for (int32_t value = 1; value <= 5; ++value) {
        ASSERT_TRUE(writeBatched(writer, value % 2, value));
    }
    ASSERT_TRUE(flush(writer));
    std::vector<int32_t> taken;
    pumpAndTakeInto(taken);
    EXPECT_EQ(std::vector<int32_t>{}, taken) << "the set is still open";
    EXPECT_EQ(before + 5, PsLoopbackSampleType::outstanding()) << "the set's samples are held";
    reader->endpointEntity.state = 0;
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
    reader = nullptr;
    EXPECT_EQ(before, PsLoopbackSampleType::outstanding());
}

/* A reader that asks for no coherent access takes a set's samples as they come, and never the set's end. */
class PsWriterCoherentSetPlainReaderTest : public PsWriterCoherentSetLoopbackTest {
protected:
    void SetUp() override
    {
        coherentReader = false;
        PsWriterCoherentSetLoopbackTest::SetUp();
    }
};

TEST_P(PsWriterCoherentSetPlainReaderTest, EverySampleOfASetIsTakenAsItComesAndTheEndNever)
{
    PRESPsWriter *writer = nullptr;
    enableEachOther(&writer, reliable, batching);
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(0, reader->presentation.coherent_access);
    std::vector<int32_t> taken;
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver));
    for (int32_t value = 1; value <= 3; ++value) {
        ASSERT_TRUE(writeBatched(writer, value % 2, value));
    }
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), sorted(taken));
    ASSERT_TRUE(writeBatched(writer, 0, 4));
    ASSERT_TRUE(endSet(writer));
    ASSERT_TRUE(flush(writer));
    ASSERT_TRUE(PRESWriterHistoryDriver_beginCoherentChanges(writer->historyDriver));
    ASSERT_TRUE(writeBatched(writer, 1, 5));
    ASSERT_TRUE(flush(writer));
    ASSERT_TRUE(endSet(writer));
    ASSERT_TRUE(flush(writer));
    pumpAndTakeInto(taken);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), sorted(taken)) << "an end, with samples or alone, is no sample";
}

INSTANTIATE_TEST_SUITE_P(Keys, PsWriterCoherentSetPlainReaderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Keyless"; });

INSTANTIATE_TEST_SUITE_P(Keys, PsWriterCoherentSetLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Keyed" : "Keyless"; });

} // namespace
