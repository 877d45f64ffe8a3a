#ifndef QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUEFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUEFIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/PsReaderQueue.h"

/* The least type plug-in: a 12-byte keyless struct, counting the samples it makes and takes back. */
struct PsQueueTestType {
    int created = 0;
    int destroyed = 0;
    int returned = 0;
    bool refuse = false;
};
inline PsQueueTestType g_psQueueTestType;

inline void *PsQueueTest_createSample(PRESTypePluginEndpointData)
{
    if (g_psQueueTestType.refuse) {
        return nullptr;
    }
    ++g_psQueueTestType.created;
    return new char[12]();
}

inline QELBool PsQueueTest_destroySample(PRESTypePluginEndpointData, void *sample)
{
    ++g_psQueueTestType.destroyed;
    delete[] static_cast<char *>(sample);
    return QEL_TRUE;
}

inline void PsQueueTest_returnSample(PRESTypePluginEndpointData, void *, void *)
{
    ++g_psQueueTestType.returned;
}

inline uint32_t PsQueueTest_maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 4 + 12;
}

class PsReaderQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_psQueueTestType = PsQueueTestType();
        memset(&plugin_, 0, sizeof(plugin_));
        plugin_.create_sample = PsQueueTest_createSample;
        plugin_.destroy_sample = PsQueueTest_destroySample;
        plugin_.return_sample = PsQueueTest_returnSample;
        plugin_.get_serialized_sample_max_size = PsQueueTest_maxSize;
        memset(&property_, 0, sizeof(property_));
        property_.sampleAllocation = {4, 100, 0};
        property_.maxSamplesPerRemoteWriter = -1;
        property_.remoteWriterAllocation = {2, 8, 0};
        property_.remoteVirtualWriterAllocation = {2, -1, -1};
        property_.infoAllocation = {4, -1, -1};
        property_.outstandingReadAllocation = {1, 4, 1};
        property_.maxSamplesPerRead = 10;
        property_.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
        property_.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
        property_.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        property_.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        property_.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        property_.checkpointFrequency = 1;
        property_.serviceAllocation.localReaderAllocation = {1, -1, -1};
        property_.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
        property_.serializedSampleBufferSize = -1;
        property_.dataRepresentationMask = 1;
        property_.topicName = const_cast<char *>("Square");
    }
    PRESPsReaderQueue *create(const PRESReaderQueueSecurityDecodeContext *decode = nullptr,
                              const PRESReaderQueueSampleInfoInitializer *initializer = nullptr,
                              PRESReaderQueueVirtualWriterList *list = nullptr)
    {
        return PRESPsReaderQueue_new(&property_, nullptr, nullptr, nullptr, &plugin_, nullptr, nullptr, nullptr,
                                     initializer, nullptr, list, decode, &reader_);
    }
    PRESTypePlugin plugin_;
    PRESPsReaderQueueProperty property_;
    int reader_ = 0;
};

#endif
