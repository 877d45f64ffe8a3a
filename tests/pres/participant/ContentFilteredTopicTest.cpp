#include <string>
#include <vector>

#include "dds/qos/ContentFilterProperty.h"
#include "osapi/Heap.h"
#include "pres/participant/ParticipantFixture.h"

namespace {

/* What the reader's service was told of filter changes. */
struct FilterNotice {
    void *reader;
    PRESContentFilterPolicy policy;
    std::string bytes;
};
std::vector<FilterNotice> g_filterNotices;

QELBool keepFilterNotice(PRESService *, void *reader, int32_t, const PRESContentFilterPolicy *policy,
                         const PRESContentFilterProperty *property, REDAWorker *)
{
    g_filterNotices.push_back({reader, *policy, std::string(property->buffer, (size_t)property->totalLength)});
    return QEL_TRUE;
}

DDS_Long g_compileError = 0;
int g_compileCalls = 0;
void *g_offeredPrevious = nullptr;
bool g_compileHandsBackPrevious = false;

DDS_Long scriptedCompile(void *, void *, const char *, const char *const *, DDS_Long, DDS_TypeCode *, const char *,
                         void *previous, DDS_Long *errorCode, void **compiled)
{
    ++g_compileCalls;
    g_offeredPrevious = previous;
    *errorCode = g_compileError;
    *compiled = g_compileHandsBackPrevious && previous != nullptr ? previous : (void *)(uintptr_t)0x1234u;
    return 0;
}

std::vector<void *> g_finalizedFilters;

void keepFinalizedFilter(void *, void *compiled)
{
    g_finalizedFilters.push_back(compiled);
}

/* The property over the example's bytes: "cf" on "T", class DDSSQL, "x > %0" with one parameter. */
template <size_t N>
PRESContentFilterProperty exampleProperty(char (&bytes)[N])
{
    return {(DDS_Long)sizeof(bytes),
            (DDS_Long)sizeof(bytes),
            bytes,
            bytes,
            bytes + 3,
            bytes + 5,
            bytes + 12,
            bytes + 19,
            1};
}

class ContentFilteredTopicTest : public ContentFilterTablesFixture {
protected:
    void SetUp() override
    {
        ContentFilterTablesFixture::SetUp();
        ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
        PRESContentFilterType sql;
        memset(&sql, 0, sizeof(sql));
        sql.compile = scriptedCompile;
        sql.finalize = keepFinalizedFilter;
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &sql, 0, worker));
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, worker));
        related = PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0,
                                              worker);
        ASSERT_NE(nullptr, related);
        other = PRESParticipant_createTopic(participant, &status, nullptr, "Circle", "T", 0x0A, nullptr, nullptr, 0,
                                            worker);
        service.notifyOfContentFilterPolicyChange = keepFilterNotice;
        reader.service = &service;
        g_filterNotices.clear();
        g_finalizedFilters.clear();
        g_compileError = 0;
        g_compileCalls = 0;
    }
    PRESContentFilteredTopic *create(const char *name, PRESTopic *topic, const char *className, int32_t *status)
    {
        return PRESParticipant_createContentFilteredTopic(participant, status, name, topic, "x > %0", parameters("5"),
                                                          1, className, nullptr, worker);
    }

    PRESTopic *related = nullptr;
    PRESTopic *other = nullptr;
    PRESService service = {};
    PRESLocalEndpoint reader;
};

} // namespace

