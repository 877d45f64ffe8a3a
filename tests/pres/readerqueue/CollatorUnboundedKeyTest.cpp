#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/* What a type plug-in that calls its keys unbounded reports: the largest size short of 2 GB. */
uint32_t unboundedKey(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 0x7FFFFBFFu;
}
uint32_t smallSample(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *)
{
    return 20;
}
uint32_t largeSample(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *)
{
    return 5000;
}

struct UnboundedKeyCase {
    const char *what;
    PRESTypePluginGetSerializedSampleSizeFunction sampleSize;
    uint32_t word; /* 1: the key is in a pool buffer, 0: on the heap */
};

/*
 * A type whose key the plug-in calls unbounded: every instance holds a key buffer of a few hundred octets, not of
 * the largest key; a key longer than the pool's buffers gets a heap buffer sized for its sample.
 */
TEST(PRESCstReaderCollatorInstance, AnUnboundedKeyGetsBuffersSizedForTheKeysThatCome)
{
    const UnboundedKeyCase cases[] = {
        {"sample size unknown", nullptr, 1},
        {"a sample that fits the pool buffer", smallSample, 1},
        {"a sample longer than the pool buffer", largeSample, 0},
    };
    for (const UnboundedKeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        CollatorFakeType type;
        type.plugin.get_serialized_key_max_size = unboundedKey;
        type.plugin.get_serialized_sample_size = c.sampleSize;
        int reader = 0;
        const PRESCstReaderCollatorProperty property = CollatorFixture_property();
        PRESCstReaderCollator *collator =
            PRESCstReaderCollator_new(&property, &reader, &type.plugin, nullptr, nullptr, nullptr, &reader);
        ASSERT_NE(nullptr, collator);
        EXPECT_EQ(0x7FFFFBFF, collator->serializedKeyMaxSize) << "the plug-in's answer stands";
        ASSERT_NE(nullptr, collator->serializedKeyPool);
        EXPECT_LE(REDAFastBufferPool_getBufferSize(collator->serializedKeyPool),
                  PRES_CST_READER_COLLATOR_KEY_POOL_BUFFER_MAX + 4);
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(9);
        PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_newKeyedEntry(collator, &keyHash, nullptr);
        ASSERT_NE(nullptr, keyed);
        const QELNtpTime now = {5, 0};
        char sample[16] = {9};
        ASSERT_NE(nullptr, PRESCstReaderCollator_addRegisteredInstanceEntry(collator, keyed, QEL_TRUE, &now, sample));
        EXPECT_EQ(16u, keyed->instanceEntry->serializedKeyLength);
        EXPECT_EQ(9, keyed->instanceEntry->serializedKey[4]);
        uint32_t word = 2;
        memcpy(&word, keyed->instanceEntry->serializedKey - 4, sizeof(word));
        EXPECT_EQ(c.word, word);
        PRESCstReaderCollatorStoredKeyHash key = keyed->keyHash;
        EXPECT_TRUE(PRESCstReaderCollator_removeInstanceEntry(collator, &key, nullptr, QEL_TRUE));
        PRESCstReaderCollator_delete(collator);
    }
}

} // namespace
