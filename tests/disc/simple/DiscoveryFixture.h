#ifndef QEL_TESTS_DISC_SIMPLE_DISCOVERYFIXTURE_H
#define QEL_TESTS_DISC_SIMPLE_DISCOVERYFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dds/qos/DomainParticipantQos.h"
#include "disc/simple/EndpointDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/common/SecurityPlugin.h"
#include "pres/participant/ParticipantFixture.h"
#include "pres/psservice/PsServiceGroup.h"

using DiscLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

/* A local endpoint the recording service made, with what its creation was given. */
struct CreatedEndpoint {
    PRESLocalEndpoint endpoint;
    PRESGroup *group;
    uint32_t objectId;
    PRESPsServiceLocalEndpointArguments arguments;
    PRESPsAnonWriterProperty writer; /* a plain writer property fills only its head */
    PRESPsReaderProperty reader;
    PRESPsReaderListener listener;
    bool isWriter() const
    {
        const uint32_t endpointKind = objectId & 0xFu;
        return endpointKind == 0x2u || endpointKind == 0x3u;
    }
    const PRESEndpointSecurityInfo &security() const
    {
        return isWriter() ? writer.writer.securityAttributes : reader.securityAttributes;
    }
    int32_t signatureFlag() const { return isWriter() ? writer.writer.signatureFlag : reader.signatureFlag; }
};

/* A publication/subscription service that records what discovery asks of it. */
struct RecordingService {
    PRESService table;
    int32_t failStatus = 0; /* nonzero: remote endpoint calls fail with it */
    int asserts = 0;
    int unregisters = 0;
    int removes = 0;
    int removeMatchingCalls = 0;
    int listenerInstalls = 0;
    const void *endpointListener = nullptr;
    MIGRtpsGuid lastGuid = {{0, 0, 0}, 0};
    PRESPsRemoteWriterProperty lastWriter = {};
    /* Groups and local endpoints, in creation order; creating failObjectId fails. */
    std::deque<PRESGroup> groups;
    std::vector<PRESPsServiceGroupArguments> groupArguments;
    std::deque<CreatedEndpoint> endpoints;
    std::vector<uint32_t> destroyed; /* object ids of destroyed endpoints, then 0 per destroyed group */
    uint32_t failObjectId = 0;
    const CreatedEndpoint *find(uint32_t objectId) const
    {
        for (const CreatedEndpoint &created : endpoints) {
            if (created.objectId == objectId) {
                return &created;
            }
        }
        return nullptr;
    }
};

inline RecordingService *recordingService(PRESService *service)
{
    return (RecordingService *)service; /* the table comes first */
}

inline QELBool recordAssert(PRESService *self, int32_t *status, const void *data, const void *property, REDAWorker *)
{
    RecordingService *service = recordingService(self);
    ++service->asserts;
    service->lastGuid = *(const MIGRtpsGuid *)data;
    const uint32_t kind = service->lastGuid.objectId & 0x3Fu; /* builtin writers too */
    if (kind == 0x02u || kind == 0x03u) {
        service->lastWriter = *(const PRESPsRemoteWriterProperty *)property;
    }
    if (status != nullptr) { /* the caller may not want it */
        *status = service->failStatus;
    }
    return service->failStatus == 0;
}

inline QELBool recordUnregister(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    RecordingService *service = recordingService(self);
    ++service->unregisters;
    service->lastGuid = *guid;
    *status = service->failStatus;
    return service->failStatus == 0;
}

inline QELBool recordRemove(PRESService *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    RecordingService *service = recordingService(self);
    ++service->removes;
    service->lastGuid = *guid;
    *status = service->failStatus;
    return service->failStatus == 0;
}

inline QELBool recordRemoveMatching(PRESService *self, const MIGRtpsGuid *pattern, int32_t, REDAWorker *)
{
    ++recordingService(self)->removeMatchingCalls;
    recordingService(self)->lastGuid = *pattern;
    return QEL_TRUE;
}

inline QELBool recordListener(PRESService *self, const void *listener, REDAWorker *)
{
    ++recordingService(self)->listenerInstalls;
    recordingService(self)->endpointListener = listener;
    return QEL_TRUE;
}

