#ifndef QEL_TESTS_DDS_DOMAIN_MISUSEFIXTURE_H
#define QEL_TESTS_DDS_DOMAIN_MISUSEFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"

/*
 * Two participants of the process factory on loopback (no discovery), A and B, each with a keyed topic "Keyed" and
 * an unkeyed one "Plain" of the pair plug-ins, a publisher and a subscriber: what the application-misuse tests pass
 * to each other's operations. What a test adds it deletes itself; the fixture deletes the rest.
 */
class MisuseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        keyedPlugin = PairTypePlugin::make(true);
        unkeyedPlugin = PairTypePlugin::make(false);
        const DDS_Long domain = TestDomain_for("Misuse");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i) {
            participants[i] = LoopbackParticipant_create(factory, domain, {});
            ASSERT_NE(participants[i], nullptr);
            ASSERT_EQ(DDS_DomainParticipant_register_type(participants[i], "KeyedPair", &keyedPlugin, nullptr),
                      DDS_RETCODE_OK);
            ASSERT_EQ(DDS_DomainParticipant_register_type(participants[i], "Pair", &unkeyedPlugin, nullptr),
                      DDS_RETCODE_OK);
            keyed[i] = DDS_DomainParticipant_create_topic(participants[i], "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, 0);
            ASSERT_NE(keyed[i], nullptr);
            plain[i] = DDS_DomainParticipant_create_topic(participants[i], "Plain", "Pair", &DDS_TOPIC_QOS_DEFAULT,
                                                          nullptr, 0);
            ASSERT_NE(plain[i], nullptr);
            publishers[i] =
                DDS_DomainParticipant_create_publisher(participants[i], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(publishers[i], nullptr);
            subscribers[i] =
                DDS_DomainParticipant_create_subscriber(participants[i], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(subscribers[i], nullptr);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (participants[i] == nullptr) {
                continue;
            }
            if (publishers[i] != nullptr) {
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(publishers[i]), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[i], publishers[i]), DDS_RETCODE_OK);
            }
            if (subscribers[i] != nullptr) {
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscribers[i]), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[i], subscribers[i]), DDS_RETCODE_OK);
            }
            for (DDS_Topic *topic : {keyed[i], plain[i]}) {
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topic), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }

    DDS_DataWriter *writerOf(int i, DDS_Topic *topic = nullptr)
    {
        return DDS_Publisher_create_datawriter(publishers[i], topic != nullptr ? topic : keyed[i],
                                               &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    }
    DDS_DataReader *readerOf(int i, DDS_TopicDescription *description = nullptr)
    {
        return DDS_Subscriber_create_datareader(subscribers[i],
                                                description != nullptr ? description : &keyed[i]->description,
                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    }
    static DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t key, int32_t value)
    {
        PairSample sample = {key, value};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
        return result;
    }
    /* The participant still makes and deletes a publisher, a subscriber and a topic: nothing refused broke it. */
    void expectParticipantWorks(int i, const std::string &after)
    {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants[i], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(publisher, nullptr) << after;
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participants[i], publisher), DDS_RETCODE_OK) << after;
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants[i], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(subscriber, nullptr) << after;
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participants[i], subscriber), DDS_RETCODE_OK) << after;
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participants[i], "Probe", "KeyedPair",
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(topic, nullptr) << after;
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topic), DDS_RETCODE_OK) << after;
    }

    /* A refused call: its code, and what it must return. */
    struct CodeCase {
        const char *what;
        std::function<DDS_ReturnCode_t()> call;
        DDS_ReturnCode_t expected;
    };
    /* A refused creation or lookup: it must give null. */
    struct NullCase {
        const char *what;
        std::function<const void *()> call;
    };
    void expectCodes(const std::vector<CodeCase> &cases)
    {
        for (const CodeCase &c : cases) {
            EXPECT_EQ(c.call(), c.expected) << c.what;
        }
    }
    void expectNulls(const std::vector<NullCase> &cases)
    {
        for (const NullCase &c : cases) {
            EXPECT_EQ(c.call(), nullptr) << c.what;
        }
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *keyed[2] = {};
    DDS_Topic *plain[2] = {};
    DDS_Publisher *publishers[2] = {};
    DDS_Subscriber *subscribers[2] = {};
    DDS_ParticipantChannelOperations saved;
    PRESTypePlugin keyedPlugin;
    PRESTypePlugin unkeyedPlugin;
};

#endif
