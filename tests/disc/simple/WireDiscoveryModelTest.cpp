#include <algorithm>
#include <random>
#include <sstream>

#include "cdr/StreamTestSupport.h"
#include "disc/TestPool.h"
#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/common/TypePluginTestSupport.h"

namespace wire_discovery_model {
namespace {

/*
 * A seeded random run of what three peers send the local participant's discovery readers, as the parameter lists
 * they put on the wire (either byte order; unknown and vendor parameters among them; now and then a must-understand
 * one, which rejects a participant announcement and marks an endpoint's; more multicast locators than fit):
 * participant announcements with changing locators, leases, user data and vendor numbers, their disposals and
 * unregistrations, the lease running out on the test's clock, publications and subscriptions with changing QoS before
 * and after their participant, their disposals and unregistrations, old announcements again, several instances and
 * several changes of one instance in one take (a change without data lent with the reader's shared sample), a peer
 * that comes back after it left, and one the user ignores. The lists go through the readers' type plug-ins into
 * pooled samples, then through the participant and endpoint discovery plug-ins' data-available operations, the
 * instance and view states and ranks as a reader gives them.
 *
 * Beside it, a model of what the presentation layer must be told: after every step the calls it got (in order), the
 * remote participants and endpoints it holds with their QoS and locators, the plug-in manager's records and where the
 * local participant announces itself (each destination counted once per participant using it) must match; at the
 * end nothing is left and every pooled buffer is back. Parameters: seed, and whether multicast is preferred.
 */
using Prefix = std::tuple<uint32_t, uint32_t, uint32_t>;
using Key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

const MIGRtpsGuidPrefix kPeers[] = {
    {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu},
    {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Du},
    {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu},
};
const int kPeerCount = 3;
const uint32_t kWriterIds[] = {0x00000102u, 0x00010003u};
const uint32_t kReaderIds[] = {0x00000107u, 0x00010004u};
const char *const kTopics[] = {"Square", "Circle"};
const char *const kTypes[] = {"ShapeType", "Shape2"};
const int32_t kIgnoredStatus = 0x20d1013;
const int32_t kNotFoundStatus = 0x20d1008;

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

std::string listText(const std::vector<uint32_t> &values)
{
    std::string out = "[";
    for (uint32_t value : values) {
        out += (out.size() > 1 ? " " : "") + std::to_string(value);
    }
    return out + "]";
}

bool isBuiltin(uint32_t objectId)
{
    return (objectId & 0xC0u) == 0xC0u;
}

bool isWriterId(uint32_t objectId)
{
    const uint32_t kind = objectId & 0x3Fu;
    return kind == 0x02u || kind == 0x03u;
}

std::vector<uint32_t> portsOf(const QELNetioLocator *locators, int32_t count)
{
    std::vector<uint32_t> ports;
    for (int32_t i = 0; i < count; ++i) {
        ports.push_back(locators[i].port);
    }
    return ports;
}

std::vector<uint32_t> octetsOf(const PRESSequenceOctet &octets)
{
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < octets.length && octets.buffer != nullptr; ++i) {
        out.push_back(octets.buffer[i]);
    }
    return out;
}

/* What an announced endpoint must arrive as; builtin endpoints are compared by what discovery sets from a peer. */
struct EndpointForm {
    int topic = 0;
    int32_t reliability = PRES_RELIABILITY_BEST_EFFORT;
    int32_t durability = 0;
    int32_t deadline = 1;
    std::vector<uint32_t> userData;
    std::vector<uint32_t> unicast;
    std::vector<uint32_t> multicast; /* readers only */
    int32_t unknownMustUnderstand = 0;
};

std::string endpointText(bool writer, const EndpointForm &f)
{
    std::ostringstream out;
    out << kTopics[f.topic] << "/" << kTypes[f.topic] << " rel " << f.reliability << " dur " << f.durability
        << " deadline " << f.deadline << " ud " << listText(f.userData) << " uc " << listText(f.unicast)
        << (f.unknownMustUnderstand != 0 ? " unknown must-understand" : "");
    if (!writer) {
        out << " mc " << listText(f.multicast);
    }
    return out.str();
}

/* What a participant announcement must arrive as. */
struct ParticipantForm {
    std::vector<uint32_t> unicast;
    std::vector<uint32_t> multicast;
    int32_t leaseSeconds = 5;
    std::vector<uint32_t> userData;
    uint16_t vendor = DISC_BUILTIN_VENDOR_ID;
    uint32_t vendorNumber = 0; /* a parameter of our vendor's: read from our peers alone */
};

std::string participantText(const ParticipantForm &f)
{
    return "uc " + listText(f.unicast) + " mc " + listText(f.multicast) + " lease " + std::to_string(f.leaseSeconds) +
           " ud " + listText(f.userData);
}

/* What the presentation layer was told, and holds. */
struct Told {
    std::vector<std::string> calls; /* participants and user endpoints, in order */
    std::map<Key, std::string> endpoints;
    std::map<Prefix, std::string> participants;
    std::map<Prefix, std::pair<PRESLocatorQosPolicy, DISCBuiltinMulticastLocators>> locators;
    std::set<Prefix> ignored;
    DISCPluginManager *manager = nullptr; /* the presentation participant's configuration listener */
    MIGRtpsGuid localGuid = {};
};

Told &told()
{
    static Told record;
    return record;
}

/* A builtin endpoint by what discovery derives from the peer's announcement. */
std::string builtinText(uint32_t objectId, const std::vector<uint32_t> &unicast, const std::vector<uint32_t> &multicast,
                        int32_t leaseSeconds)
{
    if (objectId == DISC_SPDP_ANNOUNCER_OBJECT_ID) {
        return "announcer lease " + std::to_string(leaseSeconds);
    }
    if (!isWriterId(objectId)) {
        return "detector uc " + listText(unicast) + " mc " + listText(multicast);
    }
    return "announcer";
}

QELBool toldAssertEndpoint(PRESService *, int32_t *status, const void *data, const void *property, REDAWorker *)
{
    const MIGRtpsGuid guid = *(const MIGRtpsGuid *)data;
    if (told().ignored.count(prefixKey(guid.prefix)) != 0) {
        if (status != nullptr) {
            *status = kIgnoredStatus;
        }
        return QEL_FALSE;
    }
    const bool writer = isWriterId(guid.objectId);
    std::string seen;
    if (writer) {
        const DISCBuiltinTopicPublicationParameterData &p = ((const PRESPsRemoteWriterProperty *)property)->parameters;
        if (isBuiltin(guid.objectId)) {
            seen = builtinText(guid.objectId, {}, {}, p.liveliness.lease_duration.sec);
        } else {
            EndpointForm f;
            f.topic = p.topic_name != nullptr && strcmp(p.topic_name, kTopics[1]) == 0 ? 1 : 0;
            seen = (p.type_name != nullptr && strcmp(p.type_name, kTypes[f.topic]) == 0 ? "" : "wrong type ");
            f.reliability = p.reliability.kind;
            f.durability = p.durability.kind;
            f.deadline = p.deadline.sec;
            f.userData = octetsOf(p.user_data);
            f.unicast = portsOf(p.unicast_locators.locator, p.unicast_locators.count);
            f.unknownMustUnderstand = p.has_unknown_must_understand;
            seen += endpointText(true, f);
        }
    } else {
        const DISCBuiltinTopicSubscriptionParameterData &p = ((const PRESPsRemoteReaderProperty *)property)->parameters;
        const std::vector<uint32_t> unicast = portsOf(p.unicast_locators.locator, p.unicast_locators.count);
        const std::vector<uint32_t> multicast = portsOf(p.multicast_locators.locator, p.multicast_locators.count);
        if (isBuiltin(guid.objectId)) {
            seen = builtinText(guid.objectId, unicast, multicast, 0);
        } else {
            EndpointForm f;
            f.topic = p.topic_name != nullptr && strcmp(p.topic_name, kTopics[1]) == 0 ? 1 : 0;
            seen = (p.type_name != nullptr && strcmp(p.type_name, kTypes[f.topic]) == 0 ? "" : "wrong type ");
            f.reliability = p.reliability.kind;
            f.durability = p.durability.kind;
            f.deadline = p.deadline.sec;
            f.userData = octetsOf(p.user_data);
            f.unicast = unicast;
            f.multicast = multicast;
            f.unknownMustUnderstand = p.has_unknown_must_understand;
            seen += endpointText(false, f);
        }
    }
    if (!isBuiltin(guid.objectId)) {
        told().calls.push_back("endpoint asserted " + text(keyOf(guid)));
    }
    told().endpoints[keyOf(guid)] = seen;
    if (status != nullptr) {
        *status = 0;
    }
    return QEL_TRUE;
}

QELBool toldForgetEndpoint(int32_t *status, const MIGRtpsGuid *guid, const char *what)
{
    if (told().endpoints.erase(keyOf(*guid)) == 0) {
        *status = kNotFoundStatus;
        return QEL_FALSE;
    }
    if (!isBuiltin(guid->objectId)) {
        told().calls.push_back(std::string("endpoint ") + what + " " + text(keyOf(*guid)));
    }
    *status = 0;
    return QEL_TRUE;
}

QELBool toldUnregisterEndpoint(PRESService *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    return toldForgetEndpoint(status, guid, "unregistered");
}

QELBool toldRemoveEndpoint(PRESService *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    return toldForgetEndpoint(status, guid, "removed");
}

void eraseEndpointsOf(const Prefix &prefix)
{
    for (auto it = told().endpoints.begin(); it != told().endpoints.end();) {
        const bool same = std::get<0>(it->first) == std::get<0>(prefix) &&
                          std::get<1>(it->first) == std::get<1>(prefix) &&
                          std::get<2>(it->first) == std::get<2>(prefix);
        it = same ? told().endpoints.erase(it) : std::next(it);
    }
}

QELBool toldRemoveMatching(PRESService *, const MIGRtpsGuid *pattern, int32_t, REDAWorker *)
{
    told().calls.push_back("endpoints of participant removed " + text(keyOf({pattern->prefix, 0u})));
    eraseEndpointsOf(prefixKey(pattern->prefix));
    return QEL_TRUE;
}

QELBool toldAssertParticipant(PRESParticipant *, int32_t *status, DISCBuiltinTopicParticipantParameterData *property,
                              DISCBuiltinMulticastLocators *previousMulticast, PRESLocatorQosPolicy *previousUnicast,
                              const void *, const void *, const DISCBuiltinTopicParticipantData *sample, REDAWorker *)
{
    const Prefix prefix = prefixKey(sample->key.prefix);
    if (told().ignored.count(prefix) != 0) {
        *status = kIgnoredStatus;
        return QEL_FALSE;
    }
    auto known = told().locators.find(prefix);
    if (known != told().locators.end()) {
        *previousUnicast = known->second.first;
        *previousMulticast = known->second.second;
    }
    told().locators[prefix] = {property->metatraffic_unicast_locators, property->metatraffic_multicast_locators};
    ParticipantForm f;
    f.unicast = portsOf(property->metatraffic_unicast_locators.locator, property->metatraffic_unicast_locators.count);
    f.multicast =
        portsOf(property->metatraffic_multicast_locators.locator, property->metatraffic_multicast_locators.count);
    f.leaseSeconds = property->lease_duration.sec;
    f.userData = octetsOf(property->user_data);
    told().participants[prefix] = participantText(f);
    told().calls.push_back("participant asserted " + text(keyOf(sample->key)));
    knownRemoteParticipants().insert(prefix);
    *status = 0;
    return QEL_TRUE;
}

/* As the presentation participant drops a remote participant: its listener hears of the locators first. */
bool dropParticipant(const Prefix &prefix, REDAWorker *worker)
{
    auto known = told().locators.find(prefix);
    if (known == told().locators.end()) {
        return false;
    }
    const std::pair<PRESLocatorQosPolicy, DISCBuiltinMulticastLocators> locators = known->second;
    DISCPluginManager_onBeforeRemoteParticipantRemoved(told().manager, &told().localGuid, &locators.second,
                                                       &locators.first, worker);
    told().locators.erase(prefix);
    told().participants.erase(prefix);
    knownRemoteParticipants().erase(prefix);
    return true;
}

/*
 * An unregistered participant stays with the presentation layer until its lease is found expired; here that is at
 * once, so a participant that unregisters and one whose lease ran out leave alike.
 */
QELBool toldForgetParticipant(int32_t *status, const MIGRtpsGuid *guid, const char *what, REDAWorker *worker)
{
    const Prefix prefix = prefixKey(guid->prefix);
    if (!dropParticipant(prefix, worker)) {
        *status = kNotFoundStatus;
        return QEL_FALSE;
    }
    knownRemoteParticipants().erase(prefix);
    told().calls.push_back(std::string("participant ") + what + " " + text(keyOf(*guid)));
    *status = 0;
    return QEL_TRUE;
}

QELBool toldUnregisterParticipant(PRESParticipant *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    return toldForgetParticipant(status, guid, "unregistered", worker);
}

QELBool toldRemoveParticipant(PRESParticipant *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    return toldForgetParticipant(status, guid, "removed", worker);
}

/* What the local announcers wrote last, serialized as their writers' type plug-ins would send it. */
struct Written {
    PRESLocalEndpoint *participantAnnouncer = nullptr;
    PRESLocalEndpoint *publicationAnnouncer = nullptr;
    PRESLocalEndpoint *subscriptionAnnouncer = nullptr;
    bool little = true;
    std::vector<unsigned char> list;
};

Written &written()
{
    static Written record;
    return record;
}

QELBool registerGuidInstance(PRESLocalEndpoint *, PRESReaderQueueSampleInfoHandle *handle, const void *key,
                             REDAWorker *)
{
    memset(handle, 0, sizeof(*handle));
    memcpy(handle->value, key, sizeof(MIGRtpsGuid));
    handle->length = 16;
    handle->isValid = 1;
    return QEL_TRUE;
}

QELBool serializeWritten(PRESLocalEndpoint *writer, int32_t *, const void *sample,
                         const PRESReaderQueueSampleInfoHandle *, REDAWorker *)
{
    TestStream out(4096);
    if (!written().little) {
        out.setBigEndian();
    }
    QELBool ok = QEL_FALSE;
    if (writer == written().participantAnnouncer) {
        ok = DISCBuiltinTopicParticipantDataPlugin_serialize(nullptr, sample, &out.stream, QEL_TRUE, 3, QEL_TRUE,
                                                             nullptr);
    } else if (writer == written().publicationAnnouncer) {
        /* the endpoint info is laid out as the publication sample: participant GUID, GUID, parameters */
        ok = DISCBuiltinTopicPublicationDataPlugin_serialize(nullptr, sample, &out.stream, QEL_TRUE, 3, QEL_TRUE,
                                                             nullptr);
    } else if (writer == written().subscriptionAnnouncer) {
        ok = DISCBuiltinTopicSubscriptionDataPlugin_serialize(nullptr, sample, &out.stream, QEL_TRUE, 3, QEL_TRUE,
                                                              nullptr);
    }
    EXPECT_TRUE(ok);
    written().list = out.written();
    return ok;
}

QELNetioLocator udpLocator(int peer, uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    locator.address[12] = 10;
    locator.address[15] = (unsigned char)(peer + 1);
    locator.port = port;
    return locator;
}

/* Multicast locators are the same group for every peer. */
QELNetioLocator multicastLocator(uint32_t port)
{
    QELNetioLocator locator = udpLocator(0, port);
    locator.address[12] = 239;
    locator.address[13] = 255;
    locator.address[15] = 1;
    return locator;
}

template <typename List>
void fillLocators(List *list, int peer, const std::vector<uint32_t> &ports, bool multicast = false)
{
    list->count = (int32_t)ports.size();
    for (size_t i = 0; i < ports.size(); ++i) {
        list->locator[i] = multicast ? multicastLocator(ports[i]) : udpLocator(peer, ports[i]);
    }
}

std::string locatorText(const QELNetioLocator &locator)
{
    return std::to_string(locator.address[12]) + "." + std::to_string(locator.address[13]) + ".x." +
           std::to_string(locator.address[15]) + ":" + std::to_string(locator.port);
}

using Bytes = std::vector<unsigned char>;

/* A parameter spliced in right after the encapsulation, in the list's own order. */
void spliceParameter(Bytes *list, uint16_t id, const Bytes &value)
{
    const bool little = (*list)[1] == 3;
    Bytes parameter;
    for (uint16_t half : {id, (uint16_t)value.size()}) {
        parameter.push_back((unsigned char)(little ? half : half >> 8));
        parameter.push_back((unsigned char)(little ? half >> 8 : half));
    }
    parameter.insert(parameter.end(), value.begin(), value.end());
    list->insert(list->begin() + 4, parameter.begin(), parameter.end());
}

/* A metatraffic multicast locator parameter spliced in first: kind, port, address in the list's order. */
void spliceMulticastLocator(Bytes *list, uint32_t port)
{
    const bool little = (*list)[1] == 3;
    Bytes value;
    const QELNetioLocator locator = multicastLocator(port);
    for (uint32_t word : {(uint32_t)locator.kind, locator.port}) {
        for (int i = 0; i < 4; ++i) {
            value.push_back((unsigned char)(little ? word >> (8 * i) : word >> (8 * (3 - i))));
        }
    }
    value.insert(value.end(), locator.address, locator.address + 16);
    spliceParameter(list, 0x0033u, value);
}

enum InstanceState { kNone = 0, kAlive = 1, kDisposed = 2, kNoWriters = 4 };

/* One sample the peer's change puts in a reader: alive with its list, or a disposal or unregistration. */
struct Change {
    int peer;
    uint32_t objectId; /* the instance: the participant or one endpoint */
    int32_t state;
    bool fromWriter; /* false: the reader's own change (the writer went) */
    Bytes list;      /* alive only */
    bool rejected;   /* carries a must-understand parameter nobody knows */
    ParticipantForm participant;
    EndpointForm endpoint;
};

/* How the reader lent one change. */
struct Lent {
    int32_t state;
    bool isNew;
    int32_t rank;
    bool validData;
};

struct ModelPeer {
    int32_t readerState = kNone; /* the participant's instance in our detector */
    bool known = false;          /* the presentation layer holds it */
    bool ignored = false;
    ParticipantForm form;       /* as last asserted */
    int32_t announcerLease = 0; /* what its announcer was asserted with */
    int32_t lastHeard = 0;
    std::map<uint32_t, int32_t> endpointStates; /* the endpoints' instances in our detectors */
    std::map<uint32_t, EndpointForm> lastSent;  /* the peer's current endpoint announcements */
    std::vector<ParticipantForm> sent;          /* every form it announced, for old ones again */
};

struct Model {
    ModelPeer peers[kPeerCount];
    std::vector<std::string> calls;
    std::map<Key, std::string> endpoints;
    std::map<Prefix, std::string> participants;
};

class WireDiscoveryModelTest : public DiscoveryFixture,
                               public ::testing::WithParamInterface<std::tuple<uint32_t, int>> {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        spdpScript() = SpdpScript();
        told() = Told();
        service.table.setLocalEndpointProperty = scriptApply;
        service.table.assertRemoteEndpoint = toldAssertEndpoint;
        service.table.unregisterRemoteEndpoint = toldUnregisterEndpoint;
        service.table.removeRemoteEndpoint = toldRemoveEndpoint;
        service.table.removeMatchingRemoteEndpoints = toldRemoveMatching;
        DISCPresentation_g_standIns.resend = scriptResend;
        DISCPresentation_g_standIns.take = scriptTake;
        DISCPresentation_g_standIns.finish = scriptFinish;
        DISCPresentation_g_standIns.getReaderKey = scriptReaderKey;
        DISCPresentation_g_standIns.assertRemoteParticipant = toldAssertParticipant;
        DISCPresentation_g_standIns.unregisterRemoteParticipant = toldUnregisterParticipant;
        DISCPresentation_g_standIns.removeRemoteParticipant = toldRemoveParticipant;

        writerGroupArea = REDADatabase_createExclusiveArea(database, 50, worker);
        memset(&spdp, 0, sizeof(spdp));
        spdp.participantGuid = participant->guid;
        spdp.participant = participant;
        spdp.property.guidPrefix = participant->guid.prefix;
        spdp.property.serviceClassId = 1;
        spdp.property.acceptUnknownPeers = 1;
        spdp.property.sendParticipantAnnouncementOnDiscovery = 1;
        spdp.acceptUnknownPeers = 1;
        ASSERT_TRUE(QELNetioDestinationList_init(&spdp.destinations, writerGroupArea));
        spdpWriter.service = &service.table;
        spdpReader.service = &service.table;
        spdp.announcer.writer = &spdpWriter;
        spdp.detector.reader = &spdpReader;
        DISCSimpleParticipantDiscoveryPlugin_fillListener(&spdp);
        unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
        spdp.registration =
            DISCPluginManager_registerParticipantDiscoveryPlugin(manager, &spdp.listener.operations, zeros, worker);
        ASSERT_NE(nullptr, spdp.registration);
        unsigned char key[DISC_PLUGIN_DATA_LENGTH] = {};
        memcpy(key, &spdp.participantGuid, sizeof(MIGRtpsGuid));
        ASSERT_TRUE(
            DISCParticipantDiscoveryPlugin_assertCookie(spdp.registration, nullptr, &spdp.cookies[0], key, worker));
        spdp.enabled = 1;
        spdp.announcer.preferMulticast = std::get<1>(GetParam());
        told().manager = manager;
        told().localGuid = participant->guid;
        written() = Written();
        written().participantAnnouncer = &spdpWriter;

        memset(&sedp, 0, sizeof(sedp));
        sedp.participant = participant;
        sedp.property.guidPrefix = participant->guid.prefix;
        sedp.property.serviceClassId = 1;
        for (int i = 0; i < DISC_SEDP_KIND_COUNT; ++i) {
            sedpEndpoints[i].service = &service.table;
            sedpEndpoints[DISC_SEDP_KIND_COUNT + i].service = &service.table;
            sedp.announcers[i] = &sedpEndpoints[i];
            sedp.detectors[i] = &sedpEndpoints[DISC_SEDP_KIND_COUNT + i];
        }
        DISCSimpleEndpointDiscoveryPlugin_fillListener(&sedp);
        written().publicationAnnouncer = sedp.announcers[DISC_SEDP_PUBLICATIONS];
        written().subscriptionAnnouncer = sedp.announcers[DISC_SEDP_SUBSCRIPTIONS];
        DISCPresentation_g_standIns.registerInstance = registerGuidInstance;
        DISCPresentation_g_standIns.writeInternal = serializeWritten;
        sedp.registration =
            DISCPluginManager_registerEndpointDiscoveryPlugin(manager, 1, &sedp.listener.operations, zeros, worker);
        ASSERT_NE(nullptr, sedp.registration);

        for (TestEndpointInfo *info : {&participantInfo, &publicationInfo, &subscriptionInfo}) {
            info->get()->maxSampleCount = 16; /* a take lends up to six samples, with the shared one */
        }
        participantData =
            DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(nullptr, participantInfo.get(), QEL_TRUE, nullptr);
        publicationData =
            DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(nullptr, publicationInfo.get(), QEL_TRUE, nullptr);
        subscriptionData = DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(nullptr, subscriptionInfo.get(),
                                                                                     QEL_TRUE, nullptr);
        ASSERT_NE(nullptr, participantData);
        ASSERT_NE(nullptr, publicationData);
        ASSERT_NE(nullptr, subscriptionData);
        makeSharedSamples();
        for (REDAFastBufferPool *pool : allPools()) {
            available.push_back(availableBuffers(pool, 64));
        }
    }
    void TearDown() override
    {
        for (int reader = 0; reader < 3; ++reader) {
            if (shared[reader] != nullptr) {
                giveBack(reader, shared[reader], sharedHandles[reader]);
            }
        }
        if (subscriptionData != nullptr) {
            DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached(subscriptionData);
        }
        if (publicationData != nullptr) {
            DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(publicationData);
        }
        if (participantData != nullptr) {
            DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(participantData);
        }
        /* the endpoints are the test's: nothing for the teardowns to destroy */
        spdp.announcer.writer = nullptr;
        spdp.detector.reader = nullptr;
        memset(sedp.announcers, 0, sizeof(sedp.announcers));
        memset(sedp.detectors, 0, sizeof(sedp.detectors));
        QELNetioDestinationList_finalize(&spdp.destinations);
        spdp.acceptUnknownPeers = 0; /* peers a failed run left: the manager's shutdown must not reach the list */
        REDADatabase_releaseExclusiveArea(database, writerGroupArea, worker);
        DiscoveryFixture::TearDown();
        told() = Told();
        written() = Written();
    }