inline PRESGroup *recordCreateGroup(PRESService *self, int32_t *, int32_t *, const void *arguments, REDAWorker *)
{
    RecordingService *service = recordingService(self);
    service->groupArguments.push_back(*(const PRESPsServiceGroupArguments *)arguments);
    service->groups.push_back(PRESGroup{self});
    return &service->groups.back();
}

inline QELBool recordDestroyGroup(PRESService *self, int32_t *, PRESGroup *, REDAWorker *)
{
    recordingService(self)->destroyed.push_back(0u);
    return QEL_TRUE;
}

/* Keeps what the endpoint's property, listener and arguments said: the caller's copies live for the call only. */
inline PRESLocalEndpoint *recordCreateEndpoint(PRESService *self, int32_t *, int32_t kind, PRESGroup *group,
                                               const void *, void *, const void *arguments, REDAWorker *)
{
    RecordingService *service = recordingService(self);
    if ((uint32_t)kind == service->failObjectId) {
        return nullptr;
    }
    service->endpoints.emplace_back();
    CreatedEndpoint &created = service->endpoints.back();
    memset(&created, 0, sizeof(created));
    created.endpoint.service = self;
    created.group = group;
    created.objectId = (uint32_t)kind;
    created.arguments = *(const PRESPsServiceLocalEndpointArguments *)arguments;
    if (created.isWriter()) {
        /* the anonymous announcer's property is the longer record */
        if (created.objectId == 0x000100C2u) {
            created.writer = *(const PRESPsAnonWriterProperty *)created.arguments.property;
        } else {
            created.writer.writer = *(const PRESPsWriterProperty *)created.arguments.property;
        }
    } else {
        created.reader = *(const PRESPsReaderProperty *)created.arguments.property;
    }
    if (created.arguments.listener != nullptr) {
        created.listener = *(const PRESPsReaderListener *)created.arguments.listener;
    }
    created.arguments.property = nullptr;
    created.arguments.listener = nullptr;
    return &created.endpoint;
}

inline QELBool recordDestroyEndpoint(PRESService *self, int32_t *, PRESGroup *, PRESLocalEndpoint *endpoint,
                                     REDAWorker *)
{
    recordingService(self)->destroyed.push_back(((CreatedEndpoint *)endpoint)->objectId);
    return QEL_TRUE;
}

inline void makeRecordingService(RecordingService *service)
{
    memset(&service->table, 0, sizeof(service->table));
    service->table.createGroup = recordCreateGroup;
    service->table.destroyGroup = recordDestroyGroup;
    service->table.createLocalEndpoint = recordCreateEndpoint;
    service->table.destroyLocalEndpoint = recordDestroyEndpoint;
    service->table.assertRemoteEndpoint = recordAssert;
    service->table.unregisterRemoteEndpoint = recordUnregister;
    service->table.removeRemoteEndpoint = recordRemove;
    service->table.removeMatchingRemoteEndpoints = recordRemoveMatching;
    service->table.setLocalEndpointConfigListener = recordListener;
}

/*
 * A plug-in of either kind that records its calls as text ("enabled", "offered
 * 0102", ...) and accepts remote participants as told.
 */
struct TestPlugin {
    DISCPdpListener pdp;
    DISCEdpListener edp;
    uint32_t mask = 0;
    QELBool accepts = QEL_TRUE;
    std::vector<std::string> calls;
    int32_t lastFlag = -1;
    const void *lastParameters = nullptr;
    uint32_t announcedMask = 0;
    TestPlugin();
};

inline TestPlugin *testPluginOf(const DISCPdpListener *listener)
{
    return (TestPlugin *)((char *)listener - offsetof(TestPlugin, pdp));
}
inline TestPlugin *testPluginOf(const DISCEdpListener *listener)
{
    return (TestPlugin *)((char *)listener - offsetof(TestPlugin, edp));
}

inline int compareTestKey(const void *, const void *left, const void *right)
{
    return memcmp(left, right, DISC_PLUGIN_DATA_LENGTH);
}

