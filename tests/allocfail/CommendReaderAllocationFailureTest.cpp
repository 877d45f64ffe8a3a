#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commend/SrReaderFixture.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The reliable reader when the heap runs out: a remote writer it cannot
 * match is not left half-matched, a writer's messages that meet a failure
 * are dropped whole, and what the writer sends next (or again) is delivered
 * once and in order.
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

class CommendReaderAllocationFailure : public SrReaderFixture {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        /* Fragments and the outstanding-NACK bookkeeping: every part a matched writer can have. */
        SrReaderFixture_supportFragments(p, 1);
        p->roundTripTime.sec = 1;
    }
    void SetUp() override
    {
        SrReaderFixture::SetUp();
        /* The scripted writer's generator and the reader's interpreter have their contexts: a message to no
         * matched writer makes them, and then the messages cost them no heap. */
        heartbeat(1, 0);
        /*
         * An interpreter whose listener table grows by one row at a time, so that registering a matched writer's
         * listener needs the heap whenever no row is spare.
         */
        ASSERT_TRUE(MIGInterpreter_shutdown(interpreter, worker));
        REDADatabase_cleanup(database, nullptr, worker);
        MIGInterpreter_delete(interpreter, worker);
        MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
        property.listenerAllocation = {1, -1, 1};
        interpreter = MIGInterperter_new(database, area, 1, 2, 3, nullptr, &property, &clock.clock, worker);
        ASSERT_NE(nullptr, interpreter);
        facade.interpreter = interpreter;
        heartbeat(1, 0);
    }
    /* Takes the listener table's spare row, so that the next registration grows it. */
    void takeSpareListenerRow(uint32_t number)
    {
        MIGInterpreterListenerKey key = {9, 9, 9, number, 0x777};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        EXPECT_TRUE(MIGInterpreter_assertListener(interpreter, &key, &recorder.base, data, worker));
    }
    bool removeWriter()
    {
        return service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker) ? true : false;
    }
    /* The reader made anew: its pools hold none of what an earlier attempt grew. */
    bool remakeReader()
    {
        if (!service->base.destroyReader(&service->base, kReader, worker))
            return false;
        return service->base.createReader(&service->base, &reader, kReader, nullptr, &queue.sample, &queue.activity,
                                          nullptr, &readerProperty, recordArea, worker)
                   ? true
                   : false;
    }
    /* Samples 1 and 2 in three fragments each, interleaved so that both are in reassembly at once; then 3 whole. */
    void sendSamples()
    {
        for (uint32_t fragment = 1; fragment <= 3; ++fragment) {
            dataFrag(1, fragment, 1, 100, 300);
            dataFrag(2, fragment, 1, 100, 300);
        }
        data(3);
    }
    QuietLog quiet;
};

TEST_F(CommendReaderAllocationFailure, ARemoteWriterIsMatchedWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            EXPECT_TRUE(remakeReader());
            takeSpareListenerRow((uint32_t)k);
            queue.delivered.clear();
            bool matched;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                matched = assertWriter();
                fired = scope.end();
            }
            if (!matched) {
                /* Asserted again, the writer is matched whole: its samples reach the reader. */
                EXPECT_TRUE(assertWriter()) << "k " << k;
            }
            sendSamples();
            EXPECT_EQ((std::vector<int64_t>{1, 2, 3}), queue.delivered) << "k " << k;
            EXPECT_TRUE(removeWriter()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

TEST_F(CommendReaderAllocationFailure, AWritersMessagesThatMeetAFailureAreDroppedWholeAndSentAgainDelivered)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            /* A reader and writer matched anew each time: the first fragments make their reassembly state. */
            EXPECT_TRUE(remakeReader());
            EXPECT_TRUE(assertWriter());
            queue.delivered.clear();
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                sendSamples();
                heartbeat(1, 4);
                gap(4, 5);
                fired = scope.end();
            }
            /* The writer repairs what was dropped: every sample is delivered once. */
            sendSamples();
            heartbeat(1, 4);
            gap(4, 5);
            data(5);
            std::vector<int64_t> delivered = queue.delivered;
            std::sort(delivered.begin(), delivered.end());
            delivered.erase(std::unique(delivered.begin(), delivered.end()), delivered.end());
            EXPECT_EQ(queue.delivered.size(), delivered.size()) << "k " << k << ": a sample delivered twice";
            EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 5}), delivered) << "k " << k;
            EXPECT_EQ(6, lead()) << "k " << k;
            EXPECT_TRUE(removeWriter()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

/* The best-effort reader, beside the reliable one on the same interpreter, for the same scripted writer. */
class CommendBeReaderAllocationFailure : public CommendReaderAllocationFailure {
protected:
    void SetUp() override
    {
        CommendReaderAllocationFailure::SetUp();
        beService = COMMENDBeReaderService_new(database, &facade, nullptr, area, worker);
        ASSERT_NE(nullptr, beService);
        /* The reliable reader gives its object id to the best-effort one. */
        ASSERT_TRUE(service->base.destroyReader(&service->base, kReader, worker));
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        beSample.onNewData = onNewData;
        beSample.onLostData = onLostData;
        beSample.onCommitData = onCommitData;
        beSample.parameter = &queue;
        ASSERT_TRUE(beService->base.createReader(&beService->base, &beReader, kReader, nullptr, &beSample, nullptr,
                                                 nullptr, &property, recordArea, worker));
    }
    /* What the best-effort reader hands over: the sequence numbers it delivers, into the queue's record. */
    static QELBool onNewData(COMMENDReaderSampleListener *self, void *, void *, const MIGGeneratorSample *s, int32_t,
                             const QELNtpTime *, const void *, REDAWorker *)
    {
        static_cast<SrTestQueue *>(self->parameter)->delivered.push_back(REDASequenceNumber_toInt64(&s->writerSn));
        return QEL_TRUE;
    }
    static void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *,
                           uint32_t, const void *, REDAWorker *)
    {}
    static void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t, const QELNtpTime *,
                             const void *, REDAWorker *)
    {}
    COMMENDReaderSampleListener beSample = {};
    void TearDown() override
    {
        beService->base.shutdown(&beService->base, worker);
        beService->base.deleteService(&beService->base, worker);
        /* The fixture's reliable reader is back for its own tear-down. */
        EXPECT_TRUE(service->base.createReader(&service->base, &reader, kReader, nullptr, &queue.sample,
                                               &queue.activity, nullptr, &readerProperty, recordArea, worker));
        CommendReaderAllocationFailure::TearDown();
    }
    bool assertBeWriter()
    {
        const unsigned char key[16] = {1};
        const unsigned char reference[16] = {9};
        return beService->base.assertRemoteWriter(&beService->base, kReader, &writerGuid, key, reference, nullptr,
                                                  worker)
                   ? true
                   : false;
    }
    COMMENDBeReaderService *beService = nullptr;
    REDAWeakReference beReader = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(CommendBeReaderAllocationFailure, ARemoteWriterIsMatchedWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            takeSpareListenerRow((uint32_t)k);
            queue.delivered.clear();
            bool matched;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                matched = assertBeWriter();
                fired = scope.end();
            }
            if (!matched) {
                /* Asserted again, the writer is matched whole: its samples reach the reader. */
                EXPECT_TRUE(assertBeWriter()) << "k " << k;
            }
            data(1);
            data(2);
            EXPECT_EQ((std::vector<int64_t>{1, 2}), queue.delivered) << "k " << k;
            EXPECT_TRUE(beService->base.removeRemoteWriter(&beService->base, kReader, &writerGuid, worker))
                << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

} // namespace
