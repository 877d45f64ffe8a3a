#include <string>
#include <vector>

#include "commend/FacadeFixture.h"
#include "osapi/Md5.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantFixture.h"

namespace {

/* A plug-in suite that counts the token returns deletion makes. */
int g_identityReturns = 0;
int g_permissionsReturns = 0;

QELBool countIdentityReturn(PRESParticipant *, void *)
{
    ++g_identityReturns;
    return QEL_TRUE;
}

QELBool countPermissionsReturn(PRESParticipant *, void *)
{
    ++g_permissionsReturns;
    return QEL_FALSE; /* deletion goes on */
}

class ParticipantPropertyTest : public FacadeFixture {
protected:
    void SetUp() override
    {
        FacadeFixture::SetUp();
        recordArea = REDADatabase_createExclusiveArea(database, 30, worker);
        facadeProperty = defaultActiveFacadeProperty();
        PRESParticipantProperty_getDefault(&property);
        property.isPassive = 1;
        property.facadeProperty = &facadeProperty;
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            PRESParticipant_removeTables(participant, worker);
            EXPECT_TRUE(PRESParticipant_delete(participant, nullptr, worker));
        }
        REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        FacadeFixture::TearDown();
    }
    void create(const PRESSecurityPluginInterface *security = nullptr)
    {
        const MIGRtpsGuid guid = {{1, 2, 3}, 0x1C1u};
        participant =
            PRESParticipant_new(&guid, configurator, factory, database, clock, clock, tableArea, recordArea, nullptr,
                                nullptr, &property, nullptr, 0, security, nullptr, nullptr, nullptr, worker);
        ASSERT_NE(nullptr, participant);
    }
    REDAExclusiveArea *recordArea = nullptr;
    COMMENDActiveFacadeProperty facadeProperty;
    PRESParticipantProperty property;
    PRESParticipant *participant = nullptr;
};

} // namespace

TEST_F(ParticipantPropertyTest, ImmutableFieldsAreRefusedByName)
{
    create();
    PRESParticipantProperty changed = property;
    changed.resourceLimits.topicDataMaxLength = 512;
    int32_t status = 0;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_EQ(0x20d1005, status);
    EXPECT_TRUE(log.contains("!equal property: topic data max"));
    EXPECT_EQ(256, participant->property.resourceLimits.topicDataMaxLength);
}

TEST_F(ParticipantPropertyTest, NamesChangeBeforeEnableOnly)
{
    create();
    PRESParticipantProperty changed = property;
    char name[] = "renamed";
    changed.qos.participantName.name = name;
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_STREQ("renamed", participant->property.qos.participantName.name);
    EXPECT_NE(name, participant->property.qos.participantName.name); /* the participant's own buffer */

    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    char other[] = "other";
    changed.qos.participantName.name = other;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_TRUE(log.contains("!modify immutable property of Participant"));
    EXPECT_STREQ("renamed", participant->property.qos.participantName.name);
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
}

TEST_F(ParticipantPropertyTest, UserDataLongerThanTheBufferIsRefusedNotCut)
{
    create();
    PRESParticipantProperty changed = property;
    DDS_Octet bytes[300];
    memset(bytes, 7, sizeof(bytes));
    changed.qos.userData = {300, 300, bytes};
    int32_t status = 0;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_TRUE(log.contains("!copy sequence for Participant"));
    changed.qos.userData = {257, 257, bytes};
    EXPECT_TRUE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_EQ(257, participant->property.qos.userData.length);
}

/* What a refused change carries beside its new user data and property list. */
enum class RefusedParticipantChange { RenamedOnceEnabled, MorePropertiesThanTheListHolds, MoreTextThanTheListHolds };

/*
 * A change the participant refuses changes nothing: not the user data nor the property list given with it, which
 * the participant would otherwise announce with its next change although the application was told it failed.
 */
