#include <string>

#include "cdr/TypeCode.h"
#include "cdr/TypeCodeBuilder.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/ParticipantFixture.h"
#include "typeobject/TypeObjectFactory.h"

namespace {

int g_attachCount = 0;
int g_detachCount = 0;

void *attachTypeParticipant(void *, const PRESTypePluginParticipantInfo *, QELBool, void *, DDS_TypeCode *)
{
    ++g_attachCount;
    return &g_attachCount;
}

void detachTypeParticipant(void *)
{
    ++g_detachCount;
}

/* A participant with a TypeObject factory, as creation makes one. */
class TypeAndTopicTest : public ParticipantTablesFixture {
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
        g_attachCount = 0;
        g_detachCount = 0;
    }
    void TearDown() override
    {
        for (QELCdrTypeCode *typeCode : typeCodes) {
            QELCdrTypeCode_delete(typeCode);
        }
        QELCdrTypeObjectFactory *factory = participant->typeObjectFactory;
        ParticipantTablesFixture::TearDown();
        QELCdrTypeObjectFactory_delete(factory);
    }
    QELCdrTypeCode *structType(const char *name, int members)
    {
        QELCdrTypeCode *typeCode = tcNew(DDS_TK_STRUCT, name);
        const char *names[] = {"a", "b", "c"};
        for (int i = 0; i < members; ++i) {
            tcAddMember(typeCode, names[i], tcPrimitive(DDS_TK_LONG));
        }
        typeCodes.push_back(typeCode);
        return typeCode;
    }
    PRESTypePlugin plugin(DDS_TypeCode *typeCode)
    {
        PRESTypePlugin result;
        memset(&result, 0, sizeof(result));
        result.on_participant_attached = attachTypeParticipant;
        result.on_participant_detached = detachTypeParticipant;
        result.typeCode = typeCode;
        result.endpointTypeName = "T";
        return result;
    }
    PRESParticipantTypeObjectCounts typeObjectCounts(const REDAWeakReference &reference)
    {
        PRESParticipantTypeObjectCounts counts = {-1, -1};
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
        if (REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
            REDACursor_copyReadWriteArea(cursor, nullptr, &counts, sizeof(counts), 0, QEL_FALSE);
        }
        REDACursor_finish(cursor);
        return counts;
    }
    int32_t recordCount(int32_t slot)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, slot, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    PRESParticipantLocalTypeRO localType(const char *typeName)
    {
        PRESParticipantLocalTypeRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESTypePlugin *found = PRESParticipant_lookupTypePlugin(participant, typeName, worker);
        if (found != nullptr) {
            memcpy(&ro, found, sizeof(ro));
        }
        return ro;
    }
    PRESTopic *topic(const char *name, const char *type, uint32_t kind, int32_t *status)
    {
        return PRESParticipant_createTopic(participant, status, nullptr, name, type, kind, nullptr, nullptr, 0, worker);
    }
    void destroyAllTopics()
    {
        REDACursor *cursor =
            PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            int32_t status = 0;
            PRESParticipantLocalTopicRW *area =
                (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            area->endpointCount = 0;
            EXPECT_TRUE(
                PRESParticipant_destroyOneTopicWithCursor(participant, &status, cursor, area, QEL_TRUE, worker));
        }
        REDACursor_finish(cursor);
    }
    std::vector<QELCdrTypeCode *> typeCodes;
};

} // namespace

TEST_F(TypeAndTopicTest, RegistrationsUnderOneName)
{
    int32_t status = 0;
    const PRESTypePlugin first = plugin(structType("S", 2));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &first, "S", nullptr, worker));
    const REDAWeakReference typeObject = localType("S").typeObject;
    ASSERT_FALSE(typeObject.manager == nullptr);
    EXPECT_EQ(1, typeObjectCounts(typeObject).localRegistrationCount);

    struct Case {
        const char *what;
        PRESTypePlugin plugin;
        int32_t status;
    };
    PRESTypePlugin otherKind = first;
    otherKind.kind = PRES_TYPEPLUGIN_KIND_ALL_FILTERED;
    const Case cases[] = {
        {"same plug-in", first, 0x20d100b},
        {"equal TypeCode elsewhere", plugin(structType("S", 2)), 0x20d100b},
        {"one more member", plugin(structType("S", 3)), 0x20d1014},
        {"another plug-in word", otherKind, 0x20d1014},
    };
    for (const Case &c : cases) {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_registerType(participant, &status, &c.plugin, "S", nullptr, worker)) << c.what;
        EXPECT_EQ(c.status, status) << c.what;
        EXPECT_TRUE(log.contains("name 'S' is not unique")) << c.what;
        EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_LOCAL_TYPE)) << c.what;
        EXPECT_EQ(1, typeObjectCounts(typeObject).localRegistrationCount) << c.what;
    }
    /* every refused registration gave its participant data back */
    EXPECT_EQ(g_attachCount - 1, g_detachCount);
}

