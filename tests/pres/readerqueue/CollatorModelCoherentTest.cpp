#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorModelCoherentFixture.h"

/*
 * Seeded random runs of two reliable writers under coherent access (topic or
 * group scope, ordered or not) writing coherent sets of one to four samples
 * over three keys, and samples in no set, sent at once or held back and
 * delivered late, some declared lost by the protocol, writers removed and
 * matched again, changing their strength under exclusive ownership, the
 * reader's retries and takes, beside a model of what a
 * coherent reader may show: a set only once it is complete (a sample of
 * another set, or of none, followed it without a gap), then all of it at once
 * and in its writer's order; a set a lost number cuts, or whose writer left
 * before it was complete, never; a complete set that cannot ever fit the
 * per-instance limit is lost whole, one that fits once samples are taken
 * waits for room and holds back what its writer sent after it; under
 * exclusive ownership only the owner's samples join an instance, and only
 * they count toward the limit. After every
 * step the samples shown, in the order they became readable, the samples
 * waiting per writer and the lost and rejected counts agree with the model; at
 * the end everything is settled and taken and nothing is left held.
 *
 * Choices of the queue the model follows: a stronger writer's sample in no
 * set takes the instance over when it is tried, even when it must wait for
 * room; a set is complete only when the
 * sample after it arrived (a lost number after a set leaves it incomplete); a
 * sample in no set waiting for room in its instance is rejected once per
 * arrival, commit or retry that tries it.
 */

