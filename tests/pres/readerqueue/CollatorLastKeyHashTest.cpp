#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorFixture.h"

namespace {

int32_t LastKeyHashTest_seenLength = -1;
int32_t LastKeyHashTest_seenEndianness = -1;

/* Reads a header only when told the payload has one, then the 12 key bytes; remembers how many bytes it was given. */
QELBool LastKeyHashTest_skipHeader(QELCdrStream *stream, QELBool hasHeader)
{
    if (hasHeader) {
        if (!QELCdrStream_checkSize(stream, 4)) {
            return QEL_FALSE;
        }
        QELCdrStream_incrementCurrentPosition(stream, 4);
    }
    LastKeyHashTest_seenLength = QELCdrStream_getRemainder(stream);
    LastKeyHashTest_seenEndianness = stream->streamEndianness;
    return QEL_TRUE;
}

QELBool LastKeyHashTest_sampleToKeyHash(PRESTypePluginEndpointData, QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                        QELBool hasHeader, void *)
{
    if (!LastKeyHashTest_skipHeader(stream, hasHeader) || !QELCdrStream_checkSize(stream, 12)) {
        return QEL_FALSE;
    }
    memset(keyHash, 0, sizeof(*keyHash));
    QELCdrStream_getBytes(stream, keyHash->value, 12);
    keyHash->length = 16;
    return QEL_TRUE;
}

QELBool LastKeyHashTest_deserializeKey(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                       QELBool hasHeader, QELBool, void *)
{
    if (!LastKeyHashTest_skipHeader(stream, hasHeader) || !QELCdrStream_checkSize(stream, 12)) {
        return QEL_FALSE;
    }
    QELCdrStream_getBytes(stream, *sample, 12);
    return QEL_TRUE;
}

/* One batch sample as a writer lays it out, little-endian. */
struct LastKeyHashTestSample {
    uint8_t flags;
    std::vector<unsigned char> inlineQos; /* without the sentinel */
    std::vector<unsigned char> data;
};

const uint8_t LAST_KEY_TIMESTAMP = 0x01;
const uint8_t LAST_KEY_INLINE_QOS = 0x02;
const uint8_t LAST_KEY_DATA = 0x08;
const uint8_t LAST_KEY_NO_PAYLOAD = 0x10;
const uint8_t LAST_KEY_KEY = 0x20;

std::vector<unsigned char> LastKeyHashTest_key(unsigned char first)
{
    std::vector<unsigned char> key;
    for (int i = 0; i < 12; ++i) {
        key.push_back((unsigned char)(first + i));
    }
    return key;
}

std::vector<unsigned char> LastKeyHashTest_parameter(uint16_t id, std::vector<unsigned char> value)
{
    std::vector<unsigned char> out = {(unsigned char)id, (unsigned char)(id >> 8), (unsigned char)value.size(), 0};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

void LastKeyHashTest_put32(std::vector<unsigned char> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back((unsigned char)(value >> (8 * i)));
    }
}

/* A collator whose streams stand at a DATA_BATCH built from samples, in exactly sized buffers. */
struct LastKeyHashFixture {
    CollatorHolder holder;
    std::unique_ptr<char[]> info;
    std::unique_ptr<char[]> payload;
    int32_t infoLength = 0;
    int32_t payloadLength = 0;
    PRESCstReaderCollatorReceivedData data;