    /* Every pool a received sample or a kept copy takes buffers from. */
    std::vector<REDAFastBufferPool *> allPools()
    {
        std::vector<REDAFastBufferPool *> pools;
        const DISCBuiltinTopicParticipantDataPool *participants[] = {
            ((DISCBuiltinTopicParticipantDataPluginEndpointData *)participantData)->pools,
            &manager->participantDataPool};
        for (const DISCBuiltinTopicParticipantDataPool *p : participants) {
            pools.insert(pools.end(), {p->parameterDataPool, p->userDataPool, p->propertyListPool,
                                       p->participantNamePool, p->transportInfoListPool});
        }
        const DISCBuiltinTopicPublicationDataPool *w =
            ((DISCBuiltinTopicPublicationDataPluginEndpointData *)publicationData)->pools;
        pools.insert(pools.end(), {w->parameterDataPool, w->topicNamePool, w->typeNamePool, w->userDataPool,
                                   w->partitionPool, w->propertyListPool, w->publicationNamePool});
        const DISCBuiltinTopicSubscriptionDataPool *r =
            ((DISCBuiltinTopicSubscriptionDataPluginEndpointData *)subscriptionData)->pools;
        pools.insert(pools.end(), {r->parameterDataPool, r->topicNamePool, r->typeNamePool, r->userDataPool,
                                   r->partitionPool, r->propertyListPool, r->subscriptionNamePool});
        return pools;
    }

