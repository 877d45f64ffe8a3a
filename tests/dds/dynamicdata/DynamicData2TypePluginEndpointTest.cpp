#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"
#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/Registry.h"

namespace {

/* The table attached to a participant and endpoints through the presentation layer's default data. */
class PluginEndpoints : public DynamicData2Fixture {
protected:
    void TearDown() override
    {
        if (table != nullptr)
            QELOsapiHeap_freeStructure(table);
        DDS_DynamicData2PluginSupport_delete(support);
        DynamicData2Fixture::TearDown();
    }
    void make(bool keyed, const DDS_DynamicDataTypeProperty &property = dd2TypeProperty())
    {
        DDS_TypeCode *tc = keep(tcStruct("E"));
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID,
              keyed ? DDS_TYPECODE_KEY_MEMBER : DDS_TYPECODE_REQUIRED_MEMBER);
        tcAdd(tc, "v", &DDS_g_tc_short);
        support = DDS_DynamicData2PluginSupport_new(tc, &property);
        ASSERT_NE(support, nullptr);
        table = DDS_DynamicData2TypePlugin_new("E", support);
        ASSERT_NE(table, nullptr);
    }
    PRESTypePluginEndpointInfo endpointInfo(int32_t kind)
    {
        PRESTypePluginEndpointInfo info{};
        info.endpointKind = kind;
        info.guidLength = 16;
        info.reservedOne = 1;
        info.initialSampleCount = 2;
        info.maxSampleCount = -1;
        info.keyed = support->keyed;
        info.initialInstanceCount = 1;
        info.maxInstanceCount = -1;
        info.maxDataBytesPerBatch = -1;
        info.typePlugin = table;
        return info;
    }
    DDS_DynamicData2PluginSupport *support = nullptr;
    PRESTypePlugin *table = nullptr;
};

TEST_F(PluginEndpoints, KeyKindFollowsTheType)
{
    make(false);
    EXPECT_EQ(table->get_key_kind(), 0);
    EXPECT_EQ(table->typeCode, support->optimizedType->typeCode);
    /* A type equal to its laid-out clone shares one global-list entry. */
    EXPECT_EQ(support->givenType, support->optimizedType);
}