TEST_F(TypeAndTopicTest, TypeObjectsAreSharedAndCompared)
{
    int32_t status = 0;
    const PRESTypePlugin a = plugin(structType("S", 2));
    const PRESTypePlugin b = plugin(structType("S", 2));
    const PRESTypePlugin c = plugin(structType("S", 3));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &a, "A", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &b, "B", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &c, "C", nullptr, worker));
    const REDAWeakReference ra = localType("A").typeObject;
    const REDAWeakReference rb = localType("B").typeObject;
    const REDAWeakReference rc = localType("C").typeObject;
    EXPECT_EQ(0, REDAWeakReference_compare(&ra, &rb));
    EXPECT_EQ(2, typeObjectCounts(ra).localRegistrationCount);
    EXPECT_EQ(2, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));

    EXPECT_TRUE(PRESParticipant_compareTypeObjects(participant, &ra, &rb, QEL_FALSE, nullptr, nullptr, worker));
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_compareTypeObjects(participant, &ra, &rc, QEL_FALSE, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("types are not equivalent: S, S"));
    const REDAWeakReference empty = REDA_WEAK_REFERENCE_INITIALIZER;
    EXPECT_FALSE(PRESParticipant_compareTypeObjects(participant, &ra, &empty, QEL_FALSE, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("TypeObject not available"));

    /* a remote use keeps the record until every use is given back */
    REDAWeakReference remote;
    unsigned char key[16];
    const QELCdrTypeObject *stored = PRESParticipant_getTypeObject(participant, key, &rc, nullptr, worker);
    ASSERT_NE(nullptr, stored);
    ASSERT_TRUE(PRESParticipant_assertTypeObject(participant, &status, &remote, key, stored, QEL_TRUE, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(1, typeObjectCounts(rc).remoteEndpointCount);
    ASSERT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
    EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
    ASSERT_TRUE(PRESParticipant_removeTypeObject(participant, &remote, QEL_FALSE, worker));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
    EXPECT_EQ(3, g_detachCount);
}

TEST_F(TypeAndTopicTest, TypeNamesTooLongForTheMessageAreLeftOut)
{
    /* "M::" and 253 characters: one more than the message's name buffer holds. */
    const std::string name = "M::" + std::string(253, 'x');
    PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
    limits.typeObjectMaxSerializedLength = 8192;
    limits.typeObjectMaxDeserializedLength = 8192;
    QELCdrTypeObjectFactory_delete(participant->typeObjectFactory);
    participant->typeObjectFactory =
        QELCdrTypeObjectFactory_new(limits.typeObjectMaxSerializedLength, limits.typeObjectMaxDeserializedLength,
                                    limits.serializedTypeObjectDynamicAllocationThreshold,
                                    limits.deserializedTypeObjectDynamicAllocationThreshold, nullptr);
    ASSERT_NE(nullptr, participant->typeObjectFactory);
    int32_t status = 0;
    const PRESTypePlugin two = plugin(structType(name.c_str(), 2));
    const PRESTypePlugin three = plugin(structType(name.c_str(), 3));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &two, "Two", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &three, "Three", nullptr, worker));
    const REDAWeakReference a = localType("Two").typeObject;
    const REDAWeakReference b = localType("Three").typeObject;
    ASSERT_NE(0, REDAWeakReference_compare(&a, &b));
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_compareTypeObjects(participant, &a, &b, QEL_FALSE, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("types are not equivalent: , \n")) << log.output();
}

TEST_F(TypeAndTopicTest, OversizedRemoteTypeObjectIsNotStored)
{
    participant->property.resourceLimits.typeObjectMaxDeserializedLength = 8;
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *typeObject = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(
        participant->typeObjectFactory, &key, structType("S", 3));
    ASSERT_NE(nullptr, typeObject);
    int32_t status = 0;
    REDAWeakReference reference;
    ParticipantLogCapture log;
    EXPECT_TRUE(PRESParticipant_assertTypeObject(participant, &status, &reference, &key, typeObject, QEL_TRUE, worker));
    EXPECT_EQ(nullptr, reference.manager);
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
    EXPECT_TRUE(log.contains("TypeObject exceeds max deserialized length (8 <"));
    QELCdrTypeObjectFactory_deleteTypeObject(participant->typeObjectFactory, typeObject);
}

