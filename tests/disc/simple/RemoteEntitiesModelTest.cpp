#include <algorithm>
#include <random>
#include <sstream>

#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/ParticipantDiscoveryPlugin.h"

namespace {

/*
 * A seeded random run of what participant and endpoint discovery plug-ins tell the manager about three peers
 * (announcements with changed locators, vendor or lease, unregistrations and disposals of a participant, endpoint
 * announcements with changed topics, unregistrations and removals, endpoints of a peer not yet known, a peer leaving
 * with its endpoints and coming back) beside a model of which remote entities are known and who asserts them. After
 * every step the manager's records, what the presentation participant and the publication service were told, and
 * what every plug-in heard must match the model.
 *
 * Parameters: seed, number of participant plug-ins, number of endpoint plug-ins, and how the endpoint plug-ins take
 * a participant (kAllAccept, kRedundancyOne: the first to accept is enough, kLastRejects: the last one declines).
 */
using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

const MIGRtpsGuidPrefix kPeers[] = {
    {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu},
    {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Du}, /* the next prefix up: endpoint ranges touch */
    {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu},
};
/* Object ids that differ in every octet, so a walk that steps by the wrong order misses some. */
const uint32_t kWriterIds[] = {0x00000102u, 0x00000203u, 0x00010002u, 0x01000003u};
const uint32_t kReaderIds[] = {0x00000107u, 0x00000204u, 0x00010007u, 0x12340004u};
const char *const kTopics[] = {"Square", "Circle"};

Key keyOf(const MIGRtpsGuid &guid)
{
    return Key(guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId);
}

std::string text(const Key &key)
{
    std::ostringstream out;
    out << std::hex << std::get<0>(key) << "." << std::get<1>(key) << "." << std::get<2>(key) << "."
        << std::get<3>(key);
    return out.str();
}

/* What the presentation participant and its service were told, in order, and what the service holds. */
struct Upward {
    std::vector<std::string> calls;
    std::map<Key, std::string> endpoints; /* asserted and not yet unregistered or removed: topic */
};

Upward &upward()
{
    static Upward record;
    return record;
}

QELBool upwardAssertEndpoint(PRESService *self, int32_t *status, const void *data, const void *property,
                             REDAWorker *worker)
{
    const MIGRtpsGuid guid = *(const MIGRtpsGuid *)data;
    const QELBool ok = recordAssert(self, status, data, property, worker);
    const uint32_t kind = guid.objectId & 0x3Fu;
    const char *topic = kind == 0x02u || kind == 0x03u
                            ? ((const PRESPsRemoteWriterProperty *)property)->parameters.topic_name
                            : ((const PRESPsRemoteReaderProperty *)property)->parameters.topic_name;
    upward().calls.push_back("endpoint asserted " + text(keyOf(guid)));
    upward().endpoints[keyOf(guid)] = topic != nullptr ? topic : "";
    return ok;
}

QELBool upwardUnregisterEndpoint(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    upward().calls.push_back("endpoint unregistered " + text(keyOf(*guid)));
    upward().endpoints.erase(keyOf(*guid));
    return recordUnregister(self, status, guid, worker);
}

QELBool upwardRemoveEndpoint(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    upward().calls.push_back("endpoint removed " + text(keyOf(*guid)));
    upward().endpoints.erase(keyOf(*guid));
    return recordRemove(self, status, guid, worker);
}

QELBool upwardRemoveMatching(PRESService *self, const MIGRtpsGuid *pattern, int32_t flag, REDAWorker *worker)
{
    upward().calls.push_back("endpoints of participant removed " + text(keyOf(*pattern)));
    for (auto it = upward().endpoints.begin(); it != upward().endpoints.end();) {
        const bool same = std::get<0>(it->first) == pattern->prefix.hostId &&
                          std::get<1>(it->first) == pattern->prefix.appId &&
                          std::get<2>(it->first) == pattern->prefix.instanceId;
        it = same ? upward().endpoints.erase(it) : std::next(it);
    }
    return recordRemoveMatching(self, pattern, flag, worker);
}

QELBool upwardAssertParticipant(PRESParticipant *participant, int32_t *status,
                                DISCBuiltinTopicParticipantParameterData *property,
                                DISCBuiltinMulticastLocators *previousMulticast, PRESLocatorQosPolicy *previousUnicast,
                                const void *signatureData, const void *signatureRecord,
                                const DISCBuiltinTopicParticipantData *sample, REDAWorker *worker)
{
    upward().calls.push_back("participant asserted " + text(keyOf(sample->key)));
    return scriptedAssertParticipant(participant, status, property, previousMulticast, previousUnicast, signatureData,
                                     signatureRecord, sample, worker);
}

QELBool upwardUnregisterParticipant(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                    REDAWorker *worker)
{
    upward().calls.push_back("participant unregistered " + text(keyOf(*guid)));
    return scriptedUnregisterParticipant(participant, status, guid, worker);
}

QELBool upwardRemoveParticipant(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                REDAWorker *worker)
{
    upward().calls.push_back("participant removed " + text(keyOf(*guid)));
    return scriptedRemoveParticipant(participant, status, guid, worker);
}

/* One announced form of a participant: what a re-announcement may change. */
struct ParticipantForm {
    int32_t unicastCount;
    int32_t port;
    int32_t multicastCount;
    uint32_t vendor;
    int32_t leaseSeconds;
};

/* How many remote participants a cookie's list holds. */
int32_t participantsFiledUnder(DISCPluginManager *manager, const DISCCookieHandle *cookie, REDAWorker *worker)
{
    REDACursor *cursor =
        DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_COOKIES, QEL_FALSE, "test", worker);
    EXPECT_NE(nullptr, cursor);
    DISCCookieRW record;
    memset(&record, 0, sizeof(record));
    const bool found = cursor != nullptr && REDACursor_gotoWeakReference(cursor, nullptr, &cookie->cookie) &&
                       REDACursor_copyReadWriteArea(cursor, nullptr, &record, (int32_t)sizeof(record), 0, QEL_FALSE);
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    EXPECT_TRUE(found);
    return record.list[DISC_COOKIE_LIST_PARTICIPANTS].count;
}

