#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "LoopbackConfiguratorFixture.h"
#include "commend/BeWriterServiceI.h"

namespace {

/*
 * The destinations a best-effort writer makes for a reader on this host that
 * offers shared memory and a UDPv4 locator of this host besides.
 */
class BeWriterCandidateLocatorsTest : public LoopbackConfiguratorFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openLoopbackConfigurator("bewCandidates"));
        memset(&service, 0, sizeof(service));
        service.facade = &facade;
        memset(&writer, 0, sizeof(writer));
        memset(locators, 0, sizeof(locators));
        locators[0].kind = QEL_NETIO_LOCATOR_KIND_SHMEM;
        locators[0].port = 7410;
        locators[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        locators[1].address[12] = 127;
        locators[1].address[15] = 1;
        locators[1].port = 7411;
        locators[2] = locators[1];
        locators[2].address[12] = 10; /* another host */
        locators[2].address[15] = 99;
        memset(&property, 0, sizeof(property));
        property.unicastLocators = locators;
        property.unicastLocatorCount = 3;
    }
    std::vector<uint32_t> candidatePorts()
    {
        COMMENDBeWriterCandidateLocators out;
        EXPECT_TRUE(COMMENDBeWriterService_getCandidateRemoteReaderLocatorsFromProperty(&out, &service, &writer,
                                                                                        &property, worker));
        std::vector<uint32_t> ports;
        for (int32_t i = 0; i < out.unicastCount; ++i) {
            ports.push_back(out.unicast[i].port + (out.unicast[i].address[12] == 10 ? 100u : 0u));
        }
        return ports;
    }

    COMMENDBeWriterService service;
    COMMENDBeWriterRO writer;
    QELNetioLocator locators[3];
    COMMENDBeWriterServiceRemoteReaderProperty property;
};

/* Ports as candidatePorts() gives them: the other host's UDP locator is told apart by 100. */
const std::vector<uint32_t> kAll = {7410, 7411, 7511};
const std::vector<uint32_t> kPruned = {7410, 7511};

TEST_F(BeWriterCandidateLocatorsTest, PruningLeavesOutOnlyThisHostsUdpLocatorsOfAReaderWithSharedMemory)
{
    struct Case {
        const char *name;
        uint32_t pruning[2];
        QELBool noSameHostPruning;
        int32_t firstLocator;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"no pruning asked", {0, 0}, QEL_FALSE, 0, kAll},
        {"UDPv4 pruning", {1, 0}, QEL_FALSE, 0, kPruned},
        {"UDPv6 pruning", {0, 1}, QEL_FALSE, 0, kPruned},
        {"the reader refuses pruning", {1, 1}, QEL_TRUE, 0, kAll},
        /* Without shared memory the local UDP locator is the reader's way in. */
        {"no shared memory offered", {1, 1}, QEL_FALSE, 1, {7411, 7511}},
    };
    for (const Case &c : cases) {
        writer.sameHostPruning[0] = c.pruning[0];
        writer.sameHostPruning[1] = c.pruning[1];
        property.noSameHostPruning = c.noSameHostPruning;
        property.unicastLocators = &locators[c.firstLocator];
        property.unicastLocatorCount = 3 - c.firstLocator;
        EXPECT_EQ(c.expected, candidatePorts()) << c.name;
    }
}

} // namespace
