#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorModelRun.h"
#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "support/ManualClock.h"

/*
 * Seeded random runs of two writers that batch everything they send over three keys: a DATA_BATCH of one to four
 * samples, each a write, a dispose or an unregister of its key, into a reliable or best-effort reader that is KEEP_LAST
 * of depth 1 or 2 or KEEP_ALL with max_samples_per_instance, with or without max_instances, with shared or exclusive
 * ownership, a time-based filter and a lifespan of the writers' samples, against a clock that moves on. The writers
 * change their strength, lose their liveliness and regain it by writing again, are removed and matched again; the
 * reader reads everything after every step, and now and then takes it all and retries the changes that wait for room.
 * A reference model says for every arrival and retry what is accepted, lost and rejected, and after every step the
 * samples of every instance (their numbers and writers, or a sample without data), its state, owner, writers and
 * alive writers, the samples the reader holds and those each writer's queue keeps agree with it. At the end
 * everything that waited is committed.
 *
 * The model's rules: a batch is one entry per run of samples of one instance and one change, committed in order. A
 * run of writes enters its instance whole: KEEP_LAST keeps the instance's newest samples; under KEEP_ALL a run that
 * does not fit beside the samples held (once those whose lifespan ended are gone) is rejected, and a reliable
 * writer's run waits, with everything after it, for the reader's retry, counted rejected again at every walk that
 * tries it, the writer keeping its place among the writers retried; a run longer than the limit can never fit:
 * counted lost and rejected, and the writer goes on. A new instance beyond max_instances takes none of the run,
 * counted lost and rejected. Under exclusive ownership a writer takes an instance without owner, one it owns, or one
 * whose owner is weaker, or as strong with a greater GUID; a non-owner's samples are dropped uncounted. The
 * time-based filter drops a run that comes too soon after the instance's last sample let in, and of one it lets in
 * keeps the first sample only: the others are dropped, neither rejected nor left waiting. A run of disposes ends its instance once: it shows one sample without data, which the instance
 * forgets when new data joins it; an unregister of the last alive writer, or the loss of its liveliness, shows one
 * too; an owner that unregisters or loses its liveliness gives the instance up. A not-alive instance without writers
 * and samples is forgotten; the time-based filter forgets its last sample when the instance stops being alive.
 *
 * Choices of the queue the model follows: a dispose of an instance the reader does not know is ignored, but looks
 * for its instance as data does, and beyond max_instances is counted lost and rejected; a best-effort batch whose run
 * finds no room is refused from there on, the rest of it rejected too; samples committed from the queue of a writer
 * that lost its liveliness make the instance alive without an alive writer.
 */

