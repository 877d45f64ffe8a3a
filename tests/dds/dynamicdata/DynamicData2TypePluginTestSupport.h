#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA2TYPEPLUGINTESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA2TYPEPLUGINTESTSUPPORT_H

#include <vector>

#include "DynamicData2TestSupport.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

/*
 * A type support's plug-in support with one endpoint made as attaching one
 * does, without a participant: the default endpoint data is a zero-filled
 * record whose user data is the plug-in's endpoint data.
 */
inline DDS_DynamicDataTypeProperty dd2TypeProperty()
{
    DDS_DynamicDataTypeProperty p{};
    p.data = dd2Property();
    p.max_size_serialized = 0xFFFFFFFFu;
    p.initialSerializedSize = -1;
    return p;
}

class DynamicData2PluginFixture : public DynamicData2Fixture {
protected:
    void TearDown() override
    {
        for (DDS_DynamicData *sample : samples_) {
            DDS_DynamicData_finalize(sample);
            QELOsapiHeap_freeStructure(sample);
        }
        detach();
        DDS_DynamicData2PluginSupport_delete(support);
        DynamicData2Fixture::TearDown();
    }

    void attach(const DDS_TypeCode *type, const DDS_DynamicDataTypeProperty &property = dd2TypeProperty(),
                int32_t kind = PRES_TYPEPLUGIN_ENDPOINT_READER)
    {
        support = DDS_DynamicData2PluginSupport_new(type, &property);
        ASSERT_NE(support, nullptr);
        memset(&defaults, 0, sizeof(defaults));
        memset(&data, 0, sizeof(data));
        data.support = support;
        data.endpointKind = kind;
        data.keepSerialized = property.keepSerialized;
        data.interpreter.programs = &support->programs->programs;
        defaults.userData = &data;
        DDS_DynamicData2MemorySettings settings{};
        DDS_DynamicData2_setMemorySettings(&settings, &support->property.data);
        DDS_DynamicData2_getInlineMemoryProperty(&data.memorySettings, &settings, support->optimizedType->typeCode);
        if (data.keepSerialized)
            data.memorySettings.maximalSize = 0x7FFFFFFF;
        keyBuffer.assign(16, 0);
        QELCdrStream_init(&defaults.keyStream);
        QELCdrStream_setBuffer(&defaults.keyStream, keyBuffer.data(), (int32_t)keyBuffer.size());
        QELCdrStream_setEndianness(&defaults.keyStream, 0);
        if (kind == PRES_TYPEPLUGIN_ENDPOINT_READER) {
            REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
            data.readerSamplePool = REDAFastBufferPool_newWithNotification(
                (int32_t)sizeof(DDS_DynamicData), 4, DDS_DynamicData2TypePlugin_create_endpoint_sample, &data,
                DDS_DynamicData2TypePlugin_finalize_endpoint_sample, &data, &pool);
            ASSERT_NE(data.readerSamplePool, nullptr);
            data.temporarySample = DDS_DynamicData2PluginSupport_create_data(support, &data.memorySettings);
            ASSERT_NE(data.temporarySample, nullptr);
        }
    }
    void detach()
    {
        if (data.temporarySample != nullptr) {
            DDS_DynamicData_finalize(data.temporarySample);
            QELOsapiHeap_freeStructure(data.temporarySample);
            data.temporarySample = nullptr;
        }
        if (data.readerSamplePool != nullptr) {
            REDAFastBufferPool_delete(data.readerSamplePool);
            data.readerSamplePool = nullptr;
        }
    }
    /*
     * The plug-in made again for type, its largest serialized size set as attaching an endpoint sets it: XCDR1
     * headers of constructed members go extended above 64 KiB.
     */
    void reattach(const DDS_TypeCode *type)
    {
        if (support != nullptr) {
            detach();
            DDS_DynamicData2PluginSupport_delete(support);
            support = nullptr;
        }
        attach(type);
        data.interpreter.maxSerializedSampleSize =
            DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(&defaults, QEL_FALSE, 0, 0);
    }
    /* A writer-side sample with values. */
    DDS_DynamicData *newSample()
    {
        DDS_DynamicData *sample = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
        EXPECT_NE(sample, nullptr);
        if (sample != nullptr)
            samples_.push_back(sample);
        return sample;
    }
    std::vector<unsigned char> serialize(const DDS_DynamicData *sample, QELCdrEncapsulationId id,
                                         QELBool withHeader = QEL_TRUE, size_t room = 512)
    {
        std::vector<unsigned char> buffer(room, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(buffer.data()), (int32_t)buffer.size());
        if (!withHeader) {
            stream.encapsulationId = id;
            QELCdrStream_setByteOrderFromEncapsulation(&stream, id);
        }
        if (!DDS_DynamicData2TypePlugin_serialize(&defaults, sample, &stream, withHeader, id, QEL_TRUE, nullptr))
            return {};
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    /* Received into a reader-pool sample (the default pool's placeholder in the caller's pointer). */
    DDS_DynamicData *receive(std::vector<unsigned char> &bytes, void *parameter = nullptr)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(bytes.data()), (int32_t)bytes.size());
        void *sample = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
        if (!DDS_DynamicData2TypePlugin_deserialize(&defaults, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                    parameter)) {
            if (sample != DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE)
                giveBack(static_cast<DDS_DynamicData *>(sample));
            return nullptr;
        }
        return static_cast<DDS_DynamicData *>(sample);
    }
    void giveBack(DDS_DynamicData *sample)
    {
        DDS_DynamicData2 *dd = sample->_dynamicData2;
        if ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) == 0 && dd->_memoryManager != nullptr)
            REDAInlineMemory_reset(dd->_memoryManager);
        dd->_values = nullptr;
        dd->_flags &= ~(DDS_DYNAMIC_DATA2_FLAG_SERIALIZED | DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER);
        REDAFastBufferPool_returnBuffer(data.readerSamplePool, sample);
    }

    DDS_DynamicData2PluginSupport *support = nullptr;
    PRESTypePluginDefaultEndpointData defaults;
    DDS_DynamicData2TypePluginEndpointData data;
    std::vector<char> keyBuffer;
    std::vector<DDS_DynamicData *> samples_;
};

#endif
