/*
 * A listener installed after a match, or after an incompatible QoS, hears of the change that nobody took, once;
 * a change a listener already took is not told again. Writers and readers, through the endpoint's own listener
 * (the event its installation posts) and through its group's (the walk over the group's endpoints).
 */
#include <string.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceRemoteEndpointFixture.h"
#include "pres/psservice/PsServiceStatusDelivery.h"

namespace {

/* One listener call: the operation's position and the first words of the status copy it was given. */
struct PsListenerChangeCall {
    int operation;
    int32_t words[6];
};
std::vector<PsListenerChangeCall> &psListenerChangeCalls()
{
    static std::vector<PsListenerChangeCall> calls;
    return calls;
}
void psListenerChangeRecord(int operation, const void *status)
{
    PsListenerChangeCall call = {operation, {}};
    memcpy(call.words, status, sizeof(call.words));
    psListenerChangeCalls().push_back(call);
}
template <int Operation>
void psListenerChangeWriterHeard(const PRESPsWriterListener *, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    psListenerChangeRecord(Operation, status);
}
template <int Operation>
void psListenerChangeReaderHeard(const void *, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    psListenerChangeRecord(Operation, status);
}

/* A reader listener whose incompatible-QoS (1), liveliness (3) and matched (5) operations record their calls. */
struct PsListenerChangeReaderListener {
    void *operations[9];
    PsListenerChangeReaderListener()
    {
        memset(operations, 0, sizeof(operations));
        const PRESPsReaderStatusOperation heard[] = {psListenerChangeReaderHeard<1>, psListenerChangeReaderHeard<3>,
                                                     psListenerChangeReaderHeard<5>};
        const int positions[] = {1, 3, 5};
        for (int i = 0; i < 3; ++i) {
            memcpy(&operations[positions[i]], &heard[i], sizeof(heard[i]));
        }
    }
};

/* A status the matching raises, and the link that raises it once. */
struct PsListenerChangeCase {
    const char *name;
    bool writer;         /* a local writer meets a remote reader, else a local reader a remote writer */
    bool localReliable;  /* the local endpoint asks for reliability */
    bool remoteReliable; /* the remote endpoint offers or asks for it */
    uint32_t bit;
    int operation;
    int changeWord; /* the word of the status copy holding the change the listener takes */
};
const PsListenerChangeCase kListenerChangeCases[] = {
    {"PublicationMatched", true, false, false, PRES_PS_STATUS_PUBLICATION_MATCHED, 4, 1},
    {"ReliableReaderActivity", true, true, true, PRES_PS_STATUS_RELIABLE_READER_ACTIVITY_CHANGED, 3, 4},
    {"OfferedIncompatibleQos", true, false, true, PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS, 1, 1},
    {"SubscriptionMatched", false, false, false, PRES_PS_STATUS_SUBSCRIPTION_MATCHED, 5, 1},
    {"LivelinessChanged", false, false, false, PRES_PS_STATUS_LIVELINESS_CHANGED, 3, 4},
    {"RequestedIncompatibleQos", false, true, false, PRES_PS_STATUS_REQUESTED_INCOMPATIBLE_QOS, 1, 1},
};
void PrintTo(const PsListenerChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

/* How the later listener arrives. */
enum PsListenerChangeWay { kEndpointListener, kGroupListener };

/* {the status, whether a listener took it at the match, how the later listener arrives} */
typedef std::tuple<PsListenerChangeCase, bool, PsListenerChangeWay> PsListenerChangeParam;

class PsServiceListenerChangeTest : public PsServiceMatchFixture,
                                    public ::testing::WithParamInterface<PsListenerChangeParam> {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        psListenerChangeCalls().clear();
        memset(&writerListener, 0, sizeof(writerListener));
        writerListener.onOfferedIncompatibleQos = psListenerChangeWriterHeard<1>;
        writerListener.onReliableReaderActivityChanged = psListenerChangeWriterHeard<3>;
        writerListener.onPublicationMatched = psListenerChangeWriterHeard<4>;
        generator.base.postEvent = RecordingGenerator::post;
        savedGenerator = service->facade->eventGenerator;
        service->facade->eventGenerator = &generator.base;
    }
    void TearDown() override
    {
        service->facade->eventGenerator = savedGenerator;
        if (head != nullptr) {
            head->listener = nullptr;
            head->groupListener = nullptr;
        }
        if (writer != nullptr) {
            releaseWriter(writer);
        }
        PsServiceMatchFixture::TearDown();
    }
    const PsListenerChangeCase &status() const { return std::get<0>(GetParam()); }
    const void *listener() const
    {
        return status().writer ? (const void *)&writerListener : (const void *)&readerListener;
    }
    /* The local endpoint, linked once to a remote one of the case. */
    void link()
    {
        const PsListenerChangeCase &c = status();
        REDAWeakReference local = REDA_WEAK_REFERENCE_INITIALIZER;
        if (c.writer) {
            writer = addWriter(0x102, c.localReliable, 0, &local);
            head = &writer->head;
        } else {
            reader = addReader(0x107, c.localReliable, 0, &local);
            head = &reader->head;
        }
        head->entity->head.service = &service->table;
        if (std::get<1>(GetParam())) {
            head->listener = listener();
            head->listenerMask = c.bit;
        }
        if (c.writer) {
            addRemoteReader(ownGuid(0x207), c.remoteReliable);
            ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &local, worker));
        } else {
            addRemoteWriter(ownGuid(0x202), c.remoteReliable);
            ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &local, worker));
        }
    }
    /* The statuses the endpoint reports among its changes. */
    uint32_t changes()
    {
        return status().writer ? PRESPsWriter_getStatusChange(&head->entity->head, worker)
                               : PRESPsReader_getStatusChange(&head->entity->head, worker);
    }
    /* Installs the endpoint's listener asking for the case's status; runs what the installation posted. */
    void installEndpointListener()
    {
        generator.posts.clear();
        int32_t reason = 0;
        PRESService *table = &service->table;
        ASSERT_TRUE(
            table->setLocalEndpointListener(table, &reason, &head->entity->head, listener(), status().bit, worker));
        const std::vector<RecordingGenerator::Post> posts = generator.posts;
        generator.posts.clear();
        for (const RecordingGenerator::Post &post : posts) {
            QELNtpTime time = {0, 0};
            std::array<uint32_t, 8> storage = post.storage;
            EXPECT_EQ(0,
                      post.listener->onEvent(post.listener, &time, &time, &time, &time, &time, storage.data(), worker));
        }
    }
    /* The group's listener asking for the status is copied into the endpoint; its group is walked. */
    void installGroupListener()
    {
        head->listener = nullptr;
        head->listenerMask = 0;
        head->groupListener = listener();
        head->groupListenerMask = status().bit;
        if (status().writer) {
            PRESPsWriterGroup group;
            memset(&group, 0, sizeof(group));
            group.groupEntity.objectId = 0x08u;
            EXPECT_TRUE(PRESPsService_onNotifyPsWriterGroup(&group, service, status().bit, worker));
        } else {
            PRESPsReaderGroup group;
            memset(&group, 0, sizeof(group));
            group.groupEntity.objectId = 0x09u;
            EXPECT_TRUE(PRESPsService_onNotifyPsReaderGroup(&group, service, status().bit, worker));
        }
    }
    void install()
    {
        if (std::get<2>(GetParam()) == kEndpointListener) {
            installEndpointListener();
        } else {
            installGroupListener();
        }
    }

    PRESPsWriter *writer = nullptr;
    PRESPsReader *reader = nullptr;
    PRESPsEndpointHead *head = nullptr;
    PRESPsWriterListener writerListener;
    PsListenerChangeReaderListener readerListener;
    RecordingGenerator generator;
    QELEventGenerator *savedGenerator = nullptr;
};

} // namespace

