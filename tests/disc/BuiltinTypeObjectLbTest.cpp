#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "cdr/TypeCodeBuilder.h"
#include "disc/BuiltinTypeObjectLb.h"
#include "disc/DISCLog.h"
#include "osapi/Compression.h"
#include "support/ModuleLogCapture.h"
#include "typeobject/TypeObjectCdr.h"

namespace {

using Bytes = std::vector<unsigned char>;
using TypeObjectLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

/* A struct type's TypeObject and the factory that made it. */
struct TypeFixture {
    TypeFixture(int32_t maxSerialized = 4096)
    {
        typeCode = tcNew(DDS_TK_STRUCT, "M::S");
        tcAddMember(typeCode, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(typeCode, "b", tcBounded(DDS_TK_STRING, 20));
        factory = QELCdrTypeObjectFactory_new(maxSerialized, 4096, 4096, 4096, nullptr);
        typeObject = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(factory, typeCode);
    }
    ~TypeFixture()
    {
        QELCdrTypeObjectFactory_deleteTypeObject(factory, typeObject);
        QELCdrTypeObjectFactory_delete(factory);
        QELCdrTypeCode_delete(typeCode);
    }
    /* The type's description as a peer sends it, compressed with zlib; empty if it could not be written. */
    Bytes zlibDescription()
    {
        DISCBuiltinTypeObjectLbParams params = {DISC_BUILTIN_COMPRESSION_CLASS_ZLIB, factory};
        TestStream out(4096);
        if (!DISCBuiltin_serializeTypeObjectLb(nullptr, typeObject, &out.stream, QEL_FALSE, 3, QEL_TRUE, &params))
            return {};
        return out.written();
    }
    QELCdrTypeCode *typeCode;
    QELCdrTypeObjectFactory *factory;
    QELCdrTypeObject *typeObject;
};

TEST(DISCBuiltinTypeObjectLb, BothCompressionsRoundTripInBothOrders)
{
    TypeFixture type;
    ASSERT_NE(type.typeObject, nullptr);
    for (int32_t classId : {DISC_BUILTIN_COMPRESSION_CLASS_ZLIB, DISC_BUILTIN_COMPRESSION_CLASS_BZIP2}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(classId * 10 + bigEndian);
            DISCBuiltinTypeObjectLbParams params = {classId, type.factory};
            TestStream out(4096);
            if (bigEndian)
                out.setBigEndian();
            ASSERT_TRUE(DISCBuiltin_serializeTypeObjectLb(nullptr, type.typeObject, &out.stream, QEL_FALSE, 3, QEL_TRUE,
                                                          &params));
            const Bytes written = out.written();
            EXPECT_EQ(written[bigEndian ? 3 : 0], classId);
            TestStream in(written);
            if (bigEndian)
                in.setBigEndian();
            QELCdrTypeObject *back = nullptr;
            QELCdrTypeObjectTypeIdKey rootId;
            ASSERT_TRUE(DISCBuiltin_deserializeTypeObjectLb(nullptr, type.factory, &back, &in.stream, &rootId));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(in.offset(), (int32_t)written.size());
            EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&back->the_type, &type.typeObject->the_type));
            QELCdrTypeObjectFactory_deleteTypeObject(type.factory, back);
        }
    }
}

