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
 * Seeded random runs of two reliable writers under coherent access of topic scope, ordered, writing, disposing
 * and unregistering three keys in coherent sets of one to four changes and outside any set, sent at once or held
 * back and delivered late, with the reader taking everything now and then; by reception or by source timestamp,
 * the stamps of one writer going back now and then, also inside a set. A model holds back each set until the
 * change after it arrived with nothing missing before it, then applies its changes in the writer's order, as a
 * reader applies single changes: a write joins its instance and revives it, a dispose of an alive instance and
 * the unregister of its last writer end it with a sample without data, a dispose of an instance the reader never
 * saw is ignored; by source timestamp a write or dispose stamped before its instance's last change is dropped.
 * After every step the readable samples in order, data and not-alive marks, and each instance's state agree with
 * the model; at the end everything arrives, is taken, and nothing is left held.
 */

namespace {

const int CollatorModelCoherentChange_keys = 3;
const QELNtpTime CollatorModelCoherentChange_now = {10, 0};

struct CollatorModelCoherentChangeCase {
    const char *name;
    bool bySource;
};

const CollatorModelCoherentChangeCase CollatorModelCoherentChange_cases[] = {
    {"ByReception", false},
    {"BySource", true},
};

struct CollatorModelCoherentChangeParam {
    CollatorModelCoherentChangeCase config;
    uint32_t seed;
};

/* A readable sample: the writer's data (key, sn) or an instance's not-alive mark (key, sn 0). */
struct CollatorModelCoherentChangeShown {
    int key;
    int64_t sn;
    bool operator==(const CollatorModelCoherentChangeShown &o) const { return key == o.key && sn == o.sn; }
};

std::string CollatorModelCoherentChange_text(const std::vector<CollatorModelCoherentChangeShown> &shown)
{
    std::ostringstream out;
    for (const CollatorModelCoherentChangeShown &s : shown) {
        out << " k" << s.key << ":" << s.sn;
    }
    return out.str();
}

struct CollatorModelCoherentChangeChange {
    int key;
    int change;  /* 0 write, 1 unregister, 2 dispose */
    int64_t set; /* 0 none */
    int64_t stamp;
    bool received = false;
    bool applied = false;
};

struct CollatorModelCoherentChangeWriter {
    std::map<int64_t, CollatorModelCoherentChangeChange> changes;
    int64_t next = 1;
    int64_t openSet = 0;
    int64_t stamp = 1000;

    int64_t firstMissing() const
    {
        for (const auto &c : changes) {
            if (!c.second.received) {
                return c.first;
            }
        }
        return next;
    }
};

struct CollatorModelCoherentChangeInstance {
    int state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    std::set<int> writers;
    int64_t lastStamp = 0;
    int lastWriter = 0;
    int held = 0; /* readable samples, data or mark */
};

class CollatorModelCoherentChangeModel {
public:
    explicit CollatorModelCoherentChangeModel(bool bySource) : bySource_(bySource) {}

    CollatorModelCoherentChangeWriter writers[3];
    std::map<int, CollatorModelCoherentChangeInstance> instances;
    std::vector<CollatorModelCoherentChangeShown> shown;

    /* Applies what the writer's arrivals made complete, in its order: a set only once the change after it came. */
    void commit(int w)
    {
        CollatorModelCoherentChangeWriter &writer = writers[w];
        const int64_t missing = writer.firstMissing();
        for (auto it = writer.changes.begin(); it != writer.changes.end() && it->first < missing; ++it) {
            CollatorModelCoherentChangeChange &c = it->second;
            if (c.applied) {
                continue;
            }
            if (c.set != 0) {
                int64_t after = it->first;
                while (after < writer.next && writer.changes.at(after).set == c.set) {
                    ++after;
                }
                if (after >= missing) {
                    return;
                }
            }
            c.applied = true;
            apply(w, it->first, c);
        }
    }