TEST_F(PluginEndpoints, ReaderHasASamplePoolAndWriterHasNone)
{
    make(true);
    PRESTypePluginParticipantInfo participantInfo{};
    PRESTypePluginParticipantData participant =
        table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, table->typeCode);
    ASSERT_NE(participant, nullptr);

    PRESTypePluginEndpointInfo readerInfo = endpointInfo(PRES_TYPEPLUGIN_ENDPOINT_READER);
    PRESTypePluginEndpointData reader = table->on_endpoint_attached(participant, &readerInfo, QEL_TRUE, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_DynamicData2TypePluginEndpointData *readerData = DDS_DynamicData2TypePlugin_getEndpointData(reader);
    EXPECT_NE(readerData->readerSamplePool, nullptr);
    EXPECT_NE(readerData->temporarySample, nullptr);

    void *handle = DDS_DYNAMIC_DATA2_READER_POOL_HANDLE;
    DDS_DynamicData *sample = static_cast<DDS_DynamicData *>(table->get_sample(reader, &handle));
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(sample->_dynamicData2, nullptr);
    EXPECT_EQ(DDS_DynamicData_get_type_kind(sample), DDS_TK_STRUCT);
    table->return_sample(reader, sample, DDS_DYNAMIC_DATA2_READER_POOL_HANDLE);

    PRESTypePluginEndpointInfo writerInfo = endpointInfo(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    PRESTypePluginEndpointData writer = table->on_endpoint_attached(participant, &writerInfo, QEL_TRUE, nullptr);
    ASSERT_NE(writer, nullptr);
    DDS_DynamicData2TypePluginEndpointData *writerData = DDS_DynamicData2TypePlugin_getEndpointData(writer);
    EXPECT_EQ(writerData->readerSamplePool, nullptr);
    EXPECT_EQ(writerData->temporarySample, nullptr);
    /* The reader's default pool holds placeholders, never real samples. */
    void *defaultHandle = nullptr;
    void *placeholder = table->get_sample(reader, &defaultHandle);
    EXPECT_EQ(placeholder, DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE);
    ASSERT_NE(defaultHandle, nullptr);
    table->return_sample(reader, placeholder, defaultHandle);

    /* A writer's sample serializes through the table; the reader gets it back. */
    DDS_DynamicData *written = static_cast<DDS_DynamicData *>(table->create_sample(writer));
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(setValue<int32_t>(written->_dynamicData2, "id", 0, 9), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int16_t>(written->_dynamicData2, "v", 0, 5), DDS_RETCODE_OK);
    char buffer[64] = {};
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
    ASSERT_TRUE(table->serialize(writer, written, &stream, QEL_TRUE, 7, QEL_TRUE, nullptr));
    int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
    QELCdrStream_setBuffer(&stream, buffer, length);
    void *received = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
    ASSERT_TRUE(table->deserialize(reader, &received, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr));
    ASSERT_NE(received, DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE);
    int16_t v = 0;
    EXPECT_EQ(getValue(static_cast<DDS_DynamicData *>(received)->_dynamicData2, "v", 0, DDS_TK_SHORT, &v),
              DDS_RETCODE_OK);
    EXPECT_EQ(v, 5);
    MIGRtpsKeyHash hash{};
    ASSERT_TRUE(table->instance_to_keyhash(reader, &hash, received, 7));
    const unsigned char expected[16] = {0, 0, 0, 9};
    EXPECT_EQ(memcmp(hash.value, expected, 16), 0);
    table->return_sample(reader, received, DDS_DYNAMIC_DATA2_READER_POOL_HANDLE);
    table->destroy_sample(writer, written);

    table->on_endpoint_detached(writer);
    table->on_endpoint_detached(reader);
    table->on_participant_detached(participant);
}

/*
 * A reader of a type support that keeps samples serialized sizes its sample
 * memory for one stored sample: the larger of the type's maximum with an XCDR2
 * header and without one, plus 11, rounded down to 8 (appendable E: 14 and 6,
 * so 24), or the property's initial serialized size when it gives one; the
 * memory may grow to any size. A received sample is kept as its bytes.
 */
TEST_F(PluginEndpoints, KeptSamplesSizeTheReadersSampleMemory)
{
    const struct {
        int32_t initialSerializedSize;
        int32_t stored;
    } cases[] = {{-1, 24}, {100, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.initialSerializedSize);
        DDS_DynamicDataTypeProperty property = dd2TypeProperty();
        property.keepSerialized = DDS_BOOLEAN_TRUE;
        property.initialSerializedSize = c.initialSerializedSize;
        make(false, property);
        ASSERT_EQ(table->selfReference, table);
        PRESTypePluginParticipantInfo participantInfo{};
        PRESTypePluginParticipantData participant =
            table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, table->typeCode);
        ASSERT_NE(participant, nullptr);
        PRESTypePluginEndpointInfo readerInfo = endpointInfo(PRES_TYPEPLUGIN_ENDPOINT_READER);
        PRESTypePluginEndpointData reader = table->on_endpoint_attached(participant, &readerInfo, QEL_TRUE, nullptr);
        ASSERT_NE(reader, nullptr);
        DDS_DynamicData2TypePluginEndpointData *data = DDS_DynamicData2TypePlugin_getEndpointData(reader);
        EXPECT_TRUE(data->keepSerialized);
        EXPECT_EQ(data->memorySettings.maximalSize, 0x7FFFFFFF);
        EXPECT_EQ(data->memorySettings.size, REDAInlineMemory_getSizeForOneBlock(c.stored));

        /* Appendable XCDR2 little-endian {id 3, v -1}. */
        unsigned char wire[] = {0x00, 0x09, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
                                0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(wire), 14);
        void *received = DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE;
        const unsigned char keepMode = 0;
        ASSERT_TRUE(table->deserialize(reader, &received, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                       const_cast<unsigned char *>(&keepMode)));
        DDS_DynamicData2 *dd = static_cast<DDS_DynamicData *>(received)->_dynamicData2;
        EXPECT_NE(dd->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED, 0u);
        EXPECT_EQ(dd->_serializedLength, 14u);
        EXPECT_EQ(memcmp(dd->_values, wire, 14), 0);
        table->return_sample(reader, received, DDS_DYNAMIC_DATA2_READER_POOL_HANDLE);

        table->on_endpoint_detached(reader);
        table->on_participant_detached(participant);
        QELOsapiHeap_freeStructure(table);
        table = nullptr;
        DDS_DynamicData2PluginSupport_delete(support);
        support = nullptr;
    }
}