    static MIGRtpsGuid participantGuid(int peer) { return {kPeers[peer], DISC_PARTICIPANT_OBJECT_ID}; }
    static Key keyOfPeer(int peer, uint32_t objectId) { return keyOf({kPeers[peer], objectId}); }

    /* ---- the wire forms the peers send ---- */

    Bytes participantList(int peer, const ParticipantForm &f, bool little)
    {
        DISCBuiltinTopicParticipantParameterData parameters;
        memset(&parameters, 0, sizeof(parameters));
        DISCBuiltinTopicParticipantData sample;
        memset(&sample, 0, sizeof(sample));
        sample.parameters = &parameters;
        DISCBuiltinTopicParticipantData_initializeDefaults(&sample);
        sample.key = participantGuid(peer);
        parameters.vendor_id = f.vendor;
        parameters.vendor_number = f.vendorNumber;
        parameters.domain_id = 0;
        parameters.builtin_endpoint_mask = 0x3Fu;
        parameters.lease_duration = {f.leaseSeconds, 0u};
        fillLocators(&parameters.metatraffic_unicast_locators, peer, f.unicast);
        fillLocators(&parameters.metatraffic_multicast_locators, peer, f.multicast, true);
        DDS_Octet octets[8];
        for (size_t i = 0; i < f.userData.size(); ++i) {
            octets[i] = (DDS_Octet)f.userData[i];
        }
        parameters.user_data = {8, (int32_t)f.userData.size(), octets};
        TestStream out(2048);
        if (!little) {
            out.setBigEndian();
        }
        EXPECT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serialize(nullptr, &sample, &out.stream, QEL_TRUE, 3,
                                                                    QEL_TRUE, nullptr));
        return out.written();
    }

    Bytes endpointList(int peer, uint32_t objectId, const EndpointForm &f, bool little)
    {
        char topic[256];
        char type[256];
        DDS_Octet octets[8];
        for (size_t i = 0; i < f.userData.size(); ++i) {
            octets[i] = (DDS_Octet)f.userData[i];
        }
        TestStream out(4096);
        if (!little) {
            out.setBigEndian();
        }
        const MIGRtpsGuid participantKey = participantGuid(peer);
        const MIGRtpsGuid key = {kPeers[peer], objectId};
        if (isWriterId(objectId)) {
            DISCBuiltinTopicPublicationParameterData p;
            memset(&p, 0, sizeof(p));
            p.topic_name = topic;
            p.type_name = type;
            DISCBuiltinTopicPublicationData sample = {participantKey, key, &p};
            DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
            sample.participant_key = participantKey;
            sample.key = key;
            strcpy(topic, kTopics[f.topic]);
            strcpy(type, kTypes[f.topic]);
            p.reliability.kind = f.reliability;
            p.durability.kind = f.durability;
            p.deadline = {f.deadline, 0u};
            p.user_data = {8, (int32_t)f.userData.size(), octets};
            fillLocators(&p.unicast_locators, peer, f.unicast);
            p.unicast_locators_unset = f.unicast.empty() ? 1 : 0;
            EXPECT_TRUE(DISCBuiltinTopicPublicationDataPlugin_serialize(nullptr, &sample, &out.stream, QEL_TRUE, 3,
                                                                        QEL_TRUE, nullptr));
        } else {
            DISCBuiltinTopicSubscriptionParameterData p;
            memset(&p, 0, sizeof(p));
            p.topic_name = topic;
            p.type_name = type;
            DISCBuiltinTopicSubscriptionData sample = {participantKey, key, &p};
            DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
            sample.participant_key = participantKey;
            sample.key = key;
            strcpy(topic, kTopics[f.topic]);
            strcpy(type, kTypes[f.topic]);
            p.reliability.kind = f.reliability;
            p.durability.kind = f.durability;
            p.deadline = {f.deadline, 0u};
            p.user_data = {8, (int32_t)f.userData.size(), octets};
            fillLocators(&p.unicast_locators, peer, f.unicast);
            p.unicast_locators_unset = f.unicast.empty() ? 1 : 0;
            fillLocators(&p.multicast_locators, peer, f.multicast, true);
            EXPECT_TRUE(DISCBuiltinTopicSubscriptionDataPlugin_serialize(nullptr, &sample, &out.stream, QEL_TRUE, 3,
                                                                         QEL_TRUE, nullptr));
        }
        return out.written();
    }

    /*
     * Unknown parameters a peer of another make may send: ignored, unless one must be understood. That one rejects
     * a participant announcement; an endpoint announcement is kept with the fact noted.
     */
    void addStrangers(Bytes *list, Change *change)
    {
        if (pick(2) == 0) {
            spliceParameter(list, 0x0FF1u, {1, 2, 3, 4});
        }
        if (pick(2) == 0) {
            spliceParameter(list, 0x8F02u, {9, 9, 9, 9, 9, 9, 9, 9}); /* vendor-specific */
        }
        if (pick(25) == 0) {
            spliceParameter(list, 0x4FF3u, {5, 6, 7, 8}); /* must be understood */
            if (change->objectId == DISC_PARTICIPANT_OBJECT_ID) {
                change->rejected = true;
            } else {
                change->endpoint.unknownMustUnderstand = 1;
            }
        }
    }

    /* ---- delivery: each reader takes the changes of one step ---- */

    void *getSample(int reader, void **handle)
    {
        return reader == 0   ? DISCBuiltinTopicParticipantDataPlugin_getSample(participantData, handle)
               : reader == 1 ? DISCBuiltinTopicPublicationDataPool_getSample(publicationData, handle)
                             : DISCBuiltinTopicSubscriptionDataPool_getSample(subscriptionData, handle);
    }

    bool readList(int reader, void **sample, const Bytes &list)
    {
        TestStream in(list);
        QELBool drop = QEL_FALSE;
        const QELBool read =
            reader == 0 ? DISCBuiltinTopicParticipantDataPlugin_deserialize(participantData, sample, &drop, &in.stream,
                                                                            QEL_TRUE, QEL_TRUE, nullptr)
            : reader == 1 ? DISCBuiltinTopicPublicationDataPlugin_deserialize(publicationData, sample, &drop,
                                                                              &in.stream, QEL_TRUE, QEL_TRUE, nullptr)
                          : DISCBuiltinTopicSubscriptionDataPlugin_deserialize(subscriptionData, sample, &drop,
                                                                               &in.stream, QEL_TRUE, QEL_TRUE, nullptr);
        return read && !drop;
    }

    void giveBack(int reader, void *sample, void *handle)
    {
        if (reader == 0) {
            DISCBuiltinTopicParticipantDataPlugin_returnSample(participantData, sample, handle);
        } else if (reader == 1) {
            DISCBuiltinTopicPublicationDataPool_returnSample(publicationData, sample, handle);
        } else {
            DISCBuiltinTopicSubscriptionDataPool_returnSample(subscriptionData, sample, handle);
        }
    }

    /*
     * What a reader lends for a change without data: its shared sample, which holds whatever an earlier
     * announcement left in it (here one no peer sends: lease 99, port 9999, topic Circle with deadline 99).
     */
    void makeSharedSamples()
    {
        ParticipantForm stale;
        stale.unicast = {9999u};
        stale.leaseSeconds = 99;
        EndpointForm staleEndpoint;
        staleEndpoint.topic = 1;
        staleEndpoint.deadline = 99;
        staleEndpoint.unicast = {9999u};
        for (int reader = 0; reader < 3; ++reader) {
            shared[reader] = getSample(reader, &sharedHandles[reader]);
            ASSERT_NE(nullptr, shared[reader]);
            const Bytes list = reader == 0
                                   ? participantList(0, stale, true)
                                   : endpointList(0, reader == 1 ? kWriterIds[0] : kReaderIds[0], staleEndpoint, true);
            ASSERT_TRUE(readList(reader, &shared[reader], list));
        }
    }

    int32_t &instanceState(int reader, const Change &c)
    {
        ModelPeer &p = model.peers[c.peer];
        return reader == 0 ? p.readerState : p.endpointStates[c.objectId];
    }

    /*
     * One take: every sample of an instance carries the instance's state after the take's changes and one view
     * state (new when the instance is alive again or for the first time); its rank counts its instance's samples
     * after it. A list the type plug-in refuses never reaches the reader.
     */
    void deliver(std::vector<Change> &changes, int reader)
    {
        std::vector<Change> kept;
        std::vector<void *> samples;
        std::vector<void *> handles;
        for (Change &c : changes) {
            void *sample = shared[reader];
            void *handle = nullptr;
            if (c.state == kAlive) {
                sample = getSample(reader, &handle);
                EXPECT_NE(nullptr, sample) << "the reader's pool ran out";
                if (sample == nullptr) {
                    continue;
                }
                const bool accepted = readList(reader, &sample, c.list);
                EXPECT_EQ(!c.rejected, accepted) << "the list of " << text(keyOfPeer(c.peer, c.objectId))
                                                 << (c.rejected ? " has a must-understand parameter" : " is plain");
                if (!accepted) {
                    giveBack(reader, sample, handle);
                    continue;
                }
            }
            kept.push_back(c);
            samples.push_back(sample);
            handles.push_back(handle);
        }
        if (kept.empty()) {
            return;
        }
        std::map<Key, int32_t> finalState;
        std::map<Key, bool> reborn;
        for (const Change &c : kept) {
            const Key key = keyOfPeer(c.peer, c.objectId);
            if (finalState.count(key) == 0) {
                reborn[key] = instanceState(reader, c) != kAlive;
            }
            reborn[key] = reborn[key] || c.state != kAlive;
            finalState[key] = c.state;
        }
        std::vector<PRESReaderQueueSampleInfo> infos(kept.size());
        std::vector<PRESReaderQueueSampleInfo *> lent;
        const uint32_t announcer = reader == 0   ? DISC_SPDP_ANNOUNCER_OBJECT_ID
                                   : reader == 1 ? DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID
                                                 : DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID;
        std::vector<Lent> what;
        for (size_t i = 0; i < kept.size(); ++i) {
            const Change &c = kept[i];
            const Key key = keyOfPeer(c.peer, c.objectId);
            PRESReaderQueueSampleInfo &info = infos[i];
            memset(&info, 0, sizeof(info));
            setHandle(&info.instanceHandle, kPeers[c.peer], c.objectId);
            if (c.fromWriter) {
                setHandle(&info.publicationHandle, kPeers[c.peer], announcer);
            }
            info.instanceState = finalState[key];
            info.viewState = finalState[key] == kAlive && reborn[key] ? 1 : 2;
            for (size_t j = i + 1; j < kept.size(); ++j) {
                info.sampleRank += keyOfPeer(kept[j].peer, kept[j].objectId) == key ? 1 : 0;
            }
            info.validData = c.state == kAlive ? 1 : 0;
            info.sourceTimestamp = {now, 0u};
            lent.push_back(&info);
            what.push_back({info.instanceState, info.viewState == 1, info.sampleRank, info.validData != 0});
        }
        for (const auto &entry : finalState) {
            for (const Change &c : kept) {
                if (keyOfPeer(c.peer, c.objectId) == entry.first) {
                    instanceState(reader, c) = entry.second;
                    break;
                }
            }
        }
        for (size_t i = 0; i < kept.size(); ++i) {
            expect(kept[i], reader, what[i]);
        }
        spdpScript().samples = samples;
        spdpScript().infos = lent;
        if (reader == 0) {
            DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&spdp), &spdpReader, worker);
        } else if (reader == 1) {
            DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(
                listenerOf(&sedp), sedp.detectors[DISC_SEDP_PUBLICATIONS], worker);
        } else {
            DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable(
                listenerOf(&sedp), sedp.detectors[DISC_SEDP_SUBSCRIPTIONS], worker);
        }
        spdpScript().samples.clear();
        spdpScript().infos.clear();
        for (size_t i = 0; i < kept.size(); ++i) {
            if (samples[i] != shared[reader]) {
                giveBack(reader, samples[i], handles[i]);
            }
        }
    }

    /* ---- what the model expects of each lent sample ---- */

    void expectBuiltins(int peer, const ParticipantForm &f)
    {
        for (uint32_t id : {DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID, DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID,
                            DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID}) {
            model.endpoints[keyOfPeer(peer, id)] = builtinText(id, f.unicast, f.multicast, 0);
        }
    }

    /* The peer's discovery writers went: the endpoint instances they kept alive lose their writers. */
    void loseEndpointWriters(int peer)
    {
        for (auto &entry : model.peers[peer].endpointStates) {
            if (entry.second == kAlive) {
                Change c = {};
                c.peer = peer;
                c.objectId = entry.first;
                c.state = kNoWriters;
                c.fromWriter = false;
                readerMade.push_back(c);
            }
        }
    }

    /* Once matched, the peer's endpoint announcers send what they hold again (their durability keeps it). */
    void resendHistory(int peer)
    {
        for (const auto &entry : model.peers[peer].lastSent) {
            Change c = {};
            c.peer = peer;
            c.objectId = entry.first;
            c.state = kAlive;
            c.fromWriter = true;
            c.endpoint = entry.second;
            c.list = endpointList(peer, entry.first, entry.second, pick(2) == 0);
            readerMade.push_back(c);
        }
    }

    void eraseModelEndpointsOf(int peer)
    {
        for (auto it = model.endpoints.begin(); it != model.endpoints.end();) {
            const MIGRtpsGuid guid = {kPeers[peer], std::get<3>(it->first)};
            it = keyOf(guid) == it->first ? model.endpoints.erase(it) : std::next(it);
        }
    }

    void expect(const Change &c, int reader, const Lent &lent)
    {
        ModelPeer &p = model.peers[c.peer];
        const Key participantKey = keyOfPeer(c.peer, DISC_PARTICIPANT_OBJECT_ID);
        const Prefix prefix = prefixKey(kPeers[c.peer]);
        if (lent.state == kAlive && !lent.validData) {
            return; /* a change without data that a later announcement overtook: nothing to learn from it */
        }
        if (lent.state != kAlive && lent.rank != 0) {
            return; /* the instance's last sample speaks for it */
        }
        if (reader == 0) {
            if (lent.state == kAlive) {
                p.lastHeard = now;
                if (p.ignored) {
                    return;
                }
                model.calls.push_back("participant asserted " + text(participantKey));
                model.participants[prefix] = participantText(c.participant);
                if (!p.known || p.form.unicast != c.participant.unicast ||
                    p.form.multicast != c.participant.multicast) {
                    expectBuiltins(c.peer, c.participant); /* new, or where to reach it changed */
                }
                if (!p.known) {
                    resendHistory(c.peer);
                }
                if (lent.isNew) { /* the announcer goes with a new instance, with the lease announced then */
                    p.announcerLease = c.participant.leaseSeconds;
                    model.endpoints[keyOfPeer(c.peer, DISC_SPDP_ANNOUNCER_OBJECT_ID)] =
                        builtinText(DISC_SPDP_ANNOUNCER_OBJECT_ID, {}, {}, p.announcerLease);
                }
                p.form = c.participant;
                p.known = true;
                return;
            }
            if (!p.known) {
                return;
            }
            p.known = false;
            if (lent.state == kDisposed) {
                model.calls.push_back("endpoints of participant removed " + text(keyOfPeer(c.peer, 0u)));
                eraseModelEndpointsOf(c.peer);
                model.calls.push_back("participant removed " + text(participantKey));
            } else {
                /* its readers, then its writers, each in key order */
                for (bool readers : {true, false}) {
                    for (const auto &entry : model.endpoints) {
                        const uint32_t id = std::get<3>(entry.first);
                        if (keyOfPeer(c.peer, id) == entry.first && !isBuiltin(id) && isWriterId(id) != readers) {
                            model.calls.push_back("endpoint unregistered " + text(entry.first));
                        }
                    }
                }
                eraseModelEndpointsOf(c.peer);
                model.calls.push_back("participant unregistered " + text(participantKey));
            }
            model.participants.erase(prefix);
            loseEndpointWriters(c.peer);
            return;
        }
        const Key key = keyOfPeer(c.peer, c.objectId);
        if (lent.state == kAlive) {
            if (p.known) {
                model.calls.push_back("endpoint asserted " + text(key));
                model.endpoints[key] = endpointText(isWriterId(c.objectId), c.endpoint);
            }
            return;
        }
        if (model.endpoints.erase(key) != 0) {
            model.calls.push_back(
                std::string(lent.state == kDisposed ? "endpoint removed " : "endpoint unregistered ") + text(key));
        }
    }

    /* ---- the steps ---- */

    int pick(int n) { return (int)(random() % (uint32_t)n); }

    ParticipantForm randomParticipantForm(int peer)
    {
        ParticipantForm f;
        const uint32_t base = 7410u + 10u * (uint32_t)peer;
        const int unicast = 1 + pick(2);
        for (int i = 0; i < unicast; ++i) {
            f.unicast.push_back(base + (uint32_t)pick(3));
        }
        if (pick(2) == 0) {
            f.multicast.push_back(7400u);
        }
        const int32_t leases[] = {3, 5, 8};
        f.leaseSeconds = leases[pick(3)];
        for (int i = pick(4); i > 0; --i) {
            f.userData.push_back((uint32_t)pick(256));
        }
        f.vendor = pick(2) == 0 ? DISC_BUILTIN_VENDOR_ID : 0x010Fu;
        f.vendorNumber = (uint32_t)pick(3);

        return f;
    }

    EndpointForm randomEndpointForm(int peer, bool writer)
    {
        EndpointForm f;
        f.topic = pick(2);
        f.reliability = pick(2) == 0 ? PRES_RELIABILITY_BEST_EFFORT : PRES_RELIABILITY_RELIABLE;
        f.durability = pick(4);
        f.deadline = 1 + pick(3);
        for (int i = pick(4); i > 0; --i) {
            f.userData.push_back((uint32_t)pick(256));
        }
        for (int i = pick(3); i > 0; --i) {
            f.unicast.push_back(7500u + 10u * (uint32_t)peer + (uint32_t)pick(4));
        }
        if (!writer && pick(2) == 0) {
            f.multicast.push_back(7401u);
        }
        return f;
    }

    /* An announcement of one instance of a peer: the participant or one of its endpoints. */
    void aliveChange(int peer, uint32_t objectId, Change *c, std::ostringstream &out)
    {
        ModelPeer &p = model.peers[peer];
        const bool little = pick(2) == 0;
        c->peer = peer;
        c->objectId = objectId;
        c->fromWriter = true;
        c->state = kAlive;
        if (objectId == DISC_PARTICIPANT_OBJECT_ID) {
            const int again = pick(10);
            if (again < 2 && !p.sent.empty()) {
                c->participant = p.sent.back(); /* the periodic announcement, unchanged */
                out << "announces itself again";
            } else if (again < 3 && p.sent.size() > 1) {
                c->participant = p.sent[(size_t)pick((int)p.sent.size())]; /* an old one, late */
                out << "announcement arrives late";
            } else {
                c->participant = randomParticipantForm(peer);
                out << "announces itself";
            }
            c->list = participantList(peer, c->participant, little);
            if (pick(6) == 0) {
                /* more multicast locators than the announcement holds: the first four stay */
                std::vector<uint32_t> read;
                for (int i = 1 + pick(4); i > 0; --i) {
                    const uint32_t port = 7404u + (uint32_t)i;
                    spliceMulticastLocator(&c->list, port);
                    read.push_back(port);
                }
                std::reverse(read.begin(), read.end());
                read.insert(read.end(), c->participant.multicast.begin(), c->participant.multicast.end());
                read.resize(std::min<size_t>(read.size(), DISC_BUILTIN_MULTICAST_LOCATOR_MAX));
                c->participant.multicast = read;
                out << " with extra multicast locators";
            }
            p.sent.push_back(c->participant);
            addStrangers(&c->list, c);
            out << " (" << participantText(c->participant) << ", vendor " << std::hex << c->participant.vendor
                << std::dec << " number " << c->participant.vendorNumber << (little ? ", little" : ", big")
                << (c->rejected ? ", must-understand" : "") << ")";
            return;
        }
        const bool writer = isWriterId(objectId);
        auto last = p.lastSent.find(objectId);
        if (last != p.lastSent.end() && pick(5) == 0) {
            c->endpoint = last->second;
            out << "announces again ";
        } else {
            c->endpoint = randomEndpointForm(peer, writer);
            out << "announces ";
        }
        p.lastSent[objectId] = c->endpoint;
        c->endpoint.unknownMustUnderstand = 0;
        c->list = endpointList(peer, objectId, c->endpoint, little);
        addStrangers(&c->list, c);
        out << text(keyOfPeer(peer, objectId)) << " (" << endpointText(writer, c->endpoint)
            << (little ? ", little" : ", big") << ")";
    }

    /* A disposal or an unregistration of one instance by the peer's writer. */
    void goneChange(int peer, uint32_t objectId, bool disposed, Change *c, std::ostringstream &out)
    {
        c->peer = peer;
        c->objectId = objectId;
        c->fromWriter = true;
        c->state = disposed ? kDisposed : kNoWriters;
        if (objectId == DISC_PARTICIPANT_OBJECT_ID) {
            out << (disposed ? "disposes itself" : "unregisters itself");
        } else {
            model.peers[peer].lastSent.erase(objectId);
            out << (disposed ? "disposes " : "unregisters ") << text(keyOfPeer(peer, objectId));
        }
    }

    /* One change of a peer for the reader of its kind, or none when the draw makes no sense now. */
    bool drawChange(Change *c, int *reader, std::string *what)
    {
        const int peer = pick(kPeerCount);
        ModelPeer &p = model.peers[peer];
        *c = Change{};
        const int choice = pick(100);
        std::ostringstream out;
        out << "peer " << peer << " ";
        if (choice < 30) {
            *reader = 0;
            aliveChange(peer, DISC_PARTICIPANT_OBJECT_ID, c, out);
        } else if (choice < 38) {
            if (p.readerState != kAlive) {
                return false;
            }
            *reader = 0;
            goneChange(peer, DISC_PARTICIPANT_OBJECT_ID, choice < 34, c, out);
        } else if (choice < 72) {
            const bool writer = pick(2) == 0;
            *reader = writer ? 1 : 2;
            aliveChange(peer, writer ? kWriterIds[pick(2)] : kReaderIds[pick(2)], c, out);
        } else {
            const bool writer = pick(2) == 0;
            *reader = writer ? 1 : 2;
            const uint32_t objectId = writer ? kWriterIds[pick(2)] : kReaderIds[pick(2)];
            if (p.endpointStates[objectId] != kAlive) {
                return false;
            }
            goneChange(peer, objectId, choice < 88, c, out);
        }
        *what = out.str();
        return true;
    }

    /* A second change of the same instance before the reader is read: another announcement, or it goes or returns. */
    void followChange(const Change &first, Change *c, std::string *what)
    {
        *c = Change{};
        std::ostringstream out;
        out << "then peer " << first.peer << " ";
        if (first.state == kAlive && pick(2) == 0) {
            goneChange(first.peer, first.objectId, pick(2) == 0, c, out);
        } else {
            aliveChange(first.peer, first.objectId, c, out);
        }
        *what = out.str();
    }

    /* Time passes: a participant not heard from within its announcer's lease loses that writer. */
    void advanceClock(int seconds, std::string *what)
    {
        now += seconds;
        *what = "clock +" + std::to_string(seconds) + " to " + std::to_string(now);
        std::vector<Change> expired;
        for (int peer = 0; peer < kPeerCount; ++peer) {
            const ModelPeer &p = model.peers[peer];
            const bool watched = told().endpoints.count(keyOfPeer(peer, DISC_SPDP_ANNOUNCER_OBJECT_ID)) != 0;
            if (p.readerState == kAlive && watched && now - p.lastHeard > p.announcerLease) {
                Change c = {};
                c.peer = peer;
                c.objectId = DISC_PARTICIPANT_OBJECT_ID;
                c.state = kNoWriters;
                c.fromWriter = false;
                expired.push_back(c);
                *what += ", lease of peer " + std::to_string(peer) + " ran out";
            }
        }
        deliver(expired, 0);
    }

    /* The user ignores a known peer: the presentation layer tells discovery, then drops what it holds of it. */
    void ignorePeer(int peer, std::string *what)
    {
        *what = "the user ignores peer " + std::to_string(peer);
        ModelPeer &p = model.peers[peer];
        const Prefix prefix = prefixKey(kPeers[peer]);
        const MIGRtpsGuid guid = participantGuid(peer);
        told().ignored.insert(prefix);
        DISCPluginManager_onBeforeRemoteParticipantIgnored(manager, &guid, worker);
        eraseEndpointsOf(prefix);
        dropParticipant(prefix, worker);
        p.ignored = true;
        p.known = false;
        model.participants.erase(prefix);
        eraseModelEndpointsOf(peer);
        loseEndpointWriters(peer);
    }

    void runReaderMade()
    {
        while (!readerMade.empty()) {
            std::vector<Change> writers;
            std::vector<Change> readers;
            for (const Change &c : readerMade) {
                (isWriterId(c.objectId) ? writers : readers).push_back(c);
            }
            readerMade.clear();
            deliver(writers, 1);
            deliver(readers, 2);
        }
    }

    std::string where()
    {
        return "seed " + std::to_string(std::get<0>(GetParam())) +
               (std::get<1>(GetParam()) != 0 ? ", multicast preferred" : "");
    }

    /* Where the local participant announces itself: the known peers' locators, each counted once per use. */
    std::map<std::string, int32_t> expectedDestinations()
    {
        std::map<std::string, int32_t> expected;
        for (int peer = 0; peer < kPeerCount; ++peer) {
            const ModelPeer &p = model.peers[peer];
            if (!p.known) {
                continue;
            }
            if (std::get<1>(GetParam()) != 0 && !p.form.multicast.empty()) {
                for (uint32_t port : p.form.multicast) {
                    ++expected[locatorText(multicastLocator(port))];
                }
            } else {
                for (uint32_t port : p.form.unicast) {
                    ++expected[locatorText(udpLocator(peer, port))];
                }
            }
        }
        return expected;
    }

    std::map<std::string, int32_t> destinations()
    {
        std::map<std::string, int32_t> listed;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&spdp.destinations.list.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELNetioLocatorInlineListNode *entry = (const QELNetioLocatorInlineListNode *)node;
            listed[locatorText(entry->locator)] += entry->useCount;
        }
        return listed;
    }

    void compare(const std::string &where)
    {
        EXPECT_EQ(expectedDestinations(), destinations()) << "the announcement's destinations" << where;
        EXPECT_EQ(model.calls, told().calls) << where;
        EXPECT_EQ(model.participants, told().participants) << where;
        EXPECT_EQ(model.endpoints, told().endpoints) << where;
        for (int peer = 0; peer < kPeerCount; ++peer) {
            DISCRemoteParticipantRW record;
            EXPECT_EQ(model.peers[peer].known, remoteParticipant(participantGuid(peer), &record))
                << "the manager's record of peer " << peer << where;
            for (bool writer : {true, false}) {
                for (uint32_t objectId : writer ? kWriterIds : kReaderIds) {
                    DISCRemoteEndpointRW endpoint;
                    const Key key = keyOfPeer(peer, objectId);
                    EXPECT_EQ(model.endpoints.count(key) != 0,
                              remoteEndpoint(writer ? DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS
                                                    : DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS,
                                             {kPeers[peer], objectId}, &endpoint))
                        << "the manager's record of " << text(key) << where;
                }
            }
        }
    }

    bool failedAt(const std::vector<std::string> &history)
    {
        if (!HasFailure()) {
            return false;
        }
        std::string all;
        for (const std::string &line : history) {
            all += "  " + line + "\n";
        }
        ADD_FAILURE() << "operations so far:\n" << all;
        return true;
    }

    void step(const std::string &what, std::vector<std::string> *history)
    {
        history->push_back(std::to_string(history->size()) + ": " + what);
    }

    std::mt19937 random{std::get<0>(GetParam())};
    int32_t now = 0;
    Model model;
    std::vector<Change> readerMade; /* what readers see without a step of their own: writers gone, history again */
    REDAExclusiveArea *writerGroupArea = nullptr;
    PRESLocalEndpoint spdpWriter = {nullptr};
    PRESLocalEndpoint spdpReader = {nullptr};
    DISCSimpleParticipantDiscoveryPlugin spdp;
    PRESLocalEndpoint sedpEndpoints[2 * DISC_SEDP_KIND_COUNT] = {};
    DISCSimpleEndpointDiscoveryPlugin sedp;
    TestEndpointInfo participantInfo{1, {{"DiscBuiltinUserDataMaxLength", "8"}}};
    TestEndpointInfo publicationInfo{1, {{"DiscBuiltinUserDataMaxLength", "8"}}};
    TestEndpointInfo subscriptionInfo{1, {{"DiscBuiltinUserDataMaxLength", "8"}}};
    PRESTypePluginEndpointData participantData = nullptr;
    PRESTypePluginEndpointData publicationData = nullptr;
    PRESTypePluginEndpointData subscriptionData = nullptr;
    std::vector<int> available;
    void *shared[3] = {};
    void *sharedHandles[3] = {};
};