    void take()
    {
        const std::vector<CollatorModelCoherentChangeShown> taken = shown;
        shown.clear();
        for (const CollatorModelCoherentChangeShown &s : taken) {
            --instances.at(s.key).held;
            forgetIfUnused(s.key);
        }
    }

private:
    bool inOrder(const CollatorModelCoherentChangeInstance &inst, int64_t stamp, int w) const
    {
        return !bySource_ || stamp > inst.lastStamp ||
               (stamp == inst.lastStamp && inst.lastWriter != 0 && w <= inst.lastWriter);
    }
    void stamped(CollatorModelCoherentChangeInstance &inst, int64_t stamp, int w)
    {
        inst.lastStamp = stamp;
        inst.lastWriter = w;
    }
    void mark(CollatorModelCoherentChangeInstance &inst, int key, int state)
    {
        inst.state = state;
        ++inst.held;
        shown.push_back({key, 0});
    }
    void unmark(CollatorModelCoherentChangeInstance &inst, int key)
    {
        for (auto m = shown.begin(); m != shown.end(); ++m) {
            if (m->key == key && m->sn == 0) {
                shown.erase(m);
                --inst.held;
                return;
            }
        }
    }
    void forgetIfUnused(int key)
    {
        const CollatorModelCoherentChangeInstance &inst = instances.at(key);
        if (inst.writers.empty() && inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE && inst.held == 0) {
            instances.erase(key);
        }
    }

    void apply(int w, int64_t sn, const CollatorModelCoherentChangeChange &c)
    {
        auto found = instances.find(c.key);
        if (c.change == 0) {
            const bool known = found != instances.end();
            if (!known) {
                found = instances.emplace(c.key, CollatorModelCoherentChangeInstance()).first;
            }
            CollatorModelCoherentChangeInstance &inst = found->second;
            inst.writers.insert(w);
            if (!inOrder(inst, c.stamp, w)) {
                if (!known) {
                    instances.erase(c.key);
                }
                return;
            }
            ++inst.held;
            shown.push_back({c.key, sn});
            if (inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
                inst.state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
                unmark(inst, c.key);
            }
            stamped(inst, c.stamp, w);
            return;
        }
        if (found == instances.end()) {
            return; /* an instance the reader never saw is not made up for its dispose or unregister */
        }
        CollatorModelCoherentChangeInstance &inst = found->second;
        if (c.change == 2) {
            inst.writers.insert(w);
            if (inst.state != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
                inst.lastStamp = c.stamp;
                return;
            }
            if (!inOrder(inst, c.stamp, w)) {
                return;
            }
            mark(inst, c.key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED);
            stamped(inst, c.stamp, w);
            return;
        }
        if (inst.writers.erase(w) == 0) {
            return;
        }
        if (inst.writers.empty() && inst.state == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            mark(inst, c.key, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
            if (inOrder(inst, c.stamp, w)) {
                stamped(inst, c.stamp, w);
            }
        }
        forgetIfUnused(c.key);
    }

    bool bySource_;
};

} /* namespace */

class CollatorModelCoherentChangeTest : public ::testing::TestWithParam<CollatorModelCoherentChangeParam> {
protected:
    void SetUp() override
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property.history.kind = 1;
        property.history.depth = 1;
        property.sampleAllocation.maximal = -1;
        property.instanceAllocation.maximal = -1;
        property.totalInstanceAllocation.maximal = -1;
        property.maxSamplesPerInstance = -1;
        property.remoteWriterAllocation.maximal = -1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        property.outstandingReadAllocation.maximal = -1;
        property.presentation.coherentAccess = QEL_TRUE;
        property.presentation.orderedAccess = QEL_TRUE;
        property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        if (GetParam().config.bySource) {
            property.destinationOrder.kind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE;
            property.destinationOrder.scope = 0;
        }
        bench_ = new CollatorReceiveBench(property);
        ASSERT_NE(nullptr, bench_->collator);
        for (int w = 1; w <= 2; ++w) {
            writers_[w] = bench_->writer((uint32_t)w);
            ASSERT_NE(nullptr, writers_[w]);
        }
        model_ = new CollatorModelCoherentChangeModel(GetParam().config.bySource);
        savedMasks_ = PRESLog_g_masks;
        PRESLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        delete model_;
        delete bench_;
        PRESLog_g_masks = savedMasks_;
    }

