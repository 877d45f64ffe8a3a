#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "FakeTransportConfigurator.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/LocatorFilter.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/PresentationIdentities.h"
#include "dds/qos/TransportEncapsulation.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"

namespace {

using RecordHelpersLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

TEST(PRESOctetSeqHelpers, CopyIntoBufferChecksTheRoomFirst)
{
    DDS_Octet from[10];
    for (int i = 0; i < 10; ++i) {
        from[i] = (DDS_Octet)(i + 1);
    }
    DDS_Octet room[10];
    memset(room, 0xEE, sizeof(room));
    const PRESSequenceOctet source = {10, 10, from};
    PRESSequenceOctet small = {9, 3, room};
    RecordHelpersLogCapture log;
    EXPECT_FALSE(PRESOctetSeq_copyIntoBuffer(&small, &source));
    EXPECT_EQ(small.length, 3);
    for (DDS_Octet octet : room) {
        ASSERT_EQ(octet, 0xEE);
    }
    EXPECT_TRUE(log.contains("available space 9 < 10"));

    PRESSequenceOctet enough = {10, 0, room};
    ASSERT_TRUE(PRESOctetSeq_copyIntoBuffer(&enough, &source));
    EXPECT_EQ(enough.length, 10);
    EXPECT_EQ(PRESOctetSeq_compare(&enough, &source), 0);
}

TEST(PRESOctetSeqHelpers, CompareOrdersByLengthThenBytes)
{
    DDS_Octet a[3] = {1, 2, 3};
    DDS_Octet b[3] = {1, 2, 4};
    const PRESSequenceOctet three = {3, 3, a};
    const PRESSequenceOctet threeHigher = {3, 3, b};
    const PRESSequenceOctet two = {3, 2, b};
    EXPECT_EQ(PRESOctetSeq_compare(&three, &threeHigher), -1);
    EXPECT_EQ(PRESOctetSeq_compare(&threeHigher, &three), 1);
    EXPECT_EQ(PRESOctetSeq_compare(&two, &three), -1);
    EXPECT_EQ(PRESOctetSeq_compare(&three, &two), 1);
}

TEST(PRESDDSSequenceHelpers, GetReturnsTheElementOrNullPastTheEnd)
{
    DDS_LongSeq longs = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_ensure_length(&longs, 3, 3));
    *DDS_LongSeq_get_reference(&longs, 2) = 42;
    const PRESDDSSequence *view = (const PRESDDSSequence *)&longs;
    EXPECT_EQ(*(DDS_Long *)PRESDDSSequence_get(view, 2, sizeof(DDS_Long)), 42);
    RecordHelpersLogCapture log;
    EXPECT_EQ(PRESDDSSequence_get(view, 3, sizeof(DDS_Long)), nullptr);
    EXPECT_TRUE(log.contains("!assert index out of bounds"));
    EXPECT_EQ(PRESDDSSequence_get(view, -1, sizeof(DDS_Long)), nullptr);
    DDS_LongSeq_finalize(&longs);

    DDS_Long elements[2] = {7, 8};
    DDS_Long *pointers[2] = {&elements[1], &elements[0]};
    DDS_LongSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(&loaned, pointers, 2, 2));
    EXPECT_EQ(PRESDDSSequence_get((const PRESDDSSequence *)&loaned, 0, sizeof(DDS_Long)), &elements[1]);
    DDS_LongSeq_unloan(&loaned);
}

TEST(PRESIdentityHelpers, ProductVersionsAndUnknownSampleIdentities)
{
    const PRESProductVersion base = {6, 1, 0, 0};
    const struct {
        PRESProductVersion other;
        int expected;
    } cases[] = {
        {{6, 1, 0, 0}, 0}, {{7, 0, 0, 0}, -1}, {{6, 1, 0, 3}, -3}, {{6, 0xFF, 0, 0}, 2} /* bytes are signed */
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PRESProductVersion_compare(&base, &c.other), c.expected);
    }

    PRESSampleIdentity identity = {};
    identity.high = -1;
    identity.low = 0xFFFFFFFFu;
    EXPECT_TRUE(PRESSampleIdentity_isUnknown(&identity));
    identity.writerGuid.objectId = 1;
    EXPECT_FALSE(PRESSampleIdentity_isUnknown(&identity));
    const PRESSampleIdentity zero = {};
    EXPECT_FALSE(PRESSampleIdentity_isUnknown(&zero));
}