TEST_F(ParticipantPropertyTest, ARefusedChangeKeepsTheUserDataAndPropertiesItCameWith)
{
    const RefusedParticipantChange cases[] = {RefusedParticipantChange::RenamedOnceEnabled,
                                              RefusedParticipantChange::MorePropertiesThanTheListHolds,
                                              RefusedParticipantChange::MoreTextThanTheListHolds};
    create();
    PRESParticipantProperty before = property;
    DDS_Octet beforeBytes[] = {'b', 'e', 'f', 'o', 'r', 'e'};
    before.qos.userData = {(DDS_Long)sizeof(beforeBytes), (DDS_Long)sizeof(beforeBytes), beforeBytes};
    TestPropertyPolicyArea beforeList;
    beforeList.attach(&before.qos.property);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&before.qos.property, "kept.name", "kept value"));
    char name[] = "named";
    before.qos.participantName.name = name;
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &before, worker));
    const int32_t listMaximum = participant->property.resourceLimits.participantPropertyListMaxLength;
    const int32_t textMaximum = participant->property.resourceLimits.participantPropertyStringMaxLength;

    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    for (RefusedParticipantChange c : cases) {
        PRESParticipantProperty changed = before;
        DDS_Octet afterBytes[] = {'a', 'f', 't', 'e', 'r'};
        changed.qos.userData = {(DDS_Long)sizeof(afterBytes), (DDS_Long)sizeof(afterBytes), afterBytes};
        std::vector<PRESProperty> entries((size_t)listMaximum + 1);
        std::vector<char> text((size_t)textMaximum * 2 + 64);
        memset(&changed.qos.property, 0, sizeof(changed.qos.property));
        changed.qos.property.maximum = (uint32_t)entries.size();
        changed.qos.property.entries = entries.data();
        changed.qos.property.stringArea = text.data();
        changed.qos.property.stringCapacity = (int32_t)text.size();
        char other[] = "other";
        switch (c) {
        case RefusedParticipantChange::RenamedOnceEnabled:
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&changed.qos.property, "new.name", "new value"));
            changed.qos.participantName.name = other;
            break;
        case RefusedParticipantChange::MorePropertiesThanTheListHolds:
            for (int32_t i = 0; i <= listMaximum; ++i) {
                const std::string entry = "entry." + std::to_string(i);
                ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&changed.qos.property, entry.c_str(), "v"));
            }
            break;
        case RefusedParticipantChange::MoreTextThanTheListHolds:
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&changed.qos.property, "new.name",
                                                                std::string((size_t)textMaximum, 'x').c_str()));
            break;
        }
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_setProperty(participant, &status, &changed, worker)) << (int)c;
        const PRESParticipantQos &stored = participant->property.qos;
        EXPECT_EQ(std::string((const char *)stored.userData.buffer, (size_t)stored.userData.length), "before")
            << (int)c;
        ASSERT_EQ(stored.property.length, 1u) << (int)c;
        EXPECT_STREQ(stored.property.entries[0].name, "kept.name") << (int)c;
        EXPECT_STREQ(stored.property.entries[0].value, "kept value") << (int)c;
        EXPECT_STREQ(stored.participantName.name, "named") << (int)c;
        /* Each case from the same start, whatever the one before it left. */
        ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &before, worker));
    }
    /* And a change that fits is taken whole. */
    PRESParticipantProperty fits = before;
    DDS_Octet fitsBytes[] = {'f', 'i', 't', 's'};
    fits.qos.userData = {(DDS_Long)sizeof(fitsBytes), (DDS_Long)sizeof(fitsBytes), fitsBytes};
    TestPropertyPolicyArea fitsList;
    fitsList.attach(&fits.qos.property);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&fits.qos.property, "new.name", "new value"));
    EXPECT_TRUE(PRESParticipant_setProperty(participant, &status, &fits, worker));
    const PRESParticipantQos &stored = participant->property.qos;
    EXPECT_EQ(std::string((const char *)stored.userData.buffer, (size_t)stored.userData.length), "fits");
    ASSERT_EQ(stored.property.length, 1u);
    EXPECT_STREQ(stored.property.entries[0].value, "new value");
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
}

TEST_F(ParticipantPropertyTest, WithSecurityEverySwitchedOffCheckIsSaidAndTokensGoBack)
{
    TestPropertyPolicyArea list;
    list.attach(&property.qos.property);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(
        &property.qos.property, "dds.participant.discovery_config.disable_signature_validation", "true"));
    property.securityEnabled = 1;
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.returnIdentityToken = countIdentityReturn;
    plugin.returnPermissionsToken = countPermissionsReturn;
    PRESSecurityPluginInterface security;
    memset(&security, 0, sizeof(security));
    security.plugin = &plugin;
    security.allowUnauthenticatedParticipants = QEL_TRUE;
    g_identityReturns = g_permissionsReturns = 0;
    {
        ParticipantLogCapture log;
        create(&security);
        EXPECT_TRUE(log.contains("disable_signature_validation"));
        EXPECT_FALSE(log.contains("disable_participant_security_info_validation"));
        EXPECT_TRUE(log.contains("allow_unauthenticated_participants"));
    }
    EXPECT_NE(nullptr, participant->sampleHashPool);
    EXPECT_TRUE(PRESParticipant_isSignatureValidationDisabled(participant));
    EXPECT_TRUE(PRESParticipant_isUnauthenticatedParticipantAllowed(participant));
    PRESParticipant_removeTables(participant, worker);
    ParticipantLogCapture log;
    EXPECT_TRUE(PRESParticipant_delete(participant, nullptr, worker));
    participant = nullptr;
    EXPECT_EQ(1, g_identityReturns);
    EXPECT_EQ(1, g_permissionsReturns);
    EXPECT_TRUE(log.contains("!security function return permissions token"));
}

