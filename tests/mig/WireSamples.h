#ifndef QEL_TESTS_MIG_WIRESAMPLES_H
#define QEL_TESTS_MIG_WIRESAMPLES_H

#include <string.h>

#include <vector>

#include "mig/AppAck.h"
#include "mig/Generator.h"
#include "mig/RtpsBitmap.h"
#include "mig/WriterInfo.h"

/*
 * Generator calls that write every submessage kind, in messages of both
 * headers and both byte orders. Payloads begin with a real encapsulation
 * header (CDR, little-endian).
 */
struct WireSamples {
    char payload[16] = {0x00, 0x01, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'i', 'r', 'e', '!', 0};
    char bigPayload[250];
    char sampleInfoBlock[4] = {0, 0, 0, 0}; /* octetsToSLEncapsulationId 0: an empty sample-info list */
    char inlineQos[12] = {0x70, 0x00, 0x04, 0x00, 1, 2, 3, 4, 0x01, 0x00, 0x00, 0x00};
    MIGGeneratorSerializedData data = {0, 16, payload};
    MIGGeneratorSerializedData bigData = {0, 250, bigPayload};

    WireSamples()
    {
        memset(bigPayload, 0x5A, sizeof(bigPayload));
        bigPayload[0] = 0x00;
        bigPayload[1] = 0x01;
        bigPayload[2] = 0x00;
        bigPayload[3] = 0x00;
    }

    static REDASequenceNumber sn(int64_t value)
    {
        REDASequenceNumber result;
        result.high = (int32_t)(value >> 32);
        result.low = (uint32_t)value;
        return result;
    }

    MIGGeneratorSample sample(uint8_t flags, bool timestamp, int64_t writerSn)
    {
        MIGGeneratorSample s;
        REDASequenceNumber w = sn(writerSn);
        REDASequenceNumber second = sn(writerSn + 100);
        QELNtpTime time = {1700000000, 0x80000000u};
        REDABuffer qos = {12, inlineQos};
        REDABuffer info = {4, sampleInfoBlock};
        MIGGeneratorSample_set(&s, &w, &second, nullptr, 0, nullptr, timestamp ? &time : nullptr, nullptr, flags, 0,
                               nullptr, &qos, nullptr, nullptr, &info, &data);
        s.batchSampleCount = 1;
        return s;
    }

    static MIGRtpsBitmap set(int64_t lead, int32_t numBits, std::initializer_list<int64_t> bits)
    {
        MIGRtpsBitmap bitmap;
        memset(&bitmap, 0, sizeof(bitmap));
        bitmap.lead = sn(lead);
        bitmap.numBits = numBits;
        for (int64_t n : bits) {
            REDASequenceNumber bit = sn(n);
            MIGRtpsBitmap_setBit(&bitmap, &bit, QEL_TRUE);
        }
        return bitmap;
    }
};

#endif