template <typename Listener, typename Registration>
void testMask(const Listener *self, Registration *, uint32_t *mask, const void *, REDAWorker *)
{
    *mask = testPluginOf(self)->mask;
}
template <typename Listener, typename Registration>
void testLocalEnabled(const Listener *self, Registration *, const DISCLocalParticipantInfo *info, const void *,
                      REDAWorker *)
{
    testPluginOf(self)->calls.push_back("enabled");
    testPluginOf(self)->announcedMask = info->property->builtinEndpointMask;
}
template <typename Listener, typename Registration>
void testBeforeDeleted(const Listener *self, Registration *, const MIGRtpsGuid *, const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("before deleted");
}

inline void testPdpDiscovered(const DISCPdpListener *self, DISCPdpRegistration *,
                              const DISCBuiltinTopicParticipantData *, const DISCParticipantDiscoveryInfo *,
                              const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("discovered");
}
inline void testPdpAuthenticated(const DISCPdpListener *self, DISCPdpRegistration *,
                                 const DISCBuiltinTopicParticipantData *, const DISCParticipantDiscoveryInfo *,
                                 const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("authenticated");
}
inline void testPdpChanged(const DISCPdpListener *self, DISCPdpRegistration *, const DISCLocalParticipantInfo *,
                           const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("changed");
}
inline void testPdpRemoteChanged(const DISCPdpListener *self, DISCPdpRegistration *,
                                 const DISCBuiltinTopicParticipantData *,
                                 const DISCBuiltinTopicParticipantData *previous, const DISCParticipantDiscoveryInfo *,
                                 const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("remote changed from " +
                                        std::to_string(previous->parameters->metatraffic_unicast_locators.count) +
                                        " locators");
}
inline void testEdpUnregistered(const DISCEdpListener *self, DISCEdpRegistration *, const MIGRtpsGuid *,
                                QELBool accepted, QELBool fully, const DISCParticipantDiscoveryInfo *, const void *,
                                REDAWorker *)
{
    testPluginOf(self)->calls.push_back(std::string("participant unregistered ") +
                                        (accepted ? "accepted" : "rejected") + (fully ? " fully" : ""));
}
inline void testPdpIgnored(const DISCPdpListener *self, DISCPdpRegistration *, const MIGRtpsGuid *, const void *,
                           REDAWorker *)
{
    testPluginOf(self)->calls.push_back("ignored");
}
inline void testPdpRemoved(const DISCPdpListener *self, DISCPdpRegistration *, const MIGRtpsGuid *, const void *,
                           const void *, const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("removed");
}
inline void testPdpAfterDeleted(const DISCPdpListener *self, DISCPdpRegistration *, const MIGRtpsGuid *, const void *,
                                REDAWorker *)
{
    testPluginOf(self)->calls.push_back("after deleted");
}
inline QELBool testEdpOffered(const DISCEdpListener *self, DISCEdpRegistration *registration,
                              const DISCBuiltinTopicParticipantData *, const DISCParticipantDiscoveryInfo *,
                              const void *, REDAWorker *)
{
    testPluginOf(self)->calls.push_back("offered " + std::to_string(registration->base.index));
    return testPluginOf(self)->accepts;
}
inline void testEdpParticipantDeleted(const DISCEdpListener *self, DISCEdpRegistration *, const MIGRtpsGuid *,
                                      QELBool accepted, const DISCParticipantDiscoveryInfo *info, const void *,
                                      REDAWorker *)
{
    testPluginOf(self)->calls.push_back(std::string("participant deleted ") + (accepted ? "accepted" : "rejected") +
                                        (info == nullptr ? " without info" : ""));
}
inline void testEdpLocal(TestPlugin *plugin, const char *what, const DISCLocalEndpointInfo *info, int32_t flag)
{
    plugin->calls.push_back(what);
    plugin->lastFlag = flag;
    plugin->lastParameters = info->parameters;
}

