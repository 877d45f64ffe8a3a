#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "mig/Rtps.h"
#include "pres/readerqueue/CollatorFixture.h"
#include "reda/FastBufferPool.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "writer_history/DriverFixture.h"

namespace {

/* A little-endian parameter list. */
struct ParameterList {
    std::vector<unsigned char> bytes;
    ParameterList &add(uint16_t id, std::vector<unsigned char> value, int32_t declared = -1)
    {
        uint16_t length = (uint16_t)(declared >= 0 ? declared : (int32_t)value.size());
        bytes.push_back((unsigned char)(id & 0xFF));
        bytes.push_back((unsigned char)(id >> 8));
        bytes.push_back((unsigned char)(length & 0xFF));
        bytes.push_back((unsigned char)(length >> 8));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    ParameterList &sentinel() { return add(0x0001, {}); }
};

std::vector<unsigned char> CollatorStoreTest_words(std::initializer_list<uint32_t> words)
{
    std::vector<unsigned char> out;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            out.push_back((unsigned char)(word >> (8 * i)));
    }
    return out;
}

std::vector<unsigned char> CollatorStoreTest_guid(uint32_t host, uint32_t object)
{
    unsigned char out[16];
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = host;
    guid.objectId = object;
    MIGRtps_writeGuid(out, &guid);
    return std::vector<unsigned char>(out, out + 16);
}

MIGRtpsGuid CollatorStoreTest_guidOf(uint32_t host, uint32_t object)
{
    MIGRtpsGuid guid;
    memset(&guid, 0, sizeof(guid));
    guid.prefix.hostId = host;
    guid.objectId = object;
    return guid;
}

const uint32_t kOurSignature[4] = {0x11, 0x22, 0x33, 0x44};

/* A collator, one entry, one remote writer and a received DATA over a parameter list. */
struct StoreFixture {
    CollatorHolder holder;
    PRESCstReaderCollatorEntry *entry = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue queue;
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream stream;
    std::vector<unsigned char> bytes;

    explicit StoreFixture(const PRESCstReaderCollatorProperty &property = StoreFixture::property()) : holder(property)
    {
        int32_t reason = 0;
        if (holder.collator != nullptr) {
            holder.collator->contentFilterSignature = kOurSignature;
            entry = PRESCstReaderCollator_getCollatorEntry(holder.collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE,
                                                           QEL_FALSE, QEL_FALSE);
        }
        memset(&queue, 0, sizeof(queue));
        queue.writerGuid = CollatorStoreTest_guidOf(0xAB, 0x102);
        queue.virtualGuid = CollatorStoreTest_guidOf(0xAB, 0x1102);
        queue.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        memset(&data, 0, sizeof(data));
        QELCdrStream_init(&stream);
    }
    ~StoreFixture()
    {
        if (entry != nullptr) {
            if (entry->signature != nullptr) {
                REDAFastBufferPool_returnBuffer(holder.collator->sampleSignaturePool, entry->signature);
            }
            REDAFastBufferPool_returnBuffer(holder.collator->entryPool, entry);
        }
    }
    static PRESCstReaderCollatorProperty property()
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.readerGuid = CollatorStoreTest_guidOf(0xCD, 0x107);
        property.topicQueryGuid = CollatorStoreTest_guidOf(0xCD, 0x1c1);
        return property;
    }
    QELBool store(const std::vector<unsigned char> &list, int32_t inlineQosLength = -1)
    {
        bytes = list;
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, 1);
        data.stream = &stream;
        data.submessageFlags = PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS;
        data.inlineQosLength = inlineQosLength >= 0 ? inlineQosLength : (int32_t)bytes.size();
        int32_t reason = 0;
        return PRESCstReaderCollator_storeInlineQos(holder.collator, &queue, entry, &reason, &data, nullptr, QEL_FALSE);
    }
};

struct InlineQosCase {
    const char *what;
    ParameterList list;
    int32_t inlineQosLength;
    bool stored;
    const char *logged;
};

