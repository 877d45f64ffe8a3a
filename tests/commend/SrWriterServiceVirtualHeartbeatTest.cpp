#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/ModuleLogCapture.h"
#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"
#include "commend/CommendLogI.h"
#include "mig/WriterInfo.h"
#include "support/CalendarSeconds.h"

namespace {

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> VirtualHeartbeatLog;

const uint32_t kQuietReader = 0x207;
const uint32_t kQuietPort = 7412;

/*
 * A writer of samples 1 to 3 whose virtual heartbeat runs every second, with
 * two readers: ours wants virtual heartbeats, the other one does not.
 */
class SrWriterVirtualHeartbeatTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->virtualHeartbeatPeriod = {1, 0};
        p->initialHeartbeatEpoch = 40;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        REDAInlineList_init(&infoNodes);
        MIGRtpsWriterInfoList_initialize(&infoList, &infoNodes);
        sampleListener.onWriterInfoListRequest = &requestInfoList;
        ASSERT_TRUE(createWriterHolding(3));
        readerProperty16.wantsVirtualHeartbeat = QEL_TRUE;
        ASSERT_TRUE(matchReader());
        COMMENDSrWriterServiceRemoteReaderProperty quiet = readerProperty16;
        quiet.wantsVirtualHeartbeat = QEL_FALSE;
        ASSERT_TRUE(matchOtherReader(kQuietReader, quiet, kQuietPort));
        sentBefore = writerSender.messages.size();
    }
    static QELBool requestInfoList(COMMENDWriterSampleListener *self, const void *, MIGRtpsWriterInfoList **listOut,
                                   int32_t, REDAWorker *)
    {
        SrWriterVirtualHeartbeatTest *f = static_cast<SrWriterVirtualHeartbeatTest *>(of(self->parameter));
        ++f->infoRequests;
        if (f->refuseInfoList) {
            return QEL_FALSE;
        }
        *listOut = &f->infoList;
        return QEL_TRUE;
    }
    /* Fires the virtual heartbeat event at the clock's time; true when it runs again. */
    bool fireVirtual()
    {
        return writerEvents.fire(&writerService->sendHeartbeatVirtualListener.base, clock.now, worker);
    }
    const SrTestEvents::Event *virtualEvent() const
    {
        for (const SrTestEvents::Event &e : writerEvents.events) {
            if (e.listener == &writerService->sendHeartbeatVirtualListener.base) {
                return &e;
            }
        }
        return nullptr;
    }
    /* The HEARTBEAT_VIRTUALs sent since the last call: "port reader count" each. */
    std::vector<std::string> virtualHeartbeats()
    {
        std::vector<std::string> out;
        for (; sentBefore < writerSender.messages.size(); ++sentBefore) {
            const std::vector<unsigned char> &bytes = writerSender.messages[sentBefore];
            for (const SrSentSubmessage &s : srSubmessagesOf(std::string(bytes.begin(), bytes.end()))) {
                if (s.id == MIG_RTPS_HEARTBEAT_VIRTUAL) {
                    EXPECT_EQ(kWriter, s.bigWord(4));
                    out.push_back(std::to_string(writerSender.ports[sentBefore]) + " " + std::to_string(s.bigWord(0)) +
                                  " " + std::to_string(s.word(8)));
                }
            }
        }
        return out;
    }

    REDAInlineList infoNodes;
    MIGRtpsWriterInfoList infoList;
    size_t sentBefore = 0;
    int infoRequests = 0;
    bool refuseInfoList = false;
};

TEST_F(SrWriterVirtualHeartbeatTest, GoesEveryPeriodToTheReadersThatWantItWithARisingCount)
{
    const std::string reader = std::to_string(kReader);
    for (uint32_t run = 1; run <= 2; ++run) {
        clock.advance(1);
        ASSERT_TRUE(fireVirtual());
        EXPECT_EQ((std::vector<std::string>{"7411 " + reader + " " + std::to_string(40 + run)}), virtualHeartbeats());
        ASSERT_NE(nullptr, virtualEvent());
        const QELNtpTime next = QELEvent_addTime(&clock.now, &srWriterProperty.virtualHeartbeatPeriod);
        EXPECT_EQ(0, QELEvent_compareTime(&next, &virtualEvent()->time));
    }
    EXPECT_EQ(2, infoRequests);
    EXPECT_EQ(42u, writerArea().virtualHeartbeatEpoch);
}

