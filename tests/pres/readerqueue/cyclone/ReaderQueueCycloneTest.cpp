/*
 * Cyclone DDS as an outside oracle for the keyless reader queue: the same
 * script of writes, reads, takes, deleted and new writers runs against a
 * keyless topic written and read in one Cyclone participant and against our
 * queue fed the same samples; every returned sample's value, states,
 * valid-data flag, generation counts and ranks must agree.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "Triple.h"
#include "commend/BeReaderService.h"
#include "dds/dds.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"
#include "support/TestDomain.h"

namespace {

const dds_domainid_t kDomain = TestDomain_for("ReaderQueueCyclone");

/* What one returned sample says, on either side. */
struct Seen {
    int32_t value; /* the first word, -1 without valid data */
    int32_t sampleState;
    int32_t viewState;
    int32_t instanceState;
    int32_t validData;
    int32_t disposed;
    int32_t noWriters;
    int32_t sampleRank;
    int32_t generationRank;
    int32_t absoluteGenerationRank;

    std::string text() const
    {
        std::ostringstream out;
        out << "{value " << value << ", states " << sampleState << "/" << viewState << "/" << instanceState
            << ", valid " << validData << ", generations " << disposed << "/" << noWriters << ", ranks " << sampleRank
            << "/" << generationRank << "/" << absoluteGenerationRank << "}";
        return out.str();
    }
};

std::string describe(const std::vector<Seen> &seen)
{
    std::string text;
    for (const Seen &s : seen) {
        text += s.text() + "\n";
    }
    return text;
}

enum Op { WRITE, READ, TAKE, DELETE_WRITER, CREATE_WRITER };

struct Step {
    Op op;
    int writer; /* 0 or 1 */
    int32_t value;
};

/* The Cyclone side: one participant on loopback, one keyless reader, two writers made and deleted at will. */
class CycloneSide {
public:
    explicit CycloneSide(bool keepLast)
    {
        const char *config = "<CycloneDDS><Domain id=\"any\"><General><Interfaces>"
                             "<NetworkInterface address=\"127.0.0.1\"/></Interfaces>"
                             "<AllowMulticast>false</AllowMulticast></General></Domain></CycloneDDS>";
        domain_ = dds_create_domain(kDomain, config);
        participant_ = dds_create_participant(kDomain, nullptr, nullptr);
        topic_ = dds_create_topic(participant_, &Triple_desc, keepLast ? "TripleLast" : "TripleAll", nullptr, nullptr);
        dds_qos_t *qos = dds_create_qos();
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        if (keepLast) {
            dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 3);
        } else {
            dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
        }
        reader_ = dds_create_reader(participant_, topic_, qos, nullptr);
        dds_delete_qos(qos);
    }
    ~CycloneSide()
    {
        dds_delete(participant_);
        dds_delete(domain_);
    }
    bool ready() const { return domain_ > 0 && participant_ > 0 && topic_ > 0 && reader_ > 0; }
    void createWriter(int w)
    {
        dds_qos_t *qos = dds_create_qos();
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
        /* Our queue sees a deleted writer leave, not dispose. */
        dds_qset_writer_data_lifecycle(qos, false);
        writers_[w] = dds_create_writer(participant_, topic_, qos, nullptr);
        dds_delete_qos(qos);
    }
    void deleteWriter(int w)
    {
        dds_delete(writers_[w]);
        writers_[w] = 0;
    }
    void write(int w, int32_t value)
    {
        Triple sample = {value, 2, 3};
        EXPECT_EQ(dds_write(writers_[w], &sample), DDS_RETCODE_OK);
    }
    std::vector<Seen> readOrTake(bool take)
    {
        void *samples[16] = {};
        dds_sample_info_t infos[16];
        const int32_t n = take ? dds_take(reader_, samples, infos, 16, 16) : dds_read(reader_, samples, infos, 16, 16);
        std::vector<Seen> seen;
        for (int32_t i = 0; i < n; ++i) {
            const dds_sample_info_t &info = infos[i];
            /* Cyclone's states are bits of one mask: the view and instance states shifted past the sample's. */
            seen.push_back({info.valid_data ? static_cast<const Triple *>(samples[i])->a : -1,
                            static_cast<int32_t>(info.sample_state), static_cast<int32_t>(info.view_state) >> 2,
                            static_cast<int32_t>(info.instance_state) >> 4, info.valid_data ? 1 : 0,
                            static_cast<int32_t>(info.disposed_generation_count),
                            static_cast<int32_t>(info.no_writers_generation_count),
                            static_cast<int32_t>(info.sample_rank), static_cast<int32_t>(info.generation_rank),
                            static_cast<int32_t>(info.absolute_generation_rank)});
        }
        if (n > 0) {
            dds_return_loan(reader_, samples, n);
        }
        return seen;
    }

