#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/common/PRESLog.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"

/*
 * Seeded random runs of a keyless reader against a small model of what it
 * must show: two or three writers that come, go and lose liveliness, reliable
 * ones delivering out of order (with the room their protocol reserves),
 * repeating themselves, losing samples and writing coherent sets, best-effort
 * ones sending batches and skipping numbers; reads and takes with random
 * masks and lengths, some appended to an earlier loan, whose loans come back
 * in another order than they went. After every step the samples held, their
 * states and ranks, the instance's states, the counts and the application
 * acknowledgements agree with the model; at the end everything was taken,
 * acknowledged, and every buffer went back. The examples at the end are
 * faults the model found.
 */

namespace {

/* The type plug-in's samples: three words each, from a store that outlives the queue. */
PsTripleCountedStore<512> g_modelStore;

void ModelTest_put32(std::vector<unsigned char> &bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back((unsigned char)(v >> (8 * i)));
    }
}

struct ModelCase {
    const char *name;
    bool reliable;
    int32_t depth; /* 0: keep all */
    int32_t maxSamples;
    int32_t maxPerWriter; /* -1: none */
    bool bySourceTimestamp;
    bool coherentAccess;
    bool orderedAccess;
    int32_t acknowledgmentKind; /* 1: the application acknowledges what it read by giving the loan back */
    int32_t samplesPerAppAck;   /* a writer is due an APP_ACK after that many newly acknowledged; -1 never */
    int32_t maxInfos;           /* information records that may be lent at once; -1 no limit */
};

const ModelCase kModelCases[] = {
    {"ReliableKeepLast3", true, 3, 100, -1, false, false, false, 0, -1, -1},
    {"ReliableKeepLastFewInfos", true, 5, 100, -1, false, false, false, 0, -1, 4},
    {"ReliableKeepLast1", true, 1, 100, -1, false, false, true, 0, -1, -1},
    {"ReliableKeepLastBelowMaxSamples", true, 5, 3, -1, false, false, false, 0, -1, -1},
    {"ReliableKeepAll", true, 0, 6, -1, false, false, false, 0, -1, -1},
    {"ReliableKeepAllWriterShare", true, 0, 8, 3, false, false, false, 0, -1, -1},
    {"ReliableBySourceTimestamp", true, 4, 100, -1, true, false, false, 0, -1, -1},
    {"ReliableCoherentSets", true, 0, 100, -1, false, true, false, 0, -1, -1},
    {"ReliableCoherentSetsKeepLast", true, 2, 100, -1, true, true, true, 0, -1, -1},
    {"BestEffortKeepLast2", false, 2, 100, -1, false, false, false, 0, -1, -1},
    {"BestEffortKeepAllFewInfos", false, 0, 8, -1, false, false, false, 0, -1, 3},
    {"BestEffortKeepLast1", false, 1, 100, -1, false, false, false, 0, -1, -1},
    {"BestEffortKeepAll", false, 0, 4, -1, false, false, false, 0, -1, -1},
    {"BestEffortKeepLastBelowMaxSamples", false, 4, 2, -1, false, false, false, 0, -1, -1},
    {"BestEffortKeepAllWriterShare", false, 0, 6, 2, false, false, true, 0, -1, -1},
    {"ReliableKeepLastAppAck", true, 2, 100, -1, false, false, false, 1, 3, -1},
    {"ReliableKeepAllAppAck", true, 0, 5, -1, false, false, false, 1, -1, -1},
    {"ReliableBySourceTimestampAppAck", true, 3, 100, -1, true, false, false, 1, -1, -1},
    {"ReliableCoherentSetsAppAck", true, 0, 100, -1, false, true, true, 1, -1, -1},
    {"BestEffortBySourceTimestamp", false, 3, 100, -1, true, false, false, 0, -1, -1},
};

struct ModelParam {
    ModelCase config;
    uint32_t seed;
};

void PrintTo(const ModelParam &param, std::ostream *os)
{
    *os << param.config.name << " seed " << param.seed;
}

const int32_t kNoSet = -1;

/* One sample as the model keeps it: where it came from and what it is now. */
struct MSample {
    int id;     /* the payload's first word: writer host * 1000 + sequence number */
    int writer; /* host id */
    int64_t sn;
    int64_t entrySn; /* the DATA's or DATA_BATCH's number */
    int32_t coherentSet;
    int64_t sourceTime;
    bool read = false;
    bool removed = false; /* taken, replaced or dropped; kept while lent */
    int loans = 0;
    int noWritersGeneration = 0;
    int64_t receptionSn = 0;
};

/* A sample the writer sent and the reader's protocol has not handed over yet. */
struct MPending {
    int64_t sn;
    int32_t coherentSet;
    int64_t sourceTime;
    int32_t batch;        /* samples of a DATA_BATCH; 0: a DATA */
    int64_t sampleSn = 0; /* a batch's first sample's number, when batches are numbered apart; 0: sn */
    int64_t firstSample() const { return sampleSn != 0 ? sampleSn : sn; }
};

/* A DATA (or DATA_BATCH) of writer host, in little-endian wire form: each payload's first word is its id. */
struct ModelData {
    std::vector<unsigned char> payload = {0, 1, 0, 0};
    std::vector<unsigned char> infoBlock;
    std::vector<unsigned char> qos;
    COMMENDReceivedSample received;
    ModelData(int host, const MPending &p)
    {
        std::vector<unsigned char> info;
        for (int32_t i = 0; i < std::max(1, p.batch); ++i) {
            ModelTest_put32(payload, (uint32_t)(host * 1000 + p.firstSample() + i));
            ModelTest_put32(payload, (uint32_t)(p.coherentSet + 1));
            ModelTest_put32(payload, 0);
            /* Each batch sample's information: its serialized size only. */
            info.insert(info.end(), {0, 0x8, 4, 0});
            ModelTest_put32(info, 12);
        }
        ModelTest_put32(infoBlock, (uint32_t)info.size());
        infoBlock.insert(infoBlock.end(), info.begin(), info.end());
        if (p.coherentSet != kNoSet) {
            qos = {0x56, 0, 8, 0};
            ModelTest_put32(qos, 0);
            ModelTest_put32(qos, (uint32_t)p.coherentSet);
            qos.insert(qos.end(), {1, 0, 0, 0});
        }
        COMMENDReceivedSample &r = received;
        memset(&r, 0, sizeof(r));
        r.sample.writerSn = REDASequenceNumber_fromInt64(p.sn);
        r.sample.flags = 0x1 | 0x4 | (qos.empty() ? 0 : 0x2);
        r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
        r.sample.data.length = (int32_t)payload.size();
        if (!qos.empty()) {
            r.sample.inlineQos.pointer = reinterpret_cast<char *>(qos.data());
            r.sample.inlineQos.length = (int32_t)qos.size();
        }
        r.sample.sourceTimestamp = QELNtpTime{(int32_t)(p.sourceTime / 8), (uint32_t)(p.sourceTime % 8) << 29};
        r.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
        if (p.batch > 0) {
            r.sample.secondSn = REDASequenceNumber_fromInt64(p.firstSample());
            r.sample.batchSampleCount = p.batch;
            r.sample.sampleInfo.pointer = reinterpret_cast<char *>(infoBlock.data());
            r.sample.sampleInfo.length = (int32_t)infoBlock.size();
        }
        r.writerGuid.prefix.hostId = (uint32_t)host;
        r.writerGuid.objectId = 0x102;
        r.vendorId = 0x0101;
    }
    ModelData(const ModelData &) = delete;
    ModelData &operator=(const ModelData &) = delete;
};

