#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * Seeded random runs of writes, disposes and unregisters from three writers
 * over five keys (best effort, or reliable with samples held back, arriving
 * out of order and twice), writers losing and regaining liveliness, removed
 * and matched again, changing their strength, reads and takes (of every
 * instance, of one, of the next one) with random state masks and lengths,
 * loans held and returned, and the reader's commit retries, beside a reference
 * model of what a DDS reader shows per instance: the samples it holds and their
 * states, the view and instance states with their generation counts, the
 * writers, the owner under exclusive ownership, the last source timestamp
 * under destination order by source, and the lost and rejected counts under
 * the history kinds and resource limits. After every step the queue's counts,
 * samples and instances agree with the model, and every lent record says what
 * the model says; at the end everything arrives, is taken and returned, and no
 * sample, loan or waiting change is left behind.
 *
 * Choices of the queue the model follows: a dispose of an instance the reader
 * never saw is ignored; a revived instance forgets its not-alive sample after
 * its new sample joined it (the instance keeps its place in reads); a writer
 * that loses liveliness ends its instances in the order they were made; an
 * instance that holds only lent samples still counts as the next instance; a
 * change that waits in a full instance is counted rejected once per arrival,
 * commit or retry that tries it, however many walks that takes.
 */

namespace {

const int CollatorModel_writers = 3;
const int CollatorModel_keys = 5;
const QELNtpTime CollatorModel_now = {10, 0};

struct CollatorModelCase {
    const char *name;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int32_t maxSamples;
    int32_t maxInstances;
    int32_t maxSamplesPerInstance;
    bool exclusive;
    bool bySource;
    bool ordered;    /* ordered access of topic scope: reads in reception order, not instance by instance */
    bool topicOrder; /* destination order by source across instances */
    bool reliable;   /* writers' samples come late, twice or out of order and are committed in order */
};

const CollatorModelCase CollatorModel_cases[] = {
    {"KeepLastDepth1", 0, 1, -1, -1, -1, false, false, false, false, false},
    {"KeepLastDepth1Ordered", 0, 1, -1, -1, -1, false, false, true, false, false},
    {"KeepLastDepth3FullQueue", 0, 3, 6, -1, -1, false, false, true, false, false},
    {"KeepLastFewInstances", 0, 2, 5, 3, -1, false, false, false, false, false},
    {"KeepAllLimits", 1, 1, 8, 4, 3, false, false, true, false, false},
    {"KeepLastExclusive", 0, 2, -1, -1, -1, true, false, false, false, false},
    {"KeepAllExclusiveFull", 1, 1, 7, -1, 3, true, false, true, false, false},
    {"KeepLastBySource", 0, 2, 6, -1, -1, false, true, false, false, false},
    {"KeepAllExclusiveBySource", 1, 1, 9, 4, 4, true, true, true, false, false},
    {"KeepLastBySourceAcrossInstances", 0, 2, 7, -1, -1, false, true, false, true, false},
    {"ReliableKeepLastExclusive", 0, 2, -1, -1, -1, true, false, true, false, true},
    {"ReliableKeepAllBySource", 1, 1, -1, -1, -1, false, true, false, false, true},
    {"ReliableKeepLastDepth1", 0, 1, -1, -1, -1, false, false, false, false, true},
    {"ReliableKeepAllPerInstance", 1, 1, -1, -1, 2, false, false, false, false, true},
};

struct CollatorModelParam {
    CollatorModelCase config;
    uint32_t seed;
};

/* What the model keeps of one sample, shown or lent. */
struct CollatorModelSample {
    int id;
    int key;
    bool valid;
    int64_t sn; /* data only */
    int writer; /* 1..3 */
    bool read = false;
    int disposedGeneration = 0;
    int noWritersGeneration = 0;
    int loans = 0;
    bool shown = true; /* in the queue, not taken or replaced */
};

struct CollatorModelInstance {
    int view = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    int state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    int disposedGeneration = 0;
    int noWritersGeneration = 0;
    std::set<int> writers; /* linked, alive or not */
    int owner = 0;         /* 0 none */
    int ownerStrength = 0;
    std::vector<int> shown; /* sample ids in reception order */
    int marker = 0;         /* the shown not-alive sample, 0 none */
    int64_t lastStamp = 0;  /* the last source timestamp accepted */
    int lastWriter = 0;     /* its writer; 0 none, which no writer equals */
};

struct CollatorModelRecord {
    int key;
    bool valid;
    int64_t sn;
    int writer;
    int sampleState, viewState, instanceState;
    int disposedGeneration, noWritersGeneration;
    int sampleRank, generationRank, absoluteGenerationRank;
};

class CollatorModel {
public:
    CollatorModel(const CollatorModelCase &c, const bool *alive) : c_(c), alive_(alive) {}

    std::map<int, CollatorModelInstance> instances;
    std::map<int, CollatorModelSample> samples; /* every sample allocated: shown or lent */
    std::vector<int> instanceOrder;             /* instances with shown samples, by their first one */
    std::vector<int> polled;                    /* shown sample ids in reception order */
    std::vector<int> registered;                /* instances in the order they were made */
    int64_t topicStamp = 0;                     /* the last source timestamp shown of any instance, and its writer */
    int topicWriter = 0;
    int nextId = 1;

    int allocatedData() const
    {
        int n = 0;
        for (const auto &s : samples) {
            n += s.second.valid ? 1 : 0;
        }
        return n;
    }
    int heldData(int key) const
    {
        int n = 0;
        for (const auto &s : samples) {
            n += s.second.valid && s.second.key == key ? 1 : 0;
        }
        return n;
    }
    int held(int key) const
    {
        int n = 0;
        for (const auto &s : samples) {
            n += s.second.key == key ? 1 : 0;
        }
        return n;
    }
    int shownData(int key) const
    {
        int n = 0;
        for (int id : instances.at(key).shown) {
            n += samples.at(id).valid ? 1 : 0;
        }
        return n;
    }
    int shownCount() const { return (int)polled.size(); }

