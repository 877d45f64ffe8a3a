#include <string.h>

#include <initializer_list>

#include "pres/common/SampleSignature.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceCompatibility.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Policy ids as the incompatible-QoS status reports them, by entry. */
const int32_t kPolicyIds[PRES_PS_SERVICE_INCOMPATIBLE_POLICY_COUNT] = {11, 6, 3, 8, 2, 4, 5, 12, 32};

#define PS_COMPAT_SECURITY_VALID 0x80000000u
#define PS_COMPAT_TOPIC_NAME_MAX 256

/* What the QoS rules read of either side, whichever of them is local. */
struct PsCompatSide {
    int32_t reliable;
    int32_t acknowledgmentKind;
    int32_t ownershipKind;
    PRESPresentationQosPolicy presentation;
    PRESLivelinessQosPolicy liveliness;
    int32_t durabilityKind;
    QELNtpTime deadline;
    QELNtpTime latencyBudget;
    int32_t destinationOrderKind;
    const PRESDataRepresentationQosPolicy *representation;
    const PRESPsServiceEndpointSecurityInfo *securityInfo;
    uint32_t securityMask;
    const MIGRtpsGuid *guid;
};

/* Durations: seconds signed, then the fraction unsigned. */
bool psCompatLonger(const QELNtpTime &left, const QELNtpTime &right)
{
    /*
     * Seconds 0x7FFFFFFF mark an infinite duration, whatever fraction a peer sends with them: compared by their
     * fractions, a reader asking for an infinite deadline, lease or latency budget with another fraction than ours
     * matched none of our writers offering an infinite one.
     */
    if (left.sec == QEL_NTP_TIME_SEC_MAX && right.sec == QEL_NTP_TIME_SEC_MAX) {
        return false;
    }
    return left.sec != right.sec ? left.sec > right.sec : left.frac > right.frac;
}

void psCompatCount(PRESPsServiceIncompatibleQosStatus *status, int32_t entry)
{
    status->policies[entry].policyId = kPolicyIds[entry];
    ++status->policies[entry].count;
    status->lastPolicyId = kPolicyIds[entry];
}

PsCompatSide psCompatLocalWriter(const PRESPsWriter *writer, PRESPsServiceEndpointSecurityInfo *info)
{
    PsCompatSide side = {};
    side.reliable = writer->head.reliable;
    side.acknowledgmentKind = writer->qos.reliability.acknowledgment_mode;
    side.ownershipKind = writer->qos.ownership.kind;
    side.presentation = writer->presentation;
    side.liveliness = writer->qos.liveliness;
    side.durabilityKind = writer->durability.kind;
    side.deadline = writer->head.deadlinePeriod;
    side.latencyBudget = writer->qos.latency_budget;
    side.destinationOrderKind = writer->qos.destination_order.kind;
    side.representation = &writer->representation;
    const PRESPsEndpointEntity *entity = writer->head.entity;
    if (entity != nullptr) {
        info->endpointAttributes = entity->security.attributes;
        info->pluginEndpointAttributes = entity->security.pluginAttributes;
        side.guid = &entity->guid;
    }
    side.securityInfo = info;
    side.securityMask =
        PRESEndpointSecurityAttributes_toMask(info->endpointAttributes, PRES_SECURITY_ENDPOINT_KIND_WRITER);
    return side;
}

PsCompatSide psCompatLocalReader(const PRESPsReader *reader, PRESPsServiceEndpointSecurityInfo *info)
{
    PsCompatSide side = {};
    side.reliable = reader->head.reliable;
    side.acknowledgmentKind = reader->qos.reliability.acknowledgment_mode;
    side.ownershipKind = reader->qos.ownership.kind;
    side.presentation = reader->presentation;
    side.liveliness = reader->qos.liveliness;
    side.durabilityKind = reader->qos.durability.kind;
    side.deadline = reader->head.deadlinePeriod;
    side.latencyBudget = reader->qos.latency_budget;
    side.destinationOrderKind = reader->qos.destination_order.kind;
    side.representation = &reader->qos.representation;
    const PRESPsEndpointEntity *entity = reader->head.entity;
    if (entity != nullptr) {
        info->endpointAttributes = entity->security.attributes;
        info->pluginEndpointAttributes = entity->security.pluginAttributes;
        side.guid = &entity->guid;
    }
    side.securityInfo = info;
    side.securityMask =
        PRESEndpointSecurityAttributes_toMask(info->endpointAttributes, PRES_SECURITY_ENDPOINT_KIND_READER);
    return side;
}