struct MWriter {
    int host = 0;
    PRESPsReaderQueueRemoteWriterQueue *queue = nullptr;
    bool active = true;
    int64_t nextSn = 1;
    std::map<int64_t, MPending> pending;               /* sent, not yet delivered */
    std::set<int64_t> resolved;                        /* delivered or lost */
    std::map<int64_t, std::vector<MSample *>> waiting; /* entries in the writer's queue: out of order, open set */
    int64_t committedUpTo = 0;                         /* every number below or at it went on to admission */
    int64_t minCoherentSet = -1;                       /* sets below it can no longer be complete */
    int32_t openSet = kNoSet;                          /* the set the writer is writing now */
    int64_t lastReserved = 0;                          /* the highest number the protocol reserved room up to */
    int32_t charge = 0;                                /* samples charged to the writer: reserved and waiting */
    bool batching = false;                             /* DATA_BATCHes only, numbered one by one, their samples apart */
    int64_t nextSampleSn = 1;
    int64_t lowestUnresolved() const
    {
        int64_t sn = committedUpTo + 1;
        while (resolved.count(sn) != 0) {
            ++sn;
        }
        return sn;
    }
    /* What the reliable protocol reports it holds room for: the numbers still missing up to and with sn. */
    int32_t waitingCount() const
    {
        int32_t count = 0;
        for (const auto &pair : waiting) {
            count += (int32_t)pair.second.size();
        }
        return count;
    }
    int32_t missingUpTo(int64_t sn) const
    {
        int32_t count = 0;
        for (int64_t i = lowestUnresolved(); i <= sn; ++i) {
            count += resolved.count(i) == 0 ? 1 : 0;
        }
        return count;
    }
    std::vector<MSample *> leave(int64_t sn)
    {
        std::vector<MSample *> entry = waiting.at(sn);
        waiting.erase(sn);
        charge -= (int32_t)entry.size();
        return entry;
    }
};

struct MLoan {
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t count = 0;
    std::vector<MSample *> samples; /* null: the not-alive marker */
};

/* What newData, commitData or lostData reported. */
struct Outcome {
    bool result = true;
    bool available = false;
    int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
};

} /* namespace */

/* A queue whose type plug-in takes its samples from the store, with writers matched by host id. */
class PsReaderQueueModelQueueTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueOpenTest::SetUp();
        PsTripleCountedStore_install<g_modelStore>(&plugin_);
        property_.readerGuid.prefix.hostId = 0x77;
        property_.outstandingReadAllocation = {1, 8, 1};
        property_.maxSamplesPerRead = 6;
    }
    PRESPsReaderQueueRemoteWriterQueue *matchWriter(int host)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = (uint32_t)host;
        s.remoteWriterGuid.objectId = 0x102;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /* The sample handed over as the reader's protocol does: the lowest missing numbers before and after, and
     * the room it reserved (-1: none). */
    Outcome send(PRESPsReaderQueueRemoteWriterQueue *writer, const MPending &p, int64_t first, int64_t next,
                 int32_t reserved, const QELNtpTime &time)
    {
        ModelData data((int)writer->remoteWriterGuid.prefix.hostId, p);
        const REDASequenceNumber firstSn = REDASequenceNumber_fromInt64(first);
        const REDASequenceNumber nextSn = REDASequenceNumber_fromInt64(next);
        Outcome out;
        uint32_t qosMask = 0, mask = 0;
        QELBool available = QEL_FALSE;
        out.result = PRESPsReaderQueue_newData(queue_, &available, &out.lost, &out.lostReason, &out.rejected,
                                               &out.rejectedReason, &qosMask, writer, &firstSn, &nextSn, QEL_TRUE,
                                               &data.received, nullptr, nullptr, 0, reserved, &time, &time, &mask,
                                               nullptr, nullptr) != 0;
        out.available = available != 0;
        return out;
    }
};

