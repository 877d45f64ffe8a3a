#include <gtest/gtest.h>

#include <string>

#include "TestChannelForwarder.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"

namespace {

using ForwarderLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

TEST(BuiltinChannelForwarderValidTest, EveryMissingOperationIsNamedInOrderAndTheForwarderRefused)
{
    struct Case {
        const char *name;
        void (*strip)(PRESPsServiceBuiltinChannelForwarder *);
        const char *lines;
    } cases[] = {
        {"complete", [](PRESPsServiceBuiltinChannelForwarder *) {}, ""},
        {"two missing",
         [](PRESPsServiceBuiltinChannelForwarder *f) {
             f->deleteSample = nullptr;
             f->returnSampleLoan = nullptr;
         },
         "PRESPsServiceBuiltinChannelForwarder_isValid:!get deleteSample function\n"
         "PRESPsServiceBuiltinChannelForwarder_isValid:!get returnSampleLoan function\n"},
        {"the presentation operations come before the sample ones",
         [](PRESPsServiceBuiltinChannelForwarder *f) {
             f->transformSampleFromPres = nullptr;
             f->returnPresSampleLoan = nullptr;
         },
         "PRESPsServiceBuiltinChannelForwarder_isValid:!get returnPresSampleLoan function\n"
         "PRESPsServiceBuiltinChannelForwarder_isValid:!get transformSampleFromPres function\n"},
    };
    for (const Case &c : cases) {
        TestChannelForwarder forwarder;
        c.strip(&forwarder.parent);
        ForwarderLogCapture log;
        EXPECT_EQ(std::string(c.lines).empty() ? QEL_TRUE : QEL_FALSE,
                  PRESPsServiceBuiltinChannelForwarder_isValid(&forwarder.parent))
            << c.name;
        EXPECT_EQ(c.lines, log.output()) << c.name;
    }
}

} // namespace
