#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GeneratorFixture.h"
#include "mig/MigLog.h"
#include "mig/Rtps.h"
#include "mig/WriterInfo.h"
#include "support/ModuleLogCapture.h"

/*
 * Random writer-info lists, held both as plain vectors and as the linked
 * records a sender builds: the flags and size the list reports, the body
 * written in the wire layout from them and read back through the serialized
 * form, and the highest last available virtual sequence number, all agree
 * with the plain form.
 */
namespace writer_info_list_model_test {

namespace {

const uint8_t kV = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V;
const uint8_t kW = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W;
const uint8_t kN = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N;

const MIGRtpsGuidPrefix kPrefix = {0x01020304u, 0x05060708u, 0x090A0B0Cu};

struct Entry {
    MIGRtpsGuid guid;
    int64_t sn[4]; /* last received virtual, last available virtual, last received RTPS, last available RTPS */
};

struct Writer {
    uint32_t writerId;
    bool hasList; /* false: no entry list at all */
    std::vector<Entry> entries;
};

/* The linked records of a list of writers; the vectors never grow after build. */
struct InMemory {
    std::vector<MIGRtpsWriterInfo> writers;
    std::vector<REDAInlineList> entryLists;
    std::vector<MIGRtpsVirtualWriterInfo> entries;
    REDAInlineList list = {};
    MIGRtpsWriterInfoList infoList;

