#include <string.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceRemoteEndpointFixture.h"

namespace {

/* The channels a remote writer announces: per channel its multicast port and filter expression. */
struct PsChannelAnnounced {
    uint32_t port;
    const char *expression;
};

/*
 * A multi-channel remote writer as discovery hands it over: its locator filters (the channels, with their
 * multicast locators and filter expressions, each expression counted with its terminating zero) and one session
 * per channel. The fixture's service takes at most two channels of 32-character expressions.
 */
class PsServiceRemoteAssertChannelsTest : public PsServiceRemoteEndpointFixture {
protected:
    PRESPsRemoteWriterProperty *announce(const std::vector<PsChannelAnnounced> &channels)
    {
        PRESPsRemoteWriterProperty *p = writerProperty();
        PRESLocatorFilterQosPolicy &filters = p->parameters.locator_filter;
        strcpy(filters.filterName, "DDSSQL");
        filters.count = (DDS_Long)channels.size();
        filters.maximum = filters.count;
        entries.assign(channels.size(), PRESLocatorFilterQosPolicyEntry{});
        for (size_t i = 0; i < channels.size(); ++i) {
            PRESLocatorFilterQosPolicyEntry &e = entries[i];
            e.locators.count = 1;
            e.locators.locator[0] = udp(channels[i].port);
            e.locators.locator[0].address[12] = 239;
            e.filterExpression.buffer = (char *)channels[i].expression;
            e.filterExpression.length = (DDS_Long)strlen(channels[i].expression) + 1;
            e.filterExpression.maximum = e.filterExpression.length;
            e.word = (DDS_Long)(0x40 + i);
        }
        filters.filters = entries.empty() ? nullptr : entries.data();
        sessions.assign(channels.size(), REDASequenceNumber{0, 0});
        p->channelSequenceNumbers = sessions.empty() ? nullptr : sessions.data();
        p->channelCount = (int32_t)channels.size();
        return p;
    }
    /* The channels the record holds, as the matching reads them; empty when it holds none. */
    std::vector<std::string> held(const MIGRtpsGuid &guid, PRESPsServiceRemoteWriterRW *rw)
    {
        std::vector<std::string> expressions;
        PRESPsServiceRemoteWriterRO ro;
        EXPECT_TRUE(readRecord(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, guid, &ro, rw));
        for (DDS_Long i = 0; i < rw->locatorFilters.count && rw->locatorFilters.filters != nullptr; ++i) {
            expressions.push_back(rw->locatorFilters.filters[i].filterExpression.buffer);
        }
        return expressions;
    }

    std::vector<PRESLocatorFilterQosPolicyEntry> entries;
    std::vector<REDASequenceNumber> sessions;
};

TEST_F(PsServiceRemoteAssertChannelsTest, AnnouncedChannelsAreHeldAndFollowEachReannouncement)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsServiceRemoteWriterRW rw;
    ASSERT_TRUE(assertEndpoint(guid, announce({{7410, "x > 1"}, {7411, "x <= 1"}})));
    ASSERT_EQ((std::vector<std::string>{"x > 1", "x <= 1"}), held(guid, &rw));
    EXPECT_STREQ("DDSSQL", rw.locatorFilters.filterName);
    EXPECT_EQ(2, rw.sequenceNumberCount);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PRESLocatorFilterQosPolicyEntry &e = rw.locatorFilters.filters[i];
        ASSERT_EQ(1, e.locators.count);
        EXPECT_EQ(7410u + (uint32_t)i, e.locators.locator[0].port);
        EXPECT_EQ(239, e.locators.locator[0].address[12]);
        /* Announced without encapsulations, a channel locator carries the writer's representation: XCDR. */
        ASSERT_EQ(1, e.locators.locator[0].encapsulationCount);
        EXPECT_EQ(1u, e.locators.locator[0].encapsulations[0]);
        EXPECT_EQ(0x40 + i, e.word);
    }

    const struct {
        const char *why;
        std::vector<PsChannelAnnounced> channels;
    } steps[] = {
        {"a channel less, the other's filter changed", {{7412, "y = 'a long expression of 31 chars'"}}},
        {"no channel any more", {}},
        {"channels again", {{7413, "z < 0"}, {7414, ""}}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.why);
        generator.posts.clear();
        ASSERT_TRUE(assertEndpoint(guid, announce(s.channels)));
        EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT));
        std::vector<std::string> expected;
        for (const PsChannelAnnounced &c : s.channels) {
            expected.push_back(c.expression);
        }
        EXPECT_EQ(expected, held(guid, &rw));
        EXPECT_EQ(s.channels.empty(), rw.locatorFilters.filters == nullptr);
        for (size_t i = 0; i < s.channels.size(); ++i) {
            EXPECT_EQ(s.channels[i].port, rw.locatorFilters.filters[i].locators.locator[0].port);
        }
    }
}

TEST_F(PsServiceRemoteAssertChannelsTest, MoreChannelsThanTheServiceTakesFailTheAssertion)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PsServiceLogCapture log;
    EXPECT_FALSE(assertEndpoint(guid, announce({{7410, "a = 1"}, {7411, "a = 2"}, {7412, "a = 3"}})));
    EXPECT_TRUE(log.contains("!copy sequence for pres psRemoteWriter")) << log.output();
    EXPECT_EQ(0, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
}

/*
 * The record of a refused announcement stays, never asserted nor linked: the next announcement that is taken
 * links it as a new endpoint (a modification would find no pair to revisit); only the ones after it modify it.
 */
TEST_F(PsServiceRemoteAssertChannelsTest, AWriterWhoseFirstAnnouncementFailedIsLinkedByTheNextOne)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    EXPECT_FALSE(assertEndpoint(guid, announce({{7410, "a = 1"}, {7411, "a = 2"}, {7412, "a = 3"}})));
    PRESPsServiceRemoteWriterRW rw;
    held(guid, &rw);
    EXPECT_EQ(0, rw.asserted);
    const struct {
        const char *why;
        int32_t links;
        int32_t modifications;
    } steps[] = {{"first announcement taken", 1, 0}, {"announced again", 0, 1}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.why);
        generator.posts.clear();
        ASSERT_TRUE(assertEndpoint(guid, announce({{7410, "a = 1"}})));
        EXPECT_EQ(s.links, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
        EXPECT_EQ(s.modifications, postsTo(PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT));
    }
    EXPECT_EQ(1, service->remoteWriterCount);
}

} // namespace
