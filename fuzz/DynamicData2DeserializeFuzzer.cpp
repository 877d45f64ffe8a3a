/*
 * Received samples of the second-generation dynamic data: the input's first
 * byte picks the type (the keyed topic type of FuzzTypes as a mutable, an
 * appendable or a final structure) and whether the reader keeps samples
 * serialized; the rest, in an exact-size heap block, is what a remote writer
 * sent, encapsulation header included. It goes through the plug-in's
 * deserialize into a reader-pool sample, which is then sized, serialized again
 * and hashed; the bytes are also read as a key and hashed as a serialized
 * sample. Whatever the bytes, reads stay inside them and everything allocated
 * is freed.
 */

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "FuzzTypes.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

namespace {

/* One reader endpoint of a type, made as attaching one does, without a participant. */
struct Endpoint {
    DDS_TypeCode *type = nullptr;
    DDS_DynamicData2PluginSupport *support = nullptr;
    PRESTypePluginDefaultEndpointData defaults;
    DDS_DynamicData2TypePluginEndpointData data;
    std::vector<char> keyBuffer = std::vector<char>(16, 0);

    Endpoint(DDS_ExtensibilityKind extensibility, bool keepSerialized)
    {
        type = FuzzTypes_zoo(extensibility, true);
        DDS_DynamicDataTypeProperty property{};
        property.data.buffer_max_size = -1;
        property.max_size_serialized = 0xFFFFFFFFu;
        property.initialSerializedSize = -1;
        property.keepSerialized = keepSerialized ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        support = DDS_DynamicData2PluginSupport_new(type, &property);
        if (support == nullptr) {
            __builtin_trap();
        }
        memset(&defaults, 0, sizeof(defaults));
        memset(&data, 0, sizeof(data));
        data.support = support;
        data.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_READER;
        data.keepSerialized = property.keepSerialized;
        data.interpreter.programs = &support->programs->programs;
        defaults.userData = &data;
        DDS_DynamicData2MemorySettings settings{};
        DDS_DynamicData2_setMemorySettings(&settings, &support->property.data);
        DDS_DynamicData2_getInlineMemoryProperty(&data.memorySettings, &settings, support->optimizedType->typeCode);
        if (data.keepSerialized) {
            data.memorySettings.maximalSize = 0x7FFFFFFF;
        }
        QELCdrStream_init(&defaults.keyStream);
        QELCdrStream_setBuffer(&defaults.keyStream, keyBuffer.data(), (int32_t)keyBuffer.size());
        QELCdrStream_setEndianness(&defaults.keyStream, 0);
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        data.readerSamplePool = REDAFastBufferPool_newWithNotification(
            (int32_t)sizeof(DDS_DynamicData), 4, DDS_DynamicData2TypePlugin_create_endpoint_sample, &data,
            DDS_DynamicData2TypePlugin_finalize_endpoint_sample, &data, &pool);
        data.temporarySample = DDS_DynamicData2PluginSupport_create_data(support, &data.memorySettings);
        if (data.readerSamplePool == nullptr || data.temporarySample == nullptr) {
            __builtin_trap();
        }
    }

    /*
     * The reader pool's sample back, as the plug-in's return of a loan does
     * (that operation itself would draw in the participant factory).
     */
    void giveBack(DDS_DynamicData *sample)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        if ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) == 0 && dd->_memoryManager != nullptr) {
            REDAInlineMemory_reset(dd->_memoryManager);
        }
        dd->_values = nullptr;
        dd->_serializedLength = 0;
        dd->_flags &= ~(DDS_DYNAMIC_DATA2_FLAG_SERIALIZED | DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER);
        REDAFastBufferPool_returnBuffer(data.readerSamplePool, sample);
    }
};

QELCdrStream over(char *bytes, size_t length)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes, (int32_t)length);
    return stream;
}

void receive(Endpoint &endpoint, char *received, size_t length)
{
    QELCdrStream in = over(received, length);
    void *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
    const QELBool ok =
        DDS_DynamicData2TypePlugin_deserialize(&endpoint.defaults, &sample, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr);
    if (in.currentPosition < in.bufferStart || in.currentPosition > in.bufferStart + length) {
        __builtin_trap();
    }
    if (sample == DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE || sample == nullptr) {
        return;
    }
    DDS_DynamicData *dd = static_cast<DDS_DynamicData *>(sample);
    if (ok && length >= 4) {
        /* The received encapsulation, written back: the size pass bounds what the write needs. */
        const QELCdrEncapsulationId id =
            (QELCdrEncapsulationId)(((unsigned char)received[0] << 8) | (unsigned char)received[1]);
        const uint32_t needed =
            DDS_DynamicData2TypePlugin_get_serialized_sample_size(&endpoint.defaults, QEL_TRUE, id, 0, dd);
        if (needed > 0 && needed < (1u << 20)) {
            std::vector<char> wire(needed);
            QELCdrStream out = over(wire.data(), wire.size());
            DDS_DynamicData2TypePlugin_serialize(&endpoint.defaults, dd, &out, QEL_TRUE, id, QEL_TRUE, nullptr);
        }
        MIGRtpsKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        DDS_DynamicData2TypePlugin_instance_to_keyhash(&endpoint.defaults, &keyHash, dd, id);
    }
    endpoint.giveBack(dd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    static Endpoint *endpoints[6];
    if (endpoints[0] == nullptr) {
        const DDS_ExtensibilityKind kinds[] = {DDS_MUTABLE_EXTENSIBILITY, DDS_EXTENSIBLE_EXTENSIBILITY,
                                               DDS_FINAL_EXTENSIBILITY};
        for (int i = 0; i < 6; ++i) {
            endpoints[i] = new Endpoint(kinds[i % 3], i >= 3);
        }
    }
    if (size < 1) {
        return 0;
    }
    Endpoint &endpoint = *endpoints[data[0] % 6];
    const size_t length = size - 1;
    char *received = (char *)malloc(length > 0 ? length : 1);
    memcpy(received, data + 1, length);
    receive(endpoint, received, length);

    QELCdrStream keyIn = over(received, length);
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(&endpoint.defaults, &keyIn, &keyHash, QEL_TRUE, nullptr);
    free(received);
    return 0;
}