TEST_F(ParticipantPropertyTest, GetPropertyFillsOnlyTheCallersBuffersAndRefusesSmallOnes)
{
    create();
    PRESParticipantProperty changed = property;
    DDS_Octet bytes[20];
    memset(bytes, 3, sizeof(bytes));
    changed.qos.userData = {20, 20, bytes};
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &changed, worker));

    PRESParticipantProperty out;
    memset(&out, 0, sizeof(out));
    DDS_Octet room[32];
    out.qos.userData = {(DDS_Long)sizeof(room), 0, room};
    ASSERT_TRUE(PRESParticipant_getProperty(participant, &out, worker));
    EXPECT_EQ(room, out.qos.userData.buffer);
    EXPECT_EQ(20, out.qos.userData.length);
    EXPECT_EQ(0, memcmp(room, bytes, 20));
    EXPECT_EQ(256, out.resourceLimits.topicDataMaxLength);

    DDS_Octet small[8];
    out.qos.userData = {(DDS_Long)sizeof(small), 0, small};
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_getProperty(participant, &out, worker));
    EXPECT_TRUE(log.contains("!copy sequence for Participant"));
}

/*
 * Whether a secure participant's discovery reads participant announcements statelessly is one setting that the
 * participant and its discovery plug-in both read: they must agree on it, however the boolean is spelled.
 */
TEST_F(ParticipantPropertyTest, TheStatelessDiscoveryReaderSettingReadsAsTheBooleanDiscoveryReads)
{
    const char kName[] = "dds.participant.discovery_config.use_stateless_participant_discovery_reader";
    const struct {
        const char *value;
        bool stateless;
    } cases[] = {
        {nullptr, false}, {"1", true},      {"0", false},  {"true", true},   {"TRUE", true},
        {"Yes", true},    {"false", false}, {"no", false}, {"maybe", false}, {"2", false},
    };
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.returnIdentityToken = countIdentityReturn;
    plugin.returnPermissionsToken = countIdentityReturn;
    PRESSecurityPluginInterface security;
    memset(&security, 0, sizeof(security));
    security.plugin = &plugin;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        TestPropertyPolicyArea list;
        list.attach(&property.qos.property);
        if (c.value != nullptr) {
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&property.qos.property, kName, c.value));
        }
        QELBool discoveryReads = QEL_FALSE;
        PRESPropertyQosPolicy_getBooleanValue(&property.qos.property, &discoveryReads, kName);
        ASSERT_EQ(c.stateless, discoveryReads != 0) << "the table is what the discovery plug-in reads";
        property.securityEnabled = 1;
        create(&security);
        EXPECT_EQ(c.stateless, PRESParticipant_getStatelessDiscoveryReaderFlag(participant) != 0);
        PRESParticipant_removeTables(participant, worker);
        EXPECT_TRUE(PRESParticipant_delete(participant, nullptr, worker));
        participant = nullptr;
    }
}

namespace {

/* A discovery forwarder whose serialized participant is its user data, and the trusted states the plug-in is given. */
QELBool serializeUserData(PRESParticipantDiscoveryForwarder *, const char *, int32_t, const void *, int32_t *size,
                          void *buffer, const void *qos, QELBool)
{
    const PRESSequenceOctet &userData = ((const PRESParticipantProperty *)qos)->qos.userData;
    *size = userData.length;
    if (buffer != nullptr) {
        memcpy(buffer, userData.buffer, (size_t)userData.length);
    }
    return QEL_TRUE;
}

std::vector<std::vector<uint8_t>> g_trustedHashes;

QELBool keepTrustedHash(PRESParticipant *, PRESSecurityHandle, const void *state)
{
    const uint8_t *hash = (const uint8_t *)state + 3 * sizeof(uint32_t);
    g_trustedHashes.emplace_back(hash, hash + 16);
    return QEL_TRUE;
}

} // namespace

/*
 * An enabled secure participant's trusted state holds the hash of what it announces: a change of its property
 * announces new data, so the plug-in must get the new hash, or peers that meet the participant afterwards compare
 * their discovery data with a state that no longer matches it.
 */
TEST_F(ParticipantPropertyTest, AChangeOnceEnabledGivesTheSecurityPluginTheHashOfTheNewAnnouncement)
{
    property.securityEnabled = 1;
    /* Static: the participant calls on them again when the fixture deletes it, after this body has returned. */
    static PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.setLocalParticipantTrustedState = keepTrustedHash;
    static PRESSecurityPluginInterface security;
    memset(&security, 0, sizeof(security));
    security.plugin = &plugin;
    create(&security);
    static PRESParticipantDiscoveryForwarder forwarder = {serializeUserData};
    participant->discoveryForwarder = &forwarder;
    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    g_trustedHashes.clear();

    PRESParticipantProperty changed = property;
    DDS_Octet bytes[] = {'a', 'f', 't', 'e', 'r'};
    changed.qos.userData = {(DDS_Long)sizeof(bytes), (DDS_Long)sizeof(bytes), bytes};
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    uint8_t expected[16];
    QELOsapiMd5_compute(expected, bytes, sizeof(bytes));
    ASSERT_EQ(1u, g_trustedHashes.size());
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 16), g_trustedHashes.back());
    /* an unchanged property is stated again all the same */
    ASSERT_TRUE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_EQ(2u, g_trustedHashes.size());

    /* a plug-in refusing the new state fails the change */
    plugin.setLocalParticipantTrustedState = nullptr;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_setProperty(participant, &status, &changed, worker));
    EXPECT_TRUE(log.contains("update trusted state"));
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
}