    explicit InMemory(const std::vector<Writer> &model)
    {
        size_t total = 0;
        for (const Writer &writer : model) {
            total += writer.entries.size();
        }
        writers.assign(model.size(), MIGRtpsWriterInfo());
        entryLists.assign(model.size(), REDAInlineList());
        entries.assign(total, MIGRtpsVirtualWriterInfo());
        MIGRtpsWriterInfoList_initialize(&infoList, &list);
        size_t next = 0;
        for (size_t w = 0; w < model.size(); ++w) {
            MIGRtpsWriterInfo &writer = writers[w];
            memset(&writer, 0, sizeof(writer));
            writer.writerGuid.prefix = kPrefix;
            writer.writerGuid.objectId = model[w].writerId;
            writer.virtualWriterList = model[w].hasList ? &entryLists[w] : nullptr;
            for (const Entry &e : model[w].entries) {
                MIGRtpsVirtualWriterInfo &entry = entries[next++];
                memset(&entry, 0, sizeof(entry));
                entry.virtualGuid = e.guid;
                entry.lastReceivedVirtualSn = MIGRtps_snFromInt64(e.sn[0]);
                entry.lastAvailableVirtualSn = MIGRtps_snFromInt64(e.sn[1]);
                entry.lastReceivedRtpsSn = MIGRtps_snFromInt64(e.sn[2]);
                entry.lastAvailableRtpsSn = MIGRtps_snFromInt64(e.sn[3]);
                REDAInlineList_addNodeToBackEA(&entryLists[w], &entry.node);
            }
            MIGRtpsWriterInfoList_addWriterInfo(&infoList, &writer);
        }
    }
    InMemory(const InMemory &) = delete;
    InMemory &operator=(const InMemory &) = delete;
};

MIGRtpsGuid guidOf(uint32_t objectId)
{
    MIGRtpsGuid guid;
    guid.prefix = kPrefix;
    guid.objectId = objectId;
    return guid;
}

int64_t randomSn(std::mt19937 &rng)
{
    switch (rng() % 4) {
    case 0:
        return (int64_t)(rng() % 1000);
    case 1:
        return (int64_t)0xFFFFFFFFLL + (int64_t)(rng() % 5) - 2;
    case 2:
        return -1 - (int64_t)(rng() % 3);
    default:
        return (int64_t)(((uint64_t)rng() << 32) | rng());
    }
}

/* Virtual GUIDs from a few values, so that lists with one shared GUID are common; zeroGuids adds the all-zero one. */
std::vector<Writer> randomWriters(std::mt19937 &rng, bool zeroGuids)
{
    std::vector<Writer> writers(rng() % 5);
    const unsigned guidChoices = 1 + rng() % 3;
    const bool noEntries = rng() % 4 == 0;
    for (size_t w = 0; w < writers.size(); ++w) {
        writers[w].writerId = 0x100u * (uint32_t)(w + 1) + 0x02u;
        writers[w].hasList = rng() % 6 != 0;
        const size_t count = !writers[w].hasList || noEntries ? 0 : rng() % 4;
        for (size_t i = 0; i < count; ++i) {
            Entry e;
            const unsigned choice = rng() % (guidChoices + (zeroGuids ? 1 : 0));
            e.guid = choice == guidChoices ? MIGRtpsGuid() : guidOf(0x7000u + choice);
            for (int64_t &sn : e.sn) {
                sn = randomSn(rng);
            }
            writers[w].entries.push_back(e);
        }
    }
    return writers;
}

/* Flags and body size from the rules the list follows. */
int32_t modelSizeAndFlags(const std::vector<Writer> &writers, uint8_t *flags)
{
    uint8_t result = (uint8_t)((*flags & ~(kV | kW | kN)) | kN);
    const MIGRtpsGuid *first = nullptr;
    int32_t entries = 0;
    for (const Writer &writer : writers) {
        for (const Entry &e : writer.entries) {
            ++entries;
            result &= (uint8_t)~kN;
            if (MIGRtpsGuid_isZero(&e.guid)) {
                continue;
            }
            if (first == nullptr) {
                first = &e.guid;
            } else if (!MIGRtpsGuid_equals(first, &e.guid)) {
                result |= kV;
            }
        }
    }
    if (writers.size() >= 2) {
        result |= kW;
    }
    *flags = result;
    if (writers.empty()) {
        return 0;
    }
    const bool v = (result & kV) != 0;
    const bool w = (result & kW) != 0;
    const bool n = (result & kN) != 0;
    return (w ? 4 : 0) + (!n && !v ? 16 : 0) + (int32_t)writers.size() * ((w ? 4 : 0) + (!n ? 4 : 0)) +
           entries * (v ? 48 : 32);
}

/* One thing the serialized form hands out, with the offset where its bytes end. */
struct Item {
    bool isWriter;
    size_t writer;
    size_t entry;
    int32_t end;
};

/* The body in the wire layout, and the order and ends of what a full iteration reads. */
std::vector<unsigned char> encode(const std::vector<Writer> &writers, uint8_t flags, std::vector<Item> *items)
{
    const bool little = (flags & MIG_RTPS_FLAG_E) != 0;
    const bool v = (flags & kV) != 0;
    const bool w = (flags & kW) != 0;
    const bool n = (flags & kN) != 0;
    std::vector<unsigned char> body;
    auto put32 = [&](uint32_t value, bool littleEndian) {
        unsigned char bytes[4];
        MIGRtps_write32(bytes, value, littleEndian ? QEL_TRUE : QEL_FALSE);
        body.insert(body.end(), bytes, bytes + 4);
    };
    auto putGuid = [&](const MIGRtpsGuid &guid) {
        unsigned char bytes[16];
        MIGRtps_writeGuid(bytes, &guid);
        body.insert(body.end(), bytes, bytes + 16);
    };
    if (!n && !v) {
        for (const Writer &writer : writers) {
            if (!writer.entries.empty()) {
                putGuid(writer.entries[0].guid);
                break;
            }
        }
    }
    if (w) {
        put32((uint32_t)writers.size(), little);
    }
    for (size_t i = 0; i < writers.size(); ++i) {
        if (w) {
            put32(writers[i].writerId, false);
        }
        if (!n) {
            put32((uint32_t)writers[i].entries.size(), little);
        }
        items->push_back({true, i, 0, (int32_t)body.size()});
        for (size_t j = 0; j < writers[i].entries.size(); ++j) {
            const Entry &e = writers[i].entries[j];
            if (v) {
                putGuid(e.guid);
            }
            for (int64_t sn : e.sn) {
                put32((uint32_t)((uint64_t)sn >> 32), little);
                put32((uint32_t)sn, little);
            }
            items->push_back({false, i, j, (int32_t)body.size()});
        }
    }
    return body;
}

MIGRtpsGuid sharedGuidOf(const std::vector<Writer> &writers)
{
    for (const Writer &writer : writers) {
        if (!writer.entries.empty()) {
            return writer.entries[0].guid;
        }
    }
    return MIGRtpsGuid();
}

void expectWriter(const MIGRtpsWriterInfo *info, const std::vector<Writer> &writers, size_t index, uint8_t flags,
                  const std::string &where)
{
    ASSERT_NE(nullptr, info) << where;
    ASSERT_TRUE(MIGRtpsGuidPrefix_equals(&kPrefix, &info->writerGuid.prefix)) << where;
    /* Without W the body names no writer: the submessage's writer, here the first one, stands. */
    ASSERT_EQ((flags & kW) ? writers[index].writerId : writers[0].writerId, info->writerGuid.objectId) << where;
}

void expectEntry(const MIGRtpsVirtualWriterInfo *entry, const Entry &e, const MIGRtpsGuid &guid,
                 const std::string &where)
{
    ASSERT_NE(nullptr, entry) << where;
    ASSERT_TRUE(MIGRtpsGuid_equals(&guid, &entry->virtualGuid)) << where;
    ASSERT_EQ(e.sn[0], MIGRtps_snToInt64(&entry->lastReceivedVirtualSn)) << where;
    ASSERT_EQ(e.sn[1], MIGRtps_snToInt64(&entry->lastAvailableVirtualSn)) << where;
    ASSERT_EQ(e.sn[2], MIGRtps_snToInt64(&entry->lastReceivedRtpsSn)) << where;
    ASSERT_EQ(e.sn[3], MIGRtps_snToInt64(&entry->lastAvailableRtpsSn)) << where;
}

/* The highest last available virtual sequence number of guid, or unknown. */
REDASequenceNumber modelLastAvailable(const std::vector<Writer> &writers, const MIGRtpsGuid &guid, uint8_t flags)
{
    const MIGRtpsGuid shared = sharedGuidOf(writers);
    bool found = false;
    int64_t best = 0;
    for (const Writer &writer : writers) {
        for (const Entry &e : writer.entries) {
            const MIGRtpsGuid &own = (flags & kV) ? e.guid : shared;
            if (MIGRtpsGuid_equals(&own, &guid) && (!found || e.sn[1] > best)) {
                best = e.sn[1];
                found = true;
            }
        }
    }
    const REDASequenceNumber unknown = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;
    return found ? MIGRtps_snFromInt64(best) : unknown;
}

void expectLastAvailable(MIGRtpsWriterInfoList *list, const std::vector<Writer> &writers, uint8_t flags,
                         std::mt19937 &rng, const std::string &where)
{
    const MIGRtpsGuid guid = guidOf(0x7000u + rng() % 4);
    REDASequenceNumber found = {0, 0};
    ASSERT_EQ(!writers.empty(), (bool)MIGRtpsWriterInfoList_getLastAvailableVirtualSn(list, &found, &guid)) << where;
    const REDASequenceNumber expected = modelLastAvailable(writers, guid, flags);
    ASSERT_EQ(expected.high, found.high) << where;
    ASSERT_EQ(expected.low, found.low) << where;
}

} // namespace

/*
 * Flags and size of random lists (zero virtual GUIDs included, which take no
 * part in telling V), and the in-memory iteration, against the plain form.
 */
TEST(WriterInfoListModel, InMemorySizesFlagsAndIterationMatchThePlainForm)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet; /* a walk ended by removal logs */
    std::mt19937 rng(0x1157u);
    for (int round = 0; round < 1500; ++round) {
        quiet.clear();
        const std::vector<Writer> writers = randomWriters(rng, true);
        InMemory memory(writers);
        const std::string where = "round " + std::to_string(round);
        uint8_t flags = (uint8_t)(rng() & 0xFF);
        uint8_t expectedFlags = flags;
        const int32_t expectedSize = modelSizeAndFlags(writers, &expectedFlags);
        ASSERT_EQ(expectedSize, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&memory.infoList, &flags)) << where;
        ASSERT_EQ(expectedFlags, flags) << where;
        ASSERT_EQ((int32_t)writers.size(), MIGRtpsWriterInfoList_getWriterInfoListSize(&memory.infoList)) << where;
        size_t w = 0;
        for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&memory.infoList); info != nullptr;
             info = MIGRtpsWriterInfoList_getNextWriterInfo(&memory.infoList), ++w) {
            ASSERT_LT(w, writers.size()) << where;
            ASSERT_EQ(&memory.writers[w], info) << where;
            ASSERT_EQ((int32_t)writers[w].entries.size(), MIGRtpsWriterInfo_getVirtualWriterInfoListSize(info))
                << where;
            size_t e = 0;
            for (MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info); entry != nullptr;
                 entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(info), ++e) {
                ASSERT_LT(e, writers[w].entries.size()) << where;
                expectEntry(entry, writers[w].entries[e], writers[w].entries[e].guid, where);
            }
            ASSERT_EQ(writers[w].entries.size(), e) << where;
            if (rng() % 3 == 0) {
                expectLastAvailable(&memory.infoList, writers, kV, rng, where);
                ASSERT_EQ(info, memory.infoList.currentWriter) << where;
            }
        }
        ASSERT_EQ(writers.size(), w) << where;
        if (writers.empty()) {
            continue;
        }
        /* Adding a writer already on the list changes nothing; removing all empties it and ends any walk. */
        ASSERT_TRUE(MIGRtpsWriterInfoList_addWriterInfo(&memory.infoList, &memory.writers[rng() % writers.size()]))
            << where;
        ASSERT_EQ((int32_t)writers.size(), MIGRtpsWriterInfoList_getWriterInfoListSize(&memory.infoList)) << where;
        ASSERT_EQ(&memory.writers[0], MIGRtpsWriterInfoList_getFirstWriterInfo(&memory.infoList)) << where;
        ASSERT_TRUE(MIGRtpsWriterInfoList_removeAllWriterInfo(&memory.infoList)) << where;
        ASSERT_EQ(0, MIGRtpsWriterInfoList_getWriterInfoListSize(&memory.infoList)) << where;
        ASSERT_EQ(nullptr, MIGRtpsWriterInfoList_getNextWriterInfo(&memory.infoList)) << where;
        ASSERT_EQ(nullptr, MIGRtpsWriterInfoList_getFirstWriterInfo(&memory.infoList)) << where;
        for (const MIGRtpsWriterInfo &writer : memory.writers) {
            ASSERT_EQ(nullptr, writer.node.list) << where;
        }
    }
}