/*
 * The endpoint's memory settings (an area of 2^31 - 1 bytes for the largest initial size, or one block of a large
 * kept serialized sample) make samples like any other: none is refused for an initial size above 2^30.
 */
TEST_F(PluginEndpoints, SamplesAreMadeForAnAreaLargerThanAnyPropertyInitialSize)
{
    const struct {
        const char *name;
        int32_t initialSize;
        int32_t keptSize; /* -1: the settings as a property gives them */
    } cases[] = {{"largest initial size", 1 << 30, -1}, {"large kept sample", 1024, 0x48000000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DynamicDataTypeProperty property = dd2TypeProperty();
        property.data.buffer_initial_size = c.initialSize;
        make(false, property);
        DDS_DynamicData2MemorySettings settings{};
        DDS_DynamicData2_setMemorySettings(&settings, &support->property.data);
        REDAInlineMemoryProperty memory;
        DDS_DynamicData2_getInlineMemoryProperty(&memory, &settings, support->optimizedType->typeCode);
        if (c.keptSize != -1) {
            memory.maximalSize = 0x7FFFFFFF;
            memory.size = REDAInlineMemory_getSizeForOneBlock(c.keptSize);
        }
        ASSERT_GT(memory.size, 1 << 30);
        DDS_DynamicData *sample = DDS_DynamicData2PluginSupport_create_data(support, &memory);
        ASSERT_NE(sample, nullptr);
        EXPECT_GE(sample->_dynamicData2->_memorySettings.initialSize, (uint32_t)memory.size);
        DDS_DynamicData_finalize(sample);
        QELOsapiHeap_freeStructure(sample);
        QELOsapiHeap_freeStructure(table);
        table = nullptr;
        DDS_DynamicData2PluginSupport_delete(support);
        support = nullptr;
    }
}

TEST_F(PluginEndpoints, SharedMemoryTypeWithoutFlatDataHasNoZeroCopy)
{
    DDS_TypeCode *tc = keep(tcStruct("Shm"));
    tcAdd(tc, "v", &DDS_g_tc_long);
    tc->kind |= QEL_CDR_TYPECODE_FLAG_SHMEM_REF;
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DynamicDataCapture cap;
    support = DDS_DynamicData2PluginSupport_new(tc, &property);
    ASSERT_NE(support, nullptr) << cap.output();
    EXPECT_EQ(support->zeroCopy, DDS_BOOLEAN_FALSE);
    EXPECT_TRUE(cap.contains("Zero copy will not be supported for type Shm.")) << cap.output();
    table = DDS_DynamicData2TypePlugin_new("Shm", support);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dynamicDataOption, 0u);
    /* Without a zero-copy library the participant still attaches, with the registry warning. */
    PRESTypePluginParticipantInfo participantInfo{};
    PRESTypePluginParticipantData participant =
        table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, tc);
    ASSERT_NE(participant, nullptr);
    EXPECT_TRUE(cap.contains("registry record for metp library")) << cap.output();
    table->on_participant_detached(participant);
}

/* A stand-in for the zero-copy library: it counts its calls and answers with the data it is given. */
struct ZeroCopyCalls {
    int participantAttached = 0;
    int participantDetached = 0;
    bool refuse = false;
};
ZeroCopyCalls g_zeroCopyCalls;