inline TestPlugin::TestPlugin()
{
    memset(&pdp, 0, sizeof(pdp));
    memset(&edp, 0, sizeof(edp));
    pdp.compareKey = compareTestKey;
    pdp.getBuiltinEndpointMask = testMask<DISCPdpListener, DISCPdpRegistration>;
    pdp.onAfterLocalParticipantEnabled = testLocalEnabled<DISCPdpListener, DISCPdpRegistration>;
    pdp.onAfterRemoteParticipantDiscovered = testPdpDiscovered;
    pdp.onAfterRemoteParticipantAuthenticated = testPdpAuthenticated;
    pdp.onAfterLocalParticipantChanged = testPdpChanged;
    pdp.onAfterRemoteParticipantChanged = testPdpRemoteChanged;
    pdp.onBeforeRemoteParticipantIgnored = testPdpIgnored;
    pdp.onBeforeRemoteParticipantRemoved = testPdpRemoved;
    pdp.onBeforeLocalParticipantDeleted = testBeforeDeleted<DISCPdpListener, DISCPdpRegistration>;
    pdp.onAfterLocalParticipantDeleted = testPdpAfterDeleted;
    edp.compareKey = compareTestKey;
    edp.getBuiltinEndpointMask = testMask<DISCEdpListener, DISCEdpRegistration>;
    edp.onAfterLocalParticipantEnabled = testLocalEnabled<DISCEdpListener, DISCEdpRegistration>;
    edp.onBeforeLocalParticipantDeleted = testBeforeDeleted<DISCEdpListener, DISCEdpRegistration>;
    edp.onAfterRemoteParticipantEnabled = testEdpOffered;
    edp.onBeforeRemoteParticipantUnregistered = testEdpUnregistered;
    edp.onBeforeRemoteParticipantDeleted = testEdpParticipantDeleted;
    edp.onAfterLocalWriterEnabled = [](const DISCEdpListener *self, DISCEdpRegistration *,
                                       const DISCLocalEndpointInfo *info, int32_t flag, const void *, REDAWorker *) {
        testEdpLocal(testPluginOf(self), "writer enabled", info, flag);
    };
    edp.onAfterLocalWriterChanged = [](const DISCEdpListener *self, DISCEdpRegistration *,
                                       const DISCLocalEndpointInfo *info, int32_t flag, const void *, REDAWorker *) {
        testEdpLocal(testPluginOf(self), "writer changed", info, flag);
    };
    edp.onAfterLocalWriterDeleted = [](const DISCEdpListener *self, DISCEdpRegistration *, const MIGRtpsGuid *,
                                       const void *, const void *,
                                       REDAWorker *) { testPluginOf(self)->calls.push_back("writer deleted"); };
    edp.onAfterLocalReaderEnabled = [](const DISCEdpListener *self, DISCEdpRegistration *,
                                       const DISCLocalEndpointInfo *info, int32_t flag, const void *, REDAWorker *) {
        testEdpLocal(testPluginOf(self), "reader enabled", info, flag);
    };
    edp.onAfterLocalReaderChanged = [](const DISCEdpListener *self, DISCEdpRegistration *,
                                       const DISCLocalEndpointInfo *info, int32_t flag, const void *, REDAWorker *) {
        testEdpLocal(testPluginOf(self), "reader changed", info, flag);
    };
    edp.onAfterLocalReaderDeleted = [](const DISCEdpListener *self, DISCEdpRegistration *, const MIGRtpsGuid *,
                                       const void *, const void *,
                                       REDAWorker *) { testPluginOf(self)->calls.push_back("reader deleted"); };
}

/* The remote participants the presentation participant is taken to hold, for the stand-in lookup. */
inline std::set<std::tuple<uint32_t, uint32_t, uint32_t>> &knownRemoteParticipants()
{
    static std::set<std::tuple<uint32_t, uint32_t, uint32_t>> known;
    return known;
}

inline QELBool lookUpKnownParticipant(PRESParticipant *, void *, const MIGRtpsGuid *guid, REDAWorker *)
{
    return knownRemoteParticipants().count(
               std::make_tuple(guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId)) != 0;
}

/* The presentation participant's remote participants as the stand-ins keep them for the tests. */
struct ScriptedRemoteParticipants {
    int32_t assertStatus = 0; /* nonzero: assertion fails with it (0x20d1018 still keeps the participant) */
    int asserts = 0;
    int unregisters = 0;
    int removes = 0;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, DISCBuiltinTopicParticipantParameterData> stored;
};

inline ScriptedRemoteParticipants &scriptedParticipants()
{
    static ScriptedRemoteParticipants scripted;
    return scripted;
}

inline std::tuple<uint32_t, uint32_t, uint32_t> prefixKey(const MIGRtpsGuidPrefix &prefix)
{
    return std::make_tuple(prefix.hostId, prefix.appId, prefix.instanceId);
}