/*
 * Bodies written from random lists (non-zero virtual GUIDs) in either byte
 * order, into heap buffers of exactly their size, and read back with random
 * partial walks: a writer's unread entries are skipped, entries come back with
 * their own or the shared GUID, and asking for the last available virtual
 * sequence number midway leaves the walk where it was.
 */
TEST(WriterInfoListModel, SerializedBodiesReadBackAsWritten)
{
    std::mt19937 rng(0xB0D1u);
    for (int round = 0; round < 1500; ++round) {
        const std::vector<Writer> writers = randomWriters(rng, false);
        if (writers.empty()) {
            continue;
        }
        InMemory memory(writers);
        uint8_t flags = rng() % 2 == 0 ? MIG_RTPS_FLAG_E : 0;
        const int32_t size = MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&memory.infoList, &flags);
        std::vector<Item> items;
        const std::vector<unsigned char> bytes = encode(writers, flags, &items);
        const std::string where = "round " + std::to_string(round) + " flags " + std::to_string(flags);
        ASSERT_EQ(size, (int32_t)bytes.size()) << where;
        std::unique_ptr<unsigned char[]> body(new unsigned char[bytes.size()]);
        memcpy(body.get(), bytes.data(), bytes.size());
        const MIGRtpsGuid defaultWriter = memory.writers[0].writerGuid;
        const MIGRtpsGuid shared = sharedGuidOf(writers);
        MIGRtpsWriterInfoList list;
        MIGRtpsWriterInfoList_initializeSerialized(&list, body.get(), size, flags, &defaultWriter);
        for (int pass = 0; pass < 2; ++pass) {
            size_t w = 0;
            for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list); info != nullptr;
                 info = MIGRtpsWriterInfoList_getNextWriterInfo(&list), ++w) {
                ASSERT_LT(w, writers.size()) << where;
                expectWriter(info, writers, w, flags, where);
                const size_t count = (flags & kN) ? 0 : writers[w].entries.size();
                const size_t read = rng() % 2 == 0 ? count : rng() % (count + 1);
                MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info);
                for (size_t e = 0; e < read; ++e) {
                    expectEntry(entry, writers[w].entries[e], (flags & kV) ? writers[w].entries[e].guid : shared,
                                where + " writer " + std::to_string(w) + " entry " + std::to_string(e));
                    if (rng() % 5 == 0) {
                        expectLastAvailable(&list, writers, flags, rng, where);
                    }
                    entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(info);
                }
                if (read == count) {
                    ASSERT_EQ(nullptr, entry) << where;
                }
            }
            ASSERT_EQ(writers.size(), w) << where;
        }
        expectLastAvailable(&list, writers, flags, rng, where);
        /* The operations of the in-memory form refuse a received list and leave it readable. */
        ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet;
        uint8_t sizeFlags = 0;
        ASSERT_EQ(-1, MIGRtpsWriterInfoList_getWriterInfoListSize(&list)) << where;
        ASSERT_EQ(-1, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&list, &sizeFlags)) << where;
        ASSERT_FALSE(MIGRtpsWriterInfoList_addWriterInfo(&list, &memory.writers[0])) << where;
        ASSERT_FALSE(MIGRtpsWriterInfoList_removeAllWriterInfo(&list)) << where;
        MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list);
        expectWriter(info, writers, 0, flags, where);
        ASSERT_EQ(-1, MIGRtpsWriterInfo_getVirtualWriterInfoListSize(info)) << where;
    }
}

