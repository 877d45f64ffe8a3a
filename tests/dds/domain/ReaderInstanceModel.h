#ifndef QEL_TESTS_DDS_DOMAIN_READERINSTANCEMODEL_H
#define QEL_TESTS_DDS_DOMAIN_READERINSTANCEMODEL_H

/*
 * A model of what a DDS reader holds and hands out, instance by instance, and the check of one read or take against
 * it: fed with what the writers did (data, disposals, unregistrations, departures) and with what each read returned.
 *
 * What the model keeps, and why it may surprise: the change without data that reported an instance's death goes
 * when the instance comes back to life, read or not; only samples with data count against the depth; a read makes
 * its instance NOT_NEW only when it returned a sample of the current generation; an instance that is not alive,
 * has no writers and holds no sample is forgotten (a later sample starts it at generation 0), but not while samples
 * of it are still on loan (taken, or read and since dropped from it by the depth or its rebirth); a reader that purges disposed instances at once forgets a disposed one as soon as
 * it holds no sample, whatever writers it still has.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dds/domain/SampleInfo.h"

/* The sample, view and instance states as SampleInfo gives them. */
enum : DDS_Long { kModelRead = 1, kModelNotRead = 2 };
enum : DDS_Long { kModelNew = 1, kModelNotNew = 2 };
enum : DDS_Long { kModelAlive = 1, kModelDisposed = 2, kModelNoWriters = 4 };

/* What the model expects of one sample or state change a reader holds. */
struct ModelSample {
    bool valid;
    int32_t value;
    int writer;
    DDS_Long sampleState;
    DDS_Long disposedGeneration;
    DDS_Long noWritersGeneration;
    bool stamped;
    DDS_Time_t stamp;
};

struct ModelInstance {
    DDS_Long instanceState = kModelAlive;
    DDS_Long viewState = kModelNew;
    DDS_Long disposedGeneration = 0;
    DDS_Long noWritersGeneration = 0;
    std::set<int> writers;
    std::deque<ModelSample> samples;
};

/* One reader's instances by key, as the application must see them. */
struct ReaderModel {
    int depth = 0; /* 0 keeps all */
    std::map<int32_t, ModelInstance> instances;
    /* A reader that purges disposed instances at once forgets a disposed one left empty, writers or not. */
    bool forgetDisposed = false;
    /* The one instance of an unkeyed topic is never forgotten: it keeps its generation counts for good. */
    bool keyless = false;
    /* Samples on loans still outstanding, read or taken, by key: they keep their instance until the loan returns. */
    std::map<int32_t, int> onLoan;

