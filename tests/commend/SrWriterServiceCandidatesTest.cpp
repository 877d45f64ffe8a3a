#include <deque>
#include <functional>

#include "SrWriterServiceFixture.h"
#include "reda/FastBufferPool.h"

namespace {

class SrWriterCandidatesTest : public SrWriterLocatorFixture {
protected:
    /* A locator list of the reader's property; ports name the locators, 239.x.x.x ones are multicast. */
    const REDAInlineList *listOf(std::initializer_list<uint32_t> ports)
    {
        lists.emplace_back();
        REDAInlineList *list = &lists.back();
        REDAInlineList_init(list);
        for (uint32_t port : ports) {
            nodes.emplace_back();
            COMMENDSrWriterServiceLocatorNode &node = nodes.back();
            memset(&node, 0, sizeof(node));
            node.locator.kind = 1;
            node.locator.address[12] = port >= 9000 ? 239 : 10;
            node.locator.address[15] = 1;
            node.locator.port = port;
            REDAInlineList_addNodeToBackEA(list, &node.node);
        }
        return list;
    }
    struct Result {
        bool ok;
        std::vector<uint32_t> multicast, unicast;
    };
    Result candidates(const COMMENDSrWriterServiceRemoteReaderProperty &property)
    {
        QELNetioLocator multicast[4], unicast[16];
        COMMENDSrWriterServicePluginInfo multicastInfo[4], unicastInfo[16];
        memset(multicastInfo, 0, sizeof(multicastInfo));
        memset(unicastInfo, 0, sizeof(unicastInfo));
        int32_t multicastCount = -1, unicastCount = -1;
        Result r;
        r.ok = COMMENDSrWriterService_getCandidateRemoteReaderLocatorsFromProperty(
                   service, multicast, &multicastCount, unicast, &unicastCount, multicastInfo, unicastInfo, &ro, &rw,
                   &property, worker) != 0;
        for (int32_t i = 0; i < multicastCount; ++i) {
            r.multicast.push_back(multicast[i].port);
        }
        for (int32_t i = 0; i < unicastCount; ++i) {
            r.unicast.push_back(unicast[i].port);
        }
        /* Every candidate owns an array of the writer's pool; what the caller would give back. */
        for (COMMENDSrWriterServicePluginInfo *infos : {multicastInfo, unicastInfo}) {
            for (int32_t i = 0; i < (infos == multicastInfo ? 4 : 16); ++i) {
                if (infos[i].plugins != nullptr) {
                    EXPECT_TRUE(infos[i].ownsPlugins);
                    REDAFastBufferPool_returnBuffer(ro.base.transportPool, infos[i].plugins);
                    ++arraysTaken;
                }
            }
        }
        return r;
    }
    static COMMENDSrWriterServiceRemoteReaderProperty property()
    {
        COMMENDSrWriterServiceRemoteReaderProperty p;
        memset(&p, 0, sizeof(p));
        p.filterIndex = COMMEND_FILTER_INDEX_NONE;
        return p;
    }

    std::deque<REDAInlineList> lists;
    std::deque<COMMENDSrWriterServiceLocatorNode> nodes;
    int arraysTaken = 0;
};

TEST_F(SrWriterCandidatesTest, ListsAndOverridesGiveTheCandidatesInOrder)
{
    struct Case {
        const char *name;
        std::function<void(COMMENDSrWriterServiceRemoteReaderProperty &)> fill;
        std::vector<uint32_t> multicast, unicast;
    };
    const Case cases[] = {
        {"plain lists",
         [this](COMMENDSrWriterServiceRemoteReaderProperty &p) {
             p.unicastLocators = listOf({7001, 7002});
             p.multicastLocators = listOf({9001});
         },
         {9001},
         {7001, 7002}},
        {"a unicast entry of the multicast list is passed over",
         [this](COMMENDSrWriterServiceRemoteReaderProperty &p) {
             p.unicastLocators = listOf({7001});
             p.multicastLocators = listOf({7005, 9002});
         },
         {9002},
         {7001}},
        {"unicast overrides replace the unicast list only",
         [this](COMMENDSrWriterServiceRemoteReaderProperty &p) {
             p.unicastLocators = listOf({7001});
             p.multicastLocators = listOf({9001});
             p.locatorOverrides = listOf({7101, 7102});
         },
         {9001},
         {7101, 7102}},
        {"multicast overrides replace the multicast list, multicast first",
         [this](COMMENDSrWriterServiceRemoteReaderProperty &p) {
             p.unicastLocators = listOf({7001});
             p.multicastLocators = listOf({9001});
             p.locatorOverrides = listOf({7101, 9101});
         },
         {9101},
         {7101}},
        {"multicast-only overrides keep the unicast list",
         [this](COMMENDSrWriterServiceRemoteReaderProperty &p) {
             p.unicastLocators = listOf({7001});
             p.locatorOverrides = listOf({9101});
         },
         {9101},
         {7001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COMMENDSrWriterServiceRemoteReaderProperty p = property();
        c.fill(p);
        const Result r = candidates(p);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(c.multicast, r.multicast);
        EXPECT_EQ(c.unicast, r.unicast);
    }
}

TEST_F(SrWriterCandidatesTest, OverridesBeyondTheArraysAreLeftOutWithAWarning)
{
    std::initializer_list<uint32_t> many = {9101, 9102, 9103, 9104, 9105, 9106, 7101, 7102, 7103, 7104, 7105, 7106,
                                            7107, 7108, 7109, 7110, 7111, 7112, 7113, 7114, 7115, 7116, 7117, 7118};
    COMMENDSrWriterServiceRemoteReaderProperty p = property();
    p.locatorOverrides = listOf(many);
    SrWriterLogCapture log;
    const Result r = candidates(p);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ((std::vector<uint32_t>{9101, 9102, 9103, 9104}), r.multicast);
    ASSERT_EQ(16u, r.unicast.size());
    EXPECT_EQ(7116u, r.unicast.back());
    EXPECT_TRUE(log.contains("multicast override locators beyond 4 left out\n"));
    EXPECT_TRUE(log.contains("unicast override locators beyond 16 left out\n"));
    EXPECT_EQ(20, arraysTaken);
}

TEST_F(SrWriterCandidatesTest, NoUnicastCandidateIsReportedButNoFailure)
{
    COMMENDSrWriterServiceRemoteReaderProperty p = property();
    p.multicastLocators = listOf({9001});
    SrWriterLogCapture log;
    const Result r = candidates(p);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.unicast.empty());
    EXPECT_EQ((std::vector<uint32_t>{9001}), r.multicast);
    EXPECT_TRUE(log.contains("!create reachable destination\n"));
}

} // namespace