inline QELBool scriptedAssertParticipant(PRESParticipant *, int32_t *status,
                                         DISCBuiltinTopicParticipantParameterData *property,
                                         DISCBuiltinMulticastLocators *previousMulticast,
                                         PRESLocatorQosPolicy *previousUnicast, const void *, const void *,
                                         const DISCBuiltinTopicParticipantData *sample, REDAWorker *)
{
    ScriptedRemoteParticipants &scripted = scriptedParticipants();
    ++scripted.asserts;
    *status = scripted.assertStatus;
    if (scripted.assertStatus != 0 && scripted.assertStatus != 0x20d1018) {
        return QEL_FALSE;
    }
    const auto key = prefixKey(sample->key.prefix);
    auto known = scripted.stored.find(key);
    if (known != scripted.stored.end()) {
        *previousMulticast = known->second.metatraffic_multicast_locators;
        *previousUnicast = known->second.metatraffic_unicast_locators;
    }
    scripted.stored[key] = *property;
    knownRemoteParticipants().insert(key);
    return scripted.assertStatus == 0;
}

inline QELBool scriptedForgetParticipant(
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, DISCBuiltinTopicParticipantParameterData> &stored,
    int32_t *status, const MIGRtpsGuid *guid)
{
    const auto key = prefixKey(guid->prefix);
    if (stored.erase(key) == 0) {
        *status = 0x20d1008;
        return QEL_FALSE;
    }
    knownRemoteParticipants().erase(key);
    *status = 0x20d1000;
    return QEL_TRUE;
}

inline QELBool scriptedUnregisterParticipant(PRESParticipant *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    ++scriptedParticipants().unregisters;
    return scriptedForgetParticipant(scriptedParticipants().stored, status, guid);
}

inline QELBool scriptedRemoveParticipant(PRESParticipant *, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *)
{
    ++scriptedParticipants().removes;
    return scriptedForgetParticipant(scriptedParticipants().stored, status, guid);
}

/* What the stand-ins of the writer and reader calls saw, and the samples a take lends. */
struct SpdpScript {
    int propertyApplications = 0;
    int resends = 0;
    bool lastResendToAll = false;
    int takes = 0;
    std::vector<void *> samples;
    std::vector<PRESReaderQueueSampleInfo *> infos;
};

inline SpdpScript &spdpScript()
{
    static SpdpScript script;
    return script;
}

inline QELBool scriptApply(PRESService *, int32_t *, PRESLocalEndpoint *, const void *property, REDAWorker *)
{
    EXPECT_NE(nullptr, ((const PRESPsAnonWriterProperty *)property)->destinationList);
    ++spdpScript().propertyApplications;
    return QEL_TRUE;
}

inline QELBool scriptResend(PRESLocalEndpoint *, int32_t *, const QELNtpTime *, const QELNtpTime *, int32_t,
                            const DISCBuiltinMulticastLocators *multicast, const PRESLocatorQosPolicy *unicast,
                            REDAWorker *)
{
    ++spdpScript().resends;
    spdpScript().lastResendToAll = multicast == nullptr && unicast == nullptr;
    return QEL_TRUE;
}

inline QELBool scriptTake(PRESLocalEndpoint *, int32_t *, void ***samples, int32_t *count,
                          PRESReaderQueueSampleInfo ***infos, void **, REDAWorker *)
{
    SpdpScript &script = spdpScript();
    ++script.takes;
    *samples = script.samples.data();
    *infos = script.infos.data();
    *count = (int32_t)script.samples.size();
    return QEL_TRUE;
}

inline void scriptFinish(PRESLocalEndpoint *, void **, int32_t, PRESReaderQueueSampleInfo **, void *, REDAWorker *) {}

/* The participant topic's instance handle is the key's GUID, big-endian. */
inline QELBool scriptReaderKey(PRESLocalEndpoint *, int32_t *, void *key,
                               const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *)
{
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        words[i] = (uint32_t)instance->value[4 * i] << 24 | (uint32_t)instance->value[4 * i + 1] << 16 |
                   (uint32_t)instance->value[4 * i + 2] << 8 | instance->value[4 * i + 3];
    }
    memcpy(key, words, sizeof(words));
    return QEL_TRUE;
}