namespace {

const int CollatorModelCoherent_keys = 3;
const QELNtpTime CollatorModelCoherent_now = {10, 0};

struct CollatorModelCoherentCase {
    const char *name;
    int32_t scope;
    bool ordered;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int32_t maxSamplesPerInstance;
    bool exclusive;
};

const CollatorModelCoherentCase CollatorModelCoherent_cases[] = {
    {"TopicOrderedKeepAll", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true, 1, 1, -1, false},
    {"GroupOrderedKeepAll", PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, true, 1, 1, -1, false},
    {"TopicKeepLast2", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, 0, 2, -1, false},
    {"GroupOrderedKeepAllPerInstance2", PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, true, 1, 1, 2, false},
    {"TopicKeepAllPerInstance3", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, 1, 1, 3, false},
    {"TopicOrderedExclusiveKeepAll", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true, 1, 1, -1, true},
    {"GroupExclusiveKeepLast2", PRES_READER_QUEUE_ACCESS_SCOPE_GROUP, true, 0, 2, -1, true},
    {"TopicExclusivePerInstance2", PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, 1, 1, 2, true},
};

struct CollatorModelCoherentParam {
    CollatorModelCoherentCase config;
    uint32_t seed;
};

void PrintTo(const CollatorModelCoherentParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

/* A sample as both sides show it: writer, sequence number, key. */
struct CollatorModelCoherentShown {
    int writer;
    int64_t sn;
    int key;
    bool operator==(const CollatorModelCoherentShown &o) const
    {
        return writer == o.writer && sn == o.sn && key == o.key;
    }
    bool operator<(const CollatorModelCoherentShown &o) const
    {
        return writer != o.writer ? writer < o.writer : sn < o.sn;
    }
};

std::string CollatorModelCoherent_text(const std::vector<CollatorModelCoherentShown> &shown)
{
    std::ostringstream out;
    for (const CollatorModelCoherentShown &s : shown) {
        out << " w" << s.writer << ":" << s.sn << "k" << s.key;
    }
    return out.str();
}

enum class CollatorModelCoherentState { Unsent, Received, Done, Lost };

/* One writer's changes as the model sees them. */
struct CollatorModelCoherentWriter {
    std::map<int64_t, int> key;
    std::map<int64_t, int64_t> set;  /* 0: in no set */
    std::map<int64_t, int> strength; /* the writer's when the change arrived first */
    std::map<int64_t, CollatorModelCoherentState> state;
    int64_t next = 1;
    int64_t base = 1; /* everything below it went with an earlier match */
    int64_t openSet = 0;
    std::set<int64_t> cut; /* incomplete when a number up to them was lost */
    std::set<int64_t> complete;

    /* The first number not yet settled: nothing at or after it is walked. */
    int64_t frontier() const
    {
        for (int64_t sn = base; sn < next; ++sn) {
            if (state.at(sn) == CollatorModelCoherentState::Unsent) {
                return sn;
            }
        }
        return next;
    }
    /* The number that follows the set's members; next when the set is still open. */
    int64_t end(int64_t s) const
    {
        int64_t sn = s;
        while (sn < next && set.at(sn) == s) {
            ++sn;
        }
        return sn;
    }
    bool isComplete(int64_t s, int64_t frontier) const
    {
        if (complete.count(s) != 0) {
            return true;
        }
        if (cut.count(s) != 0) {
            return false;
        }
        const int64_t after = end(s);
        const auto it = state.find(after);
        return after < frontier && it != state.end() &&
               (it->second == CollatorModelCoherentState::Received || it->second == CollatorModelCoherentState::Done);
    }
    int waiting() const
    {
        int n = 0;
        for (const auto &entry : state) {
            n += entry.second == CollatorModelCoherentState::Received ? 1 : 0;
        }
        return n;
    }
};

class CollatorModelCoherentModel {
public:
    explicit CollatorModelCoherentModel(const CollatorModelCoherentCase &c) : c_(c) {}

    CollatorModelCoherentWriter writers[3];
    std::vector<CollatorModelCoherentShown> shown; /* in the order they became readable */
    std::vector<int> retryList;
    std::map<int, std::pair<int, int>> owners; /* key: the owning writer and the strength it last wrote with */

    /* Whether w takes or keeps the instance under exclusive ownership (take: it writes now). */
    bool owns(int key, int w, int strength, bool take)
    {
        if (!c_.exclusive) {
            return true;
        }
        auto it = owners.find(key);
        const bool wins = it == owners.end() || it->second.first == w || strength > it->second.second ||
                          (strength == it->second.second && w < it->second.first);
        if (wins && take) {
            owners[key] = {w, strength};
        }
        return wins;
    }

    struct Counts {
        int lost = 0;
        int rejected = 0;
        bool stopped = false;
        int64_t refusedAt = 0; /* the sample in no set it stopped at for room, 0 none */
    };

    int held(int key) const
    {
        int n = 0;
        for (const CollatorModelCoherentShown &s : shown) {
            n += s.key == key ? 1 : 0;
        }
        return n;
    }
    void show(int w, int64_t sn)
    {
        const int key = writers[w].key.at(sn);
        writers[w].state[sn] = CollatorModelCoherentState::Done;
        if (!owns(key, w, writers[w].strength.at(sn), true)) {
            return; /* a weaker writer's sample is no sample of the instance */
        }
        if (c_.historyKind == 0 && held(key) >= c_.depth) {
            for (auto it = shown.begin(); it != shown.end(); ++it) {
                if (it->key == key) {
                    shown.erase(it);
                    break;
                }
            }
        }
        shown.push_back({w, sn, key});
        writers[w].state[sn] = CollatorModelCoherentState::Done;
    }

    /* Whether the set fits the per-instance limit: 1 now, 0 not now, -1 never. */
    int fits(int w, int64_t s)
    {
        const CollatorModelCoherentWriter &writer = writers[w];
        if (c_.historyKind == 0 || c_.maxSamplesPerInstance < 0) {
            return 1;
        }
        /* Members in turn: the first that takes the instance over keeps it for the rest. */
        const std::map<int, std::pair<int, int>> saved = owners;
        std::map<int, int> count;
        for (int64_t sn = s; sn < writer.end(s); ++sn) {
            const int key = writer.key.at(sn);
            count[key] += owns(key, w, writer.strength.at(sn), true) ? 1 : 0;
        }
        owners = saved;
        bool now = true;
        for (const auto &entry : count) {
            if (entry.second > c_.maxSamplesPerInstance) {
                return -1;
            }
            now = now && held(entry.first) + entry.second <= c_.maxSamplesPerInstance;
        }
        return now ? 1 : 0;
    }

    /* One try of the writer's waiting samples in order: what is complete and fits becomes readable. */
    Counts walk(int w)
    {
        Counts counts;
        CollatorModelCoherentWriter &writer = writers[w];
        const int64_t frontier = writer.frontier();
        bool stopped = false;
        std::set<int64_t> impossible;
        for (int64_t sn = writer.base; sn < frontier; ++sn) {
            if (writer.state.at(sn) != CollatorModelCoherentState::Received) {
                continue;
            }
            const int64_t s = writer.set.at(sn);
            if (s != 0 && writer.cut.count(s) != 0) {
                writer.state[sn] = CollatorModelCoherentState::Done;
                ++counts.lost;
                continue;
            }
            if (stopped) {
                continue;
            }
            if (s == 0) {
                const int key = writer.key.at(sn);
                /* The stronger writer owns the instance once its sample is tried, taken or not. */
                if (!owns(key, w, writer.strength.at(sn), true)) {
                    show(w, sn);
                } else if (c_.historyKind == 1 && c_.maxSamplesPerInstance >= 0 &&
                           held(key) >= c_.maxSamplesPerInstance) {
                    ++counts.rejected;
                    counts.refusedAt = sn;
                    stopped = true;
                } else {
                    show(w, sn);
                }
                continue;
            }
            if (impossible.count(s) != 0) {
                writer.state[sn] = CollatorModelCoherentState::Done;
                ++counts.lost;
                continue;
            }
            if (!writer.isComplete(s, frontier)) {
                stopped = true;
                continue;
            }
            writer.complete.insert(s);
            /* A set is judged at its first member, then committed member by member. */
            const int fit = committing_.count(s) != 0 ? 1 : fits(w, s);
            if (fit < 0) {
                impossible.insert(s);
                writer.state[sn] = CollatorModelCoherentState::Done;
                ++counts.lost;
            } else if (fit == 0) {
                stopped = true;
            } else {
                committing_.insert(s);
                show(w, sn);
            }
        }
        committing_.clear();
        counts.stopped = stopped;
        return counts;
    }

    void file(int w, bool stopped)
    {
        auto it = std::find(retryList.begin(), retryList.end(), w);
        if (stopped && it == retryList.end()) {
            retryList.push_back(w);
        } else if (!stopped && it != retryList.end()) {
            retryList.erase(it);
        }
    }

    /* The protocol declares the writer's lowest missing number lost. */
    Counts lose(int w, int64_t sn)
    {
        CollatorModelCoherentWriter &writer = writers[w];
        const int64_t frontier = writer.frontier();
        for (int64_t member = writer.base; member < writer.next; ++member) {
            const int64_t s = writer.set.at(member);
            if (s != 0 && s <= sn && !writer.isComplete(s, frontier)) {
                writer.cut.insert(s);
            }
        }
        writer.state[sn] = CollatorModelCoherentState::Lost;
        const Counts counts = walk(w);
        file(w, counts.stopped);
        return counts;
    }

    /* The writer leaves: what waits goes with it, and it starts afresh. */
    void remove(int w)
    {
        CollatorModelCoherentWriter &writer = writers[w];
        for (auto &entry : writer.state) {
            if (entry.second == CollatorModelCoherentState::Received ||
                entry.second == CollatorModelCoherentState::Unsent) {
                entry.second = CollatorModelCoherentState::Done;
            }
        }
        writer.base = writer.next;
        writer.openSet = 0;
        file(w, false);
        for (auto it = owners.begin(); it != owners.end();) {
            it = it->second.first == w ? owners.erase(it) : std::next(it);
        }
    }

    Counts retry()
    {
        Counts sum;
        for (int w : std::vector<int>(retryList)) {
            const Counts one = walk(w);
            file(w, one.stopped);
            sum.lost += one.lost;
            sum.rejected += one.rejected;
        }
        return sum;
    }

private:
    const CollatorModelCoherentCase &c_;
    std::set<int64_t> committing_;
};

} /* namespace */

class CollatorModelCoherentTest : public ::testing::TestWithParam<CollatorModelCoherentParam> {
protected:
    void SetUp() override
    {
        const CollatorModelCoherentCase &c = GetParam().config;
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = c.historyKind;
        property.history.depth = c.depth;
        property.sampleAllocation.maximal = -1;
        property.instanceAllocation.maximal = -1;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = c.maxSamplesPerInstance;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.outstandingReadAllocation.maximal = -1;
        property.presentation.coherentAccess = QEL_TRUE;
        property.presentation.orderedAccess = c.ordered ? QEL_TRUE : QEL_FALSE;
        property.presentation.accessScope = c.scope;
        property.ownershipKind = c.exclusive ? 1 : 0;
        bench_ = new CollatorReceiveBench(property);
        ASSERT_NE(nullptr, bench_->collator);
        model_ = new CollatorModelCoherentModel(c);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0); /* drops and stops log by design here */
    }
    void TearDown() override
    {
        delete model_;
        delete bench_;
        PRESLog_g_masks = savedMasks_;
    }

