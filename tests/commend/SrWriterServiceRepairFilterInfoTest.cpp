#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "InlineQosBytes.h"
#include "SrWriterReaderFixture.h"

namespace {

/* A status-info parameter: what the history wrote before the content-filter information. */
Bytes ownParameter(bool little)
{
    Bytes out;
    put16(&out, 0x0071, little);
    put16(&out, 4, little);
    out.insert(out.end(), {0, 0, 0, 1});
    return out;
}

/* The content-filter-info parameter with one signature, as the write leaves it and a repair rewrites it. */
Bytes filterParameter(bool little, uint32_t result, const uint32_t signature[4])
{
    Bytes out;
    put16(&out, 0x0055, little);
    put16(&out, 28, little);
    put32(&out, 1, little);
    put32(&out, result, little);
    put32(&out, 1, little);
    for (int i = 0; i < 4; ++i) {
        put32(&out, signature[i], little);
    }
    return out;
}

const uint32_t kWrittenSignature[4] = {0xA1A2A3A4u, 0xB1B2B3B4u, 0xC1C2C3C4u, 0xD1D2D3D4u};
const int32_t kReaderSignature[4] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
const int32_t kReaderSendTag = 7;
const uint32_t kOurReader = 0x107; /* the fixture's reader */
/* Positions in a matched reader's statistics counters. */
const int kFilteredCounter = 2;
const int kRepairedCounter = 6;
const int kGapCounter = 12;

/*
 * A synchronous writer that wrote 1 to 3 to its one reader, whose sample 2
 * the test dresses with inline QoS, a directed reader or filter flags before
 * the reader NACKs it.
 */
class SrWriterRepairSampleFixture : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        sampleListener.onDataRequest = requestWithFilterFlags;
        memcpy(readerProperty16.readerParameters, kReaderSignature, sizeof(kReaderSignature));
        readerProperty16.sendTag = kReaderSendTag;
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        ASSERT_NO_FATAL_FAILURE(writeOneTo(3));
        /* The write told the sample that its message went to a reader with a send tag. */
        ASSERT_EQ(1, history[3]->sample.sendTag);
        writerRead = writerSender.messages.size();
    }
    MIGGeneratorSample &second() { return history[2]->sample; }

    /* Gives sample 2 its inline QoS: optionally a parameter of its own, then the filter parameter and the sentinel. */
    void dress(bool little, bool withOwn)
    {
        const Bytes own = withOwn ? ownParameter(little) : Bytes();
        inlineQos = own + filterParameter(little, 0x80000000u, kWrittenSignature) + sentinel(little);
        second().inlineQos.pointer = (char *)inlineQos.data();
        second().inlineQos.length = (int32_t)inlineQos.size();
        second().trailingParameterEnd = (int32_t)own.size() + 16;
        second().flags |= MIG_RTPS_DATA_FLAG_Q | (little ? MIG_RTPS_FLAG_E : 0);
        dressed = inlineQos;
        dressedFlags = second().flags;
    }
    /* Sample 2 is back as the history lent it. */
    void expectUndressed()
    {
        EXPECT_EQ((int32_t)dressed.size(), second().inlineQos.length);
        EXPECT_EQ(dressed, inlineQos);
        EXPECT_EQ(dressedFlags, second().flags);
        EXPECT_EQ(0, loans);
    }
    /* The reader NACKs sample 2; answered at once, or by the send-data event. */
    std::vector<WriterMessage> nackSecond(bool delayed)
    {
        delayAnswers = delayed;
        ackNack(2, 1, {2}, 1);
        if (delayed) {
            EXPECT_TRUE(writerMessages().empty());
            clock.advance(1);
            EXPECT_FALSE(writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker));
        }
        return writerMessages();
    }
    static const Received *dataOf(const std::vector<WriterMessage> &messages, int64_t sn)
    {
        for (const WriterMessage &m : messages) {
            for (const Received &r : m.submessages) {
                if (describe(r) == "DATA " + std::to_string(sn)) {
                    return &r;
                }
            }
        }
        return nullptr;
    }

    Bytes inlineQos;
    Bytes dressed;
    uint8_t dressedFlags = 0;
    std::vector<unsigned char> writerQos;
    REDABuffer writerQosBuffer = {0, nullptr};
};

