#include <gtest/gtest.h>
#include <string.h>

#include "LoopbackConfiguratorFixture.h"
#include "commend/SrReaderService.h"

namespace {

/* The answers' locators of a writer that offers shared memory and a UDPv4 locator of this host. */
class SrReaderCandidateLocatorsTest : public LoopbackConfiguratorFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openLoopbackConfigurator("srrCandidates"));
        memset(&service, 0, sizeof(service));
        service.facade = &facade;
        memset(&reader, 0, sizeof(reader));
        reader.base.shmemPreferredUdpv4 = QEL_TRUE;
        memset(&property, 0, sizeof(property));
        property.unicastLocatorCount = 2;
        property.unicastLocators[0].kind = QEL_NETIO_LOCATOR_KIND_SHMEM;
        property.unicastLocators[0].port = 7410;
        property.unicastLocators[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        property.unicastLocators[1].address[12] = 127;
        property.unicastLocators[1].address[15] = 1;
        property.unicastLocators[1].port = 7411;
    }
    std::vector<int32_t> candidateKinds(const char *aliases)
    {
        memset(&reader.transportAliasList, 0, sizeof(reader.transportAliasList));
        strncpy(reader.transportAliasList.text, aliases, QEL_NETIO_ALIAS_LIST_LENGTH_MAX);
        QELNetioLocator out[COMMEND_READER_UNICAST_LOCATORS_MAX];
        int32_t count = -1;
        EXPECT_TRUE(COMMENDSrReaderService_getCandidateLocators(&service, &count, out, &reader, &property, worker));
        std::vector<int32_t> kinds;
        for (int32_t i = 0; i < count; ++i) {
            kinds.push_back(out[i].kind);
        }
        return kinds;
    }

    COMMENDSrReaderService service;
    COMMENDSrReaderRO reader;
    COMMENDSrReaderServiceRemoteWriterProperty property;
};

TEST_F(SrReaderCandidateLocatorsTest, SharedMemoryReplacesLocalUdpOnlyWhenTheAliasesAllowIt)
{
    const std::vector<int32_t> shmemOnly = {QEL_NETIO_LOCATOR_KIND_SHMEM};
    const std::vector<int32_t> both = {QEL_NETIO_LOCATOR_KIND_SHMEM, QEL_NETIO_LOCATOR_KIND_UDPv4};
    struct Case {
        const char *aliases;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"", shmemOnly}, {"udpv4,shmem", shmemOnly}, {"shmem", shmemOnly},
        {"udpv4", both}, {"shmem2,udpv4", both}, /* elements match exactly */
        {"SHMEM", both},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, candidateKinds(c.aliases)) << "aliases \"" << c.aliases << "\"";
    }
}

TEST_F(SrReaderCandidateLocatorsTest, EverythingIsKeptWithoutThePreferenceOrWhenSharedMemoryCannotBeUsed)
{
    const std::vector<int32_t> both = {QEL_NETIO_LOCATOR_KIND_SHMEM, QEL_NETIO_LOCATOR_KIND_UDPv4};
    property.shmemIncompatible = QEL_TRUE;
    EXPECT_EQ(both, candidateKinds(""));
    property.shmemIncompatible = QEL_FALSE;
    reader.base.shmemPreferredUdpv4 = QEL_FALSE;
    EXPECT_EQ(both, candidateKinds(""));
    reader.base.shmemPreferredUdpv4 = QEL_TRUE;
    property.unicastLocators[1].address[12] = 10; /* not this host */
    property.unicastLocators[1].address[15] = 99;
    EXPECT_EQ(both, candidateKinds(""));
}

} // namespace
