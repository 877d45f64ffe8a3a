#include <gtest/gtest.h>

#include "pres/common/PRESLog.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/Sequence.h"
#include "reda/FastBufferPool.h"
#include "support/ModuleLogCapture.h"

namespace {

using PoolLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

REDAFastBufferPool *twoBufferPool(int32_t entries, int32_t strings)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 2;
    property.growth.maximal = 2;
    return PRESCommon_createSequenceBufferPool(entries, strings, &property);
}

TEST(PRESSequencePool, APropertyPoolBufferHoldsTheEntriesAndEveryTerminator)
{
    REDAFastBufferPool *pool = twoBufferPool(3, 20);
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(REDAFastBufferPool_getBufferSize(pool), (int32_t)(3 * sizeof(PRESProperty) + 20 + 2 * 3));

    PRESPropertyQosPolicy policy = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    ASSERT_TRUE(PRESPropertyQosPolicy_initializeFromPool(3, 20, &policy, pool));
    EXPECT_EQ(policy.maximum, 3u);
    EXPECT_EQ(policy.length, 0u);
    EXPECT_EQ(policy.stringCapacity, 26);
    EXPECT_EQ(policy.stringUsed, 0);
    EXPECT_EQ((void *)policy.stringArea, (void *)(policy.entries + 3));
    /* Names and values of 20 characters in all fill the area exactly. */
    EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&policy, "abcd", "efgh"));
    EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&policy, "ijkl", "mnop"));
    EXPECT_TRUE(PRESPropertyQosPolicy_addStringProperty(&policy, "qr", "st"));
    EXPECT_EQ(policy.stringUsed, 26);

    PRESPropertyQosPolicy second = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    ASSERT_TRUE(PRESPropertyQosPolicy_initializeFromPool(3, 20, &second, pool));
    PRESPropertyQosPolicy third = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    PoolLogCapture log;
    EXPECT_FALSE(PRESPropertyQosPolicy_initializeFromPool(3, 20, &third, pool)); /* two buffers only */
    /* A policy larger than the pool's buffers is refused before a buffer is taken. */
    EXPECT_FALSE(PRESPropertyQosPolicy_initializeFromPool(4, 20, &third, pool));
    EXPECT_TRUE(log.contains("available space"));

    PRESSequence asSequence = {(int32_t)policy.maximum, (int32_t)policy.length, policy.entries};
    PRESSequence_finalizeToPool(&asSequence, pool);
    EXPECT_EQ(asSequence.buffer, nullptr);
    EXPECT_EQ(asSequence.maximum, 0);
    ASSERT_TRUE(PRESPropertyQosPolicy_initializeFromPool(3, 20, &third, pool)); /* the buffer came back */
    PRESSequence rest[2] = {{0, 0, second.entries}, {0, 0, third.entries}};
    PRESSequence_returnBufferToPool(&rest[0], pool);
    PRESSequence_returnBufferToPool(&rest[1], pool);
    REDAFastBufferPool_delete(pool);
}

TEST(PRESSequencePool, SequencesTakeOneBufferAndGiveItBack)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 1;
    property.growth.maximal = 1;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(64, 8, &property);
    ASSERT_NE(pool, nullptr);

    PRESSequence whole = {5, 5, nullptr};
    ASSERT_TRUE(PRESSequence_initializeFromPool(&whole, pool));
    EXPECT_EQ(whole.maximum, 64);
    EXPECT_EQ(whole.length, 0);
    PRESSequence another = {0, 0, nullptr};
    EXPECT_FALSE(PRESSequence_initializeFromPool(&another, pool));
    EXPECT_FALSE(PRESCommon_initializeSequenceFromPool(3, &another, pool));
    PRESSequence_returnBufferToPool(&whole, pool);
    EXPECT_EQ(whole.buffer, nullptr);

    ASSERT_TRUE(PRESCommon_initializeSequenceFromPool(3, &another, pool));
    EXPECT_EQ(another.maximum, 3);
    PRESSequence_finalizeToPool(&another, pool);

    PRESPairSequence pairs = {0, 0, nullptr};
    ASSERT_TRUE(PRESPairSequence_initializeFromPool(4, 32, &pairs, pool));
    EXPECT_EQ(pairs.maximum, 4);
    PRESPairSequence_finalizeToPool(&pairs, pool);
    EXPECT_EQ(pairs.buffer, nullptr);
    EXPECT_FALSE(PRESPairSequence_initializeFromPool(5, 32, &pairs, pool)); /* 72 bytes: more than a buffer */

    PRESSequence cleared = {1, 1, &cleared};
    PRESSequence_clear(&cleared);
    EXPECT_EQ(cleared.maximum, 0);
    EXPECT_EQ(cleared.length, 0);
    EXPECT_EQ(cleared.buffer, nullptr);
    REDAFastBufferPool_delete(pool);
}

} // namespace