TEST(PRESCstReaderCollatorStore, InlineQosIsReadWithinItsBoundsAndUnknownIdsByTheirMustUnderstandBit)
{
    const std::vector<unsigned char> hash(16, 0x5A);
    const InlineQosCase cases[] = {
        {"unknown id skipped", ParameterList().add(0x3000, {1, 2, 3, 4}).sentinel(), -1, true,
         "ignoring unknown inline QoS"},
        {"unknown must-understand id", ParameterList().add(0x3000 | 0x4000, {1, 2, 3, 4}).sentinel(), -1, false,
         "dropping message due to incompatible inline QoS"},
        {"known id with must-understand", ParameterList().add(0x0006 | 0x4000, CollatorStoreTest_words({9})).sentinel(),
         -1, true, nullptr},
        {"no sentinel", ParameterList().add(0x0006, CollatorStoreTest_words({9})), -1, false,
         "sentinel not found when deserializing inline params"},
        {"sentinel past the declared length", ParameterList().add(0x0006, CollatorStoreTest_words({9})).sentinel(), 8,
         false, "sentinel not found when deserializing inline params"},
        {"parameter past the inline QoS", ParameterList().add(0x0070, hash, 200).sentinel(), -1, false,
         "deserialize inline parameter"},
        {"key hash shorter than 16", ParameterList().add(0x0070, std::vector<unsigned char>(12, 1)).sentinel(), -1,
         false, "deserialize inline parameter"},
        {"GUID shorter than 16", ParameterList().add(0x8011, std::vector<unsigned char>(8, 1)).sentinel(), -1, false,
         "deserialize inline parameter"},
        {"sequence number shorter than 8", ParameterList().add(0x0056, CollatorStoreTest_words({1})).sentinel(), -1,
         false, "deserialize inline parameter"},
        {"duration shorter than 8", ParameterList().add(0x002b, CollatorStoreTest_words({1})).sentinel(), -1, false,
         "deserialize inline parameter"},
        {"status info shorter than 4", ParameterList().add(0x0071, {}).sentinel(), -1, false,
         "deserialize inline parameter"},
        {"signature count past its parameter",
         ParameterList().add(0x0055, CollatorStoreTest_words({1, 0x80000000u, 3, 0x11, 0x22, 0x33, 0x44})).sentinel(),
         -1, false, "deserialize inline parameter"},
        {"two bitmap words", ParameterList().add(0x0055, CollatorStoreTest_words({2, 0, 0, 0})).sentinel(), -1, false,
         "deserialize inline parameter"},
    };
    for (const InlineQosCase &c : cases) {
        StoreFixture fixture;
        ASSERT_NE(nullptr, fixture.entry) << c.what;
        ReaderQueueLog log;
        EXPECT_EQ(c.stored, fixture.store(c.list.bytes, c.inlineQosLength) != 0) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what << ": " << log.output();
        }
    }
}