    /* Only samples with data count against the depth: the change without data stays until taken or revived. */
    void keepDepth(ModelInstance *instance)
    {
        auto countValid = [&] {
            return std::count_if(instance->samples.begin(), instance->samples.end(),
                                 [](const ModelSample &s) { return s.valid; });
        };
        while (depth > 0 && countValid() > depth) {
            auto oldest = std::find_if(instance->samples.begin(), instance->samples.end(),
                                       [](const ModelSample &s) { return s.valid; });
            instance->samples.erase(oldest);
        }
    }
    /* A revived instance forgets the change that reported its death, read or not. */
    static void dropChange(ModelInstance *instance)
    {
        instance->samples.erase(std::remove_if(instance->samples.begin(), instance->samples.end(),
                                               [](const ModelSample &s) { return !s.valid; }),
                                instance->samples.end());
    }
    /* An instance without samples and without writers is forgotten: a later sample starts it afresh. */
    void forgetIfDone(int32_t key)
    {
        auto found = instances.find(key);
        if (!keyless && found != instances.end() && found->second.instanceState != kModelAlive &&
            found->second.samples.empty() &&
            (found->second.writers.empty() || (forgetDisposed && found->second.instanceState == kModelDisposed)) &&
            onLoan[key] == 0)
            instances.erase(found);
    }
    void onData(int writer, int32_t key, int32_t value, bool stamped, const DDS_Time_t &stamp)
    {
        auto found = instances.find(key);
        if (found == instances.end())
            found = instances.emplace(key, ModelInstance()).first;
        ModelInstance &instance = found->second;
        if (instance.instanceState == kModelDisposed) {
            ++instance.disposedGeneration;
            instance.viewState = kModelNew;
            dropChange(&instance);
        } else if (instance.instanceState == kModelNoWriters) {
            ++instance.noWritersGeneration;
            instance.viewState = kModelNew;
            dropChange(&instance);
        }
        instance.instanceState = kModelAlive;
        instance.writers.insert(writer);
        instance.samples.push_back({true, value, writer, kModelNotRead, instance.disposedGeneration,
                                    instance.noWritersGeneration, stamped, stamp});
        keepDepth(&instance);
    }
    void addChange(ModelInstance *instance, int writer, bool stamped, const DDS_Time_t &stamp)
    {
        instance->samples.push_back({false, 0, writer, kModelNotRead, instance->disposedGeneration,
                                     instance->noWritersGeneration, stamped, stamp});
        keepDepth(instance);
    }
    void onDispose(int writer, int32_t key, bool stamped, const DDS_Time_t &stamp)
    {
        auto found = instances.find(key);
        if (found == instances.end())
            return;
        ModelInstance &instance = found->second;
        instance.writers.insert(writer);
        if (instance.instanceState == kModelAlive) {
            instance.instanceState = kModelDisposed;
            addChange(&instance, writer, stamped, stamp);
        }
    }
    /*
     * A writer queue the application deletes leaves its instances without changing their state (only a lost match
     * moves them to NOT_ALIVE_NO_WRITERS); an instance it leaves dead, empty and without writers is forgotten.
     */
    void onWriterGone(int writer)
    {
        std::vector<int32_t> keys;
        for (auto &each : instances) {
            each.second.writers.erase(writer);
            keys.push_back(each.first);
        }
        for (int32_t key : keys)
            forgetIfDone(key);
    }
    void onUnregister(int writer, int32_t key, bool stamped, const DDS_Time_t &stamp)
    {
        auto found = instances.find(key);
        if (found == instances.end())
            return;
        ModelInstance &instance = found->second;
        if (instance.writers.erase(writer) == 0)
            return;
        if (instance.writers.empty() && instance.instanceState == kModelAlive) {
            instance.instanceState = kModelNoWriters;
            addChange(&instance, writer, stamped, stamp);
        }
        forgetIfDone(key);
    }
};

inline bool ModelInMask(DDS_Long state, DDS_UnsignedLong mask)
{
    return ((DDS_UnsignedLong)state & mask) != 0;
}

inline std::string ModelText(const ModelSample &s)
{
    std::ostringstream text;
    text << (s.valid ? "data " + std::to_string(s.value) : std::string("change")) << " w" << s.writer << " ss"
         << s.sampleState << " dg" << s.disposedGeneration << " ng" << s.noWritersGeneration;
    return text.str();
}

/* One read or take as the application asked for it. */
struct ModelReadAsk {
    int operation; /* 0 all, 1 one instance, 2 the next instance */
    int32_t named; /* the instance of operation 1; for operation 2 the one to start after, 0 for the nil handle */
    bool take;
    bool lend;
    bool hold; /* lent and kept on loan past the read */
    DDS_Long maxSamples;
    DDS_UnsignedLong sampleStates;
    DDS_UnsignedLong viewStates;
    DDS_UnsignedLong instanceStates;
};

/* One sample a read gave back: its key (from its instance handle), its value when it has data, its information. */
struct ModelRead {
    bool valid;
    int32_t key;
    int32_t value;
    DDS_SampleInfo info;
};

inline std::string ModelText(const ModelRead &g)
{
    std::ostringstream text;
    text << "key " << g.key << " " << (g.valid ? "data " + std::to_string(g.value) : std::string("change")) << " ss"
         << g.info.sample_state << " vs" << g.info.view_state << " is" << g.info.instance_state << " dg"
         << g.info.disposed_generation_count << " ng" << g.info.no_writers_generation_count << " sr"
         << g.info.sample_rank << " gr" << g.info.generation_rank << " agr" << g.info.absolute_generation_rank;
    return text.str();
}