private:
    dds_entity_t domain_ = 0;
    dds_entity_t participant_ = 0;
    dds_entity_t topic_ = 0;
    dds_entity_t reader_ = 0;
    dds_entity_t writers_[2] = {};
};

/* Our side: the keyless queue, its writers' queues made and released as Cyclone's writers come and go. */
class QueueSide {
public:
    explicit QueueSide(bool keepLast)
    {
        PsTriple_install(&plugin_);
        PRESPsReaderQueueProperty p;
        memset(&p, 0, sizeof(p));
        p.sampleAllocation = {4, 100, 1};
        p.maxSamplesPerRemoteWriter = -1;
        p.remoteWriterAllocation = {2, 8, 1};
        p.remoteVirtualWriterAllocation = {2, -1, -1};
        p.infoAllocation = {4, -1, -1};
        p.outstandingReadAllocation = {1, 4, 1};
        p.maxSamplesPerRead = 16;
        p.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        p.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
        p.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.history.kind = keepLast ? PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST : 1;
        p.history.depth = keepLast ? 3 : 0;
        p.checkpointFrequency = 1;
        p.serviceAllocation.localReaderAllocation = {1, -1, -1};
        p.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
        p.serializedSampleBufferSize = -1;
        p.dataRepresentationMask = 1;
        p.readerGuid.prefix.hostId = 0x77;
        queue_ = PRESPsReaderQueue_new(&p, nullptr, nullptr, nullptr, &plugin_, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &reader_);
    }
    ~QueueSide()
    {
        if (queue_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
        }
    }
    bool ready() const { return queue_ != nullptr; }
    void createWriter(int w)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = 1;
        s.remoteWriterGuid.objectId = static_cast<uint32_t>(0x100 + ++generation_);
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        writers_[w] = PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writers_[w], nullptr);
        sns_[w] = 0;
    }
    void deleteWriter(int w)
    {
        const QELNtpTime now = {clock_++, 0};
        PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writers_[w], nullptr, nullptr, &now, &now);
        writers_[w] = nullptr;
    }
    void write(int w, int32_t value)
    {
        unsigned char payload[16] = {0, 1, 0, 0};
        const uint32_t words[3] = {static_cast<uint32_t>(value), 2, 3};
        memcpy(payload + 4, words, sizeof(words));
        COMMENDReceivedSample r;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = {0, ++sns_[w]};
        r.sample.flags = 0x1 | 0x4;
        r.sample.data.pointer = reinterpret_cast<char *>(payload);
        r.sample.data.length = sizeof(payload);
        r.writerGuid = writers_[w]->remoteWriterGuid;
        r.vendorId = 0x0101;
        QELBool available = QEL_FALSE;
        int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
        uint32_t qosMask = 0, mask = 0;
        const REDASequenceNumber zero = {0, 0};
        const QELNtpTime now = {clock_++, 0};
        EXPECT_TRUE(PRESPsReaderQueue_newData(queue_, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                              &qosMask, writers_[w], &zero, &zero, QEL_TRUE, &r, nullptr, nullptr, 0,
                                              -1, &now, &now, &mask, nullptr, nullptr));
    }
    std::vector<Seen> readOrTake(bool take)
    {
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t count = 0, infoCount = 0, status = 0;
        uint32_t mask = 0;
        std::vector<Seen> seen;
        EXPECT_TRUE(PRESPsReaderQueue_readOrTake(queue_, nullptr, &data, &count, &infos, &infoCount, &status, 16,
                                                 nullptr, 0xFFFF, 0xFFFF, 0xFFFF, -1, take, &mask, nullptr) ||
                    count == 0);
        for (int32_t i = 0; i < infoCount; ++i) {
            const PRESReaderQueueSampleInfo &info = *infos[i];
            seen.push_back({info.validData ? static_cast<int32_t>(static_cast<uint32_t *>(data[i])[0]) : -1,
                            info.sampleState, info.viewState, info.instanceState, info.validData ? 1 : 0,
                            info.disposedGenerationCount, info.noWritersGenerationCount, info.sampleRank,
                            info.generationRank, info.absoluteGenerationRank});
        }
        if (infoCount > 0) {
            PRESPsReaderQueue_finish(queue_, infos, infoCount, &mask, nullptr);
            void **infoArray = reinterpret_cast<void **>(infos);
            PRESPsReaderQueue_returnSampleArray(queue_, &infoArray, &data);
        }
        return seen;
    }

