#ifndef QEL_TESTS_PRES_PARTICIPANT_TYPEPLUGINTESTSUPPORT_H
#define QEL_TESTS_PRES_PARTICIPANT_TYPEPLUGINTESTSUPPORT_H

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/common/TypePluginDefault.h"
#include "support/ModuleLogCapture.h"

using PRESLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

using TestProperties = std::vector<std::pair<std::string, std::string>>;

/* A property list over strings it owns. */
class TestPropertyList {
public:
    TestPropertyList(std::vector<std::pair<std::string, std::string>> properties = {}) : strings_(std::move(properties))
    {
        for (const auto &property : strings_) {
            entries_.push_back({property.first.c_str(), property.second.c_str(), QEL_FALSE});
        }
        list_.count = (int32_t)entries_.size();
        list_.entries = entries_.empty() ? nullptr : entries_.data();
    }
    TestPropertyList(const TestPropertyList &) = delete;
    TestPropertyList &operator=(const TestPropertyList &) = delete;
    const PRESTypePluginPropertyList *get() const { return &list_; }

private:
    std::vector<std::pair<std::string, std::string>> strings_;
    std::vector<PRESTypePluginProperty> entries_;
    PRESTypePluginPropertyList list_{};
};

/* Endpoint information of a reader or writer with the given properties and encapsulations. */
class TestEndpointInfo {
public:
    TestEndpointInfo(int32_t kind, std::vector<std::pair<std::string, std::string>> properties = {},
                     std::vector<QELCdrEncapsulationId> encapsulations = {})
        : properties_(std::move(properties))
    {
        memset(&info_, 0, sizeof(info_));
        info_.endpointKind = kind;
        info_.guidLength = 16;
        info_.reservedOne = 1;
        info_.initialSampleCount = 2;
        info_.maxSampleCount = 4;
        info_.keyed = QEL_TRUE;
        info_.initialInstanceCount = 1;
        info_.maxInstanceCount = 3;
        info_.maxSamplesPerBatch = -1;
        info_.maxDataBytesPerBatch = -1;
        info_.initialBatchCount = 1;
        info_.maxBatchCount = -1;
        info_.property = *properties_.get();
        for (QELCdrEncapsulationId id : encapsulations) {
            PRESTypePluginEncapsulationInfo entry;
            memset(&entry, 0, sizeof(entry));
            entry.encapsulationId = id;
            encapsulations_.push_back(entry);
        }
        info_.encapsulationCount = (int32_t)encapsulations_.size();
        info_.encapsulations = encapsulations_.empty() ? nullptr : encapsulations_.data();
    }
    TestEndpointInfo(const TestEndpointInfo &) = delete;
    TestEndpointInfo &operator=(const TestEndpointInfo &) = delete;
    PRESTypePluginEndpointInfo *get() { return &info_; }

private:
    TestPropertyList properties_;
    std::vector<PRESTypePluginEncapsulationInfo> encapsulations_;
    PRESTypePluginEndpointInfo info_;
};

/* Samples are heap ints numbered in creation order; the counters tell what was made and destroyed. */
struct SampleCounters {
    int created = 0;
    int destroyed = 0;
    int keysCreated = 0;
    int keysDestroyed = 0;
};

inline SampleCounters &sampleCounters()
{
    static SampleCounters counters;
    return counters;
}

inline void *testCreateSample()
{
    return new int(++sampleCounters().created);
}

inline void testDestroySample(void *sample)
{
    ++sampleCounters().destroyed;
    delete (int *)sample;
}

inline void *testCreateKey()
{
    return new int(1000 + ++sampleCounters().keysCreated);
}

inline void testDestroyKey(void *key)
{
    ++sampleCounters().keysDestroyed;
    delete (int *)key;
}

/* The parameterised pair: the parameter counts too, to show it is passed. */
inline QELBool testCreateSampleWithParams(void **sample, void *parameter)
{
    ++*(int *)parameter;
    *sample = testCreateSample();
    return QEL_TRUE;
}

inline void testDestroySampleWithParams(void **sample, void *parameter)
{
    --*(int *)parameter;
    testDestroySample(*sample);
    *sample = nullptr;
}

#endif
