#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ParticipantFixture.h"
#include "ParticipantModelSteps.h"
#include "SecurityPeerTest.h"
#include "dds/qos/DataRepresentation.h"
#include "pres/participant/LocatorParticipantTable.h"

/*
 * A seeded random run of what discovery does to one participant's remote
 * participants, beside a model of what DDS asks: an announcement creates the
 * record or refreshes its mutable data (locators, user data, properties,
 * names) and stamps its liveliness, a changed lease is refused, liveliness
 * assertions stamp, unregistration marks and removes an expired participant
 * when liveliness is checked, the purge removes or unregisters participants
 * whose lease ran out, and an ignored participant is gone and refused. Beside
 * it the locator table's view of which local locators reach which participant.
 */

namespace remote_model {

const int kPeers = 3;
const int32_t kLeases[kPeers] = {5, 12, 30};

struct RemoteModelConfig {
    const char *name;
    bool livelinessCheck;
    bool statelessDiscoveryReader;
    int32_t peerLimit;   /* -1: none */
    int32_t ignoreLimit; /* -1: none */
    int32_t replacementKind;
};

std::ostream &operator<<(std::ostream &out, const RemoteModelConfig &config)
{
    return out << config.name;
}

MIGRtpsGuidPrefix peerPrefix(int peer)
{
    return {0xA0u + (uint32_t)peer, 0x02u, 0x03u};
}

struct ModelPeer {
    bool present = false;
    bool unregistered = false;
    std::vector<uint32_t> metatrafficPorts;
    std::vector<uint32_t> defaultPorts;
    std::vector<uint32_t> multicastPorts; /* metatraffic multicast */
    std::vector<unsigned char> userData;
    std::vector<std::pair<std::string, std::string>> properties;
    bool hasName = false;
    bool hasRole = false;
    std::string name;
    std::string role;
    int32_t automaticSec = 0;
    int32_t manualSec = 0;
};

struct ModelLocatorRecord {
    int32_t leaseSec;
    int32_t secure;
    int32_t lastPingSec;
};

class ParticipantModelRemoteTest : public SecurityPeerTest,
                                   public ::testing::WithParamInterface<std::tuple<RemoteModelConfig, unsigned>> {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        const RemoteModelConfig &config = std::get<0>(GetParam());
        participant = local->participant;
        PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
        limits.ignoredEntityReplacementKind = config.replacementKind;
        REDAInlineList_init(&participant->remoteParticipantLists[0]);
        if (config.peerLimit >= 0 || config.ignoreLimit >= 0) {
            /* the tables are made with the participant: made again here with the limits */
            PRESParticipant_removeTables(participant, worker);
            PRESParticipant_destroyCursorSlots(participant, worker);
            for (auto limit : {std::make_pair(&limits.remoteParticipants, config.peerLimit),
                               std::make_pair(&limits.ignoredEntities, config.ignoreLimit)}) {
                if (limit.second >= 0) {
                    limit.first->allocation.initial_count = limit.second;
                    limit.first->allocation.max_count = limit.second;
                }
            }
            ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        }
        participant->property.securityEnabled = 0;
        participant->property.remoteParticipantLivelinessCheck = config.livelinessCheck ? 1 : 0;
        participant->statelessDiscoveryReader = config.statelessDiscoveryReader ? 1 : 0;
        participant->purgeListener.participant = participant;
        participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    }
    void TearDown() override
    {
        participant = nullptr;
        SecurityPeerTest::TearDown();
    }

    static int32_t inUse(const REDAFastBufferPool *pool) { return pool->bufferCount - (pool->freeTop + 1); }