/* A detector's listener record as the service hands it to the detector's operations: the plug-in as its data. */
inline const PRESPsReaderListener *listenerOf(void *plugin)
{
    static PRESPsReaderListener record;
    memset(&record, 0, sizeof(record));
    record.listenerData = plugin;
    return &record;
}

inline void setHandle(PRESReaderQueueSampleInfoHandle *handle, const MIGRtpsGuidPrefix &prefix, uint32_t objectId)
{
    memset(handle, 0, sizeof(*handle));
    const uint32_t words[4] = {prefix.hostId, prefix.appId, prefix.instanceId, objectId};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) {
            handle->value[4 * i + b] = (unsigned char)(words[i] >> (24 - 8 * b));
        }
    }
    handle->length = 16;
    handle->isValid = 1;
}

/*
 * A presentation participant with a recording service under class id 1 and a
 * plug-in manager whose property comes from the default participant QoS
 * through the conversions, then the participant's own values: redundancy -1,
 * cookies {128, -1, -1} and {16, -1, -1}, check-domain on, endpoint discovery
 * on. Derived fixtures adjust the property before the manager is made.
 */
/*
 * The recording service's endpoints are not the publication service's records: discovery's writes, takes and
 * resends on them are refused unless a test scripts them.
 */
inline void refuseEndpointCalls()
{
    DISCPresentationStandIns &calls = DISCPresentation_g_standIns;
    calls.resend = [](PRESLocalEndpoint *, int32_t *status, const QELNtpTime *, const QELNtpTime *, int32_t,
                      const DISCBuiltinMulticastLocators *, const PRESLocatorQosPolicy *, REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    calls.take = [](PRESLocalEndpoint *, int32_t *status, void ***, int32_t *count, PRESReaderQueueSampleInfo ***,
                    void **, REDAWorker *) {
        *status = 0x20d1001;
        *count = 0;
        return QEL_FALSE;
    };
    calls.finish = [](PRESLocalEndpoint *, void **, int32_t, PRESReaderQueueSampleInfo **, void *, REDAWorker *) {};
    calls.registerInstance = [](PRESLocalEndpoint *, PRESReaderQueueSampleInfoHandle *, const void *, REDAWorker *) {
        return QEL_FALSE;
    };
    calls.writeInternal = [](PRESLocalEndpoint *, int32_t *status, const void *,
                             const PRESReaderQueueSampleInfoHandle *, REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    calls.disposeInternal = [](PRESLocalEndpoint *, int32_t *status, const PRESReaderQueueSampleInfoHandle *,
                               REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    calls.getReaderKey = [](PRESLocalEndpoint *, int32_t *status, void *, const PRESReaderQueueSampleInfoHandle *,
                            REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    calls.endInstanceOnceReturned = [](PRESLocalEndpoint *, const PRESReaderQueueSampleInfo *, const MIGRtpsGuid *,
                                       REDAWorker *) {};
}

class DiscoveryFixture : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        participant->guid = {{0x01010101u, 0x02020202u, 0x03030303u}, DISC_PARTICIPANT_OBJECT_ID};
        makeRecordingService(&service);
        ASSERT_TRUE(PRESParticipant_assertService(participant, 1, &service.table, worker));
        managerArea = REDADatabase_createExclusiveArea(database, 10, worker);
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        memset(&property, 0, sizeof(property));
        DDS_DomainParticipantQos_to_discovery_property(&qos, &property);
        DDS_DomainParticipantQos_finalize(&qos);
        property.guidPrefix = participant->guid.prefix;
        property.domainId = 0;
        property.desiredEndpointRedundancy = -1;
        property.cookieEntityAllocation = {128, -1, -1};
        property.cookies = {{16, -1, -1}, -1};
        property.checkDomain = 1;
        property.endpointDiscoveryEnabled = 1;
        adjustManagerProperty(&property);
        savedStandIns = DISCPresentation_g_standIns;
        refuseEndpointCalls();
        DISCPresentation_g_standIns.getRemoteParticipantProperty = lookUpKnownParticipant;
        DISCPresentation_g_standIns.assertRemoteParticipant = scriptedAssertParticipant;
        DISCPresentation_g_standIns.unregisterRemoteParticipant = scriptedUnregisterParticipant;
        DISCPresentation_g_standIns.removeRemoteParticipant = scriptedRemoveParticipant;
        knownRemoteParticipants().clear();
        scriptedParticipants() = ScriptedRemoteParticipants();
        manager = DISCPluginManager_new(participant, database, managerArea, &property, worker);
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override
    {
        EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
        EXPECT_TRUE(DISCPluginManager_delete(manager, worker));
        DISCPresentation_g_standIns = savedStandIns;
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, 1, worker);
        REDADatabase_releaseExclusiveArea(database, managerArea, worker);
        ParticipantTablesFixture::TearDown();
    }
    virtual void adjustManagerProperty(DISCPluginManagerProperty *) {}

    DISCPdpRegistration *registerPdp(TestPlugin *plugin)
    {
        unsigned char data[DISC_PLUGIN_DATA_LENGTH] = {};
        return DISCPluginManager_registerParticipantDiscoveryPlugin(manager, &plugin->pdp, data, worker);
    }
    DISCEdpRegistration *registerEdp(TestPlugin *plugin, int32_t serviceClassId = 1)
    {
        unsigned char data[DISC_PLUGIN_DATA_LENGTH] = {};
        return DISCPluginManager_registerEndpointDiscoveryPlugin(manager, serviceClassId, &plugin->edp, data, worker);
    }

    /* Writes a remote participant record as the participant discovery base leaves it. */
    void putRemoteParticipant(const MIGRtpsGuid &guid, std::initializer_list<int32_t> asserters,
                              QELBool authenticationPending = QEL_FALSE)
    {
        REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                            QEL_TRUE, "test", worker);
        ASSERT_NE(nullptr, cursor);
        const DISCRemoteParticipantRO readOnly = {{0, -1, 0}};
        QELBool existed = QEL_FALSE;
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &record, &guid, &readOnly, managerArea);
        ASSERT_NE(nullptr, area);
        memset(area, 0, sizeof(*area));
        area->serial = ++manager->serialCounter;
        for (int32_t index : asserters) {
            area->asserted[index] = 1;
            ++area->assertedCount;
        }
        area->endpointDiscoveryEnabled = manager->property.endpointDiscoveryEnabled;
        area->authenticationPending = authenticationPending;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    /* A copy of a remote participant's record; false when there is none. */
    bool remoteParticipant(const MIGRtpsGuid &guid, DISCRemoteParticipantRW *copy)
    {
        return copyRecord(DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, guid, copy, sizeof(*copy));
    }
    bool remoteEndpoint(int32_t slot, const MIGRtpsGuid &guid, DISCRemoteEndpointRW *copy)
    {
        return copyRecord(slot, guid, copy, sizeof(*copy));
    }
    bool copyRecord(int32_t slot, const MIGRtpsGuid &guid, void *copy, size_t size)
    {
        REDACursor *cursor = DISCPluginManager_startCursorI(manager, slot, QEL_FALSE, "test", worker);
        EXPECT_NE(nullptr, cursor);
        const bool found = cursor != nullptr && REDACursor_gotoKeyEqual(cursor, nullptr, &guid) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, copy, (int32_t)size, 0, QEL_FALSE);
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        return found;
    }

    /* Plug-ins outlive the manager: its shutdown still tells them. */
    TestPlugin plugins[DISC_PLUGIN_MANAGER_MAX_PLUGINS + 1];
    RecordingService service;
    REDAExclusiveArea *managerArea = nullptr;
    DISCPluginManagerProperty property;
    DISCPluginManager *manager = nullptr;
    DISCPresentationStandIns savedStandIns = {};
};