    explicit LastKeyHashFixture(const PRESCstReaderCollatorProperty &property = CollatorFixture_property())
        : holder(property)
    {
        memset(&data, 0, sizeof(data));
        data.isBatch = QEL_TRUE;
        if (holder.collator != nullptr) {
            holder.type.plugin.serialized_sample_to_keyhash = LastKeyHashTest_sampleToKeyHash;
            holder.type.plugin.deserialize_key = LastKeyHashTest_deserializeKey;
        }
        LastKeyHashTest_seenLength = -1;
    }
    void set(const std::vector<unsigned char> &infoBytes, const std::vector<unsigned char> &payloadBytes)
    {
        infoLength = (int32_t)infoBytes.size();
        payloadLength = (int32_t)payloadBytes.size();
        info.reset(new char[infoBytes.size()]);
        payload.reset(new char[payloadBytes.size()]);
        std::copy(infoBytes.begin(), infoBytes.end(), info.get());
        std::copy(payloadBytes.begin(), payloadBytes.end(), payload.get());
        QELCdrStream_init(&holder.collator->batchSampleInfoStream);
        QELCdrStream_setBuffer(&holder.collator->batchSampleInfoStream, info.get(), infoLength);
        QELCdrStream_setEndianness(&holder.collator->batchSampleInfoStream, 1);
        QELCdrStream_init(&holder.collator->stream);
        QELCdrStream_setBuffer(&holder.collator->stream, payload.get(), payloadLength);
    }
    void batch(const std::vector<LastKeyHashTestSample> &samples, bool firstHasTimestamp = false)
    {
        std::vector<unsigned char> infoBytes;
        std::vector<unsigned char> payloadBytes = {0, 1, 0, 0}; /* little-endian CDR for the whole batch */
        for (size_t i = 0; i < samples.size(); ++i) {
            const LastKeyHashTestSample &sample = samples[i];
            const bool timestamp = firstHasTimestamp && i == 0;
            const uint8_t flags = (uint8_t)(sample.flags | (timestamp ? LAST_KEY_TIMESTAMP : 0) |
                                            (sample.inlineQos.empty() ? 0 : LAST_KEY_INLINE_QOS));
            infoBytes.insert(infoBytes.end(), {0, flags});
            const uint16_t gap = timestamp ? 12 : 4;
            infoBytes.insert(infoBytes.end(), {(unsigned char)gap, 0});
            LastKeyHashTest_put32(infoBytes, (uint32_t)sample.data.size());
            if (timestamp) {
                LastKeyHashTest_put32(infoBytes, 7);
                LastKeyHashTest_put32(infoBytes, 0);
            }
            if (!sample.inlineQos.empty()) {
                infoBytes.insert(infoBytes.end(), sample.inlineQos.begin(), sample.inlineQos.end());
                infoBytes.insert(infoBytes.end(), {1, 0, 0, 0});
            }
            payloadBytes.insert(payloadBytes.end(), sample.data.begin(), sample.data.end());
        }
        set(infoBytes, payloadBytes);
    }
    QELBool lastKeyHash(PRESCstReaderCollatorKeyHash *keyHash)
    {
        return PRESCstReaderCollator_getLastInstanceKeyHash(holder.collator, keyHash, nullptr, &data, nullptr,
                                                            QEL_FALSE);
    }
    /* Both streams where they stood before the walk. */
    bool streamsRestored() const
    {
        return holder.collator->stream.currentPosition == payload.get() &&
               holder.collator->stream.bufferLength == payloadLength &&
               holder.collator->batchSampleInfoStream.currentPosition == info.get();
    }
};

const std::vector<unsigned char> LAST_KEY_DISPOSED = LastKeyHashTest_parameter(0x71, {0, 0, 0, 1});

TEST(PRESCstReaderCollatorLastKeyHash, ABatchGivesItsLastSampleWithAPayload)
{
    struct Case {
        const char *name;
        std::vector<LastKeyHashTestSample> samples;
        int expectedFirst; /* first key byte; -1: no sample has a payload */
    };
    const Case cases[] = {
        {"data, dispose without payload, key only",
         {{LAST_KEY_DATA, {}, LastKeyHashTest_key(0x10)},
          {LAST_KEY_NO_PAYLOAD, LAST_KEY_DISPOSED, {}},
          {LAST_KEY_KEY, {}, LastKeyHashTest_key(0x30)}},
         0x30},
        {"a trailing sample without payload is passed over",
         {{LAST_KEY_DATA, {}, LastKeyHashTest_key(0x10)},
          {LAST_KEY_DATA, {}, LastKeyHashTest_key(0x20)},
          {LAST_KEY_NO_PAYLOAD, LAST_KEY_DISPOSED, {}}},
         0x20},
        {"a key hash sent inline is taken as it is",
         {{LAST_KEY_DATA, {}, LastKeyHashTest_key(0x10)},
          {LAST_KEY_DATA, LastKeyHashTest_parameter(0x70, std::vector<unsigned char>(16, 0xA5)),
           LastKeyHashTest_key(0x20)}},
         0xA5},
        {"no sample with a payload", {{LAST_KEY_NO_PAYLOAD, LAST_KEY_DISPOSED, {}}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LastKeyHashFixture fixture;
        ASSERT_NE(nullptr, fixture.holder.collator);
        fixture.batch(c.samples, true);
        PRESCstReaderCollatorKeyHash keyHash;
        ASSERT_TRUE(fixture.lastKeyHash(&keyHash));
        EXPECT_EQ(16u, keyHash.length);
        EXPECT_EQ(c.expectedFirst < 0 ? 0 : c.expectedFirst, keyHash.value[0]);
        EXPECT_TRUE(fixture.streamsRestored());
    }
    /* Each sample's data is read alone: 12 bytes, no header of its own. */
    LastKeyHashFixture fixture;
    ASSERT_NE(nullptr, fixture.holder.collator);
    fixture.batch({{LAST_KEY_DATA, {}, LastKeyHashTest_key(0x10)}, {LAST_KEY_KEY, {}, LastKeyHashTest_key(0x40)}});
    PRESCstReaderCollatorKeyHash keyHash;
    ASSERT_TRUE(fixture.lastKeyHash(&keyHash));
    EXPECT_EQ(0x40, keyHash.value[0]);
    EXPECT_EQ(0x4B, keyHash.value[11]);
    EXPECT_EQ(12, LastKeyHashTest_seenLength);

    /* Hashed for XCDR2 when both representations are accepted, still read in the batch's byte order. */
    PRESCstReaderCollatorProperty both = CollatorFixture_property();
    both.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    LastKeyHashFixture twoRepresentations(both);
    ASSERT_NE(nullptr, twoRepresentations.holder.collator);
    twoRepresentations.batch({{LAST_KEY_KEY, {}, LastKeyHashTest_key(0x50)}});
    ASSERT_TRUE(twoRepresentations.lastKeyHash(&keyHash));
    EXPECT_EQ(0x50, keyHash.value[0]);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, keyHash.kind);
    EXPECT_EQ(1, LastKeyHashTest_seenEndianness);
}

TEST(PRESCstReaderCollatorLastKeyHash, HostileBatchesFailWithoutReadingPastTheirBytes)
{
    const std::vector<unsigned char> header = {0, 1, 0, 0};
    std::vector<unsigned char> key = header;
    std::vector<unsigned char> twelve = LastKeyHashTest_key(0x10);
    key.insert(key.end(), twelve.begin(), twelve.end());
    /* flags, octets to inline QoS and serialized length of one sample, little-endian. */
    auto infoOf = [](uint8_t flags, uint16_t gap, uint32_t length, std::vector<unsigned char> rest = {}) {
        std::vector<unsigned char> out = {0, flags, (unsigned char)gap, (unsigned char)(gap >> 8)};
        LastKeyHashTest_put32(out, length);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    struct Case {
        const char *name;
        std::vector<unsigned char> info;
        std::vector<unsigned char> payload;
        const char *message;
    };
    const Case cases[] = {
        {"an unknown encapsulation", infoOf(LAST_KEY_KEY, 4, 12), {0, 0x7F, 0, 0}, "deserialize encapsulation header"},
        {"no room for the encapsulation header",
         infoOf(LAST_KEY_KEY, 4, 0),
         {0, 1},
         "deserialize encapsulation header"},
        {"information shorter than its fixed part",
         {0, LAST_KEY_KEY, 4, 0, 12, 0},
         key,
         "!deserialize batch sample info\n"},
        {"inline QoS beyond the information", infoOf(LAST_KEY_KEY, 0xFFF0, 12), key,
         "!deserialize batch sample info\n"},
        {"a gap too small for the flagged timestamp", infoOf(LAST_KEY_KEY | LAST_KEY_TIMESTAMP, 4, 12, {0, 0, 0, 0}),
         key, "!deserialize batch sample info\n"},
        {"serialized length beyond the payload", infoOf(LAST_KEY_KEY, 4, 0xFFFFFFF0u), key,
         "!deserialize batch sample data\n"},
        {"a sample without payload claiming data beyond it", infoOf(LAST_KEY_NO_PAYLOAD, 4, 13), key,
         "!deserialize batch sample data\n"},
        {"a key shorter than the type's", infoOf(LAST_KEY_KEY, 4, 8), key, "!get key hash\n"},
        {"a parameter longer than the information", infoOf(LAST_KEY_KEY | LAST_KEY_INLINE_QOS, 4, 12, {0x71, 0, 64, 0}),
         key, "!get key hash\n"},
        {"a parameter of a sample without payload longer than the information",
         infoOf(LAST_KEY_NO_PAYLOAD | LAST_KEY_INLINE_QOS, 4, 0, {0x71, 0, 64, 0}), key, "!skip inline parameters\n"},
        {"inline QoS without sentinel",
         infoOf(LAST_KEY_NO_PAYLOAD | LAST_KEY_INLINE_QOS, 4, 0, {0x71, 0, 4, 0, 0, 0, 0, 1}), key,
         "!skip inline parameters\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LastKeyHashFixture fixture;
        ASSERT_NE(nullptr, fixture.holder.collator);
        fixture.set(c.info, c.payload);
        PRESCstReaderCollatorKeyHash keyHash;
        memset(&keyHash, 0x5A, sizeof(keyHash));
        ReaderQueueLog log;
        EXPECT_FALSE(fixture.lastKeyHash(&keyHash));
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        PRESCstReaderCollatorKeyHash cleared;
        memset(&cleared, 0, sizeof(cleared));
        cleared.length = 16;
        EXPECT_EQ(0, memcmp(&cleared, &keyHash, sizeof(keyHash)));
        EXPECT_TRUE(fixture.streamsRestored());
        EXPECT_LE(LastKeyHashTest_seenLength, 12);
    }
}

TEST(PRESCstReaderCollatorLastKeyHash, LocalWritesAndPlainDataGiveTheirOwnKeyHash)
{
    LastKeyHashFixture fixture;
    ASSERT_NE(nullptr, fixture.holder.collator);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    PRESCstReaderCollatorKeyHash keyHash;

    /* A local write without a sample: its key hash as it is, whatever its kind. */
    PRESCstReaderCollatorLocalData local;
    memset(&local, 0, sizeof(local));
    local.keyHash = CollatorFixture_keyHash(0x77, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2);
    ASSERT_TRUE(PRESCstReaderCollator_getLastInstanceKeyHash(collator, &keyHash, nullptr, nullptr, &local, QEL_FALSE));
    EXPECT_EQ(0x77, keyHash.value[0]);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, keyHash.kind);
    /* With a sample the key hash of the collator's representation is computed from it. */
    char sample[16] = {0x11};
    local.sample = sample;
    local.keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE;
    ASSERT_TRUE(PRESCstReaderCollator_getLastInstanceKeyHash(collator, &keyHash, nullptr, nullptr, &local, QEL_FALSE));
    EXPECT_EQ(0x11, keyHash.value[0]);
    const PRESTypePluginInstanceToKeyHashFunction toKeyHash = collator->typePlugin->instance_to_keyhash;
    collator->typePlugin->instance_to_keyhash = nullptr;
    ReaderQueueLog log;
    EXPECT_FALSE(PRESCstReaderCollator_getLastInstanceKeyHash(collator, &keyHash, nullptr, nullptr, &local, QEL_FALSE));
    EXPECT_TRUE(log.contains("!get key hash for local data\n")) << log.output();
    EXPECT_EQ(16u, keyHash.length);
    EXPECT_EQ(0, keyHash.value[0]);
    collator->typePlugin->instance_to_keyhash = toKeyHash;

    /* A plain DATA carries its key with its own header. */
    std::vector<unsigned char> payload = {0, 1, 0, 0};
    std::vector<unsigned char> key = LastKeyHashTest_key(0x60);
    payload.insert(payload.end(), key.begin(), key.end());
    fixture.set({}, payload);
    fixture.data.isBatch = QEL_FALSE;
    fixture.data.submessageFlags = PRES_CST_READER_COLLATOR_DATA_FLAG_KEY;
    ASSERT_TRUE(fixture.lastKeyHash(&keyHash));
    EXPECT_EQ(0x60, keyHash.value[0]);
    EXPECT_TRUE(fixture.streamsRestored());
    fixture.set({}, {0, 1, 0, 0, 0x60});
    ReaderQueueLog shortKey;
    EXPECT_FALSE(fixture.lastKeyHash(&keyHash));
    EXPECT_TRUE(shortKey.contains("!get key hash\n")) << shortKey.output();
}

} // namespace
