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
 * Seeded random runs of two reliable writers over three keys into a KEEP_ALL or KEEP_LAST reader with ordered
 * access, bounded by max_samples, max_instances, max_samples_per_instance and max_samples_per_remote_writer, while
 * each writer's
 * protocol reports the room it keeps for the samples it still holds: the sample it hands over and every number it
 * still misses below the highest it handed over. Samples arrive out of order with holes; holes are filled later
 * or declared lost by the protocol (it reports the writer resolved past them); writers are removed with room
 * reserved and matched again; the reader takes some or all and keeps loans for a while; stopped committals are
 * retried. A reference model says for every arrival whether it is taken or refused and why, and after every step
 * the collator's readable samples, its held and charged counts and each writer's charge and waiting entries agree
 * with it. At the end everything arrives or is declared lost, is taken and returned, and no charge is left.
 *
 * The model's room: a writer's charge is what its protocol holds plus its entries waiting in the reader; the
 * reader's charge is the sum of its writers' plus the samples they made readable and not yet returned. An arrival
 * is refused when its writer's charge would pass max_samples_per_remote_writer, when the reader's charge would
 * pass max_samples, or when the samples held (readable, lent or waiting) already fill max_samples. A waiting entry
 * is committed in order: an instance beyond max_instances loses it (lost and rejected), a full instance stops its
 * writer (rejected, once per try) until a retry finds room. Under KEEP_LAST only the sample its writer awaits next
 * (nothing missing or waiting before it) may push one readable sample out for itself when the reader's charge is
 * one over max_samples, and more while the samples held fill it: its own instance's oldest, else the oldest of an
 * instance holding more than one, else the oldest; a sample after a hole is refused instead.
 */

namespace {

const QELNtpTime CollatorModelHeldRoom_now = {10, 0};
const int CollatorModelHeldRoom_writers = 2;
const int CollatorModelHeldRoom_keys = 3;

struct CollatorModelHeldRoomCase {
    const char *name;
    int32_t maxSamples;
    int32_t maxInstances;
    int32_t maxSamplesPerInstance;
    int32_t maxSamplesPerRemoteWriter;
    int32_t depth; /* KEEP_LAST of this depth; 0 KEEP_ALL */
};

const CollatorModelHeldRoomCase CollatorModelHeldRoom_cases[] = {
    {"MaxSamples", 6, -1, -1, -1, 0},           {"MaxSamplesAndInstances", 8, 2, -1, -1, 0},
    {"PerInstance", -1, -1, 2, -1, 0},          {"EveryLimit", 7, 2, 3, 4, 0},
    {"TightWriterAndInstance", 5, -1, 2, 3, 0}, {"InstancesAndPerInstance", 10, 2, 2, -1, 0},
    {"KeepLast2MaxSamples", 6, -1, -1, -1, 2},  {"KeepLast1InstancesAndWriter", 5, 2, -1, 4, 1},
    {"KeepLast3Writer", 8, -1, -1, 4, 3},
};

struct CollatorModelHeldRoomParam {
    CollatorModelHeldRoomCase config;
    uint32_t seed;
};

/* A readable sample: data of a writer (its numbers tell it), or the not-alive mark of an instance (sn 0). */
struct CollatorModelHeldRoomShown {
    int key;
    int64_t sn;
    bool operator==(const CollatorModelHeldRoomShown &o) const { return key == o.key && sn == o.sn; }
};

struct CollatorModelHeldRoomWriter {
    int64_t next = 0;               /* the next number it writes */
    int64_t committed = 0;          /* the reader's next number to commit */
    int64_t highest = 0;            /* the highest number the reader took from it */
    int64_t resolved = 0;           /* below it the reader commits across holes: they are given up on */
    std::map<int64_t, int> made;    /* number -> key, not yet handed over */
    std::map<int64_t, int> waiting; /* handed over, waiting in the reader for its turn */
    int charge = 0;                 /* as the reader keeps it */
    bool filed = false;             /* its committal stopped */
};

struct CollatorModelHeldRoomInstance {
    std::set<int> writers;
    bool alive = true;
    int held = 0;  /* data samples readable or lent */
    int marks = 0; /* not-alive marks readable or lent */
};

struct CollatorModelHeldRoomOutcome {
    bool refused = false;
    int lost = 0;
    int rejected = 0;
    int reason = 0;       /* of the latest rejection */
    int lostReason = 0;   /* of the latest loss */
    bool stopped = false; /* a full instance stopped a committal: counted once per call */
};

class CollatorModelHeldRoom {
public:
    explicit CollatorModelHeldRoom(const CollatorModelHeldRoomCase &c) : c_(c)
    {
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            writers[w].next = writers[w].committed = 1000 * w + 1;
            writers[w].highest = writers[w].next - 1;
        }
    }

