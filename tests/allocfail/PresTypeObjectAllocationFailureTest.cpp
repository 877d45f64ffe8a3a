#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "cdr/TypeCode.h"
#include "cdr/TypeCodeBuilder.h"
#include "log/Log.h"
#include "pres/participant/ParticipantFixture.h"
#include "support/FailingHeap.h"
#include "typeobject/TypeObjectFactory.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void PresTypeObjectAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PresTypeObjectAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* The logger is silenced for a sweep (QEL_ALLOCFAIL_LOG keeps it). */
struct PresTypeObjectAllocationFailureQuiet {
    PresTypeObjectAllocationFailureQuiet()
    {
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(PresTypeObjectAllocationFailure_dropLine);
        }
    }
    ~PresTypeObjectAllocationFailureQuiet() { QELLog_setPrintFunction(nullptr); }
};

const char *const kPresTypeObjectAllocationFailureTypes[] = {"A", "B", "C"};
const int32_t kPresTypeObjectAllocationFailureTypeCount = 3;

/* A participant with a TypeObject factory, as creation makes one, and types whose TypeObjects it stores. */
class PresTypeObjectAllocationFailureTest : public ParticipantTablesFixture {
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
        /* A and B are the same type: they share one TypeObject; C is another */
        const int members[kPresTypeObjectAllocationFailureTypeCount] = {2, 2, 3};
        for (int32_t i = 0; i < kPresTypeObjectAllocationFailureTypeCount; ++i) {
            QELCdrTypeCode *typeCode = tcNew(DDS_TK_STRUCT, "S");
            const char *names[] = {"a", "b", "c"};
            for (int m = 0; m < members[i]; ++m) {
                tcAddMember(typeCode, names[m], tcPrimitive(DDS_TK_LONG));
            }
            typeCodes.push_back(typeCode);
            memset(&plugins[i], 0, sizeof(plugins[i]));
            plugins[i].typeCode = typeCode;
            plugins[i].endpointTypeName = "T";
        }
    }
    void TearDown() override
    {
        QELCdrTypeObjectFactory *factory = participant->typeObjectFactory;
        ParticipantTablesFixture::TearDown();
        QELCdrTypeObjectFactory_delete(factory);
        for (QELCdrTypeCode *typeCode : typeCodes) {
            QELCdrTypeCode_delete(typeCode);
        }
    }
    int32_t typeObjectRecords()
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    PRESParticipantTypeObjectCounts counts(const REDAWeakReference &reference)
    {
        PRESParticipantTypeObjectCounts found = {-1, -1};
        REDACursor *cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_TYPE_OBJECT, worker);
        if (REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
            REDACursor_copyReadWriteArea(cursor, nullptr, &found, sizeof(found), 0, QEL_FALSE);
        }
        REDACursor_finish(cursor);
        return found;
    }
    REDAWeakReference typeObjectOf(const char *typeName)
    {
        PRESParticipantLocalTypeRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESTypePlugin *found = PRESParticipant_lookupTypePlugin(participant, typeName, worker);
        if (found != nullptr) {
            memcpy(&ro, found, sizeof(ro));
        }
        return ro.typeObject;
    }

    std::vector<QELCdrTypeCode *> typeCodes;
    PRESTypePlugin plugins[kPresTypeObjectAllocationFailureTypeCount];
};

bool PresTypeObjectAllocationFailure_empty(const REDAWeakReference &reference)
{
    return reference.manager == nullptr;
}

} // namespace

/*
 * Types registered one after the other: each is registered with its TypeObject counted, or without one (a
 * TypeObject that cannot be made is no failure: the type then matches by name), or not at all; a TypeObject is
 * stored once for the types that share it, and is gone once they all are.
 */
