#include <gtest/gtest.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/common/SampleSignature.h"
#include "reda/FastBufferPool.h"
#include "support/ModuleLogCapture.h"

namespace {

using PRESLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

MIGRtpsKeyHash hashOf(unsigned char first, uint8_t length = 16, uint8_t kind = 1)
{
    MIGRtpsKeyHash hash = {};
    hash.value[0] = first;
    hash.value[15] = 0x55;
    hash.length = length;
    hash.kind = kind;
    return hash;
}

/* The address of a temporary, alive to the end of the calling expression. */
const MIGRtpsKeyHash *addressOf(const MIGRtpsKeyHash &hash)
{
    return &hash;
}

class PRESSampleHashListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = 4;
        property.growth.maximal = maximal_;
        pool_ = REDAFastBufferPool_new((int32_t)sizeof(PRESSampleHashEntry), 8, &property);
        ASSERT_NE(pool_, nullptr);
        REDAInlineList_init(&list_.list);
    }
    void TearDown() override
    {
        PRESSampleHashList_finalize(&list_, pool_);
        REDAFastBufferPool_delete(pool_);
    }
    std::vector<unsigned char> firsts()
    {
        std::vector<unsigned char> result;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list_.list); node != nullptr; node = node->next) {
            result.push_back(((PRESSampleHashEntry *)node)->keyHash.value[0]);
        }
        return result;
    }

    int32_t maximal_ = 16;
    REDAFastBufferPool *pool_ = nullptr;
    PRESSampleHashList list_{};
};

TEST_F(PRESSampleHashListTest, AnEleventhHashDropsTheOldest)
{
    for (unsigned char i = 1; i <= 11; ++i) {
        PRESSampleHashEntry *entry = PRESSampleHashList_addSampleHash(&list_, pool_, addressOf(hashOf(i)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->userWord, 0u);
    }
    EXPECT_EQ(firsts(), (std::vector<unsigned char>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(PRESSampleHashList_find(&list_, addressOf(hashOf(1))), nullptr);
    EXPECT_NE(PRESSampleHashList_find(&list_, addressOf(hashOf(2))), nullptr);
}

TEST_F(PRESSampleHashListTest, AssertingAPresentHashReportsItAndMakesItTheNewest)
{
    for (unsigned char i = 1; i <= 10; ++i) {
        ASSERT_NE(PRESSampleHashList_addSampleHash(&list_, pool_, addressOf(hashOf(i))), nullptr);
    }
    QELBool present = QEL_FALSE;
    ASSERT_TRUE(PRESSampleHashList_assertSampleHash(&list_, &present, pool_, addressOf(hashOf(1))));
    EXPECT_TRUE(present);
    ASSERT_TRUE(PRESSampleHashList_assertSampleHash(&list_, &present, pool_, addressOf(hashOf(42))));
    EXPECT_FALSE(present);
    /* 1 was refreshed: 2 went instead. */
    EXPECT_EQ(firsts(), (std::vector<unsigned char>{3, 4, 5, 6, 7, 8, 9, 10, 1, 42}));
}

struct FindCase {
    const char *title;
    MIGRtpsKeyHash probe;
    bool found;
};

TEST_F(PRESSampleHashListTest, FindComparesTheMd5MarkTheLengthAndTheValidBytes)
{
    MIGRtpsKeyHash stored = hashOf(7, 4, 3);
    stored.value[10] = 0x99; /* beyond the length: not compared */
    ASSERT_NE(PRESSampleHashList_addSampleHash(&list_, pool_, &stored), nullptr);
    const FindCase cases[] = {
        {"same", hashOf(7, 4, 1), true}, /* only bit 0 of the kind counts */
        {"no MD5 mark", hashOf(7, 4, 0), false},
        {"other length", hashOf(7, 5, 1), false},
        {"other value", hashOf(8, 4, 1), false},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(PRESSampleHashList_find(&list_, &c.probe) != nullptr, c.found);
    }
}

TEST_F(PRESSampleHashListTest, AHashLongerThanItsValueMatchesNothing)
{
    MIGRtpsKeyHash overlong = hashOf(9, 17);
    ASSERT_NE(PRESSampleHashList_addSampleHash(&list_, pool_, &overlong), nullptr);
    EXPECT_EQ(PRESSampleHashList_find(&list_, &overlong), nullptr);
    QELBool present = QEL_TRUE;
    ASSERT_TRUE(PRESSampleHashList_assertSampleHash(&list_, &present, pool_, addressOf(hashOf(9, 17))));
    EXPECT_FALSE(present);
    EXPECT_EQ(firsts(), (std::vector<unsigned char>{9, 9}));
}

class PRESSampleHashListSmallPoolTest : public PRESSampleHashListTest {
protected:
    PRESSampleHashListSmallPoolTest() { maximal_ = 4; }
};

TEST_F(PRESSampleHashListSmallPoolTest, AnExhaustedPoolFailsTheAdd)
{
    for (unsigned char i = 1; i <= 4; ++i) {
        ASSERT_NE(PRESSampleHashList_addSampleHash(&list_, pool_, addressOf(hashOf(i))), nullptr);
    }
    PRESLogCapture log;
    EXPECT_EQ(PRESSampleHashList_addSampleHash(&list_, pool_, addressOf(hashOf(5))), nullptr);
    EXPECT_NE(log.output().find("!get buffer for sampleHashBuffer"), std::string::npos);
    QELBool present = QEL_TRUE;
    EXPECT_FALSE(PRESSampleHashList_assertSampleHash(&list_, &present, pool_, addressOf(hashOf(6))));
    EXPECT_FALSE(present);
    EXPECT_NE(log.output().find("!addSampleHash"), std::string::npos);
    EXPECT_EQ(firsts().size(), 4u);
}

struct MaskCase {
    uint32_t attributes;
    int32_t kind;
    uint32_t endpointMask;
};

TEST(PRESSecurityAttributesMask, EndpointAttributesMapToTheExchangedBits)
{
    const MaskCase cases[] = {
        {0x0u, 1, 0xC0000000u},  {0x1u, 1, 0xC0000001u}, /* reader: bit 0 */
        {0x1u, 2, 0xC0000000u},                          /* writer ignores bit 0 */
        {0x2u, 2, 0xC0000001u},                          /* writer: bit 1 */
        {0x3u, 3, 0xC0000000u},                          /* other kinds: never bit 0 */
        {0x4u, 1, 0xC0000002u},  {0x8u, 1, 0xC0000004u},
        {0x10u, 1, 0xC0000008u}, {0x30u, 1, 0xC0000010u},      /* bits 4 and 5: mask bit 4 only */
        {0x40u, 1, 0xC0000020u}, {0x80000000u, 1, 0x40000000u} /* bit 31 set: mask bit 31 clear */
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attributes << " kind " << c.kind);
        EXPECT_EQ(PRESEndpointSecurityAttributes_toMask(c.attributes, c.kind), c.endpointMask);
    }
}

TEST(PRESSecurityAttributesMask, ParticipantAttributesMapToTheExchangedBits)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0u, 0x80000000u}, {0x1u, 0x80000003u},  {0x2u, 0x80000004u},  {0x4u, 0x80000008u},
        {0x8u, 0x80000010u}, {0x10u, 0x80000030u}, {0x20u, 0x80000040u}, {0xFFFFFFFFu, 0x8000007Fu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first);
        EXPECT_EQ(PRESParticipantSecurityAttributes_toMask(c.first), c.second);
    }
}

} // namespace