    CollatorModelHeldRoomWriter writers[CollatorModelHeldRoom_writers + 1];
    std::map<int, CollatorModelHeldRoomInstance> instances;
    std::vector<int> made; /* instances in the order they were made */
    std::vector<CollatorModelHeldRoomShown> shown;
    int lentData = 0; /* data samples taken and not yet returned */
    int lentMarks = 0;
    std::vector<int> retryOrder;
    int dropped = 0; /* samples pushed out for room */

    int queued() const
    {
        int n = 0;
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            n += (int)writers[w].waiting.size();
        }
        return n;
    }
    int shownData() const
    {
        int n = 0;
        for (const CollatorModelHeldRoomShown &s : shown) {
            n += s.sn != 0 ? 1 : 0;
        }
        return n;
    }
    /* Samples held in entries: readable, lent or waiting. */
    int cached() const { return shownData() + lentData + queued(); }
    int charged() const
    {
        int n = shownData() + lentData;
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            n += writers[w].charge;
        }
        return n;
    }
    /* The protocol's first relevant number: the lowest it has neither handed over nor given up on. */
    int64_t firstRelevant(int w) const
    {
        const CollatorModelHeldRoomWriter &s = writers[w];
        return s.made.empty() ? s.next : std::min(s.next, s.made.begin()->first);
    }
    /* What the protocol of w holds while it hands sn over (0: nothing): sn, and what it misses below its highest. */
    int heldBy(int w, int64_t sn) const
    {
        const CollatorModelHeldRoomWriter &s = writers[w];
        const int64_t top = std::max(s.highest, sn);
        int n = 0;
        for (const auto &m : s.made) {
            n += m.first <= top ? 1 : 0;
        }
        return n;
    }

    CollatorModelHeldRoomOutcome arrive(int w, int64_t sn)
    {
        CollatorModelHeldRoomOutcome out;
        CollatorModelHeldRoomWriter &s = writers[w];
        const int key = s.made.at(sn);
        /* The reader first catches up with the protocol's first relevant number, whatever becomes of sn. A writer
         * that stops there is filed for a retry, but one already filed keeps its place in the retry order: only the
         * committal after sn is stored takes it out. */
        commit(w, firstRelevant(w), out, false);
        const int charge = heldBy(w, sn) + (int)s.waiting.size();
        if (c_.maxSamplesPerRemoteWriter >= 0 && charge > c_.maxSamplesPerRemoteWriter) {
            return refuse(out, PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER);
        }
        if (c_.depth == 0 && c_.maxSamples >= 0 &&
            (charged() - s.charge + charge > c_.maxSamples || cached() + 1 > c_.maxSamples)) {
            return refuse(out, PRES_CST_READER_COLLATOR_REJECTED_SAMPLES);
        }
        if (c_.depth > 0 && c_.maxSamples >= 0) {
            /*
             * KEEP_LAST: only the sample the writer awaits next may push older samples out, one for itself, its
             * instance's oldest first; a sample after a hole, or one whose writer reserved more, is refused.
             */
            bool awaited = sn == firstRelevant(w);
            for (const auto &m : s.waiting) {
                awaited = awaited && m.first > sn;
            }
            const int saved = s.charge;
            s.charge = charge;
            bool roomMade = false;
            if (charged() > c_.maxSamples) {
                if (charged() - c_.maxSamples > 1 || !awaited || !drop(key)) {
                    s.charge = saved;
                    return refuse(out, PRES_CST_READER_COLLATOR_REJECTED_SAMPLES);
                }
                roomMade = true;
            }
            while (cached() + 1 > c_.maxSamples) {
                if (!(awaited || roomMade) || !drop(key)) {
                    s.charge = saved;
                    return refuse(out, PRES_CST_READER_COLLATOR_REJECTED_SAMPLES);
                }
            }
        }
        s.charge = charge;
        s.made.erase(sn);
        s.waiting[sn] = key;
        s.highest = std::max(s.highest, sn);
        commit(w, firstRelevant(w), out);
        return out;
    }

    /* The protocol of w resolved everything below upTo: what it still missed there is lost. */
    CollatorModelHeldRoomOutcome resolve(int w, int64_t upTo)
    {
        CollatorModelHeldRoomOutcome out;
        CollatorModelHeldRoomWriter &s = writers[w];
        for (auto it = s.made.begin(); it != s.made.end() && it->first < upTo;) {
            it = s.made.erase(it);
        }
        s.charge = heldBy(w, 0) + (int)s.waiting.size();
        commit(w, upTo, out);
        return out;
    }

    CollatorModelHeldRoomOutcome retry()
    {
        CollatorModelHeldRoomOutcome out;
        const std::vector<int> order = retryOrder;
        for (int w : order) {
            CollatorModelHeldRoomOutcome one;
            commit(w, writers[w].resolved, one);
            out.lost += one.lost;
            out.rejected += one.rejected;
            out.reason = one.rejected > 0 ? one.reason : out.reason;
            out.lostReason = one.lost > 0 ? one.lostReason : out.lostReason;
        }
        return out;
    }

    /* A removed writer takes its waiting entries and its charge with it, and leaves its instances. */
    void remove(int w)
    {
        CollatorModelHeldRoomWriter &s = writers[w];
        s.waiting.clear();
        s.made.clear();
        s.charge = 0;
        s.committed = s.next;
        s.highest = s.next - 1;
        s.resolved = 0;
        unfile(w);
        for (int key : std::vector<int>(made)) {
            CollatorModelHeldRoomInstance &inst = instances.at(key);
            if (inst.writers.erase(w) == 0) {
                continue;
            }
            if (inst.writers.empty() && inst.alive) {
                inst.alive = false;
                ++inst.marks;
                shown.push_back({key, 0});
            }
            forgetIfUnused(key);
        }
    }

    /* Takes up to max of the readable samples, oldest first. */
    std::vector<CollatorModelHeldRoomShown> take(int max)
    {
        const size_t n = max < 0 ? shown.size() : std::min(shown.size(), (size_t)max);
        std::vector<CollatorModelHeldRoomShown> taken(shown.begin(), shown.begin() + (long)n);
        shown.erase(shown.begin(), shown.begin() + (long)n);
        for (const CollatorModelHeldRoomShown &t : taken) {
            (t.sn != 0 ? lentData : lentMarks) += 1;
            lent_[t.key] += t.sn != 0 ? 1 : 0;
        }
        return taken;
    }

    void giveBack(const std::vector<CollatorModelHeldRoomShown> &taken)
    {
        for (const CollatorModelHeldRoomShown &t : taken) {
            CollatorModelHeldRoomInstance &inst = instances.at(t.key);
            if (t.sn != 0) {
                --lentData;
                --inst.held;
                --lent_[t.key];
            } else {
                --lentMarks;
                --inst.marks;
            }
            forgetIfUnused(t.key);
        }
    }

