#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GeneratorFixture.h"
#include "mig/AppAck.h"
#include "mig/MigLog.h"
#include "mig/Rtps.h"
#include "support/ModuleLogCapture.h"

/*
 * Random APP_ACK and APP_ACK_CONF bodies written in the wire layout from a
 * plain model (virtual writers, each with intervals and optional response
 * data) and read back through the serialized form, whole, cut short, or with
 * bytes changed at random; and the same model built as in-memory records.
 */
namespace app_ack_model_test {

namespace {

struct Interval {
    int64_t first;
    int64_t last;
    bool noResponse;
    uint16_t lengthField; /* what a no-response interval carries in its length field */
    std::vector<unsigned char> data;
};

struct VirtualWriter {
    MIGRtpsGuid guid;
    uint32_t ackCount;
    std::vector<Interval> intervals;
};

int64_t randomSn(std::mt19937 &rng)
{
    switch (rng() % 3) {
    case 0:
        return 1 + (int64_t)(rng() % 1000);
    case 1:
        return (int64_t)0xFFFFFFFFLL + (int64_t)(rng() % 5) - 2;
    default:
        return (int64_t)(((uint64_t)rng() << 32) | rng());
    }
}

std::vector<VirtualWriter> randomAppAck(std::mt19937 &rng, bool withIntervals)
{
    std::vector<VirtualWriter> writers(rng() % 5);
    for (size_t w = 0; w < writers.size(); ++w) {
        VirtualWriter &writer = writers[w];
        writer.guid.prefix = {0x0A0B0C0Du, (uint32_t)rng(), (uint32_t)w};
        writer.guid.objectId = (uint32_t)rng();
        writer.ackCount = (uint32_t)rng();
        const size_t count = withIntervals ? 1 + rng() % 4 : 0;
        for (size_t i = 0; i < count; ++i) {
            Interval interval;
            interval.first = randomSn(rng);
            interval.last = randomSn(rng);
            interval.noResponse = rng() % 3 == 0;
            interval.lengthField = interval.noResponse && rng() % 2 == 0 ? (uint16_t)(1 + rng() % 64) : 0;
            if (!interval.noResponse) {
                interval.data.resize(rng() % 3 == 0 ? 0 : 1 + rng() % 40);
                for (unsigned char &byte : interval.data) {
                    byte = (unsigned char)rng();
                }
            }
            writer.intervals.push_back(interval);
        }
    }
    return writers;
}

/* The body after readerId and writerId; blockEnds gets where each virtual writer's block ends. */
std::vector<unsigned char> encode(const std::vector<VirtualWriter> &writers, bool isAppAck, bool little,
                                  std::vector<int32_t> *blockEnds, unsigned char pad = 0xEE)
{
    std::vector<unsigned char> body;
    auto put16 = [&](uint16_t value, bool littleEndian) {
        unsigned char bytes[2];
        MIGRtps_write16(bytes, value, littleEndian ? QEL_TRUE : QEL_FALSE);
        body.insert(body.end(), bytes, bytes + 2);
    };
    auto put32 = [&](uint32_t value) {
        unsigned char bytes[4];
        MIGRtps_write32(bytes, value, little ? QEL_TRUE : QEL_FALSE);
        body.insert(body.end(), bytes, bytes + 4);
    };
    auto putSn = [&](int64_t sn) {
        put32((uint32_t)((uint64_t)sn >> 32));
        put32((uint32_t)sn);
    };
    put32((uint32_t)writers.size());
    for (const VirtualWriter &writer : writers) {
        unsigned char guid[16];
        MIGRtps_writeGuid(guid, &writer.guid);
        body.insert(body.end(), guid, guid + 16);
        if (isAppAck) {
            int32_t octets = 4;
            for (const Interval &interval : writer.intervals) {
                octets += 20 + (int32_t)((interval.data.size() + 3) & ~(size_t)3);
            }
            put16((uint16_t)writer.intervals.size(), little);
            put16((uint16_t)octets, little);
            for (const Interval &interval : writer.intervals) {
                putSn(interval.first);
                putSn(interval.last);
                put16(interval.noResponse ? MIG_RTPS_APP_ACK_INTERVAL_FLAG_NO_RESPONSE : 0, false);
                put16(interval.noResponse ? interval.lengthField : (uint16_t)interval.data.size(), little);
                body.insert(body.end(), interval.data.begin(), interval.data.end());
                while (body.size() % 4 != 0) {
                    body.push_back(pad);
                }
            }
        }
        put32(writer.ackCount);
        blockEnds->push_back((int32_t)body.size());
    }
    return body;
}

void expectInterval(const MIGRtpsAppAckInterval *got, const Interval &interval, const std::string &where)
{
    ASSERT_NE(nullptr, got) << where;
    ASSERT_EQ(interval.first, MIGRtps_snToInt64(&got->firstSn)) << where;
    ASSERT_EQ(interval.last, MIGRtps_snToInt64(&got->lastSn)) << where;
    ASSERT_EQ(interval.noResponse ? 0 : 1, got->hasResponse) << where;
    ASSERT_EQ((int32_t)interval.data.size(), got->responseLength) << where;
    if (interval.data.empty()) {
        ASSERT_EQ(nullptr, got->responseData) << where;
    } else {
        ASSERT_EQ(0, memcmp(interval.data.data(), got->responseData, interval.data.size())) << where;
    }
}

/* Reads a body of exactly length bytes; checks what comes back against the model's first blocks. */
void readBack(const std::vector<unsigned char> &bytes, int32_t length, bool isAppAck, bool little,
              const std::vector<VirtualWriter> &writers, const std::vector<int32_t> &blockEnds,
              const std::string &where)
{
    std::unique_ptr<unsigned char[]> body(new unsigned char[(size_t)length]);
    memcpy(body.get(), bytes.data(), (size_t)length);
    MIGRtpsAppAck appAck;
    const unsigned char *cursor = body.get();
    const uint8_t flags = little ? MIG_RTPS_FLAG_E : 0;
    const QELBool ok = isAppAck ? MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, length, flags)
                                : MIGRtpsAppAckConf_initializeFromBuffer(&appAck, &cursor, length, flags);
    ASSERT_EQ(length >= 4, (bool)ok) << where;
    if (!ok) {
        return;
    }
    ASSERT_EQ(body.get() + length, cursor) << where;
    size_t expected = 0;
    while (expected < blockEnds.size() && blockEnds[expected] <= length) {
        ++expected;
    }
    for (int pass = 0; pass < 2; ++pass) {
        size_t w = 0;
        for (MIGRtpsAppAckPerVirtualWriter *got = MIGRtpsAppAck_getFirstVirtualWriter(&appAck); got != nullptr;
             got = MIGRtpsAppAck_getNextVirtualWriter(&appAck), ++w) {
            ASSERT_LT(w, expected) << where;
            const VirtualWriter &writer = writers[w];
            ASSERT_TRUE(MIGRtpsGuid_equals(&writer.guid, &got->virtualGuid)) << where;
            ASSERT_EQ(writer.ackCount, got->ackCount) << where;
            ASSERT_EQ((int32_t)writer.intervals.size(), MIGRtpsAppAckPerVirtualWriter_getIntervalCount(got)) << where;
            size_t i = 0;
            for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(got);
                 interval != nullptr; interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(got), ++i) {
                ASSERT_LT(i, writer.intervals.size()) << where;
                expectInterval(interval, writer.intervals[i], where + " interval " + std::to_string(i));
            }
            ASSERT_EQ(writer.intervals.size(), i) << where;
        }
        ASSERT_EQ(expected, w) << where;
    }
}

} // namespace