    /* A sample leaves the queue's view; it is freed when not lent. */
    void unshow(int id)
    {
        CollatorModelSample &s = samples.at(id);
        s.shown = false;
        CollatorModelInstance &inst = instances.at(s.key);
        inst.shown.erase(std::find(inst.shown.begin(), inst.shown.end(), id));
        if (inst.marker == id) {
            inst.marker = 0;
        }
        polled.erase(std::find(polled.begin(), polled.end(), id));
        if (inst.shown.empty()) {
            instanceOrder.erase(std::find(instanceOrder.begin(), instanceOrder.end(), s.key));
        }
        const int key = s.key;
        if (s.loans == 0) {
            samples.erase(id);
        }
        removeIfUnused(key);
    }
    void removeIfUnused(int key)
    {
        auto it = instances.find(key);
        if (it == instances.end()) {
            return;
        }
        const CollatorModelInstance &inst = it->second;
        if (inst.writers.empty() && inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE && held(key) == 0) {
            forget(key);
        }
    }
    void forget(int key)
    {
        instances.erase(key);
        registered.erase(std::find(registered.begin(), registered.end(), key));
    }
    /* A removed writer leaves every instance it is linked to, in the order they were made. */
    void remove(int w)
    {
        for (int key : std::vector<int>(registered)) {
            leave(w, key, -1, true);
        }
    }
    /* A writer losing liveliness leaves every instance it writes, in the order they were made. */
    void lose(int w)
    {
        for (int key : std::vector<int>(registered)) {
            leave(w, key, -1, false);
        }
    }
    void show(CollatorModelInstance &inst, int key, CollatorModelSample s)
    {
        s.id = nextId++;
        s.key = key;
        s.disposedGeneration = inst.disposedGeneration;
        s.noWritersGeneration = inst.noWritersGeneration;
        samples[s.id] = s;
        if (inst.shown.empty()) {
            instanceOrder.push_back(key);
        }
        inst.shown.push_back(s.id);
        polled.push_back(s.id);
    }
    int aliveWriters(const CollatorModelInstance &inst) const
    {
        int n = 0;
        for (int w : inst.writers) {
            n += alive_[w] ? 1 : 0;
        }
        return n;
    }
    void notAlive(CollatorModelInstance &inst, int key, int state)
    {
        inst.state = state;
        CollatorModelSample marker;
        marker.valid = false;
        marker.sn = -1;
        marker.writer = 0;
        show(inst, key, marker);
        inst.marker = marker.id = nextId - 1;
    }

    /*
     * Makes room for one sample of key in a full keep-last queue: its own oldest, then instances with more, then any.
     * A sample on loan frees nothing and stays.
     */
    int drop(int key)
    {
        auto own = instances.find(key);
        if (own != instances.end() && shownData(key) >= 1) {
            for (int id : std::vector<int>(own->second.shown)) {
                if (samples.at(id).valid) {
                    if (samples.at(id).loans == 0) {
                        unshow(id);
                        return 1;
                    }
                    break;
                }
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int id : std::vector<int>(polled)) {
                const CollatorModelSample &s = samples.at(id);
                if (!s.valid) {
                    continue;
                }
                const int count = shownData(s.key);
                if (s.loans > 0 || (pass == 0 && !(count > 1 || (count == 1 && s.key == key)))) {
                    continue;
                }
                unshow(id);
                return 1;
            }
        }
        return 0;
    }

    /* Whether w takes or keeps the instance. */
    bool owns(CollatorModelInstance &inst, int w, int strength)
    {
        if (!c_.exclusive) {
            return true;
        }
        /* Against the strength the owner had when it last wrote: a weaker owner keeps it until someone outbids it. */
        if (inst.owner == w || inst.owner == 0 || strength > inst.ownerStrength ||
            (strength == inst.ownerStrength && w < inst.owner)) {
            inst.owner = w;
            inst.ownerStrength = strength;
            return true;
        }
        return false;
    }
    bool inOrder(int key, int64_t stamp, int w) const
    {
        auto it = instances.find(key);
        if (!c_.bySource || it == instances.end()) {
            return true;
        }
        const int64_t last = c_.topicOrder ? topicStamp : it->second.lastStamp;
        const int lastWriter = c_.topicOrder ? topicWriter : it->second.lastWriter;
        return stamp > last || (stamp == last && lastWriter != 0 && w <= lastWriter);
    }
    /* A shown sample's stamp becomes its instance's and the topic's last. */
    void stamped(CollatorModelInstance &inst, int64_t stamp, int w)
    {
        inst.lastStamp = topicStamp = stamp;
        inst.lastWriter = topicWriter = w;
    }

    struct Outcome {
        int lost = 0;
        int rejected = 0;
        bool blocked = false; /* the instance is full: the change waits for room, and what follows it */
        bool refused = false; /* newData answers 0: no room for a best-effort sample */
    };

    /* A known instance, or a new one within the instance limit. */
    CollatorModelInstance *assertInstance(int key, Outcome &out)
    {
        auto it = instances.find(key);
        if (it != instances.end()) {
            return &it->second;
        }
        if (c_.maxInstances >= 0 && (int)instances.size() >= c_.maxInstances) {
            out.lost = out.rejected = 1;
            return nullptr;
        }
        registered.push_back(key);
        return &instances[key];
    }

    /* Data of writer w at the strength it had when the sample arrived; stored: its room was found on arrival. */
    Outcome write(int w, int strength, int key, int64_t sn, int64_t stamp, bool stored)
    {
        Outcome out;
        if (!stored && c_.maxSamples >= 0 && allocatedData() >= c_.maxSamples) {
            if (c_.historyKind == 1 || drop(key) == 0) {
                out.rejected = 1;
                out.refused = true;
                return out;
            }
        }
        const bool known = instances.count(key) != 0;
        CollatorModelInstance *inst = assertInstance(key, out);
        if (inst == nullptr) {
            return out;
        }
        inst->writers.insert(w);
        if (!owns(*inst, w, strength) || !inOrder(key, stamp, w)) {
            if (!known) {
                forget(key); /* nothing of it was kept */
            }
            return out;
        }
        if (c_.historyKind == 0) {
            while (shownData(key) + 1 > c_.depth) {
                for (int id : inst->shown) {
                    if (samples.at(id).valid) {
                        unshow(id);
                        break;
                    }
                }
            }
        } else if (c_.maxSamplesPerInstance >= 0 && heldData(key) >= c_.maxSamplesPerInstance) {
            out.rejected = 1;
            out.blocked = c_.reliable;
            out.refused = !c_.reliable;
            return out;
        }
        /* The sample joins the instance before the instance forgets its not-alive sample: it keeps its place. */
        const int marker = inst->marker;
        if (inst->state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
            ++inst->disposedGeneration;
        } else if (inst->state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
            ++inst->noWritersGeneration;
        }
        inst->view = inst->state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE
                         ? PRES_CST_READER_COLLATOR_VIEW_STATE_NEW
                         : inst->view;
        inst->state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        CollatorModelSample s;
        s.valid = true;
        s.sn = sn;
        s.writer = w;
        show(*inst, key, s);
        if (marker != 0) {
            unshow(marker);
        }
        stamped(*inst, stamp, w);
        return out;
    }