enum OfferVariant { kAllAccept, kRedundancyOne, kLastRejects };

struct ModelParticipant {
    std::set<int32_t> asserters; /* participant plug-in indexes */
    /* per participant plug-in row: the endpoint plug-ins offered it under that row, in order, and their answers */
    std::map<int32_t, std::vector<bool>> offered;
    ParticipantForm form;
    std::map<int32_t, int> filedUnder; /* participant plug-in: the cookie of its that files the participant */
};

struct ModelEndpoint {
    std::set<int32_t> asserters; /* endpoint plug-in indexes */
};

struct Model {
    std::map<int, ModelParticipant> participants; /* by peer index */
    std::map<Key, ModelEndpoint> endpoints;
    std::map<std::pair<int, int>, std::vector<int>> cookieLists; /* (plug-in, cookie): peers in filing order */
    std::map<Key, std::string> upwardEndpoints;
    std::vector<std::string> upwardCalls;
    std::vector<std::vector<std::string>> pluginCalls; /* participant plug-ins, then endpoint plug-ins */
};

class RemoteEntitiesModelTest : public DiscoveryFixture,
                                public ::testing::WithParamInterface<std::tuple<uint32_t, int, int, int>> {
protected:
    void adjustManagerProperty(DISCPluginManagerProperty *p) override
    {
        if (std::get<3>(GetParam()) == kRedundancyOne) {
            p->desiredEndpointRedundancy = 1;
        }
    }
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        pdpCount = std::get<1>(GetParam());
        edpCount = std::get<2>(GetParam());
        variant = std::get<3>(GetParam());
        for (int i = 0; i < pdpCount; ++i) {
            pdp[i] = registerPdp(&plugins[i]);
            ASSERT_NE(nullptr, pdp[i]);
            for (int c = 0; c < kCookies; ++c) {
                const unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {(unsigned char)(1 + c)};
                ASSERT_TRUE(
                    DISCParticipantDiscoveryPlugin_assertCookie(pdp[i], nullptr, &cookies[i][c], value, worker));
            }
        }
        for (int i = 0; i < edpCount; ++i) {
            edp[i] = registerEdp(&plugins[kEdpPluginBase + i]);
            ASSERT_NE(nullptr, edp[i]);
            edpPlugin(i).accepts = variant == kLastRejects && i == edpCount - 1 ? QEL_FALSE : QEL_TRUE;
        }
        service.table.assertRemoteEndpoint = upwardAssertEndpoint;
        service.table.unregisterRemoteEndpoint = upwardUnregisterEndpoint;
        service.table.removeRemoteEndpoint = upwardRemoveEndpoint;
        service.table.removeMatchingRemoteEndpoints = upwardRemoveMatching;
        DISCPresentation_g_standIns.assertRemoteParticipant = upwardAssertParticipant;
        DISCPresentation_g_standIns.unregisterRemoteParticipant = upwardUnregisterParticipant;
        DISCPresentation_g_standIns.removeRemoteParticipant = upwardRemoveParticipant;
        upward() = Upward();
        model.pluginCalls.assign((size_t)(pdpCount + edpCount), {});
        info = {{2, 1, 0, 0, 0}};
        clearCalls();
    }
    void TearDown() override
    {
        upward() = Upward();
        DiscoveryFixture::TearDown();
    }

    static MIGRtpsGuid participantGuid(int peer) { return {kPeers[peer], DISC_PARTICIPANT_OBJECT_ID}; }
    static Key participantKey(int peer) { return keyOf(participantGuid(peer)); }
    TestPlugin &edpPlugin(int index) { return plugins[kEdpPluginBase + index]; }
    void clearCalls()
    {
        for (TestPlugin &plugin : plugins) {
            plugin.calls.clear();
        }
        upward().calls.clear();
        model.upwardCalls.clear();
        for (auto &calls : model.pluginCalls) {
            calls.clear();
        }
    }
    void toAllPdps(const std::string &call)
    {
        for (int i = 0; i < pdpCount; ++i) {
            model.pluginCalls[(size_t)i].push_back(call);
        }
    }
    void toEdp(int index, const std::string &call) { model.pluginCalls[(size_t)(pdpCount + index)].push_back(call); }

    /* ---- the steps: each drives the manager and says what the model expects ---- */

    void assertParticipant(int plugin, int peer, const ParticipantForm &form, int cookie, std::string *what)
    {
        *what = "pdp " + std::to_string(plugin) + " announces peer " + std::to_string(peer) +
                (cookie >= 0 ? " with cookie " + std::to_string(cookie) : std::string()) + " (" +
                std::to_string(form.unicastCount) + " unicast at " + std::to_string(form.port) + ", " +
                std::to_string(form.multicastCount) + " multicast, vendor " + std::to_string(form.vendor) + ", lease " +
                std::to_string(form.leaseSeconds) + ")";
        DISCBuiltinTopicParticipantParameterData parameters;
        memset(&parameters, 0, sizeof(parameters));
        parameters.metatraffic_unicast_locators.count = form.unicastCount;
        for (int32_t i = 0; i < form.unicastCount; ++i) {
            parameters.metatraffic_unicast_locators.locator[i].kind = 1;
            parameters.metatraffic_unicast_locators.locator[i].port = (uint32_t)(form.port + i);
        }
        parameters.metatraffic_multicast_locators.count = form.multicastCount;
        for (int32_t i = 0; i < form.multicastCount; ++i) {
            parameters.metatraffic_multicast_locators.locator[i].kind = 1;
            parameters.metatraffic_multicast_locators.locator[i].port = 7400;
        }
        parameters.vendor_number = form.vendor;
        parameters.lease_duration.sec = form.leaseSeconds;
        DISCBuiltinTopicParticipantData data;
        memset(&data, 0, sizeof(data));
        data.key = participantGuid(peer);
        data.parameters = &parameters;
        const DISCSampleOrigin origin = {{kPeers[peer], 0x000100C2u}, {0, 0u}};
        QELBool ignored = QEL_TRUE;
        int32_t status = 0;
        EXPECT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(
            pdp[plugin], &status, &ignored, &data, &origin, cookie >= 0 ? &cookies[plugin][cookie] : nullptr, &info,
            worker))
            << *what;
        EXPECT_FALSE(ignored) << *what;

        model.upwardCalls.push_back("participant asserted " + text(participantKey(peer)));
        auto known = model.participants.find(peer);
        bool changed = false;
        bool changedLocators = false;
        int32_t previousUnicast = 0;
        if (known == model.participants.end()) {
            known = model.participants.emplace(peer, ModelParticipant{{plugin}, {}, form, {}}).first;
            changed = true;
        } else {
            ModelParticipant &p = known->second;
            changed = p.asserters.insert(plugin).second || p.form.vendor != form.vendor;
            changedLocators = p.form.unicastCount != form.unicastCount ||
                              p.form.multicastCount != form.multicastCount ||
                              (form.unicastCount > 0 && p.form.port != form.port);
            previousUnicast = p.form.unicastCount;
            p.form = form;
        }
        if (changedLocators) {
            toAllPdps("remote changed from " + std::to_string(previousUnicast) + " locators");
        } else if (changed) {
            toAllPdps("discovered");
        }
        if (cookie >= 0 && known->second.filedUnder.emplace(plugin, cookie).second) {
            model.cookieLists[{plugin, cookie}].push_back(peer);
        }
        if (changed || changedLocators) {
            std::vector<bool> &answers = known->second.offered[plugin];
            answers.clear();
            for (int e = 0; e < edpCount; ++e) {
                toEdp(e, "offered " + std::to_string(e));
                answers.push_back(edpPlugin(e).accepts != 0);
                if (answers.back() && variant == kRedundancyOne) {
                    break;
                }
            }
        }
    }

    /* The endpoint plug-ins that took the participant under some row: only they announce its endpoints. */
    std::vector<int> takers(int peer)
    {
        std::set<int> taking;
        auto known = model.participants.find(peer);
        if (known != model.participants.end()) {
            for (const auto &row : known->second.offered) {
                for (size_t e = 0; e < row.second.size(); ++e) {
                    if (row.second[e]) {
                        taking.insert((int)e);
                    }
                }
            }
        }
        return std::vector<int>(taking.begin(), taking.end());
    }

    /* The endpoints of a peer, readers then writers, each in key order: the order a departure walks them. */
    std::vector<Key> endpointsOf(int peer, bool readers)
    {
        std::vector<Key> keys;
        for (const auto &entry : model.endpoints) {
            const MIGRtpsGuid guid = {kPeers[peer], std::get<3>(entry.first)};
            const uint32_t kind = guid.objectId & 0x3Fu;
            if (keyOf(guid) == entry.first && (kind == 0x04u || kind == 0x07u) == readers) {
                keys.push_back(entry.first);
            }
        }
        return keys;
    }

    void forgetParticipant(int plugin, int peer, bool dispose, std::string *what)
    {
        *what = "pdp " + std::to_string(plugin) + (dispose ? " disposes" : " unregisters") + " peer " +
                std::to_string(peer);
        const MIGRtpsGuid guid = participantGuid(peer);
        const DISCSampleOrigin origin = {{kPeers[peer], 0x000100C2u}, {0, 0u}};
        if (dispose) {
            EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipant(pdp[plugin], nullptr, &guid, &origin,
                                                                               &info, worker))
                << *what;
        } else {
            EXPECT_TRUE(DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(pdp[plugin], nullptr, &guid, &origin,
                                                                                   &info, worker))
                << *what;
        }
        auto known = model.participants.find(peer);
        if (known == model.participants.end()) {
            return;
        }
        ModelParticipant &p = known->second;
        unfile(plugin, peer);
        if (dispose) {
            disposeInModel(plugin, peer);
            return;
        }
        const std::vector<bool> told = p.offered.count(plugin) != 0 ? p.offered[plugin] : std::vector<bool>();
        if (p.asserters.erase(plugin) == 0) {
            return; /* not this plug-in's to let go */
        }
        const bool fully = p.asserters.empty();
        for (size_t e = 0; e < told.size(); ++e) {
            toEdp((int)e, std::string("participant unregistered ") + (told[e] ? "accepted" : "rejected") +
                              (fully ? " fully" : ""));
        }
        if (!fully) {
            return;
        }
        for (int e = 0; e < (int)told.size(); ++e) {
            for (bool readers : {true, false}) {
                for (const Key &key : endpointsOf(peer, readers)) {
                    letGoOfEndpoint(e, key);
                }
            }
        }
        model.upwardCalls.push_back("participant unregistered " + text(participantKey(peer)));
        eraseParticipant(peer);
    }

    void unfile(int plugin, int peer)
    {
        ModelParticipant &p = model.participants.at(peer);
        auto filed = p.filedUnder.find(plugin);
        if (filed != p.filedUnder.end()) {
            std::vector<int> &list = model.cookieLists[{plugin, filed->second}];
            list.erase(std::find(list.begin(), list.end(), peer));
            p.filedUnder.erase(filed);
        }
    }

    /* A gone participant is filed nowhere: were it to come back, it is a new record. */
    void eraseParticipant(int peer)
    {
        for (int i = 0; i < pdpCount; ++i) {
            unfile(i, peer);
        }
        model.participants.erase(peer);
    }

    /* A disposal by the plug-in, whoever else asserts the participant. */
    void disposeInModel(int plugin, int peer)
    {
        ModelParticipant &p = model.participants.at(peer);
        const std::vector<bool> told = p.offered.count(plugin) != 0 ? p.offered[plugin] : std::vector<bool>();
        for (size_t e = 0; e < told.size(); ++e) {
            toEdp((int)e, std::string("participant deleted ") + (told[e] ? "accepted" : "rejected"));
        }
        {
            /* its endpoints go with it, in the manager as in the service */
            model.upwardCalls.push_back("endpoints of participant removed " + text(keyOf({kPeers[peer], 0})));
            for (bool readers : {true, false}) {
                for (const Key &key : endpointsOf(peer, readers)) {
                    model.endpoints.erase(key);
                }
            }
            for (auto it = model.upwardEndpoints.begin(); it != model.upwardEndpoints.end();) {
                const bool same = std::get<0>(it->first) == kPeers[peer].hostId &&
                                  std::get<1>(it->first) == kPeers[peer].appId &&
                                  std::get<2>(it->first) == kPeers[peer].instanceId;
                it = same ? model.upwardEndpoints.erase(it) : std::next(it);
            }
            model.upwardCalls.push_back("participant removed " + text(participantKey(peer)));
        }
        eraseParticipant(peer);
    }

    void removeByCookie(int plugin, int cookie, std::string *what)
    {
        *what = "pdp " + std::to_string(plugin) + " removes what cookie " + std::to_string(cookie) + " files";
        const DISCSampleOrigin origin = {{kPeers[0], 0x000100C2u}, {0, 0u}};
        EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(
            pdp[plugin], nullptr, &cookies[plugin][cookie], &origin, &info, worker))
            << *what;
        const std::vector<int> filed = model.cookieLists[{plugin, cookie}];
        for (int peer : filed) {
            disposeInModel(plugin, peer);
        }
    }

    void letGoOfEndpoint(int plugin, const Key &key)
    {
        auto known = model.endpoints.find(key);
        if (known == model.endpoints.end() || known->second.asserters.erase(plugin) == 0 ||
            !known->second.asserters.empty()) {
            return;
        }
        model.endpoints.erase(known);
        model.upwardCalls.push_back("endpoint unregistered " + text(key));
        model.upwardEndpoints.erase(key);
    }

    void assertEndpoint(int plugin, int peer, bool writer, uint32_t objectId, int topic, std::string *what)
    {
        const MIGRtpsGuid guid = {kPeers[peer], objectId};
        *what = "edp " + std::to_string(plugin) + " announces " + (writer ? "writer " : "reader ") + text(keyOf(guid)) +
                " on " + kTopics[topic];
        char topicName[16];
        strcpy(topicName, kTopics[topic]);
        const DISCSampleOrigin origin = {{kPeers[peer], 0x000003C2u}, {0, 0u}};
        int32_t reason = 0;
        if (writer) {
            DISCBuiltinTopicPublicationParameterData parameters;
            memset(&parameters, 0, sizeof(parameters));
            parameters.topic_name = topicName;
            const DISCBuiltinTopicPublicationData data = {
                {kPeers[peer], DISC_PARTICIPANT_OBJECT_ID}, guid, &parameters};
            EXPECT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[plugin], &reason, &data, &origin, nullptr, worker))
                << *what;
        } else {
            DISCBuiltinTopicSubscriptionParameterData parameters;
            memset(&parameters, 0, sizeof(parameters));
            parameters.topic_name = topicName;
            const DISCBuiltinTopicSubscriptionData data = {
                {kPeers[peer], DISC_PARTICIPANT_OBJECT_ID}, guid, &parameters};
            EXPECT_TRUE(
                DISCEndpointDiscoveryPlugin_assertRemoteReader(edp[plugin], &reason, &data, &origin, nullptr, worker))
                << *what;
        }
        if (model.participants.count(peer) == 0) {
            return; /* an endpoint of a participant not known yet waits for its next announcement */
        }
        model.endpoints[keyOf(guid)].asserters.insert(plugin);
        model.upwardCalls.push_back("endpoint asserted " + text(keyOf(guid)));
        model.upwardEndpoints[keyOf(guid)] = kTopics[topic];
    }

    void forgetEndpoint(int plugin, int peer, bool writer, uint32_t objectId, bool remove, std::string *what)
    {
        const MIGRtpsGuid guid = {kPeers[peer], objectId};
        *what = "edp " + std::to_string(plugin) + (remove ? " removes " : " unregisters ") +
                (writer ? "writer " : "reader ") + text(keyOf(guid));
        const DISCSampleOrigin origin = {{kPeers[peer], 0x000003C2u}, {0, 0u}};
        int32_t reason = 0;
        QELBool ok;
        if (writer) {
            ok = remove
                     ? DISCEndpointDiscoveryPlugin_removeRemoteWriter(edp[plugin], &reason, &guid, &origin, worker)
                     : DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(edp[plugin], &reason, &guid, &origin, worker);
        } else {
            ok = remove
                     ? DISCEndpointDiscoveryPlugin_removeRemoteReader(edp[plugin], &reason, &guid, &origin, worker)
                     : DISCEndpointDiscoveryPlugin_unregisterRemoteReader(edp[plugin], &reason, &guid, &origin, worker);
        }
        EXPECT_TRUE(ok) << *what;
        const Key key = keyOf(guid);
        if (!remove) {
            letGoOfEndpoint(plugin, key);
            return;
        }
        if (model.endpoints.erase(key) != 0) {
            model.upwardCalls.push_back("endpoint removed " + text(key));
            model.upwardEndpoints.erase(key);
        }
    }

    /* The local participant's own announcements come back to it: refused, and nothing changes. */
    void announceOwnEntities(int participantPlugin, int endpointPlugin, std::string *what)
    {
        *what = "pdp " + std::to_string(participantPlugin) + " and edp " + std::to_string(endpointPlugin) +
                " hear the local participant";
        DISCBuiltinTopicParticipantParameterData parameters;
        memset(&parameters, 0, sizeof(parameters));
        DISCBuiltinTopicParticipantData data;
        memset(&data, 0, sizeof(data));
        data.key = participant->guid;
        data.parameters = &parameters;
        const DISCSampleOrigin origin = {{participant->guid.prefix, 0x000100C2u}, {0, 0u}};
        DiscLogCapture log; /* the refusals are logged */
        int32_t status = 0;
        EXPECT_FALSE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(pdp[participantPlugin], &status, nullptr,
                                                                            &data, &origin, nullptr, &info, worker));
        EXPECT_EQ(DISC_PARTICIPANT_STATUS_OWN_ENTITY, status);
        DISCBuiltinTopicPublicationParameterData publication;
        memset(&publication, 0, sizeof(publication));
        const DISCBuiltinTopicPublicationData writer = {
            participant->guid, {participant->guid.prefix, kWriterIds[0]}, &publication};
        int32_t reason = 0;
        EXPECT_FALSE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[endpointPlugin], &reason, &writer, &origin,
                                                                    nullptr, worker));
        EXPECT_EQ(DISC_ENDPOINT_REASON_OWN_ENTITY, reason);
    }

    /* ---- the comparison after every step ---- */

    int32_t filedCount(int plugin, int cookie)
    {
        return participantsFiledUnder(manager, &cookies[plugin][cookie], worker);
    }

    void compare(const std::string &where)
    {
        for (int peer = 0; peer < 3; ++peer) {
            DISCRemoteParticipantRW record;
            const bool found = remoteParticipant(participantGuid(peer), &record);
            auto known = model.participants.find(peer);
            ASSERT_EQ(known != model.participants.end(), found) << "participant record of peer " << peer << where;
            const auto stored = scriptedParticipants().stored.find(prefixKey(kPeers[peer]));
            ASSERT_EQ(found, stored != scriptedParticipants().stored.end())
                << "presentation's participant " << peer << where;
            if (!found) {
                continue;
            }
            EXPECT_EQ((int32_t)known->second.asserters.size(), record.assertedCount) << "peer " << peer << where;
            for (int i = 0; i < pdpCount; ++i) {
                EXPECT_EQ(known->second.asserters.count(i) != 0, record.asserted[i] != 0)
                    << "peer " << peer << " pdp " << i << where;
            }
            const ParticipantForm &form = known->second.form;
            EXPECT_EQ(form.unicastCount, stored->second.metatraffic_unicast_locators.count) << where;
            EXPECT_EQ(form.multicastCount, stored->second.metatraffic_multicast_locators.count) << where;
            if (form.unicastCount > 0) {
                EXPECT_EQ((uint32_t)form.port, stored->second.metatraffic_unicast_locators.locator[0].port) << where;
            }
            EXPECT_EQ(form.leaseSeconds, stored->second.lease_duration.sec) << where;
            EXPECT_EQ(form.vendor, record.vendorNumber) << where;
        }
        for (int peer = 0; peer < 3; ++peer) {
            for (bool writer : {true, false}) {
                for (uint32_t objectId : writer ? kWriterIds : kReaderIds) {
                    const MIGRtpsGuid guid = {kPeers[peer], objectId};
                    DISCRemoteEndpointRW record;
                    const bool found = remoteEndpoint(writer ? DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS
                                                             : DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS,
                                                      guid, &record);
                    auto known = model.endpoints.find(keyOf(guid));
                    ASSERT_EQ(known != model.endpoints.end(), found)
                        << "endpoint record " << text(keyOf(guid)) << where;
                    if (!found) {
                        continue;
                    }
                    EXPECT_EQ((int32_t)known->second.asserters.size(), record.assertedCount)
                        << text(keyOf(guid)) << where;
                    for (int i = 0; i < edpCount; ++i) {
                        EXPECT_EQ(known->second.asserters.count(i) != 0, record.asserted[i] != 0)
                            << text(keyOf(guid)) << " edp " << i << where;
                    }
                }
            }
        }
        for (int i = 0; i < pdpCount; ++i) {
            for (int c = 0; c < kCookies; ++c) {
                EXPECT_EQ((int32_t)model.cookieLists[std::make_pair(i, c)].size(), filedCount(i, c))
                    << "participants filed under cookie " << c << " of pdp " << i << where;
            }
        }
        EXPECT_EQ(model.upwardEndpoints, upward().endpoints) << where;
        EXPECT_EQ(model.upwardCalls, upward().calls) << where;
        for (int i = 0; i < pdpCount; ++i) {
            EXPECT_EQ(model.pluginCalls[(size_t)i], plugins[i].calls) << "pdp " << i << where;
        }
        for (int i = 0; i < edpCount; ++i) {
            EXPECT_EQ(model.pluginCalls[(size_t)(pdpCount + i)], edpPlugin(i).calls) << "edp " << i << where;
        }
    }

    static const int kEdpPluginBase = 4;
    int pdpCount = 0;
    int edpCount = 0;
    int variant = kAllAccept;
    static const int kCookies = 2;
    DISCCookieHandle cookies[DISC_PLUGIN_MANAGER_MAX_PLUGINS][kCookies] = {};
    DISCPdpRegistration *pdp[DISC_PLUGIN_MANAGER_MAX_PLUGINS] = {};
    DISCEdpRegistration *edp[DISC_PLUGIN_MANAGER_MAX_PLUGINS] = {};
    DISCParticipantDiscoveryInfo info;
    Model model;
};

