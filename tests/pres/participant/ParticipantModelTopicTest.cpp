#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KeepingGenerator.h"
#include "ParticipantModelSteps.h"
#include "cdr/TypeCodeBuilder.h"
#include "commend/Commend.h"
#include "pres/participant/ParticipantFixture.h"
#include "typeobject/TypeObjectFactory.h"

/*
 * A seeded random run over one participant's topic bookkeeping beside a model
 * of what DDS asks of it: types registered once per name, topics created per
 * name (or per name and type when duplicates are allowed) on registered types,
 * endpoints that pin a topic, the (topic, type) pairs that enabled local topics
 * and remote endpoints keep, the names those records hold, and the
 * inconsistent-topic status each enabled topic counts and its listener hears.
 */

namespace topic_model {

const char *const kTopicNames[] = {"Square", "Circle", "Triangle"};
const char *const kTypeNames[] = {"ShapeA", "ShapeB", "Unregistered"};
const int kRegistrableTypes = 2;

struct Heard {
    const void *listener;
    PRESTopic *topic;
    PRESInconsistentTopicStatus status;
};

struct RecordingListener {
    PRESTopicListener base;
    std::vector<Heard> *heard;
};

void recordInconsistentTopic(const PRESTopicListener *self, PRESTopic *topic, const PRESInconsistentTopicStatus *status,
                             REDAWorker *)
{
    const RecordingListener *listener = (const RecordingListener *)self;
    listener->heard->push_back({self, topic, *status});
}

struct TopicModelConfig {
    const char *name;
    bool duplicatesAllowed;
    int32_t topicLimit; /* -1: none */
    bool participantListener;
    bool typeCode; /* both type names register one equal TypeCode: one TypeObject counted twice */
};

std::ostream &operator<<(std::ostream &out, const TopicModelConfig &config)
{
    return out << config.name;
}

struct ModelTopic {
    int id;
    PRESTopic *handle;
    std::string name;
    std::string type;
    bool enabled = false;
    int endpoints = 0;
    int listenerKind = 0; /* 1 its own listener; 0 its own that does not take the status, 2 none */
    int32_t totalCount = 0;
    int32_t totalCountChange = 0;
};

class ParticipantModelTopicTest : public ParticipantTablesFixture,
                                  public ::testing::WithParamInterface<std::tuple<TopicModelConfig, unsigned>> {
protected:
    void adjustProperty(PRESParticipantProperty *property) override
    {
        const TopicModelConfig &config = std::get<0>(GetParam());
        if (config.topicLimit >= 0) {
            property->resourceLimits.localTopicTypes.allocation.initial_count = config.topicLimit;
            property->resourceLimits.localTopicTypes.allocation.max_count = config.topicLimit;
        }
    }
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        const TopicModelConfig &config = std::get<0>(GetParam());
        if (config.duplicatesAllowed) {
            properties.attach(&participant->property.qos.property);
            properties.entries[0] = {(char *)"dds.participant.allow_duplicate_topic", (char *)"true", QEL_FALSE};
            participant->property.qos.property.length = 1;
        }
        memset(&facade, 0, sizeof(facade));
        facade.eventGenerator = &generator.parent;
        participant->facade = &facade;
        participant->state = PRES_PARTICIPANT_STATE_ENABLED;
        participant->invokeInconsistentTopicHandler.listener.onEvent =
            PRESParticipant_onInvokeInconsistentTopicListenerEvent;
        participant->invokeInconsistentTopicHandler.participant = participant;
        topicListener.base.onInconsistentTopic = recordInconsistentTopic;
        topicListener.heard = &heard;
        participantListener.base.onInconsistentTopic = recordInconsistentTopic;
        participantListener.heard = &heard;
        if (config.participantListener) {
            participant->listener = &participantListener.base;
            participant->listenerMask = PRES_STATUS_INCONSISTENT_TOPIC;
        }
        memset(&plugin, 0, sizeof(plugin));
        if (config.typeCode) {
            const PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
            participant->typeObjectFactory = QELCdrTypeObjectFactory_new(
                limits.typeObjectMaxSerializedLength, limits.typeObjectMaxDeserializedLength,
                limits.serializedTypeObjectDynamicAllocationThreshold,
                limits.deserializedTypeObjectDynamicAllocationThreshold, nullptr);
            ASSERT_NE(nullptr, participant->typeObjectFactory);
            typeCode = tcNew(DDS_TK_STRUCT, "Shape");
            tcAddMember(typeCode, "x", tcPrimitive(DDS_TK_LONG));
            tcAddMember(typeCode, "y", tcPrimitive(DDS_TK_LONG));
            plugin.typeCode = typeCode;
        }
    }
    void TearDown() override
    {
        participant->listener = nullptr;
        memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
        QELCdrTypeObjectFactory *factory = participant->typeObjectFactory;
        ParticipantTablesFixture::TearDown();
        if (typeCode != nullptr) {
            QELCdrTypeCode_delete(typeCode);
        }
        if (factory != nullptr) {
            QELCdrTypeObjectFactory_delete(factory);
        }
    }

