#include <gtest/gtest.h>

#include "cdr/Md5.h"
#include "pres/readerqueue/CollatorFixture.h"
#include "writer_history/PRESWriterHistoryDriver.h"

namespace {

int CollatorSampleDataTest_calls = 0;

QELBool CollatorSampleDataTest_firstByteOdd(void *, void *, void *, QELCdrStream *stream,
                                            const PRESCstReaderCollatorEntry *)
{
    ++CollatorSampleDataTest_calls;
    return (stream->currentPosition[0] & 1) != 0;
}

int32_t CollatorSampleDataTest_caching(void *)
{
    return 1;
}

/* A collator over the fake type and one payload at its stream. */
struct SampleDataFixture {
    CollatorHolder holder;
    std::vector<unsigned char> payload;
    char user[16] = {0};
    PRESCstReaderCollatorSample sample;

    explicit SampleDataFixture(uint32_t pluginKind = 0, int32_t queryConditionFilters = 0)
        : holder(property(queryConditionFilters))
    {
        holder.type.plugin.kind = pluginKind;
        memset(&sample, 0, sizeof(sample));
        sample.userSample = user;
        sample.hasData = QEL_TRUE;
    }
    static PRESCstReaderCollatorProperty property(int32_t queryConditionFilters)
    {
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        if (queryConditionFilters > 0) {
            p.maxQueryConditionFilters = queryConditionFilters;
        }
        return p;
    }
    void at(std::vector<unsigned char> bytes)
    {
        payload = bytes;
        QELCdrStream_init(&holder.collator->stream);
        QELCdrStream_setBuffer(&holder.collator->stream, reinterpret_cast<char *>(payload.data()),
                               (int32_t)payload.size());
    }
    QELBool store(const PRESCstReaderCollatorKeyHash *keyHash = nullptr, QELBool keyOnly = QEL_FALSE)
    {
        int32_t reason = 0;
        PRESCstReaderCollatorKeyedEntry *slot = nullptr;
        return PRESCstReaderCollator_storeSampleData(holder.collator, &slot, keyHash, &sample, &reason, keyOnly,
                                                     nullptr, nullptr, QEL_FALSE, 0);
    }
};

std::vector<unsigned char> CollatorSampleDataTest_payload(unsigned char first, uint8_t encapsulation = 1)
{
    std::vector<unsigned char> bytes = {0, encapsulation, 0, 0};
    for (int i = 0; i < 12; ++i)
        bytes.push_back((unsigned char)(first + i));
    return bytes;
}

TEST(PRESCstReaderCollatorSampleData, DeserializesThePayloadOrSaysWhichTopicFailed)
{
    SampleDataFixture fixture;
    ASSERT_NE(nullptr, fixture.holder.collator);
    fixture.at(CollatorSampleDataTest_payload(0x41));
    ASSERT_TRUE(fixture.store());
    EXPECT_EQ(0x41, fixture.user[0]);
    EXPECT_FALSE(fixture.sample.noPayload);
    fixture.at({0, 1, 0, 0});
    ASSERT_TRUE(fixture.store());
    EXPECT_TRUE(fixture.sample.noPayload);
    ReaderQueueLog log;
    fixture.at({0, 1, 0, 0, 1, 2});
    EXPECT_FALSE(fixture.store(nullptr, QEL_TRUE));
    EXPECT_TRUE(log.contains("deserialize key error in topic 'unknown' with type 'unknown'")) << log.output();
}

TEST(PRESCstReaderCollatorSampleData, SerializedFiltersReadTheEncapsulationFirst)
{
    SampleDataFixture fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
    ASSERT_NE(nullptr, fixture.holder.collator);
    PRESCstReaderCollatorContentFilter filter = {nullptr, nullptr, nullptr, CollatorSampleDataTest_firstByteOdd,
                                                 nullptr, nullptr, nullptr};
    PRESCstReaderCollator_setContentFilter(fixture.holder.collator, &filter);
    struct Case {
        uint8_t encapsulation;
        unsigned char first;
        bool stored;
        int32_t result;
    };
    const Case cases[] = {
        {1, 0x41, true, 1}, {0, 0x42, true, 2}, {11, 0x43, true, 1}, {4, 0x41, false, 0}, {12, 0x41, false, 0}};
    for (const Case &c : cases) {
        fixture.sample.contentFilterResult = 0;
        fixture.at(CollatorSampleDataTest_payload(c.first, c.encapsulation));
        ReaderQueueLog log;
        EXPECT_EQ(c.stored, fixture.store() != 0) << (int)c.encapsulation;
        EXPECT_EQ(c.result, fixture.sample.contentFilterResult) << (int)c.encapsulation;
        EXPECT_EQ(!c.stored, log.contains("deserialize cdr encapsulation")) << log.output();
    }
}

/* A filter that reads {long 7; short 3; double 2.5} through the stream, as a serialized-sample filter does. */
QELBool CollatorSampleDataTest_readsMembers(void *, void *, void *, QELCdrStream *stream,
                                            const PRESCstReaderCollatorEntry *)
{
    int32_t l = 0;
    int16_t s = 0;
    double d = 0;
    return QELCdrStream_deserializeLong(stream, &l) && QELCdrStream_deserializeShort(stream, &s) &&
           QELCdrStream_deserializeDouble(stream, &d) && l == 7 && s == 3 && d == 2.5;
}

/* {long 7; short 3; double 2.5} under an encapsulation header, the double aligned as the encoding version asks. */
std::vector<unsigned char> CollatorSampleDataTest_members(uint8_t encapsulation)
{
    const bool little = (encapsulation & 1) != 0;
    std::vector<unsigned char> bytes = {0, encapsulation, 0, 0};
    auto put = [&](const void *value, size_t size) {
        const unsigned char *in = static_cast<const unsigned char *>(value);
        for (size_t i = 0; i < size; ++i) {
            bytes.push_back(in[little ? i : size - 1 - i]); /* the host is little-endian */
        }
    };
    const int32_t l = 7;
    const int16_t s = 3;
    const double d = 2.5;
    put(&l, 4);
    put(&s, 2);
    while ((bytes.size() - 4) % (encapsulation > 5 ? 4 : 8) != 0) {
        bytes.push_back(0);
    }
    put(&d, 8);
    return bytes;
}

/*
 * The filter reads the payload as its encapsulation header says: in its byte order, aligned from the header's
 * end, with the encoding version's largest alignment.
 */
TEST(PRESCstReaderCollatorSampleData, SerializedFiltersReadMembersAsTheHeaderSays)
{
    SampleDataFixture fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
    ASSERT_NE(nullptr, fixture.holder.collator);
    PRESCstReaderCollatorContentFilter filter = {nullptr, nullptr, nullptr, CollatorSampleDataTest_readsMembers,
                                                 nullptr, nullptr, nullptr};
    PRESCstReaderCollator_setContentFilter(fixture.holder.collator, &filter);
    const uint8_t encapsulations[] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                      QEL_CDR_ENCAPSULATION_ID_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    for (uint8_t encapsulation : encapsulations) {
        fixture.sample.contentFilterResult = 0;
        fixture.at(CollatorSampleDataTest_members(encapsulation));
        ASSERT_TRUE(fixture.store()) << (int)encapsulation;
        EXPECT_EQ(1, fixture.sample.contentFilterResult) << (int)encapsulation;
    }
}

TEST(PRESCstReaderCollatorSampleData, CachedVerdictsGoStaleWithANewContentFilter)
{
    SampleDataFixture fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED);
    ASSERT_NE(nullptr, fixture.holder.collator);
    ASSERT_NE(nullptr, fixture.holder.instance(0x41));
    PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(0x41);
    PRESCstReaderCollatorContentFilter filter = {
        nullptr, CollatorSampleDataTest_caching, nullptr, CollatorSampleDataTest_firstByteOdd, nullptr, nullptr,
        nullptr};
    PRESCstReaderCollator_setContentFilter(fixture.holder.collator, &filter);
    CollatorSampleDataTest_calls = 0;
    const int expectedCalls[] = {1, 1, 2};
    for (int round = 0; round < 3; ++round) {
        if (round == 2) {
            PRESCstReaderCollator_setContentFilter(fixture.holder.collator, &filter);
        }
        fixture.sample.contentFilterResult = 0;
        fixture.at(CollatorSampleDataTest_payload(0x41));
        ASSERT_TRUE(fixture.store(&keyHash));
        EXPECT_EQ(1, fixture.sample.contentFilterResult) << round;
        EXPECT_EQ(expectedCalls[round], CollatorSampleDataTest_calls) << round;
    }
}