enum class Filter { Passed, WithoutInformation, WithoutInformationNothingElse, Rejected };

/* byte order (little?), the data request's filter verdict, answered by the send-data event? */
class SrWriterRepairFilterInfoTest : public SrWriterRepairSampleFixture,
                                     public ::testing::WithParamInterface<std::tuple<bool, Filter, bool>> {};

TEST_P(SrWriterRepairFilterInfoTest, ResentSampleCarriesTheReadersFilterInformationAndComesBackUnchanged)
{
    const bool little = std::get<0>(GetParam());
    const Filter filter = std::get<1>(GetParam());
    const bool delayed = std::get<2>(GetParam());
    const bool withOwn = filter != Filter::WithoutInformationNothingElse;
    dress(little, withOwn);
    switch (filter) {
    case Filter::Passed:
        break;
    case Filter::WithoutInformation:
    case Filter::WithoutInformationNothingElse:
        filterFlags[1] = 1;
        break;
    case Filter::Rejected:
        filterFlags[0] = 1;
        break;
    }

    const std::vector<WriterMessage> messages = nackSecond(delayed);
    ASSERT_EQ(1u, messages.size());
    const Received *data = dataOf(messages, 2);
    const Bytes own = withOwn ? ownParameter(little) : Bytes();
    const uint32_t readerWords[4] = {(uint32_t)kReaderSignature[0], (uint32_t)kReaderSignature[1],
                                     (uint32_t)kReaderSignature[2], (uint32_t)kReaderSignature[3]};
    if (filter == Filter::Rejected) {
        EXPECT_EQ(nullptr, data);
        EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));
        EXPECT_EQ(1u, readerArea().statisticsBlock.counters[kFilteredCounter].total);
        EXPECT_EQ(1u, writerArea().statisticsBlock.filteredSample.total);
    } else {
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(little, (data->flags & MIG_RTPS_FLAG_E) != 0);
        Bytes expected;
        if (filter == Filter::Passed) {
            expected = own + filterParameter(little, 0x80000000u, readerWords) + sentinel(little);
        } else if (filter == Filter::WithoutInformation) {
            expected = own + sentinel(little);
        }
        const Bytes sent(data->body.begin() + data->octetsToInlineQos, data->body.end());
        const Bytes payload(history[2]->payload, history[2]->payload + sizeof(history[2]->payload));
        if (expected.empty()) {
            /* Nothing but the sentinel was left: the DATA goes without inline QoS. */
            EXPECT_EQ(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
            EXPECT_EQ(payload, sent);
        } else {
            EXPECT_NE(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
            EXPECT_EQ(expected + payload, sent);
        }
        EXPECT_EQ(1u, readerArea().statisticsBlock.counters[kRepairedCounter].total);
    }
    EXPECT_EQ(kReaderSendTag, second().sendTag);
    expectUndressed();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SrWriterRepairFilterInfoTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(Filter::Passed, Filter::WithoutInformation,
                                                              Filter::WithoutInformationNothingElse, Filter::Rejected),
                                            ::testing::Bool()));

/* A sample without the removable parameter goes as it is, whatever the verdict's words say about information. */
TEST_F(SrWriterRepairSampleFixture, SampleWithoutFilterParameterIsResentAsItIs)
{
    const bool little = true;
    inlineQos = ownParameter(little) + sentinel(little);
    second().inlineQos.pointer = (char *)inlineQos.data();
    second().inlineQos.length = (int32_t)inlineQos.size();
    second().flags |= MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_FLAG_E;
    dressed = inlineQos;
    dressedFlags = second().flags;
    filterFlags[1] = 1;
    const std::vector<WriterMessage> messages = nackSecond(false);
    const Received *data = dataOf(messages, 2);
    ASSERT_NE(nullptr, data);
    const Bytes sent(data->body.begin() + data->octetsToInlineQos,
                     data->body.begin() + data->octetsToInlineQos + (long)inlineQos.size());
    EXPECT_EQ(dressed, sent);
    expectUndressed();
}

