/*
 * Topic and type names between two participants of ours: a writer of one and a reader of the other match exactly
 * when both names are equal, byte for byte, at the longest names a topic and a type may have, with modules in the
 * type name or without, and with characters other than letters. The participants announce no type descriptions,
 * so that the names alone decide. Every pair of the table is made at once, each on topics of its own; once every
 * pair that should match has matched and taken a sample, the others have had their announcements long enough.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"

namespace two_participants_names {

struct NamesCase {
    std::string writerTopic;
    std::string writerType;
    std::string readerTopic;
    std::string readerType;
    bool match;
};

/* The text made as long as length by repeating its last character. */
std::string NamesCase_padded(std::string text, size_t length)
{
    text.resize(length, text.back());
    return text;
}

TEST(TwoParticipantsNames, EndpointsMatchExactlyWhenTopicAndTypeNamesAreEqual)
{
    const std::string longTopic = NamesCase_padded("NamesLongTopic", 255);
    const std::string longType = NamesCase_padded("Names::LongType", 255);
    const std::vector<NamesCase> cases = {
        {longTopic, "DDS::KeyedOctets", longTopic, "DDS::KeyedOctets", true},
        {"NamesLongType", longType, "NamesLongType", longType, true},
        {"NamesLongTypeShorter", longType, "NamesLongTypeShorter", longType.substr(0, 254), false},
        {"NamesModules", "A::B::T", "NamesModules", "A::B::T", true},
        {"NamesOuterModule", "A::B::T", "NamesOuterModule", "B::T", false},
        {"NamesNoModule", "T", "NamesNoModule", "::T", false},
        {"NamesTypeCase", "A::T", "NamesTypeCase", "A::t", false},
        {"Names odd/topic:name.with-\xc3\xbc*?[x]", "Odd type/name \xc3\xbc", "Names odd/topic:name.with-\xc3\xbc*?[x]",
         "Odd type/name \xc3\xbc", true},
        {"NamesTopicCase", "DDS::KeyedOctets", "NamestopicCase", "DDS::KeyedOctets", false},
        /* A topic name is no pattern: the reader's takes no writer of a name it would cover. */
        {"NamesStarA", "DDS::KeyedOctets", "NamesStar*", "DDS::KeyedOctets", false},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsNames");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participants[2] = {};
    std::set<std::string> registered[2];
    for (DDS_DomainParticipant *&participant : participants) {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        qos.resource_limits.type_object_max_serialized_length = 0;
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    std::vector<MatchedCounts> matched(cases.size());
    std::vector<DDS_Topic *> topics[2];
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    for (size_t i = 0; i < cases.size(); ++i) {
        const NamesCase &c = cases[i];
        SCOPED_TRACE(c.writerTopic + " | " + c.writerType + " / " + c.readerTopic + " | " + c.readerType);
        const std::string *names[2][2] = {{&c.writerTopic, &c.writerType}, {&c.readerTopic, &c.readerType}};
        for (int p = 0; p < 2; ++p) {
            const std::string &type = *names[p][1];
            if (registered[p].insert(type).second) {
                ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[p], type.c_str()), DDS_RETCODE_OK);
            }
            DDS_Topic *topic = DDS_DomainParticipant_create_topic(participants[p], names[p][0]->c_str(), type.c_str(),
                                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topic, nullptr);
            topics[p].push_back(topic);
        }
        writers.push_back(KeyedOctets_makeReliableWriter(publisher, topics[0].back(), &matched[i]));
        readers.push_back(KeyedOctets_makeReader(subscriber, &topics[1].back()->description, &matched[i]));
        ASSERT_NE(writers.back(), nullptr);
        ASSERT_NE(readers.back(), nullptr);
    }
    const auto allMatched = [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].match && (matched[i].writer != 1 || matched[i].reader != 1)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(KeyedOctets_eventually(allMatched));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].match) {
            EXPECT_EQ(KeyedOctets_write(writers[i], "k", (uint32_t)i + 1), DDS_RETCODE_OK);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const NamesCase &c = cases[i];
        SCOPED_TRACE(c.writerTopic + " | " + c.writerType + " / " + c.readerTopic + " | " + c.readerType);
        if (c.match) {
            const std::vector<KeyedOctetsHeld> taken = KeyedOctets_takeUntil(readers[i], 1);
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].number, (uint32_t)i + 1);
        }
    }
    /* The pairs that do not match were announced with the others, which have matched and delivered since. */
    KeyedOctets_pause(1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const NamesCase &c = cases[i];
        SCOPED_TRACE(c.writerTopic + " | " + c.writerType + " / " + c.readerTopic + " | " + c.readerType);
        EXPECT_EQ(matched[i].writer, c.match ? 1 : 0);
        EXPECT_EQ(matched[i].reader, c.match ? 1 : 0);
    }
    LoopbackParticipant_deleteGroups(participants[0], publisher, nullptr);
    LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
    for (int p = 0; p < 2; ++p) {
        for (DDS_Topic *topic : topics[p]) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[p], topic), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[p]), DDS_RETCODE_OK);
    }
}

} // namespace two_participants_names
