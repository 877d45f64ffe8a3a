#include "QosProfileHarness.h"

#include <string>
#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/XMLQosI.h"

namespace {

using FrozenPropertyBlocks = QosProfileHarness;

std::string frozenPair(const char *name, const char *value, bool propagate = false)
{
    return std::string("<element><name>") + name + "</name><value>" + value + "</value>" +
           (propagate ? "<propagate>true</propagate>" : "") + "</element>";
}

std::string participant(const char *profile, const char *base, const std::string &pairs)
{
    return std::string("<qos_profile name=\"") + profile + "\"" +
           (base != nullptr ? std::string(" base_name=\"") + base + "\"" : std::string()) +
           "><participant_qos><property><value>" + pairs + "</value></property></participant_qos></qos_profile>\n";
}

/* The pairs a list holds that a document set (the participant's process facts have dotted names, ours not). */
std::string ownPairs(const DDS_PropertySeq &list)
{
    std::string text;
    for (DDS_UnsignedLong i = 0; i < list.length; ++i) {
        const DDS_Property_t &property = list.contiguous_buffer[i];
        if (strchr(property.name, '.') == nullptr) {
            text += std::string(property.name) + "=" + property.value + (property.propagate ? "!" : "") + " ";
        }
    }
    return text;
}

/* Where a list keeps the characters of the pair with the name. */
const char *nameStorage(const DDS_PropertySeq &list, const char *name)
{
    for (DDS_UnsignedLong i = 0; i < list.length; ++i) {
        if (strcmp(list.contiguous_buffer[i].name, name) == 0) {
            return list.contiguous_buffer[i].name;
        }
    }
    return nullptr;
}

class Chain : public FrozenPropertyBlocks {
protected:
    DDS_XMLQos *of(const char *profileName) { return participantOf(profile(profileName)); }
};

/*
 * Heirs whose list begins with their base's read the base's characters; an
 * heir that changes an inherited value, or drops the inherited list, keeps
 * its own. Every list reads as the document says, in views and in records
 * made again.
 */
TEST_F(Chain, HeirsShareTheListTheyBeginWithAndKeepWhatTheyChange)
{
    ASSERT_TRUE(parseLibrary(participant("A", nullptr, frozenPair("a", "1") + frozenPair("b", "2", true)) +
                             participant("B", "A", frozenPair("c", "3")) + participant("C", "B", "") +
                             participant("D", "C", frozenPair("b", "changed")) +
                             participant("E", "D", frozenPair("e", "5")) +
                             "<qos_profile name=\"F\" base_name=\"E\"><participant_qos><property inherit=\"false\">"
                             "<value>" +
                             frozenPair("f", "6") + "</value></property></participant_qos></qos_profile>\n"))
        << log_.text();
    struct Case {
        const char *profile;
        const char *pairs;
        const char *sharesWith; /* the profile whose characters the "a" pair reads, or NULL for its own */
    };
    const Case cases[] = {
        {"L::A", "a=1 b=2! ", nullptr},
        {"L::B", "a=1 b=2! c=3 ", "L::A"},
        {"L::C", "a=1 b=2! c=3 ", "L::A"},
        {"L::D", "a=1 b=changed c=3 ", nullptr},
        {"L::E", "a=1 b=changed c=3 e=5 ", "L::D"},
        {"L::F", "f=6 ", nullptr},
    };
    for (const Case &c : cases) {
        DDS_XMLQos *element = of(c.profile);
        ASSERT_NE(nullptr, element) << c.profile;
        ASSERT_NE(nullptr, element->frozen) << c.profile;
        EXPECT_EQ(c.pairs, ownPairs(viewList(element))) << c.profile;
        if (c.sharesWith != nullptr) {
            const char *base = nameStorage(viewList(of(c.sharesWith)), "a");
            EXPECT_EQ(base, nameStorage(viewList(element), "a")) << c.profile;
        }
    }
    /* An heir whose list is exactly its base's reads the same characters to its end. */
    const char *added = nameStorage(viewList(of("L::B")), "c");
    EXPECT_EQ(added, nameStorage(viewList(of("L::C")), "c"));
    EXPECT_NE(nameStorage(viewList(of("L::C")), "a"), nameStorage(viewList(of("L::D")), "a"));
    for (const Case &c : cases) {
        DDS_PropertySeq *own = &DDS_XMLQos_value(of(c.profile))->participant.property.value;
        EXPECT_EQ(c.pairs, ownPairs(*own)) << c.profile;
    }
}

/*
 * A base given its record back, changed and frozen again, or released
 * before its heirs, leaves them reading what they shared: the counts keep
 * the storage, and the sanitizer build sees any of it freed early or twice.
 */
TEST_F(Chain, BasesChangedOrReleasedFirstLeaveTheirHeirsIntact)
{
    ASSERT_TRUE(parseLibrary(participant("A", nullptr, frozenPair("a", "1") + frozenPair("b", "2")) +
                             participant("B", "A", frozenPair("c", "3")) + participant("C", "B", frozenPair("d", "4"))))
        << log_.text();
    DDS_XMLQos *a = of("L::A");
    DDS_XMLQos *b = of("L::B");
    DDS_XMLQos *c = of("L::C");
    ASSERT_EQ(nameStorage(viewList(a), "a"), nameStorage(viewList(c), "a"));

    DDS_PropertyQosPolicy *reopened = &DDS_XMLQos_value(a)->participant.property;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_assert_property(reopened, "a", "again", DDS_BOOLEAN_FALSE));
    DDS_XMLQos_freeze(a);
    ASSERT_NE(nullptr, a->frozen);
    EXPECT_EQ("a=again b=2 ", ownPairs(viewList(a)));
    EXPECT_EQ("a=1 b=2 c=3 ", ownPairs(viewList(b)));
    EXPECT_EQ("a=1 b=2 c=3 d=4 ", ownPairs(viewList(c)));

    DDS_XMLQos_finalizeValue(b);
    DDS_XMLQos_finalizeValue(a);
    EXPECT_EQ("a=1 b=2 c=3 d=4 ", ownPairs(viewList(c)));
    EXPECT_EQ("a=1 b=2 c=3 d=4 ", ownPairs(DDS_XMLQos_value(c)->participant.property.value));
}

/*
 * A record made again holds a list of its own with the fields the list had
 * before freezing, its maximum among them; it can grow, shrink and be frozen
 * again, sharing again with its base.
 */
TEST_F(Chain, ARecordMadeAgainOwnsItsListAsBeforeFreezing)
{
    ASSERT_TRUE(
        parseLibrary(participant("A", nullptr, frozenPair("a", "1")) + participant("B", "A", frozenPair("b", "2"))))
        << log_.text();
    DDS_XMLQos *b = of("L::B");
    const DDS_PropertySeq &view = viewList(b);
    DDS_UnsignedLong maximum = view.maximum;
    DDS_UnsignedLong length = view.length;
    ASSERT_GT(maximum, length);
    std::string pairs = ownPairs(view);

    DDS_PropertySeq *own = &DDS_XMLQos_value(b)->participant.property.value;
    EXPECT_EQ(maximum, own->maximum);
    EXPECT_EQ(length, own->length);
    EXPECT_TRUE(own->owned);
    EXPECT_EQ(pairs, ownPairs(*own));
    EXPECT_NE(nameStorage(viewList(of("L::A")), "a"), nameStorage(*own, "a"));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_remove_property(&DDS_XMLQos_value(b)->participant.property, "b"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&DDS_XMLQos_value(b)->participant.property, "z",
                                                                       "26", DDS_BOOLEAN_TRUE));
    DDS_XMLQos_freeze(b);
    ASSERT_NE(nullptr, b->frozen);
    EXPECT_EQ("a=1 z=26! ", ownPairs(viewList(b)));
    EXPECT_EQ(nameStorage(viewList(of("L::A")), "a"), nameStorage(viewList(b), "a"));
}

/*
 * Writers picked by topic filters and heirs of several bases read exactly
 * the lists resolution gives them, whichever element their list shares.
 */
TEST_F(FrozenPropertyBlocks, FilteredAndSeveralBaseHeirsReadTheirOwnLists)
{
    ASSERT_TRUE(
        parseLibrary("<qos_profile name=\"A\">"
                     "<datawriter_qos topic_filter=\"T*\"><property><value>" +
                     frozenPair("t", "1") +
                     "</value></property></datawriter_qos>"
                     "<datawriter_qos><property><value>" +
                     frozenPair("u", "2") +
                     "</value></property></datawriter_qos></qos_profile>\n"
                     "<qos_profile name=\"B\" base_name=\"A\">"
                     "<datawriter_qos topic_filter=\"T*\"><property><value>" +
                     frozenPair("v", "3") +
                     "</value></property></datawriter_qos>"
                     "<datawriter_qos><property><value>" +
                     frozenPair("w", "4") +
                     "</value></property></datawriter_qos></qos_profile>\n"
                     "<datawriter_qos name=\"X\"><property><value>" +
                     frozenPair("x", "5") +
                     "</value></property></datawriter_qos>\n"
                     "<datawriter_qos name=\"H\"><base_name><element>X</element><element>A</element></base_name>"
                     "<property><value>" +
                     frozenPair("h", "6") + "</value></property></datawriter_qos>\n"))
        << log_.text();
    DDS_XMLQosProfile *b = profile("L::B");
    std::vector<std::string> lists;
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&b->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        lists.push_back(ownPairs(viewList(DDS_XMLQos_narrow(child))));
    }
    ASSERT_EQ(2u, lists.size());
    EXPECT_EQ("t=1 v=3 ", lists[0]);
    EXPECT_EQ("u=2 w=4 ", lists[1]);
    const DDS_DataWriterQos *filtered = writerQos("L::B", "Topic");
    ASSERT_NE(nullptr, filtered);
    EXPECT_EQ("t=1 v=3 ", ownPairs(filtered->property.value));
    EXPECT_EQ("h=6 x=5 u=2 ", ownPairs(viewList(element("L::H"))));
    EXPECT_EQ("h=6 x=5 u=2 ", ownPairs(DDS_XMLQos_value(element("L::H"))->datawriter.property.value));
}

} /* namespace */