private:
    PRESTypePlugin plugin_;
    PRESPsReaderQueue *queue_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writers_[2] = {};
    uint32_t sns_[2] = {};
    int generation_ = 0;
    int32_t clock_ = 1;
    int reader_ = 0;
};

void run(bool keepLast, const std::vector<Step> &script)
{
    CycloneSide cyclone(keepLast);
    ASSERT_TRUE(cyclone.ready());
    QueueSide queue(keepLast);
    ASSERT_TRUE(queue.ready());
    int index = 0;
    size_t compared = 0;
    for (const Step &step : script) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.op) {
        case WRITE:
            cyclone.write(step.writer, step.value);
            queue.write(step.writer, step.value);
            break;
        case CREATE_WRITER:
            cyclone.createWriter(step.writer);
            queue.createWriter(step.writer);
            break;
        case DELETE_WRITER:
            cyclone.deleteWriter(step.writer);
            queue.deleteWriter(step.writer);
            break;
        case READ:
        case TAKE: {
            const std::vector<Seen> expected = cyclone.readOrTake(step.op == TAKE);
            const std::vector<Seen> actual = queue.readOrTake(step.op == TAKE);
            EXPECT_EQ(describe(actual), describe(expected));
            compared += expected.size();
            break;
        }
        }
    }
    /* The script reads back most of what it wrote, markers included. */
    EXPECT_GE(compared, 25u);
}

/*
 * Writers leave only after the reader saw everything: with an unread sample
 * left, Cyclone lets that sample carry the new instance state, while our
 * queue always shows the state change through its own marker (without
 * data), which also counts in the sample ranks. And the instance is never
 * left empty without writers: Cyclone then forgets it, and a later writer
 * starts a new instance with generation counts 0, while the keyless queue
 * is its one instance for good.
 */
const std::vector<Step> kScript = {
    {CREATE_WRITER, 0, 0}, {WRITE, 0, 1},  {WRITE, 0, 2},         {READ, 0, 0},   {WRITE, 0, 3},
    {WRITE, 0, 4},         {READ, 0, 0},   {TAKE, 0, 0},          {WRITE, 0, 5},  {READ, 0, 0},
    {DELETE_WRITER, 0, 0}, {READ, 0, 0},   {CREATE_WRITER, 1, 0}, {WRITE, 1, 6},  {WRITE, 1, 7},
    {READ, 0, 0},          {TAKE, 0, 0},   {CREATE_WRITER, 0, 0}, {WRITE, 0, 8},  {WRITE, 1, 9},
    {DELETE_WRITER, 1, 0}, {READ, 0, 0},   {DELETE_WRITER, 0, 0}, {READ, 0, 0},   {CREATE_WRITER, 1, 0},
    {WRITE, 1, 10},        {WRITE, 1, 11}, {WRITE, 1, 12},        {WRITE, 1, 13}, {READ, 0, 0},
    {TAKE, 0, 0},          {READ, 0, 0},
};

TEST(PsReaderQueueCycloneOracle, KeepLastThreeAgreesWithCyclone)
{
    run(true, kScript);
}

TEST(PsReaderQueueCycloneOracle, KeepAllAgreesWithCyclone)
{
    run(false, kScript);
}

} // namespace