    /* The change sn of writer w arrives, in its set when it has one; a dispose or unregister carries only its key. */
    void deliver(int w, int64_t sn, std::ostringstream &what)
    {
        CollatorModelCoherentChangeWriter &writer = model_->writers[w];
        CollatorModelCoherentChangeChange &c = writer.changes.at(sn);
        const int64_t first = writer.firstMissing();
        COMMENDReceivedSample received =
            c.change != 0 ? bench_->statusChange((uint8_t)c.key, sn, c.change) : bench_->data((uint8_t)c.key, sn);
        received.sample.sourceTimestamp = {1, (uint32_t)c.stamp};
        if (c.set != 0) {
            if (c.change == 0) {
                CollatorModelCoherent_inSet(*bench_, received, c.set);
            } else {
                /* The set's parameter before the key hash and status the change already carries. */
                std::vector<unsigned char> q = {
                    0x56, 0, 8, 0, 0, 0, 0, 0, (unsigned char)c.set, (unsigned char)(c.set >> 8), 0, 0};
                const unsigned char *status =
                    reinterpret_cast<const unsigned char *>(received.sample.inlineQos.pointer);
                q.insert(q.end(), status, status + received.sample.inlineQos.length);
                bench_->inlineQos.push_back(q);
                received.sample.inlineQos.pointer = reinterpret_cast<char *>(bench_->inlineQos.back().data());
                received.sample.inlineQos.length = (int32_t)bench_->inlineQos.back().size();
            }
        }
        c.received = true;
        model_->commit(w);
        const CollatorReceiveBench::Result got =
            CollatorModelCoherent_receive(*bench_, writers_[w], received, first, 0);
        static const char *const kinds[] = {"write", "unregister", "dispose"};
        what << " w" << w << " sn " << sn << " " << kinds[c.change] << " k" << c.key << " set " << c.set << " stamp "
             << c.stamp << " first " << first << " -> " << (got.result ? "taken" : "refused") << " lost "
             << got.lostCount << " rejected " << got.rejectedCount;
        if (!got.result || got.lostCount != 0 || got.rejectedCount != 0) {
            what << " UNEXPECTED";
        }
    }

    std::string disagreement() const
    {
        std::ostringstream out;
        std::vector<CollatorModelCoherentChangeShown> real;
        for (const PRESCstReaderCollatorEntry *e = bench_->collator->entryListHead; e != nullptr; e = e->nextPolled) {
            real.push_back({e->keyHash.value[0], e->hasData ? REDASequenceNumber_toInt64(&e->sn) : 0});
        }
        if (!(real == model_->shown)) {
            out << " readable\n  queue:" << CollatorModelCoherentChange_text(real)
                << "\n  model:" << CollatorModelCoherentChange_text(model_->shown) << "\n";
        }
        for (int key = 1; key <= CollatorModelCoherentChange_keys; ++key) {
            const PRESCstReaderCollatorInstanceEntry *inst = bench_->instanceOf(key);
            const auto it = model_->instances.find(key);
            const int realState = inst != nullptr ? inst->instanceState : 0;
            const int modelState = it != model_->instances.end() ? it->second.state : 0;
            if (realState != modelState) {
                out << " k" << key << " state " << realState << "/" << modelState;
            }
        }
        return out.str();
    }

    std::string takeAll()
    {
        CollatorReceiveLoan loan;
        int32_t status = 0;
        int32_t instanceStatus = 0;
        uint32_t mask = 0;
        if (!PRESCstReaderCollator_readOrTake(bench_->collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                              &loan.infoCount, &status, &instanceStatus, -1, nullptr, 0xFFFFFFFFu,
                                              0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, QEL_TRUE, &mask,
                                              bench_->changes)) {
            return "take failed";
        }
        std::vector<CollatorModelCoherentChangeShown> taken;
        for (int32_t i = 0; i < loan.infoCount; ++i) {
            const PRESReaderQueueSampleInfo &r = *loan.infos[i];
            taken.push_back({r.instanceHandle.value[0],
                             r.validData != 0 ? REDASequenceNumber_toInt64(&r.publicationSequenceNumber) : 0});
        }
        bench_->finish(loan);
        const std::vector<CollatorModelCoherentChangeShown> expected = model_->shown;
        model_->take();
        if (!(taken == expected)) {
            return "taken\n  queue:" + CollatorModelCoherentChange_text(taken) +
                   "\n  model:" + CollatorModelCoherentChange_text(expected);
        }
        return "";
    }

    CollatorReceiveBench *bench_ = nullptr;
    CollatorModelCoherentChangeModel *model_ = nullptr;
    PRESCstReaderCollatorRemoteWriterQueue *writers_[3] = {};
    QELLogModuleMasks savedMasks_ = {};
};

