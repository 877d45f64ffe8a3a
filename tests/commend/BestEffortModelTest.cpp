#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BeWriterServiceFixture.h"
#include "commend/AnonReaderService.h"
#include "commend/AnonWriterService.h"
#include "commend/BeReaderService.h"
#include "commend/FragmentedSampleTable.h"
#include "mig/Interpreter.h"
#include "netio/Receiver.h"
#include "reda/Cursor.h"

/*
 * Seeded random runs of up to three best-effort (or stateless) writers of one
 * participant and three best-effort (or stateless) readers of another, over a
 * channel of the test that drops, duplicates and reorders messages. Readers
 * share unicast locators and listen at multicast ones; matches end and begin
 * again on either side, locators change, writers go and new ones come,
 * samples are small or fragmented, writer-side filters reject some, sequence
 * numbers pass 2^32, and readers' fragment tables hold one or two samples.
 *
 * Writer side, after every write and step: the writer's groups, their
 * reference counts and listed readers are those of a model of who listens
 * where; the sample reached every destination of the model exactly once (each
 * fragment once), no other; and no GAP tells a reader that a sample it was
 * sent, and did not reject, is irrelevant to it.
 * Reader side, for every message the channel hands over: the model reads the
 * message's submessages and tells what each reader must report of each
 * writer: a best-effort reader takes samples in order, once, with their
 * bytes, and reports lost the numbers it skipped (those a GAP called
 * irrelevant not counted); a stateless one takes every complete sample as it
 * comes, repeats included; pending fragmented samples stay within the table's
 * room. At the end, with the channel clean, every reader matched on both
 * sides takes every writer's last sample.
 */

