#ifndef QEL_TESTS_WRITER_HISTORY_WRITERHISTORYODBCMODEL_H
#define QEL_TESTS_WRITER_HISTORY_WRITERHISTORYODBCMODEL_H

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mig/AppAck.h"
#include "support/ManualClock.h"
#include "writer_history/OdbcPluginFixture.h"

/*
 * A keyed writer's database history beside a model of what a writer must keep: the samples (number, instance, kind,
 * which reader acknowledged them by protocol and by application, whether the durable subscription has them), and
 * each instance's registration and disposal. Random but legal writes, disposes, unregisters, registrations,
 * acknowledgements of two readers, application acknowledgements and lifespan expiries on the test's clock run against
 * both; after every step the history must hold what the model holds. Once per run the writer process is killed with
 * SIGKILL in the middle of a step and a history made again over its tables must give back every sample whose add
 * returned and every instance as it was; the run then goes on with the restored history. A restored history counts
 * every stored sample as acknowledged by the protocol and the applications; what the durable subscription
 * acknowledged stays in the rows. Each reader's application acknowledgement states its whole acknowledged set.
 *
 * The configurations may also make the topic keyless (one instance, which stays when unregistered and comes back
 * registered from a restore) or limit the instances, a new one making way by the replacement kind; every step moves
 * the clock on within its second so that no two instances are equally old, and a step whose replacement would still
 * pick among equally old ones (a restore sets every instance's times to zero) is left out. With replace empty
 * instances, instances without samples make way before the replacement kind is asked: with the state in memory the
 * one left empty longest ago (disposed ones first; a step that would pick among several left empty at once is left
 * out), with the state in the table all of them. The first available number is exact with the state in memory and
 * may lag behind a gap with the state in the table.
 */

namespace {

constexpr int odbcKillModelKeys = 4;
constexpr int64_t odbcKillModelLifespan = 3;

struct OdbcKillModelConfig {
    const char *name;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t depth;
    int32_t maxSamples;
    int32_t maxSamplesPerInstance;
    int32_t ackKind; /* 0 protocol, 1 application */
    int32_t durable;
    bool durableSubscription; /* "audit", quorum 1, reader A its member */
    const char *inMemoryState;
    bool keyless = false;
    int32_t maxInstances = -1;
    int32_t instanceReplacement = 0; /* 0 unregistered, 1 alive, 2 disposed, 3 alive then disposed, ... */
    bool replaceEmpty = false;       /* instances without samples make way first, whatever their state */
};

struct OdbcKillModelSample {
    int key;
    int32_t kind;
    int64_t time;
    bool protocolAcked;
    bool appAckedA;
    bool appAckedB;
    bool durableAcked;
};

struct OdbcKillModelInstance {
    bool registered;
    bool disposed;
    int64_t aliveTime;       /* of its last write or of its registration while unregistered */
    int64_t disposeTime;     /* of the dispose that disposed it */
    uint32_t emptySince = 0; /* the step it was left without samples in, 0 while it has some */
};

enum class OdbcKillModelOpKind { write, dispose, unregister, registerInstance, ack, appAck, tick, evict };

struct OdbcKillModelOp {
    OdbcKillModelOpKind kind;
    int key;
    int reader;     /* 0 A, 1 B */
    uint32_t first; /* ack: the reader's new first unacknowledged number; appAck: the interval */
    uint32_t last;
    int32_t expected; /* an add's result */
};

std::string OdbcKillModelOp_text(const OdbcKillModelOp &op)
{
    static const char *names[] = {"write", "dispose", "unregister", "register", "ack", "appAck", "tick", "evict"};
    std::ostringstream out;
    out << names[(int)op.kind];
    switch (op.kind) {
    case OdbcKillModelOpKind::ack:
        out << " reader "
            << "AB"[op.reader] << " below " << op.first;
        break;
    case OdbcKillModelOpKind::appAck:
        out << " reader "
            << "AB"[op.reader] << " [" << op.first << "," << op.last << "]";
        break;
    case OdbcKillModelOpKind::tick:
    case OdbcKillModelOpKind::evict:
        break;
    default:
        out << " key " << op.key << " expecting " << op.expected;
    }
    return out.str();
}

struct OdbcKillModel {
    OdbcKillModelConfig config;
    std::map<uint32_t, OdbcKillModelSample> samples;
    std::map<int, OdbcKillModelInstance> instances;
    uint32_t nextSn = 1;
    uint32_t acked[2] = {1, 1}; /* each reader's first unacknowledged number */
    uint32_t sentAck = 1;       /* the first number not acknowledged by every reader, as the history was told */
    int64_t now = 100;
    /* Every step moves the clock on a little within the second: no two instances share a time. */
    uint32_t fraction = 0;
    /* What each reader's application acknowledged so far: every acknowledgement states the whole set. */
    std::set<uint32_t> appAcked[2];
    /* The steps so far, for the order in which instances were left without samples (1: by a restore). */
    uint32_t emptyStep = 1;

