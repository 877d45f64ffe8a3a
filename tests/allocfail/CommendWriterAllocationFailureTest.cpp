#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commend/SrWriterReaderFixture.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The reliable writer when the heap runs out: its service, a writer and a
 * matched reader are made whole or not at all, and a writer that could not
 * match a reader, write or answer an ACKNACK goes on serving the readers it
 * has.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

class CommendWriterAllocationFailure : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
    }
    int32_t readerCount()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->remoteReaderCursor[3], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int32_t n = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return n;
    }
    bool removeReader()
    {
        const uint32_t guid[4] = {1, 2, 3, kReader};
        return COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker) != 0;
    }
    bool removeWriter() { return COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, worker) != 0; }
    /* The matched reader gets sample `value`, written now, in a DATA. */
    void expectDataReachesTheReader(int64_t value, uint64_t k)
    {
        writerMessages();
        addToHistory(value);
        EXPECT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[value]->sample, 0, nullptr, nullptr, worker))
            << "k " << k;
        bool sent = false;
        for (const WriterMessage &message : writerMessages()) {
            for (const std::string &text : describe(message)) {
                sent = sent || text.rfind("DATA " + std::to_string(value), 0) == 0;
            }
        }
        EXPECT_TRUE(sent) << "k " << k;
    }
    /* A new service and writer: the tables and pools of an earlier attempt keep what they grew. */
    void freshWriter()
    {
        clearHistory();
        deleteWriterService();
        COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
        writerService =
            COMMENDSrWriterService_new(writerDatabase, &writerFacade, &property, writerSender.tableArea(), worker);
        ASSERT_NE(nullptr, writerService);
        ASSERT_TRUE(createWriter(1, 0));
    }
    QuietLog quiet;
};

TEST_F(CommendWriterAllocationFailure, AServiceIsMadeWholeOrNotAtAll)
{
    deleteWriterService();
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                writerService = COMMENDSrWriterService_new(writerDatabase, &writerFacade, &property,
                                                           writerSender.tableArea(), worker);
                fired = scope.end();
            }
            REDADatabase_cleanup(writerDatabase, nullptr, worker);
            if (writerService == nullptr) {
                writerService = COMMENDSrWriterService_new(writerDatabase, &writerFacade, &property,
                                                           writerSender.tableArea(), worker);
            }
            EXPECT_NE(nullptr, writerService) << "k " << k;
            if (writerService != nullptr) {
                EXPECT_TRUE(createWriter(1, 0)) << "k " << k;
                EXPECT_TRUE(matchReader()) << "k " << k;
                expectDataReachesTheReader(1, k);
                EXPECT_TRUE(removeReader()) << "k " << k;
                EXPECT_TRUE(removeWriter()) << "k " << k;
                clearHistory();
            }
            deleteWriterService();
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
    COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
    writerService =
        COMMENDSrWriterService_new(writerDatabase, &writerFacade, &property, writerSender.tableArea(), worker);
    ASSERT_NE(nullptr, writerService);
}

TEST_F(CommendWriterAllocationFailure, AWriterIsMadeWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            bool made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = createWriter(1, 0);
                fired = scope.end();
            }
            if (!made) {
                EXPECT_TRUE(createWriter(1, 0)) << "k " << k;
            }
            EXPECT_TRUE(matchReader()) << "k " << k;
            expectDataReachesTheReader(1, k);
            EXPECT_TRUE(removeReader()) << "k " << k;
            EXPECT_TRUE(removeWriter()) << "k " << k;
            clearHistory();
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

TEST_F(CommendWriterAllocationFailure, ARemoteReaderIsMatchedWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            freshWriter();
            bool matched;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                matched = matchReader();
                fired = scope.end();
            }
            if (!matched) {
                /* Nothing of the refused reader is left or counted by the writer. */
                EXPECT_EQ(0, readerCount()) << "k " << k;
                EXPECT_EQ(0, writerArea().activeRemoteReaderCount) << "k " << k;
                EXPECT_TRUE(matchReader()) << "k " << k;
            }
            EXPECT_EQ(1, readerCount()) << "k " << k;
            EXPECT_EQ(1, writerArea().activeRemoteReaderCount) << "k " << k;
            expectDataReachesTheReader(1, k);
            EXPECT_TRUE(removeReader()) << "k " << k;
            EXPECT_EQ(0, readerCount()) << "k " << k;
            EXPECT_EQ(0, writerArea().activeRemoteReaderCount) << "k " << k;
            EXPECT_TRUE(removeWriter()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

TEST_F(CommendWriterAllocationFailure, AWriteOrAnAckNackThatMeetsAFailureLeavesTheWriterServing)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            freshWriter();
            EXPECT_TRUE(matchReader());
            int64_t next = 1;
            const int64_t value = next++;
            addToHistory(value);
            writerMessages();
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[value]->sample, 0, nullptr, nullptr, worker);
                /* The reader asks for it again. */
                ackNack(value, 1, {value}, (int32_t)value);
                fired = scope.end();
            }
            writerMessages();
            /* Acknowledged, the sample is done with; the writer goes on with the next. */
            ackNack(value + 1, 0, {}, (int32_t)value + 1000);
            expectDataReachesTheReader(next++, k);
            ackNack(next, 0, {}, (int32_t)value + 2000);
            EXPECT_TRUE(removeReader()) << "k " << k;
            EXPECT_TRUE(removeWriter()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

} // namespace