namespace best_effort_model_test {

namespace {

struct ModelCase {
    const char *name;
    int dropPercent;
    int duplicatePercent;
    bool reorder;
    int32_t fragmentTableDepth;
    bool multicast;
    bool filters;           /* readers have writer-side filters that reject at random */
    bool filteredGaps;      /* writers tell readers what they filtered or skipped */
    bool stateless;         /* the readers are stateless: every complete sample at once, repeats included */
    bool statelessWriters;  /* the writers are stateless: every sample to each locator of every reader */
    int32_t maxGather = 16; /* destinations one message goes to */
    int64_t snBase = 0;     /* the writers' first sample follows it */
};

const ModelCase kCases[] = {
    {"Clean", 0, 0, false, 2, true, false, false, false, false},
    {"Lossy", 20, 10, true, 2, true, false, false, false, false},
    {"LossyNarrowGatherPastFourBillion", 20, 10, true, 2, true, false, false, false, false, 2, 0xFFFFFFF0ll},
    {"LossyDepthOne", 15, 10, true, 1, true, false, false, false, false},
    {"ReorderOnly", 0, 0, true, 2, false, false, false, false, false},
    {"FilteredGaps", 10, 5, true, 2, true, true, true, false, false},
    {"FilteredGapsPastFourBillion", 10, 5, true, 1, true, true, true, false, false, 3, 0x1FFFFFFFAll},
    {"FilteredNoGaps", 5, 5, true, 1, false, true, false, false, false},
    {"StatelessReadersLossy", 20, 15, true, 2, true, false, false, true, false},
    {"StatelessReadersDepthOne", 10, 20, true, 1, false, false, false, true, false},
    {"StatelessWritersLossy", 20, 10, true, 2, true, false, false, false, true},
    {"StatelessBothSides", 10, 10, true, 1, true, false, false, true, true},
    {"StatelessBothSidesPastFourBillion", 10, 10, true, 2, true, false, false, true, true, 16, 0xFFFFFFFDll},
};

struct ModelParam {
    ModelCase config;
    uint32_t seed;
};

void PrintTo(const ModelParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

std::string paramName(const ::testing::TestParamInfo<ModelParam> &info)
{
    return std::string(info.param.config.name) + "_" + std::to_string(info.param.seed);
}

std::vector<ModelParam> params()
{
    std::vector<ModelParam> out;
    for (const ModelCase &c : kCases) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            out.push_back({c, seed});
        }
    }
    return out;
}

constexpr int kReaders = 3;
constexpr int32_t kMessageSize = 1400;
constexpr int32_t kFragmentSize = 400; /* samples above it go in fragments, a few to a 1400-octet message */
constexpr int kWriterSlots = 3;
const uint32_t kUnicastPorts[] = {7410, 7411, 7412};
const uint32_t kMulticastPorts[] = {7400, 7401};
const MIGRtpsGuidPrefix kReaderPrefix = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
const MIGRtpsGuidPrefix kWriterPrefix = {0x01020304u, 0x05060708u, 0x090A0B0Cu};

/* What a reader's listener was told, with the reader and writer its record names. */
struct Event {
    char kind; /* 'n' new sample, 'l' lost, 'c' committed */
    int64_t sn;
    uint32_t count;
    std::vector<char> bytes;
    bool operator==(const Event &o) const { return kind == o.kind && sn == o.sn && count == o.count; }
};

std::string text(const Event &e)
{
    return std::string(1, e.kind) + std::to_string(e.sn) + (e.kind == 'l' ? "x" + std::to_string(e.count) : "");
}

std::string text(const std::vector<Event> &events)
{
    std::string out;
    for (const Event &e : events) {
        out += text(e) + " ";
    }
    return out;
}

/* Filled by the listeners: events per {reader slot, writer object id}. */
std::map<std::pair<int, uint32_t>, std::vector<Event>> *g_events = nullptr;

std::pair<int, uint32_t> pairOf(const void *remoteWriterRO)
{
    const unsigned char *key = (const unsigned char *)remoteWriterRO;
    uint32_t writerId;
    memcpy(&writerId, key + 4, 4);
    return {key[0], writerId};
}

/* One submessage of a received message, as the reader side sees it. */
struct Wire {
    uint8_t id;
    uint32_t readerId;
    uint32_t writerId;
    int64_t sn;
    /* DATA: the payload; DATA_FRAG: its fragments */
    std::vector<char> data;
    uint32_t firstFragment = 0;
    uint32_t fragmentCount = 0;
    uint32_t fragmentSize = 0;
    uint32_t sampleSize = 0;
    /* GAP */
    int64_t gapLead = 0;
    uint32_t gapBits = 0;
    std::vector<uint32_t> gapWords;
};

uint32_t rd32(const unsigned char *p, bool little)
{
    return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24))
                  : (((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

uint16_t rd16(const unsigned char *p, bool little)
{
    return (uint16_t)(little ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]));
}

int64_t rdSn(const unsigned char *p, bool little)
{
    return (int64_t)(((uint64_t)rd32(p, little) << 32) | rd32(p + 4, little));
}

/* The writer-to-reader submessages of a message, in order. */
std::vector<Wire> wireOf(const std::vector<unsigned char> &message)
{
    std::vector<Wire> out;
    for (const Submessage &s : submessagesOf(message)) {
        const bool le = (s.flags & 1) != 0;
        const unsigned char *b = s.body.data();
        Wire w;
        w.id = s.id;
        if (s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG) {
            const uint16_t toInlineQos = rd16(b + 2, le);
            w.readerId = rd32(b + 4, false);
            w.writerId = rd32(b + 8, false);
            w.sn = rdSn(b + 12, le);
            size_t at = 4 + toInlineQos;
            if (s.id == MIG_RTPS_DATA_FRAG) {
                w.firstFragment = rd32(b + 20, le);
                w.fragmentCount = rd16(b + 24, le);
                w.fragmentSize = rd16(b + 26, le);
                w.sampleSize = rd32(b + 28, le);
            }
            if ((s.flags & MIG_RTPS_DATA_FLAG_Q) != 0) {
                /* Parameters until the sentinel. */
                while (at + 4 <= s.body.size()) {
                    const uint16_t pid = rd16(b + at, le);
                    const uint16_t length = rd16(b + at + 2, le);
                    at += 4 + length;
                    if (pid == 1) {
                        break;
                    }
                }
            }
            w.data.assign(s.body.begin() + (long)at, s.body.end());
        } else if (s.id == MIG_RTPS_GAP) {
            w.readerId = rd32(b, false);
            w.writerId = rd32(b + 4, false);
            w.sn = rdSn(b + 8, le);
            w.gapLead = rdSn(b + 16, le);
            w.gapBits = rd32(b + 24, le);
            for (uint32_t i = 0; i < (w.gapBits + 31) / 32; ++i) {
                w.gapWords.push_back(rd32(b + 28 + 4 * i, le));
            }
        } else {
            continue;
        }
        out.push_back(w);
    }
    return out;
}

/* The bytes of writer `writerId`'s sample sn: no two samples alike. */
std::vector<char> payloadOf(uint32_t writerId, int64_t sn, int32_t size)
{
    std::vector<char> bytes((size_t)size);
    uint32_t x = writerId * 2654435761u ^ (uint32_t)sn * 40503u;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    return bytes;
}

class BestEffortModelTest : public BeWriterFixture, public ::testing::WithParamInterface<ModelParam> {
protected:
    /* A pending fragmented sample of the model's reader. */
    struct Pending {
        uint32_t sampleSize = 0;
        uint32_t fragmentSize = 0;
        std::set<uint32_t> fragments;
        std::vector<char> bytes;
        uint64_t arrival = 0; /* when its entry was made */
    };
    /* What a reader knows of one writer while the reader side matches it. */
    struct ReaderPair {
        bool matched = false;
        int64_t last = 0; /* highest sequence number taken, lost or irrelevant */
        int64_t lastDelivered = 0;
        std::map<int64_t, Pending> pending;
        std::vector<Event> expected;
    };
    struct Writer {
        uint32_t id = 0;
        bool alive = false;
        REDAWeakReference ref = REDA_WEAK_REFERENCE_INITIALIZER;
        int64_t lastSn = 0;
        std::map<int64_t, std::vector<char>> written;
        std::set<int> matchedReaders;                              /* writer side */
        std::map<int, std::set<std::pair<uint32_t, bool>>> served; /* reader -> the destinations serving it */
        std::map<int, std::set<int64_t>> sentTo; /* reader -> what went to it for it since it matched */
        /* {port, multicast} -> readers listed individually */
        std::map<std::pair<uint32_t, bool>, std::vector<int>> listed;
    };
    struct Reader {
        uint32_t id = 0;
        std::vector<uint32_t> unicast;
        int32_t multicast = -1; /* a port, or none */
    };

    void SetUp() override
    {
        const ModelCase &c = GetParam().config;
        transport.property.message_size_max = kMessageSize;
        BeWriterFixture::SetUp();
        g_events = &events;
        interpreter = MIGInterperter_new(database, tableArea, kReaderPrefix.hostId, kReaderPrefix.appId,
                                         kReaderPrefix.instanceId, nullptr, nullptr, &clock.parent, worker);
        ASSERT_NE(nullptr, interpreter);
        makeReaderFacade(&readerFacade, interpreter);
        readerService = c.stateless ? COMMENDAnonReaderService_new(database, &readerFacade, nullptr, tableArea, worker)
                                    : COMMENDBeReaderService_new(database, &readerFacade, nullptr, tableArea, worker);
        ASSERT_NE(nullptr, readerService);
        memset(&readerListener, 0, sizeof(readerListener));
        readerListener.onNewData = [](COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample,
                                      int32_t, const QELNtpTime *, const void *ro, REDAWorker *) {
            Event e = {'n', REDASequenceNumber_toInt64(&sample->writerSn), 0,
                       std::vector<char>(sample->data.pointer, sample->data.pointer + sample->data.length)};
            (*g_events)[pairOf(ro)].push_back(e);
            return QEL_TRUE;
        };
        readerListener.onLostData = [](COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t,
                                       const QELNtpTime *, uint32_t count, const void *ro, REDAWorker *) {
            (*g_events)[pairOf(ro)].push_back({'l', REDASequenceNumber_toInt64(below), count, {}});
        };
        readerListener.onCommitData = [](COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t,
                                         const QELNtpTime *, const void *ro, REDAWorker *) {
            (*g_events)[pairOf(ro)].push_back({'c', REDASequenceNumber_toInt64(below), 0, {}});
        };
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, -1, c.fragmentTableDepth, 64, 262144, -1, 0};
        memcpy(property.fragmentPoolSettings, pool, sizeof(pool));
        for (int r = 0; r < kReaders; ++r) {
            readers[r].id = ((uint32_t)(r + 1) << 8) | 0x07;
            ASSERT_TRUE(readerService->base.createReader(&readerService->base, nullptr, readers[r].id, nullptr,
                                                         &readerListener, nullptr, nullptr, &property, recordArea,
                                                         worker));
            readers[r].unicast = {kUnicastPorts[r]};
        }

        writerProperty.base.fragmentationEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeMax = kFragmentSize;
        writerProperty.filteredGaps = c.filteredGaps ? QEL_TRUE : QEL_FALSE;
        makeService(c.maxGather);
        if (c.statelessWriters) {
            /* Its readers' interpreter listeners (for ACKNACKs, none come) share the reader side's interpreter. */
            facade.interpreter = interpreter;
            const COMMENDAnonWriterServiceProperty tables = {COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                             COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                             COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT, 0};
            anonService = COMMENDAnonWriterService_new(database, &facade, &tables, tableArea, worker);
            ASSERT_NE(nullptr, anonService);
            COMMENDAnonWriterProperty_setDefault(&anonProperty);
            anonProperty.base.fragmentationEnabled = QEL_TRUE;
            anonProperty.base.userFragmentSizeEnabled = QEL_TRUE;
            anonProperty.base.userFragmentSizeMax = kFragmentSize;
        }
    }

    void TearDown() override
    {
        if (anonService != nullptr) {
            anonService->base.shutdown(&anonService->base, worker);
            anonService->base.deleteService(&anonService->base, worker);
        }
        if (readerService != nullptr) {
            readerService->base.shutdown(&readerService->base, worker);
            readerService->base.deleteService(&readerService->base, worker);
        }
        if (interpreter != nullptr) {
            MIGInterpreter_shutdown(interpreter, worker);
            QELBool empty = QEL_FALSE;
            REDADatabase_cleanup(database, &empty, worker);
            MIGInterpreter_delete(interpreter, worker);
        }
        BeWriterFixture::TearDown();
        g_events = nullptr;
    }

    /* ------------------------------------------------------------ driving */

    std::string trail()
    {
        std::ostringstream out;
        out << "seed " << GetParam().seed << " case " << GetParam().config.name << " step " << step << "\n";
        const size_t from = history.size() > 60 ? history.size() - 60 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            out << "  " << history[i] << "\n";
        }
        return out.str();
    }

    bool createWriter(int slot)
    {
        Writer w;
        w.id = ((uint32_t)(nextWriter++) << 8) | 0x02;
        w.alive = true;
        w.lastSn = GetParam().config.snBase;
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, w.id}};
        const void *property = anonService != nullptr ? (const void *)&anonProperty : &writerProperty;
        if (!writerService()->createWriter(writerService(), &w.ref, w.id, &sampleListener, nullptr, &statusListener,
                                           &key, property, nullptr, nullptr, nullptr, nullptr, nullptr, recordArea,
                                           worker)) {
            return false;
        }
        writers[slot] = w;
        history.push_back("create writer " + std::to_string(w.id));
        return true;
    }

    std::vector<QELNetioLocator> unicastOf(const Reader &r)
    {
        std::vector<QELNetioLocator> out;
        for (uint32_t port : r.unicast) {
            out.push_back(locator(port));
        }
        return out;
    }

    bool assertAtWriter(int slot, int r)
    {
        Writer &w = writers[slot];
        const std::vector<QELNetioLocator> unicast = unicastOf(readers[r]);
        const QELNetioLocator group = multicastLocator(readers[r].multicast > 0 ? (uint32_t)readers[r].multicast : 0);
        COMMENDBeWriterServiceRemoteReaderProperty p = readerProperty(unicast.data(), (int32_t)unicast.size());
        if (readers[r].multicast > 0) {
            p.multicastLocators = &group;
            p.multicastLocatorCount = 1;
        }
        p.filterIndex = GetParam().config.filters ? r : COMMEND_FILTER_INDEX_NONE;
        const uint32_t g[4] = {kReaderPrefix.hostId, kReaderPrefix.appId, kReaderPrefix.instanceId, readers[r].id};
        /* A stateless writer knows the reader by all its locators alike. */
        QELNetioLocatorInlineList list;
        QELNetioLocatorInlineListNode nodes[4];
        memset(&list, 0, sizeof(list));
        memset(nodes, 0, sizeof(nodes));
        REDAInlineList_init(&list.list);
        for (size_t i = 0; i < unicast.size(); ++i) {
            nodes[i].locator = unicast[i];
            REDAInlineList_addNodeToBackEA(&list.list, &nodes[i].node);
        }
        if (readers[r].multicast > 0) {
            nodes[3].locator = group;
            REDAInlineList_addNodeToBackEA(&list.list, &nodes[3].node);
        }
        const void *property = anonService != nullptr ? (const void *)&list : &p;
        if (!writerService()->assertRemoteReader(writerService(), nullptr, nullptr, &w.ref, nullptr, g, nullptr,
                                                 QEL_FALSE, nullptr, property, worker)) {
            return false;
        }
        /* A reader is listed individually in each group it newly joins (the first four of a group only). */
        w.matchedReaders.insert(r);
        std::set<std::pair<uint32_t, bool>> &before = w.served[r];
        std::set<std::pair<uint32_t, bool>> now;
        for (auto &entry : w.listed) {
            std::vector<int> &list = entry.second;
            if (std::find(list.begin(), list.end(), r) != list.end() && !servesAt(r, entry.first)) {
                list.erase(std::find(list.begin(), list.end(), r));
            }
        }
        if (readers[r].multicast > 0) {
            now.insert({(uint32_t)readers[r].multicast, true});
        } else {
            for (uint32_t port : readers[r].unicast) {
                now.insert({port, false});
                std::vector<int> &list = w.listed[{port, false}];
                if (before.count({port, false}) == 0 && list.size() < COMMEND_BE_GROUP_READER_SLOTS) {
                    list.push_back(r);
                }
            }
        }
        before = now;
        pruneListed(w);
        return true;
    }

    bool servesAt(int r, const std::pair<uint32_t, bool> &destination)
    {
        const Reader &reader = readers[r];
        if (reader.multicast > 0) {
            return destination.second && (int32_t)destination.first == reader.multicast;
        }
        return !destination.second &&
               std::find(reader.unicast.begin(), reader.unicast.end(), destination.first) != reader.unicast.end();
    }

    /* The model's groups of a writer: destination -> reference count. */
    std::map<std::pair<uint32_t, bool>, int32_t> modelGroups(const Writer &w)
    {
        std::map<std::pair<uint32_t, bool>, int32_t> out;
        for (int r : w.matchedReaders) {
            if (readers[r].multicast > 0) {
                out[{(uint32_t)readers[r].multicast, true}] -= 1;
            } else {
                for (uint32_t port : readers[r].unicast) {
                    out[{port, false}] += 1;
                }
            }
        }
        return out;
    }

    void pruneListed(Writer &w)
    {
        const auto groups = modelGroups(w);
        for (auto it = w.listed.begin(); it != w.listed.end();) {
            it = groups.count(it->first) == 0 ? w.listed.erase(it) : std::next(it);
        }
    }

    /* The real groups of a writer: destination -> {reference count, listed readers}. */
    std::map<std::pair<uint32_t, bool>, COMMENDBeGroupRW> realGroups(const Writer &w)
    {
        std::map<std::pair<uint32_t, bool>, COMMENDBeGroupRW> out;
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->groupCursor[1], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(cursor);
            if (key->writerObjectId != w.id || COMMENDBeWriterService_isNullReferenceForTest(&key->destination)) {
                continue;
            }
            QELNetioLocator at;
            EXPECT_TRUE(QELNetioSender_getLocatorFromWR(sender, &at, &key->destination, worker));
            COMMENDBeGroupRW copy;
            memset(&copy, 0, sizeof(copy));
            REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE);
            out[{at.port, key->multicast != 0}] = copy;
        }
        REDACursor_finish(cursor);
        return out;
    }

    void checkGroups()
    {
        if (anonService != nullptr) {
            return; /* a stateless writer keeps no groups: each write shows where it goes */
        }
        for (Writer &w : writers) {
            if (!w.alive) {
                continue;
            }
            const auto model = modelGroups(w);
            const auto real = realGroups(w);
            std::ostringstream m, r;
            for (const auto &g : model) {
                m << g.first.first << (g.first.second ? "m" : "u") << ":" << g.second << " ";
            }
            for (const auto &g : real) {
                r << g.first.first << (g.first.second ? "m" : "u") << ":" << g.second.referenceCount << " ";
            }
            ASSERT_EQ(m.str(), r.str()) << "groups of writer " << w.id << "\n" << trail();
            for (const auto &g : real) {
                auto listed = w.listed.find(g.first);
                const size_t count = listed == w.listed.end() ? 0 : listed->second.size();
                ASSERT_EQ((int32_t)count, g.second.readerSlotCount)
                    << "listed readers of writer " << w.id << " at " << g.first.first << "\n"
                    << trail();
            }
            int32_t count = 0;
            ASSERT_TRUE(COMMENDBeWriterService_getMatchedDestinations(&service->base, &count, nullptr, &w.ref, worker));
            ASSERT_EQ((int32_t)model.size(), count) << trail();
        }
    }

    /* Writes the writer's next sample; checks that it went to each destination of the model once. */
    void writeSample(int slot, int32_t size, bool filtered, uint32_t rejected)
    {
        Writer &w = writers[slot];
        const int64_t sn = ++w.lastSn;
        w.written[sn] = payloadOf(w.id, sn, size);
        std::vector<char> &bytes = w.written[sn];
        MIGGeneratorSample s;
        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
        REDABuffer data = {size, bytes.data()};
        const QELNtpTime timestamp = {(int32_t)sn, 0};
        MIGGeneratorSample_set(&s, &number, &number, nullptr, 0, nullptr, &timestamp, nullptr,
                               MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, &data, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        COMMENDBeWriterFilterResult filter;
        memset(&filter, 0, sizeof(filter));
        filter.rejectedMask = rejected;
        history.push_back("write " + std::to_string(w.id) + " sn " + std::to_string(sn) + " size " +
                          std::to_string(size) + (filtered ? " rejected " + std::to_string(rejected) : ""));
        const size_t before = transport.sends.size();
        ASSERT_TRUE(writerService()->write(writerService(), nullptr, &w.ref, nullptr, nullptr, &s, 0, nullptr,
                                           filtered ? &filter : nullptr, worker))
            << trail();

        /* Where it must go: every destination of the model, less the groups whose listed readers all reject. */
        std::set<uint32_t> expected;
        if (anonService != nullptr) {
            for (int r : w.matchedReaders) {
                expected.insert(readers[r].unicast.begin(), readers[r].unicast.end());
                if (readers[r].multicast > 0) {
                    expected.insert((uint32_t)readers[r].multicast);
                }
            }
        }
        for (const auto &g : modelGroups(w)) {
            if (anonService != nullptr) {
                break;
            }
            if (filtered && !g.first.second) {
                const std::vector<int> &list = w.listed[g.first];
                bool allReject = !list.empty() && g.second <= (int32_t)list.size();
                for (int r : list) {
                    allReject = allReject && (rejected & (1u << r)) != 0;
                }
                if (allReject) {
                    continue;
                }
            }
            expected.insert(g.first.first);
            /* What a reader's filter rejects is irrelevant to it, wherever the sample goes. */
            for (int r : w.matchedReaders) {
                if (servesAt(r, g.first) && !(filtered && (rejected & (1u << r)) != 0)) {
                    w.sentTo[r].insert(sn);
                }
            }
        }
        /* The stateless writer fragments only what does not fit its messages. */
        const bool fragmented =
            anonService != nullptr ? size + COMMEND_RTPS_OVERHEAD_DEFAULT > kMessageSize : size > kFragmentSize;
        const uint32_t fragments = (uint32_t)((size + kFragmentSize - 1) / kFragmentSize);
        std::map<uint32_t, std::multiset<uint32_t>> reached; /* port -> fragments, or {0} for a DATA */
        for (size_t i = before; i < transport.sends.size(); ++i) {
            for (const Wire &x : wireOf(transport.sends[i].bytes)) {
                for (int r = 0; r < kReaders && x.id == MIG_RTPS_GAP; ++r) {
                    /* A GAP to a reader never calls irrelevant what the writer sent it. */
                    /* Addressed to it, or to every reader of the multicast group it listens at. */
                    auto sent = w.sentTo.find(r);
                    const bool toIt = x.readerId == readers[r].id ||
                                      (x.readerId == 0 && servesAt(r, {transport.sends[i].port, true}));
                    if (!toIt || sent == w.sentTo.end()) {
                        continue;
                    }
                    auto first = sent->second.lower_bound(x.sn);
                    ASSERT_TRUE(first == sent->second.end() || *first >= x.gapLead)
                        << "GAP [" << x.sn << ", " << x.gapLead << ") to reader " << readers[r].id << " at port "
                        << transport.sends[i].port << " holds sn " << *first << " sent to it\n"
                        << trail();
                }
                if (x.writerId != w.id || x.sn != sn) {
                    continue;
                }
                if (x.id == MIG_RTPS_DATA) {
                    reached[transport.sends[i].port].insert(0);
                } else if (x.id == MIG_RTPS_DATA_FRAG) {
                    for (uint32_t f = 0; f < x.fragmentCount; ++f) {
                        reached[transport.sends[i].port].insert(x.firstFragment + f);
                    }
                }
            }
        }
        std::multiset<uint32_t> whole;
        if (fragmented) {
            for (uint32_t f = 1; f <= fragments; ++f) {
                whole.insert(f);
            }
        } else {
            whole.insert(0);
        }
        std::set<uint32_t> ports;
        for (const auto &entry : reached) {
            ports.insert(entry.first);
            ASSERT_EQ(whole, entry.second) << "what port " << entry.first << " got of sn " << sn << "\n" << trail();
        }
        ASSERT_EQ(expected, ports) << "destinations of sn " << sn << "\n" << trail();
        /* The channel takes what was sent. */
        const ModelCase &c = GetParam().config;
        for (size_t i = before; i < transport.sends.size(); ++i) {
            if ((int)(random() % 100) < c.dropPercent && !clean) {
                history.push_back("  drop send " + std::to_string(transport.sends[i].port));
                continue;
            }
            inFlight.push_back(transport.sends[i].bytes);
            if ((int)(random() % 100) < c.duplicatePercent && !clean) {
                inFlight.push_back(transport.sends[i].bytes);
            }
        }
        transport.sends.clear();
        log.calls.clear();
    }

    /* ------------------------------------------------------- reader model */

    void lose(ReaderPair &p, int64_t below, uint64_t count)
    {
        p.expected.push_back({'l', below, count > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)count, {}});
        p.pending.erase(p.pending.begin(), p.pending.lower_bound(below));
    }

    /* The loss before a sample: from the one after the last, or from the oldest pending when none was taken. */
    void lossBefore(ReaderPair &p, int64_t sn)
    {
        int64_t expectedSn = 0;
        if (p.last != 0) {
            expectedSn = p.last + 1;
        } else if (!p.pending.empty() && p.pending.begin()->first < sn) {
            expectedSn = p.pending.begin()->first;
        }
        if (expectedSn != 0 && expectedSn != sn) {
            lose(p, sn, (uint64_t)(sn - expectedSn));
        }
    }

    void deliverModel(ReaderPair &p, int64_t sn, std::vector<char> bytes)
    {
        p.expected.push_back({'n', sn, 0, std::move(bytes)});
        p.last = sn;
    }

    void applyModel(ReaderPair &p, const Wire &x)
    {
        const int32_t depth = GetParam().config.fragmentTableDepth;
        if (x.id == MIG_RTPS_DATA) {
            if (x.sn <= p.last) {
                return;
            }
            lossBefore(p, x.sn);
            deliverModel(p, x.sn, x.data);
        } else if (x.id == MIG_RTPS_DATA_FRAG) {
            if (x.sn <= p.last) {
                return;
            }
            if (p.pending.count(x.sn) == 0) {
                /* Room: the oldest pending samples give way to newer ones. */
                while ((int32_t)p.pending.size() >= depth) {
                    const int64_t oldest = p.pending.begin()->first;
                    if (x.sn < oldest) {
                        return;
                    }
                    p.pending.erase(p.pending.begin());
                    if (oldest <= p.last) {
                        continue; /* settled already: nothing lost */
                    }
                    const int64_t lost = p.last == 0 ? 1 : oldest - p.last;
                    lose(p, oldest + 1, (uint64_t)lost);
                    p.last = oldest;
                }
                Pending &fresh = p.pending[x.sn];
                fresh.sampleSize = x.sampleSize;
                fresh.fragmentSize = x.fragmentSize;
                fresh.bytes.assign(x.sampleSize, 0);
            }
            Pending &q = p.pending[x.sn];
            for (uint32_t f = 0; f < x.fragmentCount; ++f) {
                const size_t offset = (size_t)(x.firstFragment - 1 + f) * x.fragmentSize;
                const size_t length = std::min<size_t>(x.fragmentSize, x.sampleSize - offset);
                std::copy(x.data.begin() + (long)(f * x.fragmentSize),
                          x.data.begin() + (long)(f * x.fragmentSize + length), q.bytes.begin() + (long)offset);
                q.fragments.insert(x.firstFragment + f);
            }
            if (q.fragments.size() < (x.sampleSize + x.fragmentSize - 1) / x.fragmentSize) {
                return;
            }
            std::vector<char> whole = q.bytes;
            lossBefore(p, x.sn);
            p.pending.erase(x.sn);
            deliverModel(p, x.sn, whole);
        } else if (x.id == MIG_RTPS_GAP) {
            int64_t lastIrrelevant = x.gapLead - 1;
            for (uint32_t bit = 0; bit < x.gapBits; ++bit) {
                if ((x.gapWords[bit / 32] >> (31 - bit % 32)) & 1u) {
                    lastIrrelevant = x.gapLead + bit;
                }
            }
            if (lastIrrelevant <= p.last) {
                return;
            }
            if (p.last != 0) {
                uint64_t lost = 0;
                const int64_t firstLost = p.last + 1;
                for (uint32_t bit = 0; bit < x.gapBits; ++bit) {
                    const int64_t sn = x.gapLead + bit;
                    if (sn >= firstLost && sn <= lastIrrelevant &&
                        ((x.gapWords[bit / 32] >> (31 - bit % 32)) & 1u) == 0) {
                        ++lost;
                    }
                }
                if (x.sn >= firstLost) {
                    lost += (uint64_t)(x.sn - firstLost);
                }
                if (lost != 0) {
                    lose(p, x.sn, lost);
                }
            }
            p.last = lastIrrelevant;
            p.expected.push_back({'c', lastIrrelevant + 1, 0, {}});
        }
    }

    /*
     * A stateless reader: a DATA is handed on as it comes, and so is each sample once its fragments are in; a
     * full table gives up the sample whose fragments began first.
     */
    void applyStatelessModel(ReaderPair &p, const Wire &x)
    {
        if (x.id == MIG_RTPS_DATA) {
            p.expected.push_back({'n', x.sn, 0, x.data});
            return;
        }
        if (x.id != MIG_RTPS_DATA_FRAG) {
            return;
        }
        if (p.pending.count(x.sn) == 0) {
            while ((int32_t)p.pending.size() >= GetParam().config.fragmentTableDepth) {
                auto first = std::min_element(p.pending.begin(), p.pending.end(), [](const auto &a, const auto &b) {
                    return a.second.arrival < b.second.arrival;
                });
                p.pending.erase(first);
            }
            Pending &fresh = p.pending[x.sn];
            fresh.sampleSize = x.sampleSize;
            fresh.fragmentSize = x.fragmentSize;
            fresh.bytes.assign(x.sampleSize, 0);
            fresh.arrival = ++arrivals;
        }
        Pending &q = p.pending[x.sn];
        for (uint32_t f = 0; f < x.fragmentCount; ++f) {
            const size_t offset = (size_t)(x.firstFragment - 1 + f) * x.fragmentSize;
            const size_t length = std::min<size_t>(x.fragmentSize, x.sampleSize - offset);
            std::copy(x.data.begin() + (long)(f * x.fragmentSize), x.data.begin() + (long)(f * x.fragmentSize + length),
                      q.bytes.begin() + (long)offset);
            q.fragments.insert(x.firstFragment + f);
        }
        if (q.fragments.size() == (x.sampleSize + x.fragmentSize - 1) / x.fragmentSize) {
            p.expected.push_back({'n', x.sn, 0, q.bytes});
            p.pending.erase(x.sn);
        }
    }

    /* Hands one message of the channel to the reader participant and holds the readers to the model. */
    void receive(const std::vector<unsigned char> &bytes)
    {
        events.clear();
        for (const Wire &x : wireOf(bytes)) {
            for (int r = 0; r < kReaders; ++r) {
                ReaderPair &p = pairs[{r, x.writerId}];
                if (p.matched && (x.readerId == 0 || x.readerId == readers[r].id)) {
                    if (GetParam().config.stateless) {
                        applyStatelessModel(p, x);
                    } else {
                        applyModel(p, x);
                    }
                }
            }
        }
        QELNetioReceivedMessage message = {};
        message.message.buffer.length = (int32_t)bytes.size();
        message.message.buffer.pointer = (char *)bytes.data();
        message.message.loanToken = -1;
        clock.parent.getTime(&clock.parent, &message.receptionTime);
        MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
        ASSERT_NE(nullptr, context);
        MIGInterpreter_parse(interpreter, context, &message, worker);
        for (auto &entry : pairs) {
            ReaderPair &p = entry.second;
            const std::vector<Event> &real = events[entry.first];
            ASSERT_EQ(text(p.expected), text(real))
                << "reader " << readers[entry.first.first].id << " of writer " << entry.first.second << "\n"
                << trail();
            for (const Event &e : real) {
                if (e.kind != 'n') {
                    continue;
                }
                /* What a reader must deliver, whatever the model says: a later sample of the writer, intact. */
                if (!GetParam().config.stateless) {
                    ASSERT_GT(e.sn, p.lastDelivered) << trail();
                }
                p.lastDelivered = std::max(p.lastDelivered, e.sn);
                const Writer *w = writerById(entry.first.second);
                ASSERT_NE(nullptr, w);
                auto written = w->written.find(e.sn);
                ASSERT_NE(w->written.end(), written) << trail();
                ASSERT_TRUE(written->second == e.bytes)
                    << "bytes of sn " << e.sn << " (" << e.bytes.size() << " of " << written->second.size() << ")\n"
                    << trail();
            }
            p.expected.clear();
        }
        events.clear();
    }

    void deliverSome(int count)
    {
        for (int i = 0; i < count && !inFlight.empty(); ++i) {
            const size_t at = GetParam().config.reorder && !clean ? random() % inFlight.size() : 0;
            const std::vector<unsigned char> bytes = inFlight[at];
            inFlight.erase(inFlight.begin() + (long)at);
            std::string what;
            for (const Wire &x : wireOf(bytes)) {
                what += " " + std::to_string(x.id) + ":" + std::to_string(x.writerId) + ">" +
                        std::to_string(x.readerId) + "#" + std::to_string(x.sn);
            }
            history.push_back("  deliver" + what);
            receive(bytes);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }

    const Writer *writerById(uint32_t id)
    {
        for (const Writer &w : writers) {
            if (w.id == id) {
                return &w;
            }
        }
        auto old = formerWriters.find(id);
        return old == formerWriters.end() ? nullptr : &old->second;
    }

    /* The reader side's records of a pair: its fragment table and its last sequence number. */
    void checkReaderRecords()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(readerService->remoteWriterCursor, worker);
        for (auto &entry : pairs) {
            if (!entry.second.matched) {
                continue;
            }
            COMMENDRemoteEndpointKey key = {
                readers[entry.first.first].id,
                {kWriterPrefix.hostId, kWriterPrefix.appId, kWriterPrefix.instanceId, entry.first.second}};
            ASSERT_TRUE(REDACursor_start(cursor, nullptr));
            ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key)) << trail();
            const COMMENDBeRemoteWriterRO *ro = (const COMMENDBeRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
            /* The stateless record keeps its fragment table at the same place, and a smaller read-write area. */
            COMMENDBeRemoteWriterRW rw;
            memset(&rw, 0, sizeof(rw));
            ASSERT_TRUE(REDACursor_copyReadWriteArea(
                cursor, nullptr, &rw,
                (int32_t)(GetParam().config.stateless ? sizeof(COMMENDAnonRemoteWriterRW) : sizeof(rw)), 0, QEL_FALSE));
            const int32_t pendingCount = ro->fragmentTable->sampleCount;
            REDACursor_finish(cursor);
            if (!GetParam().config.stateless) {
                ASSERT_EQ(entry.second.last, REDASequenceNumber_toInt64(&rw.lastReceivedSn)) << trail();
            }
            ASSERT_EQ((int32_t)entry.second.pending.size(), pendingCount) << trail();
            ASSERT_LE(pendingCount, GetParam().config.fragmentTableDepth);
        }
    }

    bool matchAtReader(int r, uint32_t writerId)
    {
        unsigned char key[16] = {0};
        key[0] = (unsigned char)r;
        memcpy(key + 4, &writerId, 4);
        const MIGRtpsGuid guid = {kWriterPrefix, writerId};
        /* The stateless service wants a property it does not read; the best-effort one reads locators from it. */
        const int32_t unread = 0;
        if (!readerService->base.assertRemoteWriter(&readerService->base, readers[r].id, &guid, key, nullptr,
                                                    GetParam().config.stateless ? &unread : nullptr, worker)) {
            return false;
        }
        pairs[{r, writerId}] = ReaderPair();
        pairs[{r, writerId}].matched = true;
        history.push_back("reader " + std::to_string(readers[r].id) + " matches writer " + std::to_string(writerId));
        return true;
    }

    bool unmatchAtReader(int r, uint32_t writerId)
    {
        const MIGRtpsGuid guid = {kWriterPrefix, writerId};
        history.push_back("reader " + std::to_string(readers[r].id) + " leaves writer " + std::to_string(writerId));
        pairs.erase({r, writerId});
        return readerService->base.removeRemoteWriter(&readerService->base, readers[r].id, &guid, worker) != 0;
    }

    COMMENDWriterService *writerService() { return anonService != nullptr ? &anonService->base : &service->base; }

    bool readerMatched(int r, uint32_t writerId)
    {
        auto p = pairs.find({r, writerId});
        return p != pairs.end() && p->second.matched;
    }

    uint32_t random() { return (uint32_t)engine(); }

    MIGInterpreter *interpreter = nullptr;
    COMMENDAnonWriterService *anonService = nullptr;
    COMMENDAnonWriterProperty anonProperty;
    COMMENDFacade readerFacade;
    COMMENDBeReaderService *readerService = nullptr;
    COMMENDReaderSampleListener readerListener;
    std::map<std::pair<int, uint32_t>, std::vector<Event>> events;
    std::map<std::pair<int, uint32_t>, ReaderPair> pairs; /* {reader slot, writer object id} */
    Reader readers[kReaders];
    Writer writers[kWriterSlots];
    std::map<uint32_t, Writer> formerWriters;
    uint32_t nextWriter = 1;
    std::vector<std::vector<unsigned char>> inFlight;
    std::vector<std::string> history;
    std::mt19937 engine;
    uint64_t arrivals = 0;
    bool clean = false;
    int step = 0;
};