QELBool CollatorSampleDataTest_none(void *, void *, void *, QELCdrStream *, const PRESCstReaderCollatorEntry *)
{
    return QEL_FALSE;
}

/* Two instance-based query conditions on serialized samples: each judges the instance itself, in either order. */
TEST(PRESCstReaderCollatorSampleData, EachInstanceBasedQuerySlotKeepsItsOwnVerdict)
{
    const struct {
        PRESCstReaderCollatorEvaluateSerializedFunction filters[2];
        uint32_t passMask;
    } cases[] = {
        {{CollatorSampleDataTest_none, CollatorSampleDataTest_firstByteOdd}, 2u},
        {{CollatorSampleDataTest_firstByteOdd, CollatorSampleDataTest_none}, 1u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.passMask);
        SampleDataFixture fixture(PRES_TYPEPLUGIN_KIND_SERIALIZED, 2);
        ASSERT_NE(nullptr, fixture.holder.collator);
        ASSERT_NE(nullptr, fixture.holder.instance(0x41));
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(0x41);
        for (int32_t slot = 0; slot < 2; ++slot) {
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(fixture.holder.collator, slot, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, c.filters[slot], 1, QEL_TRUE,
                                                                nullptr));
        }
        for (int round = 0; round < 2; ++round) {
            fixture.sample.queryConditionPassMask = 0;
            fixture.at(CollatorSampleDataTest_payload(0x41));
            ASSERT_TRUE(fixture.store(&keyHash));
            EXPECT_EQ(c.passMask, fixture.sample.queryConditionPassMask) << "round " << round;
        }
        for (int32_t slot = 0; slot < 2; ++slot) {
            PRESCstReaderCollator_removeQueryCondition(fixture.holder.collator, slot);
        }
    }
}

