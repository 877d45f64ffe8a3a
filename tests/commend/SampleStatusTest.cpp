#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "commend/SampleStatusI.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"

namespace {

struct Parameter {
    uint16_t id;
    uint16_t lengthField;
    std::vector<unsigned char> value;
};

/* A parameter list in either byte order; the status info's value is big-endian whatever the order. */
std::vector<unsigned char> listOf(const std::vector<Parameter> &parameters, bool little)
{
    std::vector<unsigned char> bytes;
    for (const Parameter &p : parameters) {
        unsigned char header[4];
        MIGRtps_write16(header, p.id, little ? QEL_TRUE : QEL_FALSE);
        MIGRtps_write16(header + 2, p.lengthField, little ? QEL_TRUE : QEL_FALSE);
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), p.value.begin(), p.value.end());
    }
    return bytes;
}

const uint16_t kStatus = 0x0071;
const uint16_t kKeyHash = 0x0070;
const uint16_t kSentinel = 0x0001;

Parameter status(unsigned char last)
{
    return {kStatus, 4, {0, 0, 0, last}};
}

Parameter keyHash()
{
    return {kKeyHash, 16, std::vector<unsigned char>(16, 0x33)};
}

} // namespace

/*
 * The dispose and unregister bits come from the first status info of the
 * inline QoS; one behind the sentinel, one whose value runs past the list, or
 * a list without the Q flag gives none. Lists sit in heap buffers of exactly
 * their size.
 */
TEST(SampleStatus, BitsOfTheFirstStatusInfoInsideTheList)
{
    struct Case {
        const char *name;
        std::vector<Parameter> parameters;
        int32_t cutBy; /* bytes taken off the end */
        uint32_t expected;
    };
    const Case cases[] = {
        {"status alone", {status(0x03)}, 0, 3},
        {"only the two low bits", {status(0xFD)}, 0, 1},
        {"after a key hash", {keyHash(), status(0x02), {kSentinel, 0, {}}}, 0, 2},
        {"behind the sentinel", {keyHash(), {kSentinel, 0, {}}, status(0x03)}, 0, 0},
        {"an empty status, then a real one", {{kStatus, 0, {}}, status(0x01)}, 0, 1},
        {"value cut off", {keyHash(), status(0x03)}, 1, 0},
        {"header cut off", {keyHash(), status(0x03)}, 6, 0},
        {"a length past the list", {{kKeyHash, 40, std::vector<unsigned char>(16, 0)}, status(0x03)}, 0, 0},
        {"no parameters", {}, 0, 0},
    };
    for (const Case &c : cases) {
        for (const bool little : {true, false}) {
            std::vector<unsigned char> bytes = listOf(c.parameters, little);
            const size_t size = bytes.size() - (size_t)c.cutBy;
            std::unique_ptr<unsigned char[]> list(new unsigned char[size == 0 ? 1 : size]);
            memcpy(list.get(), bytes.data(), size);
            MIGGeneratorSample sample;
            memset(&sample, 0, sizeof(sample));
            sample.flags = (uint8_t)(MIG_RTPS_DATA_FLAG_Q | (little ? MIG_RTPS_FLAG_E : 0));
            sample.inlineQos.pointer = (char *)list.get();
            sample.inlineQos.length = (int32_t)size;
            EXPECT_EQ(c.expected, COMMENDSample_statusBits(&sample)) << c.name << (little ? " LE" : " BE");
            sample.flags &= (uint8_t)~MIG_RTPS_DATA_FLAG_Q;
            EXPECT_EQ(0u, COMMENDSample_statusBits(&sample)) << c.name << " without Q";
        }
    }
}
