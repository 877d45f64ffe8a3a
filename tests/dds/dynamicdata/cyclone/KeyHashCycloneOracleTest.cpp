/*
 * Key hashes of our dynamic-data plug-in against Cyclone DDS's for a table
 * of key shapes (KeyShapes.idl): Cyclone writes a sample of each shape under
 * XCDR and XCDR2 (the appendable and mutable ones under XCDR2 only, as
 * Cyclone writes them), our plug-in hashes the bytes it received, and the 16
 * bytes must be Cyclone's.
 *
 * Cyclone decides MD5 by the length of the key it holds; ours by the type's
 * largest key, so a string key that may be longer than 16 bytes hashes with
 * MD5 even when short: for those shapes ours is the MD5 of Cyclone's key
 * bytes (its key hash without the zeros after the key).
 *
 * A disposal's key alone finds the same instance both ways: Cyclone's key
 * hashed by our plug-in, ours by Cyclone (for the shapes whose key holds no
 * appendable or mutable type, see keyHoldsExtensibleType).
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../DynamicData2TypePluginTestSupport.h"
#include "CycloneKeyShapes.h"
#include "cdr/Md5.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "support/KeyedXmlType.h"

namespace {

const char *const kShapesXml =
    "<types>\n"
    "  <module name=\"ks\">\n"
    "    <enum name=\"Color\"><enumerator name=\"RED\"/><enumerator name=\"GREEN\"/>"
    "<enumerator name=\"BLUE\"/></enum>\n"
    "    <struct name=\"Mixed\" extensibility=\"final\">\n"
    "      <member name=\"o\" type=\"octet\" key=\"true\"/>\n"
    "      <member name=\"ll\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
    "      <member name=\"b\" type=\"boolean\" key=\"true\"/>\n"
    "      <member name=\"tail\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"DoubleAfterShort\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
    "      <member name=\"d\" type=\"double\" key=\"true\"/>\n"
    "      <member name=\"tail\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"InnerKeyed\" extensibility=\"final\">\n"
    "      <member name=\"x\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "      <member name=\"z\" type=\"short\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Nested\" extensibility=\"final\">\n"
    "      <member name=\"in\" type=\"nonBasic\" nonBasicTypeName=\"ks::InnerKeyed\" key=\"true\"/>\n"
    "      <member name=\"c\" type=\"char8\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Point\" extensibility=\"final\">\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"NestedAll\" extensibility=\"final\">\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"ks::Point\" key=\"true\"/>\n"
    "      <member name=\"d\" type=\"double\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Seventeen\" extensibility=\"final\">\n"
    "      <member name=\"a\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"b\" type=\"longLong\" key=\"true\"/>\n"
    "      <member name=\"c\" type=\"octet\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded8\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"8\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Bounded12\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"12\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Unbounded\" extensibility=\"final\">\n"
    "      <member name=\"s\" type=\"string\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"EnumKey\" extensibility=\"final\">\n"
    "      <member name=\"c\" type=\"nonBasic\" nonBasicTypeName=\"ks::Color\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"short\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"ArrayKey\" extensibility=\"final\">\n"
    "      <member name=\"a\" type=\"short\" arrayDimensions=\"3\" key=\"true\"/>\n"
    "      <member name=\"l\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppKey\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"s\" type=\"string\" stringMaxLength=\"4\" key=\"true\"/>\n"
    "      <member name=\"v\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutKey\" extensibility=\"mutable\">\n"
    "      <member name=\"b\" id=\"20\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" id=\"10\" type=\"short\" key=\"true\"/>\n"
    "      <member name=\"d\" id=\"21\" type=\"double\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppInner\" extensibility=\"appendable\">\n"
    "      <member name=\"k\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"j\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"HoldApp\" extensibility=\"final\">\n"
    "      <member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"ks::AppInner\" key=\"true\"/>\n"
    "      <member name=\"o\" type=\"octet\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutInner\" extensibility=\"mutable\">\n"
    "      <member name=\"q\" id=\"7\" type=\"short\" key=\"true\"/>\n"
    "      <member name=\"r\" id=\"3\" type=\"long\"/>\n"
    "      <member name=\"p\" id=\"2\" type=\"octet\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"HoldMut\" extensibility=\"appendable\">\n"
    "      <member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"ks::MutInner\" key=\"true\"/>\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <typedef name=\"Id\" type=\"long\"/>\n"
    "    <struct name=\"AliasKey\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"nonBasic\" nonBasicTypeName=\"ks::Id\" key=\"true\"/>\n"
    "      <member name=\"c\" type=\"char8\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Base\" extensibility=\"final\">\n"
    "      <member name=\"b\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"x\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Derived\" baseType=\"ks::Base\" extensibility=\"final\">\n"
    "      <member name=\"d\" type=\"short\"/>\n"
    "      <member name=\"y\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"AppWide\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"ll\" type=\"longLong\" key=\"true\"/>\n"
    "    </struct>\n"
    "    <union name=\"Pick\" extensibility=\"final\"><discriminator type=\"long\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"2\"/><member name=\"s\" type=\"string\"/></case>\n"
    "      <case><caseDiscriminator value=\"3\"/><member name=\"d\" type=\"double\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"Mix\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"ks::Pick\"/>\n"
    "      <member name=\"names\" type=\"string\" sequenceMaxLength=\"-1\"/>\n"
    "      <member name=\"shorts\" type=\"short\" sequenceMaxLength=\"3\"/>\n"
    "      <member name=\"pair\" type=\"double\" arrayDimensions=\"2\"/>\n"
    "      <member name=\"q\" type=\"nonBasic\" nonBasicTypeName=\"ks::Pick\"/>\n"
    "    </struct>\n"
    "    <enum name=\"Mode\"><enumerator name=\"OFF\"/><enumerator name=\"SLOW\"/>"
    "<enumerator name=\"FAST\"/></enum>\n"
    "    <union name=\"ModePick\" extensibility=\"appendable\">"
    "<discriminator type=\"nonBasic\" nonBasicTypeName=\"ks::Mode\"/>\n"
    "      <case><caseDiscriminator value=\"SLOW\"/><member name=\"slow\" type=\"short\"/></case>\n"
    "      <case><caseDiscriminator value=\"FAST\"/><member name=\"fast\" type=\"longLong\"/></case>\n"
    "      <case><caseDiscriminator value=\"default\"/><member name=\"other\" type=\"octet\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"Optionals\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"maybe\" type=\"long\" optional=\"true\"/>\n"
    "      <member name=\"note\" type=\"string\" optional=\"true\"/>\n"
    "      <member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"ks::ModePick\"/>\n"
    "      <member name=\"after\" type=\"long\"/>\n"
    "    </struct>\n"
    "    <struct name=\"TwoPicks\" extensibility=\"appendable\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"x\" type=\"nonBasic\" nonBasicTypeName=\"ks::ModePick\"/>\n"
    "      <member name=\"y\" type=\"nonBasic\" nonBasicTypeName=\"ks::ModePick\"/>\n"
    "    </struct>\n"
    "    <struct name=\"MutMix\" extensibility=\"mutable\">\n"
    "      <member name=\"ident\" id=\"0\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"absent\" id=\"1\" type=\"short\" optional=\"true\"/>\n"
    "      <member name=\"present\" id=\"2\" type=\"double\" optional=\"true\"/>\n"
    "      <member name=\"text\" id=\"3\" type=\"string\"/>\n"
    "      <member name=\"vals\" id=\"4\" type=\"long\" sequenceMaxLength=\"-1\"/>\n"
    "      <member name=\"p\" id=\"5\" type=\"nonBasic\" nonBasicTypeName=\"ks::Pick\"/>\n"
    "    </struct>\n"
    "    <struct name=\"Arrays\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"pts\" type=\"nonBasic\" nonBasicTypeName=\"ks::Point\" arrayDimensions=\"2\"/>\n"
    "      <member name=\"tags\" type=\"string\" stringMaxLength=\"4\" arrayDimensions=\"2\"/>\n"
    "      <member name=\"grid\" type=\"long\" arrayDimensions=\"2,3\"/>\n"
    "      <member name=\"flags\" type=\"boolean\" arrayDimensions=\"3\"/>\n"
    "      <member name=\"c\" type=\"char8\"/>\n"
    "    </struct>\n"
    "    <union name=\"Fallback\" extensibility=\"final\"><discriminator type=\"short\"/>\n"
    "      <case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>\n"
    "      <case><caseDiscriminator value=\"default\"/><member name=\"d\" type=\"double\"/></case>\n"
    "    </union>\n"
    "    <struct name=\"Defaults\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"u\" type=\"nonBasic\" nonBasicTypeName=\"ks::Fallback\"/>\n"
    "      <member name=\"v\" type=\"nonBasic\" nonBasicTypeName=\"ks::Fallback\"/>\n"
    "      <member name=\"tail\" type=\"octet\"/>\n"
    "    </struct>\n"
    "    <struct name=\"FinalOptionals\" extensibility=\"final\">\n"
    "      <member name=\"id\" type=\"long\" key=\"true\"/>\n"
    "      <member name=\"a\" type=\"long\" optional=\"true\"/>\n"
    "      <member name=\"b\" type=\"string\" optional=\"true\"/>\n"
    "      <member name=\"c\" type=\"double\" optional=\"true\"/>\n"
    "      <member name=\"d\" type=\"double\"/>\n"
    "    </struct>\n"
    "  </module>\n"
    "</types>\n";

struct ShapeCase {
    const char *shape;
    bool xcdr2;
    /* 0: Cyclone's key hash as it is; n: the MD5 of its first n bytes (a key that may be longer than 16). */
    uint32_t md5OfFirst;
};

