#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinPolicyCodec.h"
#include "disc/DISCLog.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using DiscLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

/* One value: its wire form in one order, and the field it reads back as. */
struct CodecCase {
    const char *title;
    bool bigEndian;
    DISCBuiltinValueSerializer write;
    DISCBuiltinValueDeserializer read;
    const void *value;
    size_t size;
    Bytes expected;
};

const PRESReliabilityQosPolicy kReliability = {2, {0, 0x19999999u}, 0};
const PRESLivelinessQosPolicy kLiveliness = {1, QEL_NTP_TIME_INFINITE_INITIALIZER, 0};
const int32_t kDurabilityKind = 3;
const QELNtpTime kPeriod = {5, 0x80000000u};
const PRESDurabilityServiceQosPolicy kDurabilityService = {{1, 2u}, {0, 0, 7}, {0, 8, 0, 0, 9, 0, 10, 0}};
const PRESPresentationQosPolicy kPresentation = {0, 1, 0};
const PRESDataRepresentationQosPolicy kRepresentation = {4, 2, {0, 2, 0, 0}};
const PRESTypeConsistencyEnforcementQosPolicy kConsistency = {1, 1, 0, 1, 0, 1, 0};
const uint32_t kEntityId = 0x000003C2u;
const PRESProductVersion kProduct = {4, 2, 'd', 0};
const MIGRtpsGuid kPolicyGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};
const uint32_t kOne = 1;

QELBool readConsistency(void *endpointData, void *value, QELCdrStream *stream, QELBool, QELBool, void *)
{
    return DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(endpointData, value, stream,
                                                                      (uint32_t)stream->bufferLength);
}

