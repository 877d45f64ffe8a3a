/*
 * A discovery plug-in named in the participant's properties whose library, create function or symbol cannot be had
 * refuses the participant, with what was missing in the log and nothing of the library left open.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "support/TestDomain.h"

namespace participant_discovery_plugin_load_test {
namespace {

TEST(ParticipantDiscoveryPluginLoad, AMissingLibraryFunctionOrSymbolRefusesTheParticipant)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_ParticipantChannelOperations saved = DDS_ParticipantChannel_g_operations;
    ParticipantStandIns_installChannels();
    const DDS_Long domain = TestDomain_for("ParticipantDiscoveryPluginLoad");
    /* The process's first participant starts the logger, which would take over the print function of a capture. */
    DDS_DomainParticipant *first = LoopbackParticipant_create(factory, domain, {});
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, first), DDS_RETCODE_OK);

    struct Case {
        const char *list;
        const char *library;
        const char *function; /* null: no create_function property */
        const char *logged;
    } cases[] = {
        {"dds.discovery.participant.load_plugins", "qel_no_such_discovery_library", "QELMockDiscovery_create",
         "!failed to load library\n"},
        {"dds.discovery.participant.load_plugins", QEL_MOCK_DISCOVERY_PLUGIN_PATH, nullptr,
         "!get dds.discovery.mine.create_function\n"},
        {"dds.discovery.participant.load_plugins", QEL_MOCK_DISCOVERY_PLUGIN_PATH, "QELMockDiscovery_noSuchFunction",
         "!get pointer to discovery plugin create function\n"},
        {"dds.discovery.endpoint.load_plugins", QEL_MOCK_DISCOVERY_PLUGIN_PATH, "QELMockDiscovery_noSuchFunction",
         "!get pointer to discovery plugin create function\n"},
    };
    for (const Case &c : cases) {
        LoopbackProperties properties = {{c.list, "dds.discovery.mine"}, {"dds.discovery.mine.library", c.library}};
        if (c.function != nullptr) {
            properties.emplace_back("dds.discovery.mine.create_function", c.function);
        }
        DdsLogCapture log;
        DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, domain, properties);
        EXPECT_EQ(participant, nullptr) << c.logged;
        EXPECT_TRUE(log.contains(c.logged)) << log.output();
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
    }
    DDS_ParticipantChannel_g_operations = saved;
}

} // namespace
} // namespace participant_discovery_plugin_load_test
