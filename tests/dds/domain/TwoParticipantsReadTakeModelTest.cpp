/*
 * Two participants of ours over UDPv4 loopback, one keyed topic: three reliable writers on A write, dispose and now
 * and then leave (a new writer taking the place of the one that left), while two readers on B of different
 * histories read and take one step at a time with random state masks, maximum lengths and instance handles (all
 * instances, one instance, the next instance after a handle), copied, lent, or lent and kept for a while (up to two
 * loans of a reader out at once, given back in any order). After each
 * writer's step the test waits until both readers acknowledged it (or saw the writer leave); each read must then give
 * exactly what the model of the reader expects (ReaderInstanceModel.h): the samples and their order, sample, view
 * and instance states, generation counts and ranks, changes without data for a disposal and for the last writer
 * leaving, one publication handle per writer, and the depth of a keep-last reader; and each key's handle gives its
 * key back exactly while the reader holds its instance. At the end each reader gives up exactly what its model holds.
 *
 * The writers keep the instances they unregister alive (autodispose off): a writer's departure makes the instances
 * it wrote lose that writer, and those left without any writer NOT_ALIVE_NO_WRITERS. The second reader of some runs
 * purges its disposed instances at once. Some runs are of the unkeyed octets: writes and departures only, on an
 * instance named by its own handle (nil names it too) that is never forgotten and whose writers are all the matched
 * ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "ReaderInstanceModel.h"

namespace {
namespace read_take_model {

const char *const kTopic = "ReadTakeModelOctets";
const int kKeys = 4;
const int kWriters = 3;
const DDS_Long kCopies = 16;

/*
 * The key of index k (1 to kKeys). The model walks instances in the order of its indexes, the reader in the order of
 * their handles (key hashes, a digest for this type): the names are given to the indexes in handle order.
 */
std::vector<std::string> gKeyNames;

std::string keyText(int32_t k)
{
    return gKeyNames[(size_t)k];
}

/* What a writer's listener counts: its matches, and the rises and emptyings of its unacknowledged samples. */
struct WriterEvents {
    MatchedCounts matched;
    std::atomic<int> raised{0};
    std::atomic<int> emptied{0};
};

void onWriterMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    MatchedCounts_onPublicationMatched(&static_cast<WriterEvents *>(data)->matched, writer, status);
}

/* Listeners of one writer may run on two threads, the later event's first: the largest count is the one. */
void keepLargest(std::atomic<int> *count, int value)
{
    int seen = *count;
    while (value > seen && !count->compare_exchange_weak(seen, value)) {
    }
}

void onCacheChanged(void *data, DDS_DataWriter *, const DDS_ReliableWriterCacheChangedStatus *status)
{
    WriterEvents *events = static_cast<WriterEvents *>(data);
    keepLargest(&events->emptied, status->empty_reliable_writer_cache.total_count);
    keepLargest(&events->raised, status->high_watermark_reliable_writer_cache.total_count);
}

/* A loan a read keeps past its step: what must go back, and how many samples of each key it lends. */
struct KeptLoan {
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    std::map<int32_t, int> lent;
};

DDS_ReturnCode_t KeptLoan_return(DDS_DataReader *reader, KeptLoan *loan)
{
    if (loan->count == 0)
        return DDS_RETCODE_OK;
    const DDS_ReturnCode_t result =
        DDS_DataReader_return_loan_untypedI(reader, loan->received, loan->count, &loan->infos);
    DDS_SampleInfoSeq_finalize(&loan->infos);
    *loan = KeptLoan();
    return result;
}

struct ModelCase {
    uint32_t seed;
    int depths[2]; /* keep-last depth of each reader, 0 keeps all */
    int steps;
    bool purgeDisposed; /* the second reader purges its disposed instances at once */
    bool keyed;         /* else the unkeyed octets, whose one instance the writers never dispose */
};

class TwoParticipantsReadTakeModel : public ::testing::TestWithParam<ModelCase>, protected LoopbackPair {
protected:
    void SetUp() override
    {
        if (GetParam().keyed) {
            makeDiscovering("TwoParticipantsReadTakeModel", kTopic, "DDS::KeyedOctets",
                            DDS_KeyedOctetsTypeSupport_register_type);
        } else {
            makeDiscovering("TwoParticipantsReadTakeModel", kTopic, "DDS::Octets", DDS_OctetsTypeSupport_register_type);
        }
    }
    void TearDown() override
    {
        for (int r = 0; r < 2; ++r) {
            for (KeptLoan &loan : loans[r])
                KeptLoan_return(readers[r], &loan);
        }
        deleteAll();
    }

