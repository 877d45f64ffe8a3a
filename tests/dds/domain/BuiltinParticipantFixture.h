#ifndef QEL_TESTS_DDS_DOMAIN_BUILTINPARTICIPANTFIXTURE_H
#define QEL_TESTS_DDS_DOMAIN_BUILTINPARTICIPANTFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/participant/Participant.h"
#include "support/TestDomain.h"

/*
 * Participants of the process factory with their builtin types, on loopback
 * without discovery. The presentation services' builtin-channel dispatch can
 * be scripted: every dispatched sample is recorded and answered with the
 * scripted result and status.
 */
class BuiltinParticipantFixture : public ::testing::Test {
protected:
    struct Dispatched {
        std::string topicName;
        int32_t serviceId;
    };

    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : participants) {
            restoreDispatch(participant);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }

    /*
     * Properties name/value; autoenable is the participant's entity factory
     * setting. A participant made disabled is enabled by the test.
     */
    DDS_DomainParticipant *create(const std::vector<std::pair<const char *, const char *>> &properties = {},
                                  bool autoenable = true, bool disabled = false)
    {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = 1;
        qos.discovery_config.builtin_discovery_plugins = 0;
        qos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
        for (const auto &property : properties) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second, DDS_BOOLEAN_FALSE);
        }
        DDS_Boolean factoryAutoenable = DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant =
            disabled ? DDS_DomainParticipantFactory_create_participant_disabledI(
                           factory, &factoryAutoenable, TestDomain_for("BuiltinParticipantFixture"), &qos, nullptr, 0,
                           DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE)
                     : DDS_DomainParticipantFactory_create_participant(
                           factory, TestDomain_for("BuiltinParticipantFixture"), &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant != nullptr) {
            participants.push_back(participant);
        }
        return participant;
    }

    /* Every service of the participant answers builtin-channel samples through the script. */
    void scriptDispatch(DDS_DomainParticipant *participant)
    {
        current() = this;
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&presentation->serviceList); node != nullptr;
             node = node->next) {
            PRESService *service = ((PRESParticipantServiceNode *)node)->service;
            originals.push_back({service, service->dispatchBuiltinChannelSample});
            service->dispatchBuiltinChannelSample = scriptedDispatch;
        }
    }
    void restoreDispatch(DDS_DomainParticipant *)
    {
        for (const auto &original : originals) {
            original.first->dispatchBuiltinChannelSample = original.second;
        }
        originals.clear();
    }

    static BuiltinParticipantFixture *&current()
    {
        static BuiltinParticipantFixture *fixture = nullptr;
        return fixture;
    }
    static QELBool scriptedDispatch(PRESService *, int32_t *status, const char *topicName, int32_t serviceId, int32_t,
                                    const void *, const void *, REDAWorker *)
    {
        BuiltinParticipantFixture *self = current();
        const size_t index = self->dispatched.size();
        self->dispatched.push_back({topicName, serviceId});
        const auto &answer = index < self->answers.size() ? self->answers[index] : self->defaultAnswer;
        *status = answer.second;
        return answer.first ? QEL_TRUE : QEL_FALSE;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_ParticipantChannelOperations saved;
    std::vector<DDS_DomainParticipant *> participants;
    std::vector<std::pair<PRESService *, decltype(PRESService::dispatchBuiltinChannelSample)>> originals;
    std::vector<Dispatched> dispatched;
    /* {result, status} of each dispatch in order; the default after the last. */
    std::vector<std::pair<bool, int32_t>> answers;
    std::pair<bool, int32_t> defaultAnswer = {true, 0};
};

#endif