TEST_F(PresTypeObjectAllocationFailureTest, TypesAreRegisteredWithTheirTypeObjectCountedOrNotAtAll)
{
    PresTypeObjectAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            bool registered[kPresTypeObjectAllocationFailureTypeCount] = {};
            int32_t status = 0;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int32_t i = 0; i < kPresTypeObjectAllocationFailureTypeCount; ++i) {
                    registered[i] =
                        PRESParticipant_registerType(participant, &status, &plugins[i],
                                                     kPresTypeObjectAllocationFailureTypes[i], nullptr, worker) != 0;
                }
                fired = scope.end();
            }
            for (int32_t i = 0; i < kPresTypeObjectAllocationFailureTypeCount; ++i) {
                const char *name = kPresTypeObjectAllocationFailureTypes[i];
                if (!registered[i]) {
                    EXPECT_EQ(nullptr, PRESParticipant_lookupTypePlugin(participant, name, worker))
                        << "k " << k << " " << name;
                    EXPECT_TRUE(PRESParticipant_registerType(participant, &status, &plugins[i], name, nullptr, worker))
                        << "k " << k << " " << name;
                }
            }
            /* every use a record counts is a registered type's */
            std::vector<REDAWeakReference> seen;
            int32_t uses = 0;
            for (const char *name : kPresTypeObjectAllocationFailureTypes) {
                const REDAWeakReference reference = typeObjectOf(name);
                if (PresTypeObjectAllocationFailure_empty(reference)) {
                    continue;
                }
                ++uses;
                bool known = false;
                for (const REDAWeakReference &other : seen) {
                    known = known || REDAWeakReference_compare(&other, &reference) == 0;
                }
                if (!known) {
                    seen.push_back(reference);
                }
            }
            int32_t counted = 0;
            for (const REDAWeakReference &reference : seen) {
                const PRESParticipantTypeObjectCounts c = counts(reference);
                EXPECT_EQ(0, c.remoteEndpointCount) << "k " << k;
                counted += c.localRegistrationCount;
            }
            EXPECT_EQ(uses, counted) << "k " << k;
            EXPECT_EQ((int32_t)seen.size(), typeObjectRecords()) << "k " << k;
            EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker)) << "k " << k;
            EXPECT_EQ(0, typeObjectRecords()) << "k " << k;
            return fired;
        });
    }
    PresTypeObjectAllocationFailure_note("types with TypeObjects", reached);
    EXPECT_GT(reached, 0u);
}

const int32_t kPresTypeObjectAllocationFailureRemotes = 12; /* beyond the table's and the factory's first growth */

/*
 * Remote endpoints' TypeObjects, the first of which a local type holds already, the others new to the participant:
 * each assertion counts a use (storing a copy when it is new) or fails leaving no use behind; removing the counted
 * uses leaves the local type's alone.
 */
TEST_F(PresTypeObjectAllocationFailureTest, RemoteTypeObjectsAreCountedOrRefused)
{
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugins[0], "A", nullptr, worker));
    const REDAWeakReference local = typeObjectOf("A");
    ASSERT_FALSE(PresTypeObjectAllocationFailure_empty(local));
    const int32_t n = kPresTypeObjectAllocationFailureRemotes;
    QELCdrTypeObjectTypeIdKey keys[kPresTypeObjectAllocationFailureRemotes];
    QELCdrTypeObject *objects[kPresTypeObjectAllocationFailureRemotes];
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeCode *typeCode = plugins[0].typeCode;
        if (i > 0) {
            char name[8];
            snprintf(name, sizeof(name), "R%d", (int)i);
            typeCode = tcNew(DDS_TK_STRUCT, name);
            tcAddMember(typeCode, "a", tcPrimitive(DDS_TK_LONG));
            typeCodes.push_back(typeCode);
        }
        objects[i] = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(participant->typeObjectFactory,
                                                                                &keys[i], typeCode);
        ASSERT_NE(nullptr, objects[i]);
    }
    PresTypeObjectAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            REDAWeakReference remote[kPresTypeObjectAllocationFailureRemotes];
            bool asserted[kPresTypeObjectAllocationFailureRemotes];
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int32_t i = 0; i < n; ++i) {
                    asserted[i] = PRESParticipant_assertTypeObject(participant, &status, &remote[i], &keys[i],
                                                                   objects[i], QEL_TRUE, worker) != 0;
                }
                fired = scope.end();
            }
            for (int32_t i = 0; i < n; ++i) {
                if (!asserted[i]) {
                    EXPECT_TRUE(PresTypeObjectAllocationFailure_empty(remote[i])) << "k " << k << " i " << i;
                    EXPECT_TRUE(PRESParticipant_assertTypeObject(participant, &status, &remote[i], &keys[i], objects[i],
                                                                 QEL_TRUE, worker))
                        << "k " << k << " i " << i;
                }
                EXPECT_FALSE(PresTypeObjectAllocationFailure_empty(remote[i])) << "k " << k << " i " << i;
                EXPECT_EQ(1, counts(remote[i]).remoteEndpointCount) << "k " << k << " i " << i;
            }
            EXPECT_EQ(0, REDAWeakReference_compare(&local, &remote[0])) << "k " << k;
            EXPECT_EQ(1, counts(local).localRegistrationCount) << "k " << k;
            EXPECT_EQ(n, typeObjectRecords()) << "k " << k;
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_TRUE(PRESParticipant_removeTypeObject(participant, &remote[i], QEL_FALSE, worker)) << "k " << k;
            }
            EXPECT_EQ(1, typeObjectRecords()) << "k " << k;
            EXPECT_EQ(1, counts(local).localRegistrationCount) << "k " << k;
            return fired;
        });
    }
    PresTypeObjectAllocationFailure_note("remote TypeObjects", reached);
    EXPECT_GT(reached, 0u);
    for (QELCdrTypeObject *object : objects) {
        QELCdrTypeObjectFactory_deleteTypeObject(participant->typeObjectFactory, object);
    }
    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker));
    EXPECT_EQ(0, typeObjectRecords());
}
