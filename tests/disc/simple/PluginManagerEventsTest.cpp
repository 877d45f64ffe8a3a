#include "disc/simple/DiscoveryFixture.h"

namespace {

const MIGRtpsGuid kRemote = {{0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};

class PluginManagerEventsTest : public DiscoveryFixture {
protected:
    /* Offers the remote participant under participant plug-in 0 and returns what each endpoint plug-in was asked. */
    std::string offer(int32_t redundancy, std::initializer_list<QELBool> accepts, std::string *log = nullptr)
    {
        manager->property.desiredEndpointRedundancy = redundancy;
        int32_t column = 0;
        for (QELBool accept : accepts) {
            plugins[1 + column].accepts = accept;
            plugins[1 + column].calls.clear();
            ++column;
        }
        DISCRemoteParticipantRW area;
        memset(&area, 0, sizeof(area));
        area.endpointDiscoveryEnabled = 1;
        DISCBuiltinTopicParticipantData data;
        memset(&data, 0, sizeof(data));
        data.key = kRemote;
        const QELNtpTime time = {0, 0u};
        DiscLogCapture capture;
        EXPECT_TRUE(DISCPluginManager_activateEdpListenersForRemoteParticipant(manager, &manager->pdp[0], &area, &data,
                                                                               nullptr, &time, worker));
        if (log != nullptr) {
            *log = capture.output();
        }
        std::string offered;
        for (int32_t i = 0; i < column; ++i) {
            offered += plugins[1 + i].calls.empty() ? '-' : (area.accepted[0][i] ? 'A' : 'R');
        }
        EXPECT_EQ((int32_t)(offered.size() - std::count(offered.begin(), offered.end(), '-')), area.offeredCount[0]);
        return offered;
    }
};

class PluginManagerKeptDataTest : public DiscoveryFixture {
protected:
    void adjustManagerProperty(DISCPluginManagerProperty *managerProperty) override
    {
        managerProperty->endpointDiscoveryEnabled = 0;
    }
};

} // namespace

TEST_F(PluginManagerEventsTest, RedundancyDecidesHowManyEndpointPluginsAreOffered)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_NE(nullptr, registerEdp(&plugins[i]));
    }
    /* offered and accepted 'A', offered and rejected 'R', not offered '-' */
    const struct {
        int32_t redundancy;
        std::initializer_list<QELBool> accepts;
        const char *offered;
        const char *warning; /* null: none */
    } cases[] = {
        {1, {QEL_TRUE, QEL_TRUE, QEL_TRUE}, "A--", nullptr},
        {1, {QEL_FALSE, QEL_TRUE, QEL_TRUE}, "RA-", nullptr},
        {0, {QEL_FALSE, QEL_TRUE, QEL_TRUE}, "RA-", nullptr},
        {-1, {QEL_TRUE, QEL_FALSE, QEL_TRUE}, "ARA", nullptr},
        {2,
         {QEL_TRUE, QEL_FALSE, QEL_FALSE},
         "ARR",
         "only 1 EDP(s) accepted new remote participant (desired "
         "redundancy 2): 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X1C1\n"},
        {-1, {QEL_FALSE, QEL_FALSE, QEL_FALSE}, "RRR", "no EDPs accepted new remote participant: "},
    };
    for (const auto &c : cases) {
        std::string log;
        EXPECT_EQ(c.offered, offer(c.redundancy, c.accepts, &log)) << c.redundancy << " " << c.offered;
        if (c.warning == nullptr) {
            EXPECT_EQ(std::string::npos, log.find("accepted new remote participant (desired")) << log;
            EXPECT_EQ(std::string::npos, log.find("no EDPs")) << log;
        } else {
            EXPECT_NE(std::string::npos, log.find(c.warning)) << log;
        }
    }
}