TEST(PRESEntityNameHelpers, CopyFitsTheBuffersAndCompareOrdersPresence)
{
    PRESEntityNameQosPolicy destination = {DDS_String_alloc(DDS_ENTITY_NAME_MAX_LENGTH), nullptr};
    char name[] = "writer";
    char role[] = "role";
    PRESEntityNameQosPolicy source = {name, nullptr};
    ASSERT_TRUE(PRESEntityNameQosPolicy_copy(&destination, &source));
    EXPECT_STREQ(destination.name, "writer");
    EXPECT_EQ(PRESEntityNameQosPolicy_compare(&destination, &source), 0);

    source.role_name = role; /* the destination has no buffer for it */
    RecordHelpersLogCapture log;
    EXPECT_FALSE(PRESEntityNameQosPolicy_copy(&destination, &source));
    EXPECT_TRUE(log.contains("!copy sequence for Entity roleName"));
    EXPECT_EQ(PRESEntityNameQosPolicy_compare(&destination, &source), -1);
    EXPECT_EQ(PRESEntityNameQosPolicy_compare(&source, &destination), 1);

    const std::string longName(DDS_ENTITY_NAME_MAX_LENGTH, 'n');
    PRESEntityNameQosPolicy tooLong = {(char *)longName.c_str(), nullptr};
    log.clear();
    EXPECT_FALSE(PRESEntityNameQosPolicy_copy(&destination, &tooLong));
    EXPECT_TRUE(log.contains("!copy sequence for Entity name"));
    EXPECT_STREQ(destination.name, "writer");

    const PRESEntityNameQosPolicy none = {nullptr, nullptr};
    ASSERT_TRUE(PRESEntityNameQosPolicy_copy(&destination, &none));
    EXPECT_EQ(destination.name, nullptr);
}

QELNetioLocator udpLocator(uint8_t last, uint32_t port)
{
    QELNetioLocator locator = {};
    locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    locator.address[15] = last;
    locator.port = port;
    return locator;
}

TEST(PRESLocatorHelpers, CompareCopyAndLookup)
{
    PRESLocatorQosPolicy list = {};
    list.count = 2;
    list.locator[0] = udpLocator(1, 7400);
    list.locator[1] = udpLocator(2, 7400);
    PRESLocatorQosPolicy copy;
    memset(&copy, 0xFF, sizeof(copy));
    PRESLocatorQosPolicy_copy(&copy, &list);
    EXPECT_EQ(PRESLocatorQosPolicy_compare(&copy, &list), 0);
    copy.locator[1].port = 7401;
    EXPECT_EQ(PRESLocatorQosPolicy_compare(&copy, &list), 1);
    copy.count = 5;
    EXPECT_EQ(PRESLocatorQosPolicy_compare(&copy, &list), 3);
    copy.count = -1;
    EXPECT_EQ(PRESLocatorQosPolicy_compare(&copy, &list), -3);

    unsigned char address[16] = {};
    address[15] = 2;
    EXPECT_TRUE(PRESLocatorQosPolicy_containsKindAndAddress(&list, QEL_NETIO_LOCATOR_KIND_UDPv4, address));
    EXPECT_FALSE(PRESLocatorQosPolicy_containsKindAndAddress(&list, QEL_NETIO_LOCATOR_KIND_SHMEM, address));
    address[15] = 3;
    EXPECT_FALSE(PRESLocatorQosPolicy_containsKindAndAddress(&list, QEL_NETIO_LOCATOR_KIND_UDPv4, address));

    QELNetioLocator slots[2] = {};
    PRESLocatorSeq source = {2, 2, list.locator};
    PRESLocatorSeq small = {1, 0, slots};
    EXPECT_FALSE(PRESLocatorSeq_copy(&small, &source));
    EXPECT_EQ(slots[0].kind, 0);
    PRESLocatorSeq enough = {2, 0, slots};
    ASSERT_TRUE(PRESLocatorSeq_copy(&enough, &source));
    EXPECT_EQ(enough.length, 2);
    EXPECT_EQ(slots[1].address[15], 2);
}

TEST(PRESLocatorHelpers, UdpLocatorsWithoutALocalTransportAreRemote)
{
    FakeTransportConfigurator configurator;
    PRESLocatorQosPolicy list = {};
    EXPECT_FALSE(PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(&list, configurator.base, fakeWorker()));
    list.count = 1;
    list.locator[0].kind = QEL_NETIO_LOCATOR_KIND_SHMEM;
    EXPECT_FALSE(PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(&list, configurator.base, fakeWorker()));
    list.count = 2;
    list.locator[1] = udpLocator(9, 7400);
    EXPECT_TRUE(PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(&list, configurator.base, fakeWorker()));
}