TEST_P(WireDiscoveryModelTest, ThePresentationLayerIsToldWhatThePeersAnnounced)
{
    std::vector<std::string> history;
    bool ignoredOne = false;
    const int kSteps = 300;
    for (int n = 0; n < kSteps; ++n) {
        told().calls.clear();
        model.calls.clear();
        const int choice = pick(100);
        std::string what;
        if (choice < 12) {
            advanceClock(1 + pick(4), &what);
        } else if (choice < 13 && !ignoredOne && model.peers[2].known) {
            ignoredOne = true;
            ignorePeer(2, &what);
        } else {
            /* one to three changes, each instance once per take: participants first, then writers, then readers */
            std::vector<Change> byReader[3];
            std::set<Key> instances;
            const int count = 1 + (pick(3) == 0 ? 1 + pick(2) : 0);
            for (int i = 0; i < count; ++i) {
                Change c;
                int reader = 0;
                std::string one;
                if (!drawChange(&c, &reader, &one) || !instances.insert(keyOfPeer(c.peer, c.objectId)).second) {
                    continue;
                }
                what += (what.empty() ? "" : "; ") + one;
                byReader[reader].push_back(c);
                if (pick(4) == 0) { /* the same instance changes again before the take */
                    Change next;
                    followChange(c, &next, &one);
                    what += ", " + one;
                    byReader[reader].push_back(next);
                }
            }
            if (what.empty()) {
                continue;
            }
            for (int reader = 0; reader < 3; ++reader) {
                deliver(byReader[reader], reader);
            }
        }
        runReaderMade();
        step(what, &history);
        compare("\n" + where() + " step " + std::to_string(n) + ": " + what);
        if (failedAt(history)) {
            return;
        }
    }
    /* every peer still there leaves */
    for (int peer = 0; peer < kPeerCount; ++peer) {
        told().calls.clear();
        model.calls.clear();
        if (model.peers[peer].readerState == kAlive) {
            std::vector<Change> last(1);
            last[0].peer = peer;
            last[0].objectId = DISC_PARTICIPANT_OBJECT_ID;
            last[0].state = kDisposed;
            last[0].fromWriter = true;
            deliver(last, 0);
            runReaderMade();
        }
        step("peer " + std::to_string(peer) + " disposes itself", &history);
        compare("\n" + where() + " final disposal of peer " + std::to_string(peer));
        if (failedAt(history)) {
            return;
        }
    }
    EXPECT_TRUE(told().participants.empty());
    EXPECT_TRUE(told().endpoints.empty());
    std::vector<int> after;
    for (REDAFastBufferPool *pool : allPools()) {
        after.push_back(availableBuffers(pool, 64));
    }
    EXPECT_EQ(available, after) << "every pooled buffer is back";
}