TEST_F(TypeAndTopicTest, NoTypeCodeMeansNoTypeObject)
{
    int32_t status = 0;
    const PRESTypePlugin bare = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &bare, "Bare", nullptr, worker));
    const PRESParticipantLocalTypeRO ro = localType("Bare");
    EXPECT_EQ(nullptr, ro.typeObject.manager);
    EXPECT_EQ(-1, ro.typeObject.slot);
    EXPECT_EQ(0, ro.filterOnSerialized);
    EXPECT_EQ(nullptr, PRESParticipant_lookupTypePlugin(participant, "Unknown", worker));
}

/* Whether filters on a type read its serialized samples: external members, inheritance, or the plug-in's kind. */
TEST_F(TypeAndTopicTest, TypesThatFilterOnTheirSerializedForm)
{
    QELCdrTypeCode *external = structType("External", 1);
    external->members[0].isPointer = 1;
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "Derived");
    derived->contentType = tcNew(DDS_TK_VALUE, "Base");
    tcAddMember(derived->contentType, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(derived, "b", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *holder = structType("Holder", 0);
    tcAddMember(holder, "d", derived); /* deleted with its holder */
    const struct {
        const char *name;
        QELCdrTypeCode *typeCode;
        uint32_t kind;
        int32_t expected;
    } cases[] = {
        {"Plain", structType("Plain", 2), 0, 0},
        {"External", external, 0, 1},
        {"ExternalInherited", external, PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED, 1},
        {"Derived", derived, 0, 0},
        {"DerivedInherited", derived, PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED, 1},
        {"HolderInherited", holder, PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED, 1},
        {"PlainInherited", structType("PlainInherited", 1), PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED, 0},
        {"Builtin", structType("Builtin", 1), PRES_TYPEPLUGIN_KIND_BUILTIN, 1},
        {"AllFiltered", structType("AllFiltered", 1), PRES_TYPEPLUGIN_KIND_ALL_FILTERED, 1},
    };
    for (const auto &c : cases) {
        PRESTypePlugin typePlugin = plugin(c.typeCode);
        typePlugin.kind = c.kind;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &typePlugin, c.name, nullptr, worker)) << c.name;
        EXPECT_EQ(c.expected, localType(c.name).filterOnSerialized) << c.name;
    }
    /* a topic of the type answers the same */
    int32_t status = 0;
    PRESTopic *onDerived = topic("Shapes", "DerivedInherited", 0x0A, &status);
    ASSERT_NE(nullptr, onDerived);
    int32_t flag = -1;
    ASSERT_TRUE(PRESTopic_typeRequiresFilterOnSerialized(&onDerived->self, &flag, participant, worker));
    EXPECT_EQ(1, flag);
    destroyAllTopics();
}

/* Every topic made with a one-byte kind moves the counter on for as long as the participant lives: it wraps. */
TEST_F(TypeAndTopicTest, TopicIdsGoOnAcrossTheCountersWrap)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    participant->topicCounter = INT32_MAX - 1;
    const struct {
        const char *name;
        uint32_t objectId;
    } cases[] = {{"Last", 0xFFFFFF0Au}, {"Wrapped", 0x0000000Au}, {"After", 0x0000010Au}};
    for (const auto &c : cases) {
        PRESTopic *made = topic(c.name, "T", 0x0A, &status);
        ASSERT_NE(nullptr, made) << c.name;
        EXPECT_EQ(c.objectId, made->objectId) << c.name;
    }
    destroyAllTopics();
}

