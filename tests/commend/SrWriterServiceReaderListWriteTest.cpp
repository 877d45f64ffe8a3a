#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * A write that the publication service addresses to listed readers: four
 * readers, the fixture's and a third one sharing 7411, one at 7412 and one at
 * 7413 that no list names.
 */
class SrWriterReaderListWriteTest : public SrWriterReaderFixture {
protected:
    static constexpr uint32_t kAt7412 = 0x207;
    static constexpr uint32_t kSharing = 0x307;
    static constexpr uint32_t kUnlisted = 0x407;

    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        nodes[0].reference = remoteReader;
        nodes[1].reference = match(kAt7412, 7412);
        nodes[2].reference = match(kSharing, 7411);
        match(kUnlisted, 7413);
        for (COMMENDSrWriterWeakReferenceNode &node : nodes) {
            memset(&node.node, 0, sizeof(node.node));
        }
        REDAInlineList_init(&listA);
        REDAInlineList_init(&listB);
        REDAInlineList_addNodeToBackEA(&listA, &nodes[0].node);
        REDAInlineList_addNodeToBackEA(&listB, &nodes[1].node);
        REDAInlineList_addNodeToBackEA(&listB, &nodes[2].node);
    }
    REDAWeakReference match(uint32_t objectId, uint32_t port)
    {
        COMMENDSrWriterServiceLocatorNode locator;
        REDAInlineList locators;
        listOneLocator(&locator, &locators, udpLocator(port));
        COMMENDSrWriterServiceRemoteReaderProperty property = readerProperty16;
        property.unicastLocators = &locators;
        const uint32_t guid[4] = {1, 2, 3, objectId};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        EXPECT_TRUE(COMMENDSrWriterService_assertRemoteReader(&writerService->base, &reader, &existed, &srWriter,
                                                              nullptr, guid, nullptr, 0, info, &property, worker));
        return reader;
    }
    /* The DATA submessages of sequence number sn sent since `from`, by destination port. */
    std::map<int32_t, int> dataByPort(size_t from, int64_t sn)
    {
        std::map<int32_t, int> out;
        for (size_t i = from; i < writerSender.messages.size(); ++i) {
            const std::string message(writerSender.messages[i].begin(), writerSender.messages[i].end());
            for (const SrSentSubmessage &s : srSubmessagesOf(message)) {
                if (s.id == MIG_RTPS_DATA && s.dataSn() == sn) {
                    ++out[writerSender.ports[i]];
                }
            }
        }
        return out;
    }

    COMMENDSrWriterWeakReferenceNode nodes[3];
    REDAInlineList listA;
    REDAInlineList listB;
};

TEST_F(SrWriterReaderListWriteTest, SampleGoesOnceToEachLocatorOfTheListedReadersOnly)
{
    COMMENDSrWriterServiceWriteReaderLists lists;
    memset(&lists, 0, sizeof(lists));
    lists.readerListA = &listA;
    lists.readerListB = &listB;
    const size_t before = writerSender.messages.size();
    addToHistory(1);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[1]->sample, 0, nullptr, &lists, worker));
    EXPECT_EQ((std::map<int32_t, int>{{7411, 1}, {7412, 1}}), dataByPort(before, 1));
    EXPECT_NE(nullptr, readerArea().pendingAckNode.list) << "the shared locator's readers owe an acknowledgement";

    /* Without lists the next sample goes to every locator, once. */
    const size_t next = writerSender.messages.size();
    addToHistory(2);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[2]->sample, 0, nullptr, nullptr, worker));
    EXPECT_EQ((std::map<int32_t, int>{{7411, 1}, {7412, 1}, {7413, 1}}), dataByPort(next, 2));
}

} // namespace
