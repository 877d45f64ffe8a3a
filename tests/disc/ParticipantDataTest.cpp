#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/DISCLog.h"
#include "disc/EndpointTestSupport.h"
#include "disc/ParticipantData.h"
#include "pres/common/PropertyQosPolicy.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ParticipantLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

REDAFastBufferPool *newPool(int32_t bufferSize, int32_t count)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = {count, count, 0};
    return REDAFastBufferPool_new(bufferSize, 8, &property);
}

/* A sample with its parameter record and the pools a reader takes from (two buffers each). */
struct ParticipantFixture {
    ParticipantFixture()
    {
        memset(&parameters, 0, sizeof(parameters));
        sample.parameters = &parameters;
        DISCBuiltinTopicParticipantData_initializeDefaults(&sample);
        memset(&pools, 0, sizeof(pools));
        pools.propertyListMaxLength = 4;
        pools.propertyStringMaxLength = 200;
        pools.userDataMaxLength = 64;
        pools.transportInfoListMaxLength = 2;
        pools.propertyListSerializedMaximum = (int32_t)DISCBuiltin_getPropertyQosPolicyMaxSize(0, 4, 200);
        pools.userDataPool = newPool(64, 2);
        pools.propertyListPool = newPool(4 * (int32_t)sizeof(PRESProperty) + 200, 2);
        pools.participantNamePool = newPool(256, 2);
        pools.transportInfoListPool = newPool(2 * (int32_t)sizeof(PRESPair), 2);
        pools.identityTokenPool = newPool(512, 2);
        pools.permissionsTokenPool = newPool(512, 2);
        endpointData.defaultEndpointData = nullptr;
        endpointData.pools = &pools;
    }
    ~ParticipantFixture()
    {
        release();
        for (REDAFastBufferPool *pool :
             {pools.userDataPool, pools.propertyListPool, pools.participantNamePool, pools.transportInfoListPool,
              pools.identityTokenPool, pools.permissionsTokenPool}) {
            REDAFastBufferPool_delete(pool);
        }
    }
    /* What a returned sample gives back. */
    void release()
    {
        DISCBuiltinTopicParticipantParameterData &p = parameters;
        if (p.user_data.buffer)
            REDAFastBufferPool_returnBuffer(pools.userDataPool, p.user_data.buffer);
        if (p.property.entries)
            REDAFastBufferPool_returnBuffer(pools.propertyListPool, p.property.entries);
        if (p.participant_name.name)
            REDAFastBufferPool_returnBuffer(pools.participantNamePool, p.participant_name.name);
        if (p.participant_name.role_name)
            REDAFastBufferPool_returnBuffer(pools.participantNamePool, p.participant_name.role_name);
        if (p.transport_info.buffer)
            REDAFastBufferPool_returnBuffer(pools.transportInfoListPool, p.transport_info.buffer);
        DISCBuiltin_deleteDataHolder(pools.identityTokenPool, &p.identity_token);
        DISCBuiltin_deleteDataHolder(pools.permissionsTokenPool, &p.permissions_token);
        DDS_PropertySeq_finalize(&p.identity_token.properties);
        DDS_BinaryPropertySeq_finalize(&p.identity_token.binary_properties);
        DDS_PropertySeq_finalize(&p.permissions_token.properties);
        DDS_BinaryPropertySeq_finalize(&p.permissions_token.binary_properties);
        DISCBuiltinTopicParticipantData_initializeDefaults(&sample);
    }
    Bytes write(bool bigEndian = false)
    {
        TestStream out(70000);
        if (bigEndian)
            out.setBigEndian();
        EXPECT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, &sample,
                                                       DISCBuiltinTopicParticipantDataPlugin_serializeParameters,
                                                       QEL_FALSE, 3, QEL_TRUE, &endpointData, nullptr));
        return out.written();
    }
    bool read(const Bytes &list, bool bigEndian = false)
    {
        release();
        TestStream in(list);
        if (bigEndian)
            in.setBigEndian();
        return DISCBuiltin_deserializeParameterList(&sample, &in.stream,
                                                    DISCBuiltinTopicParticipantData_initializeDefaults,
                                                    DISCBuiltinTopicParticipantDataPlugin_deserializeParameterValue,
                                                    QEL_FALSE, QEL_TRUE, &endpointData, nullptr) != QEL_FALSE;
    }
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantData sample;
    DISCBuiltinTopicParticipantDataPool pools;
    DISCBuiltinTopicParticipantDataPluginEndpointData endpointData;
};

