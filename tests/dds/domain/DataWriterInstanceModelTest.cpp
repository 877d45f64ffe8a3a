#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "KeyedOctetsLoopback.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/Entity.h"
#include "dds/domain/SampleInfo.h"
#include "osapi/NtpTime.h"
#include "pres/psservice/PsWriterI.h"
#include "support/Eventually.h"
#include "support/KeyedXmlType.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/Representations.h"
#include "support/TempPath.h"

namespace {
namespace writer_instances {

/*
 * A seeded random run of what an application does with the instances of two writers of a keyed topic, one own
 * reader listening: writes with the nil handle, with a handle the writer registered, with a handle of an instance the
 * writer does not hold, with source timestamps that go back now and then; registrations with and without a
 * timestamp; disposals by key and by handle; writers deleted with live instances and made again. After every step
 * each call's result matches what a model of the writers' instances gives (the instance limit, the sample limits of
 * a keep-all history whose reader never acknowledges, the source-timestamp order and its tolerance), and what the
 * reader took matches, instance by instance, the samples and state changes the model delivers, with the instance
 * state, the writer and the source timestamp of each. At the end every writer goes and the reader holds nothing.
 *
 * What the model keeps, and why it may surprise:
 * - A register without a timestamp stamps the instance with the current time: under source-timestamp order a
 *   later write stamped earlier is refused, as it would be after a write.
 * - A stamp earlier than the instance's last one, but within the tolerance, is written with the last one.
 * - Disposing by key an instance the writer does not hold registers it, within the instance limit; a reader that
 *   holds no such instance has nothing to change.
 * - A reader ordered by source timestamp keeps, per instance, only what is not older than what it kept last (the
 *   writer's own check is per writer); a sample too old to keep still makes its writer a writer of the instance.
 * - The writers' clock counts in milliseconds, and the reader settles a tie between two writers by their identities:
 *   a run ordered by source timestamp lets the clock move on before each change the clock stamps.
 * - A dispose is a sample of the history: it counts against the sample limits.
 * - Deleting a writer disposes its instances when it disposes unregistered instances; then every reader instance it
 *   was the last writer of that is still alive loses its writers.
 */
constexpr int kModelKeys = 5;

/* A source timestamp as the model orders them: explicit ones (milliseconds after kModelBaseSeconds) before the clock's. */
struct ModelStamp {
    bool clock = false;
    int64_t value = -1;

    bool operator<(const ModelStamp &other) const { return clock != other.clock ? !clock : value < other.value; }
};

constexpr DDS_Long kModelBaseSeconds = 1000;
constexpr int64_t kModelToleranceMs = 100;

DDS_Time_t ModelStamp_time(const ModelStamp &stamp)
{
    DDS_Time_t time;
    time.sec = kModelBaseSeconds + (DDS_Long)(stamp.value / 1000);
    time.nanosec = (DDS_UnsignedLong)(stamp.value % 1000) * 1000000u;
    return time;
}

/* One writer QoS and reader set-up the parameterized runs take. */
struct ModelConfig {
    const char *name;
    bool keepAll;
    DDS_Long depth;
    bool durable;
    DDS_Long maxInstances;
    DDS_Long maxSamples;
    DDS_Long maxPerInstance;
    bool bySourceTimestamp;
    /* The reader answers no heartbeat within the run: nothing the writers hold is ever acknowledged. */
    bool silentReader;
    bool autodispose[2];
    /* A writer with a zero max blocking time also leaves without waiting for its last acknowledgements. */
    bool blocks;
};

const ModelConfig kModelConfigs[] = {
    {"KeepLastTwoByReception", false, 2, false, 3, 6, 2, false, false, {true, false}, true},
    {"KeepAllUnacknowledgedBySource", true, 1, true, 3, 6, 3, true, true, {false, false}, false},
    {"KeepAllAcknowledgedBySource", true, 1, false, 4, 5000, 5000, true, false, {true, false}, true},
};

struct WriterInstance {
    ModelStamp last;
    int samples = 0;
};

struct WriterModel {
    bool exists = false;
    std::map<int, WriterInstance> instances;
    int samples = 0;
};

enum : DDS_Long { kModelAlive = 1, kModelDisposed = 2, kModelNoWriters = 4 };
/* The sample state of a sample not read yet, as SampleInfo gives it. */
constexpr DDS_Long kModelNotRead = 2;

struct ReaderInstance {
    DDS_Long state = kModelAlive;
    std::set<int> writers;
    ModelStamp last;
};

/* What the reader must deliver: a sample (valid) or a change of its instance's state. */
struct Delivery {
    int key;
    bool valid;
    uint32_t value;
    int writer;
    ModelStamp stamp;
};

class DataWriterInstanceModelTest : public FactoryParticipantFixture,
                                    public ::testing::WithParamInterface<std::tuple<int, uint32_t>> {
public:
    void SetUp() override
    {
        FactoryParticipantFixture::SetUp();
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "KeyedOctets"), DDS_RETCODE_OK);
        octets = DDS_DomainParticipant_create_topic(participant, "Octets", "KeyedOctets", &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, 0);
        ASSERT_NE(octets, nullptr);
    }
    void TearDown() override
    {
        for (DDS_Publisher *p : publishers)
            EXPECT_EQ(DDS_Publisher_delete_contained_entities(p), DDS_RETCODE_OK);
        for (DDS_Subscriber *s : subscribers)
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(s), DDS_RETCODE_OK);
        if (octets != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, octets), DDS_RETCODE_OK);
        FactoryParticipantFixture::TearDown();
        keyed.release();
    }

    static bool eventually(const std::function<bool()> &condition)
    {
        return Test_eventually(condition, kKeyedOctetsBound, 0.0002);
    }

    DDS_DataReader *makeReader(const ModelConfig &config, MatchedCounts *matched)
    {
        return KeyedOctets_makeReader(subscribers[0], &octets->description, matched, [&](DDS_DataReaderQos &qos) {
            qos.destination_order.kind = config.bySourceTimestamp ? DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS
                                                                  : DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
            if (config.silentReader) {
                qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {3600, 0u};
                qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {3600, 0u};
            }
        });
    }

    DDS_DataWriter *makeWriter(const ModelConfig &config, int slot, MatchedCounts *matched,
                               const std::function<void(DDS_DataWriterQos &)> &adjust = nullptr)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[slot], &qos, "Octets"),
                  DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = config.blocks ? DDS_Duration_t{1, 0u} : DDS_Duration_t{0, 0u};
        qos.history.kind = config.keepAll ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = config.depth;
        qos.durability.kind = config.durable ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
        qos.resource_limits.max_instances = config.maxInstances;
        qos.resource_limits.initial_instances = 1;
        qos.resource_limits.max_samples = config.maxSamples;
        qos.resource_limits.initial_samples = 1;
        qos.resource_limits.max_samples_per_instance = config.maxPerInstance;
        qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = std::min<DDS_Long>(config.maxSamples, 8);
        qos.destination_order.kind = config.bySourceTimestamp ? DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS
                                                              : DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS;
        qos.destination_order.source_timestamp_tolerance = {0, (DDS_UnsignedLong)kModelToleranceMs * 1000000u};
        qos.writer_data_lifecycle.autodispose_unregistered_instances =
            config.autodispose[slot] ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (adjust)
            adjust(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = matched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publishers[slot], octets, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    static std::string keyOf(int key) { return "key" + std::to_string(key); }

    static DDS_ReturnCode_t write(DDS_DataWriter *writer, int key, uint32_t value, const DDS_InstanceHandle_t &handle,
                                  const DDS_Time_t *stamp)
    {
        std::string text = keyOf(key);
        DDS_Octet octets[4];
        for (int b = 0; b < 4; ++b)
            octets[b] = (DDS_Octet)(value >> (8 * b));
        DDS_KeyedOctets sample = {&text[0], 4, octets};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.handle = handle;
        if (stamp != nullptr)
            params.source_timestamp = *stamp;
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }
    static DDS_ReturnCode_t dispose(DDS_DataWriter *writer, int key, const DDS_InstanceHandle_t &handle)
    {
        std::string text = keyOf(key);
        DDS_KeyedOctets sample = {&text[0], 0, nullptr};
        const bool byHandle = handle.kind != 0;
        return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, byHandle ? nullptr : &sample, &handle, nullptr);
    }
    /* The registration through the writer's presentation writer, the only one that takes a timestamp. */
    DDS_InstanceHandle_t registerStamped(DDS_DataWriter *writer, int key, const DDS_Time_t &stamp)
    {
        std::string text = keyOf(key);
        DDS_KeyedOctets sample = {&text[0], 0, nullptr};
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        handle.length = 16;
        QELNtpTime ntp = {0, 0};
        DDS_Time_to_ntp_timeI(&stamp, &ntp);
        if (!PRESPsWriter_registerInstance(writer->presentation_writer,
                                           reinterpret_cast<HUVA_WriterHistory_InstanceHandle *>(&handle), &sample,
                                           &ntp, DDS_DomainParticipant_get_worker_per_threadI(participant))) {
            return DDS_HANDLE_NIL;
        }
        return handle;
    }

    DDS_Topic *octets = nullptr;
    KeyedXmlType keyed; /* released once the participant that registered it is gone */
};

