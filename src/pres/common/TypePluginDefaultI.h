#ifndef QEL_PRES_PARTICIPANT_TYPEPLUGINDEFAULTI_H
#define QEL_PRES_PARTICIPANT_TYPEPLUGINDEFAULTI_H

#include <stdint.h>

#include "osapi/Types.h"
#include "pres/common/TypePluginDefault.h"

#define PRES_TYPEPLUGIN_WRITER_HISTORY_PLUGIN_NAME_PROPERTY "dds.data_writer.history.plugin_name"
#define PRES_TYPEPLUGIN_DATABASE_HISTORY_PLUGIN_NAME "dds.data_writer.history.odbc_plugin.builtin"
#define PRES_TYPEPLUGIN_SAMPLE_CACHE_INIT_SIZE_PROPERTY \
    "dds.data_writer.history.odbc_plugin.builtin.sample_cache_init_size"
#define PRES_TYPEPLUGIN_SAMPLE_CACHE_INIT_SIZE_DEFAULT 32

/* A base-10 integer with leading blanks and trailing characters allowed, clamped to 32 bits; false without digits. */
QELBool PRESTypePlugin_parseDecimal(const char *text, int32_t *value);
/* The sample cache initial size a property list gives (negative becomes 0), or fallback when it gives none. */
int32_t PRESTypePlugin_getSampleCacheInitialSize(const PRESTypePluginPropertyList *property, int32_t fallback);
/* Index of the id in the pool's encapsulation list, or -1. */
int32_t PRESTypePluginPool_findEncapsulation(const PRESTypePluginPool *pool, QELCdrEncapsulationId encapsulationId);
/* A serialized size through the participant's transform when the endpoint asks for it, capped. */
uint32_t PRESTypePlugin_transformSerializedSize(const PRESTypePluginDefaultParticipantData *participantData,
                                                const PRESTypePluginEndpointInfo *endpointInfo, uint32_t size);
/* Frees the writer pools and the per-encapsulation arrays. */
void PRESTypePluginPool_deleteWriterPools(PRESTypePluginPool *pool);

#endif
