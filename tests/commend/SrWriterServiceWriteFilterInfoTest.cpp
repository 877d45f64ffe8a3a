#include <gtest/gtest.h>

#include <vector>

#include "InlineQosBytes.h"
#include "SrWriterReaderFixture.h"

namespace sr_writer_service_write_filter_info_test {

/* A status-info parameter the history wrote before the write. */
Bytes ownParameter(bool little)
{
    Bytes out;
    put16(&out, 0x0071, little);
    put16(&out, 4, little);
    put32(&out, 0, little);
    return out;
}

Bytes filterParameter(bool little, uint32_t result, const std::vector<const int32_t *> &signatures)
{
    Bytes out;
    put16(&out, 0x0055, little);
    put16(&out, (uint16_t)(12 + 16 * signatures.size()), little);
    put32(&out, 1, little);
    put32(&out, result, little);
    put32(&out, (uint32_t)signatures.size(), little);
    for (const int32_t *signature : signatures) {
        for (int i = 0; i < 4; ++i) {
            put32(&out, (uint32_t)signature[i], little);
        }
    }
    return out;
}

const int32_t kSignatures[3][4] = {{0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}, {0x31, 0x32, 0x33, 0x34}};
/* Three readers behind one locator; the last is the fixture's own, whose traffic the test sees. */
const uint32_t kReaders[3] = {0x207, 0x307, 0x107};
const int32_t kCapacity = 128;

/* byte order of the sample (little?) */
class SrWriterWriteFilterInfoTest : public SrWriterReaderFixture, public ::testing::WithParamInterface<bool> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    /* Sample 1 with its own parameter and the sentinel in a buffer with room to grow. */
    void dressFirst(bool little)
    {
        const Bytes own = ownParameter(little) + sentinel(little);
        buffer = own;
        buffer.resize(kCapacity, 0xEE);
        MIGGeneratorSample &s = history[1]->sample;
        s.inlineQos.pointer = (char *)buffer.data();
        s.inlineQos.length = (int32_t)own.size();
        s.inlineQosCapacity = kCapacity;
        s.trailingParameterEnd = -1;
        s.flags |= MIG_RTPS_DATA_FLAG_Q | (little ? MIG_RTPS_FLAG_E : 0);
    }
    static const Received *dataOf(const std::vector<WriterMessage> &messages)
    {
        for (const WriterMessage &m : messages) {
            for (const Received &r : m.submessages) {
                if (r.id == MIG_RTPS_DATA) {
                    return &r;
                }
            }
        }
        return nullptr;
    }
    Bytes inlineQosAndPayloadOf(const Received &data)
    {
        return Bytes(data.body.begin() + data.octetsToInlineQos, data.body.end());
    }
    Bytes payload() { return Bytes(history[1]->payload, history[1]->payload + sizeof(history[1]->payload)); }

    Bytes buffer;
};

TEST_P(SrWriterWriteFilterInfoTest, FilteredWriteLeavesOneSignatureThatRepairsRewritePerReader)
{
    const bool little = GetParam();
    ASSERT_TRUE(createWriter(1, 0));
    for (int i = 0; i < 3; ++i) {
        readerProperty16.filterIndex = i;
        memcpy(readerProperty16.readerParameters, kSignatures[i], sizeof(kSignatures[i]));
        ASSERT_TRUE(matchReader(nullptr, kReaders[i]));
    }
    recordWriterOutput();
    writerMessages();
    addToHistory(1);
    dressFirst(little);
    /* The second reader's filter drops the sample; all three were evaluated. */
    COMMENDSrWriterServiceWriteReaderLists lists;
    memset(&lists, 0, sizeof(lists));
    lists.filteredBits = 1u << 1;
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[1]->sample, 0, nullptr, &lists, worker));

    const Bytes own = ownParameter(little);
    const std::vector<WriterMessage> written = writerMessages();
    const Received *data = dataOf(written);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(little, (data->flags & MIG_RTPS_FLAG_E) != 0);
    EXPECT_NE(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
    EXPECT_EQ(own + filterParameter(little, 0xA0000000u, {kSignatures[0], kSignatures[1], kSignatures[2]}) +
                  sentinel(little) + payload(),
              inlineQosAndPayloadOf(*data));

    /* Whatever went out, the sample keeps one signature, the first, with its sentinel. */
    const MIGGeneratorSample &s = history[1]->sample;
    const Bytes kept = own + filterParameter(little, 0x80000000u, {kSignatures[0]}) + sentinel(little);
    ASSERT_EQ((int32_t)kept.size(), s.inlineQos.length);
    EXPECT_EQ(kept, Bytes(buffer.begin(), buffer.begin() + s.inlineQos.length));
    EXPECT_EQ((int32_t)own.size() + 16, s.trailingParameterEnd);
    EXPECT_NE(0, s.flags & MIG_RTPS_DATA_FLAG_Q);

    /* The fixture's reader NACKs the sample: its repair carries that reader's own signature. */
    ackNack(1, 1, {1}, 1);
    const std::vector<WriterMessage> repaired = writerMessages();
    const Received *repair = dataOf(repaired);
    ASSERT_NE(nullptr, repair);
    EXPECT_EQ(own + filterParameter(little, 0x80000000u, {kSignatures[2]}) + sentinel(little) + payload(),
              inlineQosAndPayloadOf(*repair));
    EXPECT_EQ(kept, Bytes(buffer.begin(), buffer.begin() + s.inlineQos.length));
}