/* The instances a read may look at, in handle order (the model's keys are in that order), and those it selects. */
inline std::vector<int32_t> ReaderModel_candidates(const ReaderModel &model, const ModelReadAsk &ask)
{
    std::vector<int32_t> candidates;
    for (const auto &each : model.instances) {
        if (ask.operation == 1 && each.first != ask.named)
            continue;
        if (ask.operation == 2 && ask.named != 0 && each.first <= ask.named)
            continue;
        candidates.push_back(each.first);
    }
    return candidates;
}

/* The positions of the instance's samples that the read's masks select, oldest first. */
inline std::vector<size_t> ReaderModel_matching(const ReaderModel &model, int32_t key, const ModelReadAsk &ask)
{
    std::vector<size_t> positions;
    const ModelInstance &instance = model.instances.at(key);
    if (!ModelInMask(instance.viewState, ask.viewStates) || !ModelInMask(instance.instanceState, ask.instanceStates))
        return positions;
    for (size_t i = 0; i < instance.samples.size(); ++i) {
        if (ModelInMask(instance.samples[i].sampleState, ask.sampleStates))
            positions.push_back(i);
    }
    return positions;
}

/*
 * Checks what one read or take returned (result and samples) against the model, then applies it: what was read is
 * read, what was taken is gone. copies is the room of a copying read; each writer's publication handle is learnt
 * in publications and must stay its own; handleOf gives a key's instance handle. trail describes the run so far.
 */
