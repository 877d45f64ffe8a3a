/*
 * A new participant has the four predefined types registered under their own names, unless its
 * "dds.builtin_type.auto_register" property says no in any letter case.
 */
#include <gtest/gtest.h>

#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantFactory.h"

namespace participant_predefined_types_test {
namespace {

TEST(ParticipantPredefinedTypes, TheAutoRegisterPropertyDecidesWhetherTheyAreThere)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const DDS_Long domain = TestDomain_for("ParticipantPredefinedTypes");
    const char *const names[] = {DDS_StringTypeSupport_get_type_name(), DDS_OctetsTypeSupport_get_type_name(),
                                 DDS_KeyedStringTypeSupport_get_type_name(),
                                 DDS_KeyedOctetsTypeSupport_get_type_name()};
    struct Case {
        const char *value; /* null: no such property */
        bool registered;
    } cases[] = {
        {nullptr, true}, {"FALSE", false}, {"no", false}, {"0", false}, {"maybe", true},
    };
    for (const Case &c : cases) {
        LoopbackProperties properties;
        if (c.value != nullptr) {
            properties.emplace_back("dds.builtin_type.auto_register", c.value);
        }
        DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, domain, properties);
        ASSERT_NE(participant, nullptr) << (c.value != nullptr ? c.value : "(none)");
        for (const char *name : names) {
            EXPECT_EQ(DDS_DomainParticipant_lookup_type_pluginI(participant, name) != nullptr, c.registered)
                << name << " with " << (c.value != nullptr ? c.value : "(none)");
        }
        /* Not registered is not refused: the application may register them itself. */
        if (!c.registered) {
            EXPECT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, names[3]), DDS_RETCODE_OK);
            EXPECT_NE(DDS_DomainParticipant_lookup_type_pluginI(participant, names[3]), nullptr);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

} // namespace
} // namespace participant_predefined_types_test
