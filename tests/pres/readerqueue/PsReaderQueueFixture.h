#ifndef QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUEFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_PSREADERQUEUEFIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <functional>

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

/* A reliable keyless queue of TOPIC access with ample allocations, named "Square". */
inline PRESPsReaderQueueProperty PsReaderQueueFixture_property()
{
    PRESPsReaderQueueProperty p;
    memset(&p, 0, sizeof(p));
    p.sampleAllocation = {4, 100, 0};
    p.maxSamplesPerRemoteWriter = -1;
    p.remoteWriterAllocation = {2, 8, 0};
    p.remoteVirtualWriterAllocation = {2, -1, -1};
    p.infoAllocation = {4, -1, -1};
    p.outstandingReadAllocation = {1, 4, 1};
    p.maxSamplesPerRead = 10;
    p.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    p.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    p.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.checkpointFrequency = 1;
    p.serviceAllocation.localReaderAllocation = {1, -1, -1};
    p.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
    p.serializedSampleBufferSize = -1;
    p.dataRepresentationMask = 1;
    p.topicName = const_cast<char *>("Square");
    return p;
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
        property_ = PsReaderQueueFixture_property();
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

/* A created queue with helpers to add remote writers and build the entries they deliver. */
class PsReaderQueueOpenTest : public PsReaderQueueTest {
protected:
    void TearDown() override
    {
        if (queue_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
        }
    }
    /* The queue of the fixture's property with one remote writer of that host id. */
    void openWithWriter(uint32_t hostId)
    {
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
        writer_ = addWriter(hostId);
        ASSERT_NE(writer_, nullptr);
    }
    PRESPsReaderQueueRemoteWriterQueue *addWriter(uint32_t hostId)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = hostId;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    /*
     * An entry of the writer with unread data samples, numbered from firstSn
     * on by snStep, counted in the queue's caches; each sample may be
     * adjusted further.
     */
    PRESPsReaderQueueEntry *newEntry(const PRESPsReaderQueueRemoteWriterQueue *writer, int samples, uint32_t firstSn,
                                     uint32_t snStep = 1,
                                     const std::function<void(PRESReaderQueueSample *, int)> &each = nullptr)
    {
        PRESPsReaderQueueEntry *entry =
            static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue_->entryPool, -1));
        memset(entry, 0, sizeof(*entry));
        entry->remoteWriterGuid = writer->remoteWriterGuid;
        entry->originalVirtualWriterGuid = writer->virtualWriterGuid;
        entry->isForThisReader = QEL_TRUE;
        for (int i = 0; i < samples; ++i) {
            PRESReaderQueueSample *sample =
                i == 0 ? &entry->embeddedSample
                       : static_cast<PRESReaderQueueSample *>(REDAFastBufferPool_getBuffer(queue_->samplePool, -1));
            memset(sample, 0, sizeof(*sample));
            sample->entry = entry;
            sample->hasData = QEL_TRUE;
            sample->writerSn = {0, firstSn + (uint32_t)i * snStep};
            sample->virtualSn = sample->writerSn;
            sample->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            if (each) {
                each(sample, i);
            }
            REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &sample->node);
        }
        queue_->cachedSampleCount += samples;
        queue_->remoteWriterSampleCount += samples;
        return entry;
    }
    /* Ends a loan: finishes its records, then gives its arrays back to the queue. */
    void endLoan(PRESReaderQueueSampleInfo **infos, int32_t count, void **&data, uint32_t *mask = nullptr,
                 PRESReaderQueueQueryConditionChanges *changes = nullptr)
    {
        PRESPsReaderQueue_finish(queue_, infos, count, mask, changes);
        void **info = reinterpret_cast<void **>(infos);
        PRESPsReaderQueue_returnSampleArray(queue_, &info, &data);
    }
    int polledEntries() const
    {
        int count = 0;
        for (PRESPsReaderQueueEntry *entry = queue_->entryListHead; entry != nullptr; entry = entry->queueNext) {
            ++count;
        }
        return count;
    }
    PRESPsReaderQueue *queue_ = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *writer_ = nullptr;
};

#endif
