#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"

namespace {

class AnnouncedMaskTest : public DiscoveryFixture {};

} // namespace

/* Both simple plug-ins registered with a manager: what the local participant then announces. */
TEST_F(AnnouncedMaskTest, TheParticipantAnnouncesBothSimplePluginsEndpoints)
{
    const struct {
        int32_t security;
        int32_t kvdClient;
        uint32_t mask;
    } cases[] = {{0, 0, 0x3fu}, {1, 0, 0x0C0F003Fu}, {0, 1, 0x1BFu}};
    for (const auto &c : cases) {
        participant->property.securityEnabled = c.security;
        DISCPluginManager *own = DISCPluginManager_new(participant, database, managerArea, &property, worker);
        ASSERT_NE(nullptr, own);
        own->secureDiscovery = c.security; /* what a security plug-in's participant reports */
        DISCSimpleParticipantDiscoveryPlugin spdp;
        memset(&spdp, 0, sizeof(spdp));
        spdp.participant = participant;
        spdp.kvdClientMode = c.kvdClient;
        DISCSimpleParticipantDiscoveryPlugin_fillListener(&spdp);
        DISCSimpleEndpointDiscoveryPlugin sedp;
        memset(&sedp, 0, sizeof(sedp));
        sedp.participant = participant;
        DISCSimpleEndpointDiscoveryPlugin_fillListener(&sedp);
        unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
        spdp.registration =
            DISCPluginManager_registerParticipantDiscoveryPlugin(own, &spdp.listener.operations, zeros, worker);
        sedp.registration =
            DISCPluginManager_registerEndpointDiscoveryPlugin(own, 1, &sedp.listener.operations, zeros, worker);
        ASSERT_NE(nullptr, spdp.registration);
        ASSERT_NE(nullptr, sedp.registration);
        participant->property.builtinEndpointMask = 0;
        DISCPluginManager_onAfterLocalParticipantEnabled(own, &participant->guid, &participant->property, worker);
        EXPECT_EQ(c.mask, participant->property.builtinEndpointMask) << c.security << c.kvdClient;
        participant->property.securityEnabled = 0;
        EXPECT_TRUE(DISCPluginManager_shutdown(own, worker));
        EXPECT_TRUE(DISCPluginManager_delete(own, worker));
    }
    /* the fixture's manager takes the participant's listener back for its own shutdown */
    PRESParticipant_setLocalParticipantConfigListener(participant, &manager->participantListener, worker);
}