TEST(PRESCstReaderCollatorSampleData, SampleHashIsTheMd5OfThePayloadAfterItsHeader)
{
    SampleDataFixture fixture;
    ASSERT_NE(nullptr, fixture.holder.collator);
    fixture.holder.collator->property.computeSampleHash = QEL_TRUE;
    std::vector<unsigned char> bytes = CollatorSampleDataTest_payload(0x10);
    fixture.at(bytes);
    ASSERT_TRUE(fixture.store());
    unsigned char expected[16];
    QELCdrMD5_digest(expected, bytes.data() + 4, (int32_t)bytes.size() - 4);
    EXPECT_EQ(0, memcmp(expected, fixture.sample.hash, 16));
}

} // namespace

namespace {

bool g_collatorDecodeRefuses = false;

/* The suite's stand-in: the payload's octets after the encapsulation header come inverted. */
QELBool CollatorSampleDataTest_decode(PRESParticipant *, REDABuffer *out, const REDABuffer *in, PRESSecurityHandle,
                                      PRESSecurityHandle)
{
    if (g_collatorDecodeRefuses || in->length > out->length) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < in->length; ++i) {
        out->pointer[i] = (char)(i < 4 ? in->pointer[i] : ~in->pointer[i]);
    }
    out->length = in->length;
    return QEL_TRUE;
}

} // namespace

/*
 * A payload its writer encoded is decoded before anything reads it, filters or not; without a decoder, or when the
 * suite refuses, the sample is refused with the decode reason. Either way the stream ends up past the payload.
 */
TEST(PRESCstReaderCollatorSampleData, EncodedPayloadsAreDecodedBeforeTheyAreRead)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.decodeSerializedData = CollatorSampleDataTest_decode;
    PRESWriterHistoryDriverSecurityParticipant suite;
    memset(&suite, 0, sizeof(suite));
    suite.plugin = &plugin;
    int localHandle = 0;
    int remoteHandle = 0;
    const struct {
        const char *name;
        bool decoder;
        bool refuses;
        bool stored;
    } cases[] = {
        {"decoded", true, false, true},
        {"no decoder", false, false, false},
        {"suite refuses", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleDataFixture fixture;
        ASSERT_NE(nullptr, fixture.holder.collator);
        PRESReaderQueueSecurityDecodeContext context;
        memset(&context, 0, sizeof(context));
        context.participant = &suite;
        context.localCryptoHandle = &localHandle;
        PRESCstReaderCollator_setSecurityDecodeContext(fixture.holder.collator, c.decoder ? &context : nullptr);
        fixture.holder.collator->remoteCryptoData = &remoteHandle;
        g_collatorDecodeRefuses = c.refuses;
        std::vector<unsigned char> encoded = CollatorSampleDataTest_payload(0x41);
        for (size_t i = 4; i < encoded.size(); ++i) {
            encoded[i] = (unsigned char)~encoded[i];
        }
        fixture.at(encoded);
        ReaderQueueLog log;
        int32_t reason = 0;
        PRESCstReaderCollatorKeyedEntry *slot = nullptr;
        EXPECT_EQ(c.stored,
                  PRESCstReaderCollator_storeSampleData(fixture.holder.collator, &slot, nullptr, &fixture.sample,
                                                        &reason, QEL_FALSE, nullptr, nullptr, QEL_TRUE, 0) != 0);
        if (c.stored) {
            EXPECT_EQ(0x41, fixture.user[0]);
            EXPECT_EQ(0, QELCdrStream_getRemainder(&fixture.holder.collator->stream));
        } else {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_DECODE, reason);
            EXPECT_TRUE(log.contains("!decode")) << log.output();
        }
    }
}