TEST_P(RemoteEntitiesModelTest, ManagerReportsWhatTheModelKnows)
{
    std::mt19937 random(std::get<0>(GetParam()));
    auto pick = [&random](int n) { return (int)(random() % (uint32_t)n); };
    std::vector<std::string> history;
    const ParticipantForm forms[] = {
        {1, 7410, 0, 1, 10}, {1, 7410, 0, 1, 20}, /* lease only */
        {1, 7410, 0, 2, 10},                      /* vendor only */
        {2, 7410, 0, 1, 10}, {1, 7412, 0, 1, 10}, {1, 7410, 1, 1, 10},
    };
    const int kSteps = 300;
    for (int step = 0; step < kSteps; ++step) {
        clearCalls();
        std::string what;
        const int peer = pick(3);
        const int choice = pick(100);
        if (choice < 22) {
            assertParticipant(pick(pdpCount), peer, forms[pick(6)], pick(3) - 1, &what);
        } else if (choice < 27) {
            forgetParticipant(pick(pdpCount), peer, false, &what);
        } else if (choice < 32) {
            forgetParticipant(pick(pdpCount), peer, true, &what);
        } else if (choice < 34) {
            removeByCookie(pick(pdpCount), pick(kCookies), &what);
        } else if (choice < 35) {
            announceOwnEntities(pick(pdpCount), pick(edpCount), &what);
        } else if (choice < 70) {
            const bool writer = pick(2) == 0;
            const uint32_t objectId = writer ? kWriterIds[pick(4)] : kReaderIds[pick(4)];
            /* a known peer's endpoints come through a plug-in that took it; an unknown one's through any */
            const std::vector<int> taking = takers(peer);
            const int plugin = taking.empty() ? pick(edpCount) : taking[(size_t)pick((int)taking.size())];
            assertEndpoint(plugin, peer, writer, objectId, pick(2), &what);
        } else {
            const bool writer = pick(2) == 0;
            const uint32_t objectId = writer ? kWriterIds[pick(4)] : kReaderIds[pick(4)];
            forgetEndpoint(pick(edpCount), peer, writer, objectId, choice >= 92, &what);
        }
        history.push_back(std::to_string(step) + ": " + what);
        compare("\nseed " + std::to_string(std::get<0>(GetParam())) + " step " + std::to_string(step));
        if (HasFailure()) {
            std::string all;
            for (const std::string &line : history) {
                all += "  " + line + "\n";
            }
            ADD_FAILURE() << "operations so far:\n" << all;
            return;
        }
    }
    /* every peer leaves: nothing of theirs stays anywhere */
    for (int peer = 0; peer < 3; ++peer) {
        clearCalls();
        std::string what;
        forgetParticipant(0, peer, true, &what);
        compare("\nfinal " + what);
    }
    EXPECT_TRUE(model.participants.empty());
    EXPECT_TRUE(upward().endpoints.empty());
    EXPECT_TRUE(scriptedParticipants().stored.empty());
    for (int i = 0; i < pdpCount; ++i) {
        for (int c = 0; c < kCookies; ++c) {
            EXPECT_TRUE(model.cookieLists[std::make_pair(i, c)].empty());
            EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(pdp[i], nullptr, &cookies[i][c], worker));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RemoteEntitiesModelTest,
                         ::testing::Combine(::testing::Values(1u, 7u, 42u), ::testing::Values(1, 2),
                                            ::testing::Values(1, 3),
                                            ::testing::Values(kAllAccept, kRedundancyOne, kLastRejects)));

/*
 * A disposed participant takes the manager's records of its endpoints along: when it comes back and another
 * endpoint plug-in announces the same writer, that plug-in's unregistration is the last and the service hears it.
 */
class ReturningPeerTest : public DiscoveryFixture {};

TEST_F(ReturningPeerTest, AWriterOfADisposedParticipantIsNotStillAssertedWhenItReturns)
{
    DISCPdpRegistration *participants = registerPdp(&plugins[0]);
    DISCEdpRegistration *first = registerEdp(&plugins[1]);
    DISCEdpRegistration *second = registerEdp(&plugins[2]);
    ASSERT_NE(nullptr, participants);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const MIGRtpsGuid peer = {kPeers[0], DISC_PARTICIPANT_OBJECT_ID};
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicParticipantData announcement;
    memset(&announcement, 0, sizeof(announcement));
    announcement.key = peer;
    announcement.parameters = &parameters;
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    const DISCSampleOrigin origin = {{peer.prefix, 0x000100C2u}, {0, 0u}};
    DISCBuiltinTopicPublicationParameterData publication;
    memset(&publication, 0, sizeof(publication));
    const DISCBuiltinTopicPublicationData writer = {peer, {peer.prefix, 0x00000102u}, &publication};

    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(participants, nullptr, nullptr, &announcement,
                                                                       &origin, nullptr, &info, worker));
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(first, nullptr, &writer, &origin, nullptr, worker));
    ASSERT_TRUE(
        DISCParticipantDiscoveryPlugin_removeRemoteParticipant(participants, nullptr, &peer, &origin, &info, worker));
    DISCRemoteEndpointRW record;
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, writer.key, &record));

    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(participants, nullptr, nullptr, &announcement,
                                                                       &origin, nullptr, &info, worker));
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(second, nullptr, &writer, &origin, nullptr, worker));
    ASSERT_TRUE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, writer.key, &record));
    EXPECT_EQ(1, record.assertedCount);
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(second, nullptr, &writer.key, &origin, worker));
    EXPECT_EQ(1, service.unregisters);
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS, writer.key, &record));
}