    /* ---- what the participant reports ---- */
    int32_t recordCount(int32_t slot)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, slot, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    /* The references the string table counts on a name; 0 when it has no record. */
    int32_t stringCount(const std::string &name)
    {
        PRESParticipantStringKey key;
        memset(&key, 0, sizeof(key));
        strcpy(key.string, name.c_str());
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_STRING, worker);
        int32_t count = 0;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            REDACursor_copyReadWriteArea(cursor, nullptr, &count, sizeof(count), 0, QEL_FALSE);
        }
        REDACursor_finish(cursor);
        return count;
    }
    /* The topic count of a registered type; -1 when the type has no record. */
    int32_t typeTopicCount(const std::string &type)
    {
        REDAWeakReference name = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!PRESParticipant_lookupStringWeakReference(participant, &name, type.c_str(), worker)) {
            return -1;
        }
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
        PRESParticipantLocalTypeRW rw;
        int32_t count = -1;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &name) &&
            REDACursor_copyReadWriteArea(cursor, nullptr, &rw, sizeof(rw), 0, QEL_FALSE)) {
            count = rw.topicCount;
        }
        REDACursor_finish(cursor);
        return count;
    }
    PRESParticipantLocalTopicRW topicArea(PRESTopic *topic)
    {
        PRESParticipantLocalTopicRW area;
        memset(&area, 0, sizeof(area));
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &topic->self));
        REDACursor_copyReadWriteArea(cursor, nullptr, &area, sizeof(area), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return area;
    }

    /* ---- the model ---- */
    std::set<std::pair<std::string, std::string>> modelPairs() const
    {
        std::set<std::pair<std::string, std::string>> pairs;
        for (const auto &entry : remote) {
            if (!entry.second.empty()) {
                pairs.insert(entry.first);
            }
        }
        for (const ModelTopic &topic : topics) {
            if (topic.enabled) {
                pairs.insert({topic.name, topic.type});
            }
        }
        return pairs;
    }
    int32_t modelStringCount(const std::string &name) const
    {
        int32_t count = registered.count(name) + leakedTypeNames.count(name);
        for (const ModelTopic &topic : topics) {
            count += topic.name == name ? 1 : 0;
        }
        for (const auto &pair : modelPairs()) {
            count += (pair.first == name ? 1 : 0) + (pair.second == name ? 1 : 0);
        }
        return count;
    }
    ModelTopic *findTopic(const std::string &name, const std::string &type)
    {
        for (ModelTopic &topic : topics) {
            if (topic.name == name && (topic.type == type || !std::get<0>(GetParam()).duplicatesAllowed)) {
                return &topic;
            }
        }
        return nullptr;
    }
    const void *listenerOf(const ModelTopic &topic) const
    {
        if (topic.listenerKind == 1) {
            return &topicListener.base;
        }
        /* a topic that does not take the status leaves it to the participant's listener */
        if (std::get<0>(GetParam()).participantListener) {
            return &participantListener.base;
        }
        return nullptr;
    }

    /* ---- steps ---- */
    void registerType(std::mt19937 &random)
    {
        const std::string type = kTypeNames[random() % kRegistrableTypes];
        trace("register " + type);
        int32_t status = 0;
        const bool known = registered.count(type) != 0;
        const bool ok = PRESParticipant_registerType(participant, &status, &plugin, type.c_str(), nullptr, worker);
        EXPECT_EQ(!known, ok) << history();
        EXPECT_EQ(known ? PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS : PRES_PARTICIPANT_RETCODE_OK, status) << history();
        registered.insert(type);
    }
    void unregisterAllTypes()
    {
        trace("unregister all types");
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_unregisterAllTypes(participant, &status, worker);
        EXPECT_EQ(topics.empty(), ok) << history();
        /* the walk stops at the first type a topic still uses; those before it are gone */
        for (auto it = registered.begin(); it != registered.end();) {
            bool used = false;
            for (const ModelTopic &topic : topics) {
                used = used || topic.type == *it;
            }
            const bool present = PRESParticipant_lookupTypePlugin(participant, it->c_str(), worker) != nullptr;
            EXPECT_TRUE(present || !used) << "a type in use went: " << *it << history();
            if (!present) {
                leakedTypeNames.insert(*it); /* its name stays counted until shutdown */
                it = registered.erase(it);
            } else {
                ++it;
            }
        }
    }
    void createTopic(std::mt19937 &random)
    {
        const std::string name = kTopicNames[random() % 3];
        const std::string type = kTypeNames[random() % 3];
        const int listenerKind = (int)(random() % 3);
        trace("create " + name + ":" + type + " listener " + std::to_string(listenerKind));
        const TopicModelConfig &config = std::get<0>(GetParam());
        const bool full = config.topicLimit >= 0 && (int32_t)topics.size() >= config.topicLimit;
        const bool expected = !full && registered.count(type) != 0 && findTopic(name, type) == nullptr;
        int32_t status = 0;
        ParticipantLogCapture quiet;
        PRESTopic *topic = PRESParticipant_createTopic(participant, &status, nullptr, name.c_str(), type.c_str(), 0x02,
                                                       nullptr, listenerKind != 2 ? &topicListener.base : nullptr,
                                                       listenerKind == 1 ? PRES_STATUS_INCONSISTENT_TOPIC : 0, worker);
        ASSERT_EQ(expected, topic != nullptr) << history();
        if (topic != nullptr) {
            EXPECT_EQ(PRES_PARTICIPANT_RETCODE_OK, status);
            ModelTopic created;
            created.id = nextId++;
            created.handle = topic;
            created.name = name;
            created.type = type;
            created.listenerKind = listenerKind;
            topics.push_back(created);
        }
    }
    ModelTopic *pickTopic(std::mt19937 &random) { return topics.empty() ? nullptr : &topics[random() % topics.size()]; }
    void enableTopic(std::mt19937 &random)
    {
        ModelTopic *topic = pickTopic(random);
        if (topic == nullptr) {
            return;
        }
        trace("enable " + std::to_string(topic->id));
        int32_t status = 0;
        EXPECT_TRUE(PRESTopic_enable(topic->handle, &status, worker)) << history();
        topic->enabled = true;
    }
    void changeEndpoints(std::mt19937 &random)
    {
        ModelTopic *topic = pickTopic(random);
        if (topic == nullptr) {
            return;
        }
        const int32_t delta = topic->endpoints > 0 && random() % 2 == 0 ? -1 : 1;
        trace("endpoints " + std::to_string(topic->id) + " " + std::to_string(delta));
        EXPECT_TRUE(
            PRESParticipant_changeLocalEndpointCountInLocalTopic(participant, &topic->handle->self, delta, worker))
            << history();
        topic->endpoints += delta;
    }
    void destroyTopic(std::mt19937 &random)
    {
        if (topics.empty()) {
            return;
        }
        const size_t index = random() % topics.size();
        ModelTopic &topic = topics[index];
        trace("destroy " + std::to_string(topic.id));
        int32_t status = 0;
        ParticipantLogCapture quiet;
        const bool ok = PRESParticipant_destroyTopic(participant, &status, topic.handle, worker);
        EXPECT_EQ(topic.endpoints == 0, ok) << history();
        EXPECT_EQ(topic.endpoints == 0 ? PRES_PARTICIPANT_RETCODE_OK : PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET,
                  status)
            << history();
        if (ok) {
            topics.erase(topics.begin() + (long)index);
        }
    }
    /* A remote endpoint's pair, as the service adds it, and the inconsistency it finds with local topics. */
    void addRemote(std::mt19937 &random)
    {
        const std::string name = kTopicNames[random() % 3];
        const std::string type = kTypeNames[random() % 3];
        trace("remote add " + name + ":" + type);
        int32_t status = 0;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(
            PRESParticipant_addRemoteTopicType(participant, &status, &reference, name.c_str(), type.c_str(), worker))
            << history();
        for (const REDAWeakReference &other : remote[{name, type}]) {
            EXPECT_EQ(0, REDAWeakReference_compare(&other, &reference)) << "one record per pair" << history();
        }
        for (ModelTopic &topic : topics) {
            if (topic.enabled && topic.name == name) {
                REDAWeakReference local = REDA_WEAK_REFERENCE_INITIALIZER;
                ASSERT_TRUE(PRESParticipant_getTopicTypeWR(participant, &local, &topic.handle->self, worker));
                EXPECT_EQ(topic.type == type, REDAWeakReference_compare(&local, &reference) == 0) << history();
            }
        }
        remote[{name, type}].push_back(reference);
        for (ModelTopic &topic : topics) {
            if (topic.name == name && topic.type != type) {
                countInconsistency(topic);
            }
        }
    }
    void countInconsistency(ModelTopic &topic)
    {
        const size_t postedBefore = generator.posted.size();
        EXPECT_EQ(topic.enabled,
                  PRESParticipant_incrementInconsistentTopicCount(participant, &topic.handle->self, worker) != 0)
            << history();
        if (!topic.enabled) {
            EXPECT_EQ(postedBefore, generator.posted.size()) << history();
            return;
        }
        ++topic.totalCount;
        ++topic.totalCountChange;
        if (listenerOf(topic) != nullptr) {
            EXPECT_EQ(postedBefore + 1, generator.posted.size()) << history();
            pending.push_back(topic.id);
        } else {
            EXPECT_EQ(postedBefore, generator.posted.size()) << "only the condition hears" << history();
        }
    }
    void removeRemote(std::mt19937 &random)
    {
        std::vector<std::pair<std::string, std::string>> held;
        for (const auto &entry : remote) {
            if (!entry.second.empty()) {
                held.push_back(entry.first);
            }
        }
        if (held.empty()) {
            return;
        }
        const auto pair = held[random() % held.size()];
        trace("remote remove " + pair.first + ":" + pair.second);
        std::vector<REDAWeakReference> &references = remote[pair];
        EXPECT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &references.back(), worker)) << history();
        references.pop_back();
    }
    /* The event thread's turn: each posted event delivers what its topic has counted since. */
    void fireEvents()
    {
        trace("fire events");
        std::vector<KeepingGenerator::Posted> events;
        events.swap(generator.posted);
        ASSERT_EQ(pending.size(), events.size()) << history();
        const size_t heardBefore = heard.size();
        std::vector<Heard> expected;
        for (size_t i = 0; i < events.size(); ++i) {
            QELNtpTime newTime, newSnooze, now = {0, 0u};
            EXPECT_EQ(0, events[i].listener->onEvent(events[i].listener, &newTime, &newSnooze, &now, &events[i].time,
                                                     &events[i].time, events[i].storage, worker));
            for (ModelTopic &topic : topics) {
                if (topic.id == pending[i] && topic.enabled && topic.totalCountChange != 0) {
                    expected.push_back({listenerOf(topic), topic.handle, {topic.totalCount, topic.totalCountChange}});
                    topic.totalCountChange = 0;
                }
            }
        }
        pending.clear();
        ASSERT_EQ(expected.size(), heard.size() - heardBefore) << history();
        for (size_t i = 0; i < expected.size(); ++i) {
            const Heard &got = heard[heardBefore + i];
            EXPECT_EQ(expected[i].listener, got.listener) << history();
            EXPECT_EQ(expected[i].topic, got.topic) << history();
            EXPECT_EQ(expected[i].status.totalCount, got.status.totalCount) << history();
            EXPECT_EQ(expected[i].status.totalCountChange, got.status.totalCountChange) << history();
        }
    }

    /* The notify handler walks every topic and delivers what each has counted, in table order. */
    void notifyAll()
    {
        trace("notify all");
        participant->notifyInconsistentTopicHandler.participant = participant;
        const size_t heardBefore = heard.size();
        QELNtpTime newTime, newSnooze, now = {0, 0u};
        EXPECT_EQ(0, PRESParticipant_notifyInconsistentTopicListenerEvent(
                         &participant->notifyInconsistentTopicHandler.listener, &newTime, &newSnooze, &now, &now, &now,
                         nullptr, worker));
        std::multiset<std::tuple<const void *, PRESTopic *, int32_t, int32_t>> expected, got;
        for (ModelTopic &topic : topics) {
            if (topic.enabled && topic.totalCountChange != 0 && listenerOf(topic) != nullptr) {
                expected.insert({listenerOf(topic), topic.handle, topic.totalCount, topic.totalCountChange});
                topic.totalCountChange = 0;
            }
        }
        for (size_t i = heardBefore; i < heard.size(); ++i) {
            got.insert(
                {heard[i].listener, heard[i].topic, heard[i].status.totalCount, heard[i].status.totalCountChange});
        }
        EXPECT_TRUE(expected == got) << "expected " << expected.size() << " calls, got " << got.size() << history();
    }
    void compare()
    {
        EXPECT_EQ((int32_t)topics.size(), PRESParticipant_getUserTopicCount(participant, worker)) << history();
        for (const char *name : kTopicNames) {
            REDAWeakReference found;
            bool any = false;
            for (const ModelTopic &topic : topics) {
                any = any || topic.name == name;
            }
            EXPECT_EQ(any, PRESParticipant_lookupTopicWR(participant, &found, name, worker) != 0) << name << history();
        }
        for (ModelTopic &topic : topics) {
            const char *name = PRESTopic_getTopicName(topic.handle, worker);
            const char *type = PRESTopic_getTypeName(topic.handle, worker);
            ASSERT_TRUE(name != nullptr && type != nullptr) << history();
            EXPECT_EQ(topic.name, name) << history();
            EXPECT_EQ(topic.type, type) << history();
            const PRESParticipantLocalTopicRW area = topicArea(topic.handle);
            EXPECT_EQ(topic.endpoints, area.endpointCount) << history();
            EXPECT_EQ(topic.enabled ? topic.totalCount : 0, area.inconsistentTopicStatus.totalCount) << history();
            EXPECT_EQ(topic.enabled ? topic.totalCountChange : 0, area.inconsistentTopicStatus.totalCountChange)
                << history();
            EXPECT_EQ(topic.enabled && topic.totalCountChange != 0 ? PRES_STATUS_INCONSISTENT_TOPIC : 0u,
                      PRESTopic_getStatusChanges(topic.handle, worker))
                << history();
            REDAWeakReference topicType;
            EXPECT_EQ(topic.enabled,
                      PRESParticipant_getTopicTypeWR(participant, &topicType, &topic.handle->self, worker) != 0)
                << history();
        }
        for (int t = 0; t < 3; ++t) {
            int32_t uses = 0;
            for (const ModelTopic &topic : topics) {
                uses += topic.type == kTypeNames[t] ? 1 : 0;
            }
            EXPECT_EQ(registered.count(kTypeNames[t]) != 0 ? uses : -1, typeTopicCount(kTypeNames[t]))
                << kTypeNames[t] << history();
        }
        const auto pairs = modelPairs();
        EXPECT_EQ((int32_t)pairs.size(), recordCount(PRES_PARTICIPANT_CURSOR_TOPIC_TYPE)) << history();
        for (const char *name : kTopicNames) {
            for (const char *type : kTypeNames) {
                REDAWeakReference found;
                EXPECT_EQ(pairs.count({name, type}) != 0,
                          PRESParticipant_lookupRemoteTopicType(participant, &found, name, type, worker) != 0)
                    << name << ":" << type << history();
            }
        }
        if (std::get<0>(GetParam()).typeCode) {
            /* every registered type still reaches its TypeObject, counted once per registration */
            EXPECT_EQ(registered.empty() ? 0 : 1, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT)) << history();
            for (const std::string &type : registered) {
                const PRESTypePlugin *found = PRESParticipant_lookupTypePlugin(participant, type.c_str(), worker);
                ASSERT_NE(nullptr, found) << history();
                const REDAWeakReference typeObject = ((const PRESParticipantLocalTypeRO *)found)->typeObject;
                PRESParticipantTypeObjectCounts counts = {-1, -1};
                REDACursor *cursor =
                    PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
                if (REDACursor_gotoWeakReference(cursor, nullptr, &typeObject)) {
                    REDACursor_copyReadWriteArea(cursor, nullptr, &counts, sizeof(counts), 0, QEL_FALSE);
                }
                REDACursor_finish(cursor);
                EXPECT_EQ((int32_t)registered.size(), counts.localRegistrationCount) << type << history();
            }
        }
        int32_t names = 0;
        for (const char *list : {"topic", "type"}) {
            const char *const *strings = strcmp(list, "topic") == 0 ? kTopicNames : kTypeNames;
            for (int i = 0; i < 3; ++i) {
                const int32_t expected = modelStringCount(strings[i]);
                EXPECT_EQ(expected, stringCount(strings[i])) << strings[i] << history();
                names += expected != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(names, recordCount(PRES_PARTICIPANT_CURSOR_STRING)) << history();
    }

    void trace(const std::string &step) { steps.push_back(step); }
    std::string history() const
    {
        return ParticipantModel_historyText(std::get<0>(GetParam()).name, std::get<1>(GetParam()), steps);
    }

    TestPropertyPolicyArea properties;
    KeepingGenerator generator;
    COMMENDFacade facade;
    RecordingListener topicListener;
    RecordingListener participantListener;
    std::vector<Heard> heard;
    PRESTypePlugin plugin;
    QELCdrTypeCode *typeCode = nullptr;

    std::set<std::string> registered;
    std::multiset<std::string> leakedTypeNames;
    std::vector<ModelTopic> topics;
    std::map<std::pair<std::string, std::string>, std::vector<REDAWeakReference>> remote;
    std::vector<int> pending; /* model id of the topic each posted event names */
    int nextId = 1;
    std::vector<std::string> steps;
};