    Outcome dispose(int w, int strength, int key, int64_t stamp)
    {
        Outcome out;
        const bool known = instances.count(key) != 0;
        CollatorModelInstance *inst = assertInstance(key, out);
        if (inst == nullptr) {
            return out;
        }
        if (!known) {
            /* An instance the reader never saw is not made up for its dispose. */
            forget(key);
            return out;
        }
        inst->writers.insert(w);
        if (!owns(*inst, w, strength)) {
            return out;
        }
        if (inst->state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            inst->lastStamp = stamp;
            return out;
        }
        if (!inOrder(key, stamp, w)) {
            return out;
        }
        notAlive(*inst, key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED);
        stamped(*inst, stamp, w);
        return out;
    }

    /* The writer leaves the instance; its last alive writer leaving an alive instance ends it. */
    void leave(int w, int key, int64_t stamp, bool unlink)
    {
        auto it = instances.find(key);
        if (it == instances.end() || it->second.writers.count(w) == 0) {
            return;
        }
        CollatorModelInstance &inst = it->second;
        const int before = aliveWriters(inst);
        if (unlink) {
            inst.writers.erase(w);
        }
        const bool last = unlink ? before == 1 && alive_[w] : before == 0;
        if (last && inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            notAlive(inst, key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
            if (stamp >= 0 && inOrder(key, stamp, w)) {
                stamped(inst, stamp, w);
            }
        }
        if (inst.owner == w) {
            inst.owner = 0;
        }
        removeIfUnused(key);
    }

    /*
     * The first key after key whose instance holds samples, shown or lent (the walk reads an instance that holds
     * only lent ones and goes on); 0 none.
     */
    int nextInstance(int key) const
    {
        for (int next = key + 1; next <= CollatorModel_keys; ++next) {
            if (instances.count(next) != 0 && held(next) > 0) {
                return next;
            }
        }
        return 0;
    }

    /* Selection of a read or take: ids in walking order. */
    std::vector<int> select(int onlyKey, int maxSamples, uint32_t sampleMask, uint32_t viewMask,
                            uint32_t stateMask) const
    {
        std::vector<int> chosen;
        const int limit = maxSamples < 0 ? 256 : std::min(maxSamples, 256);
        if (c_.ordered && onlyKey == 0) {
            for (int id : polled) {
                const CollatorModelSample &s = samples.at(id);
                const CollatorModelInstance &inst = instances.at(s.key);
                const uint32_t state =
                    s.read ? PRES_READER_QUEUE_SAMPLE_STATE_READ : PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
                if ((viewMask & (uint32_t)inst.view) != 0 && (stateMask & (uint32_t)inst.state) != 0 &&
                    (sampleMask & state) != 0 && (int)chosen.size() < limit) {
                    chosen.push_back(id);
                }
            }
            return chosen;
        }
        for (int key : instanceOrder) {
            if (onlyKey != 0 && key != onlyKey) {
                continue;
            }
            const CollatorModelInstance &inst = instances.at(key);
            if ((viewMask & (uint32_t)inst.view) == 0 || (stateMask & (uint32_t)inst.state) == 0) {
                continue;
            }
            for (int id : inst.shown) {
                const CollatorModelSample &s = samples.at(id);
                const uint32_t state =
                    s.read ? PRES_READER_QUEUE_SAMPLE_STATE_READ : PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
                if ((sampleMask & state) != 0 && (int)chosen.size() < limit) {
                    chosen.push_back(id);
                }
            }
        }
        return chosen;
    }

    /* Lends the chosen samples: their records as read shows them, the states after. */
    std::vector<CollatorModelRecord> lend(const std::vector<int> &chosen, bool take)
    {
        std::vector<CollatorModelRecord> records;
        std::map<int, int> remaining;
        std::map<int, std::pair<int, int>> lastPlaced;
        for (int id : chosen) {
            const CollatorModelSample &s = samples.at(id);
            const CollatorModelInstance &inst = instances.at(s.key);
            ++remaining[s.key];
            lastPlaced[s.key] = {s.disposedGeneration, s.noWritersGeneration};
            CollatorModelRecord e = {s.key,
                                     s.valid,
                                     s.sn,
                                     s.writer,
                                     s.read ? PRES_READER_QUEUE_SAMPLE_STATE_READ
                                            : PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ,
                                     inst.view,
                                     inst.state,
                                     s.disposedGeneration,
                                     s.noWritersGeneration,
                                     0,
                                     0,
                                     0};
            records.push_back(e);
        }
        for (CollatorModelRecord &e : records) {
            const CollatorModelInstance &inst = instances.at(e.key);
            e.sampleRank = --remaining[e.key];
            const std::pair<int, int> &last = lastPlaced[e.key];
            const int own = e.disposedGeneration + e.noWritersGeneration;
            e.generationRank = last.first + last.second - own;
            e.absoluteGenerationRank = inst.disposedGeneration + inst.noWritersGeneration - own;
        }
        std::set<int> current;
        for (const CollatorModelRecord &e : records) {
            if (e.absoluteGenerationRank == 0) {
                current.insert(e.key);
            }
        }
        for (int id : chosen) {
            CollatorModelSample &s = samples.at(id);
            s.read = true;
            ++s.loans;
        }
        for (int key : current) {
            instances.at(key).view = PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW;
        }
        if (take) {
            for (int id : chosen) {
                unshow(id);
            }
        }
        return records;
    }

    void giveBack(const std::vector<int> &ids)
    {
        for (int id : ids) {
            CollatorModelSample &s = samples.at(id);
            const int key = s.key;
            if (--s.loans == 0 && !s.shown) {
                samples.erase(id);
                removeIfUnused(key);
            }
        }
    }

    uint32_t readStateMask() const
    {
        uint32_t mask = 0;
        for (const auto &entry : instances) {
            const CollatorModelInstance &inst = entry.second;
            for (int id : inst.shown) {
                const int i = (inst.state & 6) / 2;
                const int v = inst.view - 1;
                mask |= 1u << (4 * i + 2 * v + (samples.at(id).read ? 0 : 1));
            }
        }
        return mask;
    }

private:
    const CollatorModelCase &c_;
    const bool *alive_;
};

std::string CollatorModel_stateName(int kind, int value)
{
    static const char *const samplesStates[] = {"?", "READ", "NOT_READ"};
    static const char *const views[] = {"?", "NEW", "NOT_NEW"};
    if (kind == 0) {
        return samplesStates[value & 3];
    }
    if (kind == 1) {
        return views[value & 3];
    }
    return value == 1 ? "ALIVE" : value == 2 ? "DISPOSED" : value == 4 ? "NO_WRITERS" : "?";
}

} /* namespace */

class CollatorModelTest : public ::testing::TestWithParam<CollatorModelParam> {
protected:
    void SetUp() override
    {
        const CollatorModelCase &c = GetParam().config;
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind =
            c.reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = c.historyKind;
        property.history.depth = c.depth;
        property.sampleAllocation.maximal = c.maxSamples;
        property.instanceAllocation.maximal = c.maxInstances;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = c.maxSamplesPerInstance;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.outstandingReadAllocation.maximal = -1;
        property.instanceHashBuckets = 1; /* the next instance is the next key */
        property.ownershipKind = c.exclusive ? 1 : 0;
        property.destinationOrder.kind =
            c.bySource ? PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE : property.destinationOrder.kind;
        property.destinationOrder.scope = c.topicOrder ? 1 : 0;
        property.presentation.orderedAccess = c.ordered ? QEL_TRUE : QEL_FALSE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        bench_ = new CollatorReceiveBench(property);
        ASSERT_NE(nullptr, bench_->collator);
        for (int w = 1; w <= CollatorModel_writers; ++w) {
            writers_[w] = bench_->writer((uint32_t)w, strength_[w]);
            ASSERT_NE(nullptr, writers_[w]);
            alive_[w] = true;
        }
        model_ = new CollatorModel(c, alive_);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* refusals warn by design here */
    }
    void TearDown() override
    {
        for (Loan &loan : loans_) {
            bench_->finish(loan);
        }
        delete model_;
        delete bench_;
        PRESLog_g_masks = savedMasks_;
    }