class PsReaderQueueModelTest : public PsReaderQueueModelQueueTest, public ::testing::WithParamInterface<ModelParam> {
protected:
    void TearDown() override
    {
        for (MLoan &loan : loans_) {
            endLoan(loan.infos, loan.count, loan.data);
        }
        loans_.clear();
        PsReaderQueueModelQueueTest::TearDown();
        for (MSample *s : all_) {
            delete s;
        }
        PRESLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_ERROR);
    }

    /* ---------------------------------------------------------------- model */
    int instanceState_ = 0; /* the queue's one instance: 0 before its first sample */
    int viewState_ = 0;
    int noWritersGeneration_ = 0;
    int activeWriters_ = 0;
    bool marker_ = false;
    bool markerRead_ = false;
    int64_t markerReceptionSn_ = 0;
    int markerWriter_ = 0;
    int64_t epoch_ = 0;
    int64_t lastSourceTime_ = -1;
    int lastSourceWriter_ = 0;
    std::vector<MSample *> polled_; /* admission order; taken and replaced samples leave it */
    std::vector<MSample *> all_;
    std::vector<MLoan> loans_;
    std::vector<MWriter> writers_; /* slots; host 0: empty */
    int nextHost_ = 1;
    int64_t now_ = 100;
    std::ostringstream history_;
    int step_ = 0;

    const ModelCase &config() const { return GetParam().config; }

    int heldCount() const
    {
        int count = 0;
        for (const MSample *s : all_) {
            if (!s->removed || s->loans > 0) {
                ++count;
            }
        }
        return count;
    }
    int polledCount() const { return (int)polled_.size(); }

    /* Every sample still held: readable, lent after it left, or waiting in its writer's queue. */
    bool isHeld(const MSample *s) const { return !s->removed || s->loans > 0; }

    void removeFromPolled(MSample *s)
    {
        polled_.erase(std::find(polled_.begin(), polled_.end(), s));
        s->removed = true;
        if (!s->read) {
            acknowledge(s); /* the application will never see it: its writer must not wait for it */
        }
    }

    /* What the application acknowledged of each writer (host), and the last number admission went past. */
    std::map<int, std::set<int64_t>> acknowledged_;
    std::map<int, int64_t> lastCommitted_;
    void acknowledge(const MSample *s)
    {
        if (config().acknowledgmentKind > 0 && acknowledged_[s->writer].insert(s->sn).second) {
            if (appAckSent_.count(s->writer) != 0) {
                pending_[s->writer].insert(s->sn);
            } else {
                countAcknowledged(s->writer, 1);
            }
        }
    }
    /* Writers whose APP_ACK went out: until its confirmation, what is acknowledged waits apart. */
    std::set<int> appAckSent_;
    std::map<int, std::set<int64_t>> pending_;
    /* Newly acknowledged samples of the writer; at samplesPerAppAck it is due an APP_ACK message. */
    std::map<int, uint32_t> appAckCount_;
    std::set<int> appAckDue_;
    void countAcknowledged(int host, uint32_t count)
    {
        const int32_t every = config().samplesPerAppAck;
        if (every < 0) {
            return;
        }
        uint32_t &counted = appAckCount_[host];
        /* One message for however many a single acknowledgement covers. */
        counted = (uint32_t)every < count ? (uint32_t)every : counted + count;
        if (counted >= (uint32_t)every) {
            appAckDue_.insert(host);
            counted = 0;
        }
    }
    /* Admission goes past the entry's samples: numbers skipped before them will never come. */
    void advance(const std::vector<MSample *> &entry)
    {
        if (config().acknowledgmentKind == 0 || entry.empty()) {
            return;
        }
        int64_t &last = lastCommitted_[entry.front()->writer];
        for (const MSample *s : entry) {
            const bool sent = appAckSent_.count(s->writer) != 0;
            for (int64_t sn = last + 1; sn < s->sn; ++sn) {
                acknowledged_[s->writer].insert(sn);
                if (sent) {
                    pending_[s->writer].insert(sn);
                }
            }
            if (s->sn > last + 1 && !sent) {
                countAcknowledged(s->writer, (uint32_t)(s->sn - last - 1));
            }
            last = s->sn;
        }
    }

    /* Drops up to k of the oldest readable samples; a lent one frees nothing and stays. */
    bool dropOldest(int k)
    {
        int dropped = 0;
        for (MSample *s : std::vector<MSample *>(polled_)) {
            if (dropped == k) {
                break;
            }
            if (s->loans == 0) {
                removeFromPolled(s);
                ++dropped;
            }
        }
        return dropped == k;
    }

    void revive()
    {
        if (instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS) {
            ++noWritersGeneration_;
        }
        marker_ = false;
        viewState_ = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
        instanceState_ = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    }

    /* Admission of an entry: destination order, instance state, the append and KEEP_LAST replacement. */
    bool admit(const std::vector<MSample *> &entry)
    {
        advance(entry);
        std::vector<MSample *> kept;
        for (MSample *s : entry) {
            /* The first sample in order ends the test; those before it go. */
            const bool later =
                s->sourceTime > lastSourceTime_ || (s->sourceTime == lastSourceTime_ && s->writer <= lastSourceWriter_);
            if (config().bySourceTimestamp && kept.empty() && !later) {
                s->removed = true;
                acknowledge(s); /* out of order: the application will never see it */
                continue;
            }
            kept.push_back(s);
        }
        if (kept.empty()) {
            return false;
        }
        if (instanceState_ != PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
            revive();
        }
        const int64_t receptionSn = epoch_++;
        for (MSample *s : kept) {
            s->noWritersGeneration = noWritersGeneration_;
            s->receptionSn = receptionSn;
            polled_.push_back(s);
        }
        lastSourceTime_ = kept.front()->sourceTime;
        lastSourceWriter_ = kept.front()->writer;
        if (config().depth > 0) {
            while (polledCount() > config().depth) {
                removeFromPolled(polled_.front());
            }
        }
        return true;
    }
    bool admit(MSample *s) { return admit(std::vector<MSample *>{s}); }

    /* The writer's entries that may go on now, in order: a contiguous run, coherent sets only when complete. */
    void commitModel(MWriter &w, Outcome &out)
    {
        for (;;) {
            const int64_t next = w.committedUpTo + 1;
            if (w.resolved.count(next) == 0) {
                break;
            }
            w.committedUpTo = next;
            auto it = w.waiting.find(next);
            if (it == w.waiting.end()) {
                continue; /* lost */
            }
            MSample *s = it->second.front();
            if (config().coherentAccess && s->coherentSet != kNoSet && s->coherentSet < w.minCoherentSet) {
                w.leave(next);
                s->removed = true;
                out.lost += 1;
                out.lostReason = PRES_PS_READER_QUEUE_REASON_COHERENT_SET;
                continue;
            }
            if (config().coherentAccess) {
                /* A new set, or no set, shows every set still waiting before it complete. */
                std::vector<MSample *> complete;
                for (auto &pair : w.waiting) {
                    if (pair.first < next && pair.second.front()->coherentSet != s->coherentSet) {
                        complete.push_back(pair.second.front());
                    }
                }
                for (MSample *c : complete) {
                    w.leave(c->sn);
                    out.available |= admit(c);
                }
                if (s->coherentSet != kNoSet) {
                    continue; /* waits for what follows its set */
                }
            }
            out.available |= admit(w.leave(next));
        }
    }

    /* ----------------------------------------------------------- the real queue */
    void openQueue()
    {
        const ModelCase &c = config();
        property_.reliability.kind =
            c.reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property_.history.kind = c.depth > 0 ? PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST : 1;
        property_.history.depth = c.depth > 0 ? c.depth : 1;
        property_.sampleAllocation = {4, c.maxSamples, 0};
        property_.maxSamplesPerRemoteWriter = c.maxPerWriter;
        property_.remoteWriterAllocation = {2, 8, 0};
        property_.presentation.coherentAccess = c.coherentAccess ? QEL_TRUE : QEL_FALSE;
        property_.presentation.orderedAccess = c.orderedAccess ? QEL_TRUE : QEL_FALSE;
        property_.reliability.acknowledgmentKind = c.acknowledgmentKind;
        property_.samplesPerAppAck = c.samplesPerAppAck;
        if (c.maxInfos >= 0) {
            property_.infoAllocation = {1, c.maxInfos, 1};
        }
        if (c.bySourceTimestamp) {
            property_.destinationOrder.kind = 1;
            property_.destinationOrder.scope = 1;
            property_.destinationOrder.sourceTimestampTolerance = QEL_NTP_TIME_INFINITE_INITIALIZER;
        }
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        epoch_ = REDASequenceNumber_toInt64(&queue_->changeEpoch);
        writers_.resize(3);
    }

    QELNtpTime time() const { return QELNtpTime{(int32_t)(now_ / 8), (uint32_t)(now_ % 8) << 29}; }

    Outcome deliver(MWriter &w, const MPending &p, const REDASequenceNumber &first, const REDASequenceNumber &next,
                    int32_t reserved)
    {
        return send(w.queue, p, REDASequenceNumber_toInt64(&first), REDASequenceNumber_toInt64(&next), reserved,
                    time());
    }

    MSample *newSample(const MWriter &w, const MPending &p, int32_t index = 0)
    {
        MSample *s = new MSample();
        s->id = w.host * 1000 + (int)p.firstSample() + index;
        s->writer = w.host;
        s->sn = p.firstSample() + index;
        s->entrySn = p.sn;
        s->coherentSet = p.coherentSet;
        s->sourceTime = p.sourceTime;
        all_.push_back(s);
        return s;
    }

    /* Samples charged to writers: what they reserved and what waits, then every other sample still held. */
    int32_t attributedCount() const
    {
        int32_t count = 0;
        for (const MWriter &w : writers_) {
            if (w.host != 0) {
                count += w.charge - w.waitingCount();
            }
        }
        return count + heldCount();
    }

    /*
     * The queue's limits before a sample is stored: the writer's share and the queue's samples, room made
     * by dropping the oldest readable samples when KEEP_LAST lets the sample push others out. False when
     * refused: counted rejected with its reason, the writer's charge as before.
     */
    bool admitToLimits(MWriter &w, int32_t reserved, bool mayPush, Outcome &expected, int32_t n = 1)
    {
        const int32_t max = config().maxSamples;
        const bool keepLast = config().depth > 0;
        const int32_t charge = w.charge;
        auto refuse = [&](int32_t reason) {
            expected.result = false;
            expected.rejected = n;
            expected.rejectedReason = reason;
            w.charge = charge;
            return false;
        };
        bool roomMade = false;
        if (reserved != -1) {
            w.charge = reserved + w.waitingCount();
            if (config().maxPerWriter >= 0 && w.charge > config().maxPerWriter) {
                return refuse(PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT);
            }
            if (attributedCount() > max) {
                const int32_t excess = attributedCount() - max;
                if (!keepLast || excess > n || !mayPush) {
                    return refuse(PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
                }
                roomMade = true;
                if (!dropOldest(excess) || attributedCount() > max) {
                    return refuse(PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
                }
            }
        }
        if (heldCount() + n > max) {
            if (!keepLast || !(mayPush || roomMade)) {
                return refuse(PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
            }
            if (!dropOldest(heldCount() + n - max) || heldCount() + n > max) {
                return refuse(PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT);
            }
        }
        return true;
    }

    void expectOutcome(const Outcome &expected, const Outcome &actual, const std::string &what)
    {
        EXPECT_EQ(expected.result, actual.result) << where(what);
        EXPECT_EQ(expected.available, actual.available) << where(what);
        EXPECT_EQ(expected.lost, actual.lost) << where(what);
        EXPECT_EQ(expected.rejected, actual.rejected) << where(what);
        if (expected.lost > 0) {
            EXPECT_EQ(expected.lostReason, actual.lostReason) << where(what);
        }
        if (expected.rejected > 0) {
            EXPECT_EQ(expected.rejectedReason, actual.rejectedReason) << where(what);
        }
    }

    std::string where(const std::string &what) const
    {
        return "seed " + std::to_string(GetParam().seed) + " step " + std::to_string(step_) + " (" + what +
               ")\nhistory:\n" + history_.str();
    }

    void log(const std::string &what) { history_ << step_ << ": " << what << "\n"; }

    /* A reliable writer's sample reaches the queue: in order, late, or again while it waits. */
    void deliverReliable(MWriter &w, int64_t sn, bool again)
    {
        const MPending p =
            again ? MPending{sn, w.waiting.at(sn).front()->coherentSet, w.waiting.at(sn).front()->sourceTime,
                             w.batching ? (int32_t)w.waiting.at(sn).size() : 0,
                             w.batching ? w.waiting.at(sn).front()->sn : 0}
                  : w.pending.at(sn);
        const int32_t n = std::max(1, p.batch);
        const int64_t lead = w.lowestUnresolved();
        const REDASequenceNumber first = REDASequenceNumber_fromInt64(lead);
        /* Nothing lower is missing or waits: the sample the writer's queue waits for. */
        const bool awaited = sn == lead && (w.waiting.empty() || w.waiting.begin()->first >= sn);
        /* A batch's room is not reserved sample by sample. */
        const int32_t reserved = p.batch == 0 && sn > w.lastReserved ? w.missingUpTo(sn) : -1;
        Outcome expected;
        if (again) {
            /* The protocol repeats a sample it already gave: the queue keeps the first copy. */
            log("writer " + std::to_string(w.host) + " repeats " + std::to_string(sn));
            admitToLimits(w, reserved, awaited, expected, n);
            const Outcome actual = deliver(w, p, first, first, reserved);
            expectOutcome(expected, actual, "repeat");
            return;
        }
        w.resolved.insert(sn);
        const REDASequenceNumber next = REDASequenceNumber_fromInt64(w.lowestUnresolved());
        w.resolved.erase(sn);
        log("writer " + std::to_string(w.host) + " delivers " + std::to_string(sn) + " first " + std::to_string(lead) +
            " next " + std::to_string(REDASequenceNumber_toInt64(&next)) + " reserved " + std::to_string(reserved));
        if (!admitToLimits(w, reserved, awaited, expected, n)) {
            const Outcome actual = deliver(w, p, first, next, reserved);
            expectOutcome(expected, actual, "refused reliable sample");
            return; /* the protocol sends it again later */
        }
        std::vector<MSample *> entry;
        for (int32_t i = 0; i < n; ++i) {
            entry.push_back(newSample(w, p, i));
        }
        w.resolved.insert(sn);
        w.pending.erase(sn);
        w.waiting[sn] = entry;
        if (reserved != -1) {
            w.lastReserved = sn;
        }
        commitModel(w, expected);
        const Outcome actual = deliver(w, p, first, next, reserved);
        expectOutcome(expected, actual, "reliable sample");
    }

    /* A best-effort DATA, or a DATA_BATCH of two or three; now and then a number lost on the way. */
    void deliverBestEffort(MWriter &w)
    {
        const int32_t batch = random_() % 4 == 0 ? 2 + (int32_t)(random_() % 2) : 0;
        const int32_t n = std::max(1, batch);
        const MPending p = {w.nextSn, kNoSet, now_ - (int64_t)(random_() % 4), batch};
        w.nextSn += n + (random_() % 5 == 0 ? 1 : 0);
        log("writer " + std::to_string(w.host) + " sends best effort " + std::to_string(p.sn) +
            (batch > 0 ? " batch of " + std::to_string(batch) : ""));
        Outcome expected;
        const REDASequenceNumber zero = {0, 0};
        if (config().maxPerWriter >= 0 && n > config().maxPerWriter) {
            /* It can never fit the writer's share: counted, not stored. */
            expected.lost = expected.rejected = n;
            expected.lostReason = expected.rejectedReason = PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT;
        } else if (admitToLimits(w, -1, true, expected, n)) {
            std::vector<MSample *> entry;
            for (int32_t i = 0; i < n; ++i) {
                entry.push_back(newSample(w, p, i));
            }
            expected.available = admit(entry);
        }
        const Outcome actual = deliver(w, p, zero, zero, -1);
        expectOutcome(expected, actual, "best-effort sample");
    }

    /* A reliable writer writes: one sample, or the next of a coherent set (a plain sample closes the set). */
    void writeReliable(MWriter &w)
    {
        const int64_t sn = w.nextSn++;
        int32_t set = kNoSet;
        if (w.batching) {
            const int32_t batch = 1 + (int32_t)(random_() % 3);
            w.pending[sn] = {sn, kNoSet, now_ - (int64_t)(random_() % 4), batch, w.nextSampleSn};
            log("writer " + std::to_string(w.host) + " writes batch " + std::to_string(sn) + " of " +
                std::to_string(batch) + " from " + std::to_string(w.nextSampleSn));
            w.nextSampleSn += batch;
            return;
        }
        if (config().coherentAccess) {
            const uint32_t choice = random_() % 4;
            if (choice == 0 || (choice != 3 && w.openSet != kNoSet)) {
                if (w.openSet == kNoSet || choice == 0) {
                    w.openSet = (int32_t)sn;
                }
                set = w.openSet;
            } else {
                w.openSet = kNoSet;
            }
        }
        w.pending[sn] = {sn, set, now_ - (int64_t)(random_() % 4), 0};
        log("writer " + std::to_string(w.host) + " writes " + std::to_string(sn) +
            (set != kNoSet ? " in set " + std::to_string(set) : ""));
    }

    /*
     * The protocol gives up the writer's lowest missing run, or now and then every missing number below one past a
     * sample that waits after the run (the writer's first available number passed it): lostData past it.
     */
    void loseReliable(MWriter &w)
    {
        const int64_t from = w.lowestUnresolved();
        if (w.pending.count(from) == 0) {
            return;
        }
        int64_t below = from;
        while (w.pending.count(below) != 0) {
            ++below;
        }
        if (random_() % 2 == 0) {
            std::vector<int64_t> after;
            for (auto it = w.waiting.lower_bound(below); it != w.waiting.end(); ++it) {
                after.push_back(it->first);
            }
            if (!after.empty()) {
                below = after[random_() % after.size()] + 1;
            }
        }
        int64_t highestLost = -1;
        for (auto it = w.pending.begin(); it != w.pending.end() && it->first < below;) {
            highestLost = it->first;
            w.resolved.insert(it->first);
            it = w.pending.erase(it);
        }
        log("writer " + std::to_string(w.host) + " loses what is missing from " + std::to_string(from) + " to " +
            std::to_string(below - 1));
        Outcome expected;
        /*
         * What waits below the loss arrived: it is committed in order with the rest, but sets begun at or before the
         * highest number lost cannot complete (a set is numbered by its first sample, so a number lost below a set
         * is none of it), and the members of those waiting below the loss are dropped, counted lost.
         */
        const int32_t held = w.missingUpTo(w.lastReserved);
        w.charge = held + w.waitingCount();
        if (config().coherentAccess) {
            w.minCoherentSet = std::max(w.minCoherentSet, highestLost + 1);
        }
        while (!w.waiting.empty() && w.waiting.begin()->first <= w.committedUpTo) {
            for (MSample *s : w.leave(w.waiting.begin()->first)) {
                s->removed = true;
                expected.lost += 1;
                expected.lostReason = PRES_PS_READER_QUEUE_REASON_COHERENT_SET;
            }
        }
        commitModel(w, expected);
        PRESPsReaderQueueCommitResult result;
        memset(&result, 0, sizeof(result));
        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(below);
        const QELNtpTime t = time();
        uint32_t mask = 0;
        Outcome actual;
        actual.available = PRESPsReaderQueue_lostData(queue_, &result, w.queue, &sn, held, &t, &t, &mask, nullptr) != 0;
        actual.lost = result.lostCount;
        actual.lostReason = result.lostReason;
        actual.rejected = result.rejectedCount;
        actual.rejectedReason = result.rejectedReason;
        expectOutcome(expected, actual, "lost data");
    }

    void goNotAlive(int host)
    {
        if (instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
            instanceState_ = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
            marker_ = true;
            markerRead_ = false;
            markerWriter_ = host;
            markerReceptionSn_ = epoch_++;
        }
    }

    void removeWriter(MWriter &w)
    {
        log("writer " + std::to_string(w.host) + " leaves");
        for (auto &pair : w.waiting) {
            for (MSample *s : pair.second) {
                s->removed = true;
            }
        }
        const QELNtpTime t = time();
        uint32_t mask = 0;
        const bool wasActive = w.active;
        const bool changed = PRESPsReaderQueue_returnRemoteWriterQueue(queue_, w.queue, &mask, nullptr, &t, &t) != 0;
        bool expectChanged = false;
        if (wasActive && --activeWriters_ == 0 && instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
            goNotAlive(w.host);
            expectChanged = true;
        }
        EXPECT_EQ(expectChanged, changed) << where("remove writer");
        w = MWriter();
    }

    void setActive(MWriter &w, bool active)
    {
        if (w.active == active) {
            return;
        }
        log("writer " + std::to_string(w.host) + (active ? " regains" : " loses") + " liveliness");
        const QELNtpTime t = time();
        uint32_t mask = 0;
        w.active = active;
        if (active) {
            ++activeWriters_;
            PRESPsReaderQueue_activateRemoteWriterQueue(queue_, w.queue);
            return;
        }
        const bool changed =
            PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, w.queue, &mask, nullptr, &t, &t) != 0;
        bool expectChanged = false;
        if (--activeWriters_ == 0 && instanceState_ == PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
            goNotAlive(w.host);
            expectChanged = true;
        }
        EXPECT_EQ(expectChanged, changed) << where("inactivate writer");
    }

    /* Read or take: the model's selection first, then the queue's, record by record. */
    /* With append, the records go after those of the last loan, in its arrays, as a reader's next queue does. */
    void readOrTake(bool take, int32_t maxSamples, uint32_t sampleMask, uint32_t viewMask, uint32_t instanceMask,
                    bool append = false)
    {
        append = append && !loans_.empty();
        log(std::string(take ? "take" : "read") + " max " + std::to_string(maxSamples) + " masks " +
            std::to_string(sampleMask) + "/" + std::to_string(viewMask) + "/" + std::to_string(instanceMask) +
            (append ? " after " + std::to_string(loans_.back().count) : ""));
        struct Expected {
            MSample *sample;
            int sampleState;
        };
        std::vector<Expected> expected;
        const int viewState = viewState_;
        const int instanceState = instanceState_;
        MLoan fresh;
        MLoan &loan = append ? loans_.back() : fresh;
        const int32_t begin = loan.count;
        /* The limit counts what the arrays hold already. */
        const int32_t limit =
            (maxSamples < 0 || maxSamples > property_.maxSamplesPerRead ? property_.maxSamplesPerRead : maxSamples) -
            begin;
        bool markerPlaced = false;
        bool markerWasRead = markerRead_;
        if ((viewMask & (uint32_t)viewState) != 0 && (instanceMask & (uint32_t)instanceState) != 0) {
            for (MSample *s : polled_) {
                if ((int32_t)expected.size() >= limit) {
                    break;
                }
                const int state =
                    s->read ? PRES_PS_READER_QUEUE_SAMPLE_STATE_READ : PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
                if ((sampleMask & (uint32_t)state) != 0) {
                    expected.push_back({s, state});
                }
            }
            const int markerState =
                markerRead_ ? PRES_PS_READER_QUEUE_SAMPLE_STATE_READ : PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            if (marker_ && (int32_t)expected.size() < limit && (sampleMask & (uint32_t)markerState) != 0) {
                markerPlaced = true;
            }
        }
        /* Every record placed takes an information record: when none is left, placing stops there. */
        bool outOfInfos = false;
        if (config().maxInfos >= 0) {
            int32_t free = config().maxInfos;
            for (const MLoan &l : loans_) {
                free -= l.count;
            }
            if ((int32_t)expected.size() > free) {
                expected.resize((size_t)free);
                outOfInfos = true;
                markerPlaced = false;
            } else if (markerPlaced && (int32_t)expected.size() == free) {
                outOfInfos = true;
                markerPlaced = false;
            }
        }
        int32_t dataCount = begin, status = 0;
        uint32_t mask = 0;
        const QELBool ok =
            take ? PRESPsReaderQueue_take(queue_, nullptr, &loan.data, &dataCount, &loan.infos, &loan.count, &status,
                                          maxSamples, sampleMask, viewMask, instanceMask, -1, &mask, nullptr)
                 : PRESPsReaderQueue_read(queue_, nullptr, &loan.data, &dataCount, &loan.infos, &loan.count, &status,
                                          maxSamples, sampleMask, viewMask, instanceMask, -1, &mask, nullptr);
        ASSERT_TRUE(ok) << where("read or take");
        const int32_t records = (int32_t)expected.size() + (markerPlaced ? 1 : 0);
        EXPECT_EQ(outOfInfos ? PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES : PRES_PS_READER_QUEUE_STATUS_OK, status)
            << where("status");
        ASSERT_EQ(begin + records, loan.count) << where("records placed");
        ASSERT_EQ(begin + records, dataCount) << where("samples placed");
        const int generations = noWritersGeneration_;
        const int lastGeneration = records == 0   ? 0
                                   : markerPlaced ? generations
                                                  : expected.back().sample->noWritersGeneration;
        bool current = false;
        for (int32_t i = 0; i < records; ++i) {
            const PRESReaderQueueSampleInfo *info = loan.infos[begin + i];
            const bool isMarker = i == (int32_t)expected.size();
            const int generation = isMarker ? generations : expected[i].sample->noWritersGeneration;
            const std::string at = "record " + std::to_string(i);
            EXPECT_EQ(viewState, info->viewState) << where(at);
            EXPECT_EQ(instanceState, info->instanceState) << where(at);
            EXPECT_EQ(records - 1 - i, info->sampleRank) << where(at);
            EXPECT_EQ(lastGeneration - generation, info->generationRank) << where(at);
            EXPECT_EQ(generations - generation, info->absoluteGenerationRank) << where(at);
            EXPECT_EQ(generation, info->noWritersGenerationCount) << where(at);
            EXPECT_EQ(0, info->disposedGenerationCount) << where(at);
            current = current || generation == generations;
            if (isMarker) {
                EXPECT_EQ(0, info->validData) << where(at);
                EXPECT_EQ(markerWasRead ? 1 : 2, info->sampleState) << where(at);
                EXPECT_EQ(markerReceptionSn_, REDASequenceNumber_toInt64(&info->receptionSequenceNumber)) << where(at);
                EXPECT_EQ((unsigned char)markerWriter_, info->publicationHandle.value[3]) << where(at);
                loan.samples.push_back(nullptr);
                continue;
            }
            MSample *s = expected[i].sample;
            EXPECT_EQ(1, info->validData) << where(at);
            EXPECT_EQ(expected[i].sampleState, info->sampleState) << where(at);
            EXPECT_EQ(s->id, (int)static_cast<uint32_t *>(loan.data[begin + i])[0]) << where(at);
            EXPECT_EQ(s->entrySn, REDASequenceNumber_toInt64(&info->publicationSequenceNumber)) << where(at);
            EXPECT_EQ(s->sn, REDASequenceNumber_toInt64(&info->virtualSequenceNumber)) << where(at);
            EXPECT_EQ(s->sourceTime / 8, info->sourceTimestamp.sec) << where(at);
            /* Eighths of a second: whole nanoseconds, given exactly. */
            const uint32_t eighths = (uint32_t)(s->sourceTime % 8);
            EXPECT_EQ(eighths * 125000000u, info->sourceTimestamp.nanosec) << where(at);
            EXPECT_EQ((unsigned char)s->writer, info->publicationHandle.value[3]) << where(at);
            EXPECT_EQ(s->receptionSn, REDASequenceNumber_toInt64(&info->receptionSequenceNumber)) << where(at);
            s->read = true;
            ++s->loans;
            if (take) {
                removeFromPolled(s);
            }
            loan.samples.push_back(s);
        }
        if (markerPlaced) {
            if (take) {
                marker_ = false;
            } else {
                markerRead_ = true;
            }
        }
        if (current) {
            viewState_ = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
        }
        if (append) {
            return;
        }
        if (records > 0) {
            loans_.push_back(loan);
        } else {
            EXPECT_EQ(nullptr, loan.infos) << where("no records");
        }
    }

    void finish(size_t index)
    {
        MLoan loan = loans_[index];
        loans_.erase(loans_.begin() + (long)index);
        log("finish loan of " + std::to_string(loan.count));
        for (MSample *s : loan.samples) {
            if (s != nullptr) {
                --s->loans;
                acknowledge(s);
            }
        }
        uint32_t mask = 0;
        endLoan(loan.infos, loan.count, loan.data, &mask);
    }

    uint32_t modelMask() const
    {
        bool hasRead = marker_ && markerRead_;
        bool hasUnread = marker_ && !markerRead_;
        for (const MSample *s : polled_) {
            (s->read ? hasRead : hasUnread) = true;
        }
        if (viewState_ == 0 || instanceState_ == 0) {
            return 0;
        }
        const int base = (instanceState_ & 6) * 2 + (viewState_ == PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW ? 2 : 0);
        return (hasRead ? 1u << base : 0u) | (hasUnread ? 1u << (base + 1) : 0u);
    }

    /* What the queue shows now against the model. */
    void compare(const std::string &what)
    {
        const ModelCase &c = config();
        ASSERT_EQ(instanceState_, queue_->instanceState) << where(what);
        ASSERT_EQ(viewState_, queue_->viewState) << where(what);
        ASSERT_EQ(marker_, queue_->notAliveSample.present != 0) << where(what);
        ASSERT_EQ(polledCount(), queue_->entrySampleCount) << where(what);
        ASSERT_EQ(heldCount(), queue_->cachedSampleCount) << where(what);
        ASSERT_EQ(attributedCount(), queue_->remoteWriterSampleCount) << where(what);
        ASSERT_EQ(heldCount(), g_modelStore.outstanding) << where(what);
        ASSERT_EQ(modelMask(), PRESPsReaderQueue_getReadStateMask(queue_)) << where(what);
        int32_t lent = 0;
        for (const MLoan &loan : loans_) {
            lent += loan.count;
        }
        ASSERT_EQ(lent, queue_->outstandingLoanCount) << where(what);
        for (const MWriter &w : writers_) {
            if (w.host != 0) {
                ASSERT_EQ(w.waitingCount(), w.queue->queuedSampleCount) << where(what);
                ASSERT_EQ(w.charge, w.queue->sampleCount) << where(what);
                if (c.acknowledgmentKind > 0) {
                    ASSERT_NE(nullptr, w.queue->virtualWriter) << where(what);
                    const std::set<int64_t> &acked = acknowledged_[w.host];
                    const std::set<int64_t> &waiting = pending_[w.host];
                    ASSERT_EQ(appAckDue_.count(w.host) != 0, w.queue->appAckNode.list != nullptr)
                        << where(what + ", writer " + std::to_string(w.host) + " due an APP_ACK");
                    for (int64_t sn = 1; sn < (w.batching ? w.nextSampleSn : w.nextSn); ++sn) {
                        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
                        ASSERT_EQ(acked.count(sn) != 0 && waiting.count(sn) == 0,
                                  REDASequenceNumberIntervalList_containsSequenceNumber(
                                      &w.queue->virtualWriter->appAckIntervals, &number) != 0)
                            << where(what + ", writer " + std::to_string(w.host) + " acknowledged " +
                                     std::to_string(sn));
                    }
                }
            }
        }
    }

    std::mt19937 random_;
};

TEST_P(PsReaderQueueModelTest, QueueAgreesWithTheModelAfterEveryStep)
{
    const ModelCase &c = config();
    random_.seed(GetParam().seed);
    PRESLog_setMasks(0, 0); /* repeats and refusals log by design here */
    openQueue();
    if (HasFatalFailure()) {
        return;
    }
    auto addWriter = [&](MWriter &w) {
        w = MWriter();
        w.host = nextHost_++;
        /* Batches are not reserved for: a protocol sending them out of order must watch a small queue itself. */
        w.batching = c.reliable && !c.coherentAccess && c.maxPerWriter < 0 && c.maxSamples >= 100 && random_() % 3 == 0;
        w.queue = matchWriter(w.host);
        ASSERT_NE(w.queue, nullptr);
        ++activeWriters_;
        log("writer " + std::to_string(w.host) + " matches" + (w.batching ? ", sending batches" : ""));
    };
    addWriter(writers_[0]);
    addWriter(writers_[1]);
    for (step_ = 0; step_ < 400; ++step_) {
        now_ += 1 + (int64_t)(random_() % 2);
        MWriter &w = writers_[random_() % writers_.size()];
        const uint32_t action = random_() % 100;
        std::string what = "step";
        if (w.host == 0) {
            if (action < 30) {
                addWriter(w);
                what = "match";
            }
        } else if (action < 40) {
            if (!w.active) {
                setActive(w, true);
            }
            what = "deliver";
            if (!c.reliable) {
                deliverBestEffort(w);
            } else if (!w.pending.empty()) {
                /* One of the lowest few still missing: out of order now and then. */
                auto it = w.pending.begin();
                std::advance(it, (long)(random_() % std::min<size_t>(3, w.pending.size())));
                deliverReliable(w, it->first, false);
            }
        } else if (action < 46) {
            /* A copy of a sample that waits for an earlier one. */
            what = "repeat";
            if (!w.waiting.empty() && w.waiting.rbegin()->first > w.lowestUnresolved()) {
                deliverReliable(w, w.waiting.rbegin()->first, true);
            }
        } else if (action < 58) {
            what = "write";
            if (c.reliable) {
                writeReliable(w);
                writeReliable(w);
            }
        } else if (action < 63) {
            what = "lose";
            if (c.reliable) {
                loseReliable(w);
            }
        } else if (action < 80) {
            const int32_t lengths[] = {-1, 1, 2, 3, 6, 0};
            const uint32_t sampleMasks[] = {1, 2, 3, 0xFFFF};
            const uint32_t viewMasks[] = {1, 2, 3, 0xFFFF};
            const uint32_t instanceMasks[] = {1, 4, 5, 0xFFFF, 0xFFFF};
            const bool take = random_() % 2 == 0;
            const int32_t length = lengths[random_() % 6];
            const uint32_t sampleMask = sampleMasks[random_() % 4];
            const uint32_t viewMask = viewMasks[random_() % 4];
            const uint32_t instanceMask = instanceMasks[random_() % 5];
            what = "read or take";
            const bool append = random_() % 4 == 0;
            if (loans_.size() < 4 || append) {
                readOrTake(take, length, sampleMask, viewMask, instanceMask, append);
            }
        } else if (action < 90) {
            what = "finish";
            if (!loans_.empty()) {
                finish(random_() % loans_.size());
            }
        } else if (action < 92) {
            what = "remove writer";
            removeWriter(w);
        } else if (action < 97 || c.samplesPerAppAck < 0) {
            what = "liveliness";
            setActive(w, !w.active);
        } else {
            /* The writer's APP_ACK goes out: it is no longer due one. */
            what = "send APP_ACK";
            log("APP_ACK to writer " + std::to_string(w.host));
            MIGRtpsAppAck appAck;
            EXPECT_TRUE(PRESPsReaderQueue_getAppAckToSend(w.queue, &appAck)) << where(what);
            appAckDue_.erase(w.host);
            if (!acknowledged_[w.host].empty()) {
                appAckSent_.insert(w.host); /* there is something to confirm */
            }
        }
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << where(what);
            return;
        }
        compare(what);
        if (HasFatalFailure()) {
            return;
        }
    }
    /* Convergence: every writer delivers what it wrote, closing its set; the reader takes everything. */
    for (int round = 0; round < 400; ++round) {
        while (!loans_.empty()) {
            finish(loans_.size() - 1);
        }
        bool more = false;
        for (MWriter &w : writers_) {
            if (w.host == 0) {
                continue;
            }
            setActive(w, true);
            if (c.reliable) {
                if (round == 0 && c.coherentAccess) {
                    w.openSet = kNoSet;
                    w.pending[w.nextSn] = {w.nextSn, kNoSet, now_, 0};
                    ++w.nextSn;
                }
                if (!w.pending.empty()) {
                    deliverReliable(w, w.pending.begin()->first, false);
                    more = true;
                }
            }
        }
        readOrTake(true, -1, 0xFFFF, 0xFFFF, 0xFFFF);
        compare("convergence");
        if (HasFatalFailure() || HasFailure()) {
            return;
        }
        if (!more && polled_.empty()) {
            break;
        }
    }
    while (!loans_.empty()) {
        finish(0);
    }
    for (MWriter &w : writers_) {
        if (w.host != 0) {
            EXPECT_TRUE(w.pending.empty()) << where("pending at the end");
            EXPECT_TRUE(w.waiting.empty()) << where("waiting at the end");
            if (c.acknowledgmentKind > 0) {
                /* Everything taken and given back: every number admission went past is acknowledged. */
                compare("acknowledged at the end");
                for (int64_t sn = 1; sn <= lastCommitted_[w.host]; ++sn) {
                    EXPECT_EQ(1u, acknowledged_[w.host].count(sn))
                        << where("writer " + std::to_string(w.host) + " acknowledged " + std::to_string(sn));
                }
            }
            removeWriter(w);
        }
    }
    readOrTake(true, -1, 0xFFFF, 0xFFFF, 0xFFFF);
    while (!loans_.empty()) {
        finish(0);
    }
    compare("end");
    EXPECT_EQ(0, queue_->cachedSampleCount) << where("end");
    EXPECT_EQ(0, queue_->outstandingLoanCount) << where("end");
    EXPECT_EQ(0, g_modelStore.outstanding) << where("end");
    EXPECT_FALSE(queue_->notAliveSample.present) << where("end");
}

