#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "commend/LocalReader.h"

namespace local_reader_test {

namespace {

/* A facade whose entry ports are numbered slots; it records what was added and removed. */
struct StubFacade {
    COMMENDFacade head;
    std::vector<uint32_t> addedPorts; /* locator ports in order of addition */
    std::vector<int32_t> removedSlots;
    int32_t nextSlot = 1;
    uint32_t refusePort = 0;
};

QELBool stubAdd(COMMENDFacade *facade, REDAWeakReference *out, const QELNetioLocatorInfo *info, REDAWorker *)
{
    StubFacade *stub = reinterpret_cast<StubFacade *>(facade);
    if (info->locator.port == stub->refusePort) {
        return QEL_FALSE;
    }
    stub->addedPorts.push_back(info->locator.port);
    out->manager = nullptr;
    out->slot = stub->nextSlot++;
    out->epoch = info->locator.port;
    return QEL_TRUE;
}

void stubRemove(COMMENDFacade *facade, const REDAWeakReference *entryport, REDAWorker *)
{
    reinterpret_cast<StubFacade *>(facade)->removedSlots.push_back(entryport->slot);
}

QELNetioLocator locator(const unsigned char (&address)[16], uint32_t port)
{
    QELNetioLocator result;
    memset(&result, 0, sizeof(result));
    result.kind = 1;
    memcpy(result.address, address, 16);
    result.port = port;
    return result;
}

const unsigned char kUnicast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
const unsigned char kMulticastV4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 0, 1};
const unsigned char kMulticastV6[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

class LocalReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&stub.head, 0, sizeof(stub.head));
        stub.head.addEntryport = stubAdd;
        stub.head.removeEntryport = stubRemove;
        memset(&property, 0, sizeof(property));
        memset(&area, 0, sizeof(area));
    }
    StubFacade stub;
    COMMENDSrReaderServiceReaderProperty property;
    COMMENDLocalReaderRW area;
};

} // namespace

TEST_F(LocalReaderTest, OnlyMulticastAddressesGetMulticastEntryports)
{
    property.unicastLocators[0] = locator(kUnicast, 7410);
    property.unicastLocatorCount = 1;
    property.multicastLocators[0] = locator(kMulticastV4, 7400);
    property.multicastLocators[1] = locator(kUnicast, 7401);
    property.multicastLocators[2] = locator(kMulticastV6, 7402);
    property.multicastLocatorCount = 3;
    ASSERT_TRUE(COMMENDLocalReaderRW_init(&area, &stub.head, &property, nullptr));
    EXPECT_EQ(1, area.unicastEntryportCount);
    EXPECT_EQ(2, area.multicastEntryportCount);
    EXPECT_EQ((std::vector<uint32_t>{7410, 7400, 7402}), stub.addedPorts);
    COMMENDLocalReaderRW_finalize(&area, &stub.head, nullptr);
    EXPECT_EQ(3u, stub.removedSlots.size());
    EXPECT_EQ(0, area.unicastEntryportCount);
    EXPECT_EQ(-1, area.unicastEntryports[0].slot);
}

TEST_F(LocalReaderTest, NoEntryportsCreatesNone)
{
    property.unicastLocators[0] = locator(kUnicast, 7410);
    property.unicastLocatorCount = 1;
    property.noEntryports = QEL_TRUE;
    ASSERT_TRUE(COMMENDLocalReaderRW_init(&area, &stub.head, &property, nullptr));
    EXPECT_EQ(0, area.unicastEntryportCount);
    EXPECT_TRUE(stub.addedPorts.empty());
}

