#include <gtest/gtest.h>

#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"

namespace {

/* Enabling endpoints through the service, on a clock the test sets: what the liveliness timers are asked. */
class PsServiceEnableTimersTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
    }
    /* The pending events of a service record: {time, first data word}. */
    std::vector<std::pair<QELNtpTime, uint32_t>> pending(int32_t record) const
    {
        std::vector<std::pair<QELNtpTime, uint32_t>> found;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[record].listener) {
                uint32_t word = 0;
                memcpy(&word, event->storage, sizeof(word));
                found.push_back({event->time, word});
            }
        }
        return found;
    }
    PRESPsReader *enabledReader(PRESPsGroupEntity *subscriber, uint32_t objectId, const QELNtpTime &lease)
    {
        PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, objectId, false, 0);
        EXPECT_NE(nullptr, reader);
        if (reader == nullptr) {
            return nullptr;
        }
        reader->qos.liveliness.lease_duration = lease;
        EXPECT_TRUE(enable(&reader->head));
        return reader;
    }

    ManualClock clock{500, 0};
};

TEST_F(PsServiceEnableTimersTest, EnabledReadersStartTheReaderCheckAtTheSmallestPeriod)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    const int32_t record = PRES_PS_SERVICE_EVENT_READER_LIVELINESS;
    const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];

    /* An isolated reader takes no part in liveliness. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x113C, {5, 0}));
    EXPECT_TRUE(pending(record).empty());

    /* Even an infinite lease gets the detection period. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1207, QEL_NTP_TIME_INFINITE_INITIALIZER));
    std::vector<std::pair<QELNtpTime, uint32_t>> events = pending(record);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(560, events[0].first.sec);
    EXPECT_EQ(epoch, events[0].second);

    /* A shorter lease: a new event at its period, under a new epoch that leaves the first one stale. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1307, {5, 0}));
    events = pending(record);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(epoch + 1, service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]);
    bool shorter = false;
    for (const auto &e : events) {
        shorter = shorter || (e.first.sec == 505 && e.second == epoch + 1);
    }
    EXPECT_TRUE(shorter);

    /* A longer one changes nothing. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1407, {30, 0}));
    EXPECT_EQ(2u, pending(record).size());
    EXPECT_TRUE(pending(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS).empty());
}

} // namespace
