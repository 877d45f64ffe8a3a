#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

namespace {

/* One row per plug-in condition the writer is told about in its own words. */
struct PluginResultRow {
    int32_t pluginResult;
    const char *text;
    uint32_t level;
    int32_t reason;
};

const PluginResultRow kPluginResults[] = {
    {HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL, "history full", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL},
    {HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION, "resource contention", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION},
    {HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES, "out of resources", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES},
    {HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND, "instance not found", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND},
    {HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER, "timestamp order", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER},
    {HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED, "lifespan expired", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_LIFESPAN_EXPIRED},
    {HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL, "batch full", QEL_LOG_LEVEL_LOCAL,
     PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL},
    {HUVA_WRITER_HISTORY_RETCODE_INSTANCE_HISTORY_FULL, "instance history full", QEL_LOG_LEVEL_WARNING,
     PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL},
    {HUVA_WRITER_HISTORY_RETCODE_SEND_WINDOW_FULL, "send window full", QEL_LOG_LEVEL_LOCAL,
     PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL},
};

} // namespace

int32_t PRESWriterHistoryDriver_logPluginResult(const PRESWriterHistoryDriver *self, int32_t pluginResult,
                                                const char *operationName, const char *method)
{
    const char *topic = PRESWriterHistoryDriver_getTopicName(self);
    for (const PluginResultRow &row : kPluginResults) {
        if (row.pluginResult == pluginResult) {
            if (row.level == QEL_LOG_LEVEL_WARNING) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_WH_LOG_PLUGIN_RESULT_ss, row.text, topic);
            } else {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, PRES_WH_LOG_PLUGIN_RESULT_ss, row.text, topic);
            }
            return row.reason;
        }
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_WH_LOG_PLUGIN_RESULT_ss, operationName, topic);
    return PRES_WRITER_HISTORY_DRIVER_REASON_ERROR;
}
