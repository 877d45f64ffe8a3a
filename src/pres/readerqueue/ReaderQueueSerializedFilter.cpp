#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSerializedFilterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

QELBool PRESReaderQueue_serializeForFilter(const char *method, PRESTypePlugin *plugin, void *endpointData,
                                           int32_t dataRepresentationMask, const void *sample, QELCdrStream *stream)
{
    QELCdrStream_resetPosition(stream);
    const QELCdrEncapsulationId id = (dataRepresentationMask & 1) != 0 ? 1 : 7;
    QELBool serialized = plugin->serialize != nullptr &&
                         plugin->serialize(endpointData, sample, stream, QEL_TRUE, id, QEL_TRUE, nullptr);
    if (serialized) {
        QELCdrStream_resetPosition(stream);
        serialized = QELCdrStream_readEncapsulationHeader(stream);
    }
    if (!serialized) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_TEXT_s, "serialize failed");
    }
    return serialized;
}