    /* ---- steps ---- */
    void fillLocators(PRESLocatorQosPolicy *list, const std::vector<uint32_t> &ports)
    {
        memset(list, 0, sizeof(*list));
        list->count = (int32_t)ports.size();
        for (size_t i = 0; i < ports.size(); ++i) {
            list->locator[i].kind = 1;
            list->locator[i].address[15] = 7;
            list->locator[i].port = ports[i];
        }
    }
    void announce(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        ModelPeer &model = peers[peer];
        const bool otherLease = model.present && random() % 8 == 0;
        ModelPeer next = model;
        next.metatrafficPorts.clear();
        next.defaultPorts.clear();
        for (unsigned n = random() % 3; n > 0; --n) {
            next.metatrafficPorts.push_back(7400u + (uint32_t)(random() % 4));
        }
        for (unsigned n = random() % 2; n > 0; --n) {
            next.defaultPorts.push_back(7410u + (uint32_t)(random() % 4));
        }
        next.multicastPorts.clear();
        for (unsigned n = random() % 3; n > 0; --n) {
            next.multicastPorts.push_back(7420u + (uint32_t)(random() % 4));
        }
        next.userData.assign(random() % 4, (unsigned char)(random() % 250 + 1));
        next.properties.clear();
        for (unsigned n = random() % 3; n > 0; --n) {
            next.properties.push_back({"p" + std::to_string(n), "v" + std::to_string(random() % 10)});
        }
        next.hasName = random() % 2 == 0;
        next.hasRole = random() % 3 == 0;
        next.name = "peer" + std::to_string(random() % 10);
        next.role = "role" + std::to_string(random() % 10);
        std::ostringstream what;
        what << "announce " << peer << (otherLease ? " other lease" : "") << " meta " << next.metatrafficPorts.size()
             << " default " << next.defaultPorts.size() << " data " << next.userData.size() << " props "
             << next.properties.size() << (next.hasName ? " name" : "") << (next.hasRole ? " role" : "");
        trace(what.str());

        PRESRemoteParticipantProperty announced;
        initializeAnnouncement(&announced, false);
        announced.leaseDuration = {kLeases[peer] + (otherLease ? 1 : 0), 0u};
        PRESPair transports[2] = {{1, 65507}, {0x1000000, 65536}};
        if (peer % 2 == 1) {
            announced.transportInfo = {2, 2, transports}; /* immutable: the same each time */
        }
        fillLocators(&announced.metatrafficUnicastLocators, next.metatrafficPorts);
        fillLocators(&announced.defaultUnicastLocators, next.defaultPorts);
        announced.metatrafficMulticastLocators.count = (int32_t)next.multicastPorts.size();
        for (size_t i = 0; i < next.multicastPorts.size(); ++i) {
            announced.metatrafficMulticastLocators.locator[i].kind = 1;
            announced.metatrafficMulticastLocators.locator[i].address[0] = 239;
            announced.metatrafficMulticastLocators.locator[i].port = next.multicastPorts[i];
        }
        announced.userData.maximum = announced.userData.length = (int32_t)next.userData.size();
        announced.userData.buffer = next.userData.empty() ? nullptr : next.userData.data();
        TestPropertyPolicyArea area;
        area.attach(&announced.property);
        for (const auto &entry : next.properties) {
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&announced.property, entry.first.c_str(),
                                                                entry.second.c_str()));
        }
        announced.participantName.name = next.hasName ? (char *)next.name.c_str() : nullptr;
        announced.participantName.role_name = next.hasRole ? (char *)next.role.c_str() : nullptr;

        PRESRemoteParticipantProperty out;
        PRESLocatorQosPolicy previousUnicast = {};
        previousUnicast.count = -1;
        const MIGRtpsGuid guid = {peerPrefix(peer), 0x1C1u};
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok =
            PRESParticipant_assertRemoteParticipant(participant, &status, &out, nullptr, &previousUnicast, nullptr,
                                                    nullptr, &announced, &guid, &announced, worker) != 0;
        auto known = std::find(ignored.begin(), ignored.end(), peer);
        if (known != ignored.end()) {
            EXPECT_FALSE(ok) << history();
            if (std::get<0>(GetParam()).replacementKind == 1) {
                /* a refused announcement counts as use: the entry is the last to be replaced */
                ignored.erase(known);
                ignored.insert(ignored.begin(), peer);
            }
            EXPECT_EQ(PRES_PARTICIPANT_RETCODE_IGNORED, status) << history();
            return;
        }
        int present = 0;
        for (const ModelPeer &other : peers) {
            present += other.present ? 1 : 0;
        }
        const int32_t limit = std::get<0>(GetParam()).peerLimit;
        if (!model.present && limit >= 0 && present >= limit) {
            EXPECT_FALSE(ok) << "no room for another peer" << history();
            EXPECT_EQ(PRES_PARTICIPANT_RETCODE_ERROR, status) << history();
            return;
        }
        if (otherLease) {
            EXPECT_FALSE(ok) << "a changed lease is refused" << history();
            EXPECT_EQ(PRES_PARTICIPANT_RETCODE_ERROR, status) << history();
            return;
        }
        ASSERT_TRUE(ok) << history();
        EXPECT_EQ(PRES_PARTICIPANT_RETCODE_OK, status) << history();
        if (model.present) {
            /* the metatraffic unicast locators it announced before come back for the caller */
            ASSERT_EQ((int32_t)model.metatrafficPorts.size(), previousUnicast.count) << history();
            for (size_t i = 0; i < model.metatrafficPorts.size(); ++i) {
                EXPECT_EQ(model.metatrafficPorts[i], previousUnicast.locator[i].port) << history();
            }
        } else {
            EXPECT_EQ(-1, previousUnicast.count) << "nothing to hand back for a new peer" << history();
            next.manualSec = 0;
        }
        next.present = true;
        next.unregistered = false;
        next.automaticSec = clock.now().sec;
        model = next;
    }
    void assertLiveliness(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        const bool manual = random() % 2 == 0;
        trace("liveliness " + std::to_string(peer) + (manual ? " manual" : ""));
        const MIGRtpsGuidPrefix prefix = peerPrefix(peer);
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_updateRemoteParticipantLiveliness(
                            participant, &status, &prefix, manual ? QEL_TRUE : QEL_FALSE, QEL_FALSE, worker) != 0;
        ModelPeer &model = peers[peer];
        EXPECT_EQ(model.present, ok) << history();
        EXPECT_EQ(model.present ? PRES_PARTICIPANT_RETCODE_OK : PRES_PARTICIPANT_RETCODE_ERROR, status) << history();
        if (model.present) {
            model.automaticSec = clock.now().sec;
            if (manual) {
                model.manualSec = model.automaticSec;
            }
        }
    }
    bool expired(int peer) const { return clock.now().sec >= peers[peer].automaticSec + kLeases[peer]; }
    void unregister(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        trace("unregister " + std::to_string(peer));
        const MIGRtpsGuidPrefix prefix = peerPrefix(peer);
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_unregisterRemoteParticipant(participant, &status, &prefix, worker) != 0;
        ModelPeer &model = peers[peer];
        EXPECT_EQ(model.present, ok) << history();
        EXPECT_EQ(model.present ? PRES_PARTICIPANT_RETCODE_OK : PRES_PARTICIPANT_RETCODE_NOT_FOUND, status)
            << history();
        if (model.present) {
            model.unregistered = true;
            if (std::get<0>(GetParam()).livelinessCheck && expired(peer)) {
                gone(peer);
            }
        }
    }
    void remove(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        trace("remove " + std::to_string(peer));
        const MIGRtpsGuidPrefix prefix = peerPrefix(peer);
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_removeRemoteParticipant(participant, &status, &prefix, worker) != 0;
        EXPECT_EQ(peers[peer].present, ok) << history();
        EXPECT_EQ(peers[peer].present ? PRES_PARTICIPANT_RETCODE_OK : PRES_PARTICIPANT_RETCODE_NOT_FOUND, status)
            << history();
        gone(peer);
    }
    void ignore(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        trace("ignore " + std::to_string(peer));
        const RemoteModelConfig &config = std::get<0>(GetParam());
        const MIGRtpsGuid guid = peerGuid(peer);
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_ignoreRemoteParticipant(participant, &guid, worker) != 0;
        auto known = std::find(ignored.begin(), ignored.end(), peer);
        if (known != ignored.end()) {
            EXPECT_TRUE(ok) << history();
            if (config.replacementKind == 1) {
                ignored.erase(known);
                ignored.insert(ignored.begin(), peer);
            }
            return;
        }
        const bool full = config.ignoreLimit >= 0 && (int32_t)ignored.size() >= config.ignoreLimit;
        if (full && config.replacementKind == 0) {
            EXPECT_FALSE(ok) << "no room to ignore another" << history();
            return;
        }
        EXPECT_TRUE(ok) << history();
        if (full) {
            ignored.pop_back(); /* the least recently ignored makes room, and may come back */
        }
        ignored.insert(ignored.begin(), peer);
        gone(peer);
    }
    /* A removed record keeps its buffers until the database's clean-up finalizes it. */
    void gone(int peer)
    {
        ModelPeer &model = peers[peer];
        if (model.present) {
            pendingBuffers[0] += model.userData.empty() ? 0 : 1;
            pendingBuffers[1] += model.properties.empty() ? 0 : 1;
            pendingBuffers[2] += (model.hasName ? 1 : 0) + (model.hasRole ? 1 : 0);
            pendingBuffers[3] += peer % 2;
        }
        model.present = false;
    }
    void cleanup()
    {
        trace("clean-up");
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(local->database, &empty, worker);
        pendingBuffers[0] = pendingBuffers[1] = pendingBuffers[2] = pendingBuffers[3] = 0;
    }
    void advance(std::mt19937 &random)
    {
        const int32_t seconds = (int32_t)(random() % 8 + 1);
        trace("advance " + std::to_string(seconds));
        clock.advance(seconds);
    }
    void purge()
    {
        trace("purge");
        const RemoteModelConfig &config = std::get<0>(GetParam());
        int32_t shortest = 60;
        for (int peer = 0; peer < kPeers; ++peer) {
            ModelPeer &model = peers[peer];
            if (!model.present) {
                continue;
            }
            const bool checked = model.unregistered || config.statelessDiscoveryReader;
            if (checked && expired(peer)) {
                model.unregistered = true;
                if (config.livelinessCheck) {
                    gone(peer);
                }
                continue;
            }
            shortest = std::min(shortest, kLeases[peer]);
        }
        QELNtpTime next = {}, snooze = {};
        const QELNtpTime now = clock.now();
        ParticipantLogCapture quiet;
        EXPECT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&participant->purgeListener.listener, &next, &snooze,
                                                                &now, &now, &snooze, nullptr, worker));
        EXPECT_EQ(shortest, participant->purgeListener.period.sec) << history();
        EXPECT_EQ(now.sec + shortest, next.sec) << history();
    }

    /* ---- the locator table ---- */
    MIGRtpsGuid peerGuid(int peer) const { return {peerPrefix(peer), 0x1C1u}; }
    QELNetioLocator localLocator(unsigned which) const
    {
        QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
        locator.kind = 1;
        locator.address[15] = 1;
        locator.port = 7500u + which;
        return locator;
    }
    /* An asserted peer's locators entered with its lease, or a ping heard on one local locator. */
    void locatorAssert(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        const bool create = random() % 2 == 0;
        const unsigned which = random() % 3;
        const int32_t secure = (int32_t)(random() % 2);
        trace("locator " + std::to_string(peer) + " port " + std::to_string(7500 + which) +
              (create ? " create secure " + std::to_string(secure) : " ping"));
        const QELNetioLocator locator = localLocator(which);
        const QELNtpTime lease = {kLeases[peer], 0u};
        const MIGRtpsGuid guid = peerGuid(peer);
        std::map<uint32_t, ModelLocatorRecord> &records = locators[peer];
        EXPECT_TRUE(PRESLocatorParticipantTable_assertLocator(participant, &guid, &locator, create ? &lease : nullptr,
                                                              secure, create ? QEL_TRUE : QEL_FALSE, worker))
            << history();
        if (!records.empty() || create) {
            /* a participant's records share the first one's lease and secure flag */
            const ModelLocatorRecord shape =
                records.empty()
                    ? ModelLocatorRecord{create ? kLeases[peer] : QEL_NTP_TIME_SEC_MAX, create ? secure : 0, 0}
                    : records.begin()->second;
            ModelLocatorRecord &record = records.emplace(locator.port, shape).first->second;
            record.lastPingSec = clock.now().sec;
        }
    }
    void locatorRemove(std::mt19937 &random)
    {
        const int peer = (int)(random() % kPeers);
        trace("locator remove " + std::to_string(peer));
        const MIGRtpsGuid guid = peerGuid(peer);
        /* only a participant above every record finds nothing to start from */
        bool anyNotBelow = false;
        for (int other = peer; other < kPeers; ++other) {
            anyNotBelow = anyNotBelow || !locators[other].empty();
        }
        ParticipantLogCapture quiet;
        EXPECT_EQ(anyNotBelow,
                  PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(participant, &guid, worker) != 0)
            << history();
        locators[peer].clear();
    }
    void compareLocators()
    {
        std::vector<std::tuple<int, uint32_t, ModelLocatorRecord>> expected;
        for (int peer = 0; peer < kPeers; ++peer) {
            for (const auto &entry : locators[peer]) {
                expected.emplace_back(peer, entry.first, entry.second);
            }
        }
        PRESLocatorParticipantIterator iterator;
        ASSERT_TRUE(PRESLocatorParticipantTable_getIterator(participant, &iterator, worker));
        size_t seen = 0;
        while (PRESLocatorParticipantTable_getNextLocatorPing(participant, &iterator)) {
            if (seen >= expected.size()) {
                ++seen;
                continue;
            }
            const auto &want = expected[seen++];
            const MIGRtpsGuidPrefix prefix = peerPrefix(std::get<0>(want));
            EXPECT_EQ(0, memcmp(&iterator.key->prefix, &prefix, sizeof(prefix))) << history();
            EXPECT_EQ(std::get<1>(want), iterator.key->locator.port) << history();
            EXPECT_EQ(std::get<1>(want), iterator.rw->locator.port) << history();
            EXPECT_EQ(std::get<2>(want).leaseSec, iterator.ro->leaseDuration.sec) << history();
            EXPECT_EQ(std::get<2>(want).secure, iterator.ro->secure) << history();
            EXPECT_EQ(std::get<2>(want).lastPingSec, iterator.rw->lastPingTime.sec) << history();
            EXPECT_EQ(PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE, iterator.rw->state) << history();
        }
        PRESLocatorParticipantTable_finishIterator(participant, &iterator);
        EXPECT_EQ(expected.size(), seen) << history();
    }

    /* A remote endpoint without locators of its own receives where its participant last said. */
    void compareEndpointLocators(int peer)
    {
        const ModelPeer &model = peers[peer];
        PRESDataRepresentationQosPolicy representation = {};
        representation.maximum = 4;
        representation.length = 1;
        representation.value[0] = 2;
        PRESLocatorQosPolicy none = {};
        for (uint32_t objectId : {0x102u, 0x100C2u}) {
            const MIGRtpsGuid endpoint = {peerPrefix(peer), objectId};
            PRESEndpointLocatorQos resolved;
            memset(&resolved, 0, sizeof(resolved));
            ParticipantLogCapture quiet;
            const bool ok = PRESParticipant_fillRemoteEndpointUnicastLocatorQos(
                                participant, &resolved, &none, &representation, &endpoint, worker) != 0;
            ASSERT_EQ(model.present, ok) << history();
            if (!ok) {
                continue;
            }
            const std::vector<uint32_t> &ports = objectId == 0x102u ? model.defaultPorts : model.metatrafficPorts;
            EXPECT_EQ(1, resolved.fromParticipant) << history();
            ASSERT_EQ((int32_t)ports.size(), resolved.locators.count) << history();
            for (size_t i = 0; i < ports.size(); ++i) {
                EXPECT_EQ(ports[i], resolved.locators.locator[i].port) << history();
            }
            /* multicast: a builtin endpoint takes all its participant announced, a user one the default (none) */
            const std::vector<uint32_t> multicast = objectId == 0x102u ? std::vector<uint32_t>() : model.multicastPorts;
            memset(&resolved, 0, sizeof(resolved));
            ASSERT_TRUE(PRESParticipant_fillRemoteEndpointMulticastLocatorQos(participant, &resolved, &none,
                                                                              &representation, &endpoint, worker))
                << history();
            EXPECT_EQ(1, resolved.fromParticipant) << history();
            ASSERT_EQ((int32_t)multicast.size(), resolved.locators.count) << history();
            for (size_t i = 0; i < multicast.size(); ++i) {
                EXPECT_EQ(multicast[i], resolved.locators.locator[i].port) << history();
            }
            PRESLocatorQosPolicy unicastOnly = {};
            unicastOnly.count = -1;
            ASSERT_TRUE(PRESParticipant_fillRemoteEndpointMulticastLocatorQos(participant, &resolved, &unicastOnly,
                                                                              &representation, &endpoint, worker));
            EXPECT_EQ(0, resolved.locators.count) << history();
        }
    }
    void compare()
    {
        int32_t userData = pendingBuffers[0], properties = pendingBuffers[1], names = pendingBuffers[2],
                transports = pendingBuffers[3];
        for (int peer = 0; peer < kPeers; ++peer) {
            const ModelPeer &model = peers[peer];
            const MIGRtpsGuidPrefix prefix = peerPrefix(peer);
            PRESRemoteParticipantRW rw;
            ASSERT_EQ(model.present, local->readRW(prefix, &rw)) << "peer " << peer << history();
            if (!model.present) {
                continue;
            }
            userData += model.userData.empty() ? 0 : 1;
            properties += model.properties.empty() ? 0 : 1;
            names += (model.hasName ? 1 : 0) + (model.hasRole ? 1 : 0);
            transports += peer % 2;
            EXPECT_EQ(model.unregistered, rw.unregistered != 0) << history();
            QELNtpTime manual = {}, automatic = {};
            ASSERT_TRUE(PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(participant, &manual, &automatic,
                                                                                &prefix, QEL_FALSE, worker));
            EXPECT_EQ(model.automaticSec, automatic.sec) << history();
            EXPECT_EQ(model.manualSec, manual.sec) << history();

            PRESRemoteParticipantProperty property;
            PRESRemoteParticipantProperty_initialize(&property);
            unsigned char userDataBuffer[64];
            property.userData.maximum = sizeof(userDataBuffer);
            property.userData.buffer = userDataBuffer;
            TestPropertyPolicyArea propertyArea;
            propertyArea.attach(&property.property);
            char name[256] = "unset", role[256] = "unset";
            property.participantName.name = name;
            property.participantName.role_name = role;
            ASSERT_TRUE(PRESParticipant_getRemoteParticipantProperty(participant, &property, &prefix, worker));
            EXPECT_EQ(kLeases[peer], property.leaseDuration.sec) << history();
            ASSERT_EQ((int32_t)model.metatrafficPorts.size(), property.metatrafficUnicastLocators.count) << history();
            for (size_t i = 0; i < model.metatrafficPorts.size(); ++i) {
                EXPECT_EQ(model.metatrafficPorts[i], property.metatrafficUnicastLocators.locator[i].port) << history();
            }
            ASSERT_EQ((int32_t)model.defaultPorts.size(), property.defaultUnicastLocators.count) << history();
            for (size_t i = 0; i < model.defaultPorts.size(); ++i) {
                EXPECT_EQ(model.defaultPorts[i], property.defaultUnicastLocators.locator[i].port) << history();
            }
            EXPECT_EQ(model.userData,
                      std::vector<unsigned char>(userDataBuffer, userDataBuffer + property.userData.length))
                << history();
            std::vector<std::pair<std::string, std::string>> gotProperties;
            for (uint32_t i = 0; i < property.property.length; ++i) {
                gotProperties.push_back({property.property.entries[i].name, property.property.entries[i].value});
            }
            EXPECT_EQ(model.properties, gotProperties) << history();
            EXPECT_EQ(model.hasName ? model.name : std::string(), name) << history();
            EXPECT_EQ(model.hasRole ? model.role : std::string(), role) << history();
            char shortName[64] = "unset";
            ASSERT_TRUE(
                PRESParticipant_getRemoteParticipantName(participant, sizeof(shortName), shortName, &prefix, worker));
            EXPECT_EQ(model.hasName ? model.name : std::string(), shortName) << history();
        }
        for (int peer = 0; peer < kPeers; ++peer) {
            compareEndpointLocators(peer);
        }
        EXPECT_EQ(userData, inUse(participant->userDataPool)) << history();
        EXPECT_EQ(properties, inUse(participant->propertyListPool)) << history();
        EXPECT_EQ(names, inUse(participant->participantNamePool)) << history();
        EXPECT_EQ(transports, inUse(participant->transportInfoPool)) << history();
        compareLocators();
    }

    void trace(const std::string &step) { steps.push_back("t=" + std::to_string(clock.now().sec) + " " + step); }
    std::string history() const
    {
        return ParticipantModel_historyText(std::get<0>(GetParam()).name, std::get<1>(GetParam()), steps);
    }

    PRESParticipant *participant = nullptr;
    ModelPeer peers[kPeers];
    std::vector<int> ignored;                 /* most recently ignored first */
    int32_t pendingBuffers[4] = {0, 0, 0, 0}; /* user data, property lists, names, transports of removed records */
    std::map<uint32_t, ModelLocatorRecord> locators[kPeers];
    std::vector<std::string> steps;
};