private:
    /* Pushes one readable data sample out: key's oldest, else the oldest of an instance with more, else any. */
    bool drop(int key)
    {
        for (int pass = 0; pass < 3; ++pass) {
            for (auto it = shown.begin(); it != shown.end(); ++it) {
                if (it->sn == 0) {
                    continue;
                }
                const int held = instances.at(it->key).held - lentOf(it->key);
                if ((pass == 0 && it->key != key) || (pass == 1 && held <= 1)) {
                    continue;
                }
                const int k = it->key;
                shown.erase(it);
                --instances.at(k).held;
                ++dropped;
                forgetIfUnused(k);
                return true;
            }
        }
        return false;
    }
    /* Data samples of key taken and not yet returned. */
    int lentOf(int key) const
    {
        auto it = lent_.find(key);
        return it != lent_.end() ? it->second : 0;
    }

    CollatorModelHeldRoomOutcome refuse(CollatorModelHeldRoomOutcome out, int reason)
    {
        out.refused = true;
        out.rejected += 1;
        out.reason = reason;
        return out;
    }

    void file(int w)
    {
        if (!writers[w].filed) {
            writers[w].filed = true;
            retryOrder.push_back(w);
        }
    }
    void unfile(int w)
    {
        if (writers[w].filed) {
            writers[w].filed = false;
            retryOrder.erase(std::find(retryOrder.begin(), retryOrder.end(), w));
        }
    }

    void forgetIfUnused(int key)
    {
        const CollatorModelHeldRoomInstance &inst = instances.at(key);
        if (inst.writers.empty() && !inst.alive && inst.held == 0 && inst.marks == 0) {
            instances.erase(key);
            made.erase(std::find(made.begin(), made.end(), key));
        }
    }

    /* Commits w's waiting entries below upTo and those that follow without a gap, stopping at a full instance. A
     * walk that stops files w for a retry; one that completes takes it off the retry order when mayLeave. */
    void commit(int w, int64_t upTo, CollatorModelHeldRoomOutcome &out, bool mayLeave = true)
    {
        CollatorModelHeldRoomWriter &s = writers[w];
        s.resolved = std::max(s.resolved, upTo);
        upTo = s.resolved;
        bool stopped = false;
        while (!s.waiting.empty()) {
            const auto it = s.waiting.begin();
            if (it->first >= upTo && it->first != std::max(s.committed, upTo)) {
                break;
            }
            const int key = it->second;
            auto found = instances.find(key);
            if (found == instances.end() && c_.maxInstances >= 0 && (int)instances.size() >= c_.maxInstances) {
                ++out.lost;
                ++out.rejected;
                out.lostReason = PRES_CST_READER_COLLATOR_LOST_INSTANCE;
                out.reason = PRES_CST_READER_COLLATOR_REJECTED_INSTANCE;
            } else if (found != instances.end() && c_.maxSamplesPerInstance >= 0 &&
                       found->second.held >= c_.maxSamplesPerInstance) {
                /* The writer wrote the instance: it counts among its writers while its sample waits. */
                found->second.writers.insert(w);
                if (!out.stopped) {
                    ++out.rejected;
                    out.reason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE;
                }
                out.stopped = true;
                stopped = true;
                s.committed = it->first;
                break;
            } else {
                if (found == instances.end()) {
                    made.push_back(key);
                    found = instances.emplace(key, CollatorModelHeldRoomInstance()).first;
                }
                CollatorModelHeldRoomInstance &inst = found->second;
                inst.writers.insert(w);
                if (c_.depth > 0 && inst.held - lentOf(key) >= c_.depth) {
                    /* KEEP_LAST: the instance's oldest readable sample makes way. */
                    for (auto old = shown.begin(); old != shown.end(); ++old) {
                        if (old->key == key && old->sn != 0) {
                            shown.erase(old);
                            --inst.held;
                            break;
                        }
                    }
                }
                ++inst.held;
                shown.push_back({key, it->first});
                if (!inst.alive) {
                    /* A new sample revives the instance: its mark goes once the sample has joined it. */
                    inst.alive = true;
                    for (auto m = shown.begin(); m != shown.end(); ++m) {
                        if (m->key == key && m->sn == 0) {
                            shown.erase(m);
                            --inst.marks;
                            break;
                        }
                    }
                }
            }
            --s.charge;
            s.committed = it->first + 1;
            s.waiting.erase(it);
        }
        if (!stopped) {
            s.committed = std::max(s.committed, upTo);
            s.resolved = std::max(s.resolved, s.committed);
            if (mayLeave) {
                unfile(w);
            }
        } else {
            file(w);
        }
    }

    const CollatorModelHeldRoomCase &c_;