    PRESCstReaderCollatorRemoteWriterQueue *queue(int w)
    {
        if (writers_[w] == nullptr) {
            writers_[w] = bench_->writer((uint32_t)w);
        }
        return writers_[w];
    }

    /* The change sn of writer w arrives: a DATA with its coherent set in its inline QoS when it has one. */
    CollatorReceiveBench::Result send(int w, int64_t sn, int64_t first)
    {
        const CollatorModelCoherentWriter &writer = model_->writers[w];
        COMMENDReceivedSample received = bench_->data((uint8_t)writer.key.at(sn), sn);
        const int64_t set = writer.set.at(sn);
        if (set != 0) {
            CollatorModelCoherent_inSet(*bench_, received, set);
        }
        return CollatorModelCoherent_receive(*bench_, queue(w), received, first, strength_[w]);
    }

    std::vector<CollatorModelCoherentShown> shownByQueue() const
    {
        std::vector<CollatorModelCoherentShown> out;
        for (const PRESCstReaderCollatorEntry *e = bench_->collator->entryListHead; e != nullptr; e = e->nextPolled) {
            if (e->hasData) {
                out.push_back({(int)e->writerGuid.objectId, REDASequenceNumber_toInt64(&e->sn), e->keyHash.value[0]});
            }
        }
        return out;
    }