std::string ModelStamp_text(const ModelStamp &stamp)
{
    return stamp.clock ? "now" + std::to_string(stamp.value) : std::to_string(stamp.value) + "ms";
}

std::string HandleBytes(const DDS_InstanceHandle_t &handle)
{
    return std::string(reinterpret_cast<const char *>(handle.value), sizeof(handle.value));
}

/* One seeded run of a configuration; every writer and the reader deleted at the end. */
void runModel(DataWriterInstanceModelTest *test, const ModelConfig &config, uint32_t seed, int steps)
{
    std::mt19937 rng(seed);
    std::vector<std::string> history;
    auto trail = [&] {
        std::string text = "config " + std::string(config.name) + " seed " + std::to_string(seed) + "\n";
        for (size_t i = 0; i < history.size(); ++i)
            text += "  " + std::to_string(i) + ": " + history[i] + "\n";
        return text;
    };

    MatchedCounts readerMatched;
    DDS_DataReader *reader = test->makeReader(config, &readerMatched);
    ASSERT_NE(reader, nullptr);
    MatchedCounts writerMatched[2];
    DDS_DataWriter *writers[2] = {nullptr, nullptr};
    WriterModel models[2];
    std::string publications[2];
    std::map<int, ReaderInstance> held;
    std::map<std::string, int> keyOfHandle;
    std::map<int, DDS_InstanceHandle_t> handles;
    int64_t explicitClock = 0;
    int64_t clockStamps = 0;
    std::set<int64_t> usedStamps;
    uint32_t nextValue = 1;

    auto create = [&](int slot) {
        writerMatched[slot].reset();
        writers[slot] = test->makeWriter(config, slot, &writerMatched[slot]);
        ASSERT_NE(writers[slot], nullptr) << trail();
        ASSERT_TRUE(DataWriterInstanceModelTest::eventually([&] { return writerMatched[slot].writer == 1; }))
            << trail();
        /*
         * The reader's side of the match may come later than the writer's: a sample written before it may be
         * outside what the reader takes from that writer.
         */
        const int writing = 1 + (models[1 - slot].exists ? 1 : 0);
        ASSERT_TRUE(DataWriterInstanceModelTest::eventually([&] { return readerMatched.reader == writing; }))
            << trail();
        const DDS_InstanceHandle_t own = DDS_Entity_get_instance_handle(&writers[slot]->entity);
        publications[slot] = HandleBytes(own);
        models[slot] = WriterModel();
        models[slot].exists = true;
    };

    /* The reader's side of one change from a writer; what it delivers goes to expected. */
    std::vector<Delivery> expected;
    auto readerData = [&](int slot, int key, uint32_t value, const ModelStamp &stamp) {
        auto found = held.find(key);
        if (config.bySourceTimestamp && found != held.end() && stamp < found->second.last) {
            /* Too old to keep, but its writer writes the instance all the same. */
            found->second.writers.insert(slot);
            return;
        }
        ReaderInstance &instance = held[key];
        instance.state = kModelAlive;
        instance.writers.insert(slot);
        instance.last = stamp;
        expected.push_back({key, true, value, slot, stamp});
    };
    auto readerDispose = [&](int slot, int key, const ModelStamp &stamp) {
        auto found = held.find(key);
        if (found == held.end())
            return;
        found->second.writers.insert(slot);
        if (config.bySourceTimestamp && stamp < found->second.last)
            return;
        found->second.last = stamp;
        if (found->second.state == kModelAlive) {
            found->second.state = kModelDisposed;
            expected.push_back({key, false, 0, slot, stamp});
        }
    };
    auto readerWriterGone = [&](int slot) {
        for (auto &each : held) {
            if (each.second.writers.erase(slot) != 0 && each.second.writers.empty() &&
                each.second.state == kModelAlive) {
                each.second.state = kModelNoWriters;
                expected.push_back({each.first, false, 0, -1, ModelStamp()});
            }
        }
    };

    /*
     * The writer's side of a write or dispose: the result the call must give, and when it succeeds the instance
     * and the stamp it was written with.
     */
    auto writerAdd = [&](int slot, int key, bool byHandle, const ModelStamp &stamp,
                         ModelStamp *written) -> DDS_ReturnCode_t {
        WriterModel &model = models[slot];
        auto found = model.instances.find(key);
        ModelStamp used = stamp;
        if (config.bySourceTimestamp && found != model.instances.end() && used < found->second.last) {
            if (used.clock || found->second.last.clock || used.value < found->second.last.value - kModelToleranceMs)
                return DDS_RETCODE_BAD_PARAMETER;
            used = found->second.last;
        }
        if (found == model.instances.end()) {
            if (byHandle)
                return DDS_RETCODE_BAD_PARAMETER;
            if (config.maxInstances >= 0 && (DDS_Long)model.instances.size() >= config.maxInstances)
                return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        const int instanceSamples = found == model.instances.end() ? 0 : found->second.samples;
        if (config.keepAll && config.silentReader &&
            ((config.maxSamples >= 0 && model.samples >= config.maxSamples) ||
             (config.maxPerInstance >= 0 && instanceSamples + 1 > config.maxPerInstance)))
            return DDS_RETCODE_TIMEOUT;
        WriterInstance &instance = model.instances[key];
        instance.last = used;
        if (config.keepAll) {
            ++instance.samples;
            ++model.samples;
        }
        *written = used;
        return DDS_RETCODE_OK;
    };
    /* A registration: whether it gives a handle, and the instance it leaves. */
    auto writerRegister = [&](int slot, int key, const ModelStamp &stamp) {
        WriterModel &model = models[slot];
        auto found = model.instances.find(key);
        ModelStamp used = stamp;
        if (config.bySourceTimestamp && found != model.instances.end() && used < found->second.last) {
            if (used.clock || found->second.last.clock || used.value < found->second.last.value - kModelToleranceMs)
                return false;
            used = found->second.last;
        }
        if (found == model.instances.end() && config.maxInstances >= 0 &&
            (DDS_Long)model.instances.size() >= config.maxInstances)
            return false;
        model.instances[key].last = used;
        return true;
    };

    auto nextExplicit = [&](int slot, int key, bool backwards) {
        int64_t value;
        do {
            auto found = models[slot].instances.find(key);
            if (backwards && found != models[slot].instances.end() && !found->second.last.clock)
                value = found->second.last.value - (int64_t)(rng() % 300) - 1;
            else
                value = (explicitClock += 1 + (int64_t)(rng() % 400));
        } while (value < 0 || usedStamps.count(value) != 0);
        usedStamps.insert(value);
        ModelStamp stamp;
        stamp.value = value;
        return stamp;
    };
    /*
     * The writers' clock counts in milliseconds: two writers stamping one instance within the same one would tie,
     * which the reader settles by their identities. A run ordered by source timestamp lets the clock move on first,
     * counted from this call: the change the clock stamped last was written before it, however long its thread was
     * held back after taking its stamp, so two milliseconds later that change's millisecond is over. (Counted from
     * the last call, a change written 2 ms late fell within the same millisecond as the next one.)
     */
    auto clockStamp = [&] {
        if (config.bySourceTimestamp) {
            const double from = TestClock_seconds();
            while (TestClock_seconds() < from + 0.002)
                usleep(200);
        }
        ModelStamp stamp;
        stamp.clock = true;
        stamp.value = ++clockStamps;
        return stamp;
    };

    /* Waits for what the model delivers, takes everything the reader holds and compares it, instance by instance. */
    auto settle = [&] {
        size_t arrived = 0;
        auto poll = [&] {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, false,
                                                      [&](const DDS_KeyedOctets *, const DDS_SampleInfo &info) {
                                                          if (info.sample_state == kModelNotRead)
                                                              ++arrived;
                                                      });
            return arrived >= expected.size();
        };
        if (!expected.empty())
            DataWriterInstanceModelTest::eventually(poll);
        else
            poll();
        std::map<int, std::vector<std::string>> got;
        std::map<int, std::vector<std::string>> want;
        std::map<int, std::vector<DDS_Long>> states;
        std::string taken;
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                const std::string bytes = HandleBytes(info.instance_handle);
                if (sample != nullptr) {
                    const int key = atoi(sample->key + 3);
                    keyOfHandle[bytes] = key;
                }
                auto known = keyOfHandle.find(bytes);
                const int key = known != keyOfHandle.end() ? known->second : -1;
                std::string text =
                    sample != nullptr ? "data " + std::to_string(KeyedOctets_numberOf(sample)) : "change";
                const std::string publication = HandleBytes(info.publication_handle);
                if (sample != nullptr || info.instance_state == kModelDisposed) {
                    int writer = -1;
                    for (int w = 0; w < 2; ++w)
                        if (publication == publications[w])
                            writer = w;
                    text += " w" + std::to_string(writer);
                }
                if (info.source_timestamp.sec >= 0 && info.source_timestamp.sec < kModelBaseSeconds + 1000000)
                    text += " at " +
                            std::to_string((int64_t)(info.source_timestamp.sec - kModelBaseSeconds) * 1000 +
                                           info.source_timestamp.nanosec / 1000000u) +
                            "ms";
                got[key].push_back(text);
                states[key].push_back(info.instance_state);
                taken += " " + std::to_string(key) + ":" + text;
            });
        for (const Delivery &d : expected) {
            std::string text = d.valid ? "data " + std::to_string(d.value) : "change";
            if (d.valid || held.at(d.key).state == kModelDisposed)
                text += " w" + std::to_string(d.writer);
            if (!d.stamp.clock && d.stamp.value >= 0)
                text += " at " + std::to_string(d.stamp.value) + "ms";
            want[d.key].push_back(text);
        }
        history.back() += " ->" + taken;
        auto show = [](const std::map<int, std::vector<std::string>> &byKey) {
            std::string text;
            for (const auto &each : byKey) {
                text += "  key " + std::to_string(each.first) + ":";
                for (const std::string &s : each.second)
                    text += " [" + s + "]";
                text += "\n";
            }
            return text;
        };
        auto heldText = [&] {
            std::string text = "model instances:\n";
            for (const auto &each : held) {
                text += "  key " + std::to_string(each.first) + " state " + std::to_string(each.second.state) +
                        " last " + ModelStamp_text(each.second.last) + " writers";
                for (int w : each.second.writers)
                    text += " " + std::to_string(w);
                text += "\n";
            }
            return text;
        };
        ASSERT_EQ(got, want) << "reader took:\n" << show(got) << "model:\n" << show(want) << heldText() << trail();
        for (const auto &each : states) {
            for (DDS_Long state : each.second)
                ASSERT_EQ(state, held.at(each.first).state) << "key " << each.first << "\n" << trail();
        }
        expected.clear();
        /* Everything taken: an instance that is not alive and has no writers is forgotten. */
        for (auto it = held.begin(); it != held.end();) {
            if (it->second.state != kModelAlive && it->second.writers.empty())
                it = held.erase(it);
            else
                ++it;
        }
    };

    /*
     * Deletes the writer with what it holds, by itself or with the rest of its publisher (which holds no other
     * endpoint); it disposes its instances first when it is set to.
     */
    auto remove = [&](int slot, bool withPublisherContents) {
        history.push_back("w" + std::to_string(slot) +
                          (withPublisherContents ? " delete publisher contents" : " delete writer"));
        if (config.autodispose[slot]) {
            for (const auto &each : models[slot].instances)
                readerDispose(slot, each.first, clockStamp());
        }
        readerWriterGone(slot);
        const DDS_ReturnCode_t result = withPublisherContents
                                            ? DDS_Publisher_delete_contained_entities(test->publishers[slot])
                                            : DDS_Publisher_delete_datawriter(test->publishers[slot], writers[slot]);
        ASSERT_EQ(result, DDS_RETCODE_OK) << trail();
        writers[slot] = nullptr;
        models[slot] = WriterModel();
    };

    for (int slot = 0; slot < 2; ++slot) {
        create(slot);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ASSERT_TRUE(DataWriterInstanceModelTest::eventually([&] { return readerMatched.reader == 2; })) << trail();

    for (int step = 0; step < steps; ++step) {
        const int slot = (int)(rng() % 2);
        const int key = (int)(rng() % kModelKeys);
        DDS_DataWriter *writer = writers[slot];
        const std::string who = "w" + std::to_string(slot) + " key" + std::to_string(key);
        if (!models[slot].exists) {
            if (rng() % 3 == 0) {
                history.push_back(who + " create");
                create(slot);
                if (::testing::Test::HasFatalFailure())
                    return;
            } else {
                history.push_back(who + " (absent)");
            }
            settle();
            if (::testing::Test::HasFatalFailure())
                return;
            continue;
        }
        const int operation = (int)(rng() % 100);
        const auto knownHandle = handles.find(key);
        if (operation < 22) {
            /* Write with the nil handle, stamped by the writer's clock. */
            const uint32_t value = nextValue++;
            ModelStamp written;
            const DDS_ReturnCode_t want = writerAdd(slot, key, false, clockStamp(), &written);
            history.push_back(who + " write " + std::to_string(value));
            const DDS_ReturnCode_t result =
                DataWriterInstanceModelTest::write(writer, key, value, DDS_HANDLE_NIL, nullptr);
            history.back() += " = " + std::to_string(result);
            ASSERT_EQ(result, want) << trail();
            if (result == DDS_RETCODE_OK)
                readerData(slot, key, value, written);
        } else if (operation < 34 && knownHandle != handles.end()) {
            /* Write with the key's handle: refused while the writer holds no such instance. */
            const uint32_t value = nextValue++;
            ModelStamp written;
            const DDS_ReturnCode_t want = writerAdd(slot, key, true, clockStamp(), &written);
            history.push_back(who + " write by handle " + std::to_string(value));
            const DDS_ReturnCode_t result =
                DataWriterInstanceModelTest::write(writer, key, value, knownHandle->second, nullptr);
            history.back() += " = " + std::to_string(result);
            ASSERT_EQ(result, want) << trail();
            if (result == DDS_RETCODE_OK)
                readerData(slot, key, value, written);
        } else if (operation < 56) {
            /* Write with a source timestamp of the application's, going back now and then. */
            const bool backwards = rng() % 3 == 0;
            const ModelStamp stamp = nextExplicit(slot, key, backwards);
            const uint32_t value = nextValue++;
            ModelStamp written;
            const DDS_ReturnCode_t want = writerAdd(slot, key, false, stamp, &written);
            history.push_back(who + " write " + std::to_string(value) + " at " + ModelStamp_text(stamp));
            const DDS_Time_t time = ModelStamp_time(stamp);
            const DDS_ReturnCode_t result =
                DataWriterInstanceModelTest::write(writer, key, value, DDS_HANDLE_NIL, &time);
            history.back() += " = " + std::to_string(result);
            ASSERT_EQ(result, want) << trail();
            if (result == DDS_RETCODE_OK)
                readerData(slot, key, value, written);
        } else if (operation < 70) {
            /* Register, with the writer's clock or with a timestamp of the application's. */
            const bool stamped = rng() % 2 == 0;
            const ModelStamp stamp = stamped ? nextExplicit(slot, key, rng() % 3 == 0) : clockStamp();
            const bool want = writerRegister(slot, key, stamp);
            history.push_back(who + " register" + (stamped ? " at " + ModelStamp_text(stamp) : std::string()));
            const DDS_InstanceHandle_t handle =
                stamped ? test->registerStamped(writer, key, ModelStamp_time(stamp))
                        : KeyedOctets_register(writer, DataWriterInstanceModelTest::keyOf(key));
            const bool registered = !DDS_InstanceHandle_equalsI(&handle, &DDS_HANDLE_NIL);
            history.back() += registered ? " = handle" : " = nil";
            ASSERT_EQ(registered, want) << trail();
            if (registered) {
                /* One handle per key, whichever writer registered it. */
                auto known = handles.emplace(key, handle).first;
                ASSERT_EQ(HandleBytes(known->second), HandleBytes(handle)) << trail();
                ASSERT_EQ(known->second.kind, handle.kind) << trail();
                for (const auto &other : handles)
                    ASSERT_TRUE(other.first == key || HandleBytes(other.second) != HandleBytes(handle)) << trail();
            }
        } else if (operation < 86) {
            /* Dispose by key (nil handle) or by the key's handle (no data). */
            const bool byHandle = knownHandle != handles.end() && rng() % 2 == 0;
            ModelStamp written;
            const DDS_ReturnCode_t want = writerAdd(slot, key, byHandle, clockStamp(), &written);
            history.push_back(who + (byHandle ? " dispose by handle" : " dispose"));
            const DDS_ReturnCode_t result =
                DataWriterInstanceModelTest::dispose(writer, key, byHandle ? knownHandle->second : DDS_HANDLE_NIL);
            history.back() += " = " + std::to_string(result);
            ASSERT_EQ(result, want) << trail();
            if (result == DDS_RETCODE_OK)
                readerDispose(slot, key, written);
        } else if (operation < 90) {
            const bool withPublisherContents = rng() % 2 == 0;
            remove(slot, withPublisherContents);
            if (::testing::Test::HasFatalFailure())
                return;
        } else {
            history.push_back(who + " settle");
        }
        settle();
        if (::testing::Test::HasFatalFailure())
            return;
    }

    /* At the end every writer goes, with what it holds, and the reader is left with nothing. */
    for (int slot = 0; slot < 2; ++slot) {
        if (!models[slot].exists)
            continue;
        remove(slot, !config.autodispose[slot]);
        if (::testing::Test::HasFatalFailure())
            return;
        settle();
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_TRUE(held.empty()) << trail();
    std::vector<KeyedOctetsHeld> left;
    EXPECT_FALSE(KeyedOctets_readOrTake(reader, false, &left, 4)) << trail();
    EXPECT_EQ(DDS_Subscriber_delete_datareader(test->subscribers[0], reader), DDS_RETCODE_OK) << trail();
}

/* What the reader took, as "key=number" for samples and "key:state" for changes, in the order taken. */
std::vector<std::string> ModelTaken(DDS_DataReader *reader, size_t count)
{
    std::vector<std::string> taken;
    DataWriterInstanceModelTest::eventually([&] {
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                taken.push_back(sample != nullptr
                                    ? std::string(sample->key) + "=" + std::to_string(KeyedOctets_numberOf(sample))
                                    : KeyedOctets_handleText(info.instance_handle).substr(0, 8) + ":" +
                                          std::to_string(info.instance_state));
            });
        return taken.size() >= count;
    });
    return taken;
}

