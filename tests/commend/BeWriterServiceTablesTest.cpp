#include "BeWriterServiceFixture.h"

namespace {

class BeWriterTablesTest : public BeWriterFixture {
protected:
    COMMENDBeWriterRW writerRecord()
    {
        COMMENDBeWriterRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer));
        REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return copy;
    }
};

} // namespace

TEST_F(BeWriterTablesTest, ServiceWithoutPropertyGathersSixteen)
{
    service = COMMENDBeWriterService_new(database, &facade, nullptr, tableArea, worker);
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(16, service->maxGatherDestinations);
    EXPECT_EQ(64, service->readerArrayLength);
    EXPECT_EQ(nullptr, service->base.firstLastSequenceNumberChanged);
    EXPECT_EQ(COMMENDBeWriterService_write, service->base.write);
    EXPECT_EQ(COMMENDBeWriterService_setMatchedSubscriptionStatisticsByLocator,
              service->base.setMatchedSubscriptionStatisticsByLocator);
}

TEST_F(BeWriterTablesTest, MissingArgumentsAreRefused)
{
    CommendLogCapture capture;
    EXPECT_EQ(nullptr, COMMENDBeWriterService_new(nullptr, &facade, nullptr, tableArea, worker));
    EXPECT_TRUE(capture.contains("!precondition\n"));
}

TEST_F(BeWriterTablesTest, WriterWithoutPropertyStartsEmpty)
{
    makeService();
    const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
    ASSERT_TRUE(COMMENDBeWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                    &statusListener, &key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, recordArea, worker));
    const COMMENDBeWriterRW record = writerRecord();
    EXPECT_EQ(0, record.lastSn.high);
    EXPECT_EQ(0u, record.lastSn.low);
    EXPECT_EQ(0u, record.lastVirtualSn.low);
    EXPECT_EQ(0x7FFFFFFF, record.livelinessPeriod.sec);
    EXPECT_EQ(0xFFFFFFFFu, record.livelinessPeriod.frac);
    EXPECT_EQ(0, record.transportPriority);
    EXPECT_EQ(0, groupCount());
}

TEST_F(BeWriterTablesTest, SecondWriterWithTheSameIdIsRefused)
{
    makeService();
    const REDASequenceNumber last = {0, 41};
    const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
    ASSERT_TRUE(COMMENDBeWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                    &statusListener, &key, &writerProperty, nullptr, &last, nullptr,
                                                    nullptr, nullptr, recordArea, worker));
    REDAWeakReference second = REDA_WEAK_REFERENCE_INITIALIZER;
    CommendLogCapture capture;
    EXPECT_FALSE(COMMENDBeWriterService_createWriter(&service->base, &second, kWriter, &sampleListener, nullptr,
                                                     &statusListener, &key, &writerProperty, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, recordArea, worker));
    EXPECT_TRUE(capture.contains("!precondition\n"));
    EXPECT_EQ(41u, writerRecord().lastSn.low);
}

TEST_F(BeWriterTablesTest, WritesRaiseTheLastSequenceNumbersAndPropertyUpdatesApply)
{
    makeService();
    makeWriter();
    ASSERT_TRUE(write(sample(5)));
    ASSERT_TRUE(write(sample(3)));
    EXPECT_EQ(5u, writerRecord().lastSn.low);
    EXPECT_EQ(5u, writerRecord().lastVirtualSn.low);
    COMMENDBeWriterServiceWriterProperty changed = writerProperty;
    changed.transportPriority = 7;
    changed.livelinessPeriod = {3, 0};
    ASSERT_TRUE(COMMENDBeWriterService_setWriterProperty(&service->base, &writer, &changed, worker));
    EXPECT_EQ(7, writerRecord().transportPriority);
    EXPECT_EQ(3, writerRecord().livelinessPeriod.sec);
}

TEST(BeWriterLog, CodesAreTheWritersOwnAndUnique)
{
    const uint32_t module[] = {
#define COMMEND_TEST_CODE(NAME, CODE, FORMAT) CODE,
        COMMEND_LOG_MESSAGES(COMMEND_TEST_CODE)};
    const uint32_t writer[] = {COMMEND_LOG_MESSAGES_BE_WRITER(COMMEND_TEST_CODE)};
#undef COMMEND_TEST_CODE
    for (size_t i = 0; i < sizeof(writer) / sizeof(writer[0]); ++i) {
        EXPECT_EQ(0x20b03u, writer[i] >> 8) << i;
        for (size_t j = i + 1; j < sizeof(writer) / sizeof(writer[0]); ++j) {
            EXPECT_NE(writer[i], writer[j]);
        }
        for (uint32_t code : module) {
            EXPECT_NE(code, writer[i]);
        }
    }
}

TEST_F(BeWriterTablesTest, AsynchronousWriterNeedsItsDispatcherAndFlowController)
{
    makeService();
    writerProperty.asynchronous = QEL_TRUE;
    CommendLogCapture capture;
    const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
    EXPECT_FALSE(COMMENDBeWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                     &statusListener, &key, &writerProperty, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, recordArea, worker));
    EXPECT_TRUE(capture.contains("!precondition\n"));
    writerProperty.asynchronous = QEL_FALSE;
    makeWriter(); /* nothing was left behind under the id */
}