TEST_F(TypeAndTopicTest, TopicIdsNamesAndLimits)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    const PRESTypePlugin u = plugin(structType("U", 1));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &u, "U", nullptr, worker));
    PRESTopic *builtin = topic("DCPSParticipant", "T", 0xCA, &status);
    PRESTopic *user = topic("Square", "T", 0x0A, &status);
    ASSERT_NE(nullptr, builtin);
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(0x1CAu, builtin->objectId);
    EXPECT_EQ(0x20Au, user->objectId);
    EXPECT_STREQ("Square", PRESTopic_getTopicName(user, worker));
    EXPECT_STREQ("T", PRESTopic_getTypeName(user, worker));
    {
        ParticipantLogCapture log;
        EXPECT_EQ(nullptr, topic("Square", "T", 0x0A, &status));
        EXPECT_TRUE(log.contains("name 'Square' is not unique"));
        EXPECT_EQ(nullptr, topic("Square", "U", 0x0A, &status));
    }
    PRESTopic *kept = topic("Kept", "T", 0x12345, &status);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(0x12345u, kept->objectId);
    EXPECT_EQ(0x30Au, topic("Next", "T", 0x0A, &status)->objectId);

    /* the limit counts every topic but lets builtin kinds through */
    participant->property.resourceLimits.localTopicTypes.allocation.max_count = 4;
    {
        ParticipantLogCapture log;
        EXPECT_EQ(nullptr, topic("Fifth", "T", 0x0A, &status));
        EXPECT_TRUE(log.contains("localTopic exceed maximum count 4"));
    }
    EXPECT_NE(nullptr, topic("DCPSPublication", "T", 0xCA, &status));
    EXPECT_NE(nullptr, topic("Reserved", "T", 0x3F, &status));

    {
        ParticipantLogCapture log;
        int32_t status2 = 0;
        EXPECT_FALSE(PRESParticipant_unregisterAllTypes(participant, &status2, worker));
        EXPECT_TRUE(log.contains("still topics attached to type"));
    }
    destroyAllTopics();
    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
}

/* A topic refused for its type or its name leaves no count on the type and no name behind. */
TEST_F(TypeAndTopicTest, RefusedTopicsLeaveTheTypeAndNamesAsTheyWere)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    PRESTopic *ghost = topic("Ghost", "T", 0x0A, &status);
    ASSERT_NE(nullptr, ghost);
    const struct {
        const char *what;
        const char *name;
        const char *type;
    } refused[] = {
        {"unknown type name", "X", "Nope"},
        {"a topic's name, not a type", "Y", "Ghost"},
        {"a name taken", "Ghost", "T"},
    };
    for (const auto &r : refused) {
        status = 0;
        ParticipantLogCapture log;
        EXPECT_EQ(nullptr, topic(r.name, r.type, 0x0A, &status)) << r.what;
        EXPECT_EQ(PRES_PARTICIPANT_RETCODE_ERROR, status) << r.what;
        REDAWeakReference name;
        EXPECT_EQ(strcmp(r.name, "Ghost") == 0,
                  PRESParticipant_lookupStringWeakReference(participant, &name, r.name, worker) != 0)
            << r.what << ": only a name in use stays in the string table";
    }
    EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC));
    /* with its one topic gone, the type has no topic counted on it */
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, ghost, worker));
    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
}

TEST_F(TypeAndTopicTest, DuplicateTopicNamesPerTypeWhenAllowed)
{
    TestPropertyPolicyArea list;
    list.attach(&participant->property.qos.property);
    list.entries[0] = {(char *)"dds.participant.allow_duplicate_topic", (char *)"true", QEL_FALSE};
    participant->property.qos.property.length = 1;
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "U", nullptr, worker));
    EXPECT_NE(nullptr, topic("Square", "T", 0x0A, &status));
    EXPECT_NE(nullptr, topic("Square", "U", 0x0A, &status));
    EXPECT_EQ(nullptr, topic("Square", "U", 0x0A, &status));
    destroyAllTopics();
    memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
}

/*
 * A topic made before duplicate names were allowed and one made after share a name and a type: the second one's
 * enable is refused, and destroying it leaves the first one's pair alone.
 */
TEST_F(TypeAndTopicTest, ARefusedEnableLeavesThePairToTheTopicThatHasIt)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    PRESTopic *first = topic("Square", "T", 0x0A, &status);
    ASSERT_NE(nullptr, first);
    TestPropertyPolicyArea list;
    list.attach(&participant->property.qos.property);
    list.entries[0] = {(char *)"dds.participant.allow_duplicate_topic", (char *)"true", QEL_FALSE};
    participant->property.qos.property.length = 1;
    PRESTopic *second = topic("Square", "T", 0x0A, &status);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(PRESTopic_enable(first, &status, worker));
    REDAWeakReference pair;
    ASSERT_TRUE(PRESParticipant_getTopicTypeWR(participant, &pair, &first->self, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESTopic_enable(second, &status, worker));
        EXPECT_TRUE(log.contains("topicType already created"));
    }
    EXPECT_EQ(nullptr, second->topicType.manager);
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, second, worker));

    REDAWeakReference found;
    ASSERT_TRUE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&pair, &found));
    EXPECT_TRUE(PRESParticipant_destroyTopic(participant, &status, first, worker));
    /* the pair went with the topic that had it, and the topic's name with them */
    EXPECT_FALSE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker)) << "no topic counted on the type";
    memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
}