/* directed to (0: every reader), answered by the send-data event? */
class SrWriterRepairDirectedTest : public SrWriterRepairSampleFixture,
                                   public ::testing::WithParamInterface<std::tuple<uint32_t, bool>> {};

TEST_P(SrWriterRepairDirectedTest, SampleDirectedToAnotherReaderIsCoveredByTheGap)
{
    const uint32_t directedTo = std::get<0>(GetParam());
    const bool delayed = std::get<1>(GetParam());
    if (directedTo != 0) {
        second().relatedGuid = {{1, 2, 3}, directedTo};
    }
    const std::vector<WriterMessage> messages = nackSecond(delayed);
    ASSERT_EQ(1u, messages.size());
    if (directedTo == 0 || directedTo == kReader) {
        EXPECT_EQ((std::vector<std::string>{"DATA 2", "HEARTBEAT 1-3"}), describe(messages[0]));
        EXPECT_EQ(1u, readerArea().statisticsBlock.counters[kRepairedCounter].total);
    } else {
        EXPECT_EQ((std::vector<std::string>{"GAP 2 3", "HEARTBEAT 1-3"}), describe(messages[0]));
        EXPECT_EQ(0u, readerArea().statisticsBlock.counters[kRepairedCounter].total);
        EXPECT_EQ(1u, readerArea().statisticsBlock.counters[kGapCounter].total);
    }
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Readers, SrWriterRepairDirectedTest,
                         ::testing::Combine(::testing::Values(0u, kOurReader, 0x999u), ::testing::Bool()));

/* The writer's fixed parameters every sample of an enabled writer carries in front of its own: a topic name. */
Bytes writerParameters(bool little)
{
    Bytes out;
    put16(&out, 0x0005, little);
    put16(&out, 8, little);
    put32(&out, 4, little);
    out.insert(out.end(), {'T', 'o', 'p', 0});
    return out;
}

/* byte order (little?), has the sample a parameter list of its own? */
class SrWriterRepairWriterParametersTest : public SrWriterRepairSampleFixture,
                                           public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

/*
 * The writer's parameters go only in front of the sample's own list, which
 * ends with the sentinel: a repair of a sample without a list of its own
 * carries no inline QoS at all, or its list would have no end and the reader
 * would drop the repair every time it came.
 */
TEST_P(SrWriterRepairWriterParametersTest, RepairCarriesATerminatedListOrNone)
{
    const bool little = std::get<0>(GetParam());
    const bool withOwn = std::get<1>(GetParam());
    const Bytes fixed = writerParameters(little);
    writerQos.assign(fixed.begin(), fixed.end());
    writerQosBuffer = {(int32_t)writerQos.size(), (char *)writerQos.data()};
    second().extraInlineQos = &writerQosBuffer;
    if (little) {
        second().flags |= MIG_RTPS_FLAG_E;
    }
    if (withOwn) {
        inlineQos = ownParameter(little) + sentinel(little);
        second().inlineQos.pointer = (char *)inlineQos.data();
        second().inlineQos.length = (int32_t)inlineQos.size();
        second().flags |= MIG_RTPS_DATA_FLAG_Q;
    }
    dressed = inlineQos;
    dressedFlags = second().flags;

    const std::vector<WriterMessage> messages = nackSecond(false);
    const Received *data = dataOf(messages, 2);
    ASSERT_NE(nullptr, data);
    const Bytes sent(data->body.begin() + data->octetsToInlineQos, data->body.end());
    const Bytes payload(history[2]->payload, history[2]->payload + sizeof(history[2]->payload));
    if (withOwn) {
        EXPECT_NE(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
        EXPECT_EQ(fixed + ownParameter(little) + sentinel(little) + payload, sent);
        /* The reader's walk over the list stops at the sentinel, right before the payload. */
        const unsigned char *cursor = sent.data();
        ASSERT_TRUE(MIGRtpsInlineQos_skip(&cursor, !little, (int32_t)sent.size()));
        EXPECT_EQ(sent.data() + sent.size() - payload.size(), cursor);
    } else {
        EXPECT_EQ(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
        EXPECT_EQ(payload, sent);
    }
    expectUndressed();
    second().extraInlineQos = nullptr;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SrWriterRepairWriterParametersTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

} // namespace