static std::vector<ModelParam> PsReaderQueueModelParams()
{
    std::vector<ModelParam> params;
    for (const ModelCase &c : kModelCases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, PsReaderQueueModelTest, ::testing::ValuesIn(PsReaderQueueModelParams()),
                         [](const ::testing::TestParamInfo<ModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

/*
 * A reliable writer's sample ahead of the ones it misses makes its protocol reserve room for them; a writer
 * that leaves takes that room with it, or a full queue would refuse every other writer's samples for good.
 */
TEST_F(PsReaderQueueModelQueueTest, AWriterThatLeavesWithSamplesMissingGivesTheirRoomBack)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.history.kind = 1;
    property_.sampleAllocation = {4, 3, 0};
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESPsReaderQueueRemoteWriterQueue *early = matchWriter(1);
    PRESPsReaderQueueRemoteWriterQueue *later = matchWriter(2);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(later, nullptr);
    const QELNtpTime now = {10, 0};
    /* Sample 3 before 1 and 2: room for all three is reserved. */
    EXPECT_TRUE(send(early, {3, kNoSet, 80, 0}, 1, 1, 3, now).result);
    EXPECT_EQ(3, queue_->remoteWriterSampleCount);
    uint32_t mask = 0;
    PRESPsReaderQueue_returnRemoteWriterQueue(queue_, early, &mask, nullptr, &now, &now);
    EXPECT_EQ(0, queue_->cachedSampleCount);
    EXPECT_EQ(0, queue_->remoteWriterSampleCount);
    /* The other writer fills the queue in order. */
    for (int64_t sn = 1; sn <= 3; ++sn) {
        const Outcome out = send(later, {sn, kNoSet, 80, 0}, sn, sn + 1, 1, now);
        EXPECT_TRUE(out.result) << "sample " << sn;
        EXPECT_EQ(0, out.rejected) << "sample " << sn;
    }
    EXPECT_EQ(3, queue_->entrySampleCount);
    EXPECT_EQ(3, queue_->remoteWriterSampleCount);
}

/* By source timestamp with an infinite tolerance, a sample stamped ahead of its reception is read all the same. */
TEST_F(PsReaderQueueModelQueueTest, AnInfiniteToleranceAcceptsAStampAheadOfTheReception)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
    property_.history.depth = 4;
    property_.destinationOrder.kind = 1;
    property_.destinationOrder.scope = 1;
    property_.destinationOrder.sourceTimestampTolerance = QEL_NTP_TIME_INFINITE_INITIALIZER;
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1);
    ASSERT_NE(writer, nullptr);
    const QELNtpTime reception = {10, 0};
    /* Stamped {10, 0}, as it is received, then {20, 0}, ten seconds ahead. */
    EXPECT_TRUE(send(writer, {1, kNoSet, 80, 0}, 0, 0, -1, reception).available);
    EXPECT_TRUE(send(writer, {2, kNoSet, 160, 0}, 0, 0, -1, reception).available);
    EXPECT_EQ(2, queue_->entrySampleCount);
}

