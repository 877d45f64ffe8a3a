#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsReaderI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The largest copy measured: far above what any announcement the reader takes can hold. */
const int32_t kKeptSampleMeasureLimit = 64 * 1024 * 1024;

bool psKeptWrite(const PRESTypePlugin *plugin, void *endpointData, const void *sample, char *buffer, int32_t capacity,
                 int32_t *written)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, capacity);
    stream.zeroPadding = 1;
    const QELBool ok = plugin->serialize(endpointData, sample, &stream, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE,
                                         QEL_TRUE, nullptr);
    *written = QELCdrStream_getCurrentPositionOffset(&stream);
    return ok != QEL_FALSE;
}

} // namespace

QELBool PRESPsReader_keepSample(PRESLocalEndpoint *reader, char **kept, int32_t *length, const void *sample,
                                REDAWorker *worker)
{
    *kept = nullptr;
    *length = 0;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return QEL_FALSE;
    }
    const PRESTypePlugin *plugin = area->head.typePlugin;
    bool ok = false;
    /* Measured by writing: the copy is exactly what the reader's own type writes of the sample. */
    for (int32_t capacity = 1024;
         !ok && plugin != nullptr && plugin->serialize != nullptr && capacity <= kKeptSampleMeasureLimit;
         capacity *= 2) {
        char *buffer = nullptr;
        if (QELOsapiHeap_allocateBufferNotAligned(&buffer, capacity) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "allocate kept sample");
            break;
        }
        int32_t written = 0;
        ok = psKeptWrite(plugin, area->head.typePluginEndpointData, sample, buffer, capacity, &written);
        if (ok) {
            *kept = buffer;
            *length = written;
        } else {
            QELOsapiHeap_freeBufferNotAligned(buffer);
        }
    }
    REDACursor_finish(cursor);
    return ok ? QEL_TRUE : QEL_FALSE;
}

void *PRESPsReader_takeKeptSample(PRESLocalEndpoint *reader, void **handle, const char *kept, int32_t length,
                                  REDAWorker *worker)
{
    *handle = nullptr;
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterEnabledI(reader, &cursor, worker);
    if (area == nullptr) {
        return nullptr;
    }
    const PRESTypePlugin *plugin = area->head.typePlugin;
    void *endpointData = area->head.typePluginEndpointData;
    void *sample = plugin != nullptr && plugin->get_sample != nullptr && plugin->deserialize != nullptr
                       ? plugin->get_sample(endpointData, handle)
                       : nullptr;
    if (sample != nullptr) {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)kept, length);
        QELBool drop = QEL_FALSE;
        if (!plugin->deserialize(endpointData, &sample, &drop, &stream, QEL_TRUE, QEL_TRUE, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "deserialize kept sample");
            plugin->return_sample(endpointData, sample, *handle);
            sample = nullptr;
            *handle = nullptr;
        }
    }
    REDACursor_finish(cursor);
    return sample;
}

void PRESPsReader_returnKeptSample(PRESLocalEndpoint *reader, void *sample, void *handle, REDAWorker *worker)
{
    REDACursor *cursor = nullptr;
    PRESPsReader *area = PRESPsReader_enterI(reader, &cursor, worker);
    if (area == nullptr) {
        return;
    }
    const PRESTypePlugin *plugin = area->head.typePlugin;
    if (plugin != nullptr && plugin->return_sample != nullptr) {
        plugin->return_sample(area->head.typePluginEndpointData, sample, handle);
    }
    REDACursor_finish(cursor);
}