/*
 * A writer that disposes unregistered instances disposes them when it is deleted, by itself or with its publisher's
 * contents, and its reader sees them disposed, not merely without writers, whatever the writer's max blocking time. A
 * withdrawal that does not wait for the disposals (a writer that may not block, or one that goes with its publisher's
 * contents) overtakes them, and the reader drops them.
 */
TEST_F(DataWriterInstanceModelTest, ADeletedWriterDisposesItsInstancesForItsReader)
{
    ModelConfig config = kModelConfigs[0];
    struct Case {
        const char *what;
        bool blocks;
        bool withPublisherContents;
    } cases[] = {
        {"blocking for a second", true, false},
        {"never blocking", false, false},
        {"blocking for a second, with the publisher's contents", true, true},
        {"never blocking, with the publisher's contents", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        config.blocks = c.blocks;
        MatchedCounts readerMatched;
        MatchedCounts writerMatched;
        DDS_DataReader *reader = makeReader(config, &readerMatched);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(config, 0, &writerMatched);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(eventually([&] { return readerMatched.reader == 1 && writerMatched.writer == 1; }));
        ASSERT_EQ(write(writer, 1, 10, DDS_HANDLE_NIL, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(write(writer, 2, 20, DDS_HANDLE_NIL, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(ModelTaken(reader, 2).size(), 2u);
        ASSERT_EQ(c.withPublisherContents ? DDS_Publisher_delete_contained_entities(publishers[0])
                                          : DDS_Publisher_delete_datawriter(publishers[0], writer),
                  DDS_RETCODE_OK);
        const std::vector<std::string> taken = ModelTaken(reader, 2);
        ASSERT_EQ(taken.size(), 2u);
        for (const std::string &change : taken)
            EXPECT_EQ(change.substr(change.size() - 2), ":2") << change;
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    }
}

/*
 * A write or a dispose that gives a sample and a handle goes by the handle: a handle of another instance than the
 * sample's key is refused (precondition not met) and changes nothing, neither the instance it names, whose key stays
 * its own, nor the sample's; a handle the writer never registered, or one another writer registered, stays a bad
 * parameter, and the sample's own handle is taken. A batching writer, whose samples wait in its batch before they
 * reach its history, refuses the same handles.
 */
TEST_F(DataWriterInstanceModelTest, ASampleWithTheHandleOfAnotherInstanceIsRefused)
{
    for (const bool batching : {false, true}) {
        SCOPED_TRACE(batching ? "batching writer" : "plain writer");
        ModelConfig config = kModelConfigs[0];
        MatchedCounts readerMatched;
        MatchedCounts writerMatched;
        MatchedCounts otherMatched;
        DDS_DataReader *reader = makeReader(config, &readerMatched);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *other = makeWriter(config, 0, &otherMatched);
        ASSERT_NE(other, nullptr);
        DDS_DataWriter *writer = makeWriter(config, 0, &writerMatched, [&](DDS_DataWriterQos &qos) {
            if (batching) {
                qos.batch.enable = DDS_BOOLEAN_TRUE;
                qos.batch.max_samples = 4;
                qos.batch.max_flush_delay = {0, 1000000u};
            }
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(eventually(
            [&] { return readerMatched.reader == 2 && writerMatched.writer == 1 && otherMatched.writer == 1; }));
        std::string keys[2] = {keyOf(1), keyOf(2)};
        DDS_KeyedOctets holders[2] = {{&keys[0][0], 0, nullptr}, {&keys[1][0], 0, nullptr}};
        const DDS_InstanceHandle_t handles[2] = {DDS_DataWriter_register_instance_untypedI(writer, &holders[0]),
                                                 DDS_DataWriter_register_instance_untypedI(writer, &holders[1])};
        ASSERT_NE(handles[0].kind, 0);
        ASSERT_NE(handles[1].kind, 0);
        DDS_InstanceHandle_t unknown = handles[0];
        unknown.value[5] ^= 0x55;
        std::string otherKey = keyOf(3);
        DDS_KeyedOctets otherHolder = {&otherKey[0], 0, nullptr};
        const DDS_InstanceHandle_t foreign = DDS_DataWriter_register_instance_untypedI(other, &otherHolder);
        ASSERT_NE(foreign.kind, 0);

        enum Operation { kWrite, kDispose, kDisposeByHandle };
        struct Case {
            const char *what;
            Operation operation;
            int key;
            const DDS_InstanceHandle_t *handle;
            DDS_ReturnCode_t result;
        } cases[] = {
            {"write of key 2 with key 1's handle", kWrite, 2, &handles[0], DDS_RETCODE_PRECONDITION_NOT_MET},
            {"write of key 1 with key 2's handle", kWrite, 1, &handles[1], DDS_RETCODE_PRECONDITION_NOT_MET},
            {"dispose of key 2 with key 1's handle", kDispose, 2, &handles[0], DDS_RETCODE_PRECONDITION_NOT_MET},
            {"write with a handle never registered", kWrite, 1, &unknown, DDS_RETCODE_BAD_PARAMETER},
            {"write of key 2 with another writer's handle", kWrite, 2, &foreign, DDS_RETCODE_BAD_PARAMETER},
            {"write of its key with another writer's handle", kWrite, 3, &foreign, DDS_RETCODE_BAD_PARAMETER},
            {"dispose of key 2 with another writer's handle", kDispose, 2, &foreign, DDS_RETCODE_BAD_PARAMETER},
            {"dispose by another writer's handle alone", kDisposeByHandle, 0, &foreign, DDS_RETCODE_BAD_PARAMETER},
            {"write of key 1 with its own handle", kWrite, 1, &handles[0], DDS_RETCODE_OK},
            {"write of key 2 with its own handle", kWrite, 2, &handles[1], DDS_RETCODE_OK},
        };
        uint32_t value = 1;
        size_t written = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            DDS_ReturnCode_t result;
            if (c.operation == kWrite) {
                result = write(writer, c.key, value++, *c.handle, nullptr);
            } else {
                std::string text = keyOf(c.key);
                DDS_KeyedOctets sample = {&text[0], 0, nullptr};
                result = DDS_DataWriter_dispose_untyped_generalI(
                    writer, nullptr, c.operation == kDispose ? &sample : nullptr, c.handle, nullptr);
            }
            EXPECT_EQ(result, c.result);
            written += result == DDS_RETCODE_OK ? 1 : 0;
        }

        /* Only what was taken reaches the reader: each instance alive, under its own handle, with its own key. */
        std::vector<std::string> taken;
        eventually([&] {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(
                reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                    const int slot = DDS_InstanceHandle_equalsI(&info.instance_handle, &handles[0])   ? 0
                                     : DDS_InstanceHandle_equalsI(&info.instance_handle, &handles[1]) ? 1
                                                                                                      : -1;
                    taken.push_back(std::string(sample != nullptr ? sample->key : "-") + "@" + std::to_string(slot) +
                                    ":" + std::to_string(info.instance_state));
                    if (slot >= 0) {
                        char text[32] = {};
                        DDS_KeyedOctets holder = {text, 0, nullptr};
                        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder, &info.instance_handle),
                                  DDS_RETCODE_OK);
                        EXPECT_EQ(std::string(text), keys[slot]);
                    }
                });
            return taken.size() >= written;
        });
        usleep(100000);
        LoanedSamples_readOrTake<DDS_KeyedOctets>(
            reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
                taken.push_back(std::string("late ") + (sample != nullptr ? sample->key : "-"));
            });
        EXPECT_EQ(taken, (std::vector<std::string>{"key1@0:1", "key2@1:1"}));
        /* The writers' listeners count into this frame: the writers go first. */
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], other), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    }
}