    /* The keys of the instances: the one instance of a keyless topic has the key of zeros. */
    int firstKey() const { return config.keyless ? 0 : 1; }
    int lastKey() const { return config.keyless ? 0 : odbcKillModelKeys; }
    int64_t stamp() const { return (int64_t)((uint64_t)now << 32 | fraction); }
    bool reclaimable(const OdbcKillModelSample &s) const
    {
        return s.protocolAcked && (config.ackKind == 0 || (s.appAckedA && s.appAckedB)) &&
               (!config.durableSubscription || s.durableAcked);
    }
    int32_t nonReclaimable() const
    {
        int32_t count = 0;
        for (const auto &entry : samples) {
            count += reclaimable(entry.second) ? 0 : 1;
        }
        return count;
    }
    int samplesOf(int key) const
    {
        int count = 0;
        for (const auto &entry : samples) {
            count += entry.second.key == key ? 1 : 0;
        }
        return count;
    }
    /* An unregistered instance without samples is gone; the one of a keyless topic stays, unregistered. */
    void dropGoneInstances()
    {
        if (config.keyless) {
            return;
        }
        for (auto it = instances.begin(); it != instances.end();) {
            it = !it->second.registered && samplesOf(it->first) == 0 ? instances.erase(it) : std::next(it);
        }
    }
    std::vector<uint32_t> reclaimableNumbers() const
    {
        std::vector<uint32_t> numbers;
        for (const auto &entry : samples) {
            if (reclaimable(entry.second)) {
                numbers.push_back(entry.first);
            }
        }
        return numbers;
    }
    /* A volatile history lets a sample go the moment nobody waits for it any more. */
    void releaseNewlyReclaimable(const std::vector<uint32_t> &before)
    {
        if (config.durable) {
            return;
        }
        for (auto it = samples.begin(); it != samples.end();) {
            const bool was = std::binary_search(before.begin(), before.end(), it->first);
            it = !was && reclaimable(it->second) ? samples.erase(it) : std::next(it);
        }
        dropGoneInstances();
    }
    bool allReclaimable(int key) const
    {
        for (const auto &entry : samples) {
            if (entry.second.key == key && !reclaimable(entry.second)) {
                return false;
            }
        }
        return true;
    }
    int32_t registeredCount() const
    {
        int32_t count = 0;
        for (const auto &entry : instances) {
            count += entry.second.registered ? 1 : 0;
        }
        return count;
    }
    /*
     * The instance the replacement kind picks (0 none): the oldest alive one (by the time of its last write or
     * registration) or disposed one (by the time of its dispose) whose samples are all reclaimable. rows: a search
     * found an instance at all; tied: the pick shares its time with another candidate of its search, which the
     * database orders as it likes.
     */
    int instanceToReplace(bool *rows, bool *tied) const
    {
        *rows = false;
        *tied = false;
        const auto search = [&](bool disposed, int64_t *time, bool *tie) {
            int best = 0;
            for (const auto &entry : instances) {
                const OdbcKillModelInstance &instance = entry.second;
                const bool listed = disposed ? instance.disposed : instance.registered && !instance.disposed;
                if (!listed) {
                    continue;
                }
                *rows = true;
                const int64_t at = disposed ? instance.disposeTime : instance.aliveTime;
                if (!allReclaimable(entry.first)) {
                    continue;
                }
                if (best != 0 && at == *time) {
                    *tie = true;
                } else if (best == 0 || at < *time) {
                    best = entry.first;
                    *time = at;
                    *tie = false;
                }
            }
            return best;
        };
        const int kind = config.instanceReplacement;
        int64_t firstTime = 0;
        int64_t secondTime = 0;
        bool firstTie = false;
        bool secondTie = false;
        int chosen = search(kind == 2 || kind == 4, &firstTime, &firstTie);
        *tied = firstTie;
        if ((kind == 3 || kind == 4) && chosen == 0) {
            chosen = search(kind == 3, &secondTime, &secondTie);
            *tied = secondTie;
        } else if (kind == 5) {
            const int disposedOne = search(true, &secondTime, &secondTie);
            if (disposedOne != 0 && (chosen == 0 || secondTime <= firstTime)) {
                chosen = disposedOne;
                *tied = secondTie;
            }
        }
        return chosen;
    }
    /* Marks the instances left without samples by this step; those that have samples again are no longer empty. */
    void noteEmpty()
    {
        ++emptyStep;
        for (auto &entry : instances) {
            const bool empty = samplesOf(entry.first) == 0;
            entry.second.emptySince = !empty ? 0 : entry.second.emptySince != 0 ? entry.second.emptySince : emptyStep;
        }
    }
    /*
     * The instances that make way as empty ones when a new one needs room (replace empty instances): the state in
     * memory takes the one left empty longest ago, disposed ones first; the table gives up every empty one. tied:
     * the state in memory would pick among several left empty in one step, in an order the model cannot tell.
     */
    std::vector<int> emptyToDrop(bool *tied) const
    {
        *tied = false;
        std::vector<int> keys;
        if (!config.replaceEmpty || config.keyless) {
            return keys;
        }
        const bool inMemory =
            strcmp(config.inMemoryState, "1") == 0 && config.ackKind == 0 && !config.durableSubscription;
        for (bool disposed : {true, false}) {
            int best = 0;
            uint32_t since = 0;
            for (const auto &entry : instances) {
                const OdbcKillModelInstance &instance = entry.second;
                if (instance.emptySince == 0 || !instance.registered || instance.disposed != disposed) {
                    continue;
                }
                if (!inMemory) {
                    keys.push_back(entry.first);
                } else if (best == 0 || instance.emptySince < since) {
                    best = entry.first;
                    since = instance.emptySince;
                    *tied = false;
                } else if (instance.emptySince == since) {
                    *tied = true;
                }
            }
            if (inMemory && best != 0) {
                keys.push_back(best);
                return keys;
            }
        }
        return keys;
    }
    /* A new instance would replace one of several equally old ones. */
    bool replacementTied(int key) const
    {
        if (config.maxInstances == -1 || instances.count(key) != 0 || (int32_t)instances.size() < config.maxInstances) {
            return false;
        }
        bool tied = false;
        if (!emptyToDrop(&tied).empty()) {
            return tied;
        }
        if (config.instanceReplacement == 0) {
            return false;
        }
        bool rows = false;
        return instanceToReplace(&rows, &tied) != 0 && tied;
    }
    /*
     * Room for one more instance: at the limit, the replacement kind names the instances that may make way (the
     * oldest alive or disposed one whose samples are all reclaimable); the unregistered kind frees the oldest
     * reclaimable samples until an unregistered instance is left without any. The result an add or a registration
     * gives when there is no room.
     */
    int32_t makeRoomForInstance()
    {
        if (config.maxInstances == -1 || (int32_t)instances.size() < config.maxInstances) {
            return 0;
        }
        bool emptyTied = false;
        const std::vector<int> empty = emptyToDrop(&emptyTied);
        for (int key : empty) {
            instances.erase(key);
        }
        if (!empty.empty()) {
            return 0;
        }
        int32_t found = HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        if (config.instanceReplacement != 0) {
            bool rows = false;
            bool tied = false;
            const int chosen = instanceToReplace(&rows, &tied);
            if (chosen != 0) {
                for (auto it = samples.begin(); it != samples.end();) {
                    it = it->second.key == chosen ? samples.erase(it) : std::next(it);
                }
                instances.erase(chosen);
                return 0;
            }
            found = rows ? HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL : HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
        } else if (registeredCount() < (int32_t)instances.size()) {
            /*
             * Samples freed on the way stay freed, whatever the outcome. With every instance registered none could
             * make way: nothing is freed for nothing.
             */
            for (auto it = samples.begin(); it != samples.end() && reclaimable(it->second);) {
                const int owner = it->second.key;
                it = samples.erase(it);
                const auto instance = instances.find(owner);
                if (!instance->second.registered && samplesOf(owner) == 0) {
                    instances.erase(instance);
                    return 0;
                }
            }
        }
        if (found == HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL || registeredCount() != config.maxInstances) {
            return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
        }
        return HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES;
    }
    /* The result an add of the kind to the key's instance must give. */
    int32_t add(int32_t kind, int key)
    {
        if (instances.find(key) == instances.end()) {
            const int32_t room = makeRoomForInstance();
            if (room != 0) {
                return room;
            }
            instances[key] = {true, false, stamp(), 0};
        }
        if (config.historyKind == 1) {
            if (config.maxSamplesPerInstance != -1 && samplesOf(key) + 1 > config.maxSamplesPerInstance) {
                auto oldest = samples.end();
                for (auto it = samples.begin(); it != samples.end(); ++it) {
                    /* A keyless history frees its oldest sample or none. */
                    if (config.keyless && !reclaimable(it->second)) {
                        break;
                    }
                    if (it->second.key == key && reclaimable(it->second)) {
                        oldest = it;
                        break;
                    }
                }
                if (oldest == samples.end()) {
                    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                }
                samples.erase(oldest);
            }
            if (config.maxSamples != -1 && (int32_t)samples.size() + 1 > config.maxSamples) {
                if (!reclaimable(samples.begin()->second)) {
                    return HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL;
                }
                samples.erase(samples.begin());
            }
        }
        OdbcKillModelSample sample = {
            key, kind, now, false, config.ackKind == 0, config.ackKind == 0, !config.durableSubscription};
        samples[nextSn++] = sample;
        if (config.historyKind == 0 && samplesOf(key) > config.depth) {
            for (auto it = samples.begin(); it != samples.end(); ++it) {
                if (it->second.key == key) {
                    samples.erase(it);
                    break;
                }
            }
        }
        OdbcKillModelInstance &instance = instances[key];
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            instance.registered = true;
            instance.disposed = false;
            instance.aliveTime = stamp();
        } else if (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE) {
            instance.disposeTime = instance.disposed ? instance.disposeTime : stamp();
            instance.registered = true;
            instance.disposed = true;
        } else {
            instance.registered = false;
        }
        dropGoneInstances();
        return 0;
    }
    /* The result a registration of the key must give. */
    int32_t registerInstance(int key)
    {
        auto found = instances.find(key);
        if (found == instances.end()) {
            const int32_t room = makeRoomForInstance();
            if (room != 0) {
                return room;
            }
            instances[key] = {true, false, stamp(), 0};
        } else if (!found->second.registered && !config.keyless) {
            /* The instance a keyless topic has is left as it is: only its next write registers it again. */
            found->second.registered = true;
            found->second.aliveTime = stamp();
        }
        return 0;
    }
    void acknowledge(int reader, uint32_t below)
    {
        const std::vector<uint32_t> before = reclaimableNumbers();
        acked[reader] = below;
        if (config.durableSubscription && reader == 0) {
            for (auto &entry : samples) {
                entry.second.durableAcked = entry.second.durableAcked || entry.first < below;
            }
        }
        const uint32_t all = std::min(acked[0], acked[1]);
        if (all > sentAck) {
            sentAck = all;
            for (auto &entry : samples) {
                entry.second.protocolAcked = entry.second.protocolAcked || entry.first < all;
            }
        }
        releaseNewlyReclaimable(before);
    }
    void appAcknowledge(int reader, uint32_t first, uint32_t last)
    {
        const std::vector<uint32_t> before = reclaimableNumbers();
        for (uint32_t sn = first; sn <= last; ++sn) {
            appAcked[reader].insert(sn);
        }
        for (auto it = samples.lower_bound(first); it != samples.end() && it->first <= last; ++it) {
            (reader == 0 ? it->second.appAckedA : it->second.appAckedB) = true;
        }
        releaseNewlyReclaimable(before);
    }
    void tick()
    {
        ++now;
        for (auto it = samples.begin(); it != samples.end();) {
            const bool expired =
                it->second.kind == HUVA_WRITER_HISTORY_KIND_WRITE && it->second.time <= now - odbcKillModelLifespan;
            it = expired ? samples.erase(it) : std::next(it);
        }
        dropGoneInstances();
    }
    /*
     * What a history made again over the tables holds: every stored sample counts as acknowledged by the protocol
     * and the applications; what the durable subscription acknowledged stays in its rows.
     */
    void restored()
    {
        /* The restore sets every instance's alive and dispose times to zero. */
        for (auto &entry : instances) {
            entry.second.aliveTime = 0;
            entry.second.disposeTime = 0;
            entry.second.emptySince = entry.second.emptySince != 0 ? 1 : 0;
        }
        /* The one instance of a keyless topic has no row: it comes back registered and alive. */
        if (config.keyless) {
            instances.clear();
            instances[0] = {true, false, stamp(), 0};
        }
        for (auto &entry : samples) {
            entry.second.protocolAcked = true;
            entry.second.appAckedA = true;
            entry.second.appAckedB = true;
        }
    }
};

