#include <gtest/gtest.h>

#include <string.h>

#include "cdr/TypeCodeRecord.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTypesTestSupport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/String.h"
#include "osapi/Semaphore.h"

namespace {

TEST(BuiltinTypesPlugin, DefaultKeyedOctetsWriter)
{
    BuiltinEndpoint writer(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    ASSERT_NE(nullptr, writer.endpointData());
    EXPECT_EQ(2048, writer.sizes()->allocSize);
    EXPECT_EQ(1024, writer.sizes()->allocKeySize);
    EXPECT_EQ(2048, writer.sizes()->maxSize);
    EXPECT_EQ(1024, writer.sizes()->maxKeySize);
    EXPECT_EQ(1028, writer.defaultData()->keyStream.bufferLength);
    EXPECT_EQ(3080u, writer.defaultData()->serializedSampleMaxSize);
    EXPECT_NE(nullptr, writer.defaultData()->keyHashSample);
}

TEST(BuiltinTypesPlugin, TablesFillTheirSlots)
{
    for (int32_t index : {kString, kOctets, kKeyedString, kKeyedOctets}) {
        SCOPED_TRACE(index);
        PRESTypePlugin *plugin = newBuiltinPlugin(index);
        const bool keyed = index >= kKeyedString;
        EXPECT_EQ(0x00561234u, plugin->kind);
        EXPECT_EQ(2u, plugin->version);
        EXPECT_EQ(keyed ? 2 : 0, plugin->get_key_kind());
        EXPECT_EQ(keyed, plugin->instance_to_keyhash != nullptr);
        EXPECT_EQ(keyed, plugin->serialize_key != nullptr);
        EXPECT_EQ(keyed, plugin->deserialize_key != nullptr);
        EXPECT_EQ(nullptr, plugin->deserialize_key_sample);
        EXPECT_EQ(keyed, plugin->get_key != nullptr);
        EXPECT_NE(nullptr, plugin->get_buffer);
        EXPECT_NE(nullptr, plugin->typeCode);
        QELOsapiHeap_freeStructure(plugin);
    }
}

TEST(BuiltinTypesPlugin, ParticipantCloneCarriesTheLimits)
{
    BuiltinEndpoint reader(
        kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_READER,
        {{"dds.builtin_type.keyed_string.max_size", "300"}, {"dds.builtin_type.keyed_string.max_key_size", "40"}});
    ASSERT_NE(nullptr, reader.participantData());
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *config =
        (const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *)((PRESTypePluginDefaultParticipantData *)
                                                                            reader.participantData())
            ->userData;
    ASSERT_NE(nullptr, config);
    ASSERT_NE(nullptr, config->typeCode);
    EXPECT_NE(&DDS_g_tc_KeyedString, config->typeCode);
    EXPECT_EQ(40u, config->typeCode->members[0].type->length);
    EXPECT_EQ(300u, config->typeCode->members[1].type->length);
    /* The shared description keeps its unbounded members. */
    EXPECT_EQ(2147483647u, DDS_g_tc_KeyedString.members[0].type->length);
    EXPECT_EQ(2147483647u, DDS_g_tc_KeyedString.members[1].type->length);
    EXPECT_EQ(300, reader.sizes()->allocSize);
    EXPECT_EQ(40, reader.sizes()->allocKeySize);
}

TEST(BuiltinTypesPlugin, EndpointMayNotSetMaximalSizes)
{
    PresLogCapture log;
    BuiltinEndpoint refused(kOctets, PRES_TYPEPLUGIN_ENDPOINT_READER, {},
                            {{"dds.builtin_type.octets.max_size", "100"}});
    EXPECT_NE(nullptr, refused.participantData());
    EXPECT_EQ(nullptr, refused.endpointData());
    BuiltinEndpoint accepted(kOctets, PRES_TYPEPLUGIN_ENDPOINT_READER, {{"dds.builtin_type.octets.max_size", "100"}},
                             {{"dds.builtin_type.octets.alloc_size", "50"}});
    ASSERT_NE(nullptr, accepted.endpointData());
    EXPECT_EQ(50, accepted.sizes()->allocSize);
    EXPECT_EQ(100, accepted.sizes()->maxSize);
}

TEST(BuiltinTypesPlugin, UnboundedSizes)
{
    BuiltinEndpoint writer(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                           {{"dds.builtin_type.keyed_octets.max_size", "2147483647"},
                            {"dds.builtin_type.keyed_octets.max_key_size", "2147483647"}},
                           /* Unbounded samples need serialization buffers from the heap above some size. */
                           {{"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "4096"}});
    ASSERT_NE(nullptr, writer.endpointData());
    EXPECT_EQ(2147482623u, writer.defaultData()->serializedSampleMaxSize);
    EXPECT_EQ(2147482623u, writer.plugin()->get_serialized_sample_max_size(writer.endpointData(), QEL_TRUE, 5, 0));
    EXPECT_EQ(2147482623u, writer.plugin()->get_serialized_key_max_size(writer.endpointData(), QEL_FALSE, 0, 0));

    /* Copy sizes each destination buffer by its source. */
    DDS_KeyedOctets *to = (DDS_KeyedOctets *)writer.createSample();
    ASSERT_NE(nullptr, to);
    EXPECT_EQ(nullptr, to->key);
    EXPECT_EQ(nullptr, to->value);
    std::string longKey(5000, 'k');
    std::vector<DDS_Octet> value(70000, 0x5A);
    DDS_KeyedOctets from = {const_cast<char *>(longKey.c_str()), (DDS_Long)value.size(), value.data()};
    EXPECT_TRUE(writer.plugin()->copy_sample(writer.endpointData(), to, &from));
    EXPECT_EQ(longKey, to->key);
    ASSERT_EQ(70000, to->length);
    EXPECT_EQ(0, memcmp(value.data(), to->value, value.size()));

    /* A sample above the pool's buffers gets a heap buffer of its own exact serialized size, and fits it. */
    const uint32_t exact = writer.plugin()->get_serialized_sample_size(writer.endpointData(), QEL_TRUE,
                                                                       QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0, to);
    EXPECT_EQ(4u + 4u + 5001u + 3u + 4u + 70000u, exact);
    REDABuffer buffer = {0, nullptr};
    ASSERT_TRUE(PRESTypePluginDefaultEndpointData_getBuffer(writer.endpointData(), &buffer,
                                                            QEL_CDR_ENCAPSULATION_ID_CDR_LE, to));
    ASSERT_NE(nullptr, buffer.pointer);
    EXPECT_GE((uint32_t)buffer.length, exact);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.pointer, buffer.length);
    EXPECT_TRUE(writer.plugin()->serialize(writer.endpointData(), to, &stream, QEL_TRUE,
                                           QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, nullptr));
    EXPECT_EQ(exact, (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream));
    PRESTypePluginDefaultEndpointData_returnBuffer(writer.endpointData(), &buffer, QEL_CDR_ENCAPSULATION_ID_CDR_LE);

    /* The key conversions size an unbounded key holder as copy does. */
    DDS_KeyedOctets *holder = (DDS_KeyedOctets *)writer.createSample();
    EXPECT_TRUE(writer.plugin()->instance_to_key(writer.endpointData(), holder, to));
    EXPECT_EQ(longKey, holder->key);
    DDS_KeyedOctets *instance = (DDS_KeyedOctets *)writer.createSample();
    EXPECT_TRUE(writer.plugin()->key_to_instance(writer.endpointData(), instance, holder));
    EXPECT_EQ(longKey, instance->key);
    writer.destroySample(to);
    writer.destroySample(holder);
    writer.destroySample(instance);
}

/*
 * Bounded key and value sizes near the 32-bit limit: together they need more than 32 bits, and the largest
 * serialized sample counts as the largest size a plug-in gives, as for unbounded sizes. A sum wrapped to a few octets
 * gave the writer buffers too small for even a short sample.
 */
TEST(BuiltinTypesPlugin, BoundedSizesTooLargeTogetherGiveTheLargestSerializedSize)
{
    const struct {
        int32_t index;
        const char *prefix;
    } types[] = {{kKeyedOctets, "dds.builtin_type.keyed_octets."}, {kKeyedString, "dds.builtin_type.keyed_string."}};
    for (const auto &type : types) {
        for (const char *size : {"2147483000", "2147483646"}) {
            SCOPED_TRACE(std::string(type.prefix) + size);
            const std::string prefix = type.prefix;
            BuiltinEndpoint writer(type.index, PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                                   {{prefix + "max_size", size}, {prefix + "max_key_size", size}},
                                   {{"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "4096"}});
            ASSERT_NE(nullptr, writer.endpointData());
            EXPECT_EQ(2147482623u, writer.defaultData()->serializedSampleMaxSize);
            EXPECT_EQ(2147482623u, writer.plugin()->get_serialized_sample_max_size(writer.endpointData(), QEL_TRUE,
                                                                                   QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0));
            /* A short sample gets a buffer that holds it. */
            char key[] = "key";
            char text[] = "value";
            DDS_Octet octets[5] = {1, 2, 3, 4, 5};
            DDS_KeyedOctets keyedOctets = {key, 5, octets};
            DDS_KeyedString keyedString = {key, text};
            const void *sample = type.index == kKeyedOctets ? (const void *)&keyedOctets : (const void *)&keyedString;
            const uint32_t exact = writer.plugin()->get_serialized_sample_size(
                writer.endpointData(), QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0, sample);
            REDABuffer buffer = {0, nullptr};
            ASSERT_TRUE(PRESTypePluginDefaultEndpointData_getBuffer(writer.endpointData(), &buffer,
                                                                    QEL_CDR_ENCAPSULATION_ID_CDR_LE, sample));
            ASSERT_NE(nullptr, buffer.pointer);
            EXPECT_GE((uint32_t)buffer.length, exact);
            PRESTypePluginDefaultEndpointData_returnBuffer(writer.endpointData(), &buffer,
                                                           QEL_CDR_ENCAPSULATION_ID_CDR_LE);
        }
    }
}

TEST(BuiltinTypesPlugin, CopyRefusesSourcesLargerThanBoundedBuffers)
{
    BuiltinEndpoint reader(
        kKeyedString, PRES_TYPEPLUGIN_ENDPOINT_READER,
        {{"dds.builtin_type.keyed_string.max_size", "8"}, {"dds.builtin_type.keyed_string.max_key_size", "4"}});
    ASSERT_NE(nullptr, reader.endpointData());
    DDS_KeyedString *to = (DDS_KeyedString *)reader.createSample();
    const struct {
        const char *key;
        const char *value;
        bool ok;
    } cases[] = {
        {"abc", "1234567", true},
        {"abcd", "1", false},
        {"a", "12345678", false},
        {"", "", true},
    };
    DdsLogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        DDS_KeyedString from = {const_cast<char *>(c.key), const_cast<char *>(c.value)};
        EXPECT_EQ(c.ok, reader.plugin()->copy_sample(reader.endpointData(), to, &from) != 0);
        if (c.ok) {
            EXPECT_STREQ(c.key, to->key);
            EXPECT_STREQ(c.value, to->value);
        } else {
            EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to copy sample"));
        }
    }
    reader.destroySample(to);

    BuiltinEndpoint octets(kOctets, PRES_TYPEPLUGIN_ENDPOINT_READER, {{"dds.builtin_type.octets.max_size", "4"}});
    DDS_Octets *target = (DDS_Octets *)octets.createSample();
    DDS_Octet five[5] = {1, 2, 3, 4, 5};
    DDS_Octets tooLong = {5, five};
    EXPECT_FALSE(octets.plugin()->copy_sample(octets.endpointData(), target, &tooLong));
    DDS_Octets fits = {4, five};
    EXPECT_TRUE(octets.plugin()->copy_sample(octets.endpointData(), target, &fits));
    EXPECT_EQ(4, target->length);
    octets.destroySample(target);

    BuiltinEndpoint strings(kString, PRES_TYPEPLUGIN_ENDPOINT_READER);
    DDS_StringWrapper *text = (DDS_StringWrapper *)strings.createSample();
    DDS_StringWrapper none = {nullptr};
    EXPECT_FALSE(strings.plugin()->copy_sample(strings.endpointData(), text, &none));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to copy sample"));
    strings.destroySample(text);
}

TEST(BuiltinTypesPlugin, KeyConversionsStayInsideTheKeyBuffer)
{
    BuiltinEndpoint reader(kKeyedOctets, PRES_TYPEPLUGIN_ENDPOINT_READER,
                           {{"dds.builtin_type.keyed_octets.max_key_size", "4"}});
    ASSERT_NE(nullptr, reader.endpointData());
    DDS_KeyedOctets *holder = (DDS_KeyedOctets *)reader.createSample();
    char fits[] = "abc";
    char tooLong[] = "abcd";
    DDS_KeyedOctets instance = {fits, 0, nullptr};
    EXPECT_TRUE(reader.plugin()->instance_to_key(reader.endpointData(), holder, &instance));
    EXPECT_STREQ("abc", holder->key);
    DdsLogCapture log;
    instance.key = tooLong;
    EXPECT_FALSE(reader.plugin()->instance_to_key(reader.endpointData(), holder, &instance));
    EXPECT_NE(std::string::npos, log.take().find("!coping key"));
    EXPECT_STREQ("abc", holder->key);

    DDS_KeyedOctets target = {nullptr, 0, nullptr};
    EXPECT_TRUE(reader.plugin()->key_to_instance(reader.endpointData(), &target, holder));
    EXPECT_STREQ("abc", target.key);
    DDS_String_free(target.key);
    EXPECT_FALSE(reader.plugin()->key_to_instance(reader.endpointData(), nullptr, holder));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to copy key"));
    reader.destroySample(holder);
}

class RegisteredParticipant {
public:
    explicit RegisteredParticipant(TestProperties properties = {}) : properties_(std::move(properties))
    {
        memset(&participant_, 0, sizeof(participant_));
        participant_.mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        DDS_Builtin_initializeI(&participant_.builtin);
        participant_.typePluginParticipantInfo.property = *properties_.get();
    }
    ~RegisteredParticipant() { DDS_DomainParticipant_finalizeI(nullptr, &participant_); }
    DDS_DomainParticipant *get() { return &participant_; }

private:
    TestPropertyList properties_;
    DDS_DomainParticipant participant_;
};

TEST(BuiltinTypesPlugin, ParticipantRegistersTheFourTypesInOrder)
{
    RegisteredParticipant participant;
    EXPECT_EQ(DDS_RETCODE_OK, DDS_BuiltinTypes_register_typesI(participant.get()));
    for (const char *name : {"DDS::String", "DDS::Octets", "DDS::KeyedString", "DDS::KeyedOctets"}) {
        PRESTypePlugin *plugin = DDS_DomainParticipant_lookup_type_pluginI(participant.get(), name);
        ASSERT_NE(nullptr, plugin) << name;
        EXPECT_STREQ(name, plugin->endpointTypeName);
    }
    EXPECT_EQ(4, participant.get()->registeredTypeCount);
}

TEST(BuiltinTypesPlugin, AFailedRegistrationStopsTheRest)
{
    PresLogCapture log;
    RegisteredParticipant participant(TestProperties{{"dds.builtin_type.keyed_string.alloc_size", "2048"}});
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_BuiltinTypes_register_typesI(participant.get()));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registeredI(participant.get(), "DDS::String"));
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registeredI(participant.get(), "DDS::Octets"));
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registeredI(participant.get(), "DDS::KeyedString"));
    EXPECT_FALSE(DDS_DomainParticipant_is_type_registeredI(participant.get(), "DDS::KeyedOctets"));
}

TEST(BuiltinTypesPlugin, RegistrationArguments)
{
    DdsLogCapture log;
    using Register = DDS_ReturnCode_t (*)(DDS_DomainParticipant *, const char *);
    const Register registrations[] = {DDS_StringTypeSupport_register_type, DDS_OctetsTypeSupport_register_type,
                                      DDS_KeyedStringTypeSupport_register_type,
                                      DDS_KeyedOctetsTypeSupport_register_type};
    RegisteredParticipant participant;
    for (Register registration : registrations) {
        EXPECT_EQ(DDS_RETCODE_ERROR, registration(nullptr, "T"));
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, registration(participant.get(), nullptr));
    }
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetsTypeSupport_register_type(participant.get(), "MyBytes"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetsTypeSupport_register_type(participant.get(), "MyBytes"));
    PRESTypePlugin *plugin = DDS_DomainParticipant_lookup_type_pluginI(participant.get(), "MyBytes");
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("DDS::Octets", plugin->endpointTypeName);
    DDS_BuiltinTypePlugin_on_participant_detached(nullptr);
    DDS_BuiltinTypePlugin_on_endpoint_detached(nullptr);
}

} // namespace