/*
 * Whole bodies give back every virtual writer with its intervals, response
 * data and count, in either byte order; a body cut at a random length gives
 * back exactly the virtual writers whose blocks lie inside the cut.
 */
TEST(AppAckModel, BodiesReadBackWholeOrUpToTheCut)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet; /* every cut logs where it was met */
    std::mt19937 rng(0xACCu);
    for (int round = 0; round < 3000; ++round) {
        quiet.clear();
        const bool isAppAck = rng() % 4 != 0;
        const bool little = rng() % 2 == 0;
        const std::vector<VirtualWriter> writers = randomAppAck(rng, isAppAck);
        std::vector<int32_t> blockEnds;
        const std::vector<unsigned char> bytes = encode(writers, isAppAck, little, &blockEnds);
        const int32_t size = (int32_t)bytes.size();
        const std::string where = "round " + std::to_string(round) + (isAppAck ? " APP_ACK" : " APP_ACK_CONF");
        readBack(bytes, size, isAppAck, little, writers, blockEnds, where);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const int32_t cut = (int32_t)(rng() % (uint32_t)size);
        readBack(bytes, cut, isAppAck, little, writers, blockEnds, where + " cut " + std::to_string(cut));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

/*
 * Bodies with a few bytes changed at random, in heap buffers of exactly their
 * size: the walk ends, and every interval's response data lies inside the body.
 */
TEST(AppAckModel, DamagedBodiesNeverPointPastTheirEnd)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet;
    std::mt19937 rng(0xBADu);
    for (int round = 0; round < 3000; ++round) {
        quiet.clear();
        const bool isAppAck = rng() % 4 != 0;
        const bool little = rng() % 2 == 0;
        std::vector<int32_t> blockEnds;
        std::vector<unsigned char> bytes = encode(randomAppAck(rng, isAppAck), isAppAck, little, &blockEnds);
        const int changes = 1 + (int)(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            bytes[rng() % bytes.size()] = (unsigned char)rng();
        }
        const int32_t length = (int32_t)bytes.size();
        std::unique_ptr<unsigned char[]> body(new unsigned char[bytes.size()]);
        memcpy(body.get(), bytes.data(), bytes.size());
        MIGRtpsAppAck appAck;
        const unsigned char *cursor = body.get();
        const uint8_t flags = little ? MIG_RTPS_FLAG_E : 0;
        ASSERT_TRUE(isAppAck ? MIGRtpsAppAck_initializeFromBuffer(&appAck, &cursor, length, flags)
                             : MIGRtpsAppAckConf_initializeFromBuffer(&appAck, &cursor, length, flags));
        int writersSeen = 0;
        for (MIGRtpsAppAckPerVirtualWriter *got = MIGRtpsAppAck_getFirstVirtualWriter(&appAck); got != nullptr;
             got = MIGRtpsAppAck_getNextVirtualWriter(&appAck)) {
            ASSERT_LE(++writersSeen, length / 20) << "round " << round;
            int intervalsSeen = 0;
            for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(got);
                 interval != nullptr; interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(got)) {
                ASSERT_LE(++intervalsSeen, length / 20) << "round " << round;
                ASSERT_GE(interval->responseLength, 0) << "round " << round;
                if (interval->responseLength > 0) {
                    ASSERT_GE(interval->responseData, body.get()) << "round " << round;
                    ASSERT_LE(interval->responseData + interval->responseLength, body.get() + length)
                        << "round " << round;
                }
            }
        }
    }
}