    using Loan = CollatorReceiveLoan;

    /* A DATA of the writer; change 1 unregister, 2 dispose: a key-only sample with its key hash and status. */
    /* Whatever a writer sends shows it alive again, or matches it again after its removal. */
    void revive(int w)
    {
        if (writers_[w] == nullptr) {
            writers_[w] = bench_->writer((uint32_t)w, strength_[w]);
            ASSERT_NE(nullptr, writers_[w]);
            alive_[w] = true;
        }
        if (!alive_[w]) {
            PRESCstReaderCollator_activateRemoteWriterQueue(bench_->collator, writers_[w]);
            alive_[w] = true;
        }
    }

    CollatorReceiveBench::Result send(int w, int key, int64_t sn, int64_t stamp, int change, int64_t firstRelevant)
    {
        COMMENDReceivedSample received =
            change != 0 ? bench_->statusChange((uint8_t)key, sn, change) : bench_->data((uint8_t)key, sn);
        received.writerGuid = writers_[w]->writerGuid;
        received.sample.sourceTimestamp = {1, (uint32_t)stamp};
        return bench_->receiveFrom(writers_[w], received, firstRelevant, strength_[w], CollatorModel_now);
    }

    /* Lends what read or take selects; the records' sample ids by the model's selection. */
    bool lend(Loan &loan, bool take, int key, int32_t maxSamples, uint32_t sampleMask, uint32_t viewMask,
              uint32_t stateMask, int32_t *instanceStatus)
    {
        int32_t status = 0;
        uint32_t mask = 0;
        PRESReaderQueueSampleInfoHandle handle;
        memset(&handle, 0, sizeof(handle));
        handle.value[0] = (unsigned char)key;
        handle.length = 16;
        handle.isValid = 1;
        return PRESCstReaderCollator_readOrTake(bench_->collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                                &loan.infoCount, &status, instanceStatus, maxSamples,
                                                key != 0 ? &handle : nullptr, sampleMask, viewMask, stateMask, -1,
                                                nullptr, take ? QEL_TRUE : QEL_FALSE, &mask, bench_->changes) != 0;
    }

    /* The records against the model's; empty when they agree. */
    static std::string compareRecords(const Loan &loan, const std::vector<CollatorModelRecord> &expected)
    {
        std::ostringstream out;
        if (loan.infoCount != (int32_t)expected.size()) {
            out << "lent " << loan.infoCount << " records, the model " << expected.size() << ";";
        }
        for (int32_t i = 0; i < loan.infoCount && i < (int32_t)expected.size(); ++i) {
            const PRESReaderQueueSampleInfo &r = *loan.infos[i];
            const CollatorModelRecord &e = expected[(size_t)i];
            std::ostringstream d;
            if (r.instanceHandle.value[0] != e.key) {
                d << " key " << (int)r.instanceHandle.value[0] << "/" << e.key;
            }
            if ((r.validData != 0) != e.valid) {
                d << " valid " << (int)r.validData << "/" << e.valid;
            }
            if (e.valid && REDASequenceNumber_toInt64(&r.publicationSequenceNumber) != e.sn) {
                d << " sn " << REDASequenceNumber_toInt64(&r.publicationSequenceNumber) << "/" << e.sn;
            }
            if (e.valid && r.publicationHandle.value[15] != e.writer) {
                d << " writer " << (int)r.publicationHandle.value[15] << "/" << e.writer;
            }
            if (r.sampleState != e.sampleState) {
                d << " sample " << CollatorModel_stateName(0, r.sampleState) << "/"
                  << CollatorModel_stateName(0, e.sampleState);
            }
            if (r.viewState != e.viewState) {
                d << " view " << CollatorModel_stateName(1, r.viewState) << "/"
                  << CollatorModel_stateName(1, e.viewState);
            }
            if (r.instanceState != e.instanceState) {
                d << " instance " << CollatorModel_stateName(2, r.instanceState) << "/"
                  << CollatorModel_stateName(2, e.instanceState);
            }
            if (r.disposedGenerationCount != e.disposedGeneration ||
                r.noWritersGenerationCount != e.noWritersGeneration) {
                d << " generations " << r.disposedGenerationCount << "," << r.noWritersGenerationCount << "/"
                  << e.disposedGeneration << "," << e.noWritersGeneration;
            }
            if (r.sampleRank != e.sampleRank || r.generationRank != e.generationRank ||
                r.absoluteGenerationRank != e.absoluteGenerationRank) {
                d << " ranks " << r.sampleRank << "," << r.generationRank << "," << r.absoluteGenerationRank << "/"
                  << e.sampleRank << "," << e.generationRank << "," << e.absoluteGenerationRank;
            }
            if (!d.str().empty()) {
                out << " record " << i << ":" << d.str() << ";";
            }
        }
        return out.str();
    }

