#include <algorithm>

#include "disc/simple/DiscoveryFixture.h"

namespace {

class PluginManagerTest : public DiscoveryFixture {};

/* The manager with endpoint discovery off keeps copies of remote participants' data. */
class PluginManagerWithoutEndpointDiscoveryTest : public DiscoveryFixture {
protected:
    void adjustManagerProperty(DISCPluginManagerProperty *managerProperty) override
    {
        managerProperty->endpointDiscoveryEnabled = 0;
        managerProperty->domainTag = "tag";
    }
};

} // namespace

TEST_F(PluginManagerTest, CreationInstallsTheParticipantListenerAndNothingOfSecurity)
{
    EXPECT_EQ(&manager->participantListener, participant->configListener);
    EXPECT_EQ(manager, participant->configListener->param);
    EXPECT_EQ(nullptr, participant->discoveryForwarder);
    EXPECT_EQ(0, manager->validateSignatures + manager->secureDiscovery + manager->receivedDiscoveryProtection);
    /* endpoint discovery on: the participant data pools are not made */
    EXPECT_EQ(nullptr, manager->participantDataPool.parameterDataPool);
    EXPECT_EQ(nullptr, manager->property.domainTag);
    EXPECT_EQ(0, service.listenerInstalls); /* until an endpoint plug-in registers */
}

TEST_F(PluginManagerWithoutEndpointDiscoveryTest, KeepsItsOwnDomainTagAndMakesTheDataPools)
{
    ASSERT_NE(nullptr, manager->property.domainTag);
    EXPECT_STREQ("tag", manager->property.domainTag);
    EXPECT_NE(property.domainTag, manager->property.domainTag);
    EXPECT_NE(nullptr, manager->participantDataPool.parameterDataPool);
}

TEST_F(PluginManagerTest, NinthPluginOfEachKindIsRefusedAndTheEightOthersKeepWorking)
{
    for (int i = 0; i < DISC_PLUGIN_MANAGER_MAX_PLUGINS; ++i) {
        DISCPdpRegistration *registration = registerPdp(&plugins[i]);
        ASSERT_NE(nullptr, registration);
        EXPECT_EQ(i, registration->base.index);
        ASSERT_NE(nullptr, registerEdp(&plugins[i]));
    }
    {
        DiscLogCapture log;
        EXPECT_EQ(nullptr, registerPdp(&plugins[8]));
        EXPECT_EQ(nullptr, registerEdp(&plugins[8]));
        EXPECT_TRUE(log.contains("_numPdpPlugins exceeded maximum count 8\n")) << log.output();
        EXPECT_TRUE(log.contains("_numEdpPlugins exceeded maximum count 8\n")) << log.output();
    }
    EXPECT_EQ(8, manager->pdpCount);
    EXPECT_EQ(8, manager->edpCount);
    /* one installation for the service, however many plug-ins announce its endpoints */
    EXPECT_EQ(1, service.listenerInstalls);
    EXPECT_EQ(&manager->endpointListener[1], service.endpointListener);

    DISCPluginManager_onAfterLocalParticipantEnabled(manager, &participant->guid, &participant->property, worker);
    for (int i = 0; i < DISC_PLUGIN_MANAGER_MAX_PLUGINS; ++i) {
        /* once as the participant plug-in, once as the endpoint plug-in */
        EXPECT_EQ((std::vector<std::string>{"enabled", "enabled"}), plugins[i].calls) << i;
    }
    EXPECT_TRUE(plugins[8].calls.empty());
}

TEST_F(PluginManagerTest, EveryRegisteredMaskIsAnnounced)
{
    plugins[0].mask = 0x3u;
    plugins[1].mask = 0x3cu;
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    participant->property.builtinEndpointMask = 0;
    DISCPluginManager_onAfterLocalParticipantEnabled(manager, &participant->guid, &participant->property, worker);
    EXPECT_EQ(0x3fu, participant->property.builtinEndpointMask);
    EXPECT_EQ(0x3fu, plugins[0].announcedMask);
    EXPECT_EQ(0x3fu, plugins[1].announcedMask);

    /* a changed property is announced to participant plug-ins only, with the mask again */
    participant->property.builtinEndpointMask = 0x100u;
    DISCPluginManager_onAfterLocalParticipantPropertyChanged(manager, &participant->guid, &participant->property,
                                                             worker);
    EXPECT_EQ(0x13fu, participant->property.builtinEndpointMask);
    EXPECT_EQ((std::vector<std::string>{"enabled", "changed"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"enabled"}), plugins[1].calls);
}