/*
 * The model built as in-memory records, each virtual writer holding its
 * intervals as a list, or as a single record when it has one: the walk gives
 * back the same records in order, and the interval counts that go on the wire.
 */
TEST(AppAckModel, InMemoryRecordsWalkInOrder)
{
    std::mt19937 rng(0x1E3u);
    for (int round = 0; round < 500; ++round) {
        const std::vector<VirtualWriter> writers = randomAppAck(rng, true);
        std::vector<MIGRtpsAppAckPerVirtualWriter> records(writers.size());
        std::vector<REDAInlineList> lists(writers.size());
        std::vector<std::vector<MIGRtpsAppAckInterval>> intervals(writers.size());
        REDAInlineList list = {};
        MIGRtpsAppAck appAck;
        MIGRtpsAppAck_initialize(&appAck, &list);
        std::vector<bool> single(writers.size());
        for (size_t w = 0; w < writers.size(); ++w) {
            lists[w] = REDAInlineList();
            intervals[w].assign(writers[w].intervals.size(), MIGRtpsAppAckInterval());
            for (size_t i = 0; i < writers[w].intervals.size(); ++i) {
                MIGRtpsAppAckInterval &record = intervals[w][i];
                memset(&record, 0, sizeof(record));
                record.firstSn = MIGRtps_snFromInt64(writers[w].intervals[i].first);
                record.lastSn = MIGRtps_snFromInt64(writers[w].intervals[i].last);
                REDAInlineList_addNodeToBackEA(&lists[w], &record.node);
            }
            single[w] = writers[w].intervals.size() == 1 && rng() % 2 == 0;
            MIGRtpsAppAckPerVirtualWriter_initialize(&records[w], &writers[w].guid, single[w] ? nullptr : &lists[w],
                                                     single[w] ? &intervals[w][0] : nullptr, writers[w].ackCount);
            MIGRtpsAppAck_addVirtualWriter(&appAck, &records[w]);
        }
        const std::string where = "round " + std::to_string(round);
        for (int pass = 0; pass < 2; ++pass) {
            size_t w = 0;
            for (MIGRtpsAppAckPerVirtualWriter *got = MIGRtpsAppAck_getFirstVirtualWriter(&appAck); got != nullptr;
                 got = MIGRtpsAppAck_getNextVirtualWriter(&appAck), ++w) {
                ASSERT_LT(w, writers.size()) << where;
                ASSERT_EQ(&records[w], got) << where;
                ASSERT_EQ((int32_t)writers[w].intervals.size(), MIGRtpsAppAckPerVirtualWriter_getIntervalCount(got))
                    << where;
                size_t i = 0;
                for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(got);
                     interval != nullptr; interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(got), ++i) {
                    ASSERT_LT(i, intervals[w].size()) << where;
                    ASSERT_EQ(&intervals[w][i], interval) << where;
                }
                ASSERT_EQ(intervals[w].size(), i) << where;
            }
            ASSERT_EQ(writers.size(), w) << where;
        }
    }
}

/* The model as in-memory records, each virtual writer's intervals on a list. */
struct InMemory {
    std::vector<MIGRtpsAppAckPerVirtualWriter> records;
    std::vector<REDAInlineList> lists;
    std::vector<std::vector<MIGRtpsAppAckInterval>> intervals;
    REDAInlineList list = {};
    MIGRtpsAppAck appAck;