TEST(DISCBuiltinPolicyCodec, WritesAndReadsBackInBothOrders)
{
    const CodecCase cases[] = {
        {"reliability, LE",
         false,
         DISCBuiltin_serializeKindAndDuration,
         DISCBuiltin_deserializeKindAndDuration,
         &kReliability,
         sizeof(kReliability),
         {2, 0, 0, 0, 0, 0, 0, 0, 0x99, 0x99, 0x99, 0x19}},
        {"liveliness, BE",
         true,
         DISCBuiltin_serializeKindAndDuration,
         DISCBuiltin_deserializeKindAndDuration,
         &kLiveliness,
         sizeof(kLiveliness),
         {0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"durability kind, BE",
         true,
         DISCBuiltin_serializeEnumKind,
         DISCBuiltin_deserializeEnumKind,
         &kDurabilityKind,
         4,
         {0, 0, 0, 3}},
        {"deadline, LE",
         false,
         DISCBuiltin_serializeDurationQosPolicy,
         DISCBuiltin_deserializeDurationQosPolicy,
         &kPeriod,
         sizeof(kPeriod),
         {5, 0, 0, 0, 0, 0, 0, 0x80}},
        {"durability service, LE",
         false,
         DISCBuiltin_serializeDurabilityServiceQosPolicy,
         DISCBuiltin_deserializeDurabilityServiceQosPolicy,
         &kDurabilityService,
         sizeof(kDurabilityService),
         {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0}},
        {"presentation, BE",
         true,
         DISCBuiltin_serializePresentationQosPolicy,
         DISCBuiltin_deserializePresentationQosPolicy,
         &kPresentation,
         sizeof(kPresentation),
         {0, 0, 0, 0, 1, 0}},
        {"data representation, LE",
         false,
         DISCBuiltin_serializeDataRepresentationQosPolicy,
         DISCBuiltin_deserializeDataRepresentationQosPolicy,
         &kRepresentation,
         sizeof(kRepresentation),
         {2, 0, 0, 0, 0, 0, 2, 0}},
        {"type consistency, BE",
         true,
         DISCBuiltin_serializeTypeConsistencyEnforcementQosPolicy,
         readConsistency,
         &kConsistency,
         sizeof(kConsistency),
         {0, 1, 1, 0, 1, 0, 1, 0}},
        {"entity id, LE",
         false,
         DISCBuiltin_serializeEntityId,
         DISCBuiltin_deserializeEntityId,
         &kEntityId,
         4,
         {0, 0, 3, 0xC2}},
        {"product version, BE",
         true,
         DISCBuiltin_serializeProductVersion,
         DISCBuiltin_deserializeProductVersion,
         &kProduct,
         sizeof(kProduct),
         {4, 2, 'd', 0}},
        {"virtual GUID, LE",
         false,
         DISCBuiltin_serializeGuidQosPolicy,
         DISCBuiltin_deserializeGuidQosPolicy,
         &kPolicyGuid,
         sizeof(kPolicyGuid),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}},
        {"boolean against 1",
         false,
         DISCBuiltin_serializeBooleanQosPolicy,
         DISCBuiltin_deserializeBooleanQosPolicy,
         &kOne,
         4,
         {1}},
        {"flag against 0", true, DISCBuiltin_serializeFlagOctet, DISCBuiltin_deserializeFlagOctet, &kOne, 4, {1}},
    };
    for (const CodecCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(64);
        if (c.bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(c.write(nullptr, c.value, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
        EXPECT_EQ(out.written(), c.expected);
        TestStream in(c.expected);
        if (c.bigEndian) {
            in.setBigEndian();
        }
        std::vector<unsigned char> back(c.size, 0);
        memcpy(back.data(), c.value, c.size);
        /* Fields the wire does not carry keep the held value; the ones it carries are overwritten. */
        std::vector<unsigned char> scratch(c.size, 0);
        memcpy(scratch.data(), c.value, c.size);
        ASSERT_TRUE(c.read(nullptr, scratch.data(), &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(in.offset(), (int32_t)c.expected.size());
        EXPECT_EQ(scratch, back);
        TestStream truncated(Bytes(c.expected.begin(), c.expected.end() - 1));
        if (c.bigEndian) {
            truncated.setBigEndian();
        }
        EXPECT_FALSE(c.read(nullptr, scratch.data(), &truncated.stream, QEL_FALSE, QEL_TRUE, nullptr));
    }
}

TEST(DISCBuiltinPolicyCodec, PresentationHidesHighestOfferedAndNormalisesAccess)
{
    const PRESPresentationQosPolicy highest = {3, 2, 1};
    TestStream out(16);
    ASSERT_TRUE(
        DISCBuiltin_serializePresentationQosPolicy(nullptr, &highest, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{0, 0, 0, 0, 0, 1}));
    TestStream in(Bytes{2, 0, 0, 0, 2, 1});
    PRESPresentationQosPolicy read = {};
    ASSERT_TRUE(DISCBuiltin_deserializePresentationQosPolicy(nullptr, &read, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(read.access_scope, 2);
    EXPECT_EQ(read.coherent_access, 0);
    EXPECT_EQ(read.ordered_access, 1);
}

TEST(DISCBuiltinPolicyCodec, AnUnknownServiceKindBecomesNoServiceWithALine)
{
    struct Case {
        int32_t received;
        int32_t stored;
        bool logged;
    } cases[] = {{7, 7, false}, {8, 0, true}, {-1, 0, true}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received);
        DiscLogCapture log;
        TestStream in(Bytes{(unsigned char)c.received, (unsigned char)(c.received >> 8),
                            (unsigned char)(c.received >> 16), (unsigned char)(c.received >> 24)});
        PRESServiceQosPolicy policy = {5};
        ASSERT_TRUE(DISCBuiltin_deserializeServiceQosPolicy(nullptr, &policy, &in.stream));
        EXPECT_EQ(policy.kind, c.stored);
        EXPECT_EQ(log.contains("An unknown service kind has been received with value " + std::to_string(c.received) +
                               ". Kind will be set to NO_SERVICE_QOS"),
                  c.logged);
    }
    TestStream shortInput(Bytes{1, 0});
    PRESServiceQosPolicy policy = {5};
    EXPECT_FALSE(DISCBuiltin_deserializeServiceQosPolicy(nullptr, &policy, &shortInput.stream));
}

TEST(DISCBuiltinPolicyCodec, DataRepresentationReadsAtMostFourIds)
{
    DiscLogCapture log;
    TestStream five(Bytes{5, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0});
    PRESDataRepresentationQosPolicy policy = {};
    EXPECT_FALSE(DISCBuiltin_deserializeDataRepresentationQosPolicy(nullptr, &policy, &five.stream, QEL_FALSE, QEL_TRUE,
                                                                    nullptr));
    EXPECT_TRUE(log.contains("deserialization error: data representation"));
    TestStream none(Bytes{0, 0, 0, 0});
    policy = {1, 3, {1, 1, 1, 1}};
    ASSERT_TRUE(DISCBuiltin_deserializeDataRepresentationQosPolicy(nullptr, &policy, &none.stream, QEL_FALSE, QEL_TRUE,
                                                                   nullptr));
    EXPECT_EQ(policy.maximum, 4);
    EXPECT_EQ(policy.length, 0);
    /* The writer honours the held maximum. */
    const PRESDataRepresentationQosPolicy over = {1, 2, {0, 1, 0, 0}};
    TestStream out(16);
    EXPECT_FALSE(
        DISCBuiltin_serializeDataRepresentationQosPolicy(nullptr, &over, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
}

TEST(DISCBuiltinPolicyCodec, TypeConsistencyOfFourOctetsKeepsTheDefaultOptions)
{
    TestStream in(Bytes{0, 0, 0xEE, 0xEE});
    PRESTypeConsistencyEnforcementQosPolicy policy;
    memset(&policy, 0x55, sizeof(policy));
    ASSERT_TRUE(DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(nullptr, &policy, &in.stream, 4));
    EXPECT_EQ(policy.kind, 0);
    const unsigned char options[6] = {policy.ignore_sequence_bounds, policy.ignore_string_bounds,
                                      policy.ignore_member_names,    policy.prevent_type_widening,
                                      policy.force_type_validation,  policy.ignore_enum_literal_names};
    const unsigned char defaults[6] = {1, 1, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(options, defaults, 6), 0);
    /* Options are stored as received, not normalised. */
    TestStream full(Bytes{0, 1, 2, 0, 0, 0, 0, 7});
    ASSERT_TRUE(DISCBuiltin_deserializeTypeConsistencyEnforcementQosPolicy(nullptr, &policy, &full.stream, 8));
    EXPECT_EQ(policy.ignore_sequence_bounds, 2);
    EXPECT_EQ(policy.ignore_enum_literal_names, 7);
}

TEST(DISCBuiltinPolicyCodec, BooleansAndFlagsTestDifferentValues)
{
    struct Case {
        unsigned char octet;
        uint32_t asBoolean;
        uint32_t asFlag;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {5, 0, 1}};
    for (const Case &c : cases) {
        uint32_t held = 9;
        TestStream a(Bytes{c.octet});
        ASSERT_TRUE(DISCBuiltin_deserializeBooleanQosPolicy(nullptr, &held, &a.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(held, c.asBoolean);
        TestStream b(Bytes{c.octet});
        ASSERT_TRUE(DISCBuiltin_deserializeFlagOctet(nullptr, &held, &b.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(held, c.asFlag);
    }
    const uint32_t two = 2;
    TestStream out(4);
    ASSERT_TRUE(DISCBuiltin_serializeBooleanQosPolicy(nullptr, &two, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    ASSERT_TRUE(DISCBuiltin_serializeFlagOctet(nullptr, &two, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{0, 1}));
}

TEST(DISCBuiltinPolicyCodec, MaximumSizesCountPaddingAtTheOffset)
{
    EXPECT_EQ(DISCBuiltin_getKindAndDurationMaxSize(1), 15u);
    EXPECT_EQ(DISCBuiltin_getDurationQosPolicyMaxSize(4), 8u);
    EXPECT_EQ(DISCBuiltin_getDurabilityServiceQosPolicyMaxSize(2), 30u);
    EXPECT_EQ(DISCBuiltin_getPresentationQosPolicyMaxSize(0), 6u);
    EXPECT_EQ(DISCBuiltin_getDataRepresentationQosPolicyMaxSize(3, 4), 13u);
    EXPECT_EQ(DISCBuiltin_getTypeConsistencyEnforcementQosPolicyMaxSize(1), 9u);
    EXPECT_EQ(DISCBuiltin_getEntityIdMaxSize(3), 4u);
    EXPECT_EQ(DISCBuiltin_getGuidQosPolicyMaxSize(5), 19u);
}

TEST(DISCBuiltinPolicyCodec, CopiesTakeEveryField)
{
    PRESServiceQosPolicy service = {};
    const PRESServiceQosPolicy serviceSource = {4};
    EXPECT_TRUE(DISCBuiltin_copyServiceQosPolicy(&service, &serviceSource));
    EXPECT_EQ(service.kind, 4);
    PRESProductVersion version = {};
    EXPECT_TRUE(DISCBuiltin_copyProductVersion(&version, &kProduct));
    EXPECT_EQ(memcmp(&version, &kProduct, sizeof(version)), 0);
}

} // namespace