/*
 * What the local participant announces, through the plug-in manager's events, the announcers and their type
 * plug-ins, reads back through the detectors as it was made: the lists a peer of ours sends are those we write.
 */
TEST_P(WireDiscoveryModelTest, OurOwnAnnouncementsReadBackAsTheyWereMade)
{
    const PRESPsServiceLocalEndpointConfigListener *endpoints =
        (const PRESPsServiceLocalEndpointConfigListener *)service.endpointListener;
    ASSERT_NE(nullptr, endpoints);
    std::vector<std::string> history;
    for (int round = 0; round < 40; ++round) {
        told().calls.clear();
        model.calls.clear();
        written().little = pick(2) == 0;
        /* the local participant changes; its announcement comes back as peer 0's */
        ParticipantForm local = randomParticipantForm(0);
        PRESParticipantProperty &property = participant->property;
        fillLocators(&property.metatrafficUnicastLocators, 0, local.unicast);
        fillLocators(&property.metatrafficMulticastLocators, 0, local.multicast, true);
        DDS_Octet octets[8];
        for (size_t i = 0; i < local.userData.size(); ++i) {
            octets[i] = (DDS_Octet)local.userData[i];
        }
        property.qos.userData = {8, (int32_t)local.userData.size(), octets};
        spdp.property.participantLivelinessLeaseDuration = {local.leaseSeconds, 0u};
        written().list.clear();
        DISCPluginManager_onAfterLocalParticipantPropertyChanged(manager, &participant->guid, &property, worker);
        property.qos.userData = {0, 0, nullptr};
        ASSERT_FALSE(written().list.empty());
        std::vector<Change> changes(1);
        changes[0].peer = 0;
        changes[0].objectId = DISC_PARTICIPANT_OBJECT_ID;
        changes[0].state = kAlive;
        changes[0].fromWriter = true;
        changes[0].list = written().list;
        changes[0].participant = local;
        std::string what = "the local participant announces itself (" + participantText(local) + ")";

        /* one local endpoint is enabled or changes; its announcement comes back as one of peer 0's */
        const bool writer = pick(2) == 0;
        const uint32_t objectId = writer ? kWriterIds[pick(2)] : kReaderIds[pick(2)];
        const EndpointForm form = randomEndpointForm(0, writer);
        const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
        char topic[256];
        char type[256];
        for (size_t i = 0; i < form.userData.size(); ++i) {
            octets[i] = (DDS_Octet)form.userData[i];
        }
        PRESPsRemoteWriterProperty publication;
        memset(&publication, 0, sizeof(publication));
        PRESPsRemoteReaderProperty subscription;
        memset(&subscription, 0, sizeof(subscription));
        if (writer) {
            DISCBuiltinTopicPublicationParameterData &p = publication.parameters;
            p.topic_name = topic;
            p.type_name = type;
            DISCBuiltinTopicPublicationData sample = {participant->guid, guid, &p};
            DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
            strcpy(topic, kTopics[form.topic]);
            strcpy(type, kTypes[form.topic]);
            p.reliability.kind = form.reliability;
            p.durability.kind = form.durability;
            p.deadline = {form.deadline, 0u};
            p.user_data = {8, (int32_t)form.userData.size(), octets};
            fillLocators(&p.unicast_locators, 0, form.unicast);
            p.unicast_locators_unset = form.unicast.empty() ? 1 : 0;
        } else {
            DISCBuiltinTopicSubscriptionParameterData &p = subscription.parameters;
            p.topic_name = topic;
            p.type_name = type;
            DISCBuiltinTopicSubscriptionData sample = {participant->guid, guid, &p};
            DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
            strcpy(topic, kTopics[form.topic]);
            strcpy(type, kTypes[form.topic]);
            p.reliability.kind = form.reliability;
            p.durability.kind = form.durability;
            p.deadline = {form.deadline, 0u};
            p.user_data = {8, (int32_t)form.userData.size(), octets};
            fillLocators(&p.unicast_locators, 0, form.unicast);
            p.unicast_locators_unset = form.unicast.empty() ? 1 : 0;
            fillLocators(&p.multicast_locators, 0, form.multicast, true);
        }
        const void *announcement = writer ? (const void *)&publication : (const void *)&subscription;
        written().list.clear();
        if (round == 0 || pick(2) == 0) {
            endpoints->onAfterLocalEndpointEnabled(endpoints, &guid, announcement, worker);
        } else {
            endpoints->onAfterLocalEndpointPropertyChanged(endpoints, &guid, announcement, worker);
        }
        ASSERT_FALSE(written().list.empty());
        std::vector<Change> endpointChanges(1);
        endpointChanges[0].peer = 0;
        endpointChanges[0].objectId = objectId;
        endpointChanges[0].state = kAlive;
        endpointChanges[0].fromWriter = true;
        endpointChanges[0].list = written().list;
        endpointChanges[0].endpoint = form;
        what += "; it announces " + text(keyOf(guid)) + " (" + endpointText(writer, form) + ")" +
                (written().little ? ", little" : ", big");

        deliver(changes, 0);
        deliver(endpointChanges, writer ? 1 : 2);
        runReaderMade();
        step(what, &history);
        compare("\n" + where() + " round " + std::to_string(round) + ": " + what);
        if (failedAt(history)) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WireDiscoveryModelTest,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 7u, 42u, 99u, 1234u, 31337u),
                                            ::testing::Values(0, 1)));