    std::string disagreement() const
    {
        std::ostringstream out;
        const std::vector<CollatorModelCoherentShown> real = shownByQueue();
        if (!(real == model_->shown)) {
            out << " shown\n  queue:" << CollatorModelCoherent_text(real)
                << "\n  model:" << CollatorModelCoherent_text(model_->shown) << "\n";
        }
        for (int w = 1; w <= 2; ++w) {
            const int32_t waiting = writers_[w] != nullptr ? writers_[w]->queuedSampleCount : 0;
            if (waiting != model_->writers[w].waiting()) {
                out << " w" << w << " waiting " << waiting << "/" << model_->writers[w].waiting();
            }
        }
        if (!out.str().empty() && GetParam().config.exclusive) {
            out << " owners:";
            for (int key = 1; key <= CollatorModelCoherent_keys; ++key) {
                const PRESCstReaderCollatorInstanceEntry *real = bench_->instanceOf(key);
                const auto it = model_->owners.find(key);
                out << " k" << key << " "
                    << (real == nullptr || MIGRtpsGuid_isZero(&real->ownerGuid) ? 0 : (int)real->ownerGuid.objectId)
                    << "/" << (it != model_->owners.end() ? it->second.first : 0);
            }
        }
        if (lost_ != modelLost_ || rejected_ != modelRejected_) {
            out << " lost " << lost_ << "/" << modelLost_ << " rejected " << rejected_ << "/" << modelRejected_;
        }
        return out.str();
    }

    void add(const CollatorModelCoherentModel::Counts &expected, int32_t lost, int32_t rejected)
    {
        modelLost_ += expected.lost;
        modelRejected_ += expected.rejected;
        lost_ += lost;
        rejected_ += rejected;
    }

    /* The writer's change sn arrives; the protocol's first relevant number is its lowest still missing. */
    void deliver(int w, int64_t sn, std::ostringstream &what)
    {
        CollatorModelCoherentWriter &writer = model_->writers[w];
        const int64_t first = writer.frontier();
        /*
         * The reader first walks what the protocol declared received, then again with the sample: a writer stopped
         * by the first walk stays filed for a retry, and a sample stopped at twice is one refusal.
         */
        const CollatorModelCoherentModel::Counts before = model_->walk(w);
        if (before.stopped) {
            model_->file(w, true);
        }
        writer.state[sn] = CollatorModelCoherentState::Received;
        writer.strength[sn] = strength_[w];
        what << " w" << w << " sn " << sn << " key " << writer.key.at(sn) << " set " << writer.set.at(sn) << " first "
             << first;
        const CollatorReceiveBench::Result got = send(w, sn, first);
        CollatorModelCoherentModel::Counts expected = model_->walk(w);
        model_->file(w, before.stopped || expected.stopped);
        expected.lost += before.lost;
        expected.rejected +=
            before.rejected - (before.refusedAt != 0 && before.refusedAt == expected.refusedAt ? 1 : 0);
        add(expected, got.lostCount, got.rejectedCount);
        what << " -> lost " << got.lostCount << " rejected " << got.rejectedCount;
    }