TEST_F(PluginManagerEventsTest, PendingAuthenticationWaitsUntilTheParticipantIsAuthenticated)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerPdp(&plugins[1]));
    ASSERT_NE(nullptr, registerPdp(&plugins[2]));
    ASSERT_NE(nullptr, registerEdp(&plugins[3]));
    putRemoteParticipant(kRemote, {0, 2}, QEL_TRUE);
    DISCRemoteParticipantRW area;
    ASSERT_TRUE(remoteParticipant(kRemote, &area));
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    data.key = kRemote;
    const QELNtpTime time = {0, 0u};
    {
        DiscLogCapture log;
        EXPECT_TRUE(DISCPluginManager_activateEdpListenersForRemoteParticipant(manager, &manager->pdp[0], &area, &data,
                                                                               nullptr, &time, worker));
        EXPECT_TRUE(log.contains("(pending authentication)\n")) << log.output();
    }
    EXPECT_TRUE(plugins[3].calls.empty());

    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    EXPECT_TRUE(DISCPluginManager_onAfterRemoteParticipantAuthenticated(manager, &kRemote, &parameters, worker));
    /* under each participant plug-in that asserted it, in registration order */
    EXPECT_EQ((std::vector<std::string>{"authenticated"}), plugins[0].calls);
    EXPECT_TRUE(plugins[1].calls.empty());
    EXPECT_EQ((std::vector<std::string>{"authenticated"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"offered 0", "offered 0"}), plugins[3].calls);
    ASSERT_TRUE(remoteParticipant(kRemote, &area));
    EXPECT_EQ(0, area.authenticationPending);
    EXPECT_EQ(1, area.accepted[0][0]);
    EXPECT_EQ(1, area.accepted[2][0]);
    EXPECT_EQ(0, area.accepted[1][0]);

    const MIGRtpsGuid unknown = {{9, 9, 9}, DISC_PARTICIPANT_OBJECT_ID};
    EXPECT_FALSE(DISCPluginManager_onAfterRemoteParticipantAuthenticated(manager, &unknown, &parameters, worker));
}

TEST_F(PluginManagerEventsTest, IgnoringTellsTheEndpointPluginsOfferedUnderTheFirstAsserter)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerPdp(&plugins[1]));
    ASSERT_NE(nullptr, registerEdp(&plugins[2]));
    ASSERT_NE(nullptr, registerEdp(&plugins[3]));
    ASSERT_NE(nullptr, registerEdp(&plugins[4]));
    manager->property.desiredEndpointRedundancy = 1;
    plugins[2].accepts = QEL_FALSE;
    putRemoteParticipant(kRemote, {1});
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    ASSERT_TRUE(DISCPluginManager_onAfterRemoteParticipantAuthenticated(manager, &kRemote, &parameters, worker));
    for (int i = 2; i <= 4; ++i) {
        plugins[i].calls.clear();
    }
    DiscLogCapture log;
    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &kRemote, worker);
    EXPECT_EQ((std::vector<std::string>{"ignored"}), plugins[0].calls);
    EXPECT_EQ((std::vector<std::string>{"authenticated", "ignored"}), plugins[1].calls);
    EXPECT_EQ((std::vector<std::string>{"participant deleted rejected without info"}), plugins[2].calls);
    EXPECT_EQ((std::vector<std::string>{"participant deleted accepted without info"}), plugins[3].calls);
    EXPECT_TRUE(plugins[4].calls.empty()); /* never offered */
    DISCRemoteParticipantRW area;
    EXPECT_FALSE(remoteParticipant(kRemote, &area));
    EXPECT_TRUE(log.contains("remote entity removed from database: 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X1C1\n"))
        << log.output();
}

TEST_F(PluginManagerEventsTest, IgnoringAParticipantNoPluginAssertsRemovesItWithoutTellingEndpointPlugins)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    putRemoteParticipant(kRemote, {});
    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &kRemote, worker);
    EXPECT_EQ((std::vector<std::string>{"ignored"}), plugins[0].calls);
    EXPECT_TRUE(plugins[1].calls.empty());
    DISCRemoteParticipantRW area;
    EXPECT_FALSE(remoteParticipant(kRemote, &area));
    /* and an unknown participant calls nobody */
    plugins[0].calls.clear();
    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &kRemote, worker);
    EXPECT_TRUE(plugins[0].calls.empty());
}