TEST_F(LocalReaderTest, UpdateReplacesOnlyTheListedKindNewBeforeOld)
{
    property.unicastLocators[0] = locator(kUnicast, 7410);
    property.unicastLocatorCount = 1;
    property.multicastLocators[0] = locator(kMulticastV4, 7400);
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(COMMENDLocalReaderRW_init(&area, &stub.head, &property, nullptr));
    const int32_t oldMulticastSlot = area.multicastEntryports[0].slot;
    const REDAWeakReference unicastBefore = area.unicastEntryports[0];

    property.unicastLocatorCount = -1;
    property.multicastLocators[0] = locator(kMulticastV4, 7500);
    property.multicastLocators[1] = locator(kMulticastV4, 7501);
    property.multicastLocatorCount = 2;
    stub.addedPorts.clear();
    ASSERT_TRUE(COMMENDLocalReaderRW_updateEntryports(&area, &stub.head, &property, nullptr));
    EXPECT_EQ(1, area.unicastEntryportCount);
    EXPECT_EQ(0, memcmp(&unicastBefore, &area.unicastEntryports[0], sizeof(unicastBefore)));
    EXPECT_EQ(2, area.multicastEntryportCount);
    EXPECT_EQ((std::vector<uint32_t>{7500, 7501}), stub.addedPorts);
    ASSERT_EQ(1u, stub.removedSlots.size());
    EXPECT_EQ(oldMulticastSlot, stub.removedSlots[0]);
    EXPECT_EQ(7501u, area.multicastEntryports[1].epoch);
}

TEST_F(LocalReaderTest, AFailedEntryportIsLeftOutOfAnUpdate)
{
    const QELNetioLocator locators[2] = {locator(kUnicast, 1), locator(kUnicast, 2)};
    REDAWeakReference ports[COMMEND_READER_UNICAST_LOCATORS_MAX];
    int32_t count = 0;
    stub.refusePort = 1;
    EXPECT_TRUE(COMMENDFacade_updateEntryPorts(&stub.head, ports, &count, locators, 2, &property.transportAliases,
                                               nullptr));
    EXPECT_EQ(1, count);
    EXPECT_EQ(2u, ports[0].epoch);
}

TEST(LossSimulation, DropsBySequenceNumberWithinItsLimits)
{
    struct Case {
        uint32_t word;
        int64_t sn;
        int32_t receptionSec;
        QELBool dropped;
    };
    const uint32_t quarterForever = 25u | (255u << 8) | (65535u << 16);
    const uint32_t quarterTenSecondsUpTo100 = 25u | (10u << 8) | (100u << 16);
    const Case cases[] = {
        {quarterForever, 4, 1000, QEL_TRUE},
        {quarterForever, 8, 1000, QEL_TRUE},
        {quarterForever, 5, 1000, QEL_FALSE},
        {quarterForever, 7, 1000, QEL_FALSE},
        {quarterTenSecondsUpTo100, 100, 109, QEL_TRUE},  /* 9 s after the start */
        {quarterTenSecondsUpTo100, 100, 110, QEL_FALSE}, /* the window has closed */
        {quarterTenSecondsUpTo100, 104, 101, QEL_FALSE}, /* above the limit */
        {100u | (255u << 8) | (65535u << 16), 3, 0, QEL_TRUE},
        {0, 4, 0, QEL_FALSE},
        {25u | (255u << 8), 4, 0, QEL_FALSE}, /* limit 0 */
    };
    for (const Case &c : cases) {
        COMMENDLocalReaderRW area;
        memset(&area, 0, sizeof(area));
        area.lossSimulation = c.word;
        QELNtpTime start = {100, 0};
        const QELNtpTime reception = {c.receptionSec, 0};
        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(c.sn);
        EXPECT_EQ(c.dropped, COMMENDLocalReaderRW_shouldDropSample(&area, &reception, &start, &sn))
            << std::hex << c.word << std::dec << " sn " << c.sn << " at " << c.receptionSec;
    }
}

TEST(LossSimulation, TheFirstSampleStartsTheWindow)
{
    COMMENDLocalReaderRW area;
    memset(&area, 0, sizeof(area));
    area.lossSimulation = 100u | (5u << 8) | (65535u << 16);
    QELNtpTime start = {0, 0};
    const QELNtpTime first = {50, 0}, later = {55, 0};
    const REDASequenceNumber sn = REDASequenceNumber_fromInt64(1);
    EXPECT_TRUE(COMMENDLocalReaderRW_shouldDropSample(&area, &first, &start, &sn));
    EXPECT_EQ(50, start.sec);
    EXPECT_FALSE(COMMENDLocalReaderRW_shouldDropSample(&area, &later, &start, &sn));
}

} // namespace local_reader_test