    DDS_DataReader *makeReader(int depth, bool purgeDisposed, MatchedCounts *counts)
    {
        return KeyedOctets_makeReader(subscriber, &topics[1]->description, counts, [&](DDS_DataReaderQos &qos) {
            if (depth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = depth;
            }
            if (purgeDisposed)
                qos.reader_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_ZERO;
        });
    }

    /* Writer w made anew (its events reset), matched with both readers, which then match writers; false if not. */
    bool makeWriter(int w, int writersMatched)
    {
        events[w] = std::unique_ptr<WriterEvents>(new WriterEvents());
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
        KeyedOctets_setTestWriterProtocol(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = events[w].get();
        listener.on_publication_matched = onWriterMatched;
        listener.on_reliable_writer_cache_changed = onCacheChanged;
        writers[w] =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener,
                                            DDS_PUBLICATION_MATCHED_STATUS | DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        registered[w].clear();
        if (writers[w] == nullptr)
            return false;
        return KeyedOctets_eventually([&] { return events[w]->matched.writer == 2 && readersMatched(writersMatched); });
    }

    bool readersMatched(int count) { return readerMatched[0].reader == count && readerMatched[1].reader == count; }

    DDS_DataReader *readers[2] = {nullptr, nullptr};
    MatchedCounts readerMatched[2];
    /* The loans each reader keeps, oldest first: a read may leave up to two out at once. */
    std::deque<KeptLoan> loans[2];
    DDS_DataWriter *writers[kWriters] = {};
    std::unique_ptr<WriterEvents> events[kWriters];
    /* The keys each writer wrote or disposed since it was made: the instances it unregisters as it leaves. */
    std::set<int32_t> registered[kWriters];
};

/*
 * What one read or take gave: each sample's key (the index of its handle among handles, 1 on), value when it has
 * data, and information; keyed tells the sample layout.
 */
DDS_ReturnCode_t ReadTake_readWith(DDS_DataReader *reader, bool keyed, const ModelReadAsk &ask,
                                   const std::vector<DDS_InstanceHandle_t> &handles, std::vector<ModelRead> *got,
                                   KeptLoan *keep)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (!ask.lend)
        EXPECT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, kCopies));
    char keys[kCopies][16] = {};
    DDS_Octet values[kCopies][16] = {};
    DDS_KeyedOctets copies[kCopies];
    DDS_Octets unkeyedCopies[kCopies];
    for (DDS_Long i = 0; i < kCopies; ++i) {
        copies[i] = {keys[i], 0, values[i]};
        unkeyedCopies[i] = {0, values[i]};
    }
    const DDS_Long size = keyed ? (DDS_Long)sizeof(DDS_KeyedOctets) : (DDS_Long)sizeof(DDS_Octets);
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_Long maximum = ask.lend ? 0 : kCopies;
    void *buffer = ask.lend ? nullptr : keyed ? (void *)copies : (void *)unkeyedCopies;
    const DDS_Boolean take = ask.take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const DDS_InstanceHandle_t handle = ask.named == 0 ? DDS_HANDLE_NIL : handles[(size_t)ask.named];
    DDS_ReturnCode_t result;
    if (ask.operation == 0) {
        result = DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, maximum,
                                                      DDS_BOOLEAN_TRUE, buffer, size, ask.maxSamples, ask.sampleStates,
                                                      ask.viewStates, ask.instanceStates, take);
    } else if (ask.operation == 1) {
        result = DDS_DataReader_read_or_take_instance_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, size, ask.maxSamples,
            &handle, nullptr, ask.sampleStates, ask.viewStates, ask.instanceStates, take);
    } else {
        result = DDS_DataReader_read_or_take_next_instance_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, size, ask.maxSamples,
            &handle, ask.sampleStates, ask.viewStates, ask.instanceStates, take);
    }
    if (result == DDS_RETCODE_OK) {
        EXPECT_EQ(isLoan != DDS_BOOLEAN_FALSE, ask.lend);
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            ModelRead each = {info->valid_data != DDS_BOOLEAN_FALSE, 0, 0, *info};
            for (size_t k = 1; k < handles.size(); ++k) {
                if (memcmp(&handles[k], &info->instance_handle, sizeof(DDS_InstanceHandle_t)) == 0)
                    each.key = (int32_t)k;
            }
            if (each.valid && keyed) {
                const DDS_KeyedOctets *sample =
                    ask.lend ? static_cast<const DDS_KeyedOctets *>(received[i]) : &copies[i];
                EXPECT_EQ(std::string(sample->key), keyText(each.key)) << "the data's key is its instance's";
                EXPECT_TRUE(KeyedOctets_intact(sample)) << "sample " << i;
                each.value = (int32_t)KeyedOctets_numberOf(sample);
            } else if (each.valid) {
                const DDS_Octets *sample = ask.lend ? static_cast<const DDS_Octets *>(received[i]) : &unkeyedCopies[i];
                const DDS_KeyedOctets view = {nullptr, sample->length, sample->value};
                EXPECT_TRUE(KeyedOctets_intact(&view)) << "sample " << i;
                each.value = (int32_t)KeyedOctets_numberOf(&view);
            }
            got->push_back(each);
        }
        if (ask.lend && keep != nullptr) {
            keep->received = received;
            keep->count = count;
            keep->infos = infos;
            return result;
        }
        if (ask.lend)
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    return result;
}

