#include "disc/simple/PresentationStandIns.h"
#include "disc/DISCLog.h"
#include "disc/simple/PluginManagerI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterResend.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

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

/* The history's instance handle travels through discovery in the sample-information handle's three fields. */
PRESReaderQueueSampleInfoHandle toInfoHandle(const HUVA_WriterHistory_InstanceHandle &from)
{
    PRESReaderQueueSampleInfoHandle to;
    memcpy(to.value, from.keyHash, sizeof(to.value));
    to.length = (int32_t)from.length;
    to.isValid = (int32_t)from.kind;
    return to;
}

HUVA_WriterHistory_InstanceHandle toHistoryHandle(const PRESReaderQueueSampleInfoHandle &from)
{
    HUVA_WriterHistory_InstanceHandle to;
    memcpy(to.keyHash, from.value, sizeof(to.keyHash));
    to.length = (uint32_t)from.length;
    to.kind = (uint32_t)from.isValid;
    return to;
}

QELBool callResend(PRESLocalEndpoint *writer, int32_t *status, const QELNtpTime *minimumPeriod,
                   const QELNtpTime *maximumPeriod, int32_t count, const DISCBuiltinMulticastLocators *multicast,
                   const PRESLocatorQosPolicy *unicast, REDAWorker *worker)
{
    const PRESPsWriterLocatorArray unicastArray = {unicast != nullptr ? unicast->count : 0,
                                                   unicast != nullptr ? unicast->locator : nullptr};
    const PRESPsWriterLocatorArray multicastArray = {multicast != nullptr ? multicast->count : 0,
                                                     multicast != nullptr ? multicast->locator : nullptr};
    return PRESPsWriter_resend(writer, status, minimumPeriod, maximumPeriod, count,
                               unicast != nullptr ? &unicastArray : nullptr,
                               multicast != nullptr ? &multicastArray : nullptr, worker);
}

/* Every available sample of every state, lent; the info count rides in the loan word for the finish. */
QELBool callTake(PRESLocalEndpoint *reader, int32_t *status, void ***samples, int32_t *count,
                 PRESReaderQueueSampleInfo ***infos, void **loan, REDAWorker *worker)
{
    int32_t infoCount = 0;
    *count = 0;
    const QELBool taken = PRESPsReader_take(reader, status, samples, count, infos, &infoCount, -1, -1, -1, -1, worker);
    *loan = (void *)(intptr_t)infoCount;
    return taken;
}

void callFinish(PRESLocalEndpoint *reader, void **samples, int32_t count, PRESReaderQueueSampleInfo **infos, void *loan,
                REDAWorker *worker)
{
    PRESPsReader_finish(reader, samples, count, infos, (int32_t)(intptr_t)loan, QEL_TRUE, worker);
}

QELBool callGetReaderKey(PRESLocalEndpoint *reader, int32_t *status, void *key,
                         const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker)
{
    return PRESPsReader_getReaderKey(reader, status, key, instance, worker);
}

QELBool callRegisterInstance(PRESLocalEndpoint *writer, PRESReaderQueueSampleInfoHandle *handle, const void *keySample,
                             REDAWorker *worker)
{
    HUVA_WriterHistory_InstanceHandle registered;
    memset(&registered, 0, sizeof(registered));
    if (!PRESPsWriter_registerInstance(writer, &registered, keySample, nullptr, worker)) {
        return QEL_FALSE;
    }
    *handle = toInfoHandle(registered);
    return QEL_TRUE;
}

QELBool callWriteInternal(PRESLocalEndpoint *writer, int32_t *status, const void *sample,
                          const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *worker)
{
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    HUVA_WriterHistory_InstanceHandle handle;
    if (instance != nullptr) {
        handle = toHistoryHandle(*instance);
        params.instanceHandle = &handle;
    }
    return PRESPsWriter_writeInternal(writer, status, -1, nullptr, nullptr, sample, &params, worker);
}

QELBool callDisposeInternal(PRESLocalEndpoint *writer, int32_t *status, const PRESReaderQueueSampleInfoHandle *instance,
                            REDAWorker *worker)
{
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    HUVA_WriterHistory_InstanceHandle handle;
    if (instance != nullptr) {
        handle = toHistoryHandle(*instance);
        params.instanceHandle = &handle;
    }
    return PRESPsWriter_disposeInternal(writer, status, nullptr, nullptr, nullptr, &params, worker);
}

void callEndInstanceOnceReturned(PRESLocalEndpoint *reader, const PRESReaderQueueSampleInfo *lent,
                                 const MIGRtpsGuid *keeper, REDAWorker *worker)
{
    PRESPsReader_endInstanceOnceReturned(reader, lent, keeper, worker);
}

} // namespace

DISCPresentationStandIns DISCPresentation_g_standIns = {callGetRemoteParticipantProperty,
                                                        callAssertRemoteParticipant,
                                                        callUnregisterRemoteParticipant,
                                                        callRemoveRemoteParticipant,
                                                        callVerifySignature,
                                                        callResend,
                                                        callTake,
                                                        callFinish,
                                                        callRegisterInstance,
                                                        callWriteInternal,
                                                        callDisposeInternal,
                                                        callGetReaderKey,
                                                        callEndInstanceOnceReturned};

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