TEST_P(ParticipantModelTopicTest, BookkeepingFollowsTheModel)
{
    std::mt19937 random(std::get<1>(GetParam()));
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
        const unsigned choice = random() % 100;
        if (choice < 8) {
            registerType(random);
        } else if (choice < 10) {
            unregisterAllTypes();
        } else if (choice < 28) {
            createTopic(random);
        } else if (choice < 40) {
            enableTopic(random);
        } else if (choice < 52) {
            changeEndpoints(random);
        } else if (choice < 64) {
            destroyTopic(random);
        } else if (choice < 80) {
            addRemote(random);
        } else if (choice < 92) {
            removeRemote(random);
        } else if (choice < 97) {
            fireEvents();
        } else {
            notifyAll();
        }
        if (HasFailure()) {
            return;
        }
        compare();
        if (HasFailure()) {
            return;
        }
    }
    /* everything goes: endpoints, topics, remote pairs, types; only the types' names stay */
    fireEvents();
    for (ModelTopic &topic : topics) {
        ASSERT_TRUE(PRESParticipant_changeLocalEndpointCountInLocalTopic(participant, &topic.handle->self,
                                                                         -topic.endpoints, worker));
        topic.endpoints = 0;
    }
    while (!topics.empty()) {
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, topics.back().handle, worker)) << history();
        topics.pop_back();
    }
    for (auto &entry : remote) {
        while (!entry.second.empty()) {
            ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &entry.second.back(), worker));
            entry.second.pop_back();
        }
    }
    unregisterAllTypes();
    compare();
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_LOCAL_TYPE));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_TOPIC_TYPE));
}