TEST_F(TypeAndTopicTest, DestroyAndEnableLinkTheTopicType)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    PRESTopic *square = topic("Square", "T", 0x0A, &status);
    ASSERT_NE(nullptr, square);
    REDAWeakReference topicType;
    EXPECT_FALSE(PRESParticipant_getTopicTypeWR(participant, &topicType, &square->self, worker));
    ASSERT_TRUE(PRESTopic_enable(square, &status, worker));
    ASSERT_TRUE(PRESParticipant_getTopicTypeWR(participant, &topicType, &square->self, worker));
    REDAWeakReference remote;
    ASSERT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &remote, "Square", "T", worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&remote, &topicType));

    ASSERT_TRUE(PRESParticipant_changeLocalEndpointCountInLocalTopic(participant, &square->self, 1, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_destroyTopic(participant, &status, square, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 endpoints on topic"));
    }
    ASSERT_TRUE(PRESParticipant_changeLocalEndpointCountInLocalTopic(participant, &square->self, -1, worker));
    const REDAWeakReference reference = square->self;
    PRESTopic copy = *square;
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, square, worker));
    {
        ParticipantLogCapture log;
        copy.self = reference;
        EXPECT_FALSE(PRESParticipant_destroyTopic(participant, &status, &copy, worker));
        EXPECT_TRUE(log.contains("invalid topic"));
    }
    /* the remote endpoint still holds the pair */
    REDAWeakReference found;
    EXPECT_TRUE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
    ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &remote, worker));
    EXPECT_FALSE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
}

TEST_F(TypeAndTopicTest, RemoteTopicTypesCountAndCompareNames)
{
    int32_t status = 0;
    REDAWeakReference first, second, other;
    ASSERT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &first, "Square", "T", worker));
    ASSERT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &second, "Square", "T", worker));
    ASSERT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &other, "Square", "U", worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &second));
    EXPECT_TRUE(PRESParticipant_equalTopicName(participant, &first, &other, nullptr, worker));
    EXPECT_FALSE(PRESParticipant_equalTypeName(participant, &first, &other, nullptr, worker));
    EXPECT_FALSE(PRESParticipant_isRemoteTopicTypeIgnored(participant, &first, worker));
    char topicName[8], typeName[8];
    REDAWeakReference localTopic;
    ASSERT_TRUE(PRESParticipant_copyStringsFromTopicType(participant, topicName, sizeof(topicName), typeName,
                                                         sizeof(typeName), &localTopic, &other, nullptr, worker));
    EXPECT_STREQ("Square", topicName);
    EXPECT_STREQ("U", typeName);
    EXPECT_EQ(nullptr, localTopic.manager);

    ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &first, worker));
    EXPECT_EQ(3, recordCount(PRES_PARTICIPANT_CURSOR_STRING));
    ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &second, worker));
    REDAWeakReference found;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "T", worker));
    EXPECT_TRUE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
    ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &other, worker));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_STRING));
}

TEST_F(TypeAndTopicTest, IgnoreTableRefusesBeyondItsMaximum)
{
    participant->property.resourceLimits.ignoredEntities.allocation.max_count = 2;
    const MIGRtpsGuid guids[3] = {{{1, 2, 3}, 0}, {{1, 2, 4}, 0}, {{1, 2, 5}, 0}};
    EXPECT_TRUE(PRESParticipant_assertEntityToIgnoreTable(participant, &guids[0], worker));
    EXPECT_TRUE(PRESParticipant_assertEntityToIgnoreTable(participant, &guids[1], worker));
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_assertEntityToIgnoreTable(participant, &guids[2], worker));
    EXPECT_FALSE(PRESParticipant_assertEntityToIgnoreTable(participant, &guids[0], worker));
    EXPECT_TRUE(log.contains("!assert ignoredEntity"));
}

namespace {

struct EndpointRequest {
    int32_t kind;
    PRESTypePlugin *plugin;
    PRESTopicProperty property;
};
EndpointRequest g_endpointRequest;
PRESLocalEndpoint g_createdEndpoint;

PRESLocalEndpoint *keepEndpointRequest(PRESService *, int32_t *status, int32_t kind, PRESGroup *,
                                       const void *topicProperty, void *typePlugin, const void *, REDAWorker *)
{
    *status = 0x20d1000;
    g_endpointRequest.kind = kind;
    g_endpointRequest.plugin = (PRESTypePlugin *)typePlugin;
    g_endpointRequest.property = *(const PRESTopicProperty *)topicProperty;
    return &g_createdEndpoint;
}

} // namespace