/*
 * Key 0 of interop::Keyed (a long key, its own key hash) has sixteen zero octets for its key hash, the value of the
 * nil handle with another kind: its writer registers it and disposes it by that handle, and its reader keeps it under
 * that handle, gives its key back and walks it first among the instances, from the nil handle on.
 */
TEST_F(DataWriterInstanceModelTest, TheInstanceWhoseKeyHashIsAllZeroIsAnInstanceLikeAnyOther)
{
    ASSERT_TRUE(keyed.load(testTempPath("DataWriterInstanceModelZeroKey.xml")));
    ASSERT_EQ(keyed.registerWith(participant, "interop::Keyed"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "ZeroKeyed", "interop::Keyed",
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    MatchedCounts readerMatched;
    MatchedCounts writerMatched;
    DDS_DataReader *reader = KeyedOctets_makeReader(subscribers[0], &topic->description, &readerMatched);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &qos, "ZeroKeyed"), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriterListener listener = {};
    listener.listener_data = &writerMatched;
    listener.on_publication_matched = MatchedCounts_onPublicationMatched;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publishers[0], topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(eventually([&] { return readerMatched.reader == 1 && writerMatched.writer == 1; }));

    KeyedSample zero(keyed.type);
    ASSERT_TRUE(zero.set(0, 0, "zero"));
    const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, &zero.data);
    EXPECT_NE(handle.kind, 0) << "a registered instance";
    const unsigned char allZero[16] = {};
    EXPECT_EQ(memcmp(handle.value, allZero, sizeof(allZero)), 0);
    auto writeKey = [&](int32_t id, int32_t seq, const DDS_InstanceHandle_t &given) {
        KeyedSample sample(keyed.type);
        EXPECT_TRUE(sample.set(id, seq, "k" + std::to_string(id)));
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.handle = given;
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample.data, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    };
    EXPECT_EQ(writeKey(2, 1, DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(writeKey(0, 2, handle), DDS_RETCODE_OK);
    EXPECT_EQ(writeKey(1, 3, DDS_HANDLE_NIL), DDS_RETCODE_OK);

    /* One next-instance read a call, from nil on: "id:seq" of what each gave, and the handles it gave them. */
    auto walk = [&](std::vector<DDS_InstanceHandle_t> *handles) {
        std::vector<std::string> seen;
        DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
        for (int step = 0; step < 8; ++step) {
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_next_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_DynamicData),
                DDS_LENGTH_UNLIMITED, &previous, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                DDS_BOOLEAN_FALSE);
            if (result != DDS_RETCODE_OK) {
                EXPECT_EQ(result, DDS_RETCODE_NO_DATA);
                DDS_SampleInfoSeq_finalize(&infos);
                break;
            }
            std::string text;
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                text += (i > 0 ? " " : "") + (info->valid_data ? keyedLongMember(received[i], "id") + ":" +
                                                                     keyedLongMember(received[i], "seq")
                                                               : "state" + std::to_string(info->instance_state));
            }
            previous = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
            if (handles != nullptr)
                handles->push_back(previous);
            seen.push_back(text);
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            DDS_SampleInfoSeq_finalize(&infos);
        }
        return seen;
    };
    std::vector<DDS_InstanceHandle_t> handles;
    std::vector<std::string> seen;
    ASSERT_TRUE(eventually([&] {
        handles.clear();
        seen = walk(&handles);
        return seen.size() >= 3;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"0:2", "1:3", "2:1"}));
    ASSERT_FALSE(handles.empty());
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&handles[0], &handle)) << "the writer's handle is the reader's";
    KeyedSample holder(keyed.type);
    ASSERT_TRUE(holder.set(7, 7, "x"));
    EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, &holder.data, &handles[0]), DDS_RETCODE_OK);
    EXPECT_EQ(keyedLongMember(&holder.data, "id"), "0");

    /* Disposed by its handle alone, it is still walked first, disposed. */
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &handle, nullptr), DDS_RETCODE_OK);
    ASSERT_TRUE(eventually([&] {
        seen = walk(nullptr);
        return !seen.empty() && seen[0] == "0:2 state2";
    })) << (seen.empty() ? std::string("nothing") : seen[0]);
    EXPECT_EQ(seen.size(), 3u);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/* A writer's one representation, XCDR2 or XCDR, and whether its key hashes are MD5 digests by its property. */