    explicit InMemory(const std::vector<VirtualWriter> &writers)
        : records(writers.size()), lists(writers.size()), intervals(writers.size())
    {
        MIGRtpsAppAck_initialize(&appAck, &list);
        for (size_t w = 0; w < writers.size(); ++w) {
            lists[w] = REDAInlineList();
            intervals[w].assign(writers[w].intervals.size(), MIGRtpsAppAckInterval());
            for (size_t i = 0; i < writers[w].intervals.size(); ++i) {
                const Interval &model = writers[w].intervals[i];
                MIGRtpsAppAckInterval &record = intervals[w][i];
                memset(&record, 0, sizeof(record));
                record.firstSn = MIGRtps_snFromInt64(model.first);
                record.lastSn = MIGRtps_snFromInt64(model.last);
                record.hasResponse = model.noResponse ? 0 : 1;
                record.responseLength = (int32_t)model.data.size();
                record.responseData = model.data.empty() ? nullptr : model.data.data();
                REDAInlineList_addNodeToBackEA(&lists[w], &record.node);
            }
            MIGRtpsAppAckPerVirtualWriter_initialize(&records[w], &writers[w].guid, &lists[w], nullptr,
                                                     writers[w].ackCount);
            MIGRtpsAppAck_addVirtualWriter(&appAck, &records[w]);
        }
    }
    InMemory(const InMemory &) = delete;
    InMemory &operator=(const InMemory &) = delete;
};

class AppAckGeneratorTest : public GeneratorFixture {};

/*
 * The generator writes APP_ACK and APP_ACK_CONF for random in-memory
 * records, in either byte order: readerId, writerId and the body are those
 * of the wire layout written from the plain form, padding zero.
 */
TEST_F(AppAckGeneratorTest, BothBodiesCarryTheWireLayoutOfTheRecords)
{
    std::mt19937 rng(0x6E5u);
    const MIGRtpsGuid writer = {{0xC0A80001u, 0x1111u, 0x2222u}, 0x102};
    const MIGRtpsGuid reader = {{0xC0A80001u, 0x1111u, 0x2222u}, 0x107};
    for (int round = 0; round < 300; ++round) {
        std::vector<VirtualWriter> writers = randomAppAck(rng, true);
        for (VirtualWriter &w : writers) {
            for (Interval &interval : w.intervals) {
                interval.lengthField = 0; /* a no-response interval says length 0 */
            }
        }
        InMemory memory(writers);
        const bool little = rng() % 2 == 0;
        sender.messages.clear();
        ASSERT_TRUE(begin(little ? MIG_GENERATOR_ENDIAN_LITTLE : MIG_GENERATOR_ENDIAN_BIG));
        ASSERT_TRUE(MIGGenerator_addAppAck(generator, 0, 0x107, &writer, &memory.appAck, worker));
        ASSERT_TRUE(MIGGenerator_addAppAckConf(generator, 0, &reader, 0x102, &memory.appAck, worker));
        ASSERT_TRUE(finish());
        ASSERT_EQ(1u, sender.messages.size());
        const std::string where = "round " + std::to_string(round);
        for (const bool isAppAck : {true, false}) {
            const uint8_t id = isAppAck ? MIG_RTPS_APP_ACK : MIG_RTPS_APP_ACK_CONF;
            const std::vector<unsigned char> &message = sender.messages[0];
            std::vector<unsigned char> got;
            for (size_t at = 20; at + 4 <= message.size();) {
                const uint16_t octets =
                    MIGRtps_read16(message.data() + at + 2, (message[at + 1] & MIG_RTPS_FLAG_E) != 0);
                if (message[at] == id) {
                    got.assign(message.begin() + (long)at, message.begin() + (long)(at + 4 + octets));
                    break;
                }
                at += 4 + octets;
            }
            ASSERT_FALSE(got.empty()) << where;
            std::vector<int32_t> blockEnds;
            const std::vector<unsigned char> body = encode(writers, isAppAck, little, &blockEnds, 0);
            ASSERT_EQ(12 + body.size(), got.size()) << where;
            ASSERT_EQ(little ? MIG_RTPS_FLAG_E : 0, got[1] & MIG_RTPS_FLAG_E) << where;
            ASSERT_EQ(0x107u, MIGRtps_read32(got.data() + 4, QEL_FALSE)) << where;
            ASSERT_EQ(0x102u, MIGRtps_read32(got.data() + 8, QEL_FALSE)) << where;
            ASSERT_EQ(hexOf(body), hexOf(std::vector<unsigned char>(got.begin() + 12, got.end()))) << where;
        }
    }
}

} // namespace app_ack_model_test
