#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryXmlPlugin.h"

namespace {

/* A participant layer that records what it was asked to register and answers with a set code. */
struct FakeParticipant {
    static DDS_ReturnCode_t answer;
    static int calls;
    static PRESTypePlugin seen;
    static void *seenData;
    static std::string seenName;
    static DDS_ReturnCode_t registerType(DDS_DomainParticipant *, const char *typeName, PRESTypePlugin *plugin,
                                         void *data)
    {
        ++calls;
        seen = *plugin;
        seenData = data;
        seenName = typeName;
        return answer;
    }
};
DDS_ReturnCode_t FakeParticipant::answer = DDS_RETCODE_OK;
int FakeParticipant::calls = 0;
PRESTypePlugin FakeParticipant::seen;
void *FakeParticipant::seenData = nullptr;
std::string FakeParticipant::seenName;
const DDS_DynamicDataParticipantServices kFakeServices = {FakeParticipant::registerType};

DDS_DomainParticipant *const kParticipant = reinterpret_cast<DDS_DomainParticipant *>(0x1000);

class DynamicDataTypeSupports : public DynamicData2Fixture {
protected:
    void SetUp() override
    {
        FakeParticipant::answer = DDS_RETCODE_OK;
        FakeParticipant::calls = 0;
        DDS_DynamicDataParticipantServices_register(&kFakeServices);
    }
    void TearDown() override
    {
        DDS_DynamicDataParticipantServices_register(nullptr);
        DynamicData2Fixture::TearDown();
    }
    DDS_TypeCode *keyedType()
    {
        DDS_TypeCode *tc = keep(tcStruct("K"));
        tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        tcAdd(tc, "v", &DDS_g_tc_double);
        return tc;
    }
};

struct MaxSizeCase {
    uint32_t maxSizeSerialized;
    bool accepted;
};
const MaxSizeCase kMaxSizeCases[] = {{0u, false}, {1u, false}, {2u, true}, {0xFFFFFFFFu, true}};

TEST_F(DynamicDataTypeSupports, SerializedMaximumMustBeAboveOne)
{
    for (const MaxSizeCase &c : kMaxSizeCases) {
        DDS_DynamicDataTypeProperty property = dd2TypeProperty();
        property.max_size_serialized = c.maxSizeSerialized;
        DynamicDataCapture cap;
        DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(keyedType(), &property);
        EXPECT_EQ(support != nullptr, c.accepted) << c.maxSizeSerialized;
        EXPECT_EQ(cap.contains("ERROR: Bad parameter: property.serialization.max_size_serialized"), !c.accepted)
            << cap.output();
        DDS_DynamicDataTypeSupport_delete(support);
    }
}

TEST_F(DynamicDataTypeSupports, RegistrationHandsTheTableAndSupportToTheParticipant)
{
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(keyedType(), &property);
    ASSERT_NE(support, nullptr);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, kParticipant, "K"), DDS_RETCODE_OK);
    EXPECT_EQ(FakeParticipant::calls, 1);
    EXPECT_EQ(FakeParticipant::seenName, "K");
    EXPECT_EQ(FakeParticipant::seenData, support->dynamicData2->pluginSupport);
    EXPECT_EQ(FakeParticipant::seen.kind, 0x0044594Eu);
    EXPECT_EQ(FakeParticipant::seen.version, 2u);
    EXPECT_STREQ(FakeParticipant::seen.endpointTypeName, "@DynamicData");
    EXPECT_EQ(FakeParticipant::seen.get_key_kind(), DDS_RETCODE_UNSUPPORTED); /* keyed */
    EXPECT_EQ(FakeParticipant::seen.typeCode, support->dynamicData2->pluginSupport->optimizedType->typeCode);
    EXPECT_EQ(FakeParticipant::seen.selfReference, nullptr); /* no keep-serialized */

    FakeParticipant::answer = DDS_RETCODE_PRECONDITION_NOT_MET;
    DynamicDataCapture cap;
    EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, kParticipant, "K"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(cap.contains("!register type K")) << cap.output();
    DDS_DynamicDataTypeSupport_delete(support);
}

TEST_F(DynamicDataTypeSupports, NullArgumentsOfTheTwoRegistrations)
{
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(keyedType(), &property);
    ASSERT_NE(support, nullptr);
    {
        DynamicDataCapture cap;
        EXPECT_EQ(DDS_DynamicDataTypeSupport_register_type(support, kParticipant, nullptr), DDS_RETCODE_ERROR);
        EXPECT_EQ(cap.output(), "");
    }
    DynamicDataCapture cap;
    EXPECT_EQ(DDS_DynamicData2TypeSupport_register_type(support->dynamicData2, kParticipant, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(cap.contains("ERROR: Bad parameter: type_name")) << cap.output();
    EXPECT_EQ(FakeParticipant::calls, 0);
    DDS_DynamicDataTypeSupport_delete(support);
}

TEST_F(DynamicDataTypeSupports, ProxyOwnsItsTypeSupportAndRegistersThroughIt)
{
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DDS_ProxyTypeSupport *proxy = DDS_DynamicDataProxyTypeSupport_new(keyedType(), &property);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->registerType(kParticipant, "K", proxy->data), DDS_RETCODE_OK);
    EXPECT_EQ(FakeParticipant::calls, 1);
    DDS_ProxyTypeSupport_delete(proxy); /* releases the type support: the sanitizer build reports a leak otherwise */
}

DDS_ReturnCode_t refuseRegistration(DDS_DomainParticipant *, const char *)
{
    return DDS_RETCODE_ERROR;
}

TEST_F(DynamicDataTypeSupports, UserProxyCallsTheApplicationsFunction)
{
    DDS_ProxyTypeSupport *proxy = DDS_UserProxyTypeSupport_new(refuseRegistration);
    ASSERT_NE(proxy, nullptr);
    DynamicDataCapture cap;
    EXPECT_EQ(proxy->registerType(kParticipant, "U", proxy->data), DDS_RETCODE_ERROR);
    EXPECT_TRUE(cap.contains("!Register type")) << cap.output();
    DDS_ProxyTypeSupport_delete(proxy);
}

TEST_F(DynamicDataTypeSupports, FactoryXmlPluginReachesThisModule)
{
    DDS_DynamicDataTypeSupport_registerFactoryServices();
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(nullptr);
    ASSERT_NE(plugin, nullptr);
    DDS_DynamicDataTypeProperty property = dd2TypeProperty();
    DDS_ProxyTypeSupport *proxy = plugin->createDynamicDataTypeSupport(keyedType(), &property);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->registerType, DDS_DynamicDataProxyTypeSupport_registerTupe);
    EXPECT_EQ(proxy->registerType(kParticipant, "FromXml", proxy->data), DDS_RETCODE_OK);
    EXPECT_EQ(FakeParticipant::seenName, "FromXml");
    DDS_ProxyTypeSupport_delete(proxy);
    DDS_FactoryXmlPlugin_delete(plugin);
    DDS_DynamicDataServices_register(nullptr);
}

} // namespace