const MIGRtpsGuid kParticipantGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x000001C1u};

/* The ids of a written list, in order, in the given byte order. */
std::vector<uint16_t> idsOf(const Bytes &list, bool bigEndian = false)
{
    return endpointIdsOf(list, bigEndian);
}

TEST(DISCParticipantData, TheDefaultSampleIsNinetySixOctetsInTheFixedOrder)
{
    ParticipantFixture f;
    f.sample.key = kParticipantGuid;
    for (bool bigEndian : {false, true}) {
        const Bytes list = f.write(bigEndian);
        EXPECT_EQ(list.size(), 96u);
        EXPECT_EQ(idsOf(list, bigEndian), (std::vector<uint16_t>{0x0050, 0x0058, 0x0077, 0x0015, 0x0016, 0x8000, 0x0002,
                                                                 0x8016, 0x8017, 0x0001}));
        if (!bigEndian) {
            EXPECT_EQ(Bytes(list.begin() + 40, list.begin() + 42), (Bytes{0x02, 0x03}));
            EXPECT_EQ(Bytes(list.begin() + 48, list.begin() + 50), (Bytes{0x00, 0x00}));
            EXPECT_EQ(Bytes(list.begin() + 56, list.begin() + 60), (Bytes{0x00, 0x00, 0x30, 0x00}));
            EXPECT_EQ(Bytes(list.begin() + 64, list.begin() + 72), (Bytes{0x64, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(Bytes(list.begin() + 76, list.begin() + 84),
                      (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}));
        }
        ASSERT_TRUE(f.read(list, bigEndian));
        EXPECT_EQ(memcmp(&f.sample.key, &kParticipantGuid, sizeof(kParticipantGuid)), 0);
        /* A received qos mask is marked. */
        EXPECT_EQ(f.parameters.builtin_endpoint_qos_mask, 0x80000000u);
    }
}

TEST(DISCParticipantData, ConditionalParametersAndTheirOrder)
{
    ParticipantFixture f;
    f.sample.key = kParticipantGuid;
    f.parameters.domain_id = 0;
    f.parameters.vendor_id = DISC_BUILTIN_VENDOR_ID;
    char name[] = "me";
    f.parameters.participant_name.name = name;
    DDS_Octet bytes[3] = {1, 2, 3};
    f.parameters.user_data = {3, 3, bytes};
    PRESProperty entries[1] = {{(char *)"dds.domain_participant.domain_tag", (char *)"", QEL_FALSE}};
    f.parameters.property = {1, 1, entries, 0, 0, nullptr};
    f.parameters.domain_tag = "";
    f.parameters.service_kind.kind = 2;
    const Bytes list = f.write();
    EXPECT_EQ(idsOf(list), (std::vector<uint16_t>{0x0050, 0x0058, 0x0077, 0x0015, 0x0016, 0x8000, 0x0059, 0x0002,
                                                  0x002c, 0x0062, 0x000f, 0x800f, 0x8016, 0x8017, 0x8003, 0x0001}));
    /* Read back by our own vendor: the vendor rows count. */
    f.parameters.participant_name.name = nullptr;
    f.parameters.user_data = {0, 0, nullptr};
    f.parameters.property = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    ASSERT_TRUE(f.read(list));
    EXPECT_EQ(f.parameters.domain_id, 0);
    EXPECT_STREQ(f.parameters.participant_name.name, "me");
    EXPECT_EQ(f.parameters.user_data.length, 3);
    EXPECT_EQ(f.parameters.service_kind.kind, 2);
}

TEST(DISCParticipantData, UserDataPastSixteenBitsTakesTheExtendedHeader)
{
    for (int32_t length : {65528, 65529}) {
        ParticipantFixture f;
        std::vector<DDS_Octet> bytes((size_t)length, 7);
        f.parameters.user_data = {length, length, bytes.data()};
        const Bytes list = f.write();
        f.parameters.user_data = {0, 0, nullptr};
        /* The user data follows the lease duration, 72 octets in. */
        const size_t at = 20 + 8 + 8 + 8 + 8 + 8 + 12;
        if (length == 65528) {
            EXPECT_EQ(Bytes(list.begin() + at, list.begin() + at + 4), (Bytes{0x2c, 0x00, 0xFC, 0xFF}));
        } else {
            EXPECT_EQ(Bytes(list.begin() + at, list.begin() + at + 12),
                      (Bytes{0x01, 0x3f, 0x08, 0x00, 0x2c, 0, 0, 0, 0x00, 0x00, 0x01, 0x00}));
        }
    }
}

Bytes parameter(uint16_t id, const Bytes &value)
{
    Bytes out = {(unsigned char)id, (unsigned char)(id >> 8), (unsigned char)value.size(),
                 (unsigned char)(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes listOf(std::initializer_list<Bytes> parameters)
{
    Bytes out;
    for (const Bytes &p : parameters)
        out.insert(out.end(), p.begin(), p.end());
    out.insert(out.end(), {0x01, 0x00, 0x00, 0x00});
    return out;
}

const Bytes kOurVendor = parameter(0x0016, {0x01, 0x01, 0, 0});
const Bytes kOtherVendor = parameter(0x0016, {0x01, 0x10, 0, 0});

TEST(DISCParticipantData, ReaderTable)
{
    struct Case {
        const char *title;
        Bytes list;
        bool ok;
    } cases[] = {
        {"unknown must-understand rejects", listOf({parameter(0x4099, {0, 0, 0, 0})}), false},
        {"unknown plain id is ignored", listOf({parameter(0x0099, {0, 0, 0, 0})}), true},
        {"unknown vendor id is ignored", listOf({kOurVendor, parameter(0x8099, {0, 0, 0, 0})}), true},
        {"a fifth manager key rejects",
         listOf({parameter(0x0012, {1, 0, 0, 0}), parameter(0x0012, {2, 0, 0, 0}), parameter(0x0012, {3, 0, 0, 0}),
                 parameter(0x0012, {4, 0, 0, 0}), parameter(0x0012, {5, 0, 0, 0})}),
         false},
        {"a short lease duration rejects", listOf({parameter(0x0002, {1, 0, 0, 0})}), false},
        {"another vendor's must-understand id of a number we use rejects",
         listOf({kOtherVendor, parameter(0xC00e, {7, 0, 0, 0})}), false},
        {"a must-understand vendor id before any vendor is named rejects",
         listOf({parameter(0xC000, {5, 1, '0', 2}), kOtherVendor}), false},
        {"another vendor's plain id of a number we use is ignored",
         listOf({kOtherVendor, parameter(0x800e, {7, 0, 0, 0})}), true},
        {"our must-understand vendor id is read", listOf({kOurVendor, parameter(0xC00e, {7, 0, 0, 0})}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ParticipantFixture f;
        EXPECT_EQ(f.read(c.list), c.ok);
    }
}

TEST(DISCParticipantData, VendorParametersCountOnlyFromOurVendorAfterItsId)
{
    const Bytes number = parameter(0x800e, {7, 0, 0, 0});
    struct Case {
        const char *title;
        Bytes list;
        uint32_t stored;
    } cases[] = {
        {"after our vendor id", listOf({kOurVendor, number}), 7},
        {"before the vendor id", listOf({number, kOurVendor}), 0},
        {"from another vendor", listOf({kOtherVendor, number}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ParticipantFixture f;
        ASSERT_TRUE(f.read(c.list));
        EXPECT_EQ(f.parameters.vendor_number, c.stored);
    }
}

TEST(DISCParticipantData, LocatorsFromAddressAndPortParameters)
{
    ParticipantFixture f;
    ASSERT_TRUE(f.read(listOf({parameter(0x000d, {0xF2, 0x1C, 0, 0}), parameter(0x000c, {1, 0, 0, 10}),
                               parameter(0x000c, {0, 0, 0, 0}), parameter(0x0077, {3, 0, 0, 0})})));
    ASSERT_EQ(f.parameters.metatraffic_unicast_locators.count, 1);
    const QELNetioLocator &locator = f.parameters.metatraffic_unicast_locators.locator[0];
    EXPECT_EQ(locator.kind, 1);
    EXPECT_EQ(locator.port, 7410u);
    EXPECT_EQ(Bytes(locator.address + 12, locator.address + 16), (Bytes{0x0A, 0x00, 0x00, 0x01}));
    EXPECT_EQ(f.parameters.builtin_endpoint_qos_mask, 0x80000003u);
}

/* The older address and port parameters of the multicast and default lists, bounded as the locator parameters are. */
TEST(DISCParticipantData, MulticastAddressesAndTheDefaultPortFromTheirOwnParameters)
{
    ParticipantFixture f;
    ParticipantLogCapture log;
    Bytes list;
    for (unsigned char last = 1; last <= 5; ++last) {
        const Bytes address = parameter(0x000b, {last, 0, 0, 239});
        list.insert(list.end(), address.begin(), address.end());
    }
    for (const Bytes &more :
         {parameter(0x000b, {0, 0, 0, 0}), parameter(0x000e, {0xF3, 0x1C, 0, 0}), parameter(0x0031, Bytes(24, 0))}) {
        list.insert(list.end(), more.begin(), more.end());
    }
    list.insert(list.end(), {0x01, 0x00, 0x00, 0x00});
    ASSERT_TRUE(f.read(list));
    const DISCBuiltinMulticastLocators &multicast = f.parameters.metatraffic_multicast_locators;
    ASSERT_EQ(multicast.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(multicast.locator[i].kind, 1) << i;
        EXPECT_EQ(multicast.locator[i].address[12], 239) << i;
        EXPECT_EQ(multicast.locator[i].address[15], i + 1) << i;
    }
    /* one warning per parameter past the limit, the empty address too */
    EXPECT_EQ(endpointOccurrences(log.take(), "sent a number of metatraffic multicast locators"), 2u);
    /* the port reaches every default unicast slot, the one read after it included */
    ASSERT_EQ(f.parameters.default_unicast_locators.count, 1);
    EXPECT_EQ(f.parameters.default_unicast_locators.locator[0].port, 0u);
    EXPECT_EQ(f.parameters.default_unicast_locators.locator[15].port, 7411u);
}

TEST(DISCParticipantData, ExtraLocatorsAreDroppedWithAWarningEach)
{
    ParticipantLogCapture log;
    ParticipantFixture f;
    f.sample.key = kParticipantGuid;
    Bytes list;
    const Bytes locator = parameter(0x0048, Bytes(24, 0));
    for (int i = 0; i < 6; ++i)
        list.insert(list.end(), locator.begin(), locator.end());
    list.insert(list.end(), {0x01, 0x00, 0x00, 0x00});
    ASSERT_TRUE(f.read(list));
    EXPECT_EQ(f.parameters.default_multicast_locators.count, 4);
    const std::string text = log.output();
    size_t warnings = 0;
    for (size_t at = text.find("sent a number of default multicast locators"); at != std::string::npos;
         at = text.find("sent a number of default multicast locators", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 2u);
}

TEST(DISCParticipantData, ARepeatedPooledParameterGivesItsEarlierBufferBack)
{
    ParticipantFixture f;
    const Bytes userData = parameter(0x002c, {1, 0, 0, 0, 9, 0, 0, 0});
    /* Three copies from a pool of two buffers: each takes the buffer the last one gave back. */
    ASSERT_TRUE(f.read(listOf({userData, userData, userData})));
    EXPECT_EQ(f.parameters.user_data.length, 1);
}

TEST(DISCParticipantData, AnUnreadableTokenLeavesTheParticipantUnsecureButKnown)
{
    ParticipantLogCapture log;
    ParticipantFixture f;
    ASSERT_TRUE(f.read(listOf({parameter(0x1001, {9, 0, 0, 0, 'a', 'b', 'c', 0})})));
    EXPECT_EQ(f.parameters.identity_token.class_id, nullptr);
    EXPECT_TRUE(log.contains("!deserialize identity token. Treating remote participant as unsecure."));
}

/* A transport info list that stops short keeps the participant, and says the list is not whole. */
TEST(DISCParticipantData, AShortTransportInfoListKeepsTheParticipantWithTheWarning)
{
    ParticipantLogCapture log;
    ParticipantFixture f;
    /* two elements announced, one sent */
    ASSERT_TRUE(f.read(listOf({kOurVendor, parameter(0x8010, {2, 0, 0, 0, 1, 0, 0, 0, 0xE3, 0xFF, 0, 0})})));
    EXPECT_EQ(f.parameters.transport_info.length, 1);
    EXPECT_TRUE(log.contains("Will not receive the entire transport_info list"));
}

/* A CDR string as a parameter value holds it: its length with the zero, the characters, the zero, padding to 4. */
Bytes cdrString(const std::string &text)
{
    const uint32_t length = (uint32_t)text.size() + 1;
    Bytes out = {(unsigned char)length, (unsigned char)(length >> 8), 0, 0};
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

Bytes propertyList(const std::vector<std::pair<std::string, std::string>> &entries)
{
    Bytes out = {(unsigned char)entries.size(), 0, 0, 0};
    for (const auto &entry : entries) {
        for (const std::string &text : {entry.first, entry.second}) {
            const Bytes encoded = cdrString(text);
            out.insert(out.end(), encoded.begin(), encoded.end());
        }
    }
    return out;
}

/* A peer may send its domain tag before or after its property list: the tag is kept either way, in the list. */
TEST(DISCParticipantData, TheDomainTagStaysWhicheverOrderItAndThePropertiesCome)
{
    const Bytes tag = parameter(0x4014, cdrString("aviary"));
    const Bytes properties = parameter(0x0059, propertyList({{"site", "north"}}));
    const Bytes noProperties = parameter(0x0059, propertyList({}));
    const Bytes sameTagListed = parameter(0x0059, propertyList({{"dds.domain_participant.domain_tag", "aviary"}}));
    const Bytes otherTagListed = parameter(0x0059, propertyList({{"dds.domain_participant.domain_tag", "ark"}}));
    struct Case {
        const char *title;
        Bytes list;
        bool ok;
        const char *site;
    } cases[] = {
        {"properties first", listOf({properties, tag}), true, "north"},
        {"tag first", listOf({tag, properties}), true, "north"},
        {"tag, then an empty property list", listOf({tag, noProperties}), true, nullptr},
        {"tag, then a list holding the same tag", listOf({tag, sameTagListed}), true, nullptr},
        {"tag, then a list holding another tag", listOf({tag, otherTagListed}), false, nullptr},
        {"a list holding another tag, then the tag", listOf({otherTagListed, tag}), false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ParticipantFixture f;
        ASSERT_EQ(f.read(c.list), c.ok);
        if (!c.ok)
            continue;
        ASSERT_NE(f.parameters.domain_tag, nullptr);
        EXPECT_STREQ(f.parameters.domain_tag, "aviary");
        EXPECT_EQ(PRESPropertyQosPolicy_getValue(&f.parameters.property, "dds.domain_participant.domain_tag"),
                  f.parameters.domain_tag);
        const char *site = PRESPropertyQosPolicy_getValue(&f.parameters.property, "site");
        if (c.site == nullptr)
            EXPECT_EQ(site, nullptr);
        else
            EXPECT_STREQ(site, c.site);
    }
}

/* A peer may name itself at any length: a name longer than we keep is left out, and the rest of the list still read. */
TEST(DISCParticipantData, ANameLongerThanWeKeepLeavesTheParticipantKnownWithoutIt)
{
    const Bytes userData = parameter(0x002c, {1, 0, 0, 0, 9, 0, 0, 0});
    for (uint16_t id : {uint16_t(0x0062), uint16_t(0x800a)}) {
        SCOPED_TRACE(id);
        ParticipantFixture f;
        ParticipantLogCapture log;
        ASSERT_TRUE(f.read(listOf({kOurVendor, parameter(id, cdrString(std::string(300, 'z'))), userData})));
        EXPECT_EQ(f.parameters.participant_name.name, nullptr);
        EXPECT_EQ(f.parameters.participant_name.role_name, nullptr);
        EXPECT_EQ(f.parameters.user_data.length, 1);
        EXPECT_TRUE(log.contains("received an entity name of 300 characters"));
        ASSERT_TRUE(f.read(listOf({kOurVendor, parameter(id, cdrString(std::string(255, 'z')))})));
        const char *kept = id == 0x0062 ? f.parameters.participant_name.name : f.parameters.participant_name.role_name;
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::string(kept), std::string(255, 'z'));
    }
}

TEST(DISCParticipantData, TheKeyIsTheGuidParameterAlone)
{
    ParticipantFixture f;
    f.sample.key = kParticipantGuid;
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, &f.sample,
                                                   DISCBuiltinTopicParticipantDataPlugin_serializeKeyParameters,
                                                   QEL_FALSE, 3, QEL_TRUE, nullptr, nullptr));
    EXPECT_EQ(idsOf(out.written()), (std::vector<uint16_t>{0x0050, 0x0001}));
    TestStream in(out.written());
    DISCBuiltinTopicParticipantData key = {};
    ASSERT_TRUE(DISCBuiltin_deserializeParameterList(&key, &in.stream, nullptr,
                                                     DISCBuiltinTopicParticipantDataPlugin_deserializeKeyParameterValue,
                                                     QEL_FALSE, QEL_TRUE, nullptr, nullptr));
    EXPECT_EQ(memcmp(&key.key, &kParticipantGuid, sizeof(key.key)), 0);
    TestStream other(listOf({parameter(0x0058, {0, 0, 0, 0})}));
    EXPECT_FALSE(DISCBuiltin_deserializeParameterList(
        &key, &other.stream, nullptr, DISCBuiltinTopicParticipantDataPlugin_deserializeKeyParameterValue, QEL_FALSE,
        QEL_TRUE, nullptr, nullptr));
}

} // namespace

namespace {

TEST(DISCParticipantDataCopy, CopiesIntoRoomyBuffersAndRefusesWhatDoesNotFit)
{
    ParticipantFixture source;
    source.sample.key = kParticipantGuid;
    source.parameters.domain_id = 7;
    source.parameters.default_unicast_locators.count = 2;
    source.parameters.default_unicast_locators.locator[1].port = 7411;
    DDS_Octet bytes[3] = {1, 2, 3};
    source.parameters.user_data = {3, 3, bytes};
    char name[] = "p";
    source.parameters.participant_name.name = name;

    ParticipantFixture destination;
    DDS_Octet room[8] = {};
    destination.parameters.user_data = {8, 0, room};
    char nameRoom[256];
    char *roleRoom = (char *)REDAFastBufferPool_getBuffer(destination.pools.participantNamePool, -1);
    destination.parameters.participant_name = {nameRoom, roleRoom};
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_copySample(&destination.endpointData, &destination.sample,
                                                                 &source.sample));
    EXPECT_EQ(destination.parameters.domain_id, 7);
    EXPECT_EQ(destination.parameters.default_unicast_locators.count, 2);
    EXPECT_EQ(destination.parameters.default_unicast_locators.locator[1].port, 7411u);
    EXPECT_EQ(Bytes(room, room + 3), (Bytes{1, 2, 3}));
    EXPECT_STREQ(destination.parameters.participant_name.name, "p");
    /* The role name the source lacks went back to the pool, not to the heap. */
    EXPECT_EQ(destination.parameters.participant_name.role_name, nullptr);

    destination.parameters.user_data.maximum = 2;
    EXPECT_FALSE(DISCBuiltinTopicParticipantDataPlugin_copySample(&destination.endpointData, &destination.sample,
                                                                  &source.sample));
    destination.parameters.user_data = {0, 0, nullptr};
    destination.parameters.participant_name = {nullptr, nullptr};
    source.parameters.user_data = {0, 0, nullptr};
    source.parameters.participant_name = {nullptr, nullptr};
}

} // namespace

namespace {

TEST(DISCParticipantDataPlugin, EncapsulatedSampleKeyHashesAndKinds)
{
    ParticipantFixture f;
    f.sample.key = kParticipantGuid;
    const unsigned char expectedHash[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 0xC1};
    MIGRtpsKeyHash hash = {};
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_instanceToKeyHash(&f.endpointData, &hash, &f.sample, 3));
    EXPECT_EQ(hash.length, 16);
    EXPECT_EQ(memcmp(hash.value, expectedHash, 16), 0);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        TestStream out(256);
        if (bigEndian)
            out.setBigEndian();
        ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serialize(&f.endpointData, &f.sample, &out.stream, QEL_TRUE,
                                                                    3, QEL_TRUE, nullptr));
        const Bytes written = out.written();
        ASSERT_EQ(written.size(), 100u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{0, (unsigned char)(bigEndian ? 2 : 3), 0, 0}));

        /* The reader takes the order from the header, whatever the stream was set to. */
        ParticipantFixture g;
        TestStream in(written);
        void *sample = &g.sample;
        ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_deserialize(&g.endpointData, &sample, nullptr, &in.stream,
                                                                      QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(memcmp(&g.sample.key, &kParticipantGuid, 16), 0);

        TestStream serialized(written);
        MIGRtpsKeyHash fromWire = {};
        ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash(&f.endpointData, &serialized.stream,
                                                                                    &fromWire, QEL_TRUE, nullptr));
        EXPECT_EQ(memcmp(fromWire.value, expectedHash, 16), 0);
    }
    /* Plain CDR is not a discovery sample. */
    for (unsigned char kind : {0, 1, 4}) {
        Bytes header = {0, kind, 0, 0, 1, 0, 0, 0};
        TestStream in(header);
        void *sample = &f.sample;
        EXPECT_FALSE(DISCBuiltinTopicParticipantDataPlugin_deserialize(&f.endpointData, &sample, nullptr, &in.stream,
                                                                       QEL_TRUE, QEL_TRUE, nullptr));
    }
    /* A key hash needs the GUID parameter with a short header, before the sentinel. */
    TestStream noGuid(Bytes{0, 3, 0, 0, 0x58, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    MIGRtpsKeyHash none = {};
    EXPECT_FALSE(DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash(&f.endpointData, &noGuid.stream, &none,
                                                                                 QEL_TRUE, nullptr));
}

TEST(DISCParticipantDataPlugin, AMaximalSampleFitsTheMaximumSize)
{
    ParticipantFixture f;
    f.pools.identityTokenLength = 0;
    f.pools.permissionsTokenLength = 0;
    f.pools.userDataMaxLength = 65529;
    DISCBuiltinTopicParticipantParameterData &p = f.parameters;
    f.sample.key = kParticipantGuid;
    p.default_unicast_locators.count = PRES_LOCATOR_LIST_MAX;
    p.metatraffic_unicast_locators.count = PRES_LOCATOR_LIST_MAX;
    p.default_multicast_locators.count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
    p.metatraffic_multicast_locators.count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
    p.manager_keys.count = DISC_BUILTIN_MANAGER_KEY_MAX;
    std::vector<DDS_Octet> userData(65529, 1);
    p.user_data = {65529, 65529, userData.data()};
    p.plugin_promiscuity_kind = 2;
    std::string name(255, 'n');
    std::string role(255, 'r');
    p.participant_name = {(char *)name.c_str(), (char *)role.c_str()};
    p.vendor_number = 1;
    p.domain_id = 3;
    std::string tag(255, 't');
    p.domain_tag = tag.c_str();
    PRESPair pairs[2] = {{1, 2}, {3, 4}};
    p.transport_info = {2, 2, pairs};
    p.security_info = {1, 1};
    p.service_kind.kind = 1;
    std::string strings(200 - 8, 'x');
    PRESProperty entries[4] = {{(char *)"a", (char *)"b", QEL_TRUE},
                               {(char *)"c", (char *)"d", QEL_TRUE},
                               {(char *)"e", (char *)"f", QEL_TRUE},
                               {(char *)"g", (char *)strings.c_str(), QEL_TRUE}};
    p.property = {4, 4, entries, 0, 0, nullptr};
    const uint32_t maximum =
        DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleMaxSize(&f.endpointData, QEL_TRUE, 3, 0);
    TestStream out((int32_t)maximum);
    EXPECT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serialize(&f.endpointData, &f.sample, &out.stream, QEL_TRUE, 3,
                                                                QEL_TRUE, nullptr));
    EXPECT_EQ(DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize(&f.endpointData, QEL_TRUE, 3, 0),
              4u + 20u + 4u);
    /* Leave nothing for the fixture to give back. */
    p = {};
    DISCBuiltinTopicParticipantData_initializeDefaults(&f.sample);
}

TEST(DISCParticipantDataPlugin, PoolsFollowTheLimits)
{
    DISCBuiltinTopicParticipantDataPool pools = {};
    pools.propertyListMaxLength = 2;
    pools.propertyStringMaxLength = 10;
    pools.identityTokenLength = 100;
    const REDAFastBufferPoolGrowthProperty growth = {1, 4, -1};
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPool_initializePools(&pools, &growth));
    EXPECT_NE(pools.parameterDataPool, nullptr);
    EXPECT_NE(pools.participantNamePool, nullptr);
    EXPECT_NE(pools.propertyListPool, nullptr);
    EXPECT_NE(pools.identityTokenPool, nullptr);
    EXPECT_EQ(pools.userDataPool, nullptr);
    EXPECT_EQ(pools.transportInfoListPool, nullptr);
    EXPECT_EQ(pools.permissionsTokenPool, nullptr);
    EXPECT_EQ(REDAFastBufferPool_getBufferSize(pools.participantNamePool), 256);
    EXPECT_GE(REDAFastBufferPool_getBufferSize(pools.propertyListPool), 2 * (int32_t)sizeof(PRESProperty) + 10);
    DISCBuiltinTopicParticipantDataPool_finalizePools(&pools);
    EXPECT_EQ(pools.parameterDataPool, nullptr);
}

} // namespace