TEST_F(ContentFilteredTopicTest, AssociationHandsTheSignedPropertyToTheService)
{
    int32_t status = 0;
    PRESContentFilteredTopic *filtered = create("cf", related, "DDSSQL", &status);
    ASSERT_NE(nullptr, filtered);
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(1, endpointCount(related));
    EXPECT_STREQ("cf", PRESContentFilteredTopic_getTopicName(filtered, worker));
    EXPECT_STREQ("T", PRESContentFilteredTopic_getTypeName(filtered, worker));

    ASSERT_TRUE(PRESContentFilteredTopic_associateReader(filtered, &reader, &status, worker));
    ASSERT_EQ(1u, g_filterNotices.size());
    const std::string expected("cf\0Square\0DDSSQL\0x > %0\0005\0", 26);
    EXPECT_EQ(expected, g_filterNotices[0].bytes);
    /* what `openssl dgst -md5` gives for the bytes but the final terminator */
    static const unsigned char kSignature[16] = {0xe1, 0xac, 0x44, 0x68, 0x79, 0x3c, 0x40, 0xc3,
                                                 0xac, 0xd9, 0x88, 0xd6, 0x41, 0x80, 0x18, 0x99};
    EXPECT_EQ(0, memcmp(kSignature, g_filterNotices[0].policy.signature, 16));
    EXPECT_EQ(1, g_filterNotices[0].policy.doFilter);
    EXPECT_EQ((void *)filtered, g_filterNotices[0].policy.owner);

    int32_t relatedFlag = -1;
    EXPECT_EQ((void *)&reader, PRESContentFilteredTopic_lookupDataReader(participant, "cf", &relatedFlag, worker));
    EXPECT_EQ(0, relatedFlag);
    EXPECT_EQ((void *)&reader, PRESContentFilteredTopic_lookupDataReader(participant, "Square", &relatedFlag, worker));
    EXPECT_EQ(1, relatedFlag);
    ASSERT_TRUE(PRESContentFilteredTopic_disassociateReader(participant, &reader, &status, worker));
    EXPECT_EQ(nullptr, PRESContentFilteredTopic_lookupDataReader(participant, "cf", &relatedFlag, worker));
}

TEST_F(ContentFilteredTopicTest, TheSignatureOfTheIssueExample)
{
    /* topic "cf" on "T" (the related topic's name here is the type's), class DDSSQL, "x > %0" with "5" */
    char bytes[] = "cf\0T\0DDSSQL\0x > %0\0005";
    PRESContentFilterProperty property = exampleProperty(bytes);
    EXPECT_EQ(21, property.totalLength);
    PRESContentFilterPolicy policy;
    PRESContentFilterProperty_computeSignature(&property, &policy);
    static const unsigned char kSignature[16] = {0x71, 0xa0, 0x63, 0x18, 0xc7, 0x87, 0x0f, 0xa4,
                                                 0xb9, 0x4d, 0x26, 0x5d, 0xb5, 0x8c, 0xba, 0x44};
    EXPECT_EQ(0, memcmp(kSignature, policy.signature, 16));
    PRESContentFilterProperty empty = {};
    PRESContentFilterProperty_computeSignature(&empty, &policy);
    static const unsigned char kZero[16] = {};
    EXPECT_EQ(0, memcmp(kZero, policy.signature, 16));

    char target[32];
    PRESContentFilterProperty copy = {sizeof(target), 0, target, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    ASSERT_TRUE(PRESContentFilterProperty_copy(&copy, &property));
    EXPECT_STREQ("x > %0", copy.filterExpression);
    EXPECT_STREQ("5", copy.parameters);
    copy.capacity = 20;
    EXPECT_FALSE(PRESContentFilterProperty_copy(&copy, &property));
}

TEST_F(ContentFilteredTopicTest, NamesTakenAndCompileErrors)
{
    int32_t status = 0;
    ASSERT_NE(nullptr, create("cf", related, "DDSSQL", &status));
    struct Case {
        const char *name;
        PRESTopic **topic;
        DDS_Long compileError;
        int32_t status;
        const char *message;
    };
    const Case cases[] = {
        {"cf", &related, 0, 0x20d100b, "ContentFilteredTopic cf already exists"},
        {"cf", &other, 0, 0x20d100b, "name 'cf' is not unique"},
        {"cf2", &related, 2, 2, "content filter compile error 2"},
    };
    for (const Case &c : cases) {
        g_compileError = c.compileError;
        ParticipantLogCapture log;
        EXPECT_EQ(nullptr, create(c.name, *c.topic, "DDSSQL", &status)) << c.message;
        EXPECT_EQ(c.status, status) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_EQ(1, endpointCount(related)) << c.message;
        EXPECT_EQ(0, endpointCount(other)) << c.message;
    }
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, create("cf3", related, "NOSUCHFILTER", &status));
    EXPECT_TRUE(log.contains("content filter type NOSUCHFILTER is not registered"));
}

TEST_F(ContentFilteredTopicTest, APropertyMaximumOfOneFailsAtTheFirstField)
{
    participant->property.resourceLimits.contentFilterPropertyMaxLength = 1;
    int32_t status = 0;
    PRESContentFilteredTopic *filtered = create("cf", related, nullptr, &status);
    ASSERT_NE(nullptr, filtered);
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESContentFilteredTopic_associateReader(filtered, &reader, &status, worker));
    EXPECT_TRUE(log.contains("!copy content filtered property \"content filter name\" field: reached maximum length"));
    EXPECT_TRUE(g_filterNotices.empty());
}