/*
 * Shapes whose key holds an appendable or mutable type: Cyclone writes the key of a disposal without their
 * delimiter and member headers, which ours has (tests/interop/CycloneExtensibleTest.cpp).
 */
bool keyHoldsExtensibleType(const char *shape)
{
    for (const char *each : {"AppKey", "MutKey", "HoldApp", "HoldMut", "AppWide"}) {
        if (strcmp(each, shape) == 0)
            return true;
    }
    return false;
}

const ShapeCase kShapes[] = {
    {"Mixed", false, 0},     {"Mixed", true, 0},     {"DoubleAfterShort", false, 0}, {"DoubleAfterShort", true, 0},
    {"Nested", false, 0},    {"Nested", true, 0},    {"NestedAll", false, 0},        {"NestedAll", true, 0},
    {"Seventeen", false, 0}, {"Seventeen", true, 0}, {"Bounded8", false, 0},         {"Bounded8", true, 0},
    {"Bounded12", false, 6}, {"Bounded12", true, 6}, {"Unbounded", false, 6},        {"Unbounded", true, 6},
    {"EnumKey", false, 0},   {"EnumKey", true, 0},   {"ArrayKey", false, 0},         {"ArrayKey", true, 0},
    {"AppKey", true, 0},     {"MutKey", true, 0},    {"HoldApp", true, 0},           {"HoldMut", true, 0},
    {"AliasKey", false, 0},  {"AliasKey", true, 0},  {"Derived", false, 0},          {"Derived", true, 0},
    {"AppWide", true, 0},
};