    void takeAll(std::string &wrong)
    {
        void **data = nullptr;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t dataCount = 0;
        int32_t infoCount = 0;
        int32_t status = 0;
        int32_t instanceStatus = 0;
        uint32_t mask = 0;
        if (!PRESCstReaderCollator_readOrTake(bench_->collator, nullptr, &data, &dataCount, &infos, &infoCount, &status,
                                              &instanceStatus, -1, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1,
                                              nullptr, QEL_TRUE, &mask, bench_->changes)) {
            wrong = "take failed";
            return;
        }
        std::vector<CollatorModelCoherentShown> taken;
        for (int32_t i = 0; i < infoCount; ++i) {
            const PRESReaderQueueSampleInfo &r = *infos[i];
            if (r.validData != 0) {
                taken.push_back({(int)r.publicationHandle.value[15],
                                 REDASequenceNumber_toInt64(&r.publicationSequenceNumber), r.instanceHandle.value[0]});
            }
        }
        std::vector<CollatorModelCoherentShown> expected = model_->shown;
        if (!GetParam().config.ordered) {
            std::sort(taken.begin(), taken.end());
            std::sort(expected.begin(), expected.end());
        }
        if (!(taken == expected)) {
            wrong = "taken\n  queue:" + CollatorModelCoherent_text(taken) +
                    "\n  model:" + CollatorModelCoherent_text(expected);
        }
        model_->shown.clear();
        CollatorReceiveLoan loan;
        loan.data = data;
        loan.infos = infos;
        loan.dataCount = dataCount;
        loan.infoCount = infoCount;
        bench_->finish(loan);
    }

    CollatorModelCoherentModel::Counts retry(int32_t *lost, int32_t *rejected)
    {
        const CollatorModelCoherentModel::Counts expected = model_->retry();
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        uint32_t mask = 0;
        PRESCstReaderCollator_retryCommittal(bench_->collator, &counts, &CollatorModelCoherent_now,
                                             &CollatorModelCoherent_now, &mask, bench_->changes);
        *lost = counts.lostCount;
        *rejected = counts.rejectedCount;
        return expected;
    }