TEST_F(ContentFilteredTopicTest, PoliciesFromDiscoveredProperties)
{
    char bytes[] = "cf\0T\0DDSSQL\0x > %0\0005";
    const PRESContentFilterProperty good = exampleProperty(bytes);
    struct Case {
        const char *what;
        PRESContentFilterProperty property;
        DDS_Long compileError;
        QELBool result;
        int32_t doFilter;
    };
    PRESContentFilterProperty noClass = good;
    noClass.filterClassName = nullptr;
    PRESContentFilterProperty noExpression = good;
    noExpression.filterExpression = nullptr;
    PRESContentFilterProperty tooMany = good;
    tooMany.parameterCount = 101;
    PRESContentFilterProperty unterminated = good;
    unterminated.totalLength = 20; /* the last parameter's terminator lies outside */
    const Case cases[] = {
        {"complete", good, 0, QEL_TRUE, 1},
        {"expression without class", noClass, 0, QEL_FALSE, 0},
        {"no expression", noExpression, 0, QEL_TRUE, 0},
        {"101 parameters", tooMany, 0, QEL_FALSE, 0},
        {"string beyond the length", unterminated, 0, QEL_FALSE, 0},
        {"compile error 1", good, 1, QEL_FALSE, 0},
    };
    for (const Case &c : cases) {
        g_compileError = c.compileError;
        g_compileCalls = 0;
        PRESContentFilterPolicy policy;
        memset(&policy, 0x5A, sizeof(policy));
        int32_t status = 0;
        EXPECT_EQ(c.result, PRESParticipant_createContentFilteredTopicPolicy(participant, &status, this, &c.property,
                                                                             &policy, nullptr, nullptr, "T", worker))
            << c.what;
        EXPECT_EQ(c.doFilter, policy.doFilter) << c.what;
        if (c.compileError != 0) {
            EXPECT_EQ(c.compileError, status) << c.what;
        }
        if (c.property.parameterCount > 100 || c.property.totalLength == 20) {
            EXPECT_EQ(0x20d1001, status) << c.what;
            EXPECT_EQ(0, g_compileCalls) << c.what;
        }
    }
    /* a previous filter is offered again only to the classes that can reuse it */
    PRESContentFilterPolicy previous = {};
    previous.compiledFilter = (void *)(uintptr_t)0x77u;
    PRESContentFilterPolicy policy = {};
    int32_t status = 0;
    g_compileError = 0;
    ASSERT_TRUE(PRESParticipant_createContentFilteredTopicPolicy(participant, &status, this, &good, &policy, &previous,
                                                                 nullptr, "T", worker));
    EXPECT_EQ(previous.compiledFilter, g_offeredPrevious);
}

TEST_F(ContentFilteredTopicTest, APreviousFilterReplacedOnSuccessIsFinalizedUnlessHandedBack)
{
    PRESContentFilterType custom;
    memset(&custom, 0, sizeof(custom));
    custom.compile = scriptedCompile;
    custom.finalize = keepFinalizedFilter;
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "CUSTOM", &custom, 0, worker));
    /* same layout as the example, with a class of the same length */
    char sqlBytes[] = "cf\0T\0DDSSQL\0x > %0\0005";
    char customBytes[] = "cf\0T\0CUSTOM\0x > %0\0005";
    void *const old = (void *)(uintptr_t)0x77u;
    struct Case {
        const char *what;
        PRESContentFilterProperty property;
        DDS_Long compileError;
        bool handsBack;
        void *offered;
        std::vector<void *> finalized;
    };
    /* a reusing class that compiled a new program leaves the old one behind: it goes as the policy is replaced */
    const Case cases[] = {
        {"custom class, compiled", exampleProperty(customBytes), 0, false, nullptr, {old}},
        {"custom class, compile error", exampleProperty(customBytes), 1, false, nullptr, {}},
        {"reusing class, a new program", exampleProperty(sqlBytes), 0, false, old, {old}},
        {"reusing class, the old program kept", exampleProperty(sqlBytes), 0, true, old, {}},
        {"reusing class, compile error", exampleProperty(sqlBytes), 1, false, old, {}},
    };
    for (const Case &c : cases) {
        g_compileError = c.compileError;
        g_compileHandsBackPrevious = c.handsBack;
        g_finalizedFilters.clear();
        g_offeredPrevious = (void *)(uintptr_t)0x1u;
        PRESContentFilterPolicy previous = {};
        previous.compiledFilter = old;
        PRESContentFilterPolicy policy = {};
        int32_t status = 0;
        EXPECT_EQ(c.compileError == 0 ? QEL_TRUE : QEL_FALSE,
                  PRESParticipant_createContentFilteredTopicPolicy(participant, &status, this, &c.property, &policy,
                                                                   &previous, nullptr, "T", worker))
            << c.what;
        EXPECT_EQ(c.offered, g_offeredPrevious) << c.what;
        EXPECT_EQ(c.finalized, g_finalizedFilters) << c.what;
        if (c.compileError == 0) {
            EXPECT_EQ(c.handsBack ? old : (void *)(uintptr_t)0x1234u, policy.compiledFilter) << c.what;
            EXPECT_EQ(1, policy.doFilter) << c.what;
        }
    }
    g_compileHandsBackPrevious = false;
}

