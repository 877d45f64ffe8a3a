#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"

namespace {

const uint32_t kFirstReader = 0x107; /* the fixture's reader */
const uint32_t kOtherReader = 0x207;
const uint32_t kGroupPort = 7400;
const uint32_t kOtherPort = 7412;

/* How a NACK round through the readers' multicast group is answered. */
struct GroupRepairCase {
    const char *name;
    int32_t threshold;
    bool delayed;
    std::vector<std::pair<uint32_t, int64_t>> nacks; /* reader and the one SN it NACKs, in order */
    std::vector<std::string> answers;                /* "port: DATA sn..." per message sent */
};

/*
 * A writer of samples 1 to 10 with two matched readers, each at its own
 * unicast port and both at one multicast group. Repairs to the group reach
 * every reader at once, so they are addressed to no reader in particular.
 */
class SrWriterGroupFixture : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->multicastRepairThreshold = repairThreshold;
        p->sendMulticastPeriodicHeartbeats = multicastHeartbeats ? QEL_TRUE : QEL_FALSE;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
        QELNetioLocator at = groupLocator(kGroupPort);
        at.address[13] = 255;
        listOneLocator(&groupNode, &group, at);
        readerProperty16.multicastLocators = &group;
        ASSERT_TRUE(matchReader());
        ASSERT_TRUE(matchOtherReader(kOtherReader, readerProperty16, kOtherPort));
        sentBefore = writerSender.messages.size();
    }
    /* The messages sent since the last call: the port each went to and the DATA it carried. */
    std::vector<std::string> answers()
    {
        std::vector<std::string> out;
        for (; sentBefore < writerSender.messages.size(); ++sentBefore) {
            const std::vector<unsigned char> &bytes = writerSender.messages[sentBefore];
            std::string text = std::to_string(writerSender.ports[sentBefore]) + ":";
            for (const SrSentSubmessage &s : srSubmessagesOf(std::string(bytes.begin(), bytes.end()))) {
                if (s.id == MIG_RTPS_DATA) {
                    text += " DATA " + std::to_string(s.dataSn()) + " to " + std::to_string(s.dataReader());
                } else if (s.id == MIG_RTPS_HEARTBEAT && withHeartbeats) {
                    text += " HEARTBEAT to " + std::to_string(s.bigWord(0));
                } else if (s.id == MIG_RTPS_GAP && withGaps) {
                    /* From gapStart up to the list's lead, and the list's length. */
                    text += " GAP " + std::to_string(s.sn(8)) + "-" + std::to_string(s.sn(16)) + "/" +
                            std::to_string(s.word(24)) + " to " + std::to_string(s.bigWord(0));
                }
            }
            out.push_back(text);
        }
        return out;
    }

    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
    size_t sentBefore = 0;
    int32_t repairThreshold = 2;
    bool multicastHeartbeats = false;
    bool withHeartbeats = false;
    bool withGaps = false;
};

class SrWriterMulticastRepairTest : public SrWriterGroupFixture, public ::testing::WithParamInterface<GroupRepairCase> {
protected:
    SrWriterMulticastRepairTest() { repairThreshold = GetParam().threshold; }
};