TEST_F(TypeAndTopicTest, TopicAccessorsReadTheRecord)
{
    const REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    participant->topicDataPool =
        REDAFastBufferPool_new(participant->property.resourceLimits.topicDataMaxLength, 1, &poolProperty);
    int32_t status = 0;
    PRESTypePlugin t = plugin(structType("S", 1));
    t.kind = PRES_TYPEPLUGIN_KIND_ALL_FILTERED;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    PRESTopicProperty property;
    memset(&property, 0, sizeof(property));
    DDS_Octet data[3] = {'a', 'b', 'c'};
    property.topicData = {3, 3, data};
    property.transportPriority = 9;
    PRESTopic *square =
        PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, &property, nullptr, 0, worker);
    ASSERT_NE(nullptr, square);
    PRESTopic *internal =
        PRESParticipant_createTopic(participant, &status, nullptr, "Internal", "T", 0x4A, nullptr, nullptr, 0, worker);
    ASSERT_NE(nullptr, internal);

    PRESTopicProperty read;
    memset(&read, 0, sizeof(read));
    ASSERT_TRUE(PRESTopic_getProperty(square, &read, worker));
    EXPECT_EQ(9, read.transportPriority);
    EXPECT_EQ(nullptr, read.topicData.buffer);
    EXPECT_EQ(0, read.topicData.length);
    DDS_Octet mine[2];
    read.topicData = {2, 0, mine};
    EXPECT_FALSE(PRESTopic_getProperty(square, &read, worker));
    DDS_Octet roomy[8];
    read.topicData = {8, 0, roomy};
    ASSERT_TRUE(PRESTopic_getProperty(square, &read, worker));
    EXPECT_EQ(3, read.topicData.length);
    EXPECT_EQ(0, memcmp(roomy, "abc", 3));
    EXPECT_EQ(roomy, read.topicData.buffer);
    PRESSequenceOctet words;
    ASSERT_TRUE(PRESParticipant_copyTopicDataFromLocalTopic(participant, &words, &square->self, worker));
    EXPECT_EQ(3, words.length);
    EXPECT_NE(data, words.buffer);

    void *participantData = nullptr;
    ASSERT_TRUE(PRESParticipant_lookupTypePluginParticipantData(participant, &square->self, &participantData, worker));
    EXPECT_EQ(&g_attachCount, participantData);
    REDAWeakReference typeObject;
    ASSERT_TRUE(PRESTopic_getTypeObjectWR(&square->self, &typeObject, participant, worker));
    const REDAWeakReference registered = localType("T").typeObject;
    EXPECT_EQ(0, REDAWeakReference_compare(&typeObject, &registered));
    int32_t flag = 0;
    ASSERT_TRUE(PRESTopic_typeRequiresFilterOnSerialized(&square->self, &flag, participant, worker));
    EXPECT_EQ(1, flag);
    EXPECT_STREQ("Square", PRESTopic_getTopicNameFromWR(&square->self, participant, worker));

    REDAWeakReference found;
    ASSERT_TRUE(PRESParticipant_lookupTopicWR(participant, &found, "Square", worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&found, &square->self));
    EXPECT_FALSE(PRESParticipant_lookupTopicWR(participant, &found, "Squar", worker));
    EXPECT_EQ(-1, found.slot);
    EXPECT_EQ(2, PRESParticipant_getUserTopicCount(participant, worker));

    ASSERT_TRUE(PRESParticipant_lockTopics(participant, nullptr, worker));
    REDACursor *iterator = PRESParticipant_getTopicIterator(participant, &status, worker);
    ASSERT_NE(nullptr, iterator);
    EXPECT_EQ(square, PRESPsService_getNextUserTopic(nullptr, &status, iterator, 0x0A, worker));
    EXPECT_EQ(nullptr, PRESPsService_getNextUserTopic(nullptr, &status, iterator, 0x0A, worker));
    EXPECT_EQ(0x20d1000, status);
    PRESPsService_finishIterator(nullptr, iterator);
    ASSERT_TRUE(PRESParticipant_unlockTopics(participant, nullptr, worker));

    PRESService service = {};
    service.createLocalEndpoint = keepEndpointRequest;
    PRESGroup group = {&service};
    EXPECT_EQ(&g_createdEndpoint,
              PRESParticipant_createLocalEndpoint(participant, &status, 3, &group, square, nullptr, worker));
    EXPECT_EQ(3, g_endpointRequest.kind);
    EXPECT_EQ(PRESParticipant_lookupTypePlugin(participant, "T", worker), g_endpointRequest.plugin);
    EXPECT_EQ(9, g_endpointRequest.property.transportPriority);

    destroyAllTopics();
    REDADatabase_cleanup(database, nullptr, worker);
    REDAFastBufferPool_delete(participant->topicDataPool);
    participant->topicDataPool = nullptr;
}