TEST_F(ContentFilteredTopicTest, DestructionGivesBackWhatTheTopicHolds)
{
    int32_t status = 0;
    PRESContentFilteredTopic *filtered = create("cf", related, "DDSSQL", &status);
    ASSERT_NE(nullptr, filtered);
    /* While it exists, its filter type and its related topic are held. */
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_unregisterContentFilterType(participant, &status, "DDSSQL", nullptr, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("content filter type has 1 users"));
        EXPECT_FALSE(PRESParticipant_destroyTopic(participant, &status, related, worker));
        EXPECT_EQ(0x20d1007, status);
    }
    ASSERT_TRUE(PRESParticipant_destroyContentFilteredTopic(participant, &status, filtered, worker));
    EXPECT_EQ(0x20d1000, status);
    ASSERT_EQ(1u, g_finalizedFilters.size());
    EXPECT_EQ((void *)(uintptr_t)0x1234u, g_finalizedFilters[0]);
    EXPECT_EQ(0, endpointCount(related));
    REDAWeakReference name;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &name, "cf", worker)) << "the name is released";
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_destroyContentFilteredTopic(participant, &status, filtered, worker));
        EXPECT_TRUE(log.contains("invalid content filtered topic"));
        EXPECT_EQ(1u, g_finalizedFilters.size()) << "a second destruction releases nothing again";
    }
    /* The name is free for a topic on another related topic. */
    PRESContentFilteredTopic *again = create("cf", other, "DDSSQL", &status);
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(PRESParticipant_destroyContentFilteredTopic(participant, &status, again, worker));
    EXPECT_TRUE(PRESParticipant_unregisterContentFilterType(participant, &status, "DDSSQL", nullptr, worker));
    EXPECT_TRUE(PRESParticipant_destroyTopic(participant, &status, related, worker));
    /* The default filter holds no filter type. */
    filtered = create("plain", other, nullptr, &status);
    ASSERT_NE(nullptr, filtered);
    EXPECT_TRUE(PRESParticipant_destroyContentFilteredTopic(participant, &status, filtered, worker));
    EXPECT_EQ(0, endpointCount(other));
}

TEST_F(ContentFilteredTopicTest, DestructionWaitsForItsReaders)
{
    int32_t status = 0;
    PRESContentFilteredTopic *filtered = create("cf", related, "DDSSQL", &status);
    ASSERT_NE(nullptr, filtered);
    ASSERT_TRUE(PRESContentFilteredTopic_associateReader(filtered, &reader, &status, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_destroyContentFilteredTopic(participant, &status, filtered, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 endpoints on topic"));
    }
    EXPECT_TRUE(g_finalizedFilters.empty()) << "the reader still filters with it";
    EXPECT_EQ(1, endpointCount(related));
    EXPECT_STREQ("cf", PRESContentFilteredTopic_getTopicName(filtered, worker));
    ASSERT_TRUE(PRESContentFilteredTopic_disassociateReader(participant, &reader, &status, worker));
    EXPECT_TRUE(PRESParticipant_destroyContentFilteredTopic(participant, &status, filtered, worker));
    EXPECT_EQ(1u, g_finalizedFilters.size());
    EXPECT_EQ(0, endpointCount(related));
}
