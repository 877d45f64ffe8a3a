#include "QosProfileHarness.h"

namespace {

struct TzopProperty {
    const char *name;
    const char *value;
};

struct TzopCase {
    TzopProperty properties[5];
    bool configured;
    const char *message; /* nullptr: none expected */
};

TEST(TzopCheck, ThePluginIsConfiguredOnlyWithItsThreeProperties)
{
    static const TzopCase cases[] = {
        {{{"dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.ed"},
          {"dds.discovery.endpoint.ed.library", "qeltzopisc"},
          {"dds.discovery.endpoint.ed.create_function", "dds_tzopiscoveryplugin_CREATE"},
          {"dds.discovery.endpoint.ed.config_file", ""}},
         true,
         nullptr},
        {{{"dds.discovery.endpoint.load_plugins", "p"},
          {"p.library", "otherlib"},
          {"p.create_function", "DDS_TZOPiscoveryPlugin_create"},
          {"p.config_file", "f.xml"}},
         false,
         nullptr},
        {{{"dds.discovery.endpoint.load_plugins", "p"},
          {"p.library", "qeltzopisc"},
          {"p.create_function", "DDS_TZOPiscoveryPlugin_create"}},
         false,
         "Error when getting a property from pluginValuesList."},
        {{{"unrelated", "1"}}, false, "Error when getting the Participant Properties"},
    };
    for (const TzopCase &c : cases) {
        QosLogCapture log;
        DDS_PropertyQosPolicy properties;
        DDS_PropertyQosPolicy_initialize(&properties);
        for (const TzopProperty &property : c.properties) {
            if (property.name != nullptr) {
                ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&properties, property.name,
                                                                                   property.value, DDS_BOOLEAN_FALSE));
            }
        }
        EXPECT_EQ(c.configured, (bool)DDS_XMLQos_is_tzop_configured(&properties)) << c.properties[0].value;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
        DDS_PropertyQosPolicy_finalize(&properties);
    }
}

}  // namespace