TEST_P(CollatorModelCoherentChangeTest, ASetsDisposesAndUnregistersApplyWithItInItsOrder)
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
    auto make = [this, &random](int w, bool inNoSet) {
        CollatorModelCoherentChangeWriter &writer = model_->writers[w];
        const int64_t openSize = writer.openSet != 0 ? writer.next - writer.openSet : 0;
        const int64_t sn = writer.next++;
        const uint32_t choice = random() % 6;
        if (inNoSet || choice == 5) {
            writer.openSet = 0;
        } else if (writer.openSet == 0 || choice >= 3 || openSize >= 4) {
            writer.openSet = sn;
        }
        const uint32_t kind = random() % 8;
        writer.stamp += GetParam().config.bySource && random() % 4 == 0 ? -(int64_t)(random() % 30) : 10;
        CollatorModelCoherentChangeChange c;
        c.key = 1 + (int)(random() % CollatorModelCoherentChange_keys);
        c.change = inNoSet ? 0 : kind < 5 ? 0 : kind < 7 ? 2 : 1;
        c.set = writer.openSet;
        c.stamp = writer.stamp;
        writer.changes[sn] = c;
        return sn;
    };
    for (int step = 0; step < 300; ++step) {
        const uint32_t action = random() % 16;
        const int w = 1 + (int)(random() % 2);
        CollatorModelCoherentChangeWriter &writer = model_->writers[w];
        std::ostringstream what;
        if (action < 10) {
            const int64_t sn = make(w, false);
            if (random() % 3 == 0) {
                const CollatorModelCoherentChangeChange &c = writer.changes.at(sn);
                what << "hold w" << w << " sn " << sn << " change " << c.change << " k" << c.key << " set " << c.set;
            } else {
                what << "send";
                deliver(w, sn, what);
            }
        } else if (action < 13) {
            std::vector<int64_t> unsent;
            for (const auto &c : writer.changes) {
                if (!c.second.received) {
                    unsent.push_back(c.first);
                }
            }
            if (unsent.empty()) {
                what << "nothing held";
            } else {
                what << "late";
                deliver(w, unsent[random() % unsent.size()], what);
            }
        } else {
            what << "take all";
            const std::string wrong = takeAll();
            history.push_back(what.str());
            ASSERT_EQ("", wrong) << trail();
            continue;
        }
        history.push_back(what.str());
        ASSERT_EQ(std::string::npos, what.str().find("UNEXPECTED")) << trail();
        ASSERT_EQ("", disagreement()) << "after " << what.str() << "\n" << trail();
    }
    /* Everything arrives, each writer closes its set with a write in none, and everything is taken. */
    for (int w = 1; w <= 2; ++w) {
        std::vector<int64_t> unsent;
        for (const auto &c : model_->writers[w].changes) {
            if (!c.second.received) {
                unsent.push_back(c.first);
            }
        }
        for (auto it = unsent.rbegin(); it != unsent.rend(); ++it) {
            std::ostringstream what;
            what << "late";
            deliver(w, *it, what);
            history.push_back(what.str());
            ASSERT_EQ("", disagreement()) << trail();
        }
        std::ostringstream what;
        what << "close";
        deliver(w, make(w, true), what);
        history.push_back(what.str());
        ASSERT_EQ("", disagreement()) << trail();
    }
    ASSERT_EQ("", takeAll()) << trail();
    for (int w = 1; w <= 2; ++w) {
        for (const auto &c : model_->writers[w].changes) {
            EXPECT_TRUE(c.second.applied) << "w" << w << " sn " << c.first << "\n" << trail();
        }
        EXPECT_EQ(0, writers_[w]->queuedSampleCount) << trail();
    }
    EXPECT_EQ(0, bench_->collator->cachedSampleCount);
    EXPECT_EQ(0, bench_->collator->outstandingLoanCount);
    EXPECT_EQ(nullptr, bench_->collator->entryListHead);
}

static std::vector<CollatorModelCoherentChangeParam> CollatorModelCoherentChangeParams()
{
    std::vector<CollatorModelCoherentChangeParam> params;
    for (const CollatorModelCoherentChangeCase &c : CollatorModelCoherentChange_cases) {
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            params.push_back({c, seed * 7919u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, CollatorModelCoherentChangeTest,
                         ::testing::ValuesIn(CollatorModelCoherentChangeParams()),
                         [](const ::testing::TestParamInfo<CollatorModelCoherentChangeParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });
