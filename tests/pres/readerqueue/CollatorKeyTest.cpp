#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"

namespace {

TEST(PRESCstReaderCollatorKey, StoredKeyComesBackAndUnknownInstancesWarn)
{
    CollatorHolder holder(CollatorFixture_property());
    ASSERT_NE(nullptr, holder.collator);
    ASSERT_NE(nullptr, holder.instance(0x30));
    char key[16] = {0};
    int32_t reason = 0;
    PRESCstReaderCollatorKeyHash known = CollatorFixture_keyHash(0x30);
    ASSERT_TRUE(PRESCstReaderCollator_getKey(holder.collator, &reason, key, &known));
    EXPECT_EQ(0x30, key[0]);
    ReaderQueueLog log;
    PRESCstReaderCollatorKeyHash unknown = CollatorFixture_keyHash(0x40);
    EXPECT_FALSE(PRESCstReaderCollator_getKey(holder.collator, &reason, key, &unknown));
    EXPECT_EQ(2, reason);
    EXPECT_TRUE(log.contains("instance not found")) << log.output();
    /* Only minimal state: not found either. */
    ASSERT_NE(nullptr, holder.instance(0x50, false));
    PRESCstReaderCollatorKeyHash minimal = CollatorFixture_keyHash(0x50);
    EXPECT_FALSE(PRESCstReaderCollator_getKey(holder.collator, &reason, key, &minimal));
    EXPECT_EQ(2, reason);
}

TEST(PRESCstReaderCollatorKey, KeyKindOneGivesTheKeyHashWordsReversed)
{
    CollatorFakeType::keyKind() = PRES_CST_READER_COLLATOR_KEY_KIND_HASH;
    {
        CollatorHolder holder(CollatorFixture_property());
        ASSERT_NE(nullptr, holder.collator);
        ASSERT_NE(nullptr, holder.instance(0));
        unsigned char key[16];
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(0);
        ASSERT_TRUE(PRESCstReaderCollator_getKeyX(holder.collator, key, &keyHash));
        const unsigned char expected[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
        EXPECT_EQ(0, memcmp(expected, key, 16));
        ReaderQueueLog log;
        int32_t reason = 0;
        EXPECT_FALSE(PRESCstReaderCollator_getKey(holder.collator, &reason, key, &keyHash));
        EXPECT_TRUE(log.contains("!precondition")) << log.output();
    }
    CollatorFakeType::keyKind() = PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED;
}

struct KeyHashFixture {
    CollatorHolder holder;
    std::vector<unsigned char> bytes;
    QELCdrStream inlineQos;
    PRESCstReaderCollatorReceivedData data;

    explicit KeyHashFixture(const PRESCstReaderCollatorProperty &property) : holder(property)
    {
        memset(&data, 0, sizeof(data));
        QELCdrStream_init(&inlineQos);
    }
    /* The payload the collator's stream stands at: a header and the 12 key bytes. */
    void payload(unsigned char first)
    {
        bytes = {0, 1, 0, 0};
        for (int i = 0; i < 12; ++i)
            bytes.push_back((unsigned char)(first + i));
        QELCdrStream_init(&holder.collator->stream);
        QELCdrStream_setBuffer(&holder.collator->stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
    }
};

TEST(PRESCstReaderCollatorKey, KeyHashOfAReceivedSampleFromItsPayloadOrItsInlineQos)
{
    KeyHashFixture fixture(CollatorFixture_property());
    ASSERT_NE(nullptr, fixture.holder.collator);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    fixture.payload(0x60);
    PRESCstReaderCollatorKeyHash keyHash;
    ASSERT_TRUE(PRESCstReaderCollator_getKeyHash(&keyHash, nullptr, collator, nullptr, &fixture.data, QEL_FALSE,
                                                 PRES_CST_READER_COLLATOR_DATA_FLAG_KEY, QEL_FALSE, 0));
    EXPECT_EQ(16u, keyHash.length);
    EXPECT_EQ(0x60, keyHash.value[0]);
    EXPECT_EQ(0, keyHash.value[15]);
    EXPECT_EQ(0, QELCdrStream_getCurrentPositionOffset(&collator->stream)); /* restored */

    /* An inline key hash is used as it is: no payload is read. */
    std::vector<unsigned char> list = {0x70, 0, 16, 0};
    for (int i = 0; i < 16; ++i)
        list.push_back(0xA0);
    list.insert(list.end(), {1, 0, 0, 0});
    QELCdrStream_setBuffer(&fixture.inlineQos, reinterpret_cast<char *>(list.data()), (int32_t)list.size());
    QELCdrStream_setEndianness(&fixture.inlineQos, 1);
    fixture.data.stream = &fixture.inlineQos;
    fixture.data.inlineQosLength = (int32_t)list.size();
    ASSERT_TRUE(PRESCstReaderCollator_getKeyHash(
        &keyHash, nullptr, collator, nullptr, &fixture.data, QEL_FALSE,
        PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS | PRES_CST_READER_COLLATOR_DATA_FLAG_DATA, QEL_FALSE, 0));
    EXPECT_EQ(0xA0, keyHash.value[15]);

    /* A local sample's carried key hash of the wrong representation is computed again. */
    PRESCstReaderCollatorLocalData local;
    memset(&local, 0, sizeof(local));
    char sample[16] = {0x11};
    local.sample = sample;
    local.keyHash = CollatorFixture_keyHash(0x77, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR);
    ASSERT_TRUE(
        PRESCstReaderCollator_getKeyHash(&keyHash, &local, collator, nullptr, nullptr, QEL_FALSE, 0, QEL_FALSE, 0));
    EXPECT_EQ(0x77, keyHash.value[0]);
    collator->property.dataRepresentationMask = PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    ASSERT_TRUE(
        PRESCstReaderCollator_getKeyHash(&keyHash, &local, collator, nullptr, nullptr, QEL_FALSE, 0, QEL_FALSE, 0));
    EXPECT_EQ(0x11, keyHash.value[0]);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, keyHash.kind);
}

/* The fake type's key, read after a 4-byte header only when the caller says the payload has one. */
QELBool KeyHashTest_deserializeKeyAsTold(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                         QELBool hasEncapsulationHeader, QELBool, void *)
{
    const int32_t header = hasEncapsulationHeader ? 4 : 0;
    if (!QELCdrStream_checkSize(stream, header + 12)) {
        return QEL_FALSE;
    }
    QELCdrStream_incrementCurrentPosition(stream, header);
    QELCdrStream_getBytes(stream, *sample, 12);
    return QEL_TRUE;
}

/*
 * A DATA has its encapsulation header in front of its payload; a sample of a DATA_BATCH has none, the batch's one
 * header covers them all. Both ways of hashing a payload read the key from where it starts.
 */
TEST(PRESCstReaderCollatorKey, ABatchSamplesKeyHashIsReadFromTheFirstOctetOfItsData)
{
    struct Case {
        const char *name;
        QELBool batch;
    };
    const Case cases[] = {{"data", QEL_FALSE}, {"batch sample", QEL_TRUE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyHashFixture fixture(CollatorFixture_property());
        ASSERT_NE(nullptr, fixture.holder.collator);
        PRESCstReaderCollator *collator = fixture.holder.collator;
        fixture.holder.type.plugin.deserialize_key = KeyHashTest_deserializeKeyAsTold;
        fixture.payload(0x40);
        if (c.batch) {
            fixture.bytes.erase(fixture.bytes.begin(), fixture.bytes.begin() + 4);
            QELCdrStream_setBuffer(&collator->stream, reinterpret_cast<char *>(fixture.bytes.data()),
                                   (int32_t)fixture.bytes.size());
        }
        const int32_t keyFlag = c.batch ? 0x20 : PRES_CST_READER_COLLATOR_DATA_FLAG_KEY;
        PRESCstReaderCollatorKeyHash one;
        ASSERT_TRUE(PRESCstReaderCollator_getKeyHash(&one, nullptr, collator, nullptr, &fixture.data, QEL_FALSE,
                                                     keyFlag, c.batch, 0));
        EXPECT_EQ(0x40, one.value[0]);

        PRESCstReaderCollatorKeyHash primary;
        PRESCstReaderCollatorKeyHash secondary;
        memset(&primary, 0, sizeof(primary));
        memset(&secondary, 0, sizeof(secondary));
        QELBool primaryFound = QEL_FALSE;
        QELBool secondaryFound = QEL_FALSE;
        int32_t reason = 0;
        ASSERT_TRUE(PRESCstReaderCollator_getSampleKeyHashes(collator, &reason, &primaryFound, &secondaryFound,
                                                             &primary, &secondary, nullptr, nullptr, nullptr, QEL_FALSE,
                                                             QEL_FALSE, c.batch, QEL_TRUE, QEL_FALSE, 0));
        EXPECT_TRUE(primaryFound);
        EXPECT_EQ(0, memcmp(one.value, primary.value, sizeof(one.value)));
        EXPECT_EQ(0, QELCdrStream_getCurrentPositionOffset(&collator->stream));
    }
}

TEST(PRESCstReaderCollatorKey, AnXcdrWriterToABothRepresentationsReaderIsFiledUnderItsXcdr2KeyHash)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    KeyHashFixture fixture(property);
    ASSERT_NE(nullptr, fixture.holder.collator);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    fixture.payload(0x20);
    PRESCstReaderCollatorKeyHash primary;
    PRESCstReaderCollatorKeyHash secondary;
    memset(&primary, 0, sizeof(primary));
    memset(&secondary, 0, sizeof(secondary));
    /* The keyed entry exists under the XCDR2 key hash only; the XCDR one is remembered on first use. */
    PRESCstReaderCollatorKeyHash filed =
        CollatorFixture_keyHash(0x20, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2);
    memset(filed.value + 12, 0, 4);
    PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_newKeyedEntry(collator, &filed, nullptr);
    ASSERT_NE(nullptr, keyed);
    QELBool primaryFound = QEL_FALSE;
    QELBool secondaryFound = QEL_FALSE;
    int32_t reason = 0;
    ASSERT_TRUE(PRESCstReaderCollator_getSampleKeyHashes(collator, &reason, &primaryFound, &secondaryFound, &primary,
                                                         &secondary, nullptr, nullptr, nullptr, QEL_TRUE, QEL_TRUE,
                                                         QEL_FALSE, QEL_FALSE, QEL_FALSE, 0));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2, primary.kind);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, secondary.kind);
    EXPECT_EQ(keyed, PRESCstReaderCollator_findKeyedEntry(collator, &primary));
    EXPECT_EQ(keyed, PRESCstReaderCollator_findKeyedEntry(collator, &secondary));
    EXPECT_EQ(16u, keyed->secondaryKeyHash.length);
}

} // namespace