template <typename RO>
PsCompatSide psCompatRemote(const RO &ro, const QELNtpTime &deadline, const QELNtpTime &latencyBudget,
                            const MIGRtpsGuid *guid)
{
    PsCompatSide side = {};
    side.reliable = ro.reliable;
    side.acknowledgmentKind = ro.acknowledgmentKind;
    side.ownershipKind = ro.ownershipKind;
    side.presentation = ro.presentation;
    side.liveliness = ro.liveliness;
    side.durabilityKind = ro.durability.kind;
    side.deadline = deadline;
    side.latencyBudget = latencyBudget;
    side.destinationOrderKind = ro.destinationOrder.kind;
    side.representation = &ro.dataRepresentation;
    side.securityInfo = &ro.securityInfo;
    side.securityMask = ro.securityAttributeFlags;
    side.guid = guid;
    return side;
}

/* The rules in their order; every one is evaluated. */
QELBool psCompatQos(PRESPsServiceIncompatibleQosStatus *status, const PsCompatSide &w, const PsCompatSide &r,
                    bool writerIsLocal, const char *method)
{
    QELBool ok = QEL_TRUE;
    const auto fail = [&](int32_t entry) {
        psCompatCount(status, entry);
        ok = QEL_FALSE;
    };
    if (w.reliable < r.reliable) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_QOS_RELIABILITY_dd, w.reliable, r.reliable);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_RELIABILITY);
    }
    if (w.acknowledgmentKind == 0 && r.acknowledgmentKind != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_ACK_KIND_dd, w.acknowledgmentKind,
                r.acknowledgmentKind);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_RELIABILITY);
    }
    if (w.ownershipKind != r.ownershipKind) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_QOS_OWNERSHIP_dd, w.ownershipKind, r.ownershipKind);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_OWNERSHIP);
    }
    const PRESPresentationQosPolicy &wp = w.presentation;
    const PRESPresentationQosPolicy &rp = r.presentation;
    /* A reader asking for the highest offered scope takes any writer's. */
    if ((rp.access_scope != 3 && wp.access_scope < rp.access_scope) ||
        (wp.coherent_access == 0 && rp.coherent_access == 1) || (wp.ordered_access == 0 && rp.ordered_access == 1)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_PRESENTATION_dddddd, wp.access_scope,
                wp.coherent_access, wp.ordered_access, rp.access_scope, rp.coherent_access, rp.ordered_access);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_PRESENTATION);
    }
    const PRESLivelinessQosPolicy &wl = w.liveliness;
    const PRESLivelinessQosPolicy &rl = r.liveliness;
    if (wl.kind < rl.kind || psCompatLonger(wl.lease_duration, rl.lease_duration)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_LIVELINESS_dxxdxx, wl.kind,
                wl.lease_duration.sec, wl.lease_duration.frac, rl.kind, rl.lease_duration.sec, rl.lease_duration.frac);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_LIVELINESS);
    }
    if (w.durabilityKind < r.durabilityKind) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_QOS_DURABILITY_dd, w.durabilityKind, r.durabilityKind);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_DURABILITY);
    }
    if (psCompatLonger(w.deadline, r.deadline)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_DEADLINE_xxxx, w.deadline.sec, w.deadline.frac,
                r.deadline.sec, r.deadline.frac);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_DEADLINE);
    }
    if (psCompatLonger(w.latencyBudget, r.latencyBudget)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_LATENCY_BUDGET_xxxx, w.latencyBudget.sec,
                w.latencyBudget.frac, r.latencyBudget.sec, r.latencyBudget.frac);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_LATENCY_BUDGET);
    }
    if (w.destinationOrderKind < r.destinationOrderKind) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_INCOMPATIBLE_DESTINATION_ORDER_dd, w.destinationOrderKind,
                r.destinationOrderKind);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_DESTINATION_ORDER);
    }
    if (!PRESPsService_isDataRepresentationCompatible(r.representation, w.representation)) {
        PRESLog_warnIncompatibleDataRepresentation(method, w.representation, r.representation);
        fail(PRES_PS_SERVICE_INCOMPATIBLE_DATA_REPRESENTATION);
    }
    static const MIGRtpsGuid kNoGuid = {};
    if (!PRESPsService_isSecurityCompatible(r.securityInfo, w.guid != nullptr ? w.guid : &kNoGuid,
                                            r.guid != nullptr ? r.guid : &kNoGuid, w.securityInfo, w.securityMask,
                                            r.securityMask, method, writerIsLocal ? QEL_TRUE : QEL_FALSE)) {
        ok = QEL_FALSE;
    }
    return ok;
}