/*
 * The same bodies cut short at a random length, in heap buffers of exactly
 * that length: a full walk hands out, in order, exactly the writers and
 * entries whose bytes lie inside the cut, then nothing.
 */
TEST(WriterInfoListModel, TruncatedBodiesEndTheWalkAtTheCut)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet; /* every cut logs where it was met */
    std::mt19937 rng(0xC07u);
    for (int round = 0; round < 1500; ++round) {
        quiet.clear();
        const std::vector<Writer> writers = randomWriters(rng, false);
        if (writers.empty()) {
            continue;
        }
        InMemory memory(writers);
        uint8_t flags = rng() % 2 == 0 ? MIG_RTPS_FLAG_E : 0;
        const int32_t size = MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&memory.infoList, &flags);
        if (size == 0) {
            continue;
        }
        std::vector<Item> items;
        const std::vector<unsigned char> bytes = encode(writers, flags, &items);
        const int32_t cut = (int32_t)(rng() % (uint32_t)size);
        std::unique_ptr<unsigned char[]> body(new unsigned char[(size_t)cut]);
        memcpy(body.get(), bytes.data(), (size_t)cut);
        const MIGRtpsGuid defaultWriter = memory.writers[0].writerGuid;
        MIGRtpsWriterInfoList list;
        MIGRtpsWriterInfoList_initializeSerialized(&list, body.get(), cut, flags, &defaultWriter);
        const std::string where = "round " + std::to_string(round) + " cut " + std::to_string(cut);
        std::vector<Item> seen;
        for (MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list); info != nullptr;
             info = MIGRtpsWriterInfoList_getNextWriterInfo(&list)) {
            ASSERT_LE(seen.size(), items.size()) << where;
            seen.push_back({true, 0, 0, 0});
            for (MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info); entry != nullptr;
                 entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(info)) {
                ASSERT_LE(seen.size(), items.size()) << where;
                seen.push_back({false, 0, 0, 0});
            }
        }
        size_t expected = 0;
        while (expected < items.size() && items[expected].end <= cut) {
            ++expected;
        }
        ASSERT_EQ(expected, seen.size()) << where;
        for (size_t i = 0; i < seen.size(); ++i) {
            ASSERT_EQ(items[i].isWriter, seen[i].isWriter) << where << " item " << i;
        }
    }
}

