#include <gtest/gtest.h>
#include <string.h>

#include "commend/LocalWriter.h"
#include "mig/Rtps.h"
#include "mig/RtpsBitmap.h"

TEST(WriterFragmentation, ThresholdAndFragmentSizeFromTheTransports)
{
    struct Case {
        int32_t minMaxMessageSize;
        QELBool protectedMessages;
        QELBool userEnabled;
        int32_t userMax;
        int32_t threshold;
        int32_t fragmentSize;
    };
    const Case cases[] = {
        {65507, QEL_FALSE, QEL_FALSE, 0, 64995, 64995},
        {131072, QEL_FALSE, QEL_FALSE, 0, 130560, 65023},
        {131072, QEL_TRUE, QEL_FALSE, 0, 65024, 65024},
        {65507, QEL_FALSE, QEL_TRUE, 1024, 1024, 1024},
        {65507, QEL_FALSE, QEL_TRUE, 70000, 64995, 64995}, /* a user limit above the threshold changes nothing */
        {65507, QEL_FALSE, QEL_TRUE, 0, 64995, 64995},
        {400, QEL_FALSE, QEL_FALSE, 0, 0, 0},               /* no room beside the RTPS overhead */
    };
    for (const Case &c : cases) {
        int32_t threshold = -1, fragmentSize = -1;
        COMMENDLocalWriterRO_computeFragmentation(&threshold, &fragmentSize, c.minMaxMessageSize, c.protectedMessages,
                                                  COMMEND_RTPS_OVERHEAD_DEFAULT, c.userEnabled, c.userMax);
        EXPECT_EQ(c.threshold, threshold) << c.minMaxMessageSize << " " << c.userMax;
        EXPECT_EQ(c.fragmentSize, fragmentSize) << c.minMaxMessageSize << " " << c.userMax;
    }
}

namespace {

class LocalWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&facade, 0, sizeof(facade));
        memset(&property, 0, sizeof(property));
        memset(&area, 0, sizeof(area));
        property.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
        transport.transportClassId = 1;
        transport.encapsulationCount = 1;
        transport.encapsulationIds[0] = 1;
        property.transportEncapsulationCount = 1;
        property.transportEncapsulations = &transport;
        property.encapsulationCount = 3;
        property.encapsulations = encapsulations;
    }
    void TearDown() override { COMMENDLocalWriterRO_finalize(&area); }

    COMMENDFacade facade;
    COMMENDAnonWriterServiceWriterProperty property;
    COMMENDLocalWriterRO area;
    COMMENDTransportEncapsulationInfo transport;
    QELEncapsulationInfo encapsulations[3] = {{0x4000}, {0x0007}, {0x0001}};
};

} // namespace

TEST_F(LocalWriterTest, CopiesEncapsulationsAndPicksTheFirstCdrOne)
{
    ASSERT_TRUE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_FALSE, nullptr));
    EXPECT_EQ(3, area.encapsulationCount);
    EXPECT_NE(encapsulations, area.encapsulations);
    EXPECT_EQ(1, area.defaultEncapsulationIndex);
    EXPECT_EQ(1, area.transportEncapsulationCount);
    EXPECT_NE(nullptr, area.transportPool);
    EXPECT_EQ(0, area.fragmentSize);
    EXPECT_EQ(0, area.fragmentationThreshold);
}

TEST_F(LocalWriterTest, MissingEncapsulationsFailUnlessNoneAreKept)
{
    property.transportEncapsulationCount = 0;
    EXPECT_FALSE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_FALSE, nullptr));
    COMMENDLocalWriterRO_finalize(&area);
    property.transportEncapsulationCount = 1;
    property.encapsulationCount = 0;
    EXPECT_FALSE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_FALSE, nullptr));
    COMMENDLocalWriterRO_finalize(&area);
    ASSERT_TRUE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_TRUE, nullptr));
    EXPECT_EQ(nullptr, area.encapsulations);
    EXPECT_EQ(nullptr, area.transportPool);
}

TEST_F(LocalWriterTest, FragmentationNeedsTheTransportsMessageSize)
{
    property.fragmentationEnabled = QEL_TRUE;
    EXPECT_FALSE(COMMENDLocalWriterRO_init(&area, &facade, 0x102, &property, QEL_TRUE, nullptr));
}

TEST_F(LocalWriterTest, AckWithoutDestinationsFailsAndAppAckWithoutThemIsNoFailure)
{
    MIGRtpsGuid writer;
    memset(&writer, 0, sizeof(writer));
    MIGRtpsBitmap set;
    memset(&set, 0, sizeof(set));
    int32_t size = -5;
    EXPECT_FALSE(COMMENDFacade_sendAck(&facade, &size, nullptr, 0, 0, 0, 0x107, &writer, &set, 1, 0, nullptr,
                                       nullptr));
    EXPECT_EQ(-5, size);
    EXPECT_TRUE(COMMENDFacade_sendAppAck(&facade, 0, nullptr, 0, 0, 0, 0x107, &writer, nullptr, nullptr, nullptr));
}

TEST(WriterTableOrders, GroupKeysOrderByWriterThenMulticastThenSize)
{
    COMMENDWriterGroupKey a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    a.writerObjectId = b.writerObjectId = 5;
    a.multicast = 1;
    a.maxMessageSize = 10;
    b.maxMessageSize = 20;
    EXPECT_EQ(1, COMMENDWriterGroupKey_compare(&a, &b)); /* multicast after unicast, whatever the size */
    a.multicast = 0;
    EXPECT_EQ(-1, COMMENDWriterGroupKey_compare(&a, &b));
    a.maxMessageSize = 20;
    b.destination.slot = 3;
    EXPECT_EQ(-1, COMMENDWriterGroupKey_compare(&a, &b));
    b.writerObjectId = 4;
    EXPECT_EQ(1, COMMENDWriterGroupKey_compare(&a, &b));

    COMMENDWriterReaderKey x, y;
    memset(&x, 0, sizeof(x));
    memset(&y, 0, sizeof(y));
    y.second.epoch = 1;
    EXPECT_EQ(-1, COMMENDWriterReaderKey_compare(&x, &y));
    EXPECT_EQ(0, COMMENDWriterReaderKey_compare(&x, &x));
}