/* Two names registered on one equal TypeCode share one TypeObject, counted once per registration. */
class ParticipantModelTypeObjectTest : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        const PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
        participant->typeObjectFactory =
            QELCdrTypeObjectFactory_new(limits.typeObjectMaxSerializedLength, limits.typeObjectMaxDeserializedLength,
                                        limits.serializedTypeObjectDynamicAllocationThreshold,
                                        limits.deserializedTypeObjectDynamicAllocationThreshold, nullptr);
        ASSERT_NE(nullptr, participant->typeObjectFactory);
        typeCode = tcNew(DDS_TK_STRUCT, "Shape");
        tcAddMember(typeCode, "x", tcPrimitive(DDS_TK_LONG));
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = typeCode;
    }
    void TearDown() override
    {
        QELCdrTypeObjectFactory *factory = participant->typeObjectFactory;
        ParticipantTablesFixture::TearDown();
        QELCdrTypeCode_delete(typeCode);
        QELCdrTypeObjectFactory_delete(factory);
    }
    PRESParticipantTypeObjectCounts countsOf(const char *type)
    {
        const REDAWeakReference reference =
            ((const PRESParticipantLocalTypeRO *)PRESParticipant_lookupTypePlugin(participant, type, worker))
                ->typeObject;
        PRESParticipantTypeObjectCounts counts = {-1, -1};
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
        if (REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
            REDACursor_copyReadWriteArea(cursor, nullptr, &counts, sizeof(counts), 0, QEL_FALSE);
        }
        REDACursor_finish(cursor);
        return counts;
    }
    QELCdrTypeCode *typeCode = nullptr;
    PRESTypePlugin plugin;
};