TEST_P(TwoParticipantsReadTakeModel, EveryReadGivesWhatTheModelOfTheReaderHolds)
{
    ASSERT_FALSE(HasFatalFailure());
    const ModelCase &c = GetParam();
    std::mt19937 random(c.seed);
    ReaderModel models[2];
    for (int r = 0; r < 2; ++r) {
        const bool purgeDisposed = r == 1 && c.purgeDisposed;
        readers[r] = makeReader(c.depths[r], purgeDisposed, &readerMatched[r]);
        ASSERT_NE(readers[r], nullptr);
        models[r].depth = c.depths[r];
        models[r].forgetDisposed = purgeDisposed;
        models[r].keyless = !c.keyed;
    }
    for (int w = 0; w < kWriters; ++w)
        ASSERT_TRUE(makeWriter(w, w + 1)) << "writer " << w << " matched both readers";
    /*
     * A writer's handle of a key is the key hash the readers name its instance by; the one instance of the unkeyed
     * topic is named by sixteen zero octets, a valid handle (not nil, so that a walk handed it back ends).
     */
    const int32_t keyCount = c.keyed ? kKeys : 1;
    DDS_InstanceHandle_t unkeyedInstance = DDS_HANDLE_NIL;
    unkeyedInstance.kind = 1;
    std::vector<std::pair<DDS_InstanceHandle_t, std::string>> named;
    for (int32_t k = 1; k <= keyCount; ++k) {
        const std::string name = "key" + std::to_string(k);
        named.emplace_back(c.keyed ? KeyedOctets_register(writers[0], name) : unkeyedInstance, name);
    }
    std::sort(named.begin(), named.end(), [](const auto &a, const auto &b) {
        return memcmp(a.first.value, b.first.value, sizeof(a.first.value)) < 0;
    });
    gKeyNames.assign(1, "");
    std::vector<DDS_InstanceHandle_t> handles(1, DDS_HANDLE_NIL);
    for (const auto &each : named) {
        ASSERT_EQ(each.first.length, 16);
        gKeyNames.push_back(each.second);
        handles.push_back(each.first);
    }
    for (int32_t k = 1; k <= keyCount; ++k)
        registered[0].insert(k);

    std::map<int, std::string> publications[2];
    std::vector<std::string> history;
    auto trail = [&] {
        std::string text = "seed " + std::to_string(c.seed) + " depths " + std::to_string(c.depths[0]) + "/" +
                           std::to_string(c.depths[1]) + ", steps:\n";
        for (size_t i = 0; i < history.size(); ++i)
            text += "  " + std::to_string(i) + ": " + history[i] + "\n";
        return text;
    };
    /* Gives back one of reader r's kept loans; what it took on that loan lets go of its instances. */
    auto returnLoan = [&](int r, size_t which) {
        KeptLoan loan = loans[r][which];
        loans[r].erase(loans[r].begin() + (long)which);
        const std::map<int32_t, int> lent = loan.lent;
        const DDS_ReturnCode_t result = KeptLoan_return(readers[r], &loan);
        for (const auto &each : lent) {
            models[r].onLoan[each.first] -= each.second;
            models[r].forgetIfDone(each.first);
        }
        return result;
    };
    /* A new writer has new publication handle: the model's writer numbers each incarnation apart. */
    int incarnation[kWriters] = {0, 1, 2};
    int nextIncarnation = kWriters;
    int32_t nextValue = 1;
    /* Every key's handle gives the key back exactly while the reader holds its instance. */
    auto expectKeysOfHeldInstances = [&] {
        for (int r = 0; r < 2 && c.keyed; ++r) {
            for (int32_t k = 1; k <= kKeys; ++k) {
                char keyBuffer[32] = {};
                DDS_Octet value[8] = {};
                DDS_KeyedOctets holder = {keyBuffer, 0, value};
                const DDS_ReturnCode_t result =
                    DDS_DataReader_get_key_value_untypedI(readers[r], &holder, &handles[(size_t)k]);
                if (models[r].instances.count(k) != 0) {
                    ASSERT_EQ(result, DDS_RETCODE_OK) << "reader " << r << " key " << k << "\n" << trail();
                    ASSERT_EQ(std::string(keyBuffer), keyText(k)) << trail();
                } else {
                    ASSERT_EQ(result, DDS_RETCODE_BAD_PARAMETER) << "reader " << r << " key " << k << "\n" << trail();
                }
            }
        }
    };
    for (int step = 0; step < c.steps; ++step) {
        ASSERT_NO_FATAL_FAILURE(expectKeysOfHeldInstances());
        const int w = (int)(random() % kWriters);
        int32_t key = 1 + (int32_t)(random() % kKeys);
        if (!c.keyed)
            key = 1;
        const unsigned choice = random() % 40;
        std::ostringstream op;
        if (choice < 14 || (c.keyed && choice < 19 && registered[w].count(key) != 0)) {
            const bool write = choice < 14;
            const bool stamped = random() % 2 == 0;
            const DDS_Time_t stamp = {100000 + step, (DDS_UnsignedLong)(random() % 1000000000u)};
            op << "w" << w << "#" << incarnation[w] << (write ? " write " : " dispose ") << key;
            if (write)
                op << "=" << nextValue << (stamped ? " stamped" : "");
            history.push_back(op.str());
            const int raisedBefore = events[w]->raised;
            if (write) {
                ASSERT_EQ(c.keyed ? KeyedOctets_write(writers[w], keyText(key), (uint32_t)nextValue,
                                                      stamped ? &stamp : nullptr)
                                  : UnkeyedOctets_write(writers[w], (uint32_t)nextValue, stamped ? &stamp : nullptr),
                          DDS_RETCODE_OK)
                    << trail();
            } else {
                ASSERT_EQ(KeyedOctets_dispose(writers[w], keyText(key)), DDS_RETCODE_OK) << trail();
            }
            registered[w].insert(key);
            ASSERT_TRUE(KeyedOctets_eventually([&] {
                return events[w]->raised > raisedBefore && events[w]->emptied >= events[w]->raised;
            })) << "both readers acknowledged the step\n"
                << trail();
            for (ReaderModel &model : models) {
                if (write)
                    model.onData(incarnation[w], key, nextValue, stamped, stamp);
                else
                    model.onDispose(incarnation[w], key, false, stamp);
            }
            if (write)
                ++nextValue;
            continue;
        }
        if (choice == 39) {
            history.push_back("w" + std::to_string(w) + "#" + std::to_string(incarnation[w]) + " leaves");
            ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writers[w]), DDS_RETCODE_OK) << trail();
            writers[w] = nullptr;
            ASSERT_TRUE(KeyedOctets_eventually([&] { return readersMatched(kWriters - 1); }))
                << "both readers saw the writer leave\n"
                << trail();
            /*
             * The unkeyed topic's one instance counts every matched writer as its writer, whether it wrote or not:
             * with two writers still matched it stays alive.
             */
            for (ReaderModel &model : models) {
                std::vector<int32_t> keys;
                for (const auto &each : model.instances)
                    keys.push_back(each.first);
                for (int32_t k : keys) {
                    if (c.keyed)
                        model.onUnregister(incarnation[w], k, false, DDS_Time_t());
                }
            }
            incarnation[w] = nextIncarnation++;
            ASSERT_TRUE(makeWriter(w, kWriters)) << "the writer's successor matched both readers\n" << trail();
            continue;
        }
        if (choice < 19)
            continue; /* a disposal of an instance the writer never wrote: not this test's */

        const int r = (int)(random() % 2);
        ModelReadAsk ask = {};
        ask.operation = (int)(random() % 3);
        ask.take = random() % 3 == 0;
        ask.lend = random() % 2 == 0;
        /* A lent read may keep its loan until a later read of the same reader gives it back. */
        ask.hold = ask.lend && random() % 3 == 0;
        /* Two loans out at most: one of them, or at times every one, goes back before the read. */
        while (!loans[r].empty() && (loans[r].size() >= 2 || random() % 4 == 0)) {
            const size_t which = (size_t)(random() % loans[r].size());
            history.push_back("r" + std::to_string(r) + " returns loan " + std::to_string(which));
            ASSERT_EQ(returnLoan(r, which), DDS_RETCODE_OK) << trail();
        }
        ask.maxSamples = random() % 3 == 0 ? (DDS_Long)(1 + random() % 3) : DDS_LENGTH_UNLIMITED;
        auto maskOf = [&](DDS_UnsignedLong all) {
            return random() % 2 == 0 ? DDS_ANY_STATE_MASK : (DDS_UnsignedLong)(1 + random() % all);
        };
        ask.sampleStates = maskOf(3);
        ask.viewStates = maskOf(3);
        ask.instanceStates = maskOf(7);
        ReaderModel &model = models[r];
        /* A read of one instance names one the reader holds; a next-instance read starts at nil or at a key. */
        if (ask.operation == 1 && model.instances.empty())
            continue;
        if (ask.operation == 1) {
            auto it = model.instances.begin();
            std::advance(it, random() % model.instances.size());
            ask.named = it->first;
        } else if (ask.operation == 2 && random() % 2 == 0) {
            /* The unkeyed topic's walk, handed its one instance's handle, has nothing after it. */
            ask.named = 1 + (int32_t)(random() % keyCount);
        }
        op << "r" << r << " " << (ask.take ? "take" : "read")
           << (ask.operation == 0   ? ""
               : ask.operation == 1 ? "_instance"
                                    : "_next_instance")
           << " of " << ask.named
           << (ask.hold   ? " lent and kept"
               : ask.lend ? " lent"
                          : " copied")
           << " max " << ask.maxSamples << " masks " << std::hex << ask.sampleStates << "/" << ask.viewStates << "/"
           << ask.instanceStates;
        history.push_back(op.str());
        std::vector<ModelRead> got;
        KeptLoan kept;
        const DDS_ReturnCode_t result =
            ReadTake_readWith(readers[r], c.keyed, ask, handles, &got, ask.hold ? &kept : nullptr);
        if (kept.count > 0) {
            for (const ModelRead &g : got)
                ++kept.lent[g.key];
            loans[r].push_back(kept);
        }
        history.back() += " -> " + std::to_string(result) + ":";
        for (const ModelRead &g : got)
            history.back() += " " + std::to_string(g.key) + "/" + (g.valid ? std::to_string(g.value) : "x");
        ReaderModel_checkRead(
            &model, ask, (size_t)kCopies, result, got, &publications[r], [&](int32_t k) { return handles[(size_t)k]; },
            trail);
        if (HasFatalFailure())
            return;
    }

    /* At the end every reader gives up exactly what its model holds, and then nothing. */
    for (int r = 0; r < 2; ++r) {
        while (!loans[r].empty())
            EXPECT_EQ(returnLoan(r, 0), DDS_RETCODE_OK) << trail();
        const ModelReadAsk all = {
            0, 0, true, true, false, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK};
        std::vector<ModelRead> got;
        const DDS_ReturnCode_t result = ReadTake_readWith(readers[r], c.keyed, all, handles, &got, nullptr);
        ReaderModel_checkRead(
            &models[r], all, (size_t)kCopies, result, got, &publications[r],
            [&](int32_t k) { return handles[(size_t)k]; }, trail);
        std::vector<ModelRead> after;
        EXPECT_EQ(ReadTake_readWith(readers[r], c.keyed, all, handles, &after, nullptr), DDS_RETCODE_NO_DATA)
            << trail();
    }
}

const ModelCase kModelCases[] = {
    {11u, {1, 0}, 600, false, true},  {23u, {2, 3}, 600, true, true},   {37u, {0, 1}, 600, true, true},
    {41u, {2, 0}, 400, false, false}, {53u, {0, 1}, 400, false, false},
};

INSTANTIATE_TEST_SUITE_P(Seeds, TwoParticipantsReadTakeModel, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase> &info) {
                             return "seed" + std::to_string(info.param.seed) + "_depths" +
                                    std::to_string(info.param.depths[0]) + std::to_string(info.param.depths[1]) +
                                    (info.param.purgeDisposed ? "_purgingDisposed" : "") +
                                    (info.param.keyed ? "" : "_unkeyed");
                         });

} // namespace read_take_model
} // namespace
