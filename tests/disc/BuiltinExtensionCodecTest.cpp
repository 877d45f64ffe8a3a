#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinExtensionCodec.h"
#include "disc/DISCLog.h"
#include "disc/TestPool.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ExtensionLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

TEST(DISCBuiltinExtensionCodec, TransportInfoKeepsWhatItsBufferHolds)
{
    PRESPair infos[3] = {{1, 65507}, {2, 9216}, {0x1000000, 1400}};
    const PRESPairSequence held = {3, 3, infos};
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeTransportInfoSeq(nullptr, &held, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    ASSERT_EQ(out.offset(), 4 + 3 * 8);

    ExtensionLogCapture log;
    TestPool pool(2 * (int32_t)sizeof(PRESPair), 1);
    TestStream in(out.written());
    PRESPairSequence back = {};
    ASSERT_TRUE(DISCBuiltin_deserializeTransportInfoSeq(nullptr, pool.pool, &back, &in.stream));
    EXPECT_EQ(back.maximum, 2);
    ASSERT_EQ(back.length, 2);
    EXPECT_EQ(back.buffer[1].first, 2);
    EXPECT_EQ(back.buffer[1].second, 9216);
    EXPECT_TRUE(log.contains("Will not receive the entire transport_info list"));
    /* The pool is now empty. */
    TestStream again(out.written());
    PRESPairSequence none = {};
    EXPECT_FALSE(DISCBuiltin_deserializeTransportInfoSeq(nullptr, pool.pool, &none, &again.stream));
    EXPECT_TRUE(log.contains("!transport info pool resources exhausted"));
    REDAFastBufferPool_returnBuffer(pool.pool, back.buffer);
    EXPECT_EQ(DISCBuiltin_getTransportInfoSeqMaxSize(2, 8), 2u + 4u + 64u);
}

TEST(DISCBuiltinExtensionCodec, FlagAndWordAndSecurityInfo)
{
    const DISCBuiltinFlagAndLong pair = {7, 0x01020304u};
    TestStream out(16);
    out.setBigEndian();
    ASSERT_TRUE(DISCBuiltin_serializeFlagAndLong(nullptr, &pair, &out.stream, QEL_FALSE, 2, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{1, 0, 0, 0, 1, 2, 3, 4}));
    TestStream in(Bytes{5, 0xEE, 0xEE, 0xEE, 4, 3, 2, 1});
    DISCBuiltinFlagAndLong back = {};
    ASSERT_TRUE(DISCBuiltin_deserializeFlagAndLong(nullptr, &back, &in.stream));
    EXPECT_EQ(back.flag, 1u);
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(DISCBuiltin_getFlagAndLongMaxSize(0), 8u);

    ExtensionLogCapture log;
    const DISCBuiltinSecurityInfo info = {0x80000001u, 0x80000002u};
    for (auto codec :
         {std::make_pair(DISCBuiltin_serializeParticipantSecurityInfo, DISCBuiltin_deserializeParticipantSecurityInfo),
          std::make_pair(DISCBuiltin_serializeEndpointSecurityInfo, DISCBuiltin_deserializeEndpointSecurityInfo)}) {
        TestStream written(8);
        ASSERT_TRUE(codec.first(nullptr, &info, &written.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
        EXPECT_EQ(written.written(), (Bytes{1, 0, 0, 0x80, 2, 0, 0, 0x80}));
        TestStream read(written.written());
        DISCBuiltinSecurityInfo got = {};
        ASSERT_TRUE(codec.second(nullptr, &got, &read.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(memcmp(&got, &info, sizeof(got)), 0);
        TestStream shortRead(Bytes{1, 0, 0, 0});
        EXPECT_FALSE(codec.second(nullptr, &got, &shortRead.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_TRUE(log.contains("deserialization error: pluginBitmask"));
    }
}

Bytes domainTagWire(const char *tag)
{
    const size_t length = strlen(tag) + 1;
    Bytes out = {(unsigned char)length, 0, 0, 0};
    out.insert(out.end(), tag, tag + length);
    return out;
}

TEST(DISCBuiltinExtensionCodec, DomainTagJoinsThePropertyList)
{
    const int32_t entries = 4;
    const int32_t strings = 200;
    TestPool pool(entries * (int32_t)sizeof(PRESProperty) + strings, 1);
    PRESPropertyQosPolicy list = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    const char *tag = nullptr;
    TestStream first(domainTagWire("blue"));
    ASSERT_TRUE(DISCBuiltin_deserializeDomainTagToPropertyQos(&first.stream, &list, &tag, pool.pool, entries, strings));
    EXPECT_STREQ(tag, "blue");
    EXPECT_EQ(list.length, 1u);
    EXPECT_FALSE(list.entries[0].propagate);

    /* The same tag again adds nothing; another one fails. */
    TestStream same(domainTagWire("blue"));
    EXPECT_TRUE(DISCBuiltin_deserializeDomainTagToPropertyQos(&same.stream, &list, &tag, pool.pool, entries, strings));
    EXPECT_EQ(list.length, 1u);
    TestStream other(domainTagWire("red"));
    EXPECT_FALSE(
        DISCBuiltin_deserializeDomainTagToPropertyQos(&other.stream, &list, &tag, pool.pool, entries, strings));
    REDAFastBufferPool_returnBuffer(pool.pool, list.entries);

    ExtensionLogCapture log;
    PRESPropertyQosPolicy empty = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    TestStream noPool(domainTagWire("blue"));
    EXPECT_FALSE(
        DISCBuiltin_deserializeDomainTagToPropertyQos(&noPool.stream, &empty, &tag, nullptr, entries, strings));
    EXPECT_TRUE(log.contains("Did not receive the domainTag because domain participant's resource limit: "
                             "participant_property_list_max_length = 0"));
}

} // namespace