TEST_F(ParticipantModelTypeObjectTest, ATypeKeptByItsTopicKeepsItsTypeObjectCount)
{
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "A", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "B", nullptr, worker));
    ASSERT_EQ(2, countsOf("B").localRegistrationCount);
    PRESTopic *topic =
        PRESParticipant_createTopic(participant, &status, nullptr, "Square", "B", 0x02, nullptr, nullptr, 0, worker);
    ASSERT_NE(nullptr, topic);
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
    }
    /* whichever type the walk met first, B stays and its registration is still counted */
    ASSERT_NE(nullptr, PRESParticipant_lookupTypePlugin(participant, "B", worker));
    const int32_t stillRegistered = PRESParticipant_lookupTypePlugin(participant, "A", worker) != nullptr ? 2 : 1;
    EXPECT_EQ(stillRegistered, countsOf("B").localRegistrationCount);
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, topic, worker));
    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
    REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
    EXPECT_EQ(0, REDACursor_getTableRecordCount(cursor));
    REDACursor_finish(cursor);
}

const TopicModelConfig kTopicConfigs[] = {
    {"UniqueNames", false, -1, false, false},    {"UniqueNamesParticipantListener", false, -1, true, false},
    {"DuplicateNames", true, -1, true, false},   {"TwoTopicsAtMost", true, 2, false, false},
    {"SharedTypeObject", false, -1, true, true},
};

INSTANTIATE_TEST_SUITE_P(Seeds, ParticipantModelTopicTest,
                         ::testing::Combine(::testing::ValuesIn(kTopicConfigs), ::testing::Values(1u, 7u, 42u, 2026u)),
                         [](const ::testing::TestParamInfo<std::tuple<TopicModelConfig, unsigned>> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace topic_model