/* A participant one plug-in filed under its cookie and another disposed of leaves that cookie's list at once. */
TEST_F(ReturningPeerTest, ADisposedParticipantLeavesTheCookiesOfEveryPlugin)
{
    DISCPdpRegistration *filing = registerPdp(&plugins[0]);
    DISCPdpRegistration *disposing = registerPdp(&plugins[1]);
    ASSERT_NE(nullptr, filing);
    ASSERT_NE(nullptr, disposing);
    DISCCookieHandle cookie = {};
    const unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {9};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(filing, nullptr, &cookie, value, worker));
    const MIGRtpsGuid peer = {kPeers[0], DISC_PARTICIPANT_OBJECT_ID};
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicParticipantData announcement;
    memset(&announcement, 0, sizeof(announcement));
    announcement.key = peer;
    announcement.parameters = &parameters;
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    const DISCSampleOrigin origin = {{peer.prefix, 0x000100C2u}, {0, 0u}};

    for (int round = 0; round < 3; ++round) { /* the peer comes back each time */
        ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(filing, nullptr, nullptr, &announcement,
                                                                           &origin, &cookie, &info, worker));
        EXPECT_EQ(1, participantsFiledUnder(manager, &cookie, worker));
        ASSERT_TRUE(
            DISCParticipantDiscoveryPlugin_removeRemoteParticipant(disposing, nullptr, &peer, &origin, &info, worker));
        EXPECT_EQ(0, participantsFiledUnder(manager, &cookie, worker)) << round;
    }
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(filing, nullptr, &cookie, worker));
}