/* Builds the plug-ins' types, topics and groups: a topic data pool, the group areas, a security plug-in. */
class BuiltinEntitiesFixture : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        const REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        participant->topicDataPool =
            REDAFastBufferPool_new(participant->property.resourceLimits.topicDataMaxLength, 1, &poolProperty);
        readerArea = REDADatabase_createExclusiveArea(database, 40, worker);
        writerArea = REDADatabase_createExclusiveArea(database, 50, worker);
        memset(&securityPlugin, 0, sizeof(securityPlugin));
        securityPlugin.getEndpointAttributes = keyProtectedAttributes;
    }
    void TearDown() override
    {
        int32_t status = 0;
        PRESParticipant_unregisterAllTypes(participant, &status, worker); /* as the participant's deletion does */
        REDADatabase_releaseExclusiveArea(database, readerArea, worker);
        REDADatabase_releaseExclusiveArea(database, writerArea, worker);
        REDAFastBufferPool *topicDataPool = participant->topicDataPool;
        DiscoveryFixture::TearDown();
        REDAFastBufferPool_delete(topicDataPool);
    }
    /* The participant uses security; its plug-in asks key protection for every endpoint (0x21, 0x5). */
    void useSecurity()
    {
        manager->secureDiscovery = 1;
        participant->property.securityEnabled = 1;
        participant->security.plugin = &securityPlugin;
    }
    /* A shut-down manager stays shut: another case gets a new one (the types go too). */
    void renewManager()
    {
        int32_t status = 0;
        PRESParticipant_unregisterAllTypes(participant, &status, worker);
        EXPECT_TRUE(DISCPluginManager_delete(manager, worker));
        manager = DISCPluginManager_new(participant, database, managerArea, &property, worker);
        ASSERT_NE(nullptr, manager);
    }
    static QELBool keyProtectedAttributes(PRESParticipant *, void *attributes, PRESSecurityHandle, const char *,
                                          int32_t)
    {
        PRESEndpointSecurityAttributes *out = (PRESEndpointSecurityAttributes *)attributes;
        out->securityAttributes = 0x21u;
        out->pluginSecurityAttributes = 0x5u;
        return QEL_TRUE;
    }

    REDAExclusiveArea *readerArea = nullptr;
    REDAExclusiveArea *writerArea = nullptr;
    PRESSecurityPlugin securityPlugin;
};