TEST(PRESCstReaderCollatorStore, InlineQosFillsTheEntry)
{
    StoreFixture fixture;
    ASSERT_NE(nullptr, fixture.entry);
    std::vector<unsigned char> original = CollatorStoreTest_guid(0xEE, 0x202);
    std::vector<unsigned char> sn = CollatorStoreTest_words({0, 77});
    original.insert(original.end(), sn.begin(), sn.end());
    ParameterList list;
    list.add(0x0006, CollatorStoreTest_words({12}))
        .add(0x0023, CollatorStoreTest_words({3, 4}))
        .add(0x002b, CollatorStoreTest_words({60, 0}))
        .add(0x0056, CollatorStoreTest_words({0, 5}))
        .add(0x0061, original)
        .add(0x0070, std::vector<unsigned char>(16, 0x5A))
        .add(0x0071, {0, 0, 0, 3})
        .add(0x8013, CollatorStoreTest_guid(0xCD, 0x1c1))
        .add(0x8020, CollatorStoreTest_words({7, 8}))
        .add(0x001a, CollatorStoreTest_words({0}))
        .sentinel();
    list.bytes.push_back(0xEE); /* the payload after the list */
    ASSERT_TRUE(fixture.store(list.bytes));
    PRESCstReaderCollatorEntry *entry = fixture.entry;
    EXPECT_EQ(12, entry->ownershipStrength);
    EXPECT_EQ(3, entry->deadline.sec);
    EXPECT_EQ(60, entry->lifespan.sec);
    EXPECT_EQ(60, fixture.queue.lifespan.sec);
    EXPECT_TRUE(fixture.holder.collator->hasExpiringEntries);
    EXPECT_EQ(5u, entry->coherentSetSn.low);
    MIGRtpsGuid expectedOriginal = CollatorStoreTest_guidOf(0xEE, 0x202);
    EXPECT_TRUE(MIGRtpsGuid_equals(&entry->originalWriterGuid, &expectedOriginal));
    EXPECT_EQ(77u, entry->virtualSn.low);
    EXPECT_EQ(0x5A, entry->keyHash.value[15]);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, entry->keyHash.kind);
    EXPECT_EQ(3, entry->instanceStateChange);
    EXPECT_TRUE(entry->topicQueryMatch);
    EXPECT_EQ(8u, entry->firstSample.extraWords[1]);
    EXPECT_EQ((uint32_t)(PRES_CST_READER_COLLATOR_QOS_OWNERSHIP_STRENGTH | PRES_CST_READER_COLLATOR_QOS_DEADLINE |
                         PRES_CST_READER_COLLATOR_QOS_LIFESPAN | PRES_CST_READER_COLLATOR_QOS_COHERENT_SET |
                         PRES_CST_READER_COLLATOR_QOS_RELIABILITY),
              entry->inlineQosMask);
    EXPECT_TRUE(entry->hasWriter);
    EXPECT_TRUE(MIGRtpsGuid_equals(&entry->writerGuid, &fixture.queue.writerGuid));
    EXPECT_TRUE(MIGRtpsGuid_equals(&entry->sourceGuid, &fixture.queue.virtualGuid));
    EXPECT_EQ((int32_t)list.bytes.size() - 1, QELCdrStream_getCurrentPositionOffset(&fixture.stream));
}

