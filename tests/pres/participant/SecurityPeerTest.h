#ifndef QEL_TESTS_PRES_PARTICIPANT_SECURITYPEERTEST_H
#define QEL_TESTS_PRES_PARTICIPANT_SECURITYPEERTEST_H

#include <gtest/gtest.h>

#include <memory>

#include "SecurityPeer.h"

/* A test over one participant with security (prefix 11.22.33) that discovers peers as discovery does. */
class SecurityPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.set(1000);
        factory = REDAWorkerFactory_new(64);
        worker = REDAWorkerFactory_createWorker(factory, "securityPeerTest");
        local.reset(new SecurityPeer(factory, worker, &clock, {0x11, 0x22, 0x33}));
    }
    void TearDown() override
    {
        local.reset();
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    /* Asserts the peer (with an identity token) after scripting the suite's first validation. */
    QELBool discover(const MIGRtpsGuidPrefix &peer, int32_t result, const PRESSampleSignature *signature = nullptr,
                     const MIGRtpsKeyHash *keyHash = nullptr)
    {
        local->suite.preAuthenticationResult = result;
        PRESRemoteParticipantProperty announced;
        initializeAnnouncement(&announced, true);
        PRESRemoteParticipantProperty out;
        const MIGRtpsGuid guid = {peer, 0x1C1u};
        int32_t status = 0;
        return PRESParticipant_assertRemoteParticipant(local->participant, &status, &out, nullptr, nullptr, keyHash,
                                                       signature, &announced, &guid, &announced, worker);
    }

    ManualClock clock{1000};
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    std::unique_ptr<SecurityPeer> local;
};

#endif