struct ModelRepresentation {
    const char *what;
    bool xcdr2;
    bool md5;
};

/* The writer's QoS set to that representation and those key hashes. */
void ModelWriter_setRepresentation(DDS_DataWriterQos &qos, const ModelRepresentation &r)
{
    TestQos_setRepresentations(&qos.representation,
                               {r.xcdr2 ? DDS_XCDR2_DATA_REPRESENTATION : DDS_XCDR_DATA_REPRESENTATION});
    if (r.md5)
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.type_plugin.force_md5_keyhash", "1",
                                                 DDS_BOOLEAN_FALSE);
}

/*
 * The handle a writer's registration gives names the instance in the writer's own writes and disposals whatever the
 * writer's representation and key hashes: also a writer whose key hashes are MD5 digests by its property, whose
 * handles are of the protected kinds. Each write and disposal reaches the reader, in one instance.
 */
TEST_F(DataWriterInstanceModelTest, AWriterTakesBackTheHandlesItsRegistrationsGive)
{
    const ModelRepresentation cases[] = {
        {"XCDR", false, false},
        {"XCDR2", true, false},
        {"XCDR with MD5 key hashes", false, true},
        {"XCDR2 with MD5 key hashes", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MatchedCounts readerMatched;
        MatchedCounts writerMatched;
        DDS_DataReader *reader =
            KeyedOctets_makeReader(subscribers[0], &octets->description, &readerMatched, [](DDS_DataReaderQos &qos) {
                TestQos_setRepresentations(&qos.representation,
                                           {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
            });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(kModelConfigs[0], 0, &writerMatched,
                                            [&](DDS_DataWriterQos &qos) { ModelWriter_setRepresentation(qos, c); });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(eventually([&] { return readerMatched.reader == 1 && writerMatched.writer == 1; }));
        std::string key = keyOf(1);
        DDS_KeyedOctets holder = {&key[0], 0, nullptr};
        const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, &holder);
        ASSERT_NE(handle.kind, 0);
        EXPECT_EQ(DDS_DataWriter_register_instance_untypedI(writer, &holder).kind, handle.kind) << "registered again";
        EXPECT_EQ(write(writer, 1, 7, handle, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &handle, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &holder, &handle, nullptr), DDS_RETCODE_OK);

        /* The sample, then the disposal (a second disposal of a disposed instance changes nothing there). */
        std::vector<std::string> taken;
        std::set<std::string> instances;
        DDS_Long state = 0;
        auto takeAll = [&] {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(
                reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                    taken.push_back(sample != nullptr ? sample->key : "-");
                    instances.insert(KeyedOctets_handleText(info.instance_handle));
                    state = info.instance_state;
                });
            return taken.size() >= 2;
        };
        eventually(takeAll);
        usleep(100000);
        takeAll();
        EXPECT_EQ(taken, (std::vector<std::string>{"key1", "-"}));
        EXPECT_EQ(instances.size(), 1u);
        EXPECT_EQ(state, kModelDisposed);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    }
}

/* What a writer's listener was told of its instances: the last instance that missed its deadline, and the replaced. */
struct HeardInstances {
    std::mutex lock;
    int deadlines = 0;
    DDS_InstanceHandle_t missed = DDS_HANDLE_NIL;
    std::vector<DDS_InstanceHandle_t> replaced;
};

/*
 * The handles a writer's statuses name its instances by are the handles its registrations gave, kind and all,
 * whatever its representation and key hashes: equal to them, and taken back by its writes.
 */
TEST_F(DataWriterInstanceModelTest, AWritersStatusesNameItsInstancesByTheHandlesItsRegistrationsGave)
{
    const ModelRepresentation cases[] = {
        {"XCDR", false, false},
        {"XCDR2", true, false},
        {"XCDR2 with MD5 key hashes", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HeardInstances heard;
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &qos, "Octets"), DDS_RETCODE_OK);
        qos.deadline.period = {0, 50000000u};
        qos.resource_limits.max_instances = 2;
        qos.resource_limits.initial_instances = 1;
        qos.writer_resource_limits.instance_replacement = DDS_ALIVE_INSTANCE_REPLACEMENT;
        ModelWriter_setRepresentation(qos, c);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &heard;
        listener.on_offered_deadline_missed = [](void *data, DDS_DataWriter *,
                                                 const DDS_OfferedDeadlineMissedStatus *status) {
            HeardInstances *h = static_cast<HeardInstances *>(data);
            std::lock_guard<std::mutex> guard(h->lock);
            h->missed = status->last_instance_handle;
            ++h->deadlines;
        };
        listener.on_instance_replaced = [](void *data, DDS_DataWriter *, const DDS_InstanceHandle_t *handle) {
            HeardInstances *h = static_cast<HeardInstances *>(data);
            std::lock_guard<std::mutex> guard(h->lock);
            h->replaced.push_back(*handle);
        };
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
            publishers[0], octets, &qos, &listener, DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_INSTANCE_REPLACED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        std::string keys[3] = {keyOf(1), keyOf(2), keyOf(3)};
        DDS_KeyedOctets holders[3] = {{&keys[0][0], 0, nullptr}, {&keys[1][0], 0, nullptr}, {&keys[2][0], 0, nullptr}};
        const DDS_InstanceHandle_t first = DDS_DataWriter_register_instance_untypedI(writer, &holders[0]);
        ASSERT_NE(first.kind, 0);
        EXPECT_EQ(write(writer, 1, 1, first, nullptr), DDS_RETCODE_OK);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> guard(heard.lock);
            return heard.deadlines > 0;
        }));
        DDS_InstanceHandle_t missed;
        {
            std::lock_guard<std::mutex> guard(heard.lock);
            missed = heard.missed;
        }
        EXPECT_TRUE(DDS_InstanceHandle_equalsI(&missed, &first))
            << "kind " << missed.kind << ", registered " << first.kind;
        EXPECT_EQ(write(writer, 1, 2, missed, nullptr), DDS_RETCODE_OK);

        /* Two more keys at a limit of two: the first, alive and with nothing unacknowledged, makes way. */
        EXPECT_NE(DDS_DataWriter_register_instance_untypedI(writer, &holders[1]).kind, 0);
        EXPECT_NE(DDS_DataWriter_register_instance_untypedI(writer, &holders[2]).kind, 0);
        std::vector<DDS_InstanceHandle_t> replaced;
        {
            std::lock_guard<std::mutex> guard(heard.lock);
            replaced = heard.replaced;
        }
        ASSERT_EQ(replaced.size(), 1u);
        EXPECT_TRUE(DDS_InstanceHandle_equalsI(&replaced[0], &first))
            << "kind " << replaced[0].kind << ", registered " << first.kind;
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
    }
}

/* Parameters: the configuration and the seed. */
TEST_P(DataWriterInstanceModelTest, InstancesFollowTheModelOfTheirWriters)
{
    runModel(this, kModelConfigs[std::get<0>(GetParam())], std::get<1>(GetParam()), 120);
}

INSTANTIATE_TEST_SUITE_P(Runs, DataWriterInstanceModelTest,
                         ::testing::Combine(::testing::Range(0,
                                                             (int)(sizeof(kModelConfigs) / sizeof(kModelConfigs[0]))),
                                            ::testing::Values(1u, 2u, 3u)),
                         [](const ::testing::TestParamInfo<std::tuple<int, uint32_t>> &info) {
                             return std::string(kModelConfigs[std::get<0>(info.param)].name) + "Seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace writer_instances
} // namespace