void psCompatFinish(PRESPsServiceIncompatibleQosStatus *status, QELBool ok, const char *method, PRESPsService *self,
                    const void *remoteReadOnly, const REDAWeakReference *localTopicType, REDAWorker *worker)
{
    if (ok) {
        return;
    }
    ++status->totalCount;
    ++status->totalCountChange;
    PRESPsService_printMatchTopicsWarning(method, &PRES_PS_SERVICE_LOG_INCOMPATIBLE_QOS_sss, self, nullptr,
                                          remoteReadOnly, localTopicType, worker);
}

const REDAWeakReference kNoTopicType = {nullptr, REDA_WEAK_REFERENCE_SLOT_NONE, 0};

const REDAWeakReference *psCompatTopicType(const PRESPsEndpointEntity *entity)
{
    return entity != nullptr ? &entity->topicType : &kNoTopicType;
}

bool psCompatReferenceSet(const REDAWeakReference *reference)
{
    return reference != nullptr && reference->manager != nullptr && reference->slot != REDA_WEAK_REFERENCE_SLOT_NONE;
}

bool psCompatProductAtMost5_0(const PRESProductVersion &version)
{
    const int8_t major = (int8_t)version.major;
    const int8_t minor = (int8_t)version.minor;
    return major < 5 || (major == 5 && minor < 1);
}

} // namespace

QELBool PRESPsService_isLocalWriterRemoteReaderCompatible(PRESPsServiceIncompatibleQosStatus *offered,
                                                          PRESPsService *self, const PRESPsWriter *writer,
                                                          const MIGRtpsGuid *readerGuid,
                                                          const PRESPsServiceRemoteReaderRO *readerRO,
                                                          const PRESPsServiceRemoteReaderRW *readerRW,
                                                          REDAWorker *worker)
{
    PRESPsServiceEndpointSecurityInfo localInfo = {};
    const PsCompatSide w = psCompatLocalWriter(writer, &localInfo);
    const PsCompatSide r =
        psCompatRemote(*readerRO, readerRW->deadlinePeriod, readerRW->latencyBudgetDuration, readerGuid);
    const QELBool ok = psCompatQos(offered, w, r, true, __func__);
    psCompatFinish(offered, ok, __func__, self, readerRO, psCompatTopicType(writer->head.entity), worker);
    return ok;
}

QELBool PRESPsService_isRemoteWriterLocalReaderCompatible(PRESPsServiceIncompatibleQosStatus *requested,
                                                          PRESPsService *self, const MIGRtpsGuid *writerGuid,
                                                          const PRESPsServiceRemoteWriterRO *writerRO,
                                                          const PRESPsServiceRemoteWriterRW *writerRW,
                                                          const PRESPsReader *reader, REDAWorker *worker)
{
    PRESPsServiceEndpointSecurityInfo localInfo = {};
    const PsCompatSide w =
        psCompatRemote(*writerRO, writerRW->deadlinePeriod, writerRW->latencyBudgetDuration, writerGuid);
    const PsCompatSide r = psCompatLocalReader(reader, &localInfo);
    const QELBool ok = psCompatQos(requested, w, r, false, __func__);
    psCompatFinish(requested, ok, __func__, self, writerRO, psCompatTopicType(reader->head.entity), worker);
    return ok;
}