/*
 * A reader lends a change without data (a disposal or unregistration that a new announcement overtook before the
 * take) with its shared sample, which holds an earlier announcement, and with the instance's current, alive state:
 * nothing may be read from that sample. Only the announcement after it is told, once.
 */
class ChangesWithoutDataTest : public WireDiscoveryModelTest {};

TEST_P(ChangesWithoutDataTest, AnOvertakenDisposalOrUnregistrationAssertsNothing)
{
    const struct {
        int reader;
        uint32_t objectId;
        int32_t gone;
    } cases[] = {
        {0, DISC_PARTICIPANT_OBJECT_ID, kNoWriters},
        {0, DISC_PARTICIPANT_OBJECT_ID, kDisposed},
        {1, kWriterIds[0], kDisposed},
        {1, kWriterIds[1], kNoWriters},
        {2, kReaderIds[0], kNoWriters},
        {2, kReaderIds[1], kDisposed},
    };
    ParticipantForm first;
    first.unicast = {7410u};
    first.leaseSeconds = 3;
    ParticipantForm second;
    second.unicast = {7411u};
    second.leaseSeconds = 8;
    EndpointForm endpoint;
    endpoint.deadline = 2;
    endpoint.unicast = {7500u};
    for (const auto &c : cases) {
        SCOPED_TRACE(text(keyOfPeer(0, c.objectId)) + (c.gone == kDisposed ? " disposed" : " unregistered"));
        std::vector<Change> changes(1);
        changes[0].peer = 0;
        changes[0].objectId = DISC_PARTICIPANT_OBJECT_ID;
        changes[0].state = kAlive;
        changes[0].fromWriter = true;
        changes[0].participant = first;
        changes[0].list = participantList(0, first, true);
        deliver(changes, 0);
        if (c.reader != 0) {
            changes[0].objectId = c.objectId;
            changes[0].endpoint = endpoint;
            changes[0].list = endpointList(0, c.objectId, endpoint, true);
            deliver(changes, c.reader);
        }
        changes.resize(2);
        changes[0].state = c.gone;
        changes[0].list.clear();
        changes[1] = changes[0];
        changes[1].state = kAlive;
        EndpointForm changed = endpoint;
        changed.deadline = 3;
        if (c.reader == 0) {
            changes[1].participant = second;
            changes[1].list = participantList(0, second, false);
        } else {
            changes[1].endpoint = changed;
            changes[1].list = endpointList(0, c.objectId, changed, false);
        }
        told().calls.clear();
        deliver(changes, c.reader);
        const Key key = keyOfPeer(0, c.objectId);
        EXPECT_EQ(
            std::vector<std::string>{(c.reader == 0 ? "participant asserted " : "endpoint asserted ") + text(key)},
            told().calls);
        if (c.reader == 0) {
            EXPECT_EQ(participantText(second), told().participants[prefixKey(kPeers[0])]);
            EXPECT_EQ(builtinText(DISC_SPDP_ANNOUNCER_OBJECT_ID, {}, {}, second.leaseSeconds),
                      told().endpoints[keyOfPeer(0, DISC_SPDP_ANNOUNCER_OBJECT_ID)]);
        } else {
            EXPECT_EQ(endpointText(c.reader == 1, changed), told().endpoints[key]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneRun, ChangesWithoutDataTest, ::testing::Values(std::make_tuple(1u, 0)));

/*
 * The participant plug-ins hear of a participant again when its vendor number changes or another plug-in first
 * asserts it. Where the local participant announces itself, each of that participant's locators stays counted once,
 * and goes when the participant goes.
 */
class ParticipantRediscoveryTest : public WireDiscoveryModelTest {};

TEST_P(ParticipantRediscoveryTest, ALocatorIsCountedOnceHoweverOftenItsParticipantIsDiscovered)
{
    DISCPdpRegistration *second = registerPdp(&plugins[0]);
    ASSERT_NE(nullptr, second);
    ParticipantForm form;
    form.unicast = {7410u};
    form.vendorNumber = 1;
    std::vector<Change> changes(1);
    changes[0].peer = 0;
    changes[0].objectId = DISC_PARTICIPANT_OBJECT_ID;
    changes[0].state = kAlive;
    changes[0].fromWriter = true;
    changes[0].participant = form;
    changes[0].list = participantList(0, form, true);
    deliver(changes, 0);
    const std::map<std::string, int32_t> once = {{locatorText(udpLocator(0, 7410u)), 1}};
    EXPECT_EQ(once, destinations());

    form.vendorNumber = 2;
    changes[0].participant = form;
    changes[0].list = participantList(0, form, false);
    deliver(changes, 0);
    EXPECT_EQ(once, destinations()) << "a new vendor number";

    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    fillLocators(&parameters.metatraffic_unicast_locators, 0, form.unicast);
    parameters.vendor_number = form.vendorNumber;
    const DISCBuiltinTopicParticipantData data = {participantGuid(0), nullptr, nullptr, &parameters};
    const DISCParticipantDiscoveryInfo info = {{2, 1, 0, 0, 0}};
    ASSERT_TRUE(DISCParticipantDiscoveryPlugin_assertRemoteParticipant(second, nullptr, nullptr, &data, nullptr,
                                                                       nullptr, &info, worker));
    EXPECT_EQ(once, destinations()) << "another plug-in's first assertion";

    changes[0].state = kDisposed;
    changes[0].list.clear();
    deliver(changes, 0);
    EXPECT_EQ((std::map<std::string, int32_t>{}), destinations()) << "the participant went";
}

/*
 * A participant that unregistered stays with the presentation participant until its lease runs out; when it comes
 * back before, from other locators, the local participant announces to the new ones instead of the old.
 */
TEST_P(ParticipantRediscoveryTest, AParticipantBackBeforeItWasPurgedIsAnnouncedToWhereItIsNow)
{
    ParticipantForm form;
    form.unicast = {7410u};
    std::vector<Change> changes(1);
    changes[0].peer = 0;
    changes[0].objectId = DISC_PARTICIPANT_OBJECT_ID;
    changes[0].state = kAlive;
    changes[0].fromWriter = true;
    changes[0].participant = form;
    changes[0].list = participantList(0, form, true);
    deliver(changes, 0);
    EXPECT_EQ((std::map<std::string, int32_t>{{locatorText(udpLocator(0, 7410u)), 1}}), destinations());

    /* the presentation participant keeps an unregistered participant whose lease has not run out */
    DISCPresentation_g_standIns.unregisterRemoteParticipant = [](PRESParticipant *, int32_t *status,
                                                                 const MIGRtpsGuid *, REDAWorker *) {
        *status = 0;
        return QEL_TRUE;
    };
    changes[0].state = kNoWriters;
    changes[0].list.clear();
    deliver(changes, 0);
    DISCRemoteParticipantRW record;
    ASSERT_FALSE(remoteParticipant(participantGuid(0), &record));

    form.unicast = {7411u};
    changes[0].state = kAlive;
    changes[0].participant = form;
    changes[0].list = participantList(0, form, false);
    deliver(changes, 0);
    EXPECT_EQ((std::map<std::string, int32_t>{{locatorText(udpLocator(0, 7411u)), 1}}), destinations());
    EXPECT_EQ(builtinText(DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID, {7411u}, {}, 0),
              told().endpoints[keyOfPeer(0, DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID)]);
}

INSTANTIATE_TEST_SUITE_P(OneRun, ParticipantRediscoveryTest, ::testing::Values(std::make_tuple(1u, 0)));

} // namespace
} // namespace wire_discovery_model
