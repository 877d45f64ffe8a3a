#include <string.h>

#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/Skip.h"
#include "xcdr/TypePlugin.h"

namespace {

enum KeyFlag { CLEAR, SET, UNCHANGED };

int32_t L(QELCdrEncapsulationId id) { return (id & 1u) ? 1 : 0; }
int32_t V(QELCdrEncapsulationId id) { return id >= 6 ? 1 : 0; }

/* Picks the slot's program into the context; false when the set has none there (the caller asserts its kinds). */
bool choose(QELXCdrTypePlugin *plugin, int32_t slot, KeyFlag key, bool clearOmit, bool xcdr1Headers,
            QELCdrEncapsulationId id)
{
    QELXCdrExecutionContext &c = plugin->context;
    if (plugin->programs == nullptr || slot < 0 || slot >= QEL_XCDR_PROGRAM_SLOT_COUNT ||
        plugin->programs->programs[slot] == nullptr) {
        return false;
    }
    QELXCdrProgram *program = plugin->programs->programs[slot];
    c.currentProgram = program;
    c.currentTypeCode = program->type;
    if (clearOmit) c.omitDelimiters = 0;
    if (key == SET) c.keyOnly = 1;
    if (key == CLEAR) c.keyOnly = 0;
    if (xcdr1Headers && !V(id)) c.extendedHeaders = plugin->maxSerializedSampleSize > 0xFFFFu ? 1 : 0;
    return true;
}

QELBool serialize(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream, QELBool withHeader,
                  QELCdrEncapsulationId id, QELBool withSample, int32_t slot, KeyFlag key)
{
    QELXCdrExecutionContext &c = plugin->context;
    bool chosen = false;
    if (withHeader || c.currentProgram == nullptr) {
        if (!choose(plugin, slot, key, true, true, id)) return QEL_FALSE;
        chosen = true;
    }
    const QELXCdrProgram *program = c.currentProgram;
    char *savedStart = stream->bufferStart;
    int32_t savedLength = stream->bufferLength;
    char *savedOrigin = stream->alignmentOrigin;
    bool ok = true;
    /* What the plug-ins write leaves the process: no stale buffer byte may go out as padding. */
    stream->zeroPadding = 1;
    if (withHeader) {
        QELCdrStream_setEndianness(stream, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
        stream->encapsulationId = program->encapsulationId;
        if (!QELCdrStream_checkSize(stream, 4)) {
            ok = false;
        } else {
            unsigned char *p = (unsigned char *)stream->currentPosition;
            p[0] = (unsigned char)(program->encapsulationId >> 8);
            p[1] = (unsigned char)program->encapsulationId;
            p[2] = 0;
            p[3] = 0;
            stream->currentPosition += 4;
            stream->savedAlignmentOrigin = stream->alignmentOrigin;
            stream->alignmentOrigin = stream->currentPosition;
        }
    } else if (stream->encapsulationId != program->encapsulationId) {
        QELCdrStream_setByteOrderFromEncapsulation(stream, program->encapsulationId);
    }
    if (ok && withSample) {
        ok = QELXCdrInterpreter_serializeBlock(stream, sample, program) ||
             ((program->fastPathAllowed && !stream->byteSwap)
                  ? QELXCdrInterpreter_fastSerializeSample(stream, sample, program->type, program, &c) != 0
                  : QELXCdrInterpreter_fullSerializeSample(stream, sample, program->type, program, &c) != 0);
    }
    if (!ok) {
        stream->bufferStart = savedStart;
        stream->bufferLength = savedLength;
    } else if (withHeader) {
        stream->alignmentOrigin = savedOrigin;
    }
    if (chosen) c.currentProgram = nullptr;
    return ok ? QEL_TRUE : QEL_FALSE;
}

bool readHeader(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) return false;
    const unsigned char *p = (const unsigned char *)stream->currentPosition;
    QELCdrEncapsulationId id = (QELCdrEncapsulationId)((p[0] << 8) | p[1]);
    stream->currentPosition += 4;
    stream->encapsulationId = id;
    QELCdrStream_setEndianness(stream, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
    stream->savedAlignmentOrigin = stream->alignmentOrigin;
    stream->alignmentOrigin = stream->currentPosition;
    return true;
}

enum ReadKind { DESERIALIZE, SAMPLE_TO_KEY, SKIP };

QELBool deserialize(QELXCdrTypePlugin *plugin, void *sample, QELCdrStream *stream, QELBool withHeader,
                    QELBool withSample, ReadKind what, int32_t base, KeyFlag key)
{
    QELXCdrExecutionContext &c = plugin->context;
    char *savedOrigin = stream->alignmentOrigin;
    if (withHeader && !readHeader(stream)) return QEL_FALSE;
    QELCdrEncapsulationId id = stream->encapsulationId;
    int32_t slot = what == SAMPLE_TO_KEY ? base + V(id) + 2 * L(id) : base + 2 * V(id) + 4 * L(id);
    bool chosen = false;
    if (withHeader || c.currentProgram == nullptr) {
        if (!choose(plugin, slot, key, what != SAMPLE_TO_KEY, false, id)) return QEL_FALSE;
        chosen = true;
    }
    const QELXCdrProgram *program = c.currentProgram;
    bool ok = true;
    if (withSample) {
        if (what == SKIP) {
            ok = QELXCdrInterpreter_skipSample(stream, program->type, program, &c) != 0;
        } else if (QELXCdrInterpreter_deserializeBlock(sample, stream, program)) {
            ok = true;
        } else if (program->fastPathAllowed && !stream->byteSwap) {
            ok = QELXCdrInterpreter_fastDeserializeSample(sample, stream, program->type, program,
                                                          &plugin->deserializeOptions, &c) != 0;
        } else {
            ok = QELXCdrInterpreter_fullDeserializeSample(sample, stream, program->type, program,
                                                          &plugin->deserializeOptions, &c) != 0;
        }
    }
    if (ok && withHeader) stream->alignmentOrigin = savedOrigin;
    if (chosen) c.currentProgram = nullptr;
    return ok ? QEL_TRUE : QEL_FALSE;
}

enum SizeKind { EXACT, MAXIMUM, MINIMUM };

uint32_t size(QELXCdrTypePlugin *plugin, QELBool *overflow, QELBool withHeader, QELCdrEncapsulationId id,
              int32_t slot, KeyFlag key, SizeKind what, const void *sample)
{
    QELXCdrExecutionContext &c = plugin->context;
    bool chosen = false;
    if (withHeader || c.currentProgram == nullptr) {
        if (!choose(plugin, slot, key, true, what != MAXIMUM, id)) return 0;
        chosen = true;
        c.sizeLimitReached = 0;
        c.countingStream = nullptr;
        if (overflow != nullptr) *overflow = QEL_FALSE;
    }
    if (what == EXACT) c.encapsulationId = id;
    const QELXCdrProgram *program = c.currentProgram;
    uint32_t result = 0;
    QELBool ok = what == EXACT ? QELXCdrInterpreter_getSerSampleSize(&result, sample, program->type, program, &c)
                 : what == MAXIMUM ? QELXCdrInterpreter_getSerSampleMaxSize(&result, program->type, program, &c)
                                   : QELXCdrInterpreter_getSerSampleMinSize(&result, program->type, program, &c);
    if (chosen) c.currentProgram = nullptr;
    if (!ok) return 0;
    if (overflow != nullptr && what == MAXIMUM) *overflow = c.sizeLimitReached ? QEL_TRUE : QEL_FALSE;
    if (withHeader && !c.sizeLimitReached) result += 4;
    return result;
}

} // namespace

QELBool QELXCdrTypePlugin_serializeSample(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                          QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                          QELBool serializeSample, void *)
{
    return serialize(plugin, sample, stream, serializeEncapsulation, id, serializeSample, 2 * V(id) + 4 * L(id), CLEAR);
}

QELBool QELXCdrTypePlugin_serializeKey(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                       QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                       QELBool serializeKey, void *)
{
    return serialize(plugin, sample, stream, serializeEncapsulation, id, serializeKey, 1 + 2 * V(id) + 4 * L(id), SET);
}

QELBool QELXCdrTypePlugin_serializeKeyForKeyHash(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                                 QELCdrEncapsulationId id)
{
    int32_t slot = V(id) ? QEL_XCDR_SLOT_KEY_HASH_SERIALIZE : 1;
    return serialize(plugin, sample, stream, QEL_FALSE, id, QEL_TRUE, slot, SET);
}

QELBool QELXCdrTypePlugin_deserializeSample(QELXCdrTypePlugin *plugin, void *sample, QELCdrStream *stream,
                                            QELBool deserializeEncapsulation, QELBool deserializeSample, void *)
{
    return deserialize(plugin, sample, stream, deserializeEncapsulation, deserializeSample, DESERIALIZE, 8, CLEAR);
}

QELBool QELXCdrTypePlugin_deserializeKeySample(QELXCdrTypePlugin *plugin, void *sample, QELCdrStream *stream,
                                               QELBool deserializeEncapsulation, QELBool deserializeKey)
{
    return deserialize(plugin, sample, stream, deserializeEncapsulation, deserializeKey, DESERIALIZE, 9, SET);
}

QELBool QELXCdrTypePlugin_serializedSampleToKey(QELXCdrTypePlugin *plugin, void *key, QELCdrStream *stream,
                                                QELBool deserializeEncapsulation, QELBool deserialize_)
{
    return deserialize(plugin, key, stream, deserializeEncapsulation, deserialize_, SAMPLE_TO_KEY, 36, UNCHANGED);
}

QELBool QELXCdrTypePlugin_skip(QELXCdrTypePlugin *plugin, QELCdrStream *stream, QELBool skipEncapsulation,
                               QELBool skipSample)
{
    return deserialize(plugin, nullptr, stream, skipEncapsulation, skipSample, SKIP, 16, UNCHANGED);
}

uint32_t QELXCdrTypePlugin_getSerializedSampleMaxSize(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                      QELBool includeEncapsulation, QELCdrEncapsulationId id, uint32_t)
{
    return size(plugin, overflow, includeEncapsulation, id, 28 + 2 * V(id), CLEAR, MAXIMUM, nullptr);
}

uint32_t QELXCdrTypePlugin_getSerializedKeyMaxSize(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                   QELBool includeEncapsulation, QELCdrEncapsulationId id, uint32_t)
{
    return size(plugin, overflow, includeEncapsulation, id, 29 + 2 * V(id), SET, MAXIMUM, nullptr);
}

uint32_t QELXCdrTypePlugin_getSerializedSampleMaxSizeForKeyHash(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                                QELCdrEncapsulationId id)
{
    return size(plugin, overflow, QEL_FALSE, id, V(id) ? QEL_XCDR_SLOT_KEY_HASH_MAX_SIZE : 29, SET, MAXIMUM, nullptr);
}

uint32_t QELXCdrTypePlugin_getSerializedSampleMinSize(QELXCdrTypePlugin *plugin, QELBool includeEncapsulation,
                                                      QELCdrEncapsulationId id, uint32_t)
{
    return size(plugin, nullptr, includeEncapsulation, id, 32 + 2 * V(id), CLEAR, MINIMUM, nullptr);
}

uint32_t QELXCdrTypePlugin_getSerializedSampleSize(QELXCdrTypePlugin *plugin, QELBool includeEncapsulation,
                                                   QELCdrEncapsulationId id, uint32_t, const void *sample)
{
    return size(plugin, nullptr, includeEncapsulation, id, 24 + 2 * V(id), CLEAR, EXACT, sample);
}