    /* The queue's counts and instances against the model's; empty when they agree. */
    std::string disagreement() const
    {
        std::ostringstream out;
        const PRESCstReaderCollator *q = bench_->collator;
        /* Samples held: shown or lent with data, and every change waiting for its turn. */
        int32_t held = model_->allocatedData();
        for (int w = 1; w <= CollatorModel_writers; ++w) {
            held += (int32_t)streams_[w].waiting.size();
        }
        if (q->cachedSampleCount != held) {
            out << " cachedSampleCount " << q->cachedSampleCount << "/" << held;
        }
        if (q->entrySampleCount != model_->shownCount()) {
            out << " entrySampleCount " << q->entrySampleCount << "/" << model_->shownCount();
        }
        int32_t loanCount = 0;
        for (const Loan &loan : loans_) {
            loanCount += loan.infoCount;
        }
        if (q->outstandingLoanCount != loanCount) {
            out << " outstandingLoanCount " << q->outstandingLoanCount << "/" << loanCount;
        }
        if (q->registeredInstanceCount != (int32_t)model_->instances.size()) {
            out << " registeredInstanceCount " << q->registeredInstanceCount << "/" << model_->instances.size();
        }
        if (q->readStateMask != model_->readStateMask()) {
            out << " readStateMask 0x" << std::hex << q->readStateMask << "/0x" << model_->readStateMask() << std::dec;
        }
        int polled = 0;
        for (const PRESCstReaderCollatorEntry *e = q->entryListHead; e != nullptr; e = e->nextPolled) {
            ++polled;
        }
        if (polled != model_->shownCount()) {
            out << " polled entries " << polled << "/" << model_->shownCount();
        }
        const std::string shownQueue = shownByQueue();
        const std::string shownModel = shownByModel();
        const std::string instancesQueue = instancesByQueue();
        const std::string instancesModel = instancesByModel();
        if (shownQueue != shownModel) {
            out << " shown samples differ";
        }
        if (instancesQueue != instancesModel) {
            out << " instances with samples differ";
        }
        lastState_ = "\n  queue:" + shownQueue + "\n  model:" + shownModel + "\n  queue instances:" + instancesQueue +
                     "\n  model instances:" + instancesModel;
        for (int key = 1; key <= CollatorModel_keys; ++key) {
            const PRESCstReaderCollatorInstanceEntry *real = bench_->instanceOf(key);
            auto it = model_->instances.find(key);
            if ((real != nullptr) != (it != model_->instances.end())) {
                out << " key " << key << (real != nullptr ? " registered, the model has none" : " not registered");
                continue;
            }
            if (real == nullptr) {
                continue;
            }
            const CollatorModelInstance &m = it->second;
            std::ostringstream d;
            if (real->instanceState != m.state || real->viewState != m.view) {
                d << " states " << CollatorModel_stateName(1, real->viewState) << ","
                  << CollatorModel_stateName(2, real->instanceState) << "/" << CollatorModel_stateName(1, m.view) << ","
                  << CollatorModel_stateName(2, m.state);
            }
            if (real->disposedGenerationCount != m.disposedGeneration ||
                real->noWritersGenerationCount != m.noWritersGeneration) {
                d << " generations " << real->disposedGenerationCount << "," << real->noWritersGenerationCount << "/"
                  << m.disposedGeneration << "," << m.noWritersGeneration;
            }
            if (real->aliveWriterCount != model_->aliveWriters(m)) {
                d << " alive writers " << real->aliveWriterCount << "/" << model_->aliveWriters(m);
            }
            if ((int32_t)REDAInlineList_getSize(&real->writers) != (int32_t)m.writers.size()) {
                d << " writers " << REDAInlineList_getSize(&real->writers) << "/" << m.writers.size();
            }
            if (GetParam().config.exclusive) {
                const int owner = MIGRtpsGuid_isZero(&real->ownerGuid) ? 0 : (int)real->ownerGuid.objectId;
                if (owner != m.owner) {
                    d << " owner " << owner << "/" << m.owner;
                }
            }
            if (real->historyCount != model_->shownData(key)) {
                d << " history " << real->historyCount << "/" << model_->shownData(key);
            }
            if (!d.str().empty()) {
                out << " key " << key << ":" << d.str() << ";";
            }
        }
        return out.str();
    }

