/*
 * What a peer puts in a DATA or DATA_BATCH for a keyless reader: any bytes.
 * The first octet chooses the path (the inline QoS alone, a whole DATA, a
 * whole DATA_BATCH of up to eight samples) and the byte order; the second
 * splits the rest into the inline QoS or sample information and the
 * payload, each in an exact-size buffer the sanitizers watch. A queue per
 * input, deleted after it, shows that whatever was stored goes back.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/readerqueue/PsReaderQueue.h"

namespace {

void *PsReaderQueueStoreFuzzer_createSample(PRESTypePluginEndpointData)
{
    return new uint32_t[3]();
}

QELBool PsReaderQueueStoreFuzzer_destroySample(PRESTypePluginEndpointData, void *sample)
{
    delete[] static_cast<uint32_t *>(sample);
    return QEL_TRUE;
}

/* The plug-in's samples live in its own store, as a real plug-in's pool outlives the queue's deletion. */
uint32_t g_psReaderQueueStoreSamples[64][3];
int g_psReaderQueueStoreNext = 0;

void *PsReaderQueueStoreFuzzer_getSample(PRESTypePluginEndpointData, void **handle)
{
    *handle = nullptr;
    return g_psReaderQueueStoreNext < 64 ? g_psReaderQueueStoreSamples[g_psReaderQueueStoreNext++] : nullptr;
}

void PsReaderQueueStoreFuzzer_returnSample(PRESTypePluginEndpointData, void *, void *) {}

uint32_t PsReaderQueueStoreFuzzer_maxSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return 4 + 12;
}

