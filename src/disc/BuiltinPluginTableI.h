#ifndef QEL_DISC_BUILTINPLUGINTABLEI_H
#define QEL_DISC_BUILTINPLUGINTABLEI_H

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "disc/BuiltinParameter.h"
#include "pres/common/TypePlugin.h"
#include "pres/common/TypePluginDefault.h"

/*
 * What the three discovery type plug-ins share. Their endpoint data records
 * all start with the default endpoint data pointer.
 */

/*
 * The process-wide table in *table, made on the first call by fill under
 * the caller's lock; null when it cannot be allocated, and the next call
 * tries again.
 */
PRESTypePlugin *DISCBuiltin_getPluginTableI(PRESTypePlugin **table, void *lock, void (*fill)(PRESTypePlugin *plugin));
/* Participant attach and detach, create and destroy sample, key kind 1, get and return buffer. */
void DISCBuiltin_fillDefaultPluginSlotsI(PRESTypePlugin *plugin);

/* The GUID's four words, each most significant octet first; length 16. */
void DISCBuiltin_guidToKeyHashI(const MIGRtpsGuid *guid, MIGRtpsKeyHash *keyHash);

/*
 * Walks a serialized list (its encapsulation header first, short headers
 * only) to the parameter of exactly that id and hashes its GUID; false on
 * another encapsulation, the sentinel first, or a header or value outside.
 */
QELBool DISCBuiltin_serializedGuidToKeyHashI(QELCdrStream *stream, MIGRtpsKeyHash *keyHash, uint16_t guidParameterId);

/* A limit property as a base-10 number: leading sign and digits, the rest ignored; 0 without; clamped to 32 bits. */
int32_t DISCBuiltin_limitPropertyI(const PRESTypePluginEndpointInfo *endpointInfo, const char *name);
/* Frees a bare sample made by a plug-in's create function. */
void DISCBuiltin_freeSampleI(void *sample);

/* Reads the encapsulation header when asked (parameter-list kinds only), then, when asked, the list. */
QELBool DISCBuiltin_readListI(PRESTypePluginEndpointData endpointData, void **sample, QELCdrStream *stream,
                              QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos,
                              DISCBuiltinSetDefaults setDefaults, DISCBuiltinParameterReader reader);
/* Writes the encapsulation header when asked (kind after the stream's order), then, when asked, the list. */
QELBool DISCBuiltin_writeListI(PRESTypePluginEndpointData endpointData, const void *sample, QELCdrStream *stream,
                               QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                               QELBool serializeSample, void *endpointPluginQos, DISCBuiltinValueSerializer writer);

#endif