namespace {

PRESTypePluginDefaultParticipantBuiltinTypeConfigData g_builtinConfig;
PRESTypePluginDefaultParticipantData g_builtinData;

void *attachBuiltinParticipant(void *, const PRESTypePluginParticipantInfo *, QELBool, void *, DDS_TypeCode *)
{
    return &g_builtinData;
}

void *attachNothing(void *, const PRESTypePluginParticipantInfo *, QELBool, void *, DDS_TypeCode *)
{
    return nullptr;
}

} // namespace

TEST_F(TypeAndTopicTest, BuiltinTypesTakeTheirParticipantDataTypeCode)
{
    memset(&g_builtinConfig, 0, sizeof(g_builtinConfig));
    memset(&g_builtinData, 0, sizeof(g_builtinData));
    g_builtinConfig.typeCode = structType("DDS::String", 1);
    g_builtinData.builtinTypeConfigData = &g_builtinConfig;
    PRESTypePlugin builtin = plugin(structType("Placeholder", 2));
    builtin.endpointTypeName = "DDS::String";
    builtin.on_participant_attached = attachBuiltinParticipant;
    builtin.on_participant_detached = nullptr;
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &builtin, "DDS::String", nullptr, worker));
    EXPECT_EQ(g_builtinConfig.typeCode, localType("DDS::String").plugin.typeCode);
    /* without security no size transform is installed */
    EXPECT_EQ(nullptr, g_builtinData.serializedSizeTransform.function);

    PRESTypePlugin detached = builtin;
    detached.on_participant_attached = attachNothing;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_registerType(participant, &status, &detached, "DDS::Octets", nullptr, worker));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("failed to attach participant to typePlugin"));
    REDAWeakReference found;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "DDS::Octets", worker));
}

TEST_F(TypeAndTopicTest, UserObjectsFollowUserTopicsOnly)
{
    participant->property.qos.topicUserObject = {8, 8};
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    struct Case {
        const char *name;
        uint32_t id;
        bool userObject;
    };
    const Case cases[] = {
        {"user", 0x0A, true},
        {"builtin", 0xCA, false},
        {"locator ping", 0x20182, false},
        {"secure volatile", 0x201C3, true},
        {"keyed builtin", 0xC7, false},
        {"internal", 0x4A, true},
    };
    for (const Case &c : cases) {
        PRESTopic *topic =
            PRESParticipant_createTopic(participant, &status, nullptr, c.name, "T", c.id, nullptr, nullptr, 0, worker);
        ASSERT_NE(nullptr, topic) << c.name;
        EXPECT_EQ(c.userObject, topic->userObject != nullptr) << c.name;
        if (c.userObject) {
            EXPECT_EQ(0u, (uintptr_t)topic->userObject % 8) << c.name;
        }
    }
    destroyAllTopics();
}

/* Topic data beyond the participant's limit refuses the topic and leaves nothing behind: name, type and buffer. */
TEST_F(TypeAndTopicTest, TopicDataBeyondTheLimitRefusesTheTopic)
{
    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    poolProperty.growth = {1, 1, 0}; /* one buffer only: a lost one refuses the next topic */
    const int32_t limit = participant->property.resourceLimits.topicDataMaxLength;
    participant->topicDataPool = REDAFastBufferPool_new(limit, 1, &poolProperty);
    int32_t status = 0;
    PRESTypePlugin t = plugin(structType("S", 1));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    std::vector<DDS_Octet> data((size_t)limit + 1, 'x');
    PRESTopicProperty property;
    memset(&property, 0, sizeof(property));
    property.topicData = {limit + 1, limit + 1, data.data()};
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, &property,
                                                   nullptr, 0, worker));
    EXPECT_TRUE(log.contains("!copy sequence for localTopic"));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC));
    REDAWeakReference found;
    EXPECT_FALSE(PRESParticipant_lookupTopicWR(participant, &found, "Square", worker));

    /* the name is free again, and so is the one data buffer once removed records are finalized */
    REDADatabase_cleanup(database, nullptr, worker);
    property.topicData = {limit, limit, data.data()};
    PRESTopic *square =
        PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, &property, nullptr, 0, worker);
    ASSERT_NE(nullptr, square);
    PRESSequenceOctet words;
    ASSERT_TRUE(PRESParticipant_copyTopicDataFromLocalTopic(participant, &words, &square->self, worker));
    EXPECT_EQ(limit, words.length);
    destroyAllTopics();
    REDADatabase_cleanup(database, nullptr, worker);
    REDAFastBufferPool_delete(participant->topicDataPool);
    participant->topicDataPool = nullptr;
}