const DDS_DynamicData2ZeroCopyHooks kZeroCopyHooks = {
    [](PRESTypePluginDefaultParticipantData *data, DDS_DynamicData2PluginSupport *,
       const PRESTypePluginParticipantInfo *, QELBool, void *, DDS_TypeCode *) -> PRESTypePluginParticipantData {
        ++g_zeroCopyCalls.participantAttached;
        return g_zeroCopyCalls.refuse ? nullptr : data;
    },
    [](PRESTypePluginDefaultParticipantData *) { ++g_zeroCopyCalls.participantDetached; },
    nullptr,
    nullptr,
    nullptr,
};

TEST_F(PluginEndpoints, ASharedMemoryTypeUsesTheZeroCopyLibraryRegisteredInTheFactory)
{
    DDS_TypeCode *tc = keep(tcStruct("Shm"));
    tcAdd(tc, "v", &DDS_g_tc_long);
    tc->kind |= QEL_CDR_TYPECODE_FLAG_SHMEM_REF;
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    support = DDS_DynamicData2PluginSupport_new(tc, &property);
    ASSERT_NE(support, nullptr);
    table = DDS_DynamicData2TypePlugin_new("Shm", support);
    ASSERT_NE(table, nullptr);
    DDS_Registry *registry = DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory_get_instance());
    ASSERT_NE(registry, nullptr);
    int32_t status = 0;
    /* The library's own reference, as it holds it while loaded. */
    ASSERT_EQ(&kZeroCopyHooks,
              DDS_Registry_addRecord(
                  &status, registry, "huvametp", [](const char *, void *) -> void * { return (void *)&kZeroCopyHooks; },
                  nullptr, nullptr, nullptr));
    for (bool refuse : {false, true}) {
        g_zeroCopyCalls = ZeroCopyCalls();
        g_zeroCopyCalls.refuse = refuse;
        DynamicDataCapture cap;
        PRESTypePluginParticipantInfo participantInfo{};
        PRESTypePluginParticipantData participant =
            table->on_participant_attached(support, &participantInfo, QEL_TRUE, nullptr, tc);
        EXPECT_EQ(1, g_zeroCopyCalls.participantAttached);
        EXPECT_FALSE(cap.contains("registry record for metp library")) << cap.output();
        if (refuse) {
            EXPECT_EQ(participant, nullptr);
        } else {
            ASSERT_NE(participant, nullptr);
            table->on_participant_detached(participant);
            EXPECT_EQ(1, g_zeroCopyCalls.participantDetached);
        }
        /* The plug-in gave back the reference it took: only the library's own is left. */
        ASSERT_EQ(DDS_REGISTRY_STATUS_OK, DDS_Registry_removeRecord(registry, "huvametp"));
        EXPECT_EQ(nullptr, DDS_Registry_findRecord(&status, registry, "huvametp"));
        EXPECT_EQ(DDS_REGISTRY_STATUS_NOT_FOUND, status);
        ASSERT_EQ(&kZeroCopyHooks, DDS_Registry_addRecord(
                                       &status, registry, "huvametp",
                                       [](const char *, void *) -> void * { return (void *)&kZeroCopyHooks; }, nullptr,
                                       nullptr, nullptr));
    }
    EXPECT_EQ(DDS_REGISTRY_STATUS_OK, DDS_Registry_removeRecord(registry, "huvametp"));
}

} // namespace

namespace {

TEST(DynamicData2PluginLogRegister, CodesAreUniqueAndInTheirRange)
{
    const uint32_t codes[] = {
#define DDS_DD2PLUGIN_LOG_CODE(NAME, CODE, FORMAT) CODE,
        DDS_DYNAMICDATA2_PLUGIN_LOG_MESSAGES(DDS_DD2PLUGIN_LOG_CODE)
#undef DDS_DD2PLUGIN_LOG_CODE
    };
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) {
        EXPECT_GE(codes[i], 0x20f1600u);
        EXPECT_LE(codes[i], 0x20f16ffu);
        for (size_t j = i + 1; j < sizeof(codes) / sizeof(codes[0]); ++j)
            EXPECT_NE(codes[i], codes[j]);
    }
}

} // namespace