TEST_P(ParticipantModelRemoteTest, RemoteParticipantsFollowTheModel)
{
    std::mt19937 random(std::get<1>(GetParam()));
    for (int step = 0; step < 300; ++step) {
        const unsigned choice = random() % 100;
        if (choice < 30) {
            announce(random);
        } else if (choice < 42) {
            assertLiveliness(random);
        } else if (choice < 50) {
            unregister(random);
        } else if (choice < 56) {
            remove(random);
        } else if (choice < 58 && (ignored.empty() || std::get<0>(GetParam()).ignoreLimit >= 0)) {
            ignore(random);
        } else if (choice < 66) {
            advance(random);
        } else if (choice < 70) {
            cleanup();
        } else if (choice < 78) {
            purge();
        } else if (choice < 92) {
            locatorAssert(random);
        } else {
            locatorRemove(random);
        }
        if (HasFailure()) {
            return;
        }
        compare();
        if (HasFailure()) {
            return;
        }
    }
    /* discovery removes every peer, the channel their locators: every buffer goes back */
    for (int peer = 0; peer < kPeers; ++peer) {
        if (peers[peer].present) {
            const MIGRtpsGuidPrefix prefix = peerPrefix(peer);
            int32_t status = 0;
            ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(participant, &status, &prefix, worker));
            gone(peer);
        }
        if (!locators[peer].empty()) {
            const MIGRtpsGuid guid = peerGuid(peer);
            ASSERT_TRUE(PRESLocatorParticipantTable_removePingLocatorRecordsByParticipant(participant, &guid, worker));
            locators[peer].clear();
        }
    }
    cleanup();
    compare();
    EXPECT_EQ(0, inUse(participant->userDataPool) + inUse(participant->propertyListPool) +
                     inUse(participant->participantNamePool) + inUse(participant->transportInfoPool));
}

const RemoteModelConfig kRemoteConfigs[] = {
    {"LivelinessChecked", true, false, -1, -1, 0},
    {"LivelinessCheckedStateless", true, true, -1, -1, 0},
    {"Unchecked", false, false, -1, -1, 0},
    {"UncheckedStateless", false, true, -1, -1, 0},
    {"TwoPeersAtMost", true, true, 2, -1, 0},
    {"OneIgnoredReplaced", true, false, -1, 1, 1},
    {"TwoIgnoredLeastRecentReplaced", false, false, -1, 2, 1},
    {"TwoIgnoredAtMost", false, true, -1, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Seeds, ParticipantModelRemoteTest,
                         ::testing::Combine(::testing::ValuesIn(kRemoteConfigs), ::testing::Values(3u, 11u, 99u, 555u)),
                         [](const ::testing::TestParamInfo<std::tuple<RemoteModelConfig, unsigned>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace remote_model