namespace {

const int CollatorModelBatchInstance_writers = 2;
const int CollatorModelBatchInstance_keys = 3;

struct CollatorModelBatchInstanceCase {
    const char *name;
    bool reliable;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int32_t maxInstances;
    int32_t maxSamplesPerInstance;
    bool exclusive;
    int32_t separation; /* seconds of the time-based filter, 0 none */
    int32_t lifespan;   /* seconds the writers' samples live, 0 for ever */
};

const CollatorModelBatchInstanceCase CollatorModelBatchInstance_cases[] = {
    {"KeepLast1", true, 0, 1, -1, -1, false, 0, 0},
    {"KeepLast2MaxInstances2", true, 0, 2, 2, -1, false, 0, 0},
    {"KeepAllPerInstance2", true, 1, 1, -1, 2, false, 0, 0},
    {"KeepAllPerInstance3MaxInstances2", true, 1, 1, 2, 3, false, 0, 0},
    {"BestEffortKeepAllPerInstance2", false, 1, 1, -1, 2, false, 0, 0},
    {"BestEffortKeepLast2MaxInstances2", false, 0, 2, 2, -1, false, 0, 0},
    {"ExclusiveKeepLast2", true, 0, 2, -1, -1, true, 0, 0},
    {"ExclusiveKeepAllPerInstance3", true, 1, 1, -1, 3, true, 0, 0},
    {"BestEffortExclusiveKeepLast1MaxInstances2", false, 0, 1, 2, -1, true, 0, 0},
    {"KeepLast2Separated", true, 0, 2, -1, -1, false, 2, 0},
    {"KeepAllPerInstance2Separated", true, 1, 1, -1, 2, false, 1, 0},
    {"ExclusiveKeepAllPerInstance3MaxInstances2Separated", true, 1, 1, 2, 3, true, 2, 0},
    {"BestEffortKeepAllPerInstance2Separated", false, 1, 1, -1, 2, false, 1, 0},
    {"KeepAllPerInstance2Lifespan3", true, 1, 1, -1, 2, false, 0, 3},
    {"KeepLast2MaxInstances2Lifespan2", true, 0, 2, 2, -1, false, 0, 2},
    {"ExclusiveKeepAllPerInstance3Lifespan4Separated", true, 1, 1, -1, 3, true, 1, 4},
    {"BestEffortKeepAllPerInstance2Lifespan2", false, 1, 1, -1, 2, false, 0, 2},
};

struct CollatorModelBatchInstanceParam {
    CollatorModelBatchInstanceCase config;
    uint32_t seed;
};

void PrintTo(const CollatorModelBatchInstanceParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

/* A sample of a batch: 0 data, 1 unregister, 2 dispose. */
struct CollatorModelBatchInstanceItem {
    int key;
    int change;
    int64_t sn;
};

/* A message that arrived: its samples, those before next committed; the strength its writer had then. */
struct CollatorModelBatchInstanceMessage {
    int64_t sn;
    std::vector<CollatorModelBatchInstanceItem> items;
    size_t next = 0;
    int strength = 0;
};

struct CollatorModelBatchInstanceWriter {
    PRESCstReaderCollatorRemoteWriterQueue *queue = nullptr;
    int id = 0; /* the GUID's object id, new at every match */
    int strength = 5;
    bool alive = true;
    int64_t nextMessage = 1;
    int64_t nextSample = 1;
    std::deque<CollatorModelBatchInstanceMessage> waiting; /* arrived, not yet committed whole */

    int32_t waitingSamples() const
    {
        int32_t n = 0;
        for (const auto &m : waiting) {
            n += (int32_t)(m.items.size() - m.next);
        }
        return n;
    }
};

/* A sample the instance shows: sn < 0 has no data. */
struct CollatorModelBatchInstanceShown {
    int64_t sn;
    int writer;
    int64_t ends = -1; /* the end of its lifespan, -1 none */
};

struct CollatorModelBatchInstanceState {
    int state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    std::set<int> writers; /* by GUID object id */
    int owner = 0;
    int ownerStrength = 0;
    std::vector<CollatorModelBatchInstanceShown> shown;
    int64_t lastAccepted = -1; /* the time-based filter's last sample let in, -1 none */

    int data() const
    {
        return (int)std::count_if(shown.begin(), shown.end(),
                                  [](const CollatorModelBatchInstanceShown &s) { return s.sn >= 0; });
    }
};

struct CollatorModelBatchInstanceOutcome {
    int32_t lost = 0;
    int32_t rejected = 0;
    int32_t kept = -1;    /* the samples of the run its entry still carries, -1 all */
    bool blocked = false; /* a reliable run waits for room */
    bool refused = false; /* a best-effort run found no room */
};

class CollatorModelBatchInstanceTest : public ::testing::TestWithParam<CollatorModelBatchInstanceParam> {
protected:
    const CollatorModelBatchInstanceCase &config() const { return GetParam().config; }

    void SetUp() override
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind =
            config().reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = config().historyKind;
        property.history.depth = config().depth;
        property.instanceAllocation.maximal = config().maxInstances;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = config().maxSamplesPerInstance;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.ownershipKind = config().exclusive ? 1 : 0;
        property.minimumSeparation.sec = config().separation;
        property.minimumSeparation.frac = 0;
        bench_.reset(new CollatorReceiveBench(property));
        ASSERT_NE(nullptr, bench_->collator);
        if (config().lifespan > 0) {
            /* Reads leave out what the clock says has ended. */
            bench_->collator->participantClock = &clock_.parent;
        }
        random_.seed(GetParam().seed);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* refusals warn by design here */
        for (int w = 1; w <= CollatorModelBatchInstance_writers; ++w) {
            match(w);
            ASSERT_NE(nullptr, writers_[w].queue);
        }
    }

    void TearDown() override
    {
        for (int w = 1; w <= CollatorModelBatchInstance_writers; ++w) {
            unmatch(w);
        }
        bench_.reset();
        PRESLog_g_masks = savedMasks_;
    }

    uint32_t random() { return random_(); }

    void match(int w)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        writer.id = w + 2 * ++generation_;
        writer.nextMessage = writer.nextSample = 1;
        writer.alive = true;
        writer.waiting.clear();
        writer.queue = bench_->writer((uint32_t)writer.id, writer.strength);
        if (writer.queue != nullptr && config().lifespan > 0) {
            uint32_t filter[4];
            memcpy(filter, &writer.queue->writerGuid, sizeof(filter));
            const QELNtpTime lifespan = {config().lifespan, 0};
            uint32_t mask = 0;
            PRESCstReaderCollator_setRemoteWriterLifespan(bench_->collator, writer.queue, filter, &lifespan, &now_,
                                                          &mask, bench_->changes);
        }
    }