std::string hex(const unsigned char *bytes, size_t length)
{
    std::string text;
    char two[3];
    for (size_t i = 0; i < length; ++i) {
        snprintf(two, sizeof(two), "%02x", bytes[i]);
        text += two;
    }
    return text;
}

int shapeIndex(const char *name)
{
    for (int i = 0; i < cycloneKeyShapeCount(); ++i) {
        if (strcmp(cycloneKeyShapeName(i), name) == 0)
            return i;
    }
    return -1;
}

/* Cyclone's sample of a shape in the representation asked for, encapsulation header first. */
std::vector<unsigned char> cycloneSample(int shape, bool xcdr2)
{
    unsigned char hash[16];
    unsigned char *bytes = nullptr;
    unsigned char *keyBytes = nullptr;
    uint32_t size = 0;
    uint32_t keySize = 0;
    if (!cycloneKeyShapeWrite(shape, xcdr2 ? 1 : 0, hash, &bytes, &size, &keyBytes, &keySize))
        return {};
    std::vector<unsigned char> wire(bytes, bytes + size);
    cycloneKeyShapeFree(bytes);
    cycloneKeyShapeFree(keyBytes);
    return wire;
}

class KeyHashCycloneOracle : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DynamicData2PluginFixture::SetUp();
        ASSERT_TRUE(definitions.load("/tmp/qel-key-shapes-" + std::to_string(getpid()) + ".xml", kShapesXml));
    }
    void TearDown() override
    {
        DynamicData2PluginFixture::TearDown();
        definitions.release();
    }

    /*
     * Cyclone's sample of the shape ks::<name> in the representation asked for (its index in shape, its bytes in
     * wire), received by ours once the plug-in is attached to the shape's type.
     */
    void receiveCycloneSample(const char *name, bool xcdr2, int *shape, std::vector<unsigned char> *wire,
                              DDS_DynamicData **received)
    {
        *shape = shapeIndex(name);
        ASSERT_GE(*shape, 0);
        DDS_TypeCode *type = definitions.typeNamed((std::string("ks::") + name).c_str());
        ASSERT_NE(type, nullptr);
        *wire = cycloneSample(*shape, xcdr2);
        ASSERT_GE(wire->size(), 4u);
        reattach(type);
        *received = receive(*wire);
        ASSERT_NE(*received, nullptr) << hex(wire->data(), wire->size());
    }

    XmlTypeDefinitions definitions;
};

TEST_F(KeyHashCycloneOracle, KeyHashesOfReceivedSamplesAreCyclones)
{
    for (const ShapeCase &c : kShapes) {
        SCOPED_TRACE(testing::Message() << c.shape << (c.xcdr2 ? " XCDR2" : " XCDR"));
        const int shape = shapeIndex(c.shape);
        ASSERT_GE(shape, 0);
        DDS_TypeCode *type = definitions.typeNamed((std::string("ks::") + c.shape).c_str());
        ASSERT_NE(type, nullptr);
        unsigned char cyclone[16];
        unsigned char *bytes = nullptr;
        unsigned char *keyBytes = nullptr;
        uint32_t size = 0;
        uint32_t keySize = 0;
        ASSERT_TRUE(cycloneKeyShapeWrite(shape, c.xcdr2 ? 1 : 0, cyclone, &bytes, &size, &keyBytes, &keySize));
        std::vector<unsigned char> wire(bytes, bytes + size);
        std::vector<unsigned char> key(keyBytes, keyBytes + keySize);
        cycloneKeyShapeFree(bytes);
        cycloneKeyShapeFree(keyBytes);

        unsigned char expected[16];
        if (c.md5OfFirst != 0)
            QELCdrMD5_digest(expected, cyclone, (int32_t)c.md5OfFirst);
        else
            memcpy(expected, cyclone, 16);

        reattach(type);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
        MIGRtpsKeyHash ours{};
        ASSERT_TRUE(
            DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(&defaults, &stream, &ours, QEL_TRUE, nullptr))
            << hex(wire.data(), wire.size());
        EXPECT_EQ(hex(ours.value, 16), hex(expected, 16)) << "sample " << hex(wire.data(), wire.size());
        EXPECT_EQ(ours.length, 16);

        /* Cyclone's disposal: its key alone, hashed as a reader of the writer's representation hashes it. */
        if (keyHoldsExtensibleType(c.shape))
            continue;
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(key.data()), (int32_t)key.size());
        void *keySample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
        ASSERT_TRUE(DDS_DynamicData2TypePlugin_deserialize_key(&defaults, &keySample, nullptr, &stream, QEL_TRUE,
                                                               QEL_TRUE, nullptr))
            << "key " << hex(key.data(), key.size());
        MIGRtpsKeyHash ofKey{};
        EXPECT_TRUE(DDS_DynamicData2TypePlugin_instance_to_keyhash(&defaults, &ofKey, keySample,
                                                                   c.xcdr2 ? QEL_CDR_ENCAPSULATION_ID_CDR2_BE
                                                                           : QEL_CDR_ENCAPSULATION_ID_CDR_BE));
        giveBack(static_cast<DDS_DynamicData *>(keySample));
        EXPECT_EQ(hex(ofKey.value, 16), hex(expected, 16)) << "key " << hex(key.data(), key.size());

        /* Our disposal of the same instance, its key as our writer of that representation sends it, in Cyclone. */
        DDS_DynamicData *received = receive(wire);
        ASSERT_NE(received, nullptr);
        std::vector<unsigned char> ourKey(128, 0);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(ourKey.data()), (int32_t)ourKey.size());
        ASSERT_TRUE(DDS_DynamicData2TypePlugin_serialize_key(
            &defaults, received, &stream, QEL_TRUE,
            c.xcdr2 ? QEL_CDR_ENCAPSULATION_ID_CDR2_LE : QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, nullptr));
        giveBack(received);
        ourKey.resize((size_t)(stream.currentPosition - stream.bufferStart));
        unsigned char cycloneOfOurs[16];
        ASSERT_TRUE(cycloneKeyShapeHashOfKey(shape, ourKey.data(), (uint32_t)ourKey.size(), cycloneOfOurs))
            << "our key " << hex(ourKey.data(), ourKey.size());
        EXPECT_EQ(hex(cycloneOfOurs, 16), hex(cyclone, 16)) << "our key " << hex(ourKey.data(), ourKey.size());
    }
}

/*
 * What Cyclone wrote, received and written again in its representation, is the same bytes, also after a trip
 * through the other byte order: every member came in where the writer put it and goes out as a peer reads it. Cyclone pads its last member to 4 bytes and counts the
 * padding in the header's options, which ours leaves out: the comparison is of the bytes before that padding.
 * Left out: the mutable shapes, whose key members Cyclone marks must-understand and ours does not, and under XCDR2
 * the sequences and arrays of strings or structures, which Cyclone delimits and ours does not.
 */
TEST_F(KeyHashCycloneOracle, ReceivedSamplesAreWrittenAgainAsCycloneWroteThem)
{
    const ShapeCase samples[] = {
        {"Mixed", false, 0},         {"Mixed", true, 0},   {"Bounded8", false, 0}, {"AppKey", true, 0},
        {"AppWide", true, 0},        {"HoldApp", true, 0}, {"Mix", false, 0},      {"Optionals", true, 0},
        {"TwoPicks", true, 0},       {"Arrays", false, 0}, {"Defaults", false, 0}, {"Defaults", true, 0},
        {"FinalOptionals", true, 0},
    };
    for (const ShapeCase &c : samples) {
        SCOPED_TRACE(testing::Message() << c.shape << (c.xcdr2 ? " XCDR2" : " XCDR"));
        int shape = -1;
        std::vector<unsigned char> wire;
        DDS_DynamicData *received = nullptr;
        ASSERT_NO_FATAL_FAILURE(receiveCycloneSample(c.shape, c.xcdr2, &shape, &wire, &received));
        const QELCdrEncapsulationId id = (QELCdrEncapsulationId)((wire[0] << 8) | wire[1]);
        /* Through the other byte order and back, the same bytes again. */
        const QELCdrEncapsulationId swapped = (QELCdrEncapsulationId)(id ^ 1u);
        std::vector<unsigned char> other = serialize(received, swapped, QEL_TRUE, 1024);
        std::vector<unsigned char> ours = serialize(received, id, QEL_TRUE, 1024);
        giveBack(received);
        DDS_DynamicData *back = receive(other);
        ASSERT_NE(back, nullptr) << hex(other.data(), other.size());
        std::vector<unsigned char> again = serialize(back, id, QEL_TRUE, 1024);
        giveBack(back);
        const size_t padding = wire[3] & 3u;
        ASSERT_GE(wire.size(), 4u + padding);
        wire.resize(wire.size() - padding);
        wire[3] &= (unsigned char)~3u;
        EXPECT_EQ(hex(ours.data(), ours.size()), hex(wire.data(), wire.size()));
        EXPECT_EQ(hex(again.data(), again.size()), hex(wire.data(), wire.size()));
        /* And Cyclone reads ours, in either byte order. */
        EXPECT_TRUE(cycloneKeyShapeAccepts(shape, ours.data(), (uint32_t)ours.size()));
        EXPECT_TRUE(cycloneKeyShapeAccepts(shape, other.data(), (uint32_t)other.size()))
            << hex(other.data(), other.size());
    }
}

