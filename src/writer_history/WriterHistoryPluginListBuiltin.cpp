#include <string.h>

#include "writer_history/WriterHistoryDriverI.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* The in-memory store's table maker (0 with the table, 2 when it cannot be allocated). */
int32_t HUVA_WriterHistory_MemoryPlugin_create(HUVA_WriterHistory_Plugin **table);

namespace {

QELBool PluginListBuiltin_wantsOdbc(const PRESPropertyQosPolicy *properties)
{
    const char *chosen = PRESPropertyQosPolicy_getValue(properties, PRES_WRITER_HISTORY_PLUGIN_NAME_PROPERTY);
    if (chosen != nullptr && strcmp(chosen, PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME) == 0) {
        return QEL_TRUE;
    }
    return PRESPropertyQosPolicy_lookupByPrefix(properties, PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME, "dsn") != nullptr
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PluginListBuiltin_register(PRESPsWriterHistoryPluginList *self, int32_t *result,
                                   int32_t (*create)(HUVA_WriterHistory_Plugin **), const char *createName,
                                   const char *name, const PRESPropertyQosPolicy *properties, const void *settings)
{
    HUVA_WriterHistory_Plugin *plugin = nullptr;
    if (create(&plugin) != 0 || plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, createName);
        return QEL_FALSE;
    }
    if (!PRESPsWriterHistoryPluginList_registerPlugin(self, result, name, plugin, properties, settings)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "registerPlugin");
        if (plugin->destroy != nullptr) {
            plugin->destroy(plugin);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESPsWriterHistoryPluginList_registerBuiltinPlugins(PRESPsWriterHistoryPluginList *self, int32_t *result,
                                                             const PRESPropertyQosPolicy *properties,
                                                             const void *settings)
{
    if (result != nullptr) {
        *result = PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ERROR;
    }
    if (!PluginListBuiltin_register(self, result, HUVA_WriterHistory_MemoryPlugin_create,
                                    "builtin memory writer history plugin", PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME,
                                    properties, settings)) {
        return QEL_FALSE;
    }
    if (!PluginListBuiltin_wantsOdbc(properties)) {
        return QEL_TRUE;
    }
    return PluginListBuiltin_register(self, result, HUVA_WriterHistory_OdbcPlugin_create,
                                      "builtin odbc writer history plugin", PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME,
                                      properties, settings);
}