    void unmatch(int w)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        if (writer.queue == nullptr) {
            return;
        }
        uint32_t mask = 0;
        PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writer.queue, &mask, bench_->changes, &now_,
                                                      &now_, QEL_TRUE);
        writer.queue = nullptr;
    }

    /* The model's instances ------------------------------------------------------------------------------------ */

    void forgetIfUnused(int key)
    {
        auto it = instances_.find(key);
        if (it != instances_.end() && it->second.writers.empty() &&
            it->second.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE && it->second.shown.empty()) {
            instances_.erase(it);
        }
    }

    void notAlive(CollatorModelBatchInstanceState &inst, int state)
    {
        inst.state = state;
        inst.lastAccepted = -1;
        inst.shown.push_back({-1, 0});
    }

    bool owns(CollatorModelBatchInstanceState &inst, int id, int strength)
    {
        if (!config().exclusive) {
            return true;
        }
        if (inst.owner == id || inst.owner == 0 || strength > inst.ownerStrength ||
            (strength == inst.ownerStrength && id < inst.owner)) {
            inst.owner = id;
            inst.ownerStrength = strength;
            return true;
        }
        return false;
    }

    bool alive(int id) const
    {
        for (int w = 1; w <= CollatorModelBatchInstance_writers; ++w) {
            if (writers_[w].id == id) {
                return writers_[w].alive;
            }
        }
        return false;
    }
    int aliveWriters(const CollatorModelBatchInstanceState &inst) const
    {
        return (int)std::count_if(inst.writers.begin(), inst.writers.end(), [this](int id) { return alive(id); });
    }

    /* The instance's samples whose lifespan ended go. */
    void end(CollatorModelBatchInstanceState &inst)
    {
        inst.shown.erase(std::remove_if(inst.shown.begin(), inst.shown.end(),
                                        [this](const CollatorModelBatchInstanceShown &s) {
                                            return s.ends >= 0 && s.ends <= seconds_;
                                        }),
                         inst.shown.end());
    }

    /*
     * The writer leaves the instance, or (not unlinked) has lost its liveliness; the last alive writer leaving an
     * alive instance ends it.
     */
    void leave(int id, int key, bool unlink)
    {
        auto it = instances_.find(key);
        if (it == instances_.end() || it->second.writers.count(id) == 0) {
            return;
        }
        CollatorModelBatchInstanceState &inst = it->second;
        const int before = aliveWriters(inst);
        if (unlink) {
            inst.writers.erase(id);
        }
        const bool last = unlink ? before == 1 && alive(id) : before == 0;
        if (last && inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            notAlive(inst, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
        }
        if (inst.owner == id) {
            inst.owner = 0;
        }
        forgetIfUnused(key);
    }

    /* A run of writes of one instance, whole. */
    CollatorModelBatchInstanceOutcome writeRun(int id, int strength, int key,
                                               std::vector<CollatorModelBatchInstanceItem> run)
    {
        CollatorModelBatchInstanceOutcome out;
        int32_t n = (int32_t)run.size();
        const bool known = instances_.count(key) != 0;
        if (!known && config().maxInstances >= 0 && (int32_t)instances_.size() >= config().maxInstances) {
            out.lost = out.rejected = n;
            return out;
        }
        CollatorModelBatchInstanceState &inst = instances_[key];
        inst.writers.insert(id);
        if (!owns(inst, id, strength)) {
            return out;
        }
        /* The time-based filter lets in a run's first sample only: the others came with it. */
        if (config().separation > 0) {
            if (inst.lastAccepted >= 0 && seconds_ < inst.lastAccepted + config().separation) {
                return out;
            }
            run.resize(1);
            n = out.kept = 1;
        }
        const int32_t limit = config().maxSamplesPerInstance;
        if (config().historyKind == 1 && limit >= 0) {
            if (n > limit) {
                out.lost = out.rejected = n;
                if (!known) {
                    instances_.erase(key);
                }
                return out;
            }
            if (inst.data() + n > limit) {
                /* Samples whose lifespan ended make room first. */
                end(inst);
            }
            if (inst.data() + n > limit) {
                out.rejected = n;
                out.blocked = config().reliable;
                out.refused = !config().reliable;
                return out;
            }
        }
        bool marker = false;
        for (const auto &s : inst.shown) {
            marker = marker || s.sn < 0;
        }
        inst.state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        inst.lastAccepted = seconds_;
        for (const CollatorModelBatchInstanceItem &item : run) {
            inst.shown.push_back({item.sn, id, config().lifespan > 0 ? seconds_ + config().lifespan : -1});
        }
        if (marker) {
            inst.shown.erase(std::remove_if(inst.shown.begin(), inst.shown.end(),
                                            [](const CollatorModelBatchInstanceShown &s) { return s.sn < 0; }),
                             inst.shown.end());
        }
        if (config().historyKind == 0) {
            while (inst.data() > config().depth) {
                inst.shown.erase(inst.shown.begin());
            }
        }
        return out;
    }

    CollatorModelBatchInstanceOutcome changeRun(int id, int strength, int key, int change, int32_t n)
    {
        CollatorModelBatchInstanceOutcome out;
        auto it = instances_.find(key);
        if (it == instances_.end()) {
            /* A dispose looks for its instance as data does: beyond the limit it is lost. */
            if (change == 2 && config().maxInstances >= 0 && (int32_t)instances_.size() >= config().maxInstances) {
                out.lost = out.rejected = n;
            }
            return out;
        }
        CollatorModelBatchInstanceState &inst = it->second;
        if (change == 1) {
            leave(id, key, true);
            return out;
        }
        inst.writers.insert(id);
        if (!owns(inst, id, strength)) {
            return out;
        }
        if (inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            notAlive(inst, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED);
        }
        return out;
    }

    /* Commits the writer's waiting messages in order, run by run, until one must wait. */
    CollatorModelBatchInstanceOutcome commit(int w)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        CollatorModelBatchInstanceOutcome sum;
        while (!writer.waiting.empty()) {
            CollatorModelBatchInstanceMessage &m = writer.waiting.front();
            while (m.next < m.items.size()) {
                const CollatorModelBatchInstanceItem &first = m.items[m.next];
                size_t end = m.next + 1;
                while (end < m.items.size() && m.items[end].key == first.key && m.items[end].change == first.change) {
                    ++end;
                }
                const std::vector<CollatorModelBatchInstanceItem> run(m.items.begin() + (long)m.next,
                                                                      m.items.begin() + (long)end);
                const CollatorModelBatchInstanceOutcome one =
                    first.change == 0 ? writeRun(writer.id, m.strength, first.key, run)
                                      : changeRun(writer.id, m.strength, first.key, first.change, (int32_t)run.size());
                sum.lost += one.lost;
                sum.rejected += one.rejected;
                sum.refused = sum.refused || one.refused;
                if (one.blocked) {
                    /* What the filter let go does not wait with the run. */
                    if (one.kept >= 0) {
                        m.items.erase(m.items.begin() + (long)m.next + one.kept, m.items.begin() + (long)end);
                    }
                    sum.blocked = true;
                    return sum;
                }
                if (one.refused) {
                    /* A refused best-effort batch is gone from there on: the rest of it is rejected with the run. */
                    sum.rejected += (int32_t)(m.items.size() - end);
                    end = m.items.size();
                }
                m.next = end;
            }
            writer.waiting.pop_front();
        }
        return sum;
    }

    /* Steps -------------------------------------------------------------------------------------------------- */

    CollatorReceiveBench::Result send(int w, int64_t sn, CollatorReceiveBatch &batch, int32_t live, int64_t firstSample)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        COMMENDReceivedSample received = batch.received(sn, live, firstSample);
        received.writerGuid = writer.queue->writerGuid;
        return bench_->receiveFrom(writer.queue, received, sn, writer.strength, now_);
    }

    /* A batch of the writer arrives (a best-effort one now and then never does); empty when the counts agree. */
    std::string write(int w, std::ostream &what)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        CollatorModelBatchInstanceMessage m;
        m.sn = writer.nextMessage++;
        m.strength = writer.strength;
        const int count = 1 + (int)(random() % 4);
        std::vector<uint8_t> keys;
        std::vector<int32_t> changes;
        int key = 1 + (int)(random() % CollatorModelBatchInstance_keys);
        for (int i = 0; i < count; ++i) {
            /* Runs of one key are common: a batch often carries an instance's samples together. */
            if (random() % 3 == 0) {
                key = 1 + (int)(random() % CollatorModelBatchInstance_keys);
            }
            const uint32_t pick = random() % 10;
            const int change = pick < 7 ? 0 : pick < 9 ? 2 : 1;
            m.items.push_back({key, change, writer.nextSample + i});
            keys.push_back((uint8_t)key);
            changes.push_back(change);
        }
        const int64_t firstSample = writer.nextSample;
        writer.nextSample += count;
        what << "at " << seconds_ << " w" << w << "(" << writer.id << " strength " << writer.strength << ") #" << m.sn
             << " from " << firstSample << ":";
        for (const auto &item : m.items) {
            what << " " << (item.change == 0 ? "" : item.change == 2 ? "D" : "U") << item.key;
        }
        if (!writer.alive) {
            /* Whatever a writer sends shows it alive again. */
            PRESCstReaderCollator_activateRemoteWriterQueue(bench_->collator, writer.queue);
            writer.alive = true;
            what << " (alive again)";
        }
        if (!config().reliable && random() % 6 == 0) {
            what << " never arrives";
            return "";
        }
        writer.waiting.push_back(m);
        const CollatorModelBatchInstanceOutcome expected = commit(w);
        CollatorReceiveBatch batch(keys, {}, changes);
        const CollatorReceiveBench::Result got = send(w, m.sn, batch, count, firstSample);
        if (!config().reliable) {
            /* What a best-effort writer's batch could not place is gone. */
            writer.waiting.clear();
        }
        file(w);
        what << " -> " << (got.result ? "taken" : "refused") << ", lost " << got.lostCount << " rejected "
             << got.rejectedCount;
        std::ostringstream wrong;
        if (expected.refused == (got.result != 0)) {
            wrong << (expected.refused ? "taken, the model refuses; " : "refused; ");
        }
        if (expected.lost != got.lostCount || expected.rejected != got.rejectedCount) {
            wrong << "lost " << got.lostCount << "/" << expected.lost << " rejected " << got.rejectedCount << "/"
                  << expected.rejected << "; ";
        }
        return wrong.str();
    }

    /* A writer whose changes wait joins the reader's retries at their end, and keeps its place while it waits. */
    void file(int w)
    {
        auto it = std::find(retry_.begin(), retry_.end(), w);
        if (writers_[w].waiting.empty() && it != retry_.end()) {
            retry_.erase(it);
        } else if (!writers_[w].waiting.empty() && it == retry_.end()) {
            retry_.push_back(w);
        }
    }

    /* Takes everything and lets the reader retry the waiting changes, in the order they stopped. */
    std::string takeAndRetry(std::ostream &what)
    {
        bench_->takeAll();
        for (auto it = instances_.begin(); it != instances_.end();) {
            it->second.shown.clear();
            const int key = it->first;
            ++it;
            forgetIfUnused(key);
        }
        CollatorModelBatchInstanceOutcome expected;
        for (int w : std::vector<int>(retry_)) {
            const CollatorModelBatchInstanceOutcome one = commit(w);
            expected.lost += one.lost;
            expected.rejected += one.rejected;
            file(w);
        }
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench_->collator, &counts, &now_, &now_, &mask, bench_->changes);
        what << "take all, retry: lost " << counts.lostCount << " rejected " << counts.rejectedCount;
        std::ostringstream wrong;
        if (expected.lost != counts.lostCount || expected.rejected != counts.rejectedCount) {
            wrong << "retry lost " << counts.lostCount << "/" << expected.lost << " rejected " << counts.rejectedCount
                  << "/" << expected.rejected << "; ";
        }
        return wrong.str();
    }

    void rematch(int w, std::ostream &what)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        what << "rematch w" << w << " (" << writer.id << ")";
        unmatch(w);
        for (int key = 1; key <= CollatorModelBatchInstance_keys; ++key) {
            leave(writer.id, key, true);
        }
        retry_.erase(std::remove(retry_.begin(), retry_.end(), w), retry_.end());
        match(w);
    }

    /* The writer loses its liveliness: it ends the instances it alone kept alive and gives up those it owned. */
    void lose(int w, std::ostream &what)
    {
        CollatorModelBatchInstanceWriter &writer = writers_[w];
        what << "w" << w << " (" << writer.id << ") loses liveliness";
        if (!writer.alive) {
            return;
        }
        writer.alive = false;
        uint32_t mask = 0;
        PRESCstReaderCollator_inactivateRemoteWriterQueue(bench_->collator, writer.queue, &mask, bench_->changes, &now_,
                                                          &now_);
        for (int key = 1; key <= CollatorModelBatchInstance_keys; ++key) {
            leave(writer.id, key, false);
        }
    }

    /* Comparison ------------------------------------------------------------------------------------------------- */

    static std::string str(const std::vector<CollatorModelBatchInstanceShown> &shown)
    {
        std::ostringstream s;
        for (const auto &x : shown) {
            s << " " << (x.sn < 0 ? std::string("-") : std::to_string(x.sn) + "w" + std::to_string(x.writer));
        }
        return s.str();
    }

    /* What a read shows, by instance: the samples and the state its records give. */
    std::map<int, std::pair<std::vector<CollatorModelBatchInstanceShown>, int>> readAll(std::ostream &wrong)
    {
        std::map<int, std::pair<std::vector<CollatorModelBatchInstanceShown>, int>> seen;
        CollatorReceiveLoan loan;
        uint32_t mask = 0;
        if (!PRESCstReaderCollator_read(bench_->collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                        &loan.infoCount, nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1,
                                        nullptr, &mask, bench_->changes)) {
            wrong << "read failed; ";
            return seen;
        }
        for (int32_t i = 0; i < loan.infoCount; ++i) {
            const PRESReaderQueueSampleInfo *info = loan.infos[i];
            const int key = info->instanceHandle.value[0];
            auto &k = seen[key];
            if (info->validData == 0) {
                k.first.push_back({-1, 0});
            } else {
                k.first.push_back(
                    {REDASequenceNumber_toInt64(&info->virtualSequenceNumber), (int)info->publicationHandle.value[15]});
                if (static_cast<const unsigned char *>(loan.data[i])[0] != key) {
                    wrong << "a sample of instance " << key << " holds key "
                          << (int)static_cast<const unsigned char *>(loan.data[i])[0] << "; ";
                }
            }
            k.second = info->instanceState;
        }
        bench_->finish(loan);
        return seen;
    }

    std::string disagreement()
    {
        std::ostringstream s;
        for (int key = 1; key <= CollatorModelBatchInstance_keys; ++key) {
            auto it = instances_.find(key);
            if (it != instances_.end()) {
                end(it->second);
                forgetIfUnused(key);
            }
        }
        const auto seen = readAll(s);
        int32_t data = 0;
        for (int key = 1; key <= CollatorModelBatchInstance_keys; ++key) {
            auto m = instances_.find(key);
            auto q = seen.find(key);
            const std::vector<CollatorModelBatchInstanceShown> none;
            const auto &modelShown = m != instances_.end() ? m->second.shown : none;
            const auto &queueShown = q != seen.end() ? q->second.first : none;
            if (str(modelShown) != str(queueShown)) {
                s << "k" << key << " shows" << str(queueShown) << ", the model" << str(modelShown) << "; ";
            }
            if (q != seen.end() && m != instances_.end() && q->second.second != m->second.state) {
                s << "k" << key << " read as state " << q->second.second << ", the model " << m->second.state << "; ";
            }
            const PRESCstReaderCollatorInstanceEntry *real = bench_->instanceOf(key);
            if ((real != nullptr) != (m != instances_.end())) {
                s << "k" << key << (real != nullptr ? " registered, the model has none; " : " not registered; ");
                continue;
            }
            if (real == nullptr) {
                continue;
            }
            const CollatorModelBatchInstanceState &inst = m->second;
            data += inst.data();
            if (real->instanceState != inst.state) {
                s << "k" << key << " state " << real->instanceState << "/" << inst.state << "; ";
            }
            if ((size_t)REDAInlineList_getSize(&real->writers) != inst.writers.size()) {
                s << "k" << key << " writers " << REDAInlineList_getSize(&real->writers) << "/" << inst.writers.size()
                  << "; ";
            }
            if (real->aliveWriterCount != aliveWriters(inst)) {
                s << "k" << key << " alive writers " << real->aliveWriterCount << "/" << aliveWriters(inst) << "; ";
            }
            if (config().exclusive) {
                const int owner = MIGRtpsGuid_isZero(&real->ownerGuid) ? 0 : (int)real->ownerGuid.objectId;
                if (owner != inst.owner) {
                    s << "k" << key << " owner " << owner << "/" << inst.owner << "; ";
                }
            }
            if (real->historyCount != inst.data()) {
                s << "k" << key << " history " << real->historyCount << "/" << inst.data() << "; ";
            }
        }
        if (bench_->collator->registeredInstanceCount != (int32_t)instances_.size()) {
            s << "instances " << bench_->collator->registeredInstanceCount << "/" << instances_.size() << "; ";
        }
        int32_t held = data;
        for (int w = 1; w <= CollatorModelBatchInstance_writers; ++w) {
            const CollatorModelBatchInstanceWriter &writer = writers_[w];
            held += writer.waitingSamples();
            if (writer.queue->queuedSampleCount != writer.waitingSamples()) {
                s << "w" << w << " waiting " << writer.queue->queuedSampleCount << "/" << writer.waitingSamples()
                  << "; ";
            }
        }
        if (bench_->collator->cachedSampleCount != held) {
            s << "held " << bench_->collator->cachedSampleCount << "/" << held << "; ";
        }
        return s.str();
    }

    std::string trail() const { return CollatorModelRun_trail(GetParam().seed, history_); }

    void step()
    {
        std::ostringstream what;
        std::string wrong;
        const int w = 1 + (int)(random() % CollatorModelBatchInstance_writers);
        const uint32_t action = random() % 20;
        if (action < 13) {
            seconds_ += random() % 2;
            now_.sec = 10 + (int32_t)seconds_;
            clock_.set(now_);
            wrong = write(w, what);
        } else if (action < 15 && config().exclusive) {
            writers_[w].strength = 3 + 2 * (int)(random() % 3);
            what << "w" << w << " strength " << writers_[w].strength;
        } else if (action == 15) {
            rematch(w, what);
        } else if (action == 16) {
            lose(w, what);
        } else if (action < 19) {
            wrong = takeAndRetry(what);
        } else {
            what << "read";
        }
        history_.push_back(what.str());
        wrong += disagreement();
        ASSERT_EQ("", wrong) << "after " << what.str() << "\n" << trail();
    }

    std::unique_ptr<CollatorReceiveBench> bench_;
    std::mt19937 random_;
    int generation_ = 0;
    int64_t seconds_ = 0; /* since the start */
    QELNtpTime now_ = {10, 0};
    ManualClock clock_{10, 0};
    CollatorModelBatchInstanceWriter writers_[CollatorModelBatchInstance_writers + 1];
    std::map<int, CollatorModelBatchInstanceState> instances_;
    std::vector<int> retry_; /* reliable writers whose changes wait for room, in the order they stopped */
    std::vector<std::string> history_;
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelBatchInstanceTest, AgreesWithTheModel)
{
    for (int i = 0; i < 300; ++i) {
        ASSERT_NO_FATAL_FAILURE(step());
    }
    /* Room made, everything that waited is committed. */
    for (int round = 0; round < 100 && !retry_.empty(); ++round) {
        std::ostringstream what;
        const std::string wrong = takeAndRetry(what) + disagreement();
        history_.push_back(what.str());
        ASSERT_EQ("", wrong) << "at the end\n" << trail();
    }
    for (int w = 1; w <= CollatorModelBatchInstance_writers; ++w) {
        EXPECT_EQ(0, writers_[w].queue->queuedSampleCount)
            << "w" << w << " model " << writers_[w].waitingSamples() << " retry " << retry_.size() << "\n"
            << trail();
    }
    bench_->takeAll();
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CollatorModelBatchInstanceTest,
    ::testing::ValuesIn(CollatorModelRun_params<CollatorModelBatchInstanceParam>(CollatorModelBatchInstance_cases)),
    CollatorModelRun_name<CollatorModelBatchInstanceParam>);