/* The submessage of the given id in a message (after its 20-byte header), or an empty vector. */
std::vector<unsigned char> submessageOf(const std::vector<unsigned char> &message, uint8_t id)
{
    size_t at = 20;
    while (at + 4 <= message.size()) {
        const uint16_t octets = MIGRtps_read16(message.data() + at + 2, (message[at + 1] & MIG_RTPS_FLAG_E) != 0);
        const size_t end = octets == 0 ? message.size() : at + 4 + octets;
        if (message[at] == id) {
            return std::vector<unsigned char>(message.begin() + (long)at, message.begin() + (long)end);
        }
        at = end;
    }
    return std::vector<unsigned char>();
}

class WriterInfoListGeneratorTest : public GeneratorFixture {};

/*
 * The generator writes HEARTBEAT_VIRTUAL for random lists, empty ones
 * included, in either byte order: its flags, length and body are those of
 * the wire layout written from the plain form.
 */
TEST_F(WriterInfoListGeneratorTest, HeartbeatVirtualCarriesTheWireLayoutOfTheList)
{
    std::mt19937 rng(0x6E4u);
    const MIGRtpsGuid reader = {{0xC0A80001u, 0x1111u, 0x2222u}, 0x107};
    for (int round = 0; round < 300; ++round) {
        const std::vector<Writer> writers = randomWriters(rng, false);
        InMemory memory(writers);
        const bool little = rng() % 2 == 0;
        const uint32_t count = (uint32_t)rng();
        const uint8_t callerFlags = (uint8_t)(rng() & 0xF0);
        sender.messages.clear();
        ASSERT_TRUE(begin(little ? MIG_GENERATOR_ENDIAN_LITTLE : MIG_GENERATOR_ENDIAN_BIG));
        ASSERT_TRUE(
            MIGGenerator_addHeartbeatVirtual(generator, callerFlags, &reader, 0x102, &memory.infoList, count, worker));
        ASSERT_TRUE(finish());
        ASSERT_EQ(1u, sender.messages.size());
        const std::vector<unsigned char> got = submessageOf(sender.messages[0], MIG_RTPS_HEARTBEAT_VIRTUAL);
        const std::string where = "round " + std::to_string(round);
        ASSERT_FALSE(got.empty()) << where;
        uint8_t flags = (uint8_t)(callerFlags | (little ? MIG_RTPS_FLAG_E : 0));
        modelSizeAndFlags(writers, &flags);
        std::vector<Item> items;
        const std::vector<unsigned char> body = encode(writers, flags, &items);
        ASSERT_EQ(flags, got[1]) << where;
        ASSERT_EQ(16 + body.size(), got.size()) << where;
        ASSERT_EQ(12 + body.size(), MIGRtps_read16(got.data() + 2, little ? QEL_TRUE : QEL_FALSE)) << where;
        ASSERT_EQ(0x107u, MIGRtps_read32(got.data() + 4, QEL_FALSE)) << where;
        ASSERT_EQ(0x102u, MIGRtps_read32(got.data() + 8, QEL_FALSE)) << where;
        ASSERT_EQ(hexOf(body), hexOf(std::vector<unsigned char>(got.begin() + 12, got.end() - 4))) << where;
        ASSERT_EQ(count, MIGRtps_read32(got.data() + got.size() - 4, little ? QEL_TRUE : QEL_FALSE)) << where;
    }
}

} // namespace writer_info_list_model_test