inline void ReaderModel_checkRead(ReaderModel *modelOf, const ModelReadAsk &ask, size_t copies, DDS_ReturnCode_t result,
                                  const std::vector<ModelRead> &got, std::map<int, std::string> *publications,
                                  const std::function<DDS_InstanceHandle_t(int32_t)> &handleOf,
                                  const std::function<std::string()> &trail)
{
    ReaderModel &model = *modelOf;
    std::vector<int32_t> candidates = ReaderModel_candidates(model, ask);
    auto matching = [&](int32_t k) { return ReaderModel_matching(model, k, ask); };
    if (ask.operation == 2) {
        std::vector<int32_t> first;
        for (int32_t k : candidates) {
            if (!matching(k).empty()) {
                first.push_back(k);
                break;
            }
        }
        candidates = first;
    }
    size_t available = 0;
    for (int32_t k : candidates)
        available += matching(k).size();
    const size_t limit = ask.maxSamples == DDS_LENGTH_UNLIMITED ? copies : (size_t)ask.maxSamples;
    const size_t expected = std::min(available, ask.lend ? (ask.maxSamples == DDS_LENGTH_UNLIMITED ? available : limit)
                                                         : std::min(limit, copies));
    auto shown = [&] {
        std::string text = "model:\n";
        for (const auto &each : model.instances) {
            const auto lent = model.onLoan.find(each.first);
            text += "  key " + std::to_string(each.first) + " is" + std::to_string(each.second.instanceState) + " vs" +
                    std::to_string(each.second.viewState) + " on loan " +
                    std::to_string(lent != model.onLoan.end() ? lent->second : 0) + ", writers";
            for (int w : each.second.writers)
                text += " " + std::to_string(w);
            text += "\n";
            for (const ModelSample &sample : each.second.samples)
                text += "    " + ModelText(sample) + "\n";
        }
        text += "reader:\n";
        for (const ModelRead &g : got)
            text += "  " + ModelText(g) + "\n";
        return text;
    };
    if (expected == 0) {
        ASSERT_EQ(result, DDS_RETCODE_NO_DATA) << shown() << trail();
    } else {
        ASSERT_EQ(result, DDS_RETCODE_OK) << shown() << trail();
    }
    ASSERT_EQ(got.size(), expected) << shown() << trail();

    /* Each instance's samples come oldest first: a prefix of what matches, paired with the model's. */
    std::map<int32_t, std::vector<const ModelRead *>> byKey;
    for (const ModelRead &g : got) {
        const int32_t k = g.key;
        ASSERT_TRUE(std::find(candidates.begin(), candidates.end(), k) != candidates.end())
            << "instance " << k << " was not asked for\n"
            << shown() << trail();
        const DDS_InstanceHandle_t ofKey = handleOf(k);
        ASSERT_EQ(memcmp(&g.info.instance_handle, &ofKey, sizeof(DDS_InstanceHandle_t)), 0) << trail();
        byKey[k].push_back(&g);
    }
    for (auto &entry : byKey) {
        const int32_t k = entry.first;
        ModelInstance &instance = model.instances.at(k);
        const std::vector<size_t> positions = matching(k);
        const std::vector<const ModelRead *> &mine = entry.second;
        ASSERT_LE(mine.size(), positions.size()) << trail();
        const ModelSample &lastOfCollection = instance.samples[positions[mine.size() - 1]];
        for (size_t i = 0; i < mine.size(); ++i) {
            const ModelSample &want = instance.samples[positions[i]];
            const ModelRead &g = *mine[i];
            const std::string where = "key " + std::to_string(k) + " sample " + std::to_string(i) + ": model " +
                                      ModelText(want) + ", reader " + ModelText(g) + "\n";
            ASSERT_EQ(g.valid, want.valid) << where << shown() << trail();
            if (want.valid)
                ASSERT_EQ(g.value, want.value) << where << shown() << trail();
            ASSERT_EQ(g.info.sample_state, want.sampleState) << where << shown() << trail();
            ASSERT_EQ(g.info.view_state, instance.viewState) << where << shown() << trail();
            ASSERT_EQ(g.info.instance_state, instance.instanceState) << where << shown() << trail();
            ASSERT_EQ(g.info.disposed_generation_count, want.disposedGeneration) << where << shown() << trail();
            ASSERT_EQ(g.info.no_writers_generation_count, want.noWritersGeneration) << where << shown() << trail();
            ASSERT_EQ(g.info.sample_rank, (DDS_Long)(mine.size() - 1 - i)) << where << shown() << trail();
            ASSERT_EQ(g.info.generation_rank, lastOfCollection.disposedGeneration +
                                                  lastOfCollection.noWritersGeneration - want.disposedGeneration -
                                                  want.noWritersGeneration)
                << where << shown() << trail();
            ASSERT_EQ(g.info.absolute_generation_rank, instance.disposedGeneration + instance.noWritersGeneration -
                                                           want.disposedGeneration - want.noWritersGeneration)
                << where << shown() << trail();
            /* Each writer has one publication handle, and no other writer's. */
            const std::string publication =
                std::string(reinterpret_cast<const char *>(g.info.publication_handle.value), 16);
            auto known = publications->emplace(want.writer, publication).first;
            ASSERT_EQ(known->second, publication) << where << trail();
            for (const auto &other : *publications) {
                if (other.first != want.writer)
                    ASSERT_NE(other.second, publication) << where << trail();
            }
            if (want.stamped) {
                ASSERT_EQ(g.info.source_timestamp.sec, want.stamp.sec) << where << shown() << trail();
                ASSERT_EQ(g.info.source_timestamp.nanosec, want.stamp.nanosec) << where << shown() << trail();
            }
        }
        /* The instance is seen once a sample of its current generation was. */
        for (const ModelRead *g : mine) {
            if (g->info.absolute_generation_rank == 0)
                instance.viewState = kModelNotNew;
        }
        if (ask.hold)
            model.onLoan[k] += (int)mine.size();
        for (size_t i = mine.size(); i-- > 0;) {
            if (ask.take)
                instance.samples.erase(instance.samples.begin() + (long)positions[i]);
            else
                instance.samples[positions[i]].sampleState = kModelRead;
        }
        model.forgetIfDone(k);
    }
}

#endif