/* The model's samples: number:key, then acknowledged by the protocol, applications A and B, the subscription. */
std::string OdbcKillModel_text(const OdbcKillModel &model)
{
    std::ostringstream out;
    out << "model:";
    for (const auto &entry : model.samples) {
        const OdbcKillModelSample &s = entry.second;
        out << " " << entry.first << ":" << s.key << (s.protocolAcked ? "p" : "-") << (s.appAckedA ? "a" : "-")
            << (s.appAckedB ? "b" : "-") << (s.durableAcked ? "d" : "-");
    }
    /* Then each instance: key, registered or unregistered, disposed, and its alive and dispose times. */
    out << " |";
    for (const auto &entry : model.instances) {
        const OdbcKillModelInstance &i = entry.second;
        out << " " << entry.first << (i.registered ? "R" : "U") << (i.disposed ? "D" : "") << "@" << (i.aliveTime >> 32)
            << "." << ((uint32_t)i.aliveTime >> 20) << "/" << (i.disposeTime >> 32) << "."
            << ((uint32_t)i.disposeTime >> 20);
    }
    return out.str();
}

/* The model takes the operation; an add or a registration learns what the history must give for it. */
void OdbcKillModel_apply(OdbcKillModel &model, OdbcKillModelOp &op)
{
    switch (op.kind) {
    case OdbcKillModelOpKind::write:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_WRITE, op.key);
        break;
    case OdbcKillModelOpKind::dispose:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_DISPOSE, op.key);
        break;
    case OdbcKillModelOpKind::unregister:
        op.expected = model.add(HUVA_WRITER_HISTORY_KIND_UNREGISTER, op.key);
        break;
    case OdbcKillModelOpKind::registerInstance:
        op.expected = model.registerInstance(op.key);
        break;
    case OdbcKillModelOpKind::ack:
        model.acknowledge(op.reader, op.first);
        break;
    case OdbcKillModelOpKind::appAck:
        model.appAcknowledge(op.reader, op.first, op.last);
        break;
    case OdbcKillModelOpKind::tick:
        model.tick();
        break;
    case OdbcKillModelOpKind::evict:
        break;
    }
    model.noteEmpty();
}

