#include "QosProfileHarness.h"

#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/XMLQosI.h"

namespace frozen_default_lists_test {

using FrozenDefaultLists = QosProfileHarness;

std::vector<std::string> peersOf(const DDS_StringSeq &list)
{
    std::vector<std::string> peers;
    for (DDS_UnsignedLong i = 0; i < list.length; ++i) {
        peers.push_back(list.contiguous_buffer[i] != nullptr ? list.contiguous_buffer[i] : "(null)");
    }
    return peers;
}

const DDS_DomainParticipantQos &defaults()
{
    return *(const DDS_DomainParticipantQos *)DDS_XMLQos_libraryDefaultQos(DDS_XML_PARTICIPANT_QOS);
}

const DDS_StringSeq &viewPeers(DDS_XMLQos *element)
{
    return ((const DDS_DomainParticipantQos *)(const void *)DDS_XMLQos_sourceBytes(element))->discovery.initial_peers;
}

/*
 * Heirs of elements holding the default peers start with a list let go by
 * an element that froze before them; whatever one of them writes there
 * reaches neither its base, nor another heir, nor the defaults. The
 * sanitizer build sees a list handed to two records released twice.
 */
TEST_F(FrozenDefaultLists, AListHandedOnIsTheHeirsOwn)
{
    const std::vector<std::string> peers = peersOf(defaults().discovery.initial_peers);
    ASSERT_FALSE(peers.empty());
    const std::string keep = "<discovery><accept_unknown_peers>false</accept_unknown_peers></discovery>";
    auto replacing = [](const char *peer) {
        return std::string("<discovery><initial_peers><element>") + peer + "</element></initial_peers></discovery>";
    };
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"A\">" + keep + "</participant_qos>\n" +
        "<participant_qos name=\"B\" base_name=\"A\">" + replacing("shmem://") + "</participant_qos>\n" +
        "<participant_qos name=\"C\" base_name=\"A\">" + replacing("udpv4://10.0.0.2") + "</participant_qos>\n" +
        "<participant_qos name=\"D\" base_name=\"A\"/>\n" + "<participant_qos name=\"E\" base_name=\"D\">" +
        replacing("udpv4://10.0.0.5") + "</participant_qos>\n" + "<participant_qos name=\"F\" base_name=\"E\"/>\n" +
        "<participant_qos name=\"G\" base_name=\"D\">" + keep + "</participant_qos>\n"))
        << log_.text();
    struct Case {
        const char *element;
        std::vector<std::string> peers;
    };
    const Case cases[] = {
        {"L::A", peers}, {"L::B", {"shmem://"}},         {"L::C", {"udpv4://10.0.0.2"}},
        {"L::D", peers}, {"L::E", {"udpv4://10.0.0.5"}}, {"L::F", {"udpv4://10.0.0.5"}},
        {"L::G", peers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        DDS_XMLQos *participant = element(c.element);
        ASSERT_NE(nullptr, participant);
        EXPECT_EQ(c.peers, peersOf(viewPeers(participant)));
    }
    /* Records made again own their lists and change them in place: no other element sees it. */
    for (const char *name : {"L::D", "L::G"}) {
        DDS_StringSeq *own = &DDS_XMLQos_value(element(name))->participant.discovery.initial_peers;
        ASSERT_GT(own->length, 0u);
        ASSERT_EQ(own->contiguous_buffer[0], DDS_String_replace(&own->contiguous_buffer[0], "changed://"));
    }
    EXPECT_EQ(peers, peersOf(viewPeers(element("L::A"))));
    EXPECT_EQ(std::vector<std::string>{"udpv4://10.0.0.5"}, peersOf(viewPeers(element("L::F"))));
    EXPECT_EQ(peers, peersOf(defaults().discovery.initial_peers));
}

/* A list let go is handed to one record only; the next record given one gets a copy of its own. */
TEST(FrozenDefaultListsKept, AKeptListIsHandedOnce)
{
    const int32_t kind = DDS_XML_PARTICIPANT_QOS;
    const uint32_t peers = 1u; /* the participant's second list: its initial peers */
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    ASSERT_GT(count, peers);
    ASSERT_NE(0u, DDS_XMLQosDefaultList_readingDefaults(kind, DDS_XMLQos_libraryDefaultQos(kind)) & (1u << peers));

    DDS_XMLQosValue *first = DDS_XMLQos_allocateValue(kind);
    DDS_XMLQosValue *second = DDS_XMLQos_allocateValue(kind);
    DDS_XMLQosValue *third = DDS_XMLQos_allocateValue(kind);
    for (DDS_XMLQosValue *record : {first, second, third}) {
        ASSERT_NE(nullptr, record);
        ASSERT_TRUE(DDS_XMLQos_initializeRecord(kind, record));
    }
    ASSERT_TRUE(DDS_XMLQosDefaultList_give(kind, first, 1u << peers));
    const DDS_StringSeq *given = &first->participant.discovery.initial_peers;
    const char *const *storage = given->contiguous_buffer;
    EXPECT_NE(defaults().discovery.initial_peers.contiguous_buffer, storage);
    EXPECT_TRUE(lists[peers].sameAsDefaults(given, &defaults().discovery.initial_peers));

    /* first lets its list go, as a freeze does; second takes it, third gets another. */
    DDS_StringSeq released = first->participant.discovery.initial_peers;
    first->participant.discovery.initial_peers =
        ((const DDS_DomainParticipantQos *)DDS_XMLQos_initializedRecord(kind))->discovery.initial_peers;
    DDS_XMLQosDefaultList_letGo(kind, peers, &released);
    ASSERT_TRUE(DDS_XMLQosDefaultList_give(kind, second, 1u << peers));
    ASSERT_TRUE(DDS_XMLQosDefaultList_give(kind, third, 1u << peers));
    EXPECT_EQ(storage, second->participant.discovery.initial_peers.contiguous_buffer);
    EXPECT_NE(storage, third->participant.discovery.initial_peers.contiguous_buffer);
    EXPECT_EQ(peersOf(defaults().discovery.initial_peers), peersOf(third->participant.discovery.initial_peers));

    for (DDS_XMLQosValue *record : {first, second, third}) {
        DDS_XMLQos_kindOps(kind)->finalize(record);
        DDS_XMLQos_freeValue(record);
    }
}

} // namespace frozen_default_lists_test