TEST_P(PsServiceListenerChangeTest, ALaterListenerHearsOnlyWhatNobodyTook)
{
    const PsListenerChangeCase &c = status();
    const bool takenAtTheMatch = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(link());
    ASSERT_EQ(takenAtTheMatch ? 1u : 0u, psListenerChangeCalls().size());
    EXPECT_EQ(takenAtTheMatch ? 0u : c.bit, changes() & c.bit);
    psListenerChangeCalls().clear();

    ASSERT_NO_FATAL_FAILURE(install());
    if (takenAtTheMatch) {
        EXPECT_TRUE(psListenerChangeCalls().empty());
    } else {
        ASSERT_EQ(1u, psListenerChangeCalls().size());
        EXPECT_EQ(c.operation, psListenerChangeCalls()[0].operation);
        /* The listener takes the change the match made. */
        EXPECT_EQ(1, psListenerChangeCalls()[0].words[c.changeWord]);
    }
    /* Taken now either way: no longer among the changes, and a listener installed again hears nothing. */
    EXPECT_EQ(0u, changes() & c.bit);
    psListenerChangeCalls().clear();
    ASSERT_NO_FATAL_FAILURE(installEndpointListener());
    EXPECT_TRUE(psListenerChangeCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, PsServiceListenerChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kListenerChangeCases), ::testing::Bool(),
                                            ::testing::Values(kEndpointListener, kGroupListener)),
                         [](const ::testing::TestParamInfo<PsListenerChangeParam> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "TakenAtTheMatch" : "Pending") +
                                    (std::get<2>(info.param) == kEndpointListener ? "EndpointListener"
                                                                                  : "GroupListener");
                         });