TEST_P(SrWriterMulticastRepairTest, GroupAnswersOnceEnoughReadersAskedElseTheFirstAskerAlone)
{
    const GroupRepairCase &c = GetParam();
    delayAnswers = c.delayed;
    int32_t count = 1;
    for (const std::pair<uint32_t, int64_t> &nack : c.nacks) {
        ackNack(nack.second, 3, {nack.second}, count++, 0, nack.first);
    }
    while (writerEvents.countOf(&writerService->sendDataListener.base) > 0) {
        writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker);
    }
    std::vector<std::string> sent = answers();
    /* Heartbeats that carry no DATA are not part of the answer. */
    sent.erase(std::remove_if(sent.begin(), sent.end(),
                              [](const std::string &s) { return s.find("DATA") == std::string::npos; }),
               sent.end());
    EXPECT_EQ(c.answers, sent);
    EXPECT_EQ(0, loans);

    /* Every answer starts the group afresh: a later NACK of one reader is its own again. */
    delayAnswers = false;
    ackNack(7, 1, {7}, count++, 0, kReader);
    sent = answers();
    const std::string expected = c.threshold == 1 ? "7400: DATA 7 to 0" : "7411: DATA 7 to 263";
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), expected)) << ::testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, SrWriterMulticastRepairTest,
    ::testing::Values(
        GroupRepairCase{"thresholdOneAtOnce", 1, false, {{kFirstReader, 4}}, {"7400: DATA 4 to 0"}},
        GroupRepairCase{"oneAskerAtOnce", 2, false, {{kFirstReader, 4}}, {"7411: DATA 4 to 263"}},
        GroupRepairCase{
            "twoAskersLater", 2, true, {{kFirstReader, 4}, {kOtherReader, 6}}, {"7400: DATA 4 to 0 DATA 6 to 0"}},
        GroupRepairCase{"secondAskerFromLowerLater",
                        2,
                        true,
                        {{kFirstReader, 6}, {kOtherReader, 4}},
                        {"7400: DATA 4 to 0 DATA 6 to 0"}},
        GroupRepairCase{"oneAskerLater", 2, true, {{kFirstReader, 4}}, {"7411: DATA 4 to 263"}},
        GroupRepairCase{
            "twoOfThreeLater", 3, true, {{kFirstReader, 4}, {kOtherReader, 6}}, {"7411: DATA 4 to 263 DATA 6 to 263"}},
        GroupRepairCase{"sameAskerTwiceLater",
                        3,
                        true,
                        {{kFirstReader, 4}, {kFirstReader, 6}},
                        {"7411: DATA 4 to 263 DATA 6 to 263"}},
        /* Below three, the first asker asking again stays alone; its newer set from a lower lead replaces the old. */
        GroupRepairCase{"sameAskerTwiceBelowThreeLater",
                        2,
                        true,
                        {{kFirstReader, 4}, {kFirstReader, 6}},
                        {"7411: DATA 4 to 263 DATA 6 to 263"}},
        GroupRepairCase{"sameAskerFromLowerBelowThreeLater",
                        2,
                        true,
                        {{kFirstReader, 6}, {kFirstReader, 4}},
                        {"7411: DATA 4 to 263"}}),
    [](const ::testing::TestParamInfo<GroupRepairCase> &info) { return info.param.name; });

/*
 * The group's writer no longer holds sample 5. A repair to the group reaches both readers; the first asks for 4, 5 and
 * 7, the other still misses 6: the GAP for 5 must not take 6 with it.
 */
class SrWriterGroupGapTest : public SrWriterGroupFixture {
protected:
    SrWriterGroupGapTest()
    {
        repairThreshold = 1;
        withGaps = true;
    }
    void SetUp() override
    {
        SrWriterGroupFixture::SetUp();
        delete history[5];
        history.erase(5);
    }
};

TEST_F(SrWriterGroupGapTest, AGapToTheGroupNamesOnlyTheSampleThatIsGone)
{
    for (bool delayed : {false, true}) {
        SCOPED_TRACE(delayed);
        delayAnswers = delayed;
        ackNack(4, 4, {4, 5, 7}, delayed ? 2 : 1, 0, kFirstReader);
        while (writerEvents.countOf(&writerService->sendDataListener.base) > 0) {
            writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker);
        }
        EXPECT_EQ(std::vector<std::string>{"7400: DATA 4 to 0 GAP 5-6/0 to 0 DATA 7 to 0"}, answers());
        EXPECT_EQ(0, loans);
    }
}

/* Periodic heartbeats to readers of a group: one to the group for all of them, or one to each reader. */
class SrWriterGroupHeartbeatTest : public SrWriterGroupFixture, public ::testing::WithParamInterface<bool> {
protected:
    SrWriterGroupHeartbeatTest()
    {
        multicastHeartbeats = GetParam();
        withHeartbeats = true;
    }
};

TEST_P(SrWriterGroupHeartbeatTest, PeriodicHeartbeatGoesOnceToTheGroupOrToEachReader)
{
    for (int period = 0; period < 2; ++period) {
        clock.advance(31);
        writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
        std::vector<std::string> sent = answers();
        std::sort(sent.begin(), sent.end());
        const std::vector<std::string> expected =
            multicastHeartbeats ? std::vector<std::string>{"7400: HEARTBEAT to 0"}
                                : std::vector<std::string>{"7411: HEARTBEAT to 263", "7412: HEARTBEAT to 519"};
        EXPECT_EQ(expected, sent) << "period " << period;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SrWriterGroupHeartbeatTest, ::testing::Bool());

/* The same through the group, from a heartbeat count just below the wrap of its 32 bits. */
class SrWriterGroupHeartbeatWrapTest : public SrWriterGroupFixture {
protected:
    SrWriterGroupHeartbeatWrapTest()
    {
        multicastHeartbeats = true;
        withHeartbeats = true;
    }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterGroupFixture::configureWriter(p);
        p->initialHeartbeatEpoch = 0xFFFFFFFAu;
    }
};

TEST_F(SrWriterGroupHeartbeatWrapTest, PeriodicHeartbeatGoesOnToTheGroupOnceTheCountWraps)
{
    for (int period = 0; period < 5; ++period) {
        clock.advance(31);
        writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
        EXPECT_EQ(std::vector<std::string>{"7400: HEARTBEAT to 0"}, answers()) << "period " << period;
    }
}

} // namespace
