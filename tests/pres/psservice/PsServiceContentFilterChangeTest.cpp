#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"

namespace {

struct PsFilterChangeSeen {
    int announced = 0;
    std::string expression;
    int modified = 0;
    std::string enabledExpression; /* the filter the announcement at enabling carried */
};
PsFilterChangeSeen g_psFilterChangeSeen;
const QELEventListener *g_psFilterModifyListener = nullptr; /* the only record whose posts count */

void psFilterChangeOnChanged(const PRESPsServiceLocalEndpointConfigListener *, const MIGRtpsGuid *,
                             const void *property, REDAWorker *)
{
    const PRESPsServiceEndpointAnnouncement *announcement = (const PRESPsServiceEndpointAnnouncement *)property;
    ++g_psFilterChangeSeen.announced;
    g_psFilterChangeSeen.expression =
        announcement->contentFilterProperty != nullptr ? announcement->contentFilterProperty->filterExpression : "";
}
void psFilterChangeOnEnabled(const PRESPsServiceLocalEndpointConfigListener *, const MIGRtpsGuid *,
                             const void *property, REDAWorker *)
{
    const PRESPsServiceEndpointAnnouncement *announcement = (const PRESPsServiceEndpointAnnouncement *)property;
    g_psFilterChangeSeen.enabledExpression =
        announcement->contentFilterProperty != nullptr ? announcement->contentFilterProperty->filterExpression : "";
}
const PRESPsServiceLocalEndpointConfigListener kPsFilterChangeListener = {psFilterChangeOnEnabled,
                                                                          psFilterChangeOnChanged, nullptr};

QELBool psFilterChangePost(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *,
                           const QELEventListener *listener, const void *, int32_t)
{
    if (listener == g_psFilterModifyListener) {
        ++g_psFilterChangeSeen.modified;
    }
    return QEL_TRUE;
}

int32_t psFilterChangeOnEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                              const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

/* A filter property laid out as the participant makes it: the names and the expression in one buffer. */
struct PsFilterProperty {
    char buffer[96] = {};
    PRESContentFilterProperty property = {};
    explicit PsFilterProperty(const char *expression)
    {
        const char *parts[4] = {"Filtered", "Square", "DDSSQL", expression};
        char *next = buffer;
        char **slots[4] = {&property.contentFilterTopicName, &property.relatedTopicName, &property.filterClassName,
                           &property.filterExpression};
        for (int i = 0; i < 4; ++i) {
            *slots[i] = next;
            strcpy(next, parts[i]);
            next += strlen(parts[i]) + 1;
        }
        property.buffer = buffer;
        property.capacity = sizeof(buffer);
        property.totalLength = (DDS_Long)(next - buffer);
    }
};

class PsServiceContentFilterChangeTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        g_psFilterChangeSeen = PsFilterChangeSeen();
        recording.postEvent = psFilterChangePost;
        original = service->facade->eventGenerator;
        service->facade->eventGenerator = &recording;
        service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener.onEvent = psFilterChangeOnEvent;
        g_psFilterModifyListener = &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener;
        ASSERT_TRUE(PRESPsService_setLocalEndpointConfigListener(&service->table, &kPsFilterChangeListener, worker));
        memset(&policy, 0, sizeof(policy));
        policy.signature[0] = 0xAB;
    }
    void TearDown() override
    {
        service->facade->eventGenerator = original;
        for (PRESPsEndpointHead *head : endpoints) {
            if (PRESPsService_getEndpointKindI(head->entity->guid.objectId) == PRES_PS_SERVICE_GROUP_KIND_READER) {
                PRESPsService_finalizeReaderContentFilterI((PRESPsReader *)head);
            }
        }
        PsServiceEndpointEnableTest::TearDown();
    }
    QELBool notify(PRESPsReader *reader, const PsFilterProperty &p)
    {
        return PRESPsService_notifyOfContentFilterPolicyChange(&service->table, &reader->endpointEntity, 1, &policy,
                                                               &p.property, worker);
    }
    const PRESPsReaderContentFilter *filterOf(const PRESPsReader *reader)
    {
        return (const PRESPsReaderContentFilter *)reader->contentFilterPolicy;
    }

    QELEventGenerator recording;
    QELEventGenerator *original = nullptr;
    PRESContentFilterPolicy policy;
};

TEST_F(PsServiceContentFilterChangeTest, TheFirstChangeTakesTheBuffersAndLaterOnesReuseThem)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    ASSERT_NE(nullptr, reader);
    ASSERT_TRUE(notify(reader, PsFilterProperty("x > 5")));
    const PRESPsReaderContentFilter *first = filterOf(reader);
    ASSERT_NE(nullptr, first);
    const char *buffer = first->property.buffer;
    EXPECT_STREQ("x > 5", first->property.filterExpression);
    EXPECT_EQ(0xABu, first->signature[0] & 0xFFu);
    /* A created reader takes the filter quietly. */
    EXPECT_EQ(0, g_psFilterChangeSeen.announced);
    EXPECT_EQ(0, g_psFilterChangeSeen.modified);

    ASSERT_TRUE(enable(&reader->head));
    /* Enabled, it announces the filter it took while created. */
    EXPECT_EQ("x > 5", g_psFilterChangeSeen.enabledExpression);
    reader->head.protocolFlags = 1;
    ASSERT_NE(nullptr, reader->enabled.queue);
    const int64_t epoch = reader->propertyChangeEpoch;
    ASSERT_TRUE(notify(reader, PsFilterProperty("x > 50")));
    EXPECT_EQ(first, filterOf(reader));
    EXPECT_EQ(buffer, filterOf(reader)->property.buffer);
    EXPECT_STREQ("x > 50", filterOf(reader)->property.filterExpression);
    EXPECT_EQ(1, g_psFilterChangeSeen.announced);
    EXPECT_EQ("x > 50", g_psFilterChangeSeen.expression);
    EXPECT_EQ(1, g_psFilterChangeSeen.modified);
    EXPECT_EQ(epoch, reader->propertyChangeEpoch);
}

TEST_F(PsServiceContentFilterChangeTest, AFilterThatDoesNotFitLeavesTheReaderAsItWas)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    ASSERT_TRUE(reader != nullptr && enable(&reader->head));
    ASSERT_TRUE(notify(reader, PsFilterProperty("x > 5")));
    g_psFilterChangeSeen = PsFilterChangeSeen();
    policy.signature[0] = 0xCD;
    PsServiceLogCapture log;
    EXPECT_FALSE(notify(reader, PsFilterProperty("x > 5 AND y < 10000000 AND z = 'far too long'")));
    EXPECT_TRUE(log.contains("Inconsistent contentfilter_property_max_length")) << log.output();
    EXPECT_STREQ("x > 5", filterOf(reader)->property.filterExpression);
    EXPECT_EQ(0xABu, filterOf(reader)->signature[0] & 0xFFu);
    EXPECT_EQ(0, g_psFilterChangeSeen.announced);
}

TEST_F(PsServiceContentFilterChangeTest, ADestroyedReaderIsPassedOver)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    ASSERT_NE(nullptr, reader);
    reader->endpointEntity.state = 3;
    EXPECT_TRUE(notify(reader, PsFilterProperty("x > 5")));
    reader->endpointEntity.state = 0;
    EXPECT_EQ(nullptr, filterOf(reader));
}

} // namespace