/*
 * A peer's endpoint can make the topic-type pair before the local topic is enabled: enabling joins that pair, and
 * the pair with its names goes with whichever of the two leaves last.
 */
TEST_F(TypeAndTopicTest, ALocalTopicJoinsThePairARemoteEndpointMadeFirst)
{
    int32_t status = 0;
    const PRESTypePlugin t = plugin(nullptr);
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &t, "T", nullptr, worker));
    for (const bool remoteLeavesFirst : {true, false}) {
        SCOPED_TRACE(remoteLeavesFirst);
        REDAWeakReference remote;
        ASSERT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &remote, "Square", "T", worker));
        PRESTopic *square = topic("Square", "T", 0x0A, &status);
        ASSERT_NE(nullptr, square);
        ASSERT_TRUE(PRESTopic_enable(square, &status, worker));
        REDAWeakReference topicType;
        ASSERT_TRUE(PRESParticipant_getTopicTypeWR(participant, &topicType, &square->self, worker));
        EXPECT_EQ(0, REDAWeakReference_compare(&remote, &topicType));
        EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_TOPIC_TYPE));
        char topicName[8], typeName[8];
        REDAWeakReference localTopic;
        ASSERT_TRUE(PRESParticipant_copyStringsFromTopicType(participant, topicName, sizeof(topicName), typeName,
                                                             sizeof(typeName), &localTopic, &remote, nullptr, worker));
        EXPECT_EQ(0, REDAWeakReference_compare(&localTopic, &square->self));

        REDAWeakReference found;
        if (remoteLeavesFirst) {
            ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &remote, worker));
            EXPECT_TRUE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
            ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, square, worker));
        } else {
            ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, square, worker));
            EXPECT_TRUE(PRESParticipant_lookupRemoteTopicType(participant, &found, "Square", "T", worker));
            ASSERT_TRUE(PRESParticipant_removeRemoteTopicType(participant, &remote, worker));
        }
        EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_TOPIC_TYPE));
        EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &found, "Square", worker));
        EXPECT_TRUE(PRESParticipant_lookupStringWeakReference(participant, &found, "T", worker));
    }
}

/*
 * A remote endpoint's TypeObject that no local type has yet is kept as the participant's own copy, so the
 * caller's may go at once; further endpoints and a local registration of the same type share that record,
 * which lasts until the last of them gives its use back.
 */
TEST_F(TypeAndTopicTest, ANewRemoteTypeObjectIsKeptAsACopyAndSharedByLaterUses)
{
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *announced = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(
        participant->typeObjectFactory, &key, structType("S", 3));
    ASSERT_NE(nullptr, announced);
    int32_t status = 0;
    REDAWeakReference first;
    REDAWeakReference second;
    ASSERT_TRUE(PRESParticipant_assertTypeObject(participant, &status, &first, &key, announced, QEL_TRUE, worker));
    EXPECT_EQ(0x20d1000, status);
    ASSERT_NE(nullptr, first.manager);
    ASSERT_TRUE(PRESParticipant_assertTypeObject(participant, &status, &second, &key, announced, QEL_TRUE, worker));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &second));
    EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
    EXPECT_EQ(2, typeObjectCounts(first).remoteEndpointCount);
    const QELCdrTypeObject *kept = PRESParticipant_getTypeObject(participant, nullptr, &first, nullptr, worker);
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(announced, kept);
    QELCdrTypeObjectFactory_deleteTypeObject(participant->typeObjectFactory, announced);

    const PRESTypePlugin same = plugin(structType("S", 3));
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &same, "Local", nullptr, worker));
    const REDAWeakReference local = localType("Local").typeObject;
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &local));
    EXPECT_EQ(1, typeObjectCounts(first).localRegistrationCount);
    EXPECT_TRUE(PRESParticipant_compareTypeObjects(participant, &first, &local, QEL_FALSE, nullptr, nullptr, worker));

    ASSERT_TRUE(PRESParticipant_removeTypeObject(participant, &first, QEL_FALSE, worker));
    ASSERT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
    EXPECT_EQ(1, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
    ASSERT_TRUE(PRESParticipant_removeTypeObject(participant, &second, QEL_FALSE, worker));
    EXPECT_EQ(0, recordCount(PRES_PARTICIPANT_CURSOR_TYPE_OBJECT));
}
