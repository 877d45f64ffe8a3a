#ifndef QEL_XCDR_TYPEPLUGIN_H
#define QEL_XCDR_TYPEPLUGIN_H

#include "xcdr/ExecutionContext.h"
#include "xcdr/ProgramSet.h"

/* The interpreter's part of a run-time type's plug-in record. One thread at a time: the context lives here. */
struct QELXCdrTypePlugin {
    uint32_t maxSerializedSampleSize; /* above 0xFFFF: XCDR1 members get extended headers */
    QELXCdrInterpreterPrograms *programs;
    QELXCdrDeserializeOptions deserializeOptions;
    QELXCdrExecutionContext context;
};

QELBool QELXCdrTypePlugin_serializeSample(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                          QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                          QELBool serializeSample, void *pluginQos);
QELBool QELXCdrTypePlugin_serializeKey(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                       QELBool serializeEncapsulation, QELCdrEncapsulationId id,
                                       QELBool serializeKey, void *pluginQos);
QELBool QELXCdrTypePlugin_serializeKeyForKeyHash(QELXCdrTypePlugin *plugin, const void *sample, QELCdrStream *stream,
                                                 QELCdrEncapsulationId id);
QELBool QELXCdrTypePlugin_deserializeSample(QELXCdrTypePlugin *plugin, void *sample, QELCdrStream *stream,
                                            QELBool deserializeEncapsulation, QELBool deserializeSample,
                                            void *pluginQos);
QELBool QELXCdrTypePlugin_deserializeKeySample(QELXCdrTypePlugin *plugin, void *sample, QELCdrStream *stream,
                                               QELBool deserializeEncapsulation, QELBool deserializeKey);
QELBool QELXCdrTypePlugin_serializedSampleToKey(QELXCdrTypePlugin *plugin, void *key, QELCdrStream *stream,
                                                QELBool deserializeEncapsulation, QELBool deserialize);
QELBool QELXCdrTypePlugin_skip(QELXCdrTypePlugin *plugin, QELCdrStream *stream, QELBool skipEncapsulation,
                               QELBool skipSample);
uint32_t QELXCdrTypePlugin_getSerializedSampleMaxSize(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                      QELBool includeEncapsulation, QELCdrEncapsulationId id,
                                                      uint32_t currentAlignment);
uint32_t QELXCdrTypePlugin_getSerializedKeyMaxSize(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                   QELBool includeEncapsulation, QELCdrEncapsulationId id,
                                                   uint32_t currentAlignment);
uint32_t QELXCdrTypePlugin_getSerializedSampleMaxSizeForKeyHash(QELXCdrTypePlugin *plugin, QELBool *overflow,
                                                                QELCdrEncapsulationId id);
uint32_t QELXCdrTypePlugin_getSerializedSampleMinSize(QELXCdrTypePlugin *plugin, QELBool includeEncapsulation,
                                                      QELCdrEncapsulationId id, uint32_t currentAlignment);
uint32_t QELXCdrTypePlugin_getSerializedSampleSize(QELXCdrTypePlugin *plugin, QELBool includeEncapsulation,
                                                   QELCdrEncapsulationId id, uint32_t currentAlignment,
                                                   const void *sample);

#endif