/* A locator-filter policy with its own filter slots and string area. */
struct LocatorFilterPolicy {
    std::vector<PRESLocatorFilterQosPolicyEntry> slots;
    std::vector<char> area;
    PRESLocatorFilterQosPolicy policy;

    LocatorFilterPolicy(DDS_Long maximum, DDS_Long capacity) : slots((size_t)maximum), area((size_t)capacity + 1, '#')
    {
        memset(&policy, 0, sizeof(policy));
        policy.maximum = maximum;
        policy.filters = slots.data();
        policy.stringCapacity = capacity;
        policy.stringArea = area.data();
    }
    void add(const char *expression, DDS_Long word)
    {
        PRESLocatorFilterQosPolicyEntry &entry = slots[(size_t)policy.count++];
        entry.locators.count = 1;
        entry.locators.locator[0] = udpLocator(5, 7410);
        entry.filterExpression = {(DDS_Long)strlen(expression), (DDS_Long)strlen(expression), (char *)expression};
        entry.word = word;
    }
};

TEST(PRESLocatorFilterHelpers, CopyPacksTheExpressionsAndFillsEncapsulations)
{
    LocatorFilterPolicy source(2, 0);
    strcpy(source.policy.filterName, "channels");
    source.add("x > 1", 4);
    source.add("y", 5);
    LocatorFilterPolicy destination(2, 6);
    const PRESDataRepresentationQosPolicy xcdr2 = {4, 1, {2}};
    ASSERT_TRUE(PRESLocatorFilterQosPolicy_copy(&destination.policy, &source.policy, &xcdr2));
    EXPECT_EQ(destination.policy.count, 2);
    EXPECT_STREQ(destination.policy.filterName, "channels");
    EXPECT_EQ(destination.policy.stringUsed, 6);
    EXPECT_EQ(std::string(destination.area.data(), 6), "x > 1y");
    EXPECT_EQ(destination.slots[1].filterExpression.buffer, destination.area.data() + 5);
    EXPECT_EQ(destination.slots[1].filterExpression.maximum, 1);
    EXPECT_EQ(destination.slots[1].word, 5);
    ASSERT_EQ(destination.slots[0].locators.locator[0].encapsulationCount, 1);
    EXPECT_EQ(destination.slots[0].locators.locator[0].encapsulations[0], 7);

    /* Again into the same destination: it is replaced, not appended to. */
    ASSERT_TRUE(PRESLocatorFilterQosPolicy_copy(&destination.policy, &source.policy, nullptr));
    EXPECT_EQ(destination.policy.count, 2);
    EXPECT_EQ(destination.policy.stringUsed, 6);

    LocatorFilterPolicy empty(1, 0);
    ASSERT_TRUE(PRESLocatorFilterQosPolicy_copy(&destination.policy, &empty.policy, nullptr));
    EXPECT_EQ(destination.policy.count, 0);
    EXPECT_STREQ(destination.policy.filterName, "channels");
}

TEST(PRESLocatorFilterHelpers, WithoutRoomNothingIsWritten)
{
    LocatorFilterPolicy source(2, 0);
    strcpy(source.policy.filterName, "channels");
    source.add("x > 1", 4);
    source.add("y", 5);
    const struct {
        const char *title;
        DDS_Long maximum;
        DDS_Long capacity;
    } cases[] = {{"one filter short", 1, 100}, {"one byte short", 2, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        LocatorFilterPolicy destination(c.maximum, c.capacity);
        EXPECT_FALSE(PRESLocatorFilterQosPolicy_copy(&destination.policy, &source.policy, nullptr));
        EXPECT_EQ(destination.policy.count, 0);
        EXPECT_EQ(destination.policy.filterName[0], '\0');
        EXPECT_EQ(std::string(destination.area.begin(), destination.area.end()),
                  std::string((size_t)c.capacity + 1, '#'));
    }
}

TEST(PRESTransportEncapsulationHelpers, ClearZeroesTheEntry)
{
    PRESTransportEncapsulationProperty entry;
    memset(&entry, 0x5A, sizeof(entry));
    PRESTransportEncapsulationProperty_clear(&entry);
    const PRESTransportEncapsulationProperty zero = {};
    EXPECT_EQ(memcmp(&entry, &zero, sizeof(entry)), 0);
}

} // namespace
