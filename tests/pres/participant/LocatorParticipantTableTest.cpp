#include <vector>

#include "RemoteParticipantFixture.h"
#include "pres/participant/LocatorParticipantTable.h"

namespace {

QELNetioLocator udpLocator(uint32_t lastOctet, uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    locator.address[12] = 127;
    locator.address[15] = (unsigned char)lastOctet;
    locator.port = port;
    return locator;
}

/* Every record in walk order: {host word, port, state, announced}. */
struct WalkedRecord {
    uint32_t hostId;
    int32_t kind;
    uint32_t port;
    int32_t state;
    QELBool announced;
    int32_t leaseSeconds;
    int32_t secure;
};

class LocatorParticipantTableTest : public RemoteParticipantFixture {
protected:
    std::vector<WalkedRecord> walk()
    {
        std::vector<WalkedRecord> records;
        PRESLocatorParticipantIterator iterator;
        EXPECT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
        while (PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator)) {
            records.push_back({iterator.key->prefix.hostId, iterator.key->locator.kind, iterator.key->locator.port,
                               iterator.rw->state, iterator.rw->announced, iterator.ro->leaseDuration.sec,
                               iterator.ro->secure});
            iterator.rw->announced = QEL_TRUE;
        }
        PRESLocatorParticipantTable_finishIterator(participant, &iterator);
        return records;
    }
};

} // namespace

TEST_F(LocatorParticipantTableTest, KeysOrderByStoredPrefixBytesThenLocatorWithInvalidFirst)
{
    /* numerically 0x100 > 0x2, but its first stored byte (little-endian) is 0 */
    const MIGRtpsGuid high = {{0x00000100u, 0, 0}, 0};
    const MIGRtpsGuid low = {{0x00000002u, 0, 0}, 0};
    const QELNtpTime lease = {30, 0u};
    QELNetioLocator invalid;
    memset(&invalid, 0, sizeof(invalid));
    invalid.kind = -1;
    ASSERT_TRUE(
        PRESLocatorParticipantTable_assertLocator(participant, &low, &invalid, &lease, QEL_FALSE, QEL_TRUE, worker));
    const QELNetioLocator locators[] = {udpLocator(1, 7411), udpLocator(1, 7410)};
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocatorList(participant, &low, locators, 2, &lease, QEL_FALSE,
                                                              QEL_TRUE, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocatorList(participant, &high, locators, 1, &lease, QEL_TRUE,
                                                              QEL_TRUE, worker));
    const std::vector<WalkedRecord> records = walk();
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(0x100u, records[0].hostId);
    EXPECT_EQ(1, records[0].secure);
    EXPECT_EQ(2u, records[1].hostId);
    EXPECT_EQ(-1, records[1].kind);
    EXPECT_EQ(7410u, records[2].port);
    EXPECT_EQ(7411u, records[3].port);
}

TEST_F(LocatorParticipantTableTest, PingsRefreshKnownParticipantsAndNeverCreateOthers)
{
    const MIGRtpsGuid known = {{5, 0, 0}, 0};
    const MIGRtpsGuid stranger = {{4, 0, 0}, 0}; /* sorts right before the known one */
    const QELNtpTime lease = {30, 0u};
    const QELNetioLocator first = udpLocator(1, 7410);
    const QELNetioLocator second = udpLocator(2, 7410);
    ASSERT_TRUE(
        PRESLocatorParticipantTable_assertLocator(participant, &known, &first, &lease, QEL_TRUE, QEL_TRUE, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocator(participant, &stranger, &first, nullptr, QEL_FALSE, QEL_FALSE,
                                                          worker));
    /* a ping on a new local locator takes the known participant's lease and secure flag */
    ASSERT_TRUE(
        PRESLocatorParticipantTable_assertLocator(participant, &known, &second, nullptr, QEL_FALSE, QEL_FALSE, worker));
    std::vector<WalkedRecord> records = walk(); /* marks every record announced */
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(30, records[1].leaseSeconds);
    EXPECT_EQ(1, records[1].secure);

    /* a refreshed reachable record keeps its announced flag; an unreachable one becomes reachable, unannounced */
    PRESLocatorParticipantIterator iterator;
    ASSERT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator));
    iterator.rw->state = PRES_LOCATOR_PARTICIPANT_STATE_UNREACHABLE;
    PRESLocatorParticipantTable_finishIterator(participant, &iterator);
    clock.advance(4);
    ASSERT_TRUE(
        PRESLocatorParticipantTable_assertLocator(participant, &known, &first, nullptr, QEL_FALSE, QEL_FALSE, worker));
    ASSERT_TRUE(
        PRESLocatorParticipantTable_assertLocator(participant, &known, &second, nullptr, QEL_FALSE, QEL_FALSE, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator));
    EXPECT_EQ(PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE, iterator.rw->state);
    EXPECT_FALSE(iterator.rw->announced);
    EXPECT_EQ(1004, iterator.rw->lastPingTime.sec);
    ASSERT_TRUE(PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator));
    EXPECT_TRUE(iterator.rw->announced);
    EXPECT_FALSE(PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator));
    PRESLocatorParticipantTable_finishIterator(participant, &iterator);
}

TEST_F(LocatorParticipantTableTest, RemovingAParticipantTakesOnlyItsRecords)
{
    const MIGRtpsGuid a = {{1, 0, 0}, 0};
    const MIGRtpsGuid b = {{2, 0, 0}, 0};
    const QELNetioLocator locators[] = {udpLocator(1, 7410), udpLocator(2, 7410)};
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocatorList(participant, &a, locators, 2, nullptr, QEL_FALSE,
                                                              QEL_TRUE, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_assertLocatorList(participant, &b, locators, 2, nullptr, QEL_FALSE,
                                                              QEL_TRUE, worker));
    ASSERT_TRUE(PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(participant, &a, worker));
    const std::vector<WalkedRecord> records = walk();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(2u, records[0].hostId);
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, records[0].leaseSeconds); /* no lease given: infinite */

    /* the highest prefix without records: nothing to position on */
    const MIGRtpsGuid last = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0};
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(participant, &last, worker));
    EXPECT_TRUE(log.contains("!goto key locator participant"));
}
