#pragma once

#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "mig/Rtps.h"

/* DATA_FRAG bodies built field by field in either byte order, as a peer of either order sends them. */

inline void FragmentBytes_put(std::vector<unsigned char> &out, uint32_t value, int size, bool little)
{
    unsigned char bytes[4];
    if (size == 2) {
        MIGRtps_write16(bytes, (uint16_t)value, little ? QEL_TRUE : QEL_FALSE);
    } else {
        MIGRtps_write32(bytes, value, little ? QEL_TRUE : QEL_FALSE);
    }
    out.insert(out.end(), bytes, bytes + size);
}

/* A status-info parameter (disposed: its value most significant octet first in either order), then the sentinel. */
inline std::vector<unsigned char> FragmentBytes_disposedStatusInfo(bool little)
{
    std::vector<unsigned char> out;
    FragmentBytes_put(out, 0x0071, 2, little);
    FragmentBytes_put(out, 4, 2, little);
    out.insert(out.end(), {0, 0, 0, 1});
    FragmentBytes_put(out, 1, 2, little);
    FragmentBytes_put(out, 0, 2, little);
    return out;
}

/*
 * The body of a DATA_FRAG carrying fragment `first` (fragmentSize octets; byte i of the sample is i mod 251) of a
 * sample of sampleSize octets, after the inline QoS given.
 */
inline std::vector<unsigned char> FragmentBytes_dataFrag(int64_t sn, uint32_t first, uint16_t fragmentSize,
                                                         uint32_t sampleSize,
                                                         const std::vector<unsigned char> &inlineQos, bool little)
{
    std::vector<unsigned char> body;
    FragmentBytes_put(body, (uint32_t)((uint64_t)sn >> 32), 4, little);
    FragmentBytes_put(body, (uint32_t)sn, 4, little);
    FragmentBytes_put(body, first, 4, little);
    FragmentBytes_put(body, 1, 2, little);
    FragmentBytes_put(body, fragmentSize, 2, little);
    FragmentBytes_put(body, sampleSize, 4, little);
    body.insert(body.end(), inlineQos.begin(), inlineQos.end());
    const uint32_t offset = (first - 1) * fragmentSize;
    for (uint32_t i = offset; i < offset + fragmentSize && i < sampleSize; ++i) {
        body.push_back((unsigned char)(i % 251));
    }
    return body;
}

/*
 * Two-fragment samples whose fragments come in opposite byte orders, fragment 1 carrying a disposed status info,
 * each order of arrival: every sample is delivered once, flagged in fragment 1's order. receive(flags, body, little)
 * hands one DATA_FRAG to the reader; delivered is what the reader's listener recorded.
 */
template <typename Receive>
void FragmentBytes_expectInlineQosInItsFragmentsOrder(Receive receive, std::vector<uint8_t> *delivered)
{
    const struct {
        bool firstLittle;
        bool firstArrivesFirst;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    int64_t sn = 1;
    for (const auto &c : cases) {
        delivered->clear();
        for (uint32_t fragment : c.firstArrivesFirst ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{2, 1}) {
            /* The other fragment comes in the other order. */
            const bool little = fragment == 1 ? c.firstLittle : !c.firstLittle;
            const std::vector<unsigned char> qos =
                fragment == 1 ? FragmentBytes_disposedStatusInfo(little) : std::vector<unsigned char>();
            receive(fragment == 1 ? MIG_RTPS_DATA_FRAG_FLAG_Q : 0,
                    FragmentBytes_dataFrag(sn, fragment, 100, 200, qos, little), little);
        }
        ASSERT_EQ(1u, delivered->size()) << sn;
        EXPECT_EQ((c.firstLittle ? MIG_RTPS_FLAG_E : 0) | MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D, (*delivered)[0])
            << sn;
        ++sn;
    }
}