/* The request-reply identities, the latency budget and the sample signature a writer sends inline. */
TEST(PRESCstReaderCollatorStore, InlineQosCarriesTheRelatedIdentitiesAndTheSignature)
{
    PRESCstReaderCollatorProperty property = StoreFixture::property();
    property.deserializeSampleSignature = QEL_TRUE;
    StoreFixture fixture(property);
    ASSERT_NE(nullptr, fixture.entry);
    ASSERT_NE(nullptr, fixture.holder.collator->sampleSignaturePool);
    std::vector<unsigned char> related = CollatorStoreTest_guid(0xEE, 0x302);
    const std::vector<unsigned char> relatedSn = CollatorStoreTest_words({1, 9});
    related.insert(related.end(), relatedSn.begin(), relatedSn.end());
    /* epoch 5, nonce 0x01020304, four bytes of value: little-endian as the list */
    const std::vector<unsigned char> signature = {5, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    ParameterList list;
    list.add(0x0027, CollatorStoreTest_words({2, 0x80000000u}))
        .add(0x800F, related)
        .add(0x8010, CollatorStoreTest_guid(0xCD, 0x207))
        .add(0x8011, CollatorStoreTest_guid(0xAA, 0x402))
        .add(0x8012, CollatorStoreTest_guid(0xBB, 0x502))
        .add(0x8019, signature)
        .sentinel();
    ASSERT_TRUE(fixture.store(list.bytes));
    const PRESCstReaderCollatorEntry *entry = fixture.entry;
    EXPECT_EQ(2, entry->latencyBudget.sec);
    EXPECT_EQ(0x80000000u, entry->latencyBudget.frac);
    EXPECT_EQ((uint32_t)PRES_CST_READER_COLLATOR_QOS_LATENCY_BUDGET, entry->inlineQosMask);
    const struct {
        const char *what;
        const MIGRtpsGuid &stored;
        MIGRtpsGuid expected;
    } guids[] = {
        {"related writer", entry->relatedWriterGuid, CollatorStoreTest_guidOf(0xEE, 0x302)},
        {"related reader", entry->relatedReaderGuid, CollatorStoreTest_guidOf(0xCD, 0x207)},
        {"source, not the writer's virtual GUID", entry->sourceGuid, CollatorStoreTest_guidOf(0xAA, 0x402)},
        {"related source", entry->relatedSourceGuid, CollatorStoreTest_guidOf(0xBB, 0x502)},
    };
    for (const auto &g : guids) {
        EXPECT_TRUE(MIGRtpsGuid_equals(&g.stored, &g.expected)) << g.what;
    }
    EXPECT_EQ(1, entry->relatedSn.high);
    EXPECT_EQ(9u, entry->relatedSn.low);
    const PRESSampleSignature *kept = (const PRESSampleSignature *)entry->signature;
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(5, kept->epoch);
    EXPECT_EQ(0x01020304u, kept->nonce);
    ASSERT_EQ(4u, kept->length);
    EXPECT_EQ(0, memcmp("abcd", kept->value, 4));

    /* A second signature replaces the first; without the property none is kept. */
    std::vector<unsigned char> again = signature;
    again[0] = 6;
    ASSERT_TRUE(fixture.store(ParameterList().add(0x8019, again).sentinel().bytes));
    ASSERT_NE(nullptr, fixture.entry->signature);
    EXPECT_EQ(6, ((const PRESSampleSignature *)fixture.entry->signature)->epoch);
    StoreFixture plain;
    ASSERT_TRUE(plain.store(ParameterList().add(0x8019, signature).sentinel().bytes));
    EXPECT_EQ(nullptr, plain.entry->signature);
}

TEST(PRESCstReaderCollatorStore, ChangeCodeIsTwiceDisposedPlusUnregistered)
{
    const struct {
        uint8_t statusInfo;
        int32_t code;
    } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    for (const auto &c : cases) {
        StoreFixture fixture;
        ASSERT_TRUE(fixture.store(ParameterList().add(0x0071, {0x80, 0, 0, c.statusInfo}).sentinel().bytes));
        EXPECT_EQ(c.code, fixture.entry->instanceStateChange);
        EXPECT_EQ(0x80000000u, fixture.entry->firstSample.statusInfoFlags);
    }
}

TEST(PRESCstReaderCollatorStore, DirectedWriteAndOriginalWriterDefaults)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> directed; /* empty: no parameter */
        bool match;
    };
    const Case cases[] = {
        {"no directed write", {}, true},
        {"to us", CollatorStoreTest_words({0xCD, 0, 0, 0x107}), true},
        {"zero GUID", CollatorStoreTest_words({0, 0, 0, 0}), true},
        {"to another reader", CollatorStoreTest_words({0xCD, 0, 0, 0x207}), false},
    };
    for (const Case &c : cases) {
        StoreFixture fixture;
        ParameterList list;
        if (!c.directed.empty())
            list.add(0x0057, c.directed);
        ASSERT_TRUE(fixture.store(list.sentinel().bytes)) << c.what;
        EXPECT_EQ(c.match, fixture.entry->directedWriteMatch != 0) << c.what;
        EXPECT_TRUE(MIGRtpsGuid_equals(&fixture.entry->originalWriterGuid, &fixture.queue.virtualGuid)) << c.what;
    }
}

TEST(PRESCstReaderCollatorStore, ContentFilterInfoPassesByTheBitOfOurSignature)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> value;
        int32_t result;
    };
    const Case cases[] = {
        {"ours second, its bit set", CollatorStoreTest_words({1, 0x40000000u, 2, 9, 9, 9, 9, 0x11, 0x22, 0x33, 0x44}),
         1},
        {"ours second, its bit clear", CollatorStoreTest_words({1, 0x80000000u, 2, 9, 9, 9, 9, 0x11, 0x22, 0x33, 0x44}),
         2},
        {"not ours", CollatorStoreTest_words({1, 0xFFFFFFFFu, 1, 9, 9, 9, 9}), 0},
    };
    for (const Case &c : cases) {
        StoreFixture fixture;
        ASSERT_TRUE(fixture.store(ParameterList().add(0x0055, c.value).sentinel().bytes)) << c.what;
        EXPECT_EQ(c.result, fixture.entry->inlineContentFilterResult) << c.what;
        EXPECT_EQ((uint32_t)PRES_CST_READER_COLLATOR_QOS_CONTENT_FILTER_INFO, fixture.entry->inlineQosMask) << c.what;
    }
}

