#include "disc/simple/PresentationStandIns.h"
#include "disc/DISCLog.h"
#include "disc/simple/PluginManagerI.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

const int32_t kStandInStatus = 0x20d1001;

QELBool callGetRemoteParticipantProperty(PRESParticipant *participant, void *, const MIGRtpsGuid *guid,
                                         REDAWorker *worker)
{
    return DISCPlugin_isRemoteParticipantAssertedI(participant, guid, worker);
}

QELBool callAssertRemoteParticipant(PRESParticipant *participant, int32_t *status,
                                    DISCBuiltinTopicParticipantParameterData *property,
                                    DISCBuiltinMulticastLocators *previousMulticast,
                                    PRESLocatorQosPolicy *previousUnicast, const void *signatureData,
                                    const void *signatureRecord, const DISCBuiltinTopicParticipantData *sample,
                                    REDAWorker *worker)
{
    /* The caller's copy of the parameters is the one asserted. */
    const DISCBuiltinTopicParticipantData data = {sample->key, signatureData, signatureRecord, property};
    return DISCPlugin_assertRemoteParticipantI(participant, status, &data, previousMulticast, previousUnicast, worker);
}

QELBool callUnregisterRemoteParticipant(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                        REDAWorker *worker)
{
    return PRESParticipant_unregisterRemoteParticipant(participant, status, &guid->prefix, worker);
}

QELBool callRemoveRemoteParticipant(PRESParticipant *participant, int32_t *status, const MIGRtpsGuid *guid,
                                    REDAWorker *worker)
{
    return PRESParticipant_removeRemoteParticipant(participant, status, &guid->prefix, worker);
}

QELBool callVerifySignature(PRESParticipant *participant, const MIGRtpsGuidPrefix *prefix, const void *securityRecord,
                            int32_t kind, const void *, REDAWorker *worker)
{
    return DISCPlugin_verifyParticipantSampleSignatureI(participant, prefix,
                                                        (const PRESSampleSignature *)securityRecord, kind, worker);
}

QELBool standInResend(PRESLocalEndpoint *, int32_t *status, const QELNtpTime *, const QELNtpTime *, int32_t,
                      const DISCBuiltinMulticastLocators *, const PRESLocatorQosPolicy *, REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInTake(PRESLocalEndpoint *, int32_t *status, void ***, int32_t *count, PRESReaderQueueSampleInfo ***,
                    void **, REDAWorker *)
{
    *status = kStandInStatus;
    *count = 0;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

void standInFinish(PRESLocalEndpoint *, void **, int32_t, PRESReaderQueueSampleInfo **, void *, REDAWorker *) {}

QELBool standInGetReaderKey(PRESLocalEndpoint *, int32_t *status, void *, const PRESReaderQueueSampleInfoHandle *,
                            REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInRegisterInstance(PRESLocalEndpoint *, PRESReaderQueueSampleInfoHandle *, const void *, REDAWorker *)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInWriteInternal(PRESLocalEndpoint *, int32_t *status, const void *,
                             const PRESReaderQueueSampleInfoHandle *, REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

QELBool standInDisposeInternal(PRESLocalEndpoint *, int32_t *status, const PRESReaderQueueSampleInfoHandle *,
                               REDAWorker *)
{
    *status = kStandInStatus;
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_PRECONDITION);
    return QEL_FALSE;
}

} // namespace

DISCPresentationStandIns DISCPresentation_g_standIns = {callGetRemoteParticipantProperty,
                                                        callAssertRemoteParticipant,
                                                        callUnregisterRemoteParticipant,
                                                        callRemoveRemoteParticipant,
                                                        callVerifySignature,
                                                        standInResend,
                                                        standInTake,
                                                        standInFinish,
                                                        standInRegisterInstance,
                                                        standInWriteInternal,
                                                        standInDisposeInternal,
                                                        standInGetReaderKey};

QELBool DISCTakenSamples_take(DISCTakenSamples *self, PRESLocalEndpoint *reader, const char *method, REDAWorker *worker)
{
    self->samples = nullptr;
    self->count = 0;
    self->infos = nullptr;
    self->loan = nullptr;
    int32_t status = 0;
    if (!DISCPresentation_g_standIns.take(reader, &status, &self->samples, &self->count, &self->infos, &self->loan,
                                          worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_TAKE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void DISCTakenSamples_finish(DISCTakenSamples *self, PRESLocalEndpoint *reader, REDAWorker *worker)
{
    DISCPresentation_g_standIns.finish(reader, self->samples, self->count, self->infos, self->loan, worker);
}