QELBool PRESPsService_isDataRepresentationCompatible(const PRESDataRepresentationQosPolicy *reader,
                                                     const PRESDataRepresentationQosPolicy *writer)
{
    const int32_t offered = writer->length > 0 ? (int32_t)writer->value[0] : 0;
    if (reader->length <= 0) {
        return offered == 0 ? QEL_TRUE : QEL_FALSE;
    }
    const int32_t count = reader->length < PRES_DATA_REPRESENTATION_MAX ? reader->length : PRES_DATA_REPRESENTATION_MAX;
    for (int32_t i = 0; i < count; ++i) {
        if ((int32_t)reader->value[i] == offered) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

QELBool PRESPsService_isSecurityCompatible(const PRESPsServiceEndpointSecurityInfo *readerInfo,
                                           const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *readerGuid,
                                           const PRESPsServiceEndpointSecurityInfo *writerInfo, uint32_t writerMask,
                                           uint32_t readerMask, const char *method, QELBool writerIsLocal)
{
    if (((writerMask | readerMask) & PS_COMPAT_SECURITY_VALID) != 0) {
        const uint32_t w1 = writerInfo->endpointAttributes;
        const uint32_t r1 = readerInfo->endpointAttributes;
        if ((w1 & PS_COMPAT_SECURITY_VALID) == 0 || (r1 & PS_COMPAT_SECURITY_VALID) == 0) {
            return QEL_TRUE;
        }
        if (w1 == r1) {
            const uint32_t w2 = writerInfo->pluginEndpointAttributes;
            const uint32_t r2 = readerInfo->pluginEndpointAttributes;
            if ((w2 & PS_COMPAT_SECURITY_VALID) == 0 || (r2 & PS_COMPAT_SECURITY_VALID) == 0 || w2 == r2) {
                return QEL_TRUE;
            }
        }
        const MIGRtpsGuid *local = writerIsLocal ? writerGuid : readerGuid;
        const MIGRtpsGuid *remote = writerIsLocal ? readerGuid : writerGuid;
        const PRESPsServiceEndpointSecurityInfo *localInfo = writerIsLocal ? writerInfo : readerInfo;
        const PRESPsServiceEndpointSecurityInfo *remoteInfo = writerIsLocal ? readerInfo : writerInfo;
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_PS_SERVICE_LOG_INCOMPATIBLE_SECURITY_INFO_xxxxxxxxXXXX,
                      local->prefix.hostId, local->prefix.appId, local->prefix.instanceId, local->objectId,
                      remote->prefix.hostId, remote->prefix.appId, remote->prefix.instanceId, remote->objectId,
                      localInfo->endpointAttributes, localInfo->pluginEndpointAttributes,
                      remoteInfo->endpointAttributes, remoteInfo->pluginEndpointAttributes);
        return QEL_FALSE;
    }
    /* Bits of the exchanged masks: 2 discovery, 3 submessage, 4 payload protected. */
    const uint32_t protectedData = 0x18u;
    const uint32_t anyProtection = 0x1Cu;
    QELBool ok = QEL_TRUE;
    const int w = (writerMask & protectedData) != 0 ? 1 : 0;
    const int r = (readerMask & protectedData) != 0 ? 1 : 0;
    if (w != r) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_PS_SERVICE_LOG_INCOMPATIBLE_SECURITY_sxxxxdxxxxd,
                      "payload protection is incompatible", writerGuid->prefix.hostId, writerGuid->prefix.appId,
                      writerGuid->prefix.instanceId, writerGuid->objectId, w, readerGuid->prefix.hostId,
                      readerGuid->prefix.appId, readerGuid->prefix.instanceId, readerGuid->objectId, r);
        ok = QEL_FALSE;
    }
    if ((writerMask & anyProtection) == 0 && (readerMask & anyProtection) != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, PRES_PS_SERVICE_LOG_INCOMPATIBLE_SECURITY_sxxxxdxxxxd,
                      "is submessage or payload protected", writerGuid->prefix.hostId, writerGuid->prefix.appId,
                      writerGuid->prefix.instanceId, writerGuid->objectId, 0, readerGuid->prefix.hostId,
                      readerGuid->prefix.appId, readerGuid->prefix.instanceId, readerGuid->objectId, 1);
        return QEL_FALSE;
    }
    return ok;
}

QELBool PRESPsService_matchTopics(const REDAWeakReference *remoteTypeObject, const REDAWeakReference *localTypeObject,
                                  REDACursor *topicTypeCursor, PRESPsService *self, const void *remoteReadOnly,
                                  const REDAWeakReference *localTopicType,
                                  const PRESTypeConsistencyEnforcementQosPolicy *readerConsistency,
                                  const QELCdrTypeObjectAssignabilityProperty *options, QELBool readerIsLocal,
                                  int32_t extraOptions, REDAWorker *worker)
{
    (void)extraOptions;
    if (psCompatReferenceSet(remoteTypeObject) && psCompatReferenceSet(localTypeObject)) {
        const REDAWeakReference *readerType = readerIsLocal ? localTypeObject : remoteTypeObject;
        const REDAWeakReference *writerType = readerIsLocal ? remoteTypeObject : localTypeObject;
        return PRESParticipant_compareTypeObjects(self->participant, readerType, writerType,
                                                  readerConsistency->kind != 0 ? QEL_TRUE : QEL_FALSE, options, nullptr,
                                                  worker);
    }
    if (readerConsistency->force_type_validation) {
        PRESPsService_printMatchTopicsWarning(__func__, &PRES_PS_SERVICE_LOG_FORCE_TYPE_VALIDATION_sss, self,
                                              topicTypeCursor, remoteReadOnly, localTopicType, worker);
        return QEL_FALSE;
    }
    /* Both read-only areas lead with the remote topic type. */
    const REDAWeakReference *remoteTopicType = (const REDAWeakReference *)remoteReadOnly;
    if (PRESParticipant_equalTypeName(self->participant, localTopicType, remoteTopicType, topicTypeCursor, worker)) {
        return QEL_TRUE;
    }
    PRESPsService_printMatchTopicsWarning(__func__, &PRES_PS_SERVICE_LOG_TYPE_NAMES_DIFFER_sss, self, topicTypeCursor,
                                          remoteReadOnly, localTopicType, worker);
    return QEL_FALSE;
}