public:
    std::map<int, int> lent_;
};

} /* namespace */

class CollatorModelHeldRoomTest : public ::testing::TestWithParam<CollatorModelHeldRoomParam> {
protected:
    void SetUp() override
    {
        const CollatorModelHeldRoomCase &c = GetParam().config;
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = c.depth > 0 ? 0 : 1;
        property.history.depth = c.depth > 0 ? c.depth : 1;
        property.sampleAllocation.maximal = c.maxSamples;
        property.instanceAllocation.maximal = c.maxInstances;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = c.maxSamplesPerInstance;
        property.maxSamplesPerRemoteWriter = c.maxSamplesPerRemoteWriter;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.outstandingReadAllocation.maximal = -1;
        property.presentation.orderedAccess = QEL_TRUE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        bench_ = new CollatorReceiveBench(property);
        ASSERT_NE(nullptr, bench_->collator);
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            writers_[w] = bench_->writer((uint32_t)w);
            ASSERT_NE(nullptr, writers_[w]);
        }
        model_ = new CollatorModelHeldRoom(c);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* refusals warn by design here */
    }
    void TearDown() override
    {
        for (Loan &loan : loans_) {
            bench_->finish(loan.loan);
        }
        delete model_;
        delete bench_;
        PRESLog_g_masks = savedMasks_;
    }

    struct Loan {
        CollatorReceiveLoan loan;
        std::vector<CollatorModelHeldRoomShown> taken;
    };

    /* The writer's protocol hands sn over. */
    std::string deliver(int w, int64_t sn, std::string &what)
    {
        if (writers_[w] == nullptr) {
            writers_[w] = bench_->writer((uint32_t)w);
        }
        const int key = model_->writers[w].made.at(sn);
        const int64_t first = model_->firstRelevant(w);
        const int held = model_->heldBy(w, sn);
        const CollatorModelHeldRoomOutcome expected = model_->arrive(w, sn);
        COMMENDReceivedSample received = bench_->data((uint8_t)key, sn);
        received.writerGuid = writers_[w]->writerGuid;
        const CollatorReceiveBench::Result got = bench_->receive(writers_[w], received, first, held);
        std::ostringstream out;
        out << "w" << w << " sn " << sn << " key " << key << " first " << first << " held " << held << " -> "
            << (got.result ? "taken" : "refused") << " lost " << got.lostCount << " rejected " << got.rejectedCount
            << " reason " << got.rejectedReason;
        what = out.str();
        std::ostringstream broken;
        if (expected.refused == (got.result != 0)) {
            broken << (expected.refused ? " taken, the model refuses" : " refused, the model takes");
        }
        if (expected.lost != got.lostCount || expected.rejected != got.rejectedCount) {
            broken << " lost " << got.lostCount << "/" << expected.lost << " rejected " << got.rejectedCount << "/"
                   << expected.rejected;
        }
        if (got.rejectedCount > 0 && got.rejectedReason != expected.reason) {
            broken << " reason " << got.rejectedReason << "/" << expected.reason;
        }
        if (got.lostCount > 0 && got.lostReason != expected.lostReason) {
            broken << " lost reason " << got.lostReason << "/" << expected.lostReason;
        }
        return broken.str();
    }

    std::string resolve(int w, int64_t upTo, std::string &what)
    {
        if (writers_[w] == nullptr) {
            writers_[w] = bench_->writer((uint32_t)w);
        }
        const CollatorModelHeldRoomOutcome expected = model_->resolve(w, upTo);
        const int held = model_->heldBy(w, 0);
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(upTo);
        PRESCstReaderCollator_commitData(bench_->collator, &counts, writers_[w], &sn, held, &CollatorModelHeldRoom_now,
                                         &CollatorModelHeldRoom_now, &mask, bench_->changes);
        std::ostringstream out;
        out << "resolve w" << w << " to " << upTo << " held " << held << " -> lost " << counts.lostCount << " rejected "
            << counts.rejectedCount;
        what = out.str();
        std::ostringstream broken;
        if (expected.lost != counts.lostCount || expected.rejected != counts.rejectedCount) {
            broken << " lost " << counts.lostCount << "/" << expected.lost << " rejected " << counts.rejectedCount
                   << "/" << expected.rejected;
        }
        broken << reasons(expected, counts);
        return broken.str();
    }

    std::string retry(std::string &what)
    {
        const CollatorModelHeldRoomOutcome expected = model_->retry();
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench_->collator, &counts, &CollatorModelHeldRoom_now,
                                             &CollatorModelHeldRoom_now, &mask, bench_->changes);
        what =
            "retry -> lost " + std::to_string(counts.lostCount) + " rejected " + std::to_string(counts.rejectedCount);
        if (expected.lost != counts.lostCount || expected.rejected != counts.rejectedCount) {
            return " lost " + std::to_string(counts.lostCount) + "/" + std::to_string(expected.lost) + " rejected " +
                   std::to_string(counts.rejectedCount) + "/" + std::to_string(expected.rejected);
        }
        return reasons(expected, counts);
    }

    static std::string reasons(const CollatorModelHeldRoomOutcome &expected,
                               const PRESCstReaderCollatorCommitCounts &counts)
    {
        std::ostringstream broken;
        if (counts.rejectedCount > 0 && counts.rejectedReason != expected.reason) {
            broken << " reason " << counts.rejectedReason << "/" << expected.reason;
        }
        if (counts.lostCount > 0 && counts.lostReason != expected.lostReason) {
            broken << " lost reason " << counts.lostReason << "/" << expected.lostReason;
        }
        return broken.str();
    }

    std::string take(int max, std::string &what)
    {
        Loan loan;
        loan.taken = model_->take(max);
        int32_t status = 0;
        int32_t instanceStatus = 0;
        uint32_t mask = 0;
        CollatorReceiveLoan &l = loan.loan;
        const bool ok =
            PRESCstReaderCollator_readOrTake(bench_->collator, nullptr, &l.data, &l.dataCount, &l.infos, &l.infoCount,
                                             &status, &instanceStatus, max, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                             0xFFFFFFFFu, -1, nullptr, QEL_TRUE, &mask, bench_->changes) != 0;
        std::ostringstream out;
        out << "take " << max << " ->";
        std::ostringstream broken;
        if (!ok) {
            broken << " take failed";
        }
        std::vector<CollatorModelHeldRoomShown> got;
        for (int32_t i = 0; i < l.infoCount; ++i) {
            const PRESReaderQueueSampleInfo &r = *l.infos[i];
            got.push_back({r.instanceHandle.value[0],
                           r.validData != 0 ? REDASequenceNumber_toInt64(&r.publicationSequenceNumber) : 0});
            out << " " << got.back().key << ":" << got.back().sn;
        }
        what = out.str();
        if (!(got == loan.taken)) {
            broken << " took " << show(got) << ", the model " << show(loan.taken);
        }
        loans_.push_back(loan);
        return broken.str();
    }

    void giveBack(size_t which)
    {
        bench_->finish(loans_[which].loan);
        model_->giveBack(loans_[which].taken);
        loans_.erase(loans_.begin() + (long)which);
    }

    static std::string show(const std::vector<CollatorModelHeldRoomShown> &samples)
    {
        std::ostringstream out;
        out << "[";
        for (const CollatorModelHeldRoomShown &s : samples) {
            out << " " << s.key << ":" << s.sn;
        }
        out << " ]";
        return out.str();
    }

    /* The collator's counts and readable samples against the model's; empty when they agree. */
    std::string disagreement() const
    {
        std::ostringstream out;
        const PRESCstReaderCollator *c = bench_->collator;
        std::vector<CollatorModelHeldRoomShown> readable;
        for (const PRESCstReaderCollatorEntry *e = c->entryListHead; e != nullptr; e = e->nextPolled) {
            readable.push_back({e->keyHash.value[0], e->hasData ? REDASequenceNumber_toInt64(&e->sn) : 0});
        }
        if (!(readable == model_->shown)) {
            out << " readable " << show(readable) << ", the model " << show(model_->shown);
        }
        if (c->cachedSampleCount != model_->cached()) {
            out << " held " << c->cachedSampleCount << "/" << model_->cached();
        }
        if (c->remoteWriterSampleCount != model_->charged()) {
            out << " charged " << c->remoteWriterSampleCount << "/" << model_->charged();
        }
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            if (writers_[w] == nullptr) {
                continue;
            }
            const CollatorModelHeldRoomWriter &s = model_->writers[w];
            if (writers_[w]->queuedSampleCount != (int32_t)s.waiting.size() || writers_[w]->sampleCount != s.charge) {
                out << " w" << w << " waiting " << writers_[w]->queuedSampleCount << "/" << s.waiting.size()
                    << " charge " << writers_[w]->sampleCount << "/" << s.charge;
            }
        }
        if (c->instanceCount != (int64_t)model_->instances.size()) {
            out << " instances " << c->instanceCount << "/" << model_->instances.size();
        }
        return out.str();
    }

    CollatorReceiveBench *bench_ = nullptr;
    CollatorModelHeldRoom *model_ = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue *writers_[CollatorModelHeldRoom_writers + 1] = {};
    std::vector<Loan> loans_;
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelHeldRoomTest, TheReaderTakesWhatFitsTheRoomItsWritersReserve)
{
    std::mt19937 random(GetParam().seed);
    std::vector<std::string> history;
    auto trail = [&history]() {
        std::string text;
        const size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            text += "\n  " + std::to_string(i) + ": " + history[i];
        }
        return "seed " + std::to_string(GetParam().seed) + ", last steps:" + text;
    };
    for (int step = 0; step < 300; ++step) {
        const uint32_t action = random() % 20;
        const int w = 1 + (int)(random() % CollatorModelHeldRoom_writers);
        CollatorModelHeldRoomWriter &s = model_->writers[w];
        std::string what;
        std::string wrong;
        if (action < 7) {
            /* A new sample: handed over at once, or missed for now (a hole). */
            const int64_t sn = s.next++;
            s.made[sn] = 1 + (int)(random() % CollatorModelHeldRoom_keys);
            if (random() % 3 == 0) {
                what = "miss w" + std::to_string(w) + " sn " + std::to_string(sn);
            } else {
                wrong = deliver(w, sn, what);
            }
        } else if (action < 10) {
            /* A missed (or refused) sample comes again. */
            if (s.made.empty()) {
                what = "nothing";
            } else {
                auto it = s.made.begin();
                std::advance(it, (long)(random() % s.made.size()));
                wrong = deliver(w, it->first, what);
            }
        } else if (action < 11) {
            /* The protocol gives up on what it misses below a number it still awaits or the next it writes. */
            std::vector<int64_t> points;
            for (const auto &m : s.made) {
                points.push_back(m.first + 1);
            }
            points.push_back(s.next);
            const int64_t upTo = points[random() % points.size()];
            wrong = resolve(w, upTo, what);
        } else if (action < 12) {
            wrong = retry(what);
        } else if (action < 13) {
            what = "remove w" + std::to_string(w);
            if (writers_[w] != nullptr) {
                model_->remove(w);
                uint32_t mask = 0;
                PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes,
                                                              &CollatorModelHeldRoom_now, &CollatorModelHeldRoom_now,
                                                              QEL_TRUE);
                writers_[w] = nullptr;
            }
        } else if (action < 17) {
            wrong = take((int)(random() % 4) - 1, what);
            if (random() % 3 != 0 || loans_.size() > 3) {
                giveBack(loans_.size() - 1);
            }
        } else if (!loans_.empty()) {
            const size_t which = random() % loans_.size();
            what = "return loan " + std::to_string(which);
            giveBack(which);
        } else {
            what = "nothing";
        }
        history.push_back(what);
        ASSERT_EQ("", wrong) << trail();
        ASSERT_EQ("", disagreement()) << "after " << what << "\n" << trail();
    }
    /* Everything missed arrives (or is given up on when it cannot fit), is taken and returned. */
    for (int round = 0; round < 30; ++round) {
        while (!loans_.empty()) {
            giveBack(loans_.size() - 1);
        }
        std::string what;
        ASSERT_EQ("", retry(what)) << trail();
        history.push_back(what);
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            const std::map<int64_t, int> made = model_->writers[w].made;
            for (const auto &m : made) {
                ASSERT_EQ("", deliver(w, m.first, what)) << trail();
                history.push_back(what);
            }
            if (round >= 20) {
                ASSERT_EQ("", resolve(w, model_->writers[w].next, what)) << trail();
                history.push_back(what);
            }
        }
        ASSERT_EQ("", take(-1, what)) << trail();
        history.push_back(what);
        giveBack(loans_.size() - 1);
        ASSERT_EQ("", disagreement()) << "after " << what << "\n" << trail();
        bool settled = model_->shown.empty();
        for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
            settled = settled && model_->writers[w].made.empty() && model_->writers[w].waiting.empty();
        }
        if (settled) {
            break;
        }
    }
    for (int w = 1; w <= CollatorModelHeldRoom_writers; ++w) {
        EXPECT_TRUE(model_->writers[w].made.empty()) << "w" << w << "\n" << trail();
        EXPECT_TRUE(model_->writers[w].waiting.empty()) << "w" << w << "\n" << trail();
        if (writers_[w] != nullptr) {
            std::string what;
            ASSERT_EQ("", resolve(w, model_->writers[w].next, what)) << trail();
            EXPECT_EQ(0, writers_[w]->sampleCount);
        }
    }
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->remoteWriterSampleCount);
    EXPECT_EQ(0, bench_->collator->entrySampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
    EXPECT_EQ(nullptr, bench_->collator->entryListHead);
}

static std::vector<CollatorModelHeldRoomParam> CollatorModelHeldRoomParams()
{
    std::vector<CollatorModelHeldRoomParam> params;
    for (const CollatorModelHeldRoomCase &c : CollatorModelHeldRoom_cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, CollatorModelHeldRoomTest, ::testing::ValuesIn(CollatorModelHeldRoomParams()),
                         [](const ::testing::TestParamInfo<CollatorModelHeldRoomParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
