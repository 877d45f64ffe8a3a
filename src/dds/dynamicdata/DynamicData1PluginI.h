#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1PLUGINI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1PLUGINI_H

#include "dds/dynamicdata/DynamicData1ConversionI.h"
#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/dynamicdata/DynamicDataFront.h"

/*
 * What one (de)serialization call works with: the endpoint's support,
 * position table and reader settings, or, without endpoint data, stand-ins
 * made for the call from the sample's own type and property.
 */
struct DDS_DynamicData1PluginContext {
    PRESTypePluginDefaultEndpointData *defaults = nullptr;
    DDS_DynamicDataTypePluginEndpointData *own = nullptr;
    DDS_DynamicDataPluginSupport *support = nullptr;
    DDS_DynamicDataTypePluginPositionWindow positions{};
    PRESTypePluginSampleAssignabilityProperty assignability{};
    /* Stand-ins, released when the call ends. */
    bool temporarySupport = false;
    DDS_DynamicDataPluginSupport supportRecord{};
    PRESTypePluginDefaultEndpointData defaultsRecord{};
    DDS_DynamicDataTypePluginEndpointData ownRecord{};
    uint64_t stamp = 0;
    DDS_DynamicDataTypePluginStreamMemberPositionInfo *temporaryEntries = nullptr;

    ~DDS_DynamicData1PluginContext();
};

/* False (logged) when the stand-ins cannot be made; receiving also makes a stand-in position table. */
bool DDS_DynamicData1PluginContext_open(DDS_DynamicData1PluginContext *self, PRESTypePluginEndpointData endpointData,
                                        const DDS_DynamicData *sample, bool receiving);

/* An aligned heap buffer, freed when it goes out of scope. */
struct DDS_DynamicData1AlignedBuffer {
    char *bytes = nullptr;
    ~DDS_DynamicData1AlignedBuffer();
};

/*
 * The stream a converted sample is first written to: the endpoint's
 * conversion buffer when it is large enough, else one from the heap, as long
 * as the room left in the output. False when the heap has none (not logged).
 */
bool DDS_DynamicData1Plugin_openWorkStream(DDS_DynamicDataTypePluginEndpointData *own, QELCdrStream *output,
                                           QELCdrStream *work, DDS_DynamicData1AlignedBuffer *buffer);

/* Encapsulation headers of the plug-in's (de)serializations. */
DDS_Boolean DDS_DynamicData1Plugin_writeEncapsulation(const DDS_DynamicDataPluginSupport *support,
                                                      const DDS_DynamicData *sample, QELCdrEncapsulationId requested,
                                                      QELCdrStream *work, QELCdrStream *output, bool conversion);
/*
 * Where a sample's payload is written: the output itself, or a work stream
 * when the sample needs conversion; the encapsulation header comes first when
 * asked for. Null on failure (logged when the heap has no work buffer).
 */
QELCdrStream *DDS_DynamicData1Plugin_beginWrite(DDS_DynamicDataTypePluginEndpointData *own,
                                                const DDS_DynamicDataPluginSupport *support,
                                                const DDS_DynamicData *sample, QELCdrEncapsulationId encapsulationId,
                                                bool serializeEncapsulation, bool conversion, QELCdrStream *output,
                                                QELCdrStream *work, DDS_DynamicData1AlignedBuffer *buffer);
DDS_Boolean DDS_DynamicData1Plugin_readEncapsulation(QELCdrStream *stream);
/* The converting path of a deserialization: the rest of the stream into the sample's own buffer. */
DDS_Boolean DDS_DynamicData1Plugin_receive(DDS_DynamicData1PluginContext *context, DDS_DynamicData *sample,
                                           QELCdrStream *stream, bool keepSerialized);

/* The sample's buffer as the plug-in sees it. */
int32_t DDS_DynamicData1_encapsulationKind(const DDS_DynamicData *sample);
DDS_Boolean DDS_DynamicData1_holdsReceivedForm(const DDS_DynamicData *sample);
uint32_t DDS_DynamicData1_storedLength(const DDS_DynamicData *sample);
const char *DDS_DynamicData1_storedBytes(const DDS_DynamicData *sample);
void DDS_DynamicData1_dropOptionalMemberTree(DDS_DynamicData *sample);

#endif