TEST_F(PluginManagerEventsTest, LocalEndpointEventsGoByEntityKind)
{
    ASSERT_NE(nullptr, registerEdp(&plugins[0]));
    const PRESPsServiceLocalEndpointConfigListener *listener =
        (const PRESPsServiceLocalEndpointConfigListener *)service.endpointListener;
    ASSERT_NE(nullptr, listener);
    struct {
        uint32_t attributes;
        uint32_t pad;
        void *parameters;
    } endpointProperty = {0x4u, 0, nullptr};
    const struct {
        uint32_t kind;
        const char *enabled; /* null: ignored */
        const char *deleted;
    } cases[] = {
        {0x02u, "writer enabled", "writer deleted"},
        {0x43u, "writer enabled", "writer deleted"},
        {0x07u, "reader enabled", "reader deleted"},
        {0x44u, "reader enabled", "reader deleted"},
        {0xC2u, nullptr, nullptr},
        {0x0Au, nullptr, "reader deleted"},
    };
    for (const auto &c : cases) {
        const MIGRtpsGuid guid = {participant->guid.prefix, 0x00001200u | c.kind};
        plugins[0].calls.clear();
        listener->onAfterLocalEndpointEnabled(listener, &guid, &endpointProperty, worker);
        listener->onAfterLocalEndpointDeleted(listener, &guid, nullptr, worker);
        std::vector<std::string> expected;
        if (c.enabled != nullptr) {
            expected.push_back(c.enabled);
        }
        if (c.deleted != nullptr) {
            expected.push_back(c.deleted);
        }
        EXPECT_EQ(expected, plugins[0].calls) << std::hex << c.kind;
    }
    const MIGRtpsGuid writer = {participant->guid.prefix, 0x00001202u};
    plugins[0].calls.clear();
    endpointProperty.attributes = 0x3u;
    DiscLogCapture log;
    listener->onAfterLocalEndpointPropertyChanged(listener, &writer, &endpointProperty, worker);
    EXPECT_EQ((std::vector<std::string>{"writer changed"}), plugins[0].calls);
    EXPECT_EQ(0, plugins[0].lastFlag); /* only bit 2 is forwarded */
    EXPECT_EQ((const void *)&endpointProperty.parameters, plugins[0].lastParameters);
    EXPECT_TRUE(log.contains("DISCPluginManager_onAfterLocalEndpointPropertyChanged:announcing modified local "
                             "publication: 0X1010101,0X2020202,0X3030303,0X1202\n"
                             "DISCPluginManager_onAfterLocalEndpointPropertyChanged:at {"))
        << log.output();
}

TEST_F(PluginManagerEventsTest, CookiesBelongToTheirPluginAndSurviveTheirRecord)
{
    DISCPdpRegistration *first = registerPdp(&plugins[0]);
    DISCPdpRegistration *second = registerPdp(&plugins[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    REDACursor *cursor = REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES], worker);
    unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {1};
    unsigned char other[DISC_PLUGIN_DATA_LENGTH] = {1};
    other[DISC_PLUGIN_DATA_LENGTH - 1] = 2;
    DISCCookieHandle handle = {}, again = {}, last = {};
    ASSERT_TRUE(DISCPluginManager_assertCookie(manager, nullptr, &handle, cursor, &first->base, value, worker));
    ASSERT_TRUE(DISCPluginManager_assertCookie(manager, nullptr, &again, cursor, &first->base, value, worker));
    ASSERT_TRUE(DISCPluginManager_assertCookie(manager, nullptr, &last, cursor, &first->base, other, worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&handle.cookie, &again.cookie)); /* one record for equal values */
    EXPECT_NE(0, REDAWeakReference_compare(&handle.cookie, &last.cookie));

    const REDAWeakReference entity = REDA_WEAK_REFERENCE_INITIALIZER;
    void *node = nullptr;
    int32_t status = 0;
    {
        DiscLogCapture log;
        EXPECT_FALSE(
            DISCPluginManager_addToCookie(manager, &status, &node, cursor, &second->base, &handle, 0, &entity, worker));
        EXPECT_TRUE(log.contains("bad parameter cookieHandle->_plugin\n")) << log.output();
    }
    const int32_t poolBefore = manager->cookieEntityPool->freeTop;
    for (int32_t list : {0, 1, 1}) {
        ASSERT_TRUE(DISCPluginManager_addToCookie(manager, &status, &node, cursor, &first->base, &handle, list, &entity,
                                                  worker));
    }
    EXPECT_EQ(1, status);
    REDACursor_startAndResetFlags(cursor, nullptr);
    ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &handle.cookie));
    DISCCookieRW cookie;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &cookie, (int32_t)sizeof(cookie), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(1, cookie.list[0].count);
    EXPECT_EQ(2, cookie.list[1].count);
    EXPECT_EQ(node, cookie.list[1].last);

    EXPECT_TRUE(DISCPluginManager_removeCookie(manager, &status, cursor, &first->base, &handle, worker));
    EXPECT_EQ(poolBefore, manager->cookieEntityPool->freeTop); /* every node back in the pool */
    EXPECT_TRUE(DISCPluginManager_removeCookie(manager, &status, cursor, &first->base, &again, worker));
    EXPECT_FALSE(DISCPluginManager_removeCookie(manager, &status, cursor, &second->base, &last, worker));
}