/* An ignored participant's record goes with every cookie's node for it and the records of its endpoints. */
TEST_F(ReturningPeerTest, AnIgnoredParticipantLeavesNoCookieNodeOrEndpointRecord)
{
    DISCPdpRegistration *participants = registerPdp(&plugins[0]);
    DISCEdpRegistration *endpoints = registerEdp(&plugins[1]);
    ASSERT_NE(nullptr, participants);
    ASSERT_NE(nullptr, endpoints);
    DISCCookieHandle cookie = {};
    const unsigned char value[DISC_PLUGIN_DATA_LENGTH] = {9};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertCookie(participants, nullptr, &cookie, value, worker));
    const MIGRtpsGuid peer = {kPeers[0], DISC_PARTICIPANT_OBJECT_ID};
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicParticipantData announcement;
    memset(&announcement, 0, sizeof(announcement));
    announcement.key = peer;
    announcement.parameters = &parameters;
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    const DISCSampleOrigin origin = {{peer.prefix, 0x000100C2u}, {0, 0u}};
    DISCBuiltinTopicSubscriptionParameterData subscription;
    memset(&subscription, 0, sizeof(subscription));
    const DISCBuiltinTopicSubscriptionData reader = {peer, {peer.prefix, 0x00000107u}, &subscription};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(participants, nullptr, nullptr, &announcement,
                                                                       &origin, &cookie, &info, worker));
    ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(endpoints, nullptr, &reader, &origin, nullptr, worker));

    DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &peer, worker);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant(peer, &record));
    EXPECT_EQ(0, participantsFiledUnder(manager, &cookie, worker));
    DISCRemoteEndpointRW endpoint;
    EXPECT_FALSE(remoteEndpoint(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, reader.key, &endpoint));
    EXPECT_TRUE(DISCParticipantDiscoveryPlugin_removeCookie(participants, nullptr, &cookie, worker));
}

} // namespace
