#include <gtest/gtest.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterFixture.h"
#include "support/FailingHeap.h"

/*
 * The reader queues' virtual writers short of memory: the list, its
 * virtual reader and writers are made whole or not at all, and a range of
 * samples acknowledged by the application short of memory is acknowledged
 * whole or not at all.
 */
namespace {

int ReaderQueueVirtualWriterAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class ReaderQueueVirtualWriterAllocationFailureQuiet {
public:
    ReaderQueueVirtualWriterAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(ReaderQueueVirtualWriterAllocationFailure_drop);
    }
    ~ReaderQueueVirtualWriterAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

/* Application acknowledgment, every pool from one record up by one at a time. */
PRESReaderQueueVirtualWriterListProperty ReaderQueueVirtualWriterAllocationFailure_property()
{
    const PRESReaderQueueAllocation one = {1, -1, 1};
    PRESReaderQueueVirtualWriterListProperty p = VirtualWriterFixture_property();
    p.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    p.physicalWriterAllocation = one;
    p.virtualWriterAllocation = one;
    p.virtualSampleAllocation = one;
    p.intervalAllocation = one;
    return p;
}

TEST(ReaderQueueVirtualWriterAllocationFailure, TheListAndItsWritersAreMadeWholeOrNotAtAll)
{
    const PRESReaderQueueVirtualWriterListProperty property = ReaderQueueVirtualWriterAllocationFailure_property();
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueVirtualWriterAllocationFailureQuiet quiet;
            PRESReaderQueueVirtualWriterList *list;
            PRESReaderQueueVirtualReader *reader = nullptr;
            PRESReaderQueueVirtualWriter *writers[3] = {};
            const MIGRtpsGuid readerGuid = VirtualWriterFixture_guid(0xC7u, 0xAAu);
            auto writer = [&](uint32_t id) {
                const MIGRtpsGuid guid = VirtualWriterFixture_guid(id);
                return PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, nullptr, &guid, QEL_FALSE);
            };
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
                if (list != nullptr) {
                    reader = PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr);
                }
                for (uint32_t i = 0; reader != nullptr && i < 3; ++i) {
                    writers[i] = writer(1 + i);
                }
                fired = scope.end();
            }
            if (list == nullptr) {
                EXPECT_TRUE(fired) << "k " << k;
                return fired;
            }
            if (reader == nullptr) {
                EXPECT_TRUE(fired) << "k " << k;
                reader = PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &readerGuid, nullptr, nullptr);
                EXPECT_NE(reader, nullptr) << "k " << k;
            }
            for (uint32_t i = 0; reader != nullptr && i < 3; ++i) {
                if (writers[i] == nullptr) {
                    EXPECT_TRUE(fired) << "k " << k;
                    writers[i] = writer(1 + i);
                }
                EXPECT_NE(writers[i], nullptr) << "k " << k;
                const MIGRtpsGuid guid = VirtualWriterFixture_guid(1 + i);
                EXPECT_EQ(PRESReaderQueueVirtualWriterList_findVirtualWriter(list, &guid), writers[i]) << "k " << k;
            }
            EXPECT_EQ(list->virtualWriters.nodeCount, 3) << "k " << k;
            PRESReaderQueueVirtualWriterList_delete(list);
            return fired;
        });
        EXPECT_GT(reached, 10u);
    }
}

TEST(ReaderQueueVirtualWriterAllocationFailure, ARangeAcknowledgedShortOfMemoryIsAcknowledgedWholeOrNotAtAll)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueVirtualWriterAllocationFailureQuiet quiet;
            VirtualWriterListHolder holder(ReaderQueueVirtualWriterAllocationFailure_property());
            PRESReaderQueueVirtualWriter *writer = holder.writer(1);
            EXPECT_NE(writer, nullptr);
            if (writer == nullptr) {
                return false;
            }
            auto acknowledge = [&](int64_t first, int64_t last) {
                const REDASequenceNumber from = VirtualWriterFixture_sn(first);
                const REDASequenceNumber to = VirtualWriterFixture_sn(last);
                QELBool changed = QEL_FALSE;
                return PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(writer, &changed, holder.reader, &from,
                                                                              &to, nullptr, nullptr) != 0;
            };
            auto acknowledged = [&] {
                std::vector<int64_t> numbers;
                for (int64_t n = 1; n <= 12; ++n) {
                    const REDASequenceNumber sn = VirtualWriterFixture_sn(n);
                    if (REDASequenceNumberIntervalList_containsSequenceNumber(&writer->appAckIntervals, &sn)) {
                        numbers.push_back(n);
                    }
                }
                return numbers;
            };
            for (int64_t first : {1, 4, 7}) {
                EXPECT_TRUE(acknowledge(first, first + 1));
            }
            const std::vector<int64_t> before = acknowledged();
            bool done;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                done = acknowledge(10, 11);
                fired = scope.end();
            }
            std::vector<int64_t> expected = before;
            if (done) {
                expected.insert(expected.end(), {10, 11});
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            EXPECT_EQ(acknowledged(), expected) << "k " << k;
            EXPECT_TRUE(acknowledge(10, 12)) << "k " << k;
            EXPECT_TRUE(acknowledge(3, 3)) << "k " << k;
            EXPECT_EQ(acknowledged(), std::vector<int64_t>({1, 2, 3, 4, 5, 7, 8, 10, 11, 12})) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace
