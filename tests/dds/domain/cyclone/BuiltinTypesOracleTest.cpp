/*
 * Cyclone DDS's serializer as an outside oracle for the four predefined types:
 * for random samples, the bytes our plug-ins write after the encapsulation
 * header equal Cyclone's for the IDL types
 *   module DDS { @appendable struct KeyedOctets { @key string key; sequence<octet> value; }; ... }
 * in XCDR1 and XCDR2, little- and big-endian, and Cyclone reads our bytes back
 * to the same content. Under XCDR1 Cyclone is asked through final twins of
 * these types: for appendable ones it writes a delimiter header that XCDR1
 * does not have.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinTypesTestSupport.h"
#include "dds/domain/cyclone/CycloneBuiltinTypes.h"

namespace {

struct Content {
    std::string key;
    std::string text;
    std::vector<unsigned char> octets;
};

Content randomContent(std::mt19937 &random)
{
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> octet(0, 255);
    Content c;
    for (int i = length(random); i > 0; --i) {
        c.key.push_back((char)letter(random));
    }
    for (int i = length(random); i > 0; --i) {
        c.text.push_back((char)letter(random));
    }
    for (int i = length(random); i > 0; --i) {
        c.octets.push_back((unsigned char)octet(random));
    }
    return c;
}

TEST(BuiltinTypesOracle, BodiesEqualCyclones)
{
    std::mt19937 random(67);
    const struct {
        QELCdrEncapsulationId id;
        bool xcdr2;
        bool little;
    } encodings[] = {{0, false, false}, {1, false, true}, {6, true, false}, {7, true, true}};
    for (int32_t index : {kString, kOctets, kKeyedString, kKeyedOctets}) {
        BuiltinEndpoint endpoint(index, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
        ASSERT_NE(nullptr, endpoint.endpointData());
        for (int round = 0; round < 50; ++round) {
            Content c = randomContent(random);
            DDS_StringWrapper string = {const_cast<char *>(c.text.c_str())};
            DDS_KeyedString keyedString = {const_cast<char *>(c.key.c_str()), const_cast<char *>(c.text.c_str())};
            DDS_Octets octets = {(DDS_Long)c.octets.size(), c.octets.data()};
            DDS_KeyedOctets keyedOctets = {const_cast<char *>(c.key.c_str()), (DDS_Long)c.octets.size(),
                                           c.octets.data()};
            const void *samples[] = {&string, &octets, &keyedString, &keyedOctets};
            for (const auto &e : encodings) {
                SCOPED_TRACE(testing::Message() << "type " << index << " id " << e.id << " round " << round);
                Bytes ours = endpoint.serialize(samples[index], QEL_TRUE, e.id);
                ASSERT_GE(ours.size(), 4u);
                Bytes body(ours.begin() + 4, ours.end());

                unsigned char *theirs = nullptr;
                uint32_t size = 0;
                ASSERT_TRUE(cycloneBuiltinWrite(index, c.key.c_str(), c.text.c_str(), c.octets.data(),
                                                (uint32_t)c.octets.size(), e.xcdr2, e.little, &theirs, &size));
                EXPECT_EQ(Bytes(theirs, theirs + size), body);
                cycloneBuiltinFree(theirs);

                char *key = nullptr;
                char *text = nullptr;
                unsigned char *data = nullptr;
                uint32_t length = 0;
                ASSERT_TRUE(cycloneBuiltinRead(index, body.data(), (uint32_t)body.size(), e.xcdr2, e.little, &key,
                                               &text, &data, &length));
                if (index == kKeyedString || index == kKeyedOctets) {
                    EXPECT_EQ(c.key, key);
                }
                if (index == kString || index == kKeyedString) {
                    EXPECT_EQ(c.text, text);
                } else {
                    EXPECT_EQ(c.octets, Bytes(data, data + length));
                }
                cycloneBuiltinFree(key);
                cycloneBuiltinFree(text);
                cycloneBuiltinFree(data);
            }
        }
    }
}

} // namespace

TEST(BuiltinTypesOracle, ServiceRequestMatchesCycloneInXcdr1)
{
    const struct {
        DDS_Long serviceId;
        int bodyLength;
        bool littleEndian;
    } cases[] = {{1, 0, true}, {2, 5, true}, {2, 7, false}, {-3, 64, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bodyLength);
        DDS_ServiceRequest request;
        ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
        request.service_id = c.serviceId;
        for (int i = 0; i < 16; ++i) {
            request.instance_id.value[i] = (DDS_Octet)(0xA0 + i);
        }
        std::vector<DDS_Octet> body((size_t)c.bodyLength);
        for (size_t i = 0; i < body.size(); ++i) {
            body[i] = (DDS_Octet)(i * 7 + 1);
        }
        ASSERT_TRUE(DDS_OctetSeq_from_array(&request.request_body, body.data(), c.bodyLength));
        std::vector<char> ours(256, 0x55);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, ours.data(), (int32_t)ours.size());
        stream.zeroPadding = 1;
        ASSERT_TRUE(DDS_ServiceRequestPlugin_serialize(nullptr, &request, &stream, QEL_TRUE, c.littleEndian ? 1 : 0,
                                                       QEL_TRUE, nullptr));
        unsigned char *theirs = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(cycloneServiceRequestWrite(c.serviceId, request.instance_id.value, body.data(),
                                               (uint32_t)body.size(), c.littleEndian ? 1 : 0, &theirs, &size));
        ASSERT_EQ((int32_t)size + 4, QELCdrStream_getCurrentPositionOffset(&stream));
        EXPECT_EQ(0, memcmp(ours.data() + 4, theirs, size));
        cycloneBuiltinFree(theirs);
        DDS_ServiceRequest_finalize(&request);
    }
}