TEST_F(PluginManagerKeptDataTest, WithoutEndpointDiscoveryACopyIsKeptUntilTheRecordGoes)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    ASSERT_NE(nullptr, registerEdp(&plugins[1]));
    putRemoteParticipant(kRemote, {0});
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    char name[] = "remote";
    unsigned char userData[] = {7, 8, 9};
    parameters.participant_name.name = name;
    parameters.user_data = {3, 3, userData};
    parameters.domain_id = 4;
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    data.key = kRemote;
    data.parameters = &parameters;

    const int32_t parametersFree = manager->participantDataPool.parameterDataPool->freeTop;
    const int32_t namesFree = manager->participantDataPool.participantNamePool->freeTop;
    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, "test", worker);
    ASSERT_NE(nullptr, cursor);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemote));
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, area);
    EXPECT_TRUE(DISCPluginManager_updateRemoteParticipantRW(manager, area, &data));
    ASSERT_NE(nullptr, area->keptData.parameters);
    EXPECT_STREQ("remote", area->keptData.parameters->participant_name.name);
    EXPECT_EQ(nullptr, area->keptData.parameters->participant_name.role_name);
    EXPECT_EQ(3, area->keptData.parameters->user_data.length);
    EXPECT_EQ(9, area->keptData.parameters->user_data.buffer[2]);
    EXPECT_EQ(4, area->keptData.parameters->domain_id);
    /* endpoint discovery is off for it: nobody is offered the participant */
    const QELNtpTime time = {0, 0u};
    DiscLogCapture log;
    EXPECT_TRUE(DISCPluginManager_activateEdpListenersForRemoteParticipant(manager, &manager->pdp[0], area, &data,
                                                                           nullptr, &time, worker));
    EXPECT_TRUE(log.contains("(pending endpoint discovery resumption)\n")) << log.output();
    EXPECT_TRUE(plugins[1].calls.empty());
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);

    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &kRemote, worker);
    EXPECT_EQ(parametersFree, manager->participantDataPool.parameterDataPool->freeTop);
    EXPECT_EQ(namesFree, manager->participantDataPool.participantNamePool->freeTop);
}

/* A later announcement replaces the kept copy: a name it lacks gives its buffer back, one it brings takes one. */
TEST_F(PluginManagerKeptDataTest, AReannouncementReplacesTheKeptNames)
{
    ASSERT_NE(nullptr, registerPdp(&plugins[0]));
    putRemoteParticipant(kRemote, {0});
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    char name[] = "remote";
    char role[] = "role";
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    data.key = kRemote;
    data.parameters = &parameters;
    REDAFastBufferPool *names = manager->participantDataPool.participantNamePool;
    const int32_t namesFree = names->freeTop;
    const int32_t parametersFree = manager->participantDataPool.parameterDataPool->freeTop;

    const struct {
        char *name;
        char *role;
        int32_t namesTaken;
    } announcements[] = {{name, nullptr, 1}, {nullptr, role, 1}, {name, role, 2}, {nullptr, nullptr, 0}};
    for (const auto &a : announcements) {
        SCOPED_TRACE(a.namesTaken);
        parameters.participant_name.name = a.name;
        parameters.participant_name.role_name = a.role;
        REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                            QEL_TRUE, "test", worker);
        ASSERT_NE(nullptr, cursor);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &kRemote));
        DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, area);
        EXPECT_TRUE(DISCPluginManager_updateRemoteParticipantRW(manager, area, &data));
        const PRESEntityNameQosPolicy &kept = area->keptData.parameters->participant_name;
        if (a.name == nullptr) {
            EXPECT_EQ(nullptr, kept.name);
        } else {
            EXPECT_STREQ(a.name, kept.name);
            EXPECT_NE(a.name, kept.name); /* a copy, not the sample's */
        }
        if (a.role == nullptr) {
            EXPECT_EQ(nullptr, kept.role_name);
        } else {
            EXPECT_STREQ(a.role, kept.role_name);
        }
        EXPECT_EQ(namesFree - a.namesTaken, names->freeTop);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &kRemote, worker);
    EXPECT_EQ(namesFree, names->freeTop);
    EXPECT_EQ(parametersFree, manager->participantDataPool.parameterDataPool->freeTop);
}