TEST(DISCBuiltinTypeObjectLb, RejectsWhatItCannotTrust)
{
    TypeFixture type;
    const Bytes good = type.zlibDescription();
    ASSERT_FALSE(good.empty());
    uint32_t size;
    memcpy(&size, &good[4], 4);

    struct Case {
        const char *title;
        size_t offset;
        uint32_t word;
        const char *message;
    } cases[] = {
        {"class id 3", 0, 3, "received unsupported compression plugin class-id"},
        {"compressed length past the data", 8, 100000, "received inconsistent TypeObjectLb's"},
        {"announced size one more than the octets", 4, size + 1, "uncompression error: typeObject"},
        {"announced size one less than the octets", 4, size - 1, "uncompression error: typeObject"},
        {"announced size above the factory's limit", 4, 5000, "type_object_max_serialized_length"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TypeObjectLogCapture log;
        Bytes bad = good;
        memcpy(&bad[c.offset], &c.word, 4);
        TestStream in(bad);
        QELCdrTypeObject *back = nullptr;
        QELCdrTypeObjectTypeIdKey rootId;
        EXPECT_FALSE(DISCBuiltin_deserializeTypeObjectLb(nullptr, type.factory, &back, &in.stream, &rootId));
        EXPECT_EQ(back, nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }

    /* Too large for the factory: not written either. */
    TypeFixture tight(8);
    DISCBuiltinTypeObjectLbParams tightParams = {DISC_BUILTIN_COMPRESSION_CLASS_ZLIB, tight.factory};
    TestStream refused(4096);
    EXPECT_FALSE(DISCBuiltin_serializeTypeObjectLb(nullptr, type.typeObject, &refused.stream, QEL_FALSE, 3, QEL_TRUE,
                                                   &tightParams));
    DISCBuiltinTypeObjectLbParams unknown = {7, type.factory};
    TestStream unknownOut(4096);
    EXPECT_FALSE(DISCBuiltin_serializeTypeObjectLb(nullptr, type.typeObject, &unknownOut.stream, QEL_FALSE, 3, QEL_TRUE,
                                                   &unknown));
}

/*
 * What the peer sent is read no further than it goes: a description cut inside its three header words, a compressed
 * length no signed count holds, and octets that uncompress to the announced size but are no TypeObject are all
 * refused, with no TypeObject made.
 */
TEST(DISCBuiltinTypeObjectLb, CutHeadersHugeLengthsAndUndecodableContentAreRefused)
{
    TypeFixture type;
    const Bytes good = type.zlibDescription();
    ASSERT_FALSE(good.empty());

    /* Sixteen 0xFF octets, compressed as a peer would send them. */
    const Bytes noise(16, 0xFF);
    Bytes compressed(256);
    int32_t compressedLength = (int32_t)compressed.size();
    ASSERT_EQ(QELOsapi_g_zlibPlugin.compress(&QELOsapi_g_zlibPlugin, compressed.data(), &compressedLength, noise.data(),
                                             (uint32_t)noise.size(), DISC_BUILTIN_COMPRESSION_LEVEL),
              0);
    compressed.resize((size_t)compressedLength);
    Bytes undecodable = {(unsigned char)DISC_BUILTIN_COMPRESSION_CLASS_ZLIB, 0, 0, 0, 16, 0, 0, 0};
    undecodable.insert(undecodable.end(), {(unsigned char)compressedLength, 0, 0, 0});
    undecodable.insert(undecodable.end(), compressed.begin(), compressed.end());
    Bytes huge = good;
    huge[8] = 0;
    huge[9] = 0;
    huge[10] = 0;
    huge[11] = 0x80;

    const struct {
        const char *title;
        Bytes wire;
        const char *message;
    } cases[] = {
        {"cut inside the class id", Bytes(good.begin(), good.begin() + 2), "deserialization error: classId"},
        {"cut before the size", Bytes(good.begin(), good.begin() + 4), "deserialization error: serializedSize"},
        {"cut before the compressed length", Bytes(good.begin(), good.begin() + 8),
         "deserialization error: compressedSerializedTypeObject.length"},
        {"compressed length of 2^31", huge, "exceeds max. integer value"},
        {"no TypeObject inside", undecodable, "deserialization error: typeObject"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        TypeObjectLogCapture log;
        TestStream in(c.wire);
        QELCdrTypeObject *back = reinterpret_cast<QELCdrTypeObject *>(&in);
        QELCdrTypeObjectTypeIdKey rootId;
        EXPECT_FALSE(DISCBuiltin_deserializeTypeObjectLb(nullptr, type.factory, &back, &in.stream, &rootId));
        EXPECT_EQ(back, nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
}

} // namespace