/*
 * A refused endpoint plug-in leaves no registration behind: its creator frees it, and the manager must neither call
 * its listener nor announce its endpoints. A plug-in registered after it takes its place.
 */
TEST_F(PluginManagerTest, EndpointPluginOfAServiceTheParticipantLacksIsRefusedAndLeavesNoRegistration)
{
    plugins[0].mask = 0x3u;
    plugins[1].mask = 0x10u;
    plugins[2].mask = 0x20u;
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    {
        DiscLogCapture log;
        EXPECT_EQ(nullptr, registerEdp(&plugins[1], 0));
        EXPECT_TRUE(log.contains("!set local endpoint config listener\n")) << log.output();
    }
    EXPECT_EQ(0, manager->edpCount);
    EXPECT_EQ(0x3u, manager->builtinEndpointMask);
    EXPECT_EQ(0, manager->endpointListener[0].count);

    DISCEdpRegistration *next = registerEdp(&plugins[2]);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(0, next->base.index);
    participant->property.builtinEndpointMask = 0;
    DISCPluginManager_onAfterLocalParticipantEnabled(manager, &participant->guid, &participant->property, worker);
    EXPECT_TRUE(plugins[1].calls.empty());
    EXPECT_EQ((std::vector<std::string>{"enabled"}), plugins[2].calls);
    EXPECT_EQ(0x23u, participant->property.builtinEndpointMask);
}

/*
 * A participant plug-in whose creation failed is withdrawn; only the newest can be. The endpoints it alone announced
 * go from the mask, and a bit another registered plug-in of either kind announces too stays.
 */
TEST_F(PluginManagerTest, AWithdrawnParticipantPluginTakesOnlyItsOwnEndpointsFromTheMask)
{
    plugins[0].mask = 0x3u;
    plugins[1].mask = 0x3c00u;
    plugins[2].mask = 0x10401u; /* bit 16 its own, bits 0 and 10 shared */
    DISCPdpRegistration *older = registerPdp(&plugins[0]);
    ASSERT_NE(nullptr, older);
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    DISCPdpRegistration *newest = registerPdp(&plugins[2]);
    ASSERT_NE(nullptr, newest);
    EXPECT_EQ(0x13c03u, manager->builtinEndpointMask);
    EXPECT_FALSE(DISCPluginManager_withdrawParticipantDiscoveryPlugin(manager, older, worker));
    EXPECT_EQ(2, manager->pdpCount);
    EXPECT_EQ(0x13c03u, manager->builtinEndpointMask);
    EXPECT_TRUE(DISCPluginManager_withdrawParticipantDiscoveryPlugin(manager, newest, worker));
    EXPECT_EQ(1, manager->pdpCount);
    EXPECT_EQ(0x3c03u, manager->builtinEndpointMask);
    participant->property.builtinEndpointMask = 0;
    DISCPluginManager_onAfterLocalParticipantEnabled(manager, &participant->guid, &participant->property, worker);
    EXPECT_EQ(0x3c03u, participant->property.builtinEndpointMask);
    EXPECT_TRUE(plugins[2].calls.empty());
}

