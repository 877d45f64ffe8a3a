#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA1TYPEPLUGINTESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA1TYPEPLUGINTESTSUPPORT_H

#include "ParametrizedCdrTestSupport.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/qos/TopicDescription.h"

/*
 * The first-generation plug-in table on endpoints attached as the
 * presentation layer attaches them, with the selector at the first
 * generation (put back after each test).
 */

class DynamicData1TypePluginFixture : public ConversionFixture {
protected:
    void SetUp() override
    {
        saved_ = DDS_DynamicData_g_implementationSelector;
        DDS_DynamicData_g_implementationSelector = 0;
    }
    void TearDown() override
    {
        detachAll();
        ConversionFixture::TearDown();
        DDS_TypeCodeFactory_finalize_instance();
        DDS_DynamicData_g_implementationSelector = saved_;
    }
    void detachAll()
    {
        for (DDS_DynamicData *s : samples_)
            DDS_DynamicDataPluginSupport_delete_data(support_, s);
        samples_.clear();
        if (endpoint_ != nullptr)
            DDS_DynamicDataTypePlugin_on_endpoint_detached(endpoint_);
        endpoint_ = nullptr;
        if (participant_ != nullptr)
            DDS_DynamicDataTypePlugin_on_participant_detached(participant_);
        participant_ = nullptr;
        DDS_DynamicDataPluginSupport_delete(support_);
        support_ = nullptr;
    }
    /* A reader (or writer) endpoint of the type; keyed endpoints get the key-hash stream. */
    PRESTypePluginDefaultEndpointData *attach(const DDS_TypeCode *type, bool keyed = false, bool keepSerialized = false,
                                              int32_t kind = PRES_TYPEPLUGIN_ENDPOINT_READER, int32_t initialSize = -1)
    {
        DDS_DynamicDataTypeProperty property{};
        property.data.buffer_max_size = -1;
        property.max_size_serialized = 0x7FFFFFFFu;
        property.initialSerializedSize = initialSize;
        property.keepSerialized = keepSerialized ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        support_ = DDS_DynamicDataPluginSupport_new(type, &property);
        EXPECT_NE(nullptr, support_);
        PRESTypePlugin *table = DDS_DynamicDataTypePlugin_new(nullptr, support_);
        EXPECT_NE(nullptr, table);
        PRESTypePluginParticipantInfo participantInfo{};
        participant_ =
            DDS_DynamicDataTypePlugin_on_participant_attached(support_, &participantInfo, QEL_TRUE, nullptr, nullptr);
        EXPECT_NE(nullptr, participant_);
        PRESTypePluginEndpointInfo info{};
        info.endpointKind = kind;
        info.initialSampleCount = 1;
        info.maxSampleCount = -1;
        info.keyed = keyed ? QEL_TRUE : QEL_FALSE;
        info.initialInstanceCount = 1;
        info.maxInstanceCount = -1;
        info.typePlugin = table;
        endpoint_ = static_cast<PRESTypePluginDefaultEndpointData *>(
            DDS_DynamicDataTypePlugin_on_endpoint_attached(participant_, &info, QEL_TRUE, nullptr));
        DDS_DynamicDataTypePlugin_delete(table);
        EXPECT_NE(nullptr, endpoint_);
        return endpoint_;
    }
    /* A sample holding an internal representation (little-endian). */
    DDS_DynamicData *sample(const Bytes &internal = {})
    {
        DDS_DynamicData *s = DDS_DynamicDataPluginSupport_create_data(support_);
        EXPECT_NE(nullptr, s);
        samples_.push_back(s);
        if (s != nullptr && !internal.empty()) {
            EXPECT_EQ(DDS_RETCODE_OK,
                      DDS_DynamicData_initialize_from_bufferI(s, internal.data(), (DDS_UnsignedLong)internal.size(), 0,
                                                              1, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN));
        }
        return s;
    }
    bool serialize(const DDS_DynamicData *s, QELCdrEncapsulationId id, Bytes *out, QELBool withHeader = QEL_TRUE)
    {
        Bytes buffer(256, 0xEE);
        QELCdrStream stream = streamOver(buffer);
        bool ok = DDS_DynamicDataTypePlugin_serialize(endpoint_, s, &stream, withHeader, id, QEL_TRUE, nullptr) != 0;
        *out = written(stream);
        return ok;
    }
    bool deserialize(DDS_DynamicData *s, Bytes wire, void *option = nullptr)
    {
        QELCdrStream stream = streamOver(wire);
        void *target = s;
        return DDS_DynamicDataTypePlugin_deserialize(endpoint_, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                     option) != 0;
    }
    static Bytes stored(const DDS_DynamicData *s)
    {
        const DDS_DynamicDataBuffer &b = s->_buffer;
        const unsigned char *start = b.storage + b.originOffset;
        return Bytes(start, start + b.sections[b.currentSection - 1].endOffset);
    }

    DDS_DynamicDataPluginSupport *support_ = nullptr;
    PRESTypePluginParticipantData participant_ = nullptr;
    PRESTypePluginDefaultEndpointData *endpoint_ = nullptr;
    std::vector<DDS_DynamicData *> samples_;
    uint8_t saved_ = 1;
};

#endif