/*
 * A batch that disposes an instance twice in a row disposes it once, as the two disposes sent alone do: the reader
 * shows one sample without data, and once it is taken the queue holds nothing. Each further dispose kept in the entry
 * showed as a sample of its own and stayed charged to the queue for good.
 */
TEST(CollatorModelBatchInstanceExample, ARunOfDisposesInABatchEndsTheInstanceOnceAndLeavesNothingCharged)
{
    const struct {
        const char *name;
        std::vector<uint8_t> keys;
        std::vector<int32_t> changes;
        std::multiset<int> readable; /* the key of each sample read, 0 for one without data */
    } cases[] = {
        {"one dispose", {1}, {2}, {0, 1, 2}},
        {"two disposes", {1, 1}, {2, 2}, {0, 1, 2}},
        {"data, then three disposes", {2, 1, 1, 1}, {0, 2, 2, 2}, {0, 1, 2, 2}},
        {"disposes of two instances", {1, 1, 2, 2}, {2, 2, 2, 2}, {0, 0, 1, 2}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = 0;
        property.history.depth = 2;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        CollatorReceiveBatch first({1, 2});
        COMMENDReceivedSample received = first.received(1, 2, 1);
        received.writerGuid = writer->writerGuid;
        ASSERT_TRUE(bench.receive(writer, received, 1).result);
        CollatorReceiveBatch second(k.keys, {}, k.changes);
        received = second.received(2, (int32_t)k.keys.size(), 3);
        received.writerGuid = writer->writerGuid;
        const CollatorReceiveBench::Result out = bench.receive(writer, received, 2);
        ASSERT_TRUE(out.result);
        EXPECT_EQ(0, out.lostCount + out.rejectedCount);
        CollatorReceiveLoan loan;
        ASSERT_TRUE(bench.take(loan));
        std::multiset<int> readable;
        for (int32_t i = 0; i < loan.infoCount; ++i) {
            readable.insert(loan.infos[i]->validData != 0 ? (int)loan.infos[i]->instanceHandle.value[0] : 0);
        }
        bench.finish(loan);
        EXPECT_EQ(k.readable, readable);
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
        EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
        EXPECT_EQ(0, bench.collator->entrySampleCount);
    }
}

/* The bench's receive of a writer's message sn at the given time. */
CollatorReceiveBench::Result CollatorModelBatchInstance_receiveAt(CollatorReceiveBench &bench,
                                                                  PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                                  COMMENDReceivedSample received, int64_t sn,
                                                                  const QELNtpTime &now)
{
    received.writerGuid = writer->writerGuid;
    return bench.receiveFrom(writer, received, sn, 0, now);
}

/*
 * The time-based filter lets in one sample of a batch's run of an instance, and drops the others. When the one left
 * finds its KEEP_ALL instance full, only it is rejected and only it waits: the writer's queue is charged with it
 * alone, and once it is admitted nothing of the run is left charged. Charged with the whole run, the writer kept the
 * dropped samples' charge for good.
 */
TEST(CollatorModelBatchInstanceExample, ARunTheTimeFilterCutWaitsForRoomChargedOnlyWithWhatIsLeft)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = 1; /* KEEP_ALL */
    property.maxSamplesPerInstance = 1;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    property.minimumSeparation.sec = 1;
    property.minimumSeparation.frac = 0;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_NE(nullptr, writer);
    const QELNtpTime first = {10, 0};
    const QELNtpTime later = {12, 0};
    CollatorReceiveBatch one({1});
    ASSERT_TRUE(CollatorModelBatchInstance_receiveAt(bench, writer, one.received(1, 1, 1), 1, first).result);
    CollatorReceiveBatch run({1, 1, 1});
    const CollatorReceiveBench::Result out =
        CollatorModelBatchInstance_receiveAt(bench, writer, run.received(2, 3, 2), 2, later);
    EXPECT_EQ(0, out.lostCount);
    EXPECT_EQ(1, out.rejectedCount);
    EXPECT_EQ(1, writer->queuedSampleCount);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    EXPECT_EQ(1, bench.takeAll());
    PRESCstReaderCollatorCommitCounts counts;
    uint32_t mask = 0;
    PRESCstReaderCollator_retryCommittal(bench.collator, &counts, &later, &later, &mask, bench.changes);
    EXPECT_EQ(0, counts.rejectedCount);
    EXPECT_EQ(0, writer->queuedSampleCount);
    EXPECT_EQ(1, bench.takeAll());
    EXPECT_EQ(0, bench.collator->cachedSampleCount);
}

} // namespace