void PRESPsService_printMatchTopicsWarning(const char *method, const QELLogMessage *record, PRESPsService *self,
                                           REDACursor *topicTypeCursor, const void *remoteReadOnly,
                                           const REDAWeakReference *localTopicType, REDAWorker *worker)
{
    if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_WARNING) == 0 ||
        (QELLogModuleMasks_getSubmodules(PRESLog_g_masks) & PRES_SUBMODULE_MASK_PS_SERVICE) == 0) {
        return;
    }
    char topicName[PS_COMPAT_TOPIC_NAME_MAX] = "";
    char localType[PS_COMPAT_TOPIC_NAME_MAX] = "";
    char remoteType[PS_COMPAT_TOPIC_NAME_MAX] = "";
    if (!PRESParticipant_copyStringsFromTopicType(self->participant, topicName, PS_COMPAT_TOPIC_NAME_MAX, localType,
                                                  PS_COMPAT_TOPIC_NAME_MAX, nullptr, localTopicType, topicTypeCursor,
                                                  worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "topic name and local type name");
        return;
    }
    const REDAWeakReference *remoteTopicType = (const REDAWeakReference *)remoteReadOnly;
    if (!PRESParticipant_copyStringsFromTopicType(self->participant, nullptr, 0, remoteType, PS_COMPAT_TOPIC_NAME_MAX,
                                                  nullptr, remoteTopicType, topicTypeCursor, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remote type name");
        return;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, *record, topicName, localType, remoteType);
}

QELBool PRESPsService_hasMatchingPartitions(const REDAWeakReference *writerPartition,
                                            const REDAWeakReference *readerPartition, PRESPsService *self,
                                            REDAWorker *worker)
{
    if (!psCompatReferenceSet(writerPartition) && !psCompatReferenceSet(readerPartition)) {
        return QEL_TRUE;
    }
    return PRESPsQosTable_hasMatchingStringElement(self, writerPartition, readerPartition, ',', worker);
}

QELBool PRESPsService_isDirectMatchAllowedForRemoteReader(const PRESPsServiceRemoteReaderRO *readerRO,
                                                          const PRESPsWriter *writer)
{
    const int32_t durability = readerRO->durability.kind;
    return readerRO->durability.direct_communication != 0 || readerRO->serviceKind == 1 ||
                   writer->qos.service.kind == 1 || (durability != 2 && durability != 3)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESPsService_isDirectMatchAllowedForRemoteWriter(const PRESPsReader *reader,
                                                          const PRESPsServiceRemoteWriterRO *writerRO)
{
    const int32_t durability = reader->qos.durability.kind;
    if (reader->qos.durability.direct_communication != 0 || reader->qos.service.kind == 1 ||
        writerRO->serviceKind == 1 || (durability != 2 && durability != 3)) {
        return QEL_TRUE;
    }
    /* Writers up to 5.0 predate the persistence service's redirection and are always heard directly. */
    return psCompatProductAtMost5_0(writerRO->productVersion) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_filterExpressionsIntersect(const char *writerExpression, const char *readerExpression,
                                                 char separator, const PRESContentFilterProperty *readerFilter)
{
    if (readerExpression == nullptr || readerExpression[0] == '\0') {
        return QEL_TRUE;
    }
    const REDAStringParameterList parameters = {readerFilter != nullptr ? readerFilter->parameters : nullptr,
                                                readerFilter != nullptr ? readerFilter->parameterCount : 0};
    return REDAString_sqlExpressionsIntersect(writerExpression, readerExpression, separator, &parameters) ? QEL_TRUE
                                                                                                          : QEL_FALSE;
}