    CollatorReceiveBench *bench_ = nullptr;
    CollatorModelCoherentModel *model_ = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue *writers_[3] = {};
    int32_t lost_ = 0, rejected_ = 0, modelLost_ = 0, modelRejected_ = 0;
    int strength_[3] = {0, 5, 3};
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelCoherentTest, OnlyCompleteSetsAreShownWholeAndInOrder)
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
        const int w = 1 + (int)(random() % 2);
        CollatorModelCoherentWriter &writer = model_->writers[w];
        std::ostringstream what;
        if (action < 10) {
            /* A new change: in the open set, in a new one, or in none. */
            const int64_t openSize = writer.openSet != 0 ? writer.end(writer.openSet) - writer.openSet : 0;
            const int64_t sn = writer.next++;
            const uint32_t choice = random() % 6;
            if (writer.openSet != 0 && choice < 3 && openSize < 4) {
                writer.set[sn] = writer.openSet;
            } else if (choice == 5) {
                writer.set[sn] = writer.openSet = 0;
            } else {
                writer.set[sn] = writer.openSet = sn;
            }
            writer.key[sn] = 1 + (int)(random() % CollatorModelCoherent_keys);
            writer.state[sn] = CollatorModelCoherentState::Unsent;
            if (random() % 3 == 0) {
                what << "hold w" << w << " sn " << sn << " key " << writer.key[sn] << " set " << writer.set[sn];
            } else {
                what << "send";
                deliver(w, sn, what);
            }
        } else if (action < 13) {
            std::vector<int64_t> unsent;
            for (int64_t sn = writer.base; sn < writer.next; ++sn) {
                if (writer.state.at(sn) == CollatorModelCoherentState::Unsent) {
                    unsent.push_back(sn);
                }
            }
            if (unsent.empty()) {
                what << "nothing held";
            } else {
                what << "late";
                deliver(w, unsent[random() % unsent.size()], what);
            }
        } else if (action == 13) {
            /* The protocol gives up the lowest number it misses: everything below the next is settled. */
            const int64_t missing = writer.frontier();
            if (missing == writer.next) {
                what << "nothing missing";
            } else {
                what << "lost w" << w << " sn " << missing;
                const CollatorModelCoherentModel::Counts expected = model_->lose(w, missing);
                PRESCstReaderCollatorCommitCounts counts;
                memset(&counts, 0, sizeof(counts));
                uint32_t mask = 0;
                const REDASequenceNumber below = REDASequenceNumber_fromInt64(missing + 1);
                PRESCstReaderCollator_lostData(bench_->collator, &counts, queue(w), &below, -1,
                                               &CollatorModelCoherent_now, &CollatorModelCoherent_now, &mask,
                                               bench_->changes);
                add(expected, counts.lostCount, counts.rejectedCount);
                what << " -> lost " << counts.lostCount << " rejected " << counts.rejectedCount;
            }
        } else if (action == 14 && GetParam().config.exclusive && random() % 2 == 0) {
            /* The writer's strength changes; its next samples say so. */
            strength_[w] = 3 + 2 * (int)(random() % 3);
            what << "strength w" << w << " " << strength_[w];
        } else if (action == 14) {
            what << "remove w" << w;
            if (writers_[w] != nullptr) {
                model_->remove(w);
                uint32_t mask = 0;
                PRESCstReaderCollator_returnRemoteWriterQueue(bench_->collator, writers_[w], &mask, bench_->changes,
                                                              &CollatorModelCoherent_now, &CollatorModelCoherent_now,
                                                              QEL_TRUE);
                writers_[w] = nullptr;
            }
        } else if (action < 17) {
            what << "retry";
            int32_t lost = 0;
            int32_t rejected = 0;
            const CollatorModelCoherentModel::Counts expected = retry(&lost, &rejected);
            add(expected, lost, rejected);
            what << " -> lost " << lost << " rejected " << rejected;
        } else {
            what << "take all";
            std::string wrong;
            takeAll(wrong);
            history.push_back(what.str());
            ASSERT_EQ("", wrong) << trail();
            continue;
        }
        history.push_back(what.str());
        ASSERT_EQ("", disagreement()) << "after " << what.str() << "\n" << trail();
    }
    /* Everything arrives, each writer closes its set with a sample in none, and everything is taken. */
    for (int round = 0; round < 30; ++round) {
        for (int w = 1; w <= 2; ++w) {
            CollatorModelCoherentWriter &writer = model_->writers[w];
            std::vector<int64_t> unsent;
            for (int64_t sn = writer.base; sn < writer.next; ++sn) {
                if (writer.state.at(sn) == CollatorModelCoherentState::Unsent) {
                    unsent.push_back(sn);
                }
            }
            for (auto it = unsent.rbegin(); it != unsent.rend(); ++it) {
                std::ostringstream what;
                what << "late";
                deliver(w, *it, what);
                history.push_back(what.str());
                ASSERT_EQ("", disagreement()) << trail();
            }
            if (writer.openSet != 0) {
                const int64_t sn = writer.next++;
                writer.set[sn] = writer.openSet = 0;
                writer.key[sn] = 1;
                writer.state[sn] = CollatorModelCoherentState::Unsent;
                std::ostringstream what;
                what << "close";
                deliver(w, sn, what);
                history.push_back(what.str());
                ASSERT_EQ("", disagreement()) << trail();
            }
        }
        std::string wrong;
        takeAll(wrong);
        history.push_back("take all");
        ASSERT_EQ("", wrong) << trail();
        int32_t lost = 0;
        int32_t rejected = 0;
        const CollatorModelCoherentModel::Counts expected = retry(&lost, &rejected);
        add(expected, lost, rejected);
        history.push_back("retry");
        ASSERT_EQ("", disagreement()) << trail();
    }
    std::string wrong;
    takeAll(wrong);
    ASSERT_EQ("", wrong) << trail();
    for (int w = 1; w <= 2; ++w) {
        std::ostringstream left;
        for (const auto &entry : model_->writers[w].state) {
            if (entry.second == CollatorModelCoherentState::Received) {
                left << " " << entry.first << "(set " << model_->writers[w].set.at(entry.first) << ")";
            }
        }
        left << " frontier " << model_->writers[w].frontier() << " next " << model_->writers[w].next << " retry "
             << model_->retryList.size();
        EXPECT_EQ(0, model_->writers[w].waiting()) << "w" << w << " still waiting:" << left.str() << "\n" << trail();
        if (writers_[w] != nullptr) {
            EXPECT_EQ(0, writers_[w]->queuedSampleCount) << trail();
        }
    }
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
    EXPECT_EQ(nullptr, bench_->collator->entryListHead);
}

static std::vector<CollatorModelCoherentParam> CollatorModelCoherentParams()
{
    std::vector<CollatorModelCoherentParam> params;
    for (const CollatorModelCoherentCase &c : CollatorModelCoherent_cases) {
        /* 57: a set whose first sample takes an instance over with exclusive ownership, the next one sent weaker. */
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 57u}) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, CollatorModelCoherentTest, ::testing::ValuesIn(CollatorModelCoherentParams()),
                         [](const ::testing::TestParamInfo<CollatorModelCoherentParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