TEST_P(BestEffortModelTest, ReadersTakeWhatTheWireGaveThemInOrderAndCountWhatTheySkipped)
{
    const ModelCase &c = GetParam().config;
    engine.seed(GetParam().seed);
    ASSERT_TRUE(createWriter(0));
    ASSERT_TRUE(createWriter(1));
    for (int slot = 0; slot < 2; ++slot) {
        for (int r = 0; r < kReaders; ++r) {
            ASSERT_TRUE(assertAtWriter(slot, r));
            ASSERT_TRUE(matchAtReader(r, writers[slot].id));
        }
    }
    const int32_t sizes[] = {12, 300, 396, 1200, 2000, 3500};
    for (step = 0; step < 250; ++step) {
        const uint32_t op = random() % 20;
        const int slot = (int)(random() % kWriterSlots);
        const int r = (int)(random() % kReaders);
        Writer &w = writers[slot];
        if (op < 7) {
            if (w.alive) {
                const bool filtered = c.filters && random() % 2 == 0;
                writeSample(slot, sizes[random() % 6], filtered, random() % 8);
            }
        } else if (op < 12) {
            deliverSome(1 + (int)(random() % 6));
        } else if (op < 14) {
            if (w.alive && w.matchedReaders.count(r) != 0) {
                const uint32_t g[4] = {kReaderPrefix.hostId, kReaderPrefix.appId, kReaderPrefix.instanceId,
                                       readers[r].id};
                history.push_back("writer " + std::to_string(w.id) + " leaves reader " + std::to_string(readers[r].id));
                ASSERT_TRUE(writerService()->removeRemoteReader(writerService(), w.id, g, worker)) << trail();
                w.matchedReaders.erase(r);
                w.served.erase(r);
                w.sentTo.erase(r);
                for (auto &entry : w.listed) {
                    entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), r), entry.second.end());
                }
                pruneListed(w);
            } else if (w.alive) {
                history.push_back("writer " + std::to_string(w.id) + " matches reader " +
                                  std::to_string(readers[r].id));
                ASSERT_TRUE(assertAtWriter(slot, r)) << trail();
            }
        } else if (op < 16) {
            if (w.id != 0 && readerMatched(r, w.id)) {
                ASSERT_TRUE(unmatchAtReader(r, w.id)) << trail();
            } else if (w.alive) {
                ASSERT_TRUE(matchAtReader(r, w.id)) << trail();
            }
        } else if (op < 18) {
            /* The reader's locators change: shared unicast ports, a multicast port or none. */
            Reader &reader = readers[r];
            reader.unicast.clear();
            reader.unicast.push_back(kUnicastPorts[random() % 3]);
            if (random() % 3 == 0 && kUnicastPorts[random() % 3] != reader.unicast[0]) {
                reader.unicast.push_back(
                    kUnicastPorts[(std::find(kUnicastPorts, kUnicastPorts + 3, reader.unicast[0]) - kUnicastPorts + 1) %
                                  3]);
            }
            reader.multicast = c.multicast && random() % 3 == 0 ? (int32_t)kMulticastPorts[random() % 2] : -1;
            std::string where;
            for (uint32_t port : reader.unicast) {
                where += " " + std::to_string(port);
            }
            history.push_back("reader " + std::to_string(reader.id) + " now at" + where + " multicast " +
                              std::to_string(reader.multicast));
            for (int s = 0; s < kWriterSlots; ++s) {
                if (writers[s].alive && writers[s].matchedReaders.count(r) != 0) {
                    ASSERT_TRUE(assertAtWriter(s, r)) << trail();
                }
            }
        } else if (op < 19) {
            /* A writer goes (its readers forget it) and another takes its place. */
            if (w.alive) {
                history.push_back("destroy writer " + std::to_string(w.id));
                ASSERT_TRUE(writerService()->destroyWriter(writerService(), w.id, worker)) << trail();
                for (int q = 0; q < kReaders; ++q) {
                    if (readerMatched(q, w.id)) {
                        ASSERT_TRUE(unmatchAtReader(q, w.id)) << trail();
                    }
                }
                w.alive = false;
                formerWriters[w.id] = w;
            }
            ASSERT_TRUE(createWriter(slot)) << trail();
            /* Discovery finds the new writer on both sides, for most readers. */
            for (int q = 0; q < kReaders; ++q) {
                if (random() % 4 != 0) {
                    ASSERT_TRUE(assertAtWriter(slot, q)) << trail();
                    ASSERT_TRUE(matchAtReader(q, writers[slot].id)) << trail();
                }
            }
        } else {
            clock.advance(1);
        }
        if (HasFatalFailure()) {
            return;
        }
        checkGroups();
        checkReaderRecords();
        if (HasFatalFailure()) {
            return;
        }
    }

    /* The channel turns clean: what is still on the way arrives, then every writer's last sample reaches each
     * reader both sides match. */
    clean = true;
    history.push_back("-- clean channel");
    deliverSome((int)inFlight.size());
    ASSERT_FALSE(HasFatalFailure());
    for (int s = 0; s < kWriterSlots; ++s) {
        if (writers[s].alive) {
            writeSample(s, s == 0 ? 2000 : 12, false, 0);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    deliverSome((int)inFlight.size());
    ASSERT_FALSE(HasFatalFailure());
    for (int s = 0; s < kWriterSlots; ++s) {
        const Writer &w = writers[s];
        for (int q = 0; w.alive && q < kReaders; ++q) {
            auto p = pairs.find({q, w.id});
            if (p != pairs.end() && p->second.matched && w.matchedReaders.count(q) != 0) {
                EXPECT_EQ(w.lastSn, p->second.lastDelivered)
                    << "reader " << readers[q].id << " of writer " << w.id << "\n"
                    << trail();
            }
        }
    }
    checkReaderRecords();
    /* Every pending fragmented sample goes with its writer. */
    for (int q = 0; q < kReaders; ++q) {
        ASSERT_TRUE(readerService->base.destroyReader(&readerService->base, readers[q].id, worker));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, BestEffortModelTest, ::testing::ValuesIn(params()), paramName);

} // namespace

} // namespace best_effort_model_test