/* The next legal operation for the model's state; the model applies it. */
OdbcKillModelOp OdbcKillModel_step(OdbcKillModel &model, std::mt19937 &random)
{
    OdbcKillModelOp op = {};
    const unsigned roll = random() % 100;
    model.fraction += 1u << 20;
    const int drawnKey = 1 + (int)(random() % odbcKillModelKeys);
    op.key = model.config.keyless ? 0 : drawnKey;
    const auto found = model.instances.find(op.key);
    const bool registered = found != model.instances.end() && found->second.registered;
    if (roll < 40) {
        op.kind = OdbcKillModelOpKind::write;
    } else if (roll < 47 && registered) {
        op.kind = OdbcKillModelOpKind::dispose;
    } else if (roll < 53 && registered && !(model.config.instanceReplacement != 0 && found->second.disposed)) {
        /*
         * Not with replacement: an unregistered disposed instance is on no list of the in-memory state and still a
         * disposed row of the table, which the two kinds of state tell apart differently.
         */
        op.kind = OdbcKillModelOpKind::unregister;
    } else if (roll < 57) {
        op.kind = OdbcKillModelOpKind::registerInstance;
    } else if (roll < 77) {
        op.kind = OdbcKillModelOpKind::ack;
        op.reader = (int)(random() % 2);
        const uint32_t from = model.acked[op.reader];
        op.first = std::min(from + (uint32_t)(random() % 5), model.nextSn);
    } else if (roll < 80) {
        /* The sample cache lets its samples go: what follows reads the rows. */
        op.kind = OdbcKillModelOpKind::evict;
    } else if (roll < 90 && model.config.ackKind != 0) {
        op.kind = OdbcKillModelOpKind::appAck;
        op.reader = (int)(random() % 2);
        /* An application acknowledges what its reader received, in any order. */
        const uint32_t received = model.acked[op.reader];
        op.first = 1 + (uint32_t)(random() % received);
        op.last = std::min(op.first + (uint32_t)(random() % 3), received - 1);
        if (op.last < op.first) {
            op.kind = OdbcKillModelOpKind::tick;
        }
    } else {
        op.kind = OdbcKillModelOpKind::tick;
    }
    const bool newInstance = op.kind == OdbcKillModelOpKind::write || op.kind == OdbcKillModelOpKind::dispose ||
                             op.kind == OdbcKillModelOpKind::unregister ||
                             op.kind == OdbcKillModelOpKind::registerInstance;
    if (newInstance && model.replacementTied(op.key)) {
        /* Which of equally old instances makes way is the database's choice: not a step the model can tell. */
        op.kind = OdbcKillModelOpKind::tick;
    }
    OdbcKillModel_apply(model, op);
    return op;
}

std::string OdbcKillModel_historyText(const std::vector<std::string> &history)
{
    std::string text;
    for (size_t i = 0; i < history.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + history[i] + "\n";
    }
    return text;
}