/*
 * A simple participant discovery plug-in record as its creation leaves it, over the fixture's manager, with a
 * recorded announcer writer and detector reader whose calls the SPDP script answers.
 */
class SimpleParticipantPluginFixture : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        spdpScript() = SpdpScript();
        service.table.setLocalEndpointProperty = scriptApply;
        DISCPresentation_g_standIns.resend = scriptResend;
        DISCPresentation_g_standIns.take = scriptTake;
        DISCPresentation_g_standIns.finish = scriptFinish;
        DISCPresentation_g_standIns.getReaderKey = scriptReaderKey;
        writerGroupArea = REDADatabase_createExclusiveArea(database, 50, worker);
        memset(&plugin, 0, sizeof(plugin));
        plugin.participantGuid = participant->guid;
        plugin.participant = participant;
        plugin.property.guidPrefix = participant->guid.prefix;
        plugin.property.serviceClassId = 1;
        plugin.property.acceptUnknownPeers = 1;
        plugin.property.initialParticipantAnnouncements = 5;
        plugin.property.sendParticipantAnnouncementOnDiscovery = 1;
        plugin.acceptUnknownPeers = 1;
        ASSERT_TRUE(QELNetioDestinationList_init(&plugin.destinations, writerGroupArea));
        writer.service = &service.table;
        reader.service = &service.table;
        plugin.announcer.writer = &writer;
        plugin.detector.reader = &reader;
        DISCSimpleParticipantDiscoveryPlugin_fillListener(&plugin);
        unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
        plugin.registration =
            DISCPluginManager_registerParticipantDiscoveryPlugin(manager, &plugin.listener.operations, zeros, worker);
        ASSERT_NE(nullptr, plugin.registration);
        unsigned char key[DISC_PLUGIN_DATA_LENGTH] = {};
        memcpy(key, &plugin.participantGuid, sizeof(MIGRtpsGuid));
        ASSERT_TRUE(
            DISCParticipantDiscoveryPlugin_assertCookie(plugin.registration, nullptr, &plugin.cookies[0], key, worker));
    }
    void TearDown() override
    {
        QELNetioDestinationList_finalize(&plugin.destinations);
        REDADatabase_releaseExclusiveArea(database, writerGroupArea, worker);
        DiscoveryFixture::TearDown();
    }

    REDAExclusiveArea *writerGroupArea = nullptr;
    PRESLocalEndpoint writer = {nullptr};
    PRESLocalEndpoint reader = {nullptr};
    DISCSimpleParticipantDiscoveryPlugin plugin;
};

#endif