TEST(PRESCstReaderCollatorStore, SkippingInlineParameters)
{
    struct Case {
        const char *what;
        ParameterList list;
        bool skipped;
    };
    const Case cases[] = {
        {"a list", ParameterList().add(0x0070, std::vector<unsigned char>(16, 1)).sentinel(), true},
        {"length not a multiple of 4", ParameterList().add(0x0070, {1, 2, 3}).sentinel(), false},
        {"parameter past the buffer", ParameterList().add(0x0070, {1, 2, 3, 4}, 64), false},
        {"no sentinel", ParameterList().add(0x0070, {1, 2, 3, 4}), false},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes = c.list.bytes;
        bytes.push_back(0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, 1);
        ReaderQueueLog log;
        EXPECT_EQ(c.skipped, PRESCstReaderCollator_skipInlineParameters(&stream) != 0) << c.what;
        if (c.skipped) {
            EXPECT_EQ((int32_t)bytes.size() - 1, QELCdrStream_getCurrentPositionOffset(&stream)) << c.what;
        } else {
            EXPECT_TRUE(log.contains("deserialize inline parameter")) << c.what;
        }
    }
}

/* Batch sample information: flags, octets to inline QoS, serialized length, then the optional fields. */
struct BatchInfo {
    std::vector<unsigned char> bytes;
    BatchInfo &sample(uint8_t flags, uint32_t length, bool timestamp, int32_t offset, const ParameterList *qos,
                      int32_t gapOverride = -1)
    {
        std::vector<unsigned char> optional;
        if (timestamp) {
            std::vector<unsigned char> ts = CollatorStoreTest_words({100, 7});
            optional.insert(optional.end(), ts.begin(), ts.end());
        }
        if (offset > 0) {
            std::vector<unsigned char> o = CollatorStoreTest_words({(uint32_t)offset});
            optional.insert(optional.end(), o.begin(), o.end());
        }
        uint16_t gap = (uint16_t)(gapOverride >= 0 ? gapOverride : 4 + (int32_t)optional.size());
        uint8_t all = (uint8_t)(flags | (timestamp ? 0x01 : 0) | (offset > 0 ? 0x04 : 0) | (qos != nullptr ? 0x02 : 0));
        bytes.push_back(0);
        bytes.push_back(all);
        bytes.push_back((unsigned char)(gap & 0xFF));
        bytes.push_back((unsigned char)(gap >> 8));
        std::vector<unsigned char> l = CollatorStoreTest_words({length});
        bytes.insert(bytes.end(), l.begin(), l.end());
        bytes.insert(bytes.end(), optional.begin(), optional.end());
        if (qos != nullptr)
            bytes.insert(bytes.end(), qos->bytes.begin(), qos->bytes.end());
        return *this;
    }
};

struct BatchFixture : StoreFixture {
    PRESCstReaderCollatorSample samples[3];
    PRESCstReaderCollatorKeyHash keys[3];
    PRESCstReaderCollatorKeyHash secondary[3];
    int32_t changes[3] = {};
    int32_t lengths[3] = {};
    PRESCstReaderCollatorBatch batch;