class OdbcModelFixture : public OdbcOneHistoryTest {
protected:
    void configure(const OdbcKillModelConfig &config)
    {
        attributes_.set("in_memory_state", config.inMemoryState);
        attributes_.set("checkpoint_period", "0");
        attributes_.set("checkpoint_volume", "1");
        property_.historyKind = config.historyKind;
        property_.historyDepth = config.depth;
        property_.maxSamples = config.maxSamples;
        property_.maxSamplesPerInstance = config.maxSamplesPerInstance;
        property_.maxInstances = config.maxInstances;
        property_.instanceReplacement = config.instanceReplacement;
        property_.replaceEmptyInstances = config.replaceEmpty ? 1 : 0;
        property_.keyless = config.keyless ? 1 : 0;
        property_.ackKind = config.ackKind;
        property_.maxRemoteReaders = 10;
        property_.maxAppAckRemoteReaders = 10;
        property_.initialVirtualWriters = 1;
        property_.maxVirtualWriters = 10;
        property_.durable = config.durable;
        property_.durableSubscriptionsEnabled = config.durableSubscription ? 1 : 0;
        property_.lifespan = {(int32_t)odbcKillModelLifespan, 0};
    }
    void resetDatabase()
    {
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
    /* A new history of the configuration over an empty database, the model in step with it; "" or what failed. */
    std::string start(const OdbcKillModelConfig &config, OdbcKillModel &model)
    {
        configure(config);
        resetDatabase();
        model.config = config;
        return open(model, false);
    }
    /* Makes the history on the test's clock and tells it its readers and subscription; "" or what failed. */
    std::string open(const OdbcKillModel &model, bool restore)
    {
        attributes_.set("restore", restore ? "1" : "0");
        testClock_.set((int32_t)model.now, model.fraction);
        HUVA_WriterHistory_Handle handle = nullptr;
        const int32_t created =
            plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &guid_,
                                           attributes_.seq(), &testClock_.parent, nullptr, area_);
        history_ = static_cast<WriterHistoryOdbc *>(handle);
        if (created != 0 || history_ == nullptr) {
            history_ = nullptr;
            return "create gave " + std::to_string(created);
        }
        int32_t reclaimed = 0;
        if (model.config.durableSubscription) {
            const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
            if (plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1) != 0) {
                return "set durable subscriptions failed";
            }
        }
        for (int reader = 0; reader < 2; ++reader) {
            const char *subscription = model.config.durableSubscription && reader == 0 ? "audit" : nullptr;
            if (plugin_->parent.assert_remote_reader(&plugin_->parent, &reclaimed, history_, nullptr, &readers_[reader],
                                                     subscription, model.config.ackKind != 0, 0, 1) != 0) {
                return "assert remote reader failed";
            }
        }
        return "";
    }
    int32_t add(int32_t kind, int key, const QELNtpTime &now)
    {
        HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        const int32_t result = plugin_->parent.add_sample(
            &plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history_, kind, &handle, &now, 0, &marker,
            nullptr, nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    }
    /*
     * Runs the operation against the history; "" or what went wrong. Without commit the transaction stays open, as
     * the writer leaves it in checkpoint mode.
     */
    std::string run(const OdbcKillModelOp &op, const OdbcKillModel &after, bool commit = true)
    {
        const QELNtpTime now = {(int32_t)after.now, after.fraction};
        testClock_.set(now);
        int32_t reclaimed = 0;
        int32_t result = 0;
        std::string problem;
        switch (op.kind) {
        case OdbcKillModelOpKind::write:
        case OdbcKillModelOpKind::dispose:
        case OdbcKillModelOpKind::unregister: {
            const int32_t kind = op.kind == OdbcKillModelOpKind::write     ? HUVA_WRITER_HISTORY_KIND_WRITE
                                 : op.kind == OdbcKillModelOpKind::dispose ? HUVA_WRITER_HISTORY_KIND_DISPOSE
                                                                           : HUVA_WRITER_HISTORY_KIND_UNREGISTER;
            result = add(kind, op.key, now);
            if (result != op.expected) {
                problem = "the add gave " + std::to_string(result) + "\n" + OdbcKillModel_text(after);
            }
            break;
        }
        case OdbcKillModelOpKind::registerInstance: {
            HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(op.key);
            result = plugin_->parent.register_instance(&plugin_->parent, history_, &handle, nullptr, &now, &now);
            if (result != op.expected) {
                problem = "the registration gave " + std::to_string(result) + "\n" + OdbcKillModel_text(after);
            }
            break;
        }
        case OdbcKillModelOpKind::ack: {
            if (after.config.durableSubscription && op.reader == 0) {
                const REDASequenceNumber sn = {0, op.first};
                result = plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr,
                                                                         history_, 0, &readers_[0], 1, &sn, &now);
            }
            const REDASequenceNumber all = {0, after.sentAck};
            if (result == 0) {
                result = plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr,
                                                                         history_, 0, nullptr, 0, &all, &now);
            }
            break;
        }
        case OdbcKillModelOpKind::appAck: {
            std::vector<MIGRtpsAppAckInterval> intervals;
            for (uint32_t sn : after.appAcked[op.reader]) {
                if (!intervals.empty() && intervals.back().lastSn.low + 1 == sn) {
                    intervals.back().lastSn.low = sn;
                    continue;
                }
                MIGRtpsAppAckInterval interval;
                memset(&interval, 0, sizeof(interval));
                interval.firstSn = {0, sn};
                interval.lastSn = {0, sn};
                intervals.push_back(interval);
            }
            REDAInlineList list;
            REDAInlineList_init(&list);
            for (MIGRtpsAppAckInterval &interval : intervals) {
                REDAInlineList_addNodeToBackEA(&list, &interval.node);
            }
            MIGRtpsAppAckPerVirtualWriter ack;
            memset(&ack, 0, sizeof(ack));
            MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &guid_, &list, nullptr, 1);
            result = plugin_->parent.assert_app_ack(&plugin_->parent, &reclaimed, history_, &ack, nullptr,
                                                    &readers_[op.reader], 0, &now, nullptr);
            break;
        }
        case OdbcKillModelOpKind::tick:
            result = plugin_->parent.prune_expired_samples(&plugin_->parent, &reclaimed, history_, &now, 0);
            break;
        case OdbcKillModelOpKind::evict:
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
            break;
        }
        if (problem.empty() && result != 0 && op.kind != OdbcKillModelOpKind::write &&
            op.kind != OdbcKillModelOpKind::dispose && op.kind != OdbcKillModelOpKind::unregister &&
            op.kind != OdbcKillModelOpKind::registerInstance) {
            problem = "it gave " + std::to_string(result);
        }
        if (commit) {
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        }
        return problem;
    }
    /* The history made again over its tables, as after a restart; "" when it holds what the model holds. */
    std::string restart(OdbcKillModel &model)
    {
        destroy();
        model.restored();
        const std::string problem = open(model, true);
        return problem.empty() ? compare(model) : problem;
    }
    /* The model takes the operation, then the history does; "" when they still agree, else what went wrong. */
    std::string step(OdbcKillModelOp &op, OdbcKillModel &model)
    {
        OdbcKillModel_apply(model, op);
        std::string problem = run(op, model);
        return problem.empty() ? compare(model) : problem;
    }
    /* How the history differs from the model; "" when it holds what the model holds. */
    std::string compare(const OdbcKillModel &model)
    {
        std::ostringstream out;
        if (history_->error) {
            return "the history is in its error state";
        }
        if (history_->nextSn.low != model.nextSn) {
            out << "next number " << history_->nextSn.low << ", model " << model.nextSn << "; ";
        }
        const QELNtpTime now = {(int32_t)model.now, 0};
        int32_t nonReclaimable = -1;
        const int32_t writerSession = -1;
        if (plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &nonReclaimable, history_, 1,
                                                              &writerSession) != 0) {
            out << "no non-reclaimable count; ";
        } else if (nonReclaimable != model.nonReclaimable()) {
            out << "non-reclaimable " << nonReclaimable << ", model " << model.nonReclaimable() << "; ";
        }
        if (history_->sampleCount != (int32_t)model.samples.size()) {
            out << "sample count " << history_->sampleCount << ", model " << model.samples.size() << "; ";
        }
        int32_t registered = 0;
        int32_t leftRows = 0;
        for (int key = model.firstKey(); key <= model.lastKey(); ++key) {
            HUVA_WriterHistory_Instance *found = nullptr;
            HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
            const int32_t result = plugin_->parent.find_instance(&plugin_->parent, &found, history_, &handle, 1);
            const std::string real = result != 0 || found == nullptr
                                         ? "none"
                                         : std::string(found->registered ? "registered" : "unregistered") +
                                               (found->disposed ? " disposed" : "");
            const auto expected = model.instances.find(key);
            const std::string wanted = expected == model.instances.end()
                                           ? "none"
                                           : std::string(expected->second.registered ? "registered" : "unregistered") +
                                                 (expected->second.disposed ? " disposed" : "");
            registered += expected != model.instances.end() && expected->second.registered ? 1 : 0;
            if (real == "unregistered" && wanted == "none" && leftRowsAllowed_ && history_->inMemoryState == 0) {
                ++leftRows;
            } else if (real != wanted) {
                out << "instance " << key << " " << real << ", model " << wanted << "; ";
            }
        }
        if (history_->instanceCount != (int32_t)model.instances.size() + leftRows ||
            history_->registeredInstanceCount != registered) {
            out << "instances " << history_->instanceCount << " (" << history_->registeredInstanceCount
                << " registered), model " << model.instances.size() << " (" << registered << "); ";
        }
        /* A reader joining now is given every stored sample once, in order, each of its instance and kind. */
        std::ostringstream given;
        std::ostringstream expected;
        for (const auto &entry : model.samples) {
            expected << entry.first << ":" << entry.second.key << "/" << entry.second.kind << " ";
        }
        REDASequenceNumber sn = {};
        REDASequenceNumber ignored = {};
        if (plugin_->parent.get_first_available_sn(&plugin_->parent, &sn, &ignored, history_, 1, nullptr) != 0) {
            out << "no first available number; ";
        } else {
            /*
             * Kept in memory, the first available number is exact. Kept in the table, it moves on by one as its
             * sample goes and finds a gap behind it only when counted again: it may lag, never lead.
             */
            const uint32_t first = model.samples.empty() ? model.nextSn : model.samples.begin()->first;
            const bool inMemory = history_->inMemoryState != 0;
            if (sn.high != 0 || sn.low == 0 || (inMemory ? sn.low != first : sn.low > first)) {
                out << "first available number " << sn.low << ", model " << first << "; ";
            }
        }
        for (int guard = 0; REDASequenceNumber_compare(&sn, &history_->nextSn) < 0 && guard < 200; ++guard) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            const int32_t result = plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                               &requested, history_, 0, nullptr, nullptr, &now);
            if (result == 0 && sample != nullptr) {
                given << sample->sn.low << ":"
                      << (sample->instance != nullptr ? (int)sample->instance->handle.keyHash[0] : -1) << "/"
                      << sample->kind << " ";
                int32_t removed = 0;
                plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now);
            } else if (result != HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION) {
                out << "find " << sn.low << " gave " << result << "; ";
                break;
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
        if (given.str() != expected.str()) {
            out << "a late joiner is given [" << given.str() << "], model [" << expected.str() << "]; ";
        }
        if (history_->error) {
            out << "the history went into its error state; ";
        }
        if (!out.str().empty()) {
            out << "\n" << OdbcKillModel_text(model);
        }
        return out.str();
    }
    /* The numbers of the samples the history holds, as a reader joining now finds them. */
    std::set<uint32_t> heldNumbers()
    {
        std::set<uint32_t> held;
        const QELNtpTime now = {0, 0};
        REDASequenceNumber sn = {0, 1};
        for (int guard = 0; REDASequenceNumber_compare(&sn, &history_->nextSn) < 0 && guard < 400; ++guard) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            if (plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested, history_,
                                            0, nullptr, nullptr, &now) == 0 &&
                sample != nullptr) {
                held.insert(sample->sn.low);
                int32_t removed = 0;
                plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now);
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
        return held;
    }
    void destroy()
    {
        if (history_ != nullptr) {
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
            history_ = nullptr;
        }
    }

    /*
     * The writer process: makes the history and, for every byte the test sends, runs the next step and checks it,
     * answering with the step's number, or with ~0 and the mismatch, until it is killed.
     */
    [[noreturn]] void writerProcess(OdbcKillModel model, std::mt19937 random, int commands, int reports,
                                    std::vector<std::string> history)
    {
        const auto fail = [&](const std::string &text) {
            const uint32_t marker = ~0u;
            const uint32_t length = (uint32_t)text.size();
            (void)!write(reports, &marker, sizeof(marker));
            (void)!write(reports, &length, sizeof(length));
            (void)!write(reports, text.data(), text.size());
            _exit(1);
        };
        std::string problem = open(model, false);
        if (!problem.empty()) {
            fail(problem);
        }
        for (uint32_t step = 0;; ++step) {
            char go = 0;
            if (read(commands, &go, 1) != 1) {
                _exit(2);
            }
            const char started = 1;
            if (write(reports, &started, 1) != 1) {
                _exit(3);
            }
            const OdbcKillModelOp op = OdbcKillModel_step(model, random);
            history.push_back(OdbcKillModelOp_text(op));
            problem = run(op, model);
            if (problem.empty()) {
                problem = compare(model);
            }
            if (!problem.empty()) {
                fail("step " + std::to_string(step) + " (" + history.back() + "): " + problem);
            }
            if (write(reports, &step, sizeof(step)) != (ssize_t)sizeof(step)) {
                _exit(3);
            }
        }
    }

    /*
     * The writer process was killed in the middle of the step the generator gives next, with no history open here:
     * a history made again over its tables shows whether that step happened, wholly, not at all or (its removals
     * only) in part, and the model and the generator follow. "" or what no outcome explains.
     */
    std::string restoreAfterKill(OdbcKillModel &model, std::mt19937 &random, std::vector<std::string> &history)
    {
        const OdbcKillModelConfig &config = model.config;
        OdbcKillModel before = model;
        const std::mt19937 randomBefore = random;
        const OdbcKillModelOp inFlightOp = OdbcKillModel_step(model, random);
        const std::string inFlight = OdbcKillModelOp_text(inFlightOp);
        OdbcKillModel after = model;
        before.restored();
        after.restored();
        const std::string opened = open(model, true);
        if (!opened.empty()) {
            return "the restore failed: " + opened;
        }
        if (inFlightOp.kind == OdbcKillModelOpKind::tick) {
            /* Expired samples may go at any time: the restarted writer's next expiry finishes what was begun. */
            const QELNtpTime now = {(int32_t)after.now, after.fraction};
            int32_t pruned = 0;
            if (plugin_->parent.prune_expired_samples(&plugin_->parent, &pruned, history_, &now, 0) != 0) {
                return "the expiry after the restore failed";
            }
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            const std::string done = compare(after);
            if (!done.empty()) {
                return "killed in " + inFlight + ": " + done;
            }
            model = after;
            history.push_back("(killed in flight: " + inFlight + "; restored, expiry run again)");
            return "";
        }
        /*
         * A step that removes samples may commit some removals before it is killed (an add making room,
         * a volatile history letting acknowledged samples go): those it removes may be gone, nothing else.
         */
        const std::set<uint32_t> held = heldNumbers();
        OdbcKillModel partlyDone = before;
        for (auto it = partlyDone.samples.begin(); it != partlyDone.samples.end();) {
            const bool removedByStep = after.samples.count(it->first) == 0;
            it = removedByStep && held.count(it->first) == 0 ? partlyDone.samples.erase(it) : std::next(it);
        }
        partlyDone.dropGoneInstances();
        const std::string notDone = compare(before);
        /* Keep last replaces within the add's own transaction: the replaced sample is never gone alone. */
        const bool replacing = config.historyKind == 0 && (inFlightOp.kind == OdbcKillModelOpKind::write ||
                                                           inFlightOp.kind == OdbcKillModelOpKind::dispose ||
                                                           inFlightOp.kind == OdbcKillModelOpKind::unregister);
        /*
         * A write's new instance has its row stored and committed before the sample is, and instances without
         * samples given up for its room leave one by one: killed in between, some of those are gone and the new one
         * may be registered without samples, as a failed write leaves them too. Not when an instance with samples
         * makes way: that happens in the add's own transaction.
         */
        OdbcKillModel registeredOnly = before;
        bool emptyTied = false;
        const std::vector<int> empty = before.emptyToDrop(&emptyTied);
        const bool newInstance =
            inFlightOp.kind == OdbcKillModelOpKind::write && before.instances.count(inFlightOp.key) == 0 &&
            (config.maxInstances == -1 || (int32_t)before.instances.size() < config.maxInstances || !empty.empty());
        if (newInstance) {
            const auto present = [&](int key) {
                HUVA_WriterHistory_Instance *found = nullptr;
                HUVA_WriterHistory_InstanceHandle handle = OdbcOneHistoryTest::key(key);
                return plugin_->parent.find_instance(&plugin_->parent, &found, history_, &handle, 1) == 0 &&
                       found != nullptr;
            };
            for (int key : empty) {
                if (!present(key)) {
                    registeredOnly.instances.erase(key);
                }
            }
            if (present(inFlightOp.key)) {
                registeredOnly.instances[inFlightOp.key] = {true, false, 0, 0, 1};
            }
        }
        if (!notDone.empty() && newInstance && compare(registeredOnly).empty()) {
            model = registeredOnly;
            random = randomBefore;
            history.push_back("(killed in flight, room made or instance registered only: " + inFlight + "; restored)");
        } else if (!notDone.empty() && !replacing && compare(partlyDone).empty()) {
            model = partlyDone;
            random = randomBefore;
            history.push_back("(killed in flight, partly done: " + inFlight + "; restored)");
        } else if (notDone.empty()) {
            model = before;
            random = randomBefore;
            history.push_back("(killed in flight, not done: " + inFlight + "; restored)");
        } else {
            const std::string done = compare(after);
            if (!done.empty()) {
                return "killed in " + inFlight + ", not done: " + notDone + "\ndone: " + done;
            }
            model = after;
            history.push_back("(killed in flight, done: " + inFlight + "; restored)");
        }
        return "";
    }

    /*
     * One run of the given steps from the seed: the writer process is killed in the middle of a random step, a history
     * made again over its tables must hold what the model holds, and the run goes on with it.
     */
    void runAcrossAKill(const OdbcKillModelConfig &config, uint32_t seed, int steps)
    {
        SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
        configure(config);
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        std::mt19937 random(seed);
        std::vector<std::string> history;
        std::mt19937 killRandom(seed * 7919u);
        const int killAt = 20 + (int)(killRandom() % 80);

        int commands[2];
        int reports[2];
        ASSERT_EQ(0, pipe(commands));
        ASSERT_EQ(0, pipe(reports));
        const pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            close(commands[1]);
            close(reports[0]);
            writerProcess(model, random, commands[0], reports[1], history);
        }
        close(commands[0]);
        close(reports[1]);
        /* In step with the writer up to the kill: the model follows each step it reports done. */
        std::string childProblem;
        for (int step = 0; step <= killAt && childProblem.empty(); ++step) {
            const char go = 1;
            ASSERT_EQ(1, write(commands[1], &go, 1));
            char started = 0;
            uint32_t reported = 0;
            if (read(reports[0], &started, 1) != 1) {
                childProblem = "the writer stopped";
                break;
            }
            if (step == killAt) {
                /* Killed somewhere inside this step: a while after it began. */
                for (volatile uint32_t spin = (uint32_t)(killRandom() % 400000u); spin > 0; spin = spin - 1) {
                }
                break;
            }
            if (read(reports[0], &reported, sizeof(reported)) != (ssize_t)sizeof(reported)) {
                childProblem = "the writer stopped";
            } else if (reported == ~0u) {
                uint32_t length = 0;
                (void)!read(reports[0], &length, sizeof(length));
                childProblem.resize(length);
                size_t got = 0;
                while (got < length) {
                    const ssize_t n = read(reports[0], &childProblem[got], length - got);
                    if (n <= 0) {
                        break;
                    }
                    got += (size_t)n;
                }
            } else {
                history.push_back(OdbcKillModelOp_text(OdbcKillModel_step(model, random)));
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        close(commands[1]);
        close(reports[0]);
        ASSERT_EQ("", childProblem) << "seed " << seed << "\n" << OdbcKillModel_historyText(history);

        const std::string restored = restoreAfterKill(model, random, history);
        ASSERT_EQ("", restored) << "after the kill in step " << killAt << "\n" << OdbcKillModel_historyText(history);

        for (int step = killAt + 1; step < steps; ++step) {
            const OdbcKillModelOp op = OdbcKillModel_step(model, random);
            history.push_back(OdbcKillModelOp_text(op));
            std::string problem = run(op, model);
            if (problem.empty()) {
                problem = compare(model);
            }
            ASSERT_EQ("", problem) << "step " << step << " (" << history.back() << ")\n"
                                   << OdbcKillModel_historyText(history);
        }
        /* Every reader acknowledges everything: nothing waits any more. */
        for (int reader = 0; reader < 2; ++reader) {
            OdbcKillModelOp op = {OdbcKillModelOpKind::ack, 0, reader, model.nextSn, 0, 0};
            model.acknowledge(reader, model.nextSn);
            ASSERT_EQ("", run(op, model));
            if (config.ackKind != 0) {
                op = {OdbcKillModelOpKind::appAck, 0, reader, 1, model.nextSn - 1, 0};
                model.appAcknowledge(reader, 1, model.nextSn - 1);
                ASSERT_EQ("", run(op, model));
            }
        }
        ASSERT_EQ("", compare(model)) << OdbcKillModel_historyText(history);
        EXPECT_EQ(0, model.nonReclaimable());
        destroy();
    }

    /*
     * With the state in the table, an unregistered instance whose last sample made room for another while its
     * record was not cached keeps its row, without samples, until room is made for an instance: found again, and
     * restored, until then.
     */
    bool leftRowsAllowed_ = false;
    ManualClock testClock_{100};
    const MIGRtpsGuid readers_[2] = {{{0x0F, 0x0E, 0x0D}, 0x107}, {{0x0F, 0x0E, 0x0D}, 0x207}};
};

} // namespace

#endif
