#ifndef QEL_TYPEOBJECT_TYPEOBJECTINLINE_H
#define QEL_TYPEOBJECT_TYPEOBJECTINLINE_H

#include "cdr/Stream.h"
#include "typeobject/TypeObject.h"

struct REDABufferManager;

/*
 * The inline form: a TypeObject with every record, element array, nested
 * library and string in one buffer carved by a buffer manager. The size is
 * computed from the serialized data first; a buffer of exactly that size
 * always suffices (the passes take what the size counted, in the same order
 * and with the same alignments from an 8-aligned start). None of these logs.
 */

/*
 * Bytes the inline form of the serialized TypeObject at the stream's position
 * takes, counted from currentSize; embedded: the TypeObject record itself is
 * not counted. The stream's position is put back. Fails on whatever the
 * reader would refuse and on a size beyond 31 bits.
 */
QELBool QELCdrTypeObject_getDeserializedSampleSize(void *endpointData, uint32_t *size, QELBool includeEncapsulation,
                                                   QELBool includeSample, uint32_t currentSize, QELBool embedded,
                                                   QELCdrStream *stream, void *endpointPluginParam);

/* The allocation pass: takes every block the sample needs and sets its pointers and loans; stores no values. */
QELBool QELCdrTypeObject_deserializeInline(void *endpointData, QELCdrTypeObject *sample,
                                           QELBool deserializeEncapsulation, QELBool deserializeSample,
                                           REDABufferManager *manager, QELCdrStream *stream, void *endpointPluginParam);

/*
 * Per record: the allocation pass of a serialized structure record (its name
 * placeholder, members and their blocks); the block of a string copy (its
 * length and terminator); the blocks a copy of an alias, map, sequence or
 * string type needs (the Type's name and annotations); a module's name
 * placeholder and library record when not set yet.
 */
QELBool QELCdrTypeObjectStructureType_deserializeInline(void *endpointData, QELCdrTypeObjectStructureType *sample,
                                                        QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                        REDABufferManager *manager, QELCdrStream *stream,
                                                        void *endpointPluginParam);
QELBool QELCdrTypeObjectString_copyInline(void *endpointData, char **destination, REDABufferManager *manager,
                                          const char *source);
QELBool QELCdrTypeObjectSequenceType_copyInline(void *endpointData, QELCdrTypeObjectSequenceType *destination,
                                                REDABufferManager *manager, const QELCdrTypeObjectSequenceType *source);
QELBool QELCdrTypeObjectModule_assertBuffers(QELCdrTypeObjectModule *module, REDABufferManager *manager);

/* Zeroes the manager's buffer, takes the TypeObject record, runs the allocation pass and then the value pass. */
QELBool QELCdrTypeObject_deserializeIntoBuffer(void *endpointData, QELCdrTypeObject **result, QELCdrStream *stream,
                                               QELBool deserializeEncapsulation, QELBool deserializeSample,
                                               REDABufferManager *manager, void *endpointPluginParam);

/*
 * Bytes a copy of source takes. A received TypeObject's blocks follow the
 * order of the members in its data, a copy's the order of its fields, so the
 * copy's padding may differ and it may need a few bytes more than the size
 * the source was received in.
 */
QELBool QELCdrTypeObject_getCopySize(const QELCdrTypeObject *source, uint32_t *size);

/* Zeroes the manager's buffer and fills it with a copy of source (no placeholders taken). */
QELBool QELCdrTypeObject_copyIntoBuffer(void *endpointData, QELCdrTypeObject **result, const QELCdrTypeObject *source,
                                        REDABufferManager *manager);

#endif