TEST_F(SrWriterVirtualHeartbeatTest, RefusedInfoListSendsNothing)
{
    refuseInfoList = true;
    clock.advance(1);
    VirtualHeartbeatLog log;
    fireVirtual();
    EXPECT_TRUE(virtualHeartbeats().empty());
    EXPECT_TRUE(log.contains("onWriterInfoListRequest")) << log.output();
}

TEST_F(SrWriterVirtualHeartbeatTest, EndsSilentlyOnceTheWriterIsGone)
{
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, worker));
    clock.advance(1);
    VirtualHeartbeatLog log;
    EXPECT_FALSE(fireVirtual());
    EXPECT_TRUE(virtualHeartbeats().empty());
    EXPECT_EQ(0, infoRequests);
    EXPECT_FALSE(log.contains("!")) << log.output();
}

/*
 * The writer's clock reads a calendar time (January 2027), where a virtual heartbeat period a little over eleven
 * years reaches past the last second a time holds; the QoS takes any finite period.
 */
class SrWriterVirtualHeartbeatLongPeriodTest : public SrWriterVirtualHeartbeatTest,
                                               public ::testing::WithParamInterface<QELNtpTime> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterVirtualHeartbeatTest::configureWriter(p);
        clock.now = {kTestJanuary2027Seconds, 0};
        p->virtualHeartbeatPeriod = GetParam();
    }
    bool dueAfterNow() const
    {
        const SrTestEvents::Event *event = virtualEvent();
        return event != nullptr && QELEvent_compareTime(&event->time, &clock.now) > 0;
    }
};

TEST_P(SrWriterVirtualHeartbeatLongPeriodTest, IsNotDueAgainAtOnce)
{
    /* A time in the past would run the event again and again on the event thread. */
    EXPECT_TRUE(dueAfterNow()) << "posted by the writer's creation";
    clock.advance(3600);
    fireVirtual();
    EXPECT_TRUE(dueAfterNow()) << "posted again by its run";
}

INSTANTIATE_TEST_SUITE_P(PeriodsPastTheLastSecond, SrWriterVirtualHeartbeatLongPeriodTest,
                         ::testing::Values(QELNtpTime{kTestTwentyYearsSeconds, 0},
                                           QELNtpTime{0x7FFFFFFE, 0xFFFFFFFFu}));

/* The same writer with a virtual heartbeat due every second sample it writes. */
class SrWriterVirtualHeartbeatOnWriteTest : public SrWriterVirtualHeartbeatTest {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterVirtualHeartbeatTest::configureWriter(p);
        p->samplesPerVirtualHeartbeat = 2;
    }
    void write(int64_t value)
    {
        addToHistory(value);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[value]->sample, 0, nullptr, nullptr, worker));
    }
};

TEST_F(SrWriterVirtualHeartbeatOnWriteTest, EverySecondSampleCarriesOneInTheMessageThatReachesAReaderThatWantsIt)
{
    for (int64_t sn = 4; sn <= 7; ++sn) {
        write(sn);
        const std::vector<std::string> sent = virtualHeartbeats();
        if (sn % 2 == 0) {
            EXPECT_TRUE(sent.empty()) << sn;
        } else {
            /*
             * One message gathers both locators, and it reaches a reader that wants the virtual heartbeat: it
             * carries one, to every reader, wherever the message goes. The count rises once per write.
             */
            const std::string epoch = std::to_string(40 + (sn - 3) / 2);
            EXPECT_EQ((std::vector<std::string>{"7411 0 " + epoch, "7412 0 " + epoch}), sent) << sn;
        }
    }
    EXPECT_EQ(2, infoRequests);
    EXPECT_EQ(42u, writerArea().virtualHeartbeatEpoch);
}

} // namespace
