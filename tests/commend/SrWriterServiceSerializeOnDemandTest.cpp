#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/ModuleLogCapture.h"
#include "SrWriterMessages.h"
#include "SrWriterReaderFixture.h"
#include "commend/CommendLogI.h"

namespace {

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> SerializeLog;

/*
 * A pushing writer with one matched reader, written a sample the history has
 * not serialized: the write asks the sample listener for the bytes of the
 * locator's encapsulation and gives them back once the write is done.
 */
class SrWriterSerializeOnDemandTest : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override { p->pushOnWrite = QEL_TRUE; }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        sampleListener.onSerializeSample = &serialize;
        sampleListener.onReturnSerializationBuffer = &giveBack;
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        sentBefore = writerSender.messages.size();
        addToHistory(1);
        memset(&unserialized, 0, sizeof(unserialized));
        history[1]->sample.serializedData = &unserialized;
    }
    static SrWriterSerializeOnDemandTest *self(COMMENDWriterSampleListener *listener)
    {
        return static_cast<SrWriterSerializeOnDemandTest *>(of(listener->parameter));
    }
    static QELBool serialize(COMMENDWriterSampleListener *listener, const void *, MIGGeneratorSample *sample,
                             int32_t encapsulationId, REDAWorker *)
    {
        SrWriterSerializeOnDemandTest *f = self(listener);
        f->calls.push_back("serialize " + std::to_string(encapsulationId));
        if (f->refuse) {
            return QEL_FALSE;
        }
        sample->serializedData[0].pointer = f->bytes;
        sample->serializedData[0].length = (int32_t)sizeof(f->bytes);
        return QEL_TRUE;
    }
    static QELBool giveBack(COMMENDWriterSampleListener *listener, const void *, MIGGeneratorSample *sample,
                            int32_t encapsulationId, REDAWorker *)
    {
        SrWriterSerializeOnDemandTest *f = self(listener);
        f->calls.push_back("return " + std::to_string(encapsulationId) +
                           (sample->serializedData[0].pointer == f->bytes ? " ours" : " other"));
        return QEL_TRUE;
    }
    /* The serialized payloads of the DATA sent since the last call. */
    std::vector<std::string> dataPayloads()
    {
        std::vector<std::string> out;
        for (; sentBefore < writerSender.messages.size(); ++sentBefore) {
            const std::vector<unsigned char> &message = writerSender.messages[sentBefore];
            for (const SrSentSubmessage &s : srSubmessagesOf(std::string(message.begin(), message.end()))) {
                if (s.id == MIG_RTPS_DATA) {
                    out.push_back(s.body.substr(s.body.size() - sizeof(bytes)));
                }
            }
        }
        return out;
    }
    bool write()
    {
        return COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                            &history[1]->sample, 0, nullptr, nullptr, worker) != 0;
    }

    MIGGeneratorSerializedData unserialized;
    char bytes[8] = {0x00, 0x01, 0x00, 0x00, 'o', 'n', 'd', 'm'};
    std::vector<std::string> calls;
    bool refuse = false;
    size_t sentBefore = 0;
};

TEST_F(SrWriterSerializeOnDemandTest, BytesAskedForTheLocatorAreSentAndGivenBack)
{
    ASSERT_TRUE(write());
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "return 1 ours"}), calls);
    EXPECT_EQ((std::vector<std::string>{std::string(bytes, sizeof(bytes))}), dataPayloads());
    EXPECT_EQ(nullptr, unserialized.pointer) << "the write leaves nothing lent behind";
    EXPECT_EQ(0, unserialized.length);
}

TEST_F(SrWriterSerializeOnDemandTest, RefusedSerializationSkipsTheLocatorAndIsLogged)
{
    refuse = true;
    SerializeLog log;
    write();
    EXPECT_EQ((std::vector<std::string>{"serialize 1"}), calls) << "nothing to give back";
    EXPECT_TRUE(dataPayloads().empty());
    EXPECT_TRUE(log.contains("serialize sample")) << log.output();
}

TEST_F(SrWriterSerializeOnDemandTest, BytesTheHistoryMadeAreNeitherAskedForNorTaken)
{
    unserialized.pointer = bytes;
    unserialized.length = (int32_t)sizeof(bytes);
    ASSERT_TRUE(write());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(1u, dataPayloads().size());
    EXPECT_EQ(bytes, unserialized.pointer);
}

/* The repair of a sample written before: its bytes are asked for again, for that one message. */
TEST_F(SrWriterSerializeOnDemandTest, RepairAsksForTheBytesAgainAndGivesThemBack)
{
    ASSERT_TRUE(write());
    dataPayloads();
    calls.clear();
    ackNack(1, 1, {1}, 1);
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "return 1 ours"}), calls);
    EXPECT_EQ((std::vector<std::string>{std::string(bytes, sizeof(bytes))}), dataPayloads());
    EXPECT_EQ(nullptr, unserialized.pointer);
    EXPECT_EQ(0, loans);
}

TEST_F(SrWriterSerializeOnDemandTest, RepairThatCannotSerializeTheSampleClosesItWithAGap)
{
    ASSERT_TRUE(write());
    dataPayloads();
    calls.clear();
    refuse = true;
    recordWriterOutput();
    writerRead = writerSender.messages.size();
    SerializeLog log;
    ackNack(1, 1, {1}, 1);
    EXPECT_EQ((std::vector<std::string>{"serialize 1"}), calls) << "nothing to give back";
    std::vector<std::string> sent;
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &d : describe(m)) {
            sent.push_back(d);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"GAP 1 2", "HEARTBEAT 1-1"}), sent);
    EXPECT_TRUE(log.contains("serialize sample")) << log.output();
    EXPECT_EQ(0, loans);
}

/*
 * A NACK of 1 to 3 where the history let 1 go and cannot serialize 2: the reader learns by GAPs that neither comes,
 * and still gets 3.
 */
TEST_F(SrWriterSerializeOnDemandTest, RepairAfterASampleGoneClosesItAndTheUnserializableOneAndSendsTheRest)
{
    addToHistory(2);
    addToHistory(3);
    MIGGeneratorSerializedData second;
    memset(&second, 0, sizeof(second));
    history[2]->sample.serializedData = &second;
    for (int64_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[i]->sample, 0, nullptr, nullptr, worker));
    }
    delete history[1];
    history.erase(1);
    calls.clear();
    refuse = true;
    recordWriterOutput();
    writerRead = writerSender.messages.size();
    ackNack(1, 3, {1, 2, 3}, 1);
    EXPECT_EQ((std::vector<std::string>{"serialize 1"}), calls);
    std::vector<std::string> sent;
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &d : describe(m)) {
            sent.push_back(d);
        }
    }
    std::vector<int64_t> closed;
    std::vector<std::string> rest;
    for (const std::string &d : sent) {
        long long start = 0, end = 0;
        if (sscanf(d.c_str(), "GAP %lld %lld", &start, &end) == 2) {
            for (int64_t n = start; n < end; ++n) {
                closed.push_back(n);
            }
        } else {
            rest.push_back(d);
        }
    }
    std::sort(closed.begin(), closed.end());
    closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
    EXPECT_EQ((std::vector<int64_t>{1, 2}), closed) << ::testing::PrintToString(sent);
    EXPECT_EQ((std::vector<std::string>{"DATA 3", "HEARTBEAT 1-3"}), rest) << ::testing::PrintToString(sent);
    EXPECT_EQ(0, loans);
}

} // namespace