/*
 * Acknowledging by giving the loan back: a sample that KEEP_LAST replaced before the application saw it is
 * acknowledged as it goes, or its writer would wait for it for ever.
 */
TEST_F(PsReaderQueueModelQueueTest, ASampleReplacedUnreadIsAcknowledgedAsItGoes)
{
    property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    property_.samplesPerAppAck = -1;
    property_.history.kind = PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST;
    property_.history.depth = 1;
    queue_ = create();
    ASSERT_NE(queue_, nullptr);
    PRESPsReaderQueueRemoteWriterQueue *writer = matchWriter(1);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(writer->virtualWriter, nullptr);
    const QELNtpTime now = {10, 0};
    auto acknowledged = [&](int64_t sn) {
        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
        return REDASequenceNumberIntervalList_containsSequenceNumber(&writer->virtualWriter->appAckIntervals,
                                                                     &number) != 0;
    };
    EXPECT_TRUE(send(writer, {1, kNoSet, 80, 0}, 1, 2, 1, now).available);
    EXPECT_FALSE(acknowledged(1));
    EXPECT_TRUE(send(writer, {2, kNoSet, 80, 0}, 2, 3, 1, now).available);
    EXPECT_TRUE(acknowledged(1));
    EXPECT_FALSE(acknowledged(2));
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0, infoCount = 0, status = 0;
    uint32_t mask = 0;
    ASSERT_TRUE(PRESPsReaderQueue_take(queue_, nullptr, &data, &dataCount, &infos, &infoCount, &status, -1, 0xFFFF,
                                       0xFFFF, 0xFFFF, -1, &mask, nullptr));
    ASSERT_EQ(1, infoCount);
    EXPECT_EQ(1002u, static_cast<uint32_t *>(data[0])[0]);
    EXPECT_FALSE(acknowledged(2));
    endLoan(infos, infoCount, data, &mask);
    EXPECT_TRUE(acknowledged(2));
}