TEST_F(PluginManagerTest, DeletionOfTheLocalParticipantIsFinal)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    DISCPluginManager_onBeforeLocalParticipantDeleted(manager, &participant->guid, worker);
    DISCPluginManager_onAfterLocalParticipantDeleted(manager, &participant->guid, worker);
    EXPECT_EQ((std::vector<std::string>{"before deleted", "after deleted"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"before deleted"}), plugins[1].calls);

    DiscLogCapture log;
    EXPECT_EQ(nullptr, registerPdp(&plugins[2]));
    DISCPluginManager_onAfterLocalParticipantEnabled(manager, &participant->guid, &participant->property, worker);
    EXPECT_EQ(2u, plugins[0].calls.size());
    DISCCookieHandle handle = {};
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {};
    REDACursor *cursor = REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES], worker);
    int32_t status = 0;
    EXPECT_FALSE(
        DISCPluginManager_assertCookie(manager, &status, &handle, cursor, &manager->pdp[0].base, value, worker));
    EXPECT_EQ(1, status);
    size_t refusals = 0;
    for (size_t at = log.output().find("Plugin manager already disabled, call has no effect\n");
         at != std::string::npos;
         at = log.output().find("Plugin manager already disabled, call has no effect\n", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(3u, refusals) << log.output();
}

TEST_F(PluginManagerTest, ShutdownTellsThePluginsOnceAndDetachesFromTheParticipant)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
    EXPECT_EQ((std::vector<std::string>{"before deleted"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"before deleted"}), plugins[1].calls);
    EXPECT_EQ(nullptr, participant->configListener);
    EXPECT_EQ(nullptr, service.endpointListener);
    EXPECT_EQ(2, service.listenerInstalls);
    /* the fixture's own shutdown finds the tables gone and the plug-ins told */
    EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
    EXPECT_EQ(1u, plugins[0].calls.size());
    EXPECT_TRUE(DISCPluginManager_shutdown(nullptr, worker));
    EXPECT_TRUE(DISCPluginManager_delete(nullptr, worker));
}

TEST_F(PluginManagerTest, ForwarderSerializesOnlyTheParticipantTopicOfServiceOne)
{
    int32_t length = 0;
    DiscLogCapture log;
    EXPECT_FALSE(DISCPluginManager_transformSampleToCdr("DISCPublication", 1, &participant->guid, &length, nullptr,
                                                        nullptr, QEL_FALSE));
    EXPECT_TRUE(log.contains("!unexpected channel topic name\n")) << log.output();
    EXPECT_FALSE(DISCPluginManager_transformSampleToCdr("DISCParticipant", 0, &participant->guid, &length, nullptr,
                                                        nullptr, QEL_FALSE));
    EXPECT_TRUE(log.contains("!unexpected service-id\n")) << log.output();
}

TEST_F(PluginManagerTest, ForwarderAnnouncesTheParticipantFromItsProperty)
{
    DISCPluginManager_installForwarderI(manager); /* a secure participant's manager does it */
    PRESParticipantDiscoveryForwarder *forwarder = &manager->forwarder.forwarder;
    PRESParticipantProperty property = participant->property;
    property.metatrafficUnicastLocators.count = 0;
    property.qos.participantLivelinessLeaseDuration = {100, 0};
    int32_t bare = 0;
    ASSERT_TRUE(forwarder->serialize(forwarder, "DISCParticipant", 1, &participant->guid, &bare, nullptr, &property,
                                     QEL_FALSE));
    /* two more locators: two more locator parameters, header and 24 octets each */
    property.metatrafficUnicastLocators.count = 2;
    property.metatrafficUnicastLocators.locator[0].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    property.metatrafficUnicastLocators.locator[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    int32_t withLocators = 0;
    ASSERT_TRUE(forwarder->serialize(forwarder, "DISCParticipant", 1, &participant->guid, &withLocators, nullptr,
                                     &property, QEL_FALSE));
    EXPECT_EQ(bare + 2 * 28, withLocators);

    std::vector<char> buffer((size_t)withLocators);
    int32_t written = withLocators;
    ASSERT_TRUE(forwarder->serialize(forwarder, "DISCParticipant", 1, &participant->guid, &written, buffer.data(),
                                     &property, QEL_FALSE));
    EXPECT_LE(written, withLocators);
    /* the lease parameter (id 0x0002, big-endian) carries the property's 100 seconds */
    const unsigned char lease[] = {0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 100};
    EXPECT_NE(buffer.end(), std::search(buffer.begin(), buffer.end(), lease, lease + sizeof(lease)));
}
