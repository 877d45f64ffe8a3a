#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "dds/dds.h"
#include "pres/readerqueue/CollatorReceiveFixture.h"

#include "Sample12.h"
#include "support/TestDomain.h"

/*
 * The same operations go to a reader of Cyclone DDS, in this process, and to
 * a keyed queue; the states, generation counts and ranks of what each takes
 * must agree, instance by instance.
 */

namespace {

enum CollatorCycloneOp { OP_WRITE, OP_DISPOSE, OP_UNREGISTER };

struct CollatorCycloneStep {
    int writer; /* 0 or 1 */
    CollatorCycloneOp op;
    int32_t key;
    int64_t stampMs;
};

struct CollatorCycloneScenario {
    const char *name;
    bool exclusive;
    int32_t strengths[2];
    int32_t depth;
    std::vector<CollatorCycloneStep> steps;
};

/* What a take reports of one sample, as both sides can say it. */
struct CollatorCycloneInfo {
    int32_t sampleState, viewState, instanceState, validData;
    int32_t disposedGeneration, noWritersGeneration, sampleRank, generationRank, absoluteGenerationRank;
    bool operator==(const CollatorCycloneInfo &o) const
    {
        return sampleState == o.sampleState && viewState == o.viewState && instanceState == o.instanceState &&
               validData == o.validData && disposedGeneration == o.disposedGeneration &&
               noWritersGeneration == o.noWritersGeneration && sampleRank == o.sampleRank &&
               generationRank == o.generationRank && absoluteGenerationRank == o.absoluteGenerationRank;
    }
};

std::ostream &operator<<(std::ostream &out, const CollatorCycloneInfo &i)
{
    return out << "{st " << i.sampleState << " vw " << i.viewState << " is " << i.instanceState << " valid "
               << i.validData << " gen " << i.disposedGeneration << "/" << i.noWritersGeneration << " rank "
               << i.sampleRank << "/" << i.generationRank << "/" << i.absoluteGenerationRank << "}";
}

typedef std::map<int32_t, std::vector<CollatorCycloneInfo>> CollatorCycloneTaken;

dds_time_t CollatorCyclone_stamp(int64_t ms)
{
    return DDS_MSECS(1000 + ms);
}

CollatorCycloneTaken CollatorCyclone_runCyclone(const CollatorCycloneScenario &s, int32_t domain)
{
    CollatorCycloneTaken taken;
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)domain, nullptr, nullptr);
    EXPECT_GT(participant, 0);
    const std::string topicName = std::string("collator_oracle_") + s.name;
    const dds_entity_t topic =
        dds_create_topic(participant, &Oracle_Sample12_desc, topicName.c_str(), nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, s.depth);
    dds_qset_destination_order(qos, DDS_DESTINATIONORDER_BY_SOURCE_TIMESTAMP);
    dds_qset_ownership(qos, s.exclusive ? DDS_OWNERSHIP_EXCLUSIVE : DDS_OWNERSHIP_SHARED);
    dds_qset_writer_data_lifecycle(qos, false);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    dds_entity_t writers[2];
    for (int w = 0; w < 2; ++w) {
        dds_qos_t *writerQos = dds_create_qos();
        dds_copy_qos(writerQos, qos);
        dds_qset_ownership_strength(writerQos, s.strengths[w]);
        writers[w] = dds_create_writer(participant, topic, writerQos, nullptr);
        dds_delete_qos(writerQos);
    }
    dds_delete_qos(qos);
    for (const CollatorCycloneStep &step : s.steps) {
        Oracle_Sample12 sample = {step.key, (int32_t)step.stampMs, step.writer};
        const dds_time_t stamp = CollatorCyclone_stamp(step.stampMs);
        switch (step.op) {
        case OP_WRITE:
            dds_write_ts(writers[step.writer], &sample, stamp);
            break;
        case OP_DISPOSE:
            dds_dispose_ts(writers[step.writer], &sample, stamp);
            break;
        case OP_UNREGISTER:
            dds_unregister_instance_ts(writers[step.writer], &sample, stamp);
            break;
        }
    }
    Oracle_Sample12 buffers[64];
    void *samples[64];
    for (int i = 0; i < 64; ++i) {
        samples[i] = &buffers[i];
    }
    dds_sample_info_t infos[64];
    const int32_t count = dds_take(reader, samples, infos, 64, 64);
    for (int32_t i = 0; i < count; ++i) {
        const dds_sample_info_t &info = infos[i];
        /* Cyclone numbers views and instance states as mask bits of its own. */
        const int32_t view = info.view_state == DDS_VST_NEW ? 1 : 2;
        const int32_t instance = info.instance_state == DDS_IST_ALIVE                ? 1
                                 : info.instance_state == DDS_IST_NOT_ALIVE_DISPOSED ? 2
                                                                                     : 4;
        taken[buffers[i].id].push_back({(int32_t)info.sample_state, view, instance, info.valid_data ? 1 : 0,
                                        (int32_t)info.disposed_generation_count,
                                        (int32_t)info.no_writers_generation_count, (int32_t)info.sample_rank,
                                        (int32_t)info.generation_rank, (int32_t)info.absolute_generation_rank});
    }
    dds_delete(participant);
    return taken;
}

