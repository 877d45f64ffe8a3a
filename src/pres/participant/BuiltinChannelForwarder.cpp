#include "pres/participant/BuiltinChannelForwarder.h"
#include "log/Log.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

QELBool PRESPsServiceBuiltinChannelForwarder_isValid(const PRESPsServiceBuiltinChannelForwarder *self)
{
    const struct {
        bool present;
        const char *name;
    } operations[] = {{self->createSample != nullptr, "createSample function"},
                      {self->deleteSample != nullptr, "deleteSample function"},
                      {self->transformSampleToPres != nullptr, "transformSampleToPres function"},
                      {self->returnPresSampleLoan != nullptr, "returnPresSampleLoan function"},
                      {self->transformSampleFromPres != nullptr, "transformSampleFromPres function"},
                      {self->returnSampleLoan != nullptr, "returnSampleLoan function"}};
    /* Every missing operation is named, so that one look at the log shows all a forwarder lacks. */
    QELBool valid = QEL_TRUE;
    for (const auto &operation : operations) {
        if (!operation.present) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, operation.name);
            valid = QEL_FALSE;
        }
    }
    return valid;
}
