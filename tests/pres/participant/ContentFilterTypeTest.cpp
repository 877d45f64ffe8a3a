#include <string>

#include "osapi/Heap.h"
#include "pres/participant/ParticipantFixture.h"

namespace {

DDS_Long compileNothing(void *, void *, const char *, const char *const *, DDS_Long, DDS_TypeCode *, const char *,
                        void *, DDS_Long *, void **)
{
    return 0;
}

class ContentFilterTypeTest : public ParticipantTablesFixture {
protected:
    PRESContentFilterType custom()
    {
        PRESContentFilterType type;
        memset(&type, 0, sizeof(type));
        type.compile = compileNothing;
        type.filterData = &filterObject;
        return type;
    }
    int filterObject = 0;
};

} // namespace

TEST_F(ContentFilterTypeTest, TheDefaultFilterAcceptsAndCompilesToAMarker)
{
    ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
    PRESContentFilterType type;
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "QELSQLFILTER", &type, nullptr, 0, worker));
    EXPECT_EQ(1, type.flags);
    EXPECT_EQ(nullptr, type.filterData);
    void *handle = &type;
    void *compiled = nullptr;
    DDS_Long error = -1;
    EXPECT_EQ(0, type.compile(&handle, nullptr, "x > 1", nullptr, 0, nullptr, nullptr, nullptr, &error, &compiled));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(0, error);
    EXPECT_EQ((void *)(uintptr_t)0xDEADC0DEu, compiled);
    EXPECT_TRUE(type.evaluate(nullptr, compiled, nullptr, nullptr));
}

TEST_F(ContentFilterTypeTest, ANameRegistersOnce)
{
    const PRESContentFilterType type = custom();
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "custom", &type, 0, worker));
    EXPECT_EQ(0x20d1000, reason);
    PRESContentFilterType other = custom();
    other.filterData = nullptr;
    /* the same functions and object again, or different ones under the same name */
    const struct {
        const PRESContentFilterType *again;
        const char *message;
    } cases[] = {{&type, "ContentFilterType custom already exists"}, {&other, "name 'custom' is not unique"}};
    for (const auto &entry : cases) {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_registerContentFilterType(participant, &reason, "custom", entry.again, 0, worker));
        EXPECT_EQ(0x20d100B, reason);
        EXPECT_TRUE(log.contains(entry.message)) << entry.message;
    }
    PRESContentFilterType found;
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "custom", &found, nullptr, 0, worker));
    EXPECT_EQ(&filterObject, found.filterData); /* the first registration stands */
    EXPECT_EQ((PRESContentFilterCompileFunction)compileNothing, found.compile);
    /* and the name keeps only its one reference */
    REDAWeakReference record;
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "custom", &found, &record, 0, worker));
    ASSERT_TRUE(PRESParticipant_unregisterContentFilterType(participant, &reason, "custom", nullptr, worker));
    REDAWeakReference name;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &name, "custom", worker));
}

TEST_F(ContentFilterTypeTest, UnregisteringNeedsARegisteredUnusedType)
{
    int32_t reason = 0;
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_unregisterContentFilterType(participant, &reason, "unknown", nullptr, worker));
        EXPECT_EQ(0x20d1008, reason);
        EXPECT_TRUE(log.contains("content filter type unknown is not registered"));
    }
    const PRESContentFilterType type = custom();
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "custom", &type, 0, worker));
    PRESContentFilterType found;
    REDAWeakReference record;
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "custom", &found, &record, 1, worker));
    EXPECT_STREQ("custom", PRESParticipant_getContentFilterTypeName(participant, &record, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_unregisterContentFilterType(participant, &reason, "custom", nullptr, worker));
        EXPECT_EQ(0x20d1007, reason);
        EXPECT_TRUE(log.contains("content filter type has 1 users"));
    }
    ASSERT_TRUE(PRESParticipant_updateReferenceCountToContentFilterType(participant, &record, -1, worker));
    void *object = nullptr;
    ASSERT_TRUE(PRESParticipant_unregisterContentFilterType(participant, &reason, "custom", &object, worker));
    EXPECT_EQ(&filterObject, object);
    EXPECT_EQ(0x20d1000, reason);
    REDAWeakReference name;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &name, "custom", worker));
}

/* A type registered after the caller sized its array for the count is counted but not written past the array. */
TEST_F(ContentFilterTypeTest, ListingWritesNoMoreNamesThanTheArrayHolds)
{
    const PRESContentFilterType type = custom();
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "abc", &type, 0, worker));
    char *names[2] = {nullptr, nullptr};
    int32_t count = -1;
    ASSERT_TRUE(PRESParticipant_getContentFilterTypes(participant, names, 1, &count, QEL_TRUE, worker));
    EXPECT_EQ(2, count);
    ASSERT_NE(nullptr, names[0]);
    EXPECT_TRUE(std::string(names[0]) == "QELSQLFILTER" || std::string(names[0]) == "abc") << names[0];
    EXPECT_EQ(nullptr, names[1]);
    QELOsapiHeap_freeString(names[0]);
}

TEST_F(ContentFilterTypeTest, ListingCountsAndCopiesWholeNames)
{
    const PRESContentFilterType type = custom();
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "abc", &type, 0, worker));
    int32_t count = -1;
    ASSERT_TRUE(PRESParticipant_getContentFilterTypes(participant, nullptr, 0, &count, QEL_TRUE, worker));
    EXPECT_EQ(2, count);
    char *names[2] = {nullptr, nullptr};
    ASSERT_TRUE(PRESParticipant_getContentFilterTypes(participant, names, 2, &count, QEL_TRUE, worker));
    ASSERT_EQ(2, count);
    const std::string joined = std::string(names[0]) + "," + names[1];
    EXPECT_TRUE(joined == "QELSQLFILTER,abc" || joined == "abc,QELSQLFILTER") << joined;
    for (char *name : names) {
        QELOsapiHeap_freeString(name);
    }
}