/*
 * A sample whose buffer has no room for the content-filter info goes out with
 * its own parameters, the info and the sentinel in a copy, small or large;
 * the sample itself is left as the history wrote it.
 */
TEST_P(SrWriterWriteFilterInfoTest, FilteredWriteOfASampleWithoutRoomCarriesItsOwnParametersInACopy)
{
    const bool little = GetParam();
    ASSERT_TRUE(createWriter(1, 0));
    for (int i = 0; i < 3; ++i) {
        readerProperty16.filterIndex = i;
        memcpy(readerProperty16.readerParameters, kSignatures[i], sizeof(kSignatures[i]));
        ASSERT_TRUE(matchReader(nullptr, kReaders[i]));
    }
    recordWriterOutput();
    writerMessages();
    const uint16_t ownSizes[] = {4, 600}; /* a status info; a parameter past the writer's room on the stack */
    int64_t sn = 1;
    for (uint16_t size : ownSizes) {
        SCOPED_TRACE(size);
        Bytes own;
        put16(&own, size == 4 ? 0x0071 : 0x8001, little);
        put16(&own, size, little);
        own.resize(own.size() + size, 0x5A);
        buffer = own + sentinel(little);
        const Bytes asWritten = buffer;
        addToHistory(sn);
        MIGGeneratorSample &sample = history[sn]->sample;
        sample.inlineQos.pointer = (char *)buffer.data();
        sample.inlineQos.length = (int32_t)buffer.size();
        sample.inlineQosCapacity = (int32_t)buffer.size();
        sample.trailingParameterEnd = -1;
        sample.flags |= MIG_RTPS_DATA_FLAG_Q | (little ? MIG_RTPS_FLAG_E : 0);
        COMMENDSrWriterServiceWriteReaderLists lists;
        memset(&lists, 0, sizeof(lists));
        lists.filteredBits = 1u << 1;
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr, &sample, 0,
                                                 nullptr, &lists, worker));
        const std::vector<WriterMessage> written = writerMessages();
        const Received *data = dataOf(written);
        ASSERT_NE(nullptr, data);
        EXPECT_NE(0, data->flags & MIG_RTPS_DATA_FLAG_Q);
        const Bytes payload(history[sn]->payload, history[sn]->payload + sizeof(history[sn]->payload));
        EXPECT_EQ(own + filterParameter(little, 0xA0000000u, {kSignatures[0], kSignatures[1], kSignatures[2]}) +
                      sentinel(little) + payload,
                  inlineQosAndPayloadOf(*data));
        EXPECT_EQ(asWritten, buffer);
        EXPECT_EQ((int32_t)asWritten.size(), sample.inlineQos.length);
        EXPECT_EQ((char *)buffer.data(), sample.inlineQos.pointer);
        ++sn;
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SrWriterWriteFilterInfoTest, ::testing::Bool());

} // namespace sr_writer_service_write_filter_info_test