    BatchFixture()
    {
        memset(samples, 0, sizeof(samples));
        memset(keys, 0, sizeof(keys));
        memset(secondary, 0, sizeof(secondary));
        memset(&batch, 0, sizeof(batch));
        batch.firstSn = {0, 10};
        batch.serializedDataRemaining = 64;
    }
    void info(const BatchInfo &info)
    {
        bytes = info.bytes;
        QELCdrStream *infoStream = &holder.collator->batchSampleInfoStream;
        QELCdrStream_init(infoStream);
        QELCdrStream_setBuffer(infoStream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        QELCdrStream_setEndianness(infoStream, 1);
    }
    QELBool read(int i)
    {
        return PRESCstReaderCollator_storeBatchSampleInfo(
            holder.collator, entry, &samples[i], &lengths[i], &keys[i], &secondary[i], &changes[i], &batch, QEL_FALSE,
            &queue, i > 0 ? &samples[i - 1] : nullptr, i > 0 ? &keys[i - 1] : nullptr,
            i > 0 ? &secondary[i - 1] : nullptr);
    }
};

TEST(PRESCstReaderCollatorStore, BatchSamplesInheritTimestampsAndNumberByOffset)
{
    BatchFixture fixture;
    ParameterList withKey;
    withKey.add(0x0070, std::vector<unsigned char>(16, 0x21)).sentinel();
    ParameterList dispose;
    dispose.add(0x0070, std::vector<unsigned char>(16, 0x22)).add(0x0071, {0, 0, 0, 1}).sentinel();
    BatchInfo info;
    info.sample(0x08, 12, true, 0, &withKey).sample(0x08, 12, false, 0, &withKey).sample(0x10, 0, false, 2, &dispose);
    fixture.info(info);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fixture.read(i)) << i;
    }
    EXPECT_EQ(10u, fixture.samples[0].sn.low);
    EXPECT_EQ(11u, fixture.samples[1].sn.low);
    EXPECT_EQ(13u, fixture.samples[2].sn.low);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(100, fixture.samples[i].sourceTimestamp.sec) << i;
        EXPECT_EQ(7u, fixture.samples[i].sourceTimestamp.frac) << i;
        EXPECT_TRUE(MIGRtpsGuid_equals(&fixture.samples[i].virtualWriterGuid, &fixture.queue.virtualGuid)) << i;
        EXPECT_EQ(-1, fixture.samples[i].relatedSn.high) << i;
    }
    EXPECT_EQ(12, fixture.lengths[1]);
    EXPECT_TRUE(fixture.samples[2].noPayload);
    EXPECT_EQ(2, fixture.changes[2]);
    EXPECT_EQ(0, fixture.changes[0]);
    EXPECT_EQ(0x22, fixture.keys[2].value[0]);
    EXPECT_EQ(40, fixture.batch.serializedDataRemaining);
    EXPECT_EQ(0, QELCdrStream_getRemainder(&fixture.holder.collator->batchSampleInfoStream));
}

TEST(PRESCstReaderCollatorStore, BatchSampleInformationPastTheBatchFails)
{
    ParameterList withKey;
    withKey.add(0x0070, std::vector<unsigned char>(16, 0x21)).sentinel();
    ParameterList runaway;
    runaway.add(0x0070, std::vector<unsigned char>(16, 0x21), 400);
    struct Case {
        const char *what;
        BatchInfo info;
    };
    const Case cases[] = {
        {"fewer than 8 octets", BatchInfo{{0, 8, 4, 0}}},
        {"gap past the batch", BatchInfo().sample(0x08, 12, false, 0, nullptr, 200)},
        {"gap too short for the timestamp", BatchInfo().sample(0x08, 12, true, 0, nullptr, 4)},
        {"serialized length past the batch", BatchInfo().sample(0x08, 65, false, 0, &withKey)},
        {"inline parameter past the batch", BatchInfo().sample(0x08, 12, false, 0, &runaway)},
    };
    for (const Case &c : cases) {
        BatchFixture fixture;
        fixture.info(c.info);
        ReaderQueueLog log;
        EXPECT_FALSE(fixture.read(0)) << c.what;
        EXPECT_TRUE(log.contains("deserialize batch sample info")) << c.what << ": " << log.output();
    }
}

/*
 * A DATA_BATCH whose sample information and payloads the writer-history driver
 * wrote, read by the outside dissector and by the collator: both must see the
 * same samples, lengths, offsets and gaps.
 */
struct DriverBatch {
    DriverUnderTest writer;
    char payload[256];
    char infos[256];
    HUVA_WriterHistory_SerializedData serializedData;
    REDABuffer infoList;
    uint16_t kinds[1] = {QEL_CDR_ENCAPSULATION_ID_CDR_LE};
    PRESWriterHistoryDriverBatchStatus status;
    HUVA_WriterHistory_Sample batch;
    QELCdrStream dataStream;
    QELCdrStream infoStream;
    REDASequenceNumber previous = {0, 0};
    int32_t count = 0;