    /* Both sides' shown samples, in reception order: key, sn (- for a not-alive sample), R when read. */
    std::string dump() const
    {
        std::ostringstream out;
        out << "\n  queue:" << shownByQueue() << "\n  model:" << shownByModel()
            << "\n  queue instances:" << instancesByQueue() << "\n  model instances:" << instancesByModel();
        return out.str();
    }
    std::string instancesByQueue() const
    {
        std::ostringstream out;
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(&bench_->collator->instancesWithEntries);
             node != nullptr; node = node->next) {
            const PRESCstReaderCollatorInstanceEntry *instance =
                reinterpret_cast<const PRESCstReaderCollatorInstanceEntry *>(node);
            out << " " << (int)instance->keyedEntry->keyHash.value[0] << "[";
            for (const REDAInlineListNode *e = REDAInlineList_getFirst(&instance->entries); e != nullptr; e = e->next) {
                const PRESCstReaderCollatorEntry *entry = reinterpret_cast<const PRESCstReaderCollatorEntry *>(e);
                out << " " << (entry->hasData ? std::to_string(REDASequenceNumber_toInt64(&entry->sn)) : "-");
            }
            out << " ]";
        }
        return out.str();
    }
    std::string instancesByModel() const
    {
        std::ostringstream out;
        for (int key : model_->instanceOrder) {
            out << " " << key << "[";
            for (int id : model_->instances.at(key).shown) {
                const CollatorModelSample &m = model_->samples.at(id);
                out << " " << (m.valid ? std::to_string(m.sn) : std::string("-"));
            }
            out << " ]";
        }
        return out.str();
    }
    std::string shownByQueue() const
    {
        std::ostringstream out;
        for (const PRESCstReaderCollatorEntry *e = bench_->collator->entryListHead; e != nullptr; e = e->nextPolled) {
            const PRESCstReaderCollatorSample *first =
                reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&e->samples));
            out << " " << (int)e->keyHash.value[0] << ":"
                << (e->hasData ? std::to_string(REDASequenceNumber_toInt64(&e->sn)) : std::string("-"))
                << (first != nullptr && first->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ ? "R" : "");
        }
        return out.str();
    }
    std::string shownByModel() const
    {
        std::ostringstream out;
        for (int id : model_->polled) {
            const CollatorModelSample &m = model_->samples.at(id);
            out << " " << m.key << ":" << (m.valid ? std::to_string(m.sn) : std::string("-")) << (m.read ? "R" : "");
        }
        return out.str();
    }

    /* One writer's changes by sequence number: made, arrived, applied. */
    struct Change {
        int change; /* 0 data, 1 unregister, 2 dispose */
        int key;
        int64_t stamp;
        int strength; /* the writer's when it arrived first */
    };
    struct Stream {
        std::map<int64_t, Change> made; /* every change, for copies */
        std::set<int64_t> unsent;       /* made, not yet arrived */
        std::set<int64_t> waiting;      /* arrived, not yet applied */
        int64_t applied = 0;            /* every number up to it was applied or went with the writer */
        int64_t resolved = 1;           /* the first relevant number its protocol last declared */
        int64_t next = 1;
    };

    /* Applies the writer's changes that are now in order, below below; the counts they give. */
    CollatorModel::Outcome apply(int w, int64_t below = INT64_MAX)
    {
        CollatorModel::Outcome sum;
        Stream &stream = streams_[w];
        while (stream.waiting.count(stream.applied + 1) != 0 && stream.applied + 1 < below) {
            const int64_t sn = stream.applied + 1;
            const Change &c = stream.made.at(sn);
            CollatorModel::Outcome one;
            if (c.change == 0) {
                one = model_->write(w, c.strength, c.key, sn, c.stamp, GetParam().config.reliable);
            } else if (c.change == 2) {
                one = model_->dispose(w, c.strength, c.key, c.stamp);
            } else {
                model_->leave(w, c.key, c.stamp, true);
            }
            sum.lost += one.lost;
            sum.rejected += one.rejected;
            sum.refused = sum.refused || one.refused;
            if (one.blocked) {
                sum.blocked = true;
                break;
            }
            stream.applied = sn;
            stream.waiting.erase(sn);
        }
        return sum;
    }

    /* A writer whose next change waits for room in its instance waits for the reader's retry, in turn. */
    void file(int w)
    {
        const Stream &stream = streams_[w];
        const bool stopped = stream.waiting.count(stream.applied + 1) != 0;
        auto it = std::find(retryList_.begin(), retryList_.end(), w);
        if (stopped && it == retryList_.end()) {
            retryList_.push_back(w);
        } else if (!stopped && it != retryList_.end()) {
            retryList_.erase(it);
        }
    }

    /* The reader's retry: each stopped writer walks up to its resolved number, then on. */
    CollatorModel::Outcome retry()
    {
        CollatorModel::Outcome sum;
        for (int w : std::vector<int>(retryList_)) {
            const CollatorModel::Outcome first = apply(w, streams_[w].resolved);
            const CollatorModel::Outcome then = apply(w);
            /* Stopped at the same change twice: one try. */
            sum.lost += first.lost + then.lost;
            sum.rejected += first.rejected + then.rejected - (first.blocked && then.blocked ? 1 : 0);
            file(w);
        }
        return sum;
    }

    /* The change sn of writer w arrives (again, when it arrived before); empty when the counts agree. */
    std::string deliver(int w, int64_t sn, std::string &what)
    {
        Stream &stream = streams_[w];
        const Change c = stream.made.at(sn);
        std::ostringstream out;
        out << (c.change == 0   ? "write"
                : c.change == 2 ? "dispose"
                                : "unregister")
            << " w" << w << " key " << c.key << " sn " << sn << " stamp " << c.stamp;
        revive(w);
        int64_t first = stream.next;
        for (int64_t missing : stream.unsent) {
            first = std::min(first, missing);
        }
        const CollatorModelCase &config = GetParam().config;
        CollatorModel::Outcome expected;
        const auto add = [&expected](const CollatorModel::Outcome &one) {
            expected.lost += one.lost;
            expected.rejected += one.rejected;
            expected.refused = expected.refused || one.refused;
        };
        /* First what the protocol now declares received: a change a full instance stopped is tried again. */
        bool stoppedBefore = false;
        if (config.reliable) {
            const CollatorModel::Outcome before = apply(w, first);
            add(before);
            stoppedBefore = before.blocked;
        }
        const bool fresh = stream.unsent.count(sn) != 0;
        int32_t held = model_->allocatedData();
        for (const Stream &other : streams_) {
            held += (int32_t)other.waiting.size();
        }
        /*
         * A full queue refuses a reliable writer's sample with data, before it looks for a copy: its protocol
         * sends it again.
         */
        const bool full = config.reliable && c.change == 0 && config.maxSamples >= 0 && held >= config.maxSamples;
        bool refused = full;
        if (full) {
            expected.rejected += 1;
        } else {
            if (fresh) {
                stream.unsent.erase(sn);
                stream.made[sn].strength = strength_[w];
                stream.waiting.insert(sn);
            } else {
                out << " (a copy)";
            }
            if (config.reliable || fresh) {
                CollatorModel::Outcome committed = apply(w);
                if (stoppedBefore && committed.blocked) {
                    committed.rejected -= 1; /* the change the first walk stopped at: one try */
                }
                add(committed);
                refused = !config.reliable && committed.refused;
            }
        }
        if (!fresh && full) {
            out << " (a copy)";
        }
        if (config.reliable) {
            /* Every number below the first missing one was received: the writer's walks reach that far. */
            int64_t missing = stream.next;
            for (int64_t unsent : stream.unsent) {
                missing = std::min(missing, unsent);
            }
            stream.resolved = std::max(stream.resolved, full ? first : missing);
            file(w);
        }
        const CollatorReceiveBench::Result got = send(w, c.key, sn, c.stamp, c.change, first);
        out << " first " << first << " -> " << (got.result ? "taken" : "refused")
            << (got.dataAvailable ? ", available" : "") << ", lost " << got.lostCount << " rejected "
            << got.rejectedCount;
        what = out.str();
        std::ostringstream broken;
        if (refused == (got.result != 0)) {
            broken << (refused ? " taken, the model refuses" : " refused");
        }
        if (expected.lost != got.lostCount || expected.rejected != got.rejectedCount) {
            broken << " lost " << got.lostCount << "/" << expected.lost << " rejected " << got.rejectedCount << "/"
                   << expected.rejected;
        }
        if (writers_[w]->queuedSampleCount != (int32_t)stream.waiting.size()) {
            broken << " waiting " << writers_[w]->queuedSampleCount << "/" << stream.waiting.size();
        }
        return broken.str();
    }

    CollatorReceiveBench *bench_ = nullptr;
    CollatorModel *model_ = nullptr;
    Stream streams_[CollatorModel_writers + 1];
    std::vector<int> retryList_;
    mutable std::string lastState_; /* both sides as the last comparison found them */
    PRESCstReaderCollatorRemoteWriterQueue *writers_[CollatorModel_writers + 1] = {};
    bool alive_[CollatorModel_writers + 1] = {};
    int strength_[CollatorModel_writers + 1] = {0, 5, 5, 3}; /* two equal: the smaller GUID wins between them */
    std::vector<Loan> loans_;
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelTest, TheQueueShowsWhatTheModelHolds)
{
    std::mt19937 random(GetParam().seed);
    const bool bySource = GetParam().config.bySource;
    const bool reliable = GetParam().config.reliable;
    int64_t sharedSn = 0;
    int64_t stamp = 1000;
    std::vector<std::string> history;
    std::string before;
    auto trail = [this, &history, &before]() {
        std::string text;
        const size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            text += "\n  " + std::to_string(i) + ": " + history[i];
        }
        return "seed " + std::to_string(GetParam().seed) + ", last steps:" + text + "\nbefore the last step:" + before +
               "\nafter it:" + dump();
    };
    const uint32_t masks[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2, 3};
    for (int step = 0; step < 300; ++step) {
        before = lastState_;
        const uint32_t action = random() % (reliable ? 24 : 21); /* 21: a late arrival or a copy; 22, 23: a retry */
        const int w = 1 + (int)(random() % CollatorModel_writers);
        const int key = 1 + (int)(random() % CollatorModel_keys);
        /* By source, one sample in four is stamped before the last. */
        stamp += bySource && random() % 4 == 0 ? -(int64_t)(random() % 30) : 10;
        std::ostringstream what;
        if (action < 12) {
            const int change = action < 8 ? 0 : action < 10 ? 2 : 1;
            /* Reliable writers number their own changes; best-effort ones share one rising count. */
            Stream &stream = streams_[w];
            const int64_t sn = reliable ? stream.next++ : ++sharedSn;
            if (!reliable) {
                stream.applied = sn - 1;
                stream.next = sn + 1;
            }
            stream.made[sn] = {change, key, stamp, 0};
            stream.unsent.insert(sn);
            if (reliable && random() % 3 == 0) {
                what << "hold w" << w << " sn " << sn;
                history.push_back(what.str());
            } else {
                std::string done;
                const std::string wrong = deliver(w, sn, done);
                history.push_back(done);
                ASSERT_EQ("", wrong) << trail();
            }
        } else if (action == 21) {
            /*
             * A held change arrives late, or one that waits for its turn arrives again (the protocol hands over
             * nothing it already passed in order).
             */
            Stream &stream = streams_[w];
            const std::set<int64_t> &from = !stream.unsent.empty() && (stream.waiting.empty() || random() % 3 != 0)
                                                ? stream.unsent
                                                : stream.waiting;
            if (!from.empty()) {
                auto it = from.begin();
                std::advance(it, (long)(random() % from.size()));
                /* A change below the protocol's first relevant number was received in order: the protocol drops
                 * its copy as a duplicate and hands the reader nothing. */
                int64_t first = stream.next;
                for (int64_t missing : stream.unsent) {
                    first = std::min(first, missing);
                }
                if (*it < first) {
                    history.push_back("copy of w" + std::to_string(w) + " sn " + std::to_string(*it) +
                                      " dropped by the protocol");
                } else {
                    std::string done;
                    const std::string wrong = deliver(w, *it, done);
                    history.push_back(done);
                    ASSERT_EQ("", wrong) << trail();
                }
            } else {
                history.push_back("nothing");
            }
        } else if (action > 21) {
            /* The reader retries the committal that a full instance stopped. */
            what << "retry";
            history.push_back(what.str());
            const CollatorModel::Outcome expected = retry();
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            uint32_t mask = 0;
            PRESCstReaderCollator_retryCommittal(bench_->collator, &counts, &CollatorModel_now, &CollatorModel_now,
                                                 &mask, bench_->changes);
            history.back() +=
                " -> lost " + std::to_string(counts.lostCount) + " rejected " + std::to_string(counts.rejectedCount);
            ASSERT_EQ(expected.lost, counts.lostCount) << trail();
            ASSERT_EQ(expected.rejected, counts.rejectedCount) << trail();
        } else if (action < 13) {
            what << "lose w" << w;
            history.push_back(what.str());
            if (writers_[w] != nullptr && alive_[w]) {
                alive_[w] = false;
                model_->lose(w);
                uint32_t mask = 0;
                PRESCstReaderCollator_inactivateRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes,
                                                                  &CollatorModel_now, &CollatorModel_now);
            }
        } else if (action < 18) {
            const bool take = random() % 2 == 0;
            const int32_t maxSamples = (int32_t)(random() % 5) - 1;
            const uint32_t sampleMask = masks[random() % 5];
            const uint32_t viewMask = masks[random() % 5];
            const uint32_t stateMask = random() % 3 == 0 ? (uint32_t)(1 + random() % 7) : 0xFFFFFFFFu;
            const int mode = (int)(random() % 3); /* every instance, one, the next one */
            what << (take ? "take" : "read")
                 << (mode == 1   ? " instance "
                     : mode == 2 ? " next after "
                                 : "")
                 << (mode != 0 ? std::to_string(key) : std::string()) << " max " << maxSamples << " masks "
                 << sampleMask << "," << viewMask << "," << stateMask;
            history.push_back(what.str());
            Loan loan;
            int32_t instanceStatus = 0;
            std::vector<int> chosen;
            if (mode == 2) {
                /* As the reader walks: the next instance that holds samples, until one lends something. */
                PRESCstReaderCollatorKeyHash previous = CollatorReceiveBench::keyHash(key);
                PRESCstReaderCollatorKeyHash next;
                for (;;) {
                    const bool found = PRESCstReaderCollator_getNextInstanceKeyHash(bench_->collator, &next, &previous);
                    const int nextKey = found ? next.value[0] : 0;
                    ASSERT_EQ(model_->nextInstance(previous.value[0]), nextKey) << trail();
                    if (!found) {
                        break;
                    }
                    ASSERT_TRUE(lend(loan, take, nextKey, maxSamples, sampleMask, viewMask, stateMask, &instanceStatus))
                        << trail();
                    chosen = model_->select(nextKey, maxSamples, sampleMask, viewMask, stateMask);
                    if (loan.infoCount > 0 || !chosen.empty() || maxSamples == 0) {
                        break;
                    }
                    previous = next;
                }
            } else if (mode == 1) {
                const bool known = model_->instances.count(key) != 0;
                const bool result = lend(loan, take, key, maxSamples, sampleMask, viewMask, stateMask, &instanceStatus);
                if (known) {
                    ASSERT_TRUE(result) << trail();
                    chosen = model_->select(key, maxSamples, sampleMask, viewMask, stateMask);
                } else if (!result) {
                    ASSERT_EQ(PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE, instanceStatus) << trail();
                }
            } else {
                ASSERT_TRUE(lend(loan, take, 0, maxSamples, sampleMask, viewMask, stateMask, &instanceStatus))
                    << trail();
                chosen = model_->select(0, maxSamples, sampleMask, viewMask, stateMask);
            }
            if (maxSamples == 0) {
                chosen.clear();
            }
            const std::vector<CollatorModelRecord> expected = model_->lend(chosen, take);
            loan.ids = chosen;
            const std::string records = compareRecords(loan, expected);
            loans_.push_back(loan);
            ASSERT_EQ("", records) << "after " << what.str() << "\n" << trail();
            if (random() % 3 != 0 || loans_.size() > 3) {
                bench_->finish(loans_.back());
                model_->giveBack(loans_.back().ids);
                loans_.pop_back();
            }
        } else if (action == 20 && GetParam().config.exclusive && random() % 2 == 0) {
            /* The writer's strength changes; its next sample says so. */
            strength_[w] = 3 + 2 * (int)(random() % 3);
            what << "strength w" << w << " " << strength_[w];
            history.push_back(what.str());
        } else if (action == 20) {
            what << "remove w" << w;
            history.push_back(what.str());
            if (writers_[w] != nullptr) {
                model_->remove(w);
                uint32_t mask = 0;
                PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes,
                                                              &CollatorModel_now, &CollatorModel_now, QEL_TRUE);
                writers_[w] = nullptr;
                /* What it had not yet delivered in order goes with it. */
                Stream &stream = streams_[w];
                stream.unsent.clear();
                stream.waiting.clear();
                stream.applied = stream.next - 1;
                file(w);
            }
        } else if (!loans_.empty()) {
            const size_t which = random() % loans_.size();
            what << "return loan " << which;
            history.push_back(what.str());
            bench_->finish(loans_[which]);
            model_->giveBack(loans_[which].ids);
            loans_.erase(loans_.begin() + (long)which);
        } else {
            what << "nothing";
            history.push_back(what.str());
        }
        const std::string broken = disagreement();
        ASSERT_EQ("", broken) << "after " << what.str() << "\n" << trail();
    }
    /*
     * Every held change arrives (a full queue refuses some until everything shown is taken), everything lent is
     * returned, and everything is taken and returned: nothing is left lent, waiting or held.
     */
    for (int round = 0; round < 20; ++round) {
        while (!loans_.empty()) {
            bench_->finish(loans_.back());
            model_->giveBack(loans_.back().ids);
            loans_.pop_back();
        }
        for (int w = 1; w <= CollatorModel_writers; ++w) {
            const std::set<int64_t> unsent = streams_[w].unsent;
            for (auto it = unsent.rbegin(); it != unsent.rend(); ++it) {
                std::string done;
                const std::string wrong = deliver(w, *it, done);
                history.push_back(done);
                ASSERT_EQ("", wrong) << trail();
            }
        }
        const CollatorModel::Outcome retried = retry();
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench_->collator, &counts, &CollatorModel_now, &CollatorModel_now, &mask,
                                             bench_->changes);
        history.push_back("retry -> rejected " + std::to_string(counts.rejectedCount));
        ASSERT_EQ(retried.rejected, counts.rejectedCount) << trail();
        before = dump();
        Loan all;
        int32_t instanceStatus = 0;
        ASSERT_TRUE(lend(all, true, 0, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, &instanceStatus));
        const std::vector<int> chosen = model_->select(0, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
        const std::vector<CollatorModelRecord> expected = model_->lend(chosen, true);
        all.ids = chosen;
        loans_.push_back(all);
        history.push_back("take everything");
        ASSERT_EQ("", compareRecords(all, expected)) << trail();
        bench_->finish(loans_.back());
        model_->giveBack(loans_.back().ids);
        loans_.pop_back();
        bool settled = true;
        for (const Stream &stream : streams_) {
            settled = settled && stream.unsent.empty() && stream.waiting.empty();
        }
        if (settled && model_->polled.empty()) {
            break;
        }
    }
    for (int w = 1; w <= CollatorModel_writers; ++w) {
        ASSERT_EQ(streams_[w].next - 1, streams_[w].applied) << trail();
    }
    ASSERT_EQ("", disagreement()) << trail();
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->entrySampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
    EXPECT_EQ(nullptr, bench_->collator->entryListHead);
    if (!reliable) {
        /* A reliable writer's charge follows what its protocol reports holding, which these runs leave out. */
        EXPECT_EQ(0, bench_->collator->remoteWriterSampleCount);
    }
}

static std::vector<CollatorModelParam> CollatorModelParams()
{
    std::vector<CollatorModelParam> params;
    for (const CollatorModelCase &c : CollatorModel_cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, CollatorModelTest, ::testing::ValuesIn(CollatorModelParams()),
                         [](const ::testing::TestParamInfo<CollatorModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