CollatorCycloneTaken CollatorCyclone_runCollator(const CollatorCycloneScenario &s)
{
    CollatorCycloneTaken taken;
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.depth = s.depth;
    property.ownershipKind = s.exclusive ? 1 : 0;
    property.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    property.instanceAllocation.maximal = -1;
    CollatorAdmitBench bench(property);
    EXPECT_NE(nullptr, bench.collator);
    if (bench.collator == nullptr) {
        return taken;
    }
    PRESCstReaderCollatorRemoteWriterQueue *writers[2] = {bench.writer(1, s.strengths[0]),
                                                          bench.writer(2, s.strengths[1])};
    int64_t sn[2] = {0, 0};
    int64_t now = 0;
    for (const CollatorCycloneStep &step : s.steps) {
        const QELNtpTime stamp = CollatorAdmitFixture_ms(1000 + step.stampMs);
        const int32_t change = step.op == OP_WRITE ? 0 : (step.op == OP_DISPOSE ? 2 : 1);
        PRESCstReaderCollatorEntry *entry = bench.entry((uint8_t)step.key, writers[step.writer], ++sn[step.writer],
                                                        change, s.strengths[step.writer], &stamp);
        bench.admit(entry, writers[step.writer], nullptr, CollatorAdmitFixture_ms(100000 + ++now));
    }
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0;
    int32_t infoCount = 0;
    int32_t status = 0;
    uint32_t mask = 0;
    PRESCstReaderCollator_readOrTake(bench.collator, nullptr, &data, &dataCount, &infos, &infoCount, &status, nullptr,
                                     -1, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, QEL_TRUE, &mask,
                                     bench.changes);
    for (int32_t i = 0; i < infoCount; ++i) {
        const PRESReaderQueueSampleInfo &info = *infos[i];
        taken[info.instanceHandle.value[0]].push_back(
            {info.sampleState, info.viewState, info.instanceState, info.validData, info.disposedGenerationCount,
             info.noWritersGenerationCount, info.sampleRank, info.generationRank, info.absoluteGenerationRank});
    }
    if (infos != nullptr) {
        PRESCstReaderCollator_finish(bench.collator, data, dataCount, infos, infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(bench.collator, &infoArray, &data);
    }
    return taken;
}

/*
 * The one difference kept on purpose: a dispose or unregister always leaves
 * the keyed queue an invalid sample that reports the new state, where Cyclone
 * reports it on the instance's remaining samples only. Those trailing invalid
 * samples are left out of the comparison, and the ranks of the samples before
 * them no longer count them; the states they carry must be the instance's.
 */
std::vector<CollatorCycloneInfo>
CollatorCyclone_withoutTrailingStateSamples(std::vector<CollatorCycloneInfo> ours,
                                            const std::vector<CollatorCycloneInfo> &cyclone)
{
    int32_t stripped = 0;
    while (ours.size() > cyclone.size() && !ours.empty() && ours.back().validData == 0) {
        EXPECT_EQ(cyclone.back().instanceState, ours.back().instanceState);
        ours.pop_back();
        ++stripped;
    }
    for (CollatorCycloneInfo &info : ours) {
        info.sampleRank -= stripped;
    }
    return ours;
}

class CollatorCyclone : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("CYCLONEDDS_URI",
               "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface address=\"127.0.0.1\"/>"
               "</Interfaces><AllowMulticast>false</AllowMulticast></General></Domain></CycloneDDS>",
               1);
    }
    const int32_t domain = TestDomain_for("CollatorCyclone");
};