    bool open(REDASequenceNumber firstSn)
    {
        if (writer.create() == nullptr) {
            return false;
        }
        memset(payload, 0, sizeof(payload));
        memset(infos, 0, sizeof(infos));
        payload[1] = 0x01; /* CDR little-endian header */
        serializedData = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_HEADER_SIZE, payload};
        infoList = {4, infos};
        status = {firstSn, kinds, 0};
        memset(&batch, 0, sizeof(batch));
        batch.kind = HUVA_WRITER_HISTORY_KIND_BATCH;
        batch.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        batch.historySn = firstSn;
        batch.serializedData = &serializedData;
        batch.batchSampleInfoData = &infoList;
        batch.batchStatus = &status;
        QELCdrStream_init(&dataStream);
        QELCdrStream_setBuffer(&dataStream, payload, sizeof(payload));
        QELCdrStream_setEndianness(&dataStream, 1);
        dataStream.encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
        dataStream.zeroPadding = 1;
        QELCdrStream_setCurrentPositionOffset(&dataStream, QEL_CDR_ENCAPSULATION_HEADER_SIZE);
        QELCdrStream_init(&infoStream);
        QELCdrStream_setBuffer(&infoStream, infos, sizeof(infos));
        QELCdrStream_setEndianness(&infoStream, 1);
        QELCdrStream_setCurrentPositionOffset(&infoStream, 4);
        previous = firstSn;
        return true;
    }
    bool add(REDASequenceNumber sn, const QELNtpTime *timestamp, uint8_t flags, uint32_t statusInfo,
             HUVA_WriterHistory_Instance *instance, const TestSample *sample)
    {
        HUVA_WriterHistory_SampleKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        keyHash.value[3] = (unsigned char)(sample != nullptr ? sample->key : 9);
        keyHash.length = 16;
        QELCdrStream *streams[1] = {&dataStream};
        const int32_t result = PRESWriterHistoryDriver_initializeSampleInBatch(
            &writer.store.callbacks, &batch, &previous, &sn, instance, &keyHash, timestamp, nullptr, nullptr, nullptr,
            sample, flags, (flags & 0x02) != 0 ? 1 : 0, statusInfo, -1, -1, count, streams, &infoStream);
        previous = sn;
        ++count;
        return result == PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    /* The RTPS message a writer sends for the closed batch: header, then DATA_BATCH as the generator lays it out. */
    std::vector<unsigned char> message()
    {
        std::vector<unsigned char> out = {'R', 'T', 'P', 'S', 2, 3, 0x01, 0x01};
        const MIGRtpsGuid guid = TestWriterGuid();
        for (uint32_t word : {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                out.push_back((unsigned char)(word >> shift));
            }
        }
        const int32_t infoLength = infoList.length;
        const int32_t payloadLength = serializedData.length;
        std::vector<unsigned char> body(36, 0);
        MIGRtps_write16(&body[0], 0, QEL_TRUE);
        MIGRtps_write16(&body[2], MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS, QEL_TRUE);
        MIGRtps_write32(&body[4], 0, QEL_FALSE);
        MIGRtps_write32(&body[8], guid.objectId, QEL_FALSE);
        MIGRtps_writeSequenceNumber(&body[12], &batch.historySn, QEL_TRUE);
        MIGRtps_writeSequenceNumber(&body[20], &batch.historySn, QEL_TRUE);
        MIGRtps_write32(&body[28], (uint32_t)batch.batchLastSnOffset, QEL_TRUE);
        MIGRtps_write32(&body[32], (uint32_t)count, QEL_TRUE);
        body.insert(body.end(), infos, infos + infoLength);
        body.insert(body.end(), payload, payload + payloadLength);
        out.push_back(MIG_RTPS_DATA_BATCH);
        out.push_back(MIG_RTPS_FLAG_E);
        out.push_back((unsigned char)(body.size() & 0xFF));
        out.push_back((unsigned char)(body.size() >> 8));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

/* One dissector field per sample, in order, as text separated by commas. */
std::string CollatorStoreTest_joined(const std::vector<int64_t> &values)
{
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) {
        out << (i > 0 ? "," : "") << values[i];
    }
    return out.str();
}

TEST(PRESCstReaderCollatorStore, TheDissectorAndTheCollatorReadTheDriversBatchAlike)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    DriverBatch writer;
    ASSERT_TRUE(writer.open({0, 10}));
    /* A timestamp on the first sample only, a gap of one number before the third, which disposes. Each carries its
     * key hash: the reader's test type cannot compute one. */
    const QELNtpTime timestamp = {100, 7};
    const TestSample first = {0x21, 5};
    const TestSample second = {0x21, 6};
    char keyBytes[8] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00};
    HUVA_WriterHistory_Instance instance;
    memset(&instance, 0, sizeof(instance));
    instance.inlineKeyData = {8, keyBytes};
    instance.keyData = &instance.inlineKeyData;
    ASSERT_TRUE(writer.add({0, 10}, &timestamp, 0x08 | 0x02, 0, &instance, &first));
    ASSERT_TRUE(writer.add({0, 11}, nullptr, 0x08 | 0x02, 0, &instance, &second));
    ASSERT_TRUE(writer.add({0, 13}, nullptr, 0x20 | 0x02, HUVA_WRITER_HISTORY_STATUS_DISPOSED, &instance, nullptr));
    ASSERT_EQ(PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK,
              PRESWriterHistoryDriver_closeBatch(&writer.writer.store.callbacks, &writer.batch));
    ASSERT_EQ(3, writer.batch.batchLastSnOffset);

    /* The collator's view. */
    BatchFixture reader;
    ASSERT_NE(nullptr, reader.holder.collator);
    BatchInfo info;
    info.bytes.assign(writer.infos + 4, writer.infos + writer.infoList.length);
    reader.info(info);
    reader.batch.firstSn = writer.batch.historySn;
    reader.batch.serializedDataRemaining = writer.serializedData.length - QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    std::vector<int64_t> lengths, offsets, gaps;
    for (int i = 0; i < 3; ++i) {
        const char *before = reader.holder.collator->batchSampleInfoStream.currentPosition;
        ASSERT_TRUE(reader.read(i)) << i;
        lengths.push_back(reader.lengths[i]);
        if (i > 0 && reader.samples[i].sn.low - reader.samples[i - 1].sn.low > 1) {
            offsets.push_back((int64_t)(reader.samples[i].sn.low - reader.samples[i - 1].sn.low));
        }
        uint16_t gap = 0;
        memcpy(&gap, before + 2, 2);
        gaps.push_back(gap);
        EXPECT_EQ(100, reader.samples[i].sourceTimestamp.sec) << "sample " << i << " keeps the first's timestamp";
    }
    EXPECT_EQ(0, QELCdrStream_getRemainder(&reader.holder.collator->batchSampleInfoStream));
    EXPECT_EQ(0, reader.batch.serializedDataRemaining);
    EXPECT_EQ(13u, reader.samples[2].sn.low);
    EXPECT_EQ(2, reader.changes[2]) << "the third disposes its instance";

    /* The dissector's view of the same bytes. */
    std::string path = ::testing::TempDir() + "collator_batch_XXXXXX.pcap";
    const int descriptor = mkstemps(&path[0], 5);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    ASSERT_TRUE(PcapWriter::write(path, {writer.message()}));
    const std::string fields =
        commandOutput("tshark -n -r '" + path +
                      "' -T fields -E separator=';' -e _ws.malformed -e rtps.data_batch.sample_count"
                      " -e rtps.data_batch.offset_sn -e rtps.data_batch.serialized_data_length"
                      " -e rtps.data_batch.octets_to_inline_qos -e rtps.data_batch.timestamp"
                      " -e rtps.param.status_info 2>/dev/null");
    std::string expected = ";3;" + CollatorStoreTest_joined(offsets) + ";" + CollatorStoreTest_joined(lengths) + ";" +
                           CollatorStoreTest_joined(gaps) + ";";
    EXPECT_EQ(0u, fields.find(expected)) << fields << "\nexpected to start with " << expected;
    /* One timestamp, the first sample's: a second would follow it after a comma. */
    EXPECT_TRUE(fields.find("1970 00:01:40.000000001 UTC;") != std::string::npos &&
                fields.find("UTC,") == std::string::npos)
        << fields;
    EXPECT_NE(std::string::npos, fields.find(";0x00000001\n")) << fields;
    EXPECT_EQ("2;8,4;12,4,8", CollatorStoreTest_joined(offsets) + ";" +
                                  CollatorStoreTest_joined({lengths[0], lengths[2]}) + ";" +
                                  CollatorStoreTest_joined(gaps))
        << "the case itself: an offset of 2, a dispose with its key, a timestamp on the first only";
    if (!HasFailure()) {
        remove(path.c_str());
    }
}

} // namespace