/* The 12-byte keyless struct: three 32-bit words after the encapsulation header. */
QELBool PsReaderQueueStoreFuzzer_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                             QELBool deserializeEncapsulation, QELBool deserializeSample, void *)
{
    if (deserializeEncapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    uint32_t *words = static_cast<uint32_t *>(*sample);
    for (int i = 0; i < 3; ++i) {
        if (!QELCdrStream_deserializeUnsignedLong(stream, &words[i])) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

PRESPsReaderQueue *PsReaderQueueStoreFuzzer_queue(PRESTypePlugin *plugin, QELBool reliable, QELBool availability)
{
    PRESPsReaderQueueProperty property;
    memset(&property, 0, sizeof(property));
    property.sampleAllocation = {4, 64, 1};
    property.maxSamplesPerRemoteWriter = 16;
    property.remoteWriterAllocation = {1, 2, 1};
    property.remoteVirtualWriterAllocation = {2, 8, 1};
    property.infoAllocation = {4, 16, 1};
    property.outstandingReadAllocation = {1, 2, 1};
    property.maxSamplesPerRead = 8;
    property.reliability.kind = reliable ? 2 : 1;
    property.presentation.accessScope = 1;
    property.deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
    property.autopurgeNoWriterSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    property.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    property.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
    property.history.kind = 1;
    property.checkpointFrequency = 1;
    property.serviceAllocation.localReaderAllocation = {1, 2, 1};
    property.serviceAllocation.remoteWriterAllocation = {1, 2, 1};
    property.serializedSampleBufferSize = -1;
    property.dataRepresentationMask = 3;
    property.readerGuid.prefix.hostId = 0x77;
    /* Committed entries wait in virtual samples, by the virtual writers their inline QoS names. */
    property.virtualWriterMode = availability ? 2 : 0;
    property.maxRemoteWritersPerSample = 2;
    static int reader = 0;
    return PRESPsReaderQueue_new(&property, nullptr, nullptr, nullptr, plugin, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    static PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.create_sample = PsReaderQueueStoreFuzzer_createSample;
    plugin.destroy_sample = PsReaderQueueStoreFuzzer_destroySample;
    plugin.get_sample = PsReaderQueueStoreFuzzer_getSample;
    plugin.return_sample = PsReaderQueueStoreFuzzer_returnSample;
    plugin.get_serialized_sample_max_size = PsReaderQueueStoreFuzzer_maxSize;
    plugin.deserialize = PsReaderQueueStoreFuzzer_deserialize;
    if (size < 2) {
        return 0;
    }
    g_psReaderQueueStoreNext = 0;
    const uint8_t mode = data[0];
    const size_t split = data[1] % (size - 1);
    /* Exact-size copies: anything read past either is caught. */
    std::vector<unsigned char> first(data + 2, data + 2 + split);
    std::vector<unsigned char> second(data + 2 + split, data + size);
    const QELBool reliable = (mode & 0x20) != 0 ? QEL_TRUE : QEL_FALSE;
    PRESPsReaderQueue *queue =
        PsReaderQueueStoreFuzzer_queue(&plugin, reliable, reliable && (data[1] & 0x80) != 0 ? QEL_TRUE : QEL_FALSE);
    if (queue == nullptr) {
        __builtin_trap();
    }
    PRESPsReaderQueueRemoteWriterSettings settings;
    memset(&settings, 0, sizeof(settings));
    settings.remoteWriterGuid.prefix.hostId = 1;
    settings.remoteWriterGuid.objectId = 0x102;
    settings.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESPsReaderQueueRemoteWriterQueue *writer =
        PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &settings, QEL_FALSE);
    if (writer == nullptr) {
        __builtin_trap();
    }
    COMMENDReceivedSample received;
    memset(&received, 0, sizeof(received));
    received.writerGuid = settings.remoteWriterGuid;
    received.vendorId = (mode & 0x40) != 0 ? 0x0101 : 0x0110;
    received.sample.writerSn = {0, 10};
    received.sample.secondSn = {0, 20};
    received.sample.flags = static_cast<uint8_t>(((mode & 0x80) != 0 ? 0x1 : 0) | 0x4);
    received.sample.sourceTimestamp = {50, 0};
    received.sample.flagWord = MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP;
    char *firstBytes = first.empty() ? nullptr : reinterpret_cast<char *>(first.data());
    char *secondBytes = second.empty() ? nullptr : reinterpret_cast<char *>(second.data());
    switch (mode & 3) {
    case 0: {
        received.sample.flags |= 0x2;
        received.sample.inlineQos = {static_cast<int32_t>(first.size()), firstBytes};
        int32_t reason = 0;
        PRESPsReaderQueueEntry *entry =
            PRESPsReaderQueue_getQueueEntry(queue, &reason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
        if (entry != nullptr) {
            (void)PRESPsReaderQueue_storeInlineQos(&received, nullptr, entry, queue, writer);
            PRESPsReaderQueue_returnQueueEntry(queue, entry);
        }
        break;
    }
    default: {
        if ((mode & 3) == 1) {
            received.sample.batchSampleCount = ((mode >> 2) & 7) + 1;
            received.sample.sampleInfo = {static_cast<int32_t>(first.size()), firstBytes};
        } else {
            received.sample.flags |= 0x2;
            received.sample.inlineQos = {static_cast<int32_t>(first.size()), firstBytes};
        }
        received.sample.data = {static_cast<int32_t>(second.size()), secondBytes};
        QELBool available = QEL_FALSE;
        int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
        uint32_t qosMask = 0, readStateMask = 0;
        const REDASequenceNumber zero = {0, 0};
        const QELNtpTime now = {1, 0};
        (void)PRESPsReaderQueue_newData(queue, &available, &lost, &lostReason, &rejected, &rejectedReason, &qosMask,
                                        writer, &zero, &zero, QEL_TRUE, &received, nullptr, nullptr, 0,
                                        (mode & 0x10) != 0 ? 0 : -1, &now, &now, &readStateMask, nullptr, nullptr);
        if (reliable) {
            const REDASequenceNumber all = {0, 1000};
            (void)PRESPsReaderQueue_commitData(queue, nullptr, writer, &all, -1, &now, &now, &readStateMask, nullptr);
        }
        break;
    }
    }
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
    PRESPsReaderQueue_delete(queue);
    return 0;
}