TEST_F(CollatorCyclone, StatesGenerationsAndRanksAgreeWithCyclone)
{
    const CollatorCycloneScenario scenarios[] = {
        {"lifecycle",
         false,
         {0, 0},
         8,
         {{0, OP_WRITE, 1, 1},
          {1, OP_WRITE, 1, 2},
          {0, OP_UNREGISTER, 1, 3},
          {1, OP_UNREGISTER, 1, 4},
          {0, OP_WRITE, 1, 5},
          {0, OP_WRITE, 2, 6},
          {0, OP_DISPOSE, 2, 7},
          {1, OP_WRITE, 2, 8},
          {1, OP_WRITE, 2, 9}}},
        {"keeplast2",
         false,
         {0, 0},
         2,
         {{0, OP_WRITE, 1, 1}, {0, OP_WRITE, 1, 2}, {0, OP_WRITE, 1, 3}, {1, OP_WRITE, 2, 4}}},
        {"strengths",
         true,
         {5, 7},
         8,
         {{0, OP_WRITE, 1, 1}, {1, OP_WRITE, 1, 2}, {0, OP_WRITE, 1, 3}, {1, OP_WRITE, 1, 4}}},
        {"equal",
         true,
         {5, 5},
         8,
         {{1, OP_WRITE, 1, 1}, {0, OP_WRITE, 1, 2}, {1, OP_WRITE, 1, 3}, {0, OP_WRITE, 1, 4}}},
        {"sourceorder", false, {0, 0}, 8, {{0, OP_WRITE, 1, 5}, {1, OP_WRITE, 1, 3}, {1, OP_WRITE, 1, 7}}},
        {"endstates",
         false,
         {0, 0},
         8,
         {{0, OP_WRITE, 1, 1}, {0, OP_DISPOSE, 1, 2}, {0, OP_WRITE, 2, 3}, {0, OP_UNREGISTER, 2, 4}}},
    };
    for (const CollatorCycloneScenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        const CollatorCycloneTaken cyclone = CollatorCyclone_runCyclone(s, domain);
        const CollatorCycloneTaken ours = CollatorCyclone_runCollator(s);
        EXPECT_FALSE(cyclone.empty());
        EXPECT_EQ(cyclone.size(), ours.size());
        for (const auto &instance : cyclone) {
            SCOPED_TRACE(instance.first);
            const auto found = ours.find(instance.first);
            ASSERT_NE(ours.end(), found);
            EXPECT_EQ(instance.second, CollatorCyclone_withoutTrailingStateSamples(found->second, instance.second));
        }
    }
}

/* Best effort, KEEP_ALL, one limit each: the reason of the last rejection, as each side reports it. */
struct CollatorCycloneLimits {
    int32_t maxSamples, maxInstances, maxSamplesPerInstance;
    std::vector<int32_t> keys;
};

int32_t CollatorCyclone_cycloneRejection(const CollatorCycloneLimits &l, int32_t domain, int index)
{
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)domain, nullptr, nullptr);
    const std::string topicName = "collator_limits_" + std::to_string(index);
    const dds_entity_t topic =
        dds_create_topic(participant, &Oracle_Sample12_desc, topicName.c_str(), nullptr, nullptr);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_resource_limits(qos, l.maxSamples, l.maxInstances, l.maxSamplesPerInstance);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    dds_qos_t *writerQos = dds_create_qos();
    dds_qset_reliability(writerQos, DDS_RELIABILITY_BEST_EFFORT, 0);
    const dds_entity_t writer = dds_create_writer(participant, topic, writerQos, nullptr);
    dds_delete_qos(writerQos);
    for (int32_t key : l.keys) {
        Oracle_Sample12 sample = {key, 0, 0};
        dds_write(writer, &sample);
    }
    dds_sample_rejected_status_t status;
    memset(&status, 0, sizeof(status));
    dds_get_sample_rejected_status(reader, &status);
    dds_delete(participant);
    return (int32_t)status.last_reason;
}

int32_t CollatorCyclone_collatorRejection(const CollatorCycloneLimits &l)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property.history.kind = 1;
    property.sampleAllocation.maximal = l.maxSamples;
    property.instanceAllocation.maximal = l.maxInstances;
    property.maxSamplesPerInstance = l.maxSamplesPerInstance;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    EXPECT_NE(nullptr, bench.collator);
    if (bench.collator == nullptr) {
        return -1;
    }
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    int32_t lastReason = 0;
    int64_t sn = 0;
    for (int32_t key : l.keys) {
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data((uint8_t)key, ++sn));
        if (out.rejectedCount > 0) {
            lastReason = out.rejectedReason;
        }
    }
    return lastReason;
}

TEST_F(CollatorCyclone, TheLastRejectionReasonAgreesWithCycloneForEachLimit)
{
    const CollatorCycloneLimits limits[] = {
        {-1, 1, -1, {1, 2}},    /* max_instances */
        {2, -1, -1, {1, 2, 3}}, /* max_samples */
        {-1, -1, 1, {1, 1}},    /* max_samples_per_instance */
    };
    int index = 0;
    for (const CollatorCycloneLimits &l : limits) {
        SCOPED_TRACE(index);
        const int32_t cyclone = CollatorCyclone_cycloneRejection(l, domain, index++);
        EXPECT_NE(0, cyclone);
        EXPECT_EQ(cyclone, CollatorCyclone_collatorRejection(l));
    }
}

} // namespace
