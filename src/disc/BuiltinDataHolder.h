#ifndef QEL_DISC_BUILTINDATAHOLDER_H
#define QEL_DISC_BUILTINDATAHOLDER_H

#include "dds/qos/DataHolder.h"
#include "disc/BuiltinVariableCodec.h"
#include "reda/BufferManager.h"

/*
 * Security tokens (DDS_DataHolder_t) as discovery values: class_id, the
 * propagated properties, the binary properties. A received holder lives in
 * one buffer, measured first: a 4-octet allocation kind, class_id right after
 * it, then the property entries (from a multiple of 8) with their strings,
 * then the binary property entries (again from a multiple of 8) with their
 * names and octets. Its sequences loan their entries.
 */

/* Where a received holder's buffer came from: the word in the 4 octets before class_id. */
#define DISC_BUILTIN_DATA_HOLDER_FROM_POOL 0u
#define DISC_BUILTIN_DATA_HOLDER_FROM_HEAP 1u
/* The longest string a holder carries, with its zero. */
#define DISC_BUILTIN_DATA_HOLDER_STRING_MAX 0x7FFFFBFFu

DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltin_serializeDataHolder);
/* The count of propagated entries, then their names and values. */
QELBool DISCBuiltin_serializePropertyDdsSequence(QELCdrStream *stream, const DDS_PropertySeq *properties);
/* The count, then each name and value octets (a binary property has no propagate flag here: all go out). */
QELBool DISCBuiltin_serializeBinaryPropertyDdsSequence(QELCdrStream *stream,
                                                       const DDS_BinaryPropertySeq *binaryProperties);

/*
 * Reads a holder whose sequences are initialised and empty; the stream's
 * alignment counts from the holder's start. On failure the holder is empty
 * and nothing stays allocated.
 */
QELBool DISCBuiltin_deserializeDataHolder(DDS_DataHolder_t *holder, REDAFastBufferPool *pool, QELCdrStream *stream);
/* Octets the holder at the stream's position needs in memory; the position is not kept. */
QELBool DISCBuiltin_getDataHolderDeserializedSize(uint32_t *size, QELCdrStream *stream);
/* A pool buffer when the pool's buffers hold size octets, else an 8-aligned heap buffer; the kind word is set. */
char *DISCBuiltin_createDataHolderBuffer(REDAFastBufferPool *pool, uint32_t size);
/*
 * Carves a received holder's memory from manager (over the holder's buffer,
 * kind word first) in a read-only pass over the stream: class_id, the entry
 * arrays, every name, value and octet area; the sequences loan their entries
 * and every binary value its octets. The stream ends after the holder; a count
 * or length that does not fit the stream or the buffer fails.
 */
QELBool DISCBuiltin_initializeDataHolderDeserializationBufferPointersFromStream(DDS_DataHolder_t *holder,
                                                                                QELCdrStream *stream,
                                                                                REDABufferManager *manager);
QELBool DISCBuiltin_initializePropertyDeserializationBufferPointersFromStream(DDS_Property_t *property,
                                                                              QELCdrStream *stream,
                                                                              REDABufferManager *manager);
QELBool DISCBuiltin_initializeBinaryPropertyDeserializationBufferPointersFromStream(
    DDS_BinaryProperty_t *binaryProperty, QELCdrStream *stream, REDABufferManager *manager);
/*
 * Reads the holder's contents into the room carved above from the same
 * stream position; nothing is written at or past bufferEnd nor past a
 * sequence's carved maximum. Every entry read is marked propagated.
 */
QELBool DISCBuiltin_deserializeDataHolderNoAlloc(DDS_DataHolder_t *holder, QELCdrStream *stream, const char *bufferEnd);
QELBool DISCBuiltin_deserializeProperty(QELCdrStream *stream, DDS_Property_t *property, const char *bufferEnd);
QELBool DISCBuiltin_deserializeBinaryProperty(QELCdrStream *stream, DDS_BinaryProperty_t *binaryProperty,
                                              const char *bufferEnd);
/* Fills holder from the stream, carving buffer (of size octets, kind word set): the two passes above. */
QELBool DISCBuiltin_deserializeDataHolderToBuffer(DDS_DataHolder_t *holder, QELCdrStream *stream, char *buffer,
                                                  uint32_t size);
/* Gives a received holder's buffer back to where it came from and empties the holder; false on an unknown kind. */
QELBool DISCBuiltin_deleteDataHolder(REDAFastBufferPool *pool, DDS_DataHolder_t *holder);

/* Serialized octets from offset 0: class_id, the propagated properties and the binary properties. */
uint32_t DISCBuiltin_getDataHolderSerializedSize(const DDS_DataHolder_t *holder);
/* One entry's octets at the offset; 0 for an entry that does not go out. */
uint32_t DISCBuiltin_getPropertySerializedSize(uint32_t currentAlignment, const DDS_Property_t *property);
uint32_t DISCBuiltin_getBinaryPropertySerializedSize(uint32_t currentAlignment,
                                                     const DDS_BinaryProperty_t *binaryProperty);

#endif
