#ifndef QEL_TESTS_DDS_QOS_QOSPROPERTYRANDOM_H
#define QEL_TESTS_DDS_QOS_QOSPROPERTYRANDOM_H

#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/*
 * Seeded random QoS values for the property tests: each value is drawn from
 * a small pool that holds the edges (zero, one, the largest legal values and
 * one past them, unlimited, automatic, infinite) beside ordinary values, so
 * that a few hundred draws meet every edge and most pairs of them.
 */
class QosRandom {
public:
    explicit QosRandom(uint32_t seed) : engine_(seed) {}

    uint32_t below(uint32_t bound) { return bound == 0 ? 0 : (uint32_t)(engine_() % bound); }
    bool coin() { return below(2) == 1; }
    template <typename T>
    T pick(const std::vector<T> &pool)
    {
        return pool[below((uint32_t)pool.size())];
    }
    DDS_Boolean boolean() { return coin() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }

    /* Durations that are legal values of some policy: zero, one nanosecond, a year and one past, infinite. */
    DDS_Duration_t duration()
    {
        static const std::vector<DDS_Duration_t> POOL = {
            {0, 0u},        {0, 1u},        {0, 999999999u},   {1, 0u},         {5, 500u},
            {31536000, 0u}, {31536000, 1u}, {123456, 789000u}, {0, 100000000u}, DDS_DURATION_INFINITE,
        };
        return pick(POOL);
    }
    /* A count from the edges of the usual ranges; LENGTH_UNLIMITED (-1) and the automatic -2 included. */
    DDS_Long count()
    {
        static const std::vector<DDS_Long> POOL = {-2, -1, 0,       1,       2,         3,         5,   8,
                                                   10, 32, 1000000, 1000001, 100000000, 100000001, 256, 2147483647};
        return pick(POOL);
    }
    /* A count within [1, 100] or unlimited, as consistent limits mostly are. */
    DDS_Long smallLimit()
    {
        static const std::vector<DDS_Long> POOL = {-1, 1, 2, 3, 5, 8, 10, 32, 100};
        return pick(POOL);
    }
    /* Text with what XML must escape, blanks at the ends and bytes above 0x7F. */
    std::string text(size_t maximum = 12)
    {
        static const std::vector<std::string> PIECES = {
            "a", "Z", "0", "_", ".", "&", "<", ">", "\"", "'", " ", "::", "\xc3\xa9", "\xe2\x82\xac", "-", "%s", "x"};
        size_t length = below((uint32_t)maximum + 1);
        std::string result;
        for (size_t i = 0; i < length; ++i) {
            result += pick(PIECES);
        }
        return result;
    }
    std::vector<DDS_Octet> octets(size_t maximum)
    {
        static const std::vector<size_t> LENGTHS = {0, 1, 2, 7, 64};
        size_t length = pick(LENGTHS);
        if (length > maximum) {
            length = maximum;
        }
        std::vector<DDS_Octet> result(length);
        for (DDS_Octet &octet : result) {
            static const std::vector<DDS_Octet> BYTES = {0, 1, 0x2C, 0x3C, 0x7F, 0x80, 0xFE, 0xFF};
            octet = coin() ? pick(BYTES) : (DDS_Octet)below(256);
        }
        return result;
    }

private:
    std::mt19937 engine_;
};

inline void QosRandom_setOctets(DDS_OctetSeq *sequence, const std::vector<DDS_Octet> &octets)
{
    DDS_OctetSeq_ensure_length(sequence, (DDS_Long)octets.size(), (DDS_Long)octets.size());
    for (size_t i = 0; i < octets.size(); ++i) {
        *DDS_OctetSeq_get_reference(sequence, (DDS_Long)i) = octets[i];
    }
}

/* Up to three representation ids among XCDR, XCDR2 and AUTO; XML too when withXml. */
inline void QosRandom_representation(QosRandom &random, DDS_DataRepresentationQosPolicy *policy, bool withXml)
{
    std::vector<DDS_DataRepresentationId_t> pool = {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION,
                                                    DDS_AUTO_DATA_REPRESENTATION};
    if (withXml) {
        pool.push_back(DDS_XML_DATA_REPRESENTATION);
    }
    static const std::vector<DDS_Long> LENGTHS = {0, 1, 1, 1, 2, 3};
    DDS_Long length = random.pick(LENGTHS);
    DDS_DataRepresentationIdSeq_ensure_length(&policy->value, length, length);
    for (DDS_Long i = 0; i < length; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, i) = random.pick(pool);
    }
}

/* Properties with distinct names, odd characters in names and values, propagate either way. */
inline void QosRandom_properties(QosRandom &random, DDS_PropertyQosPolicy *policy)
{
    static const std::vector<uint32_t> COUNTS = {0, 0, 1, 2, 5};
    uint32_t count = random.pick(COUNTS);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = "p" + std::to_string(i) + random.text(6);
        DDS_PropertyQosPolicyHelper_add_property(policy, name.c_str(), random.text(20).c_str(), random.boolean());
    }
}

inline char *QosRandom_nameOrNull(QosRandom &random)
{
    return random.below(3) == 0 ? nullptr : DDS_String_dup(("n" + random.text(10)).c_str());
}

#endif