/* A mutable sample of Cyclone's with an absent and a present optional member reads back member by member. */
TEST_F(KeyHashCycloneOracle, ReceivedMutableSampleReadsBackAsCycloneWroteIt)
{
    int shape = -1;
    std::vector<unsigned char> wire;
    DDS_DynamicData *received = nullptr;
    ASSERT_NO_FATAL_FAILURE(receiveCycloneSample("MutMix", true, &shape, &wire, &received));
    DDS_DynamicData2 *dd = received->_dynamicData2;
    int32_t ident = 0;
    EXPECT_EQ(getValue<int32_t>(dd, "ident", 0, DDS_TK_LONG, &ident), DDS_RETCODE_OK);
    EXPECT_EQ(ident, 0x01020304);
    int16_t absent = 0;
    EXPECT_EQ(getValue<int16_t>(dd, "absent", 0, DDS_TK_SHORT, &absent), DDS_RETCODE_NO_DATA);
    double present = 0;
    EXPECT_EQ(getValue<double>(dd, "present", 0, DDS_TK_DOUBLE, &present), DDS_RETCODE_OK);
    EXPECT_EQ(present, 3.5);
    char text[8] = {0};
    EXPECT_EQ(getString(dd, "text", 0, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "txt");
    DDS_DynamicData2MemberValue vals;
    ASSERT_EQ(info(dd, &vals, "vals", 0), DDS_RETCODE_OK);
    int32_t out[4] = {0, 0, 0, 0};
    vals.value = out;
    vals.capacity = 4;
    EXPECT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &vals, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(vals.length, 3u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    /* Written again and read back, the sample is the same. */
    std::vector<unsigned char> ours = serialize(received, QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_TRUE, 1024);
    giveBack(received);
    DDS_DynamicData *again = receive(ours);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(serialize(again, QEL_CDR_ENCAPSULATION_ID_CDR2_LE, QEL_TRUE, 1024), ours);
    giveBack(again);
}

/*
 * A boolean is 0 or 1 on the wire: Cyclone drops a sample with any other value. A set of another value is refused
 * and leaves the member as it was, so the sample still goes out as a sample Cyclone reads.
 */
TEST_F(KeyHashCycloneOracle, ABooleanSetToAnotherValueIsRefusedAndTheSampleStaysReadable)
{
    int shape = -1;
    std::vector<unsigned char> wire;
    DDS_DynamicData *received = nullptr;
    ASSERT_NO_FATAL_FAILURE(receiveCycloneSample("Mixed", true, &shape, &wire, &received));
    DDS_DynamicData2 *dd = received->_dynamicData2;
    for (uint8_t value : {2, 255}) {
        SCOPED_TRACE((int)value);
        DynamicDataCapture capture;
        EXPECT_EQ(setValue<uint8_t>(dd, "b", 0, value), DDS_RETCODE_BAD_PARAMETER);
        uint8_t b = 0;
        ASSERT_EQ(getValue<uint8_t>(dd, "b", 0, DDS_TK_BOOLEAN, &b), DDS_RETCODE_OK);
        EXPECT_EQ(b, 1);
        std::vector<unsigned char> ours = serialize(received, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
        EXPECT_TRUE(cycloneKeyShapeAccepts(shape, ours.data(), (uint32_t)ours.size())) << hex(ours.data(), ours.size());
    }
    EXPECT_EQ(setValue<uint8_t>(dd, "b", 0, 0), DDS_RETCODE_OK);
    std::vector<unsigned char> ours = serialize(received, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    EXPECT_TRUE(cycloneKeyShapeAccepts(shape, ours.data(), (uint32_t)ours.size())) << hex(ours.data(), ours.size());
    giveBack(received);
}

} // namespace
