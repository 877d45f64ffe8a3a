#include <stddef.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The types the user layer registered, each under its name with a copy of
 * its plug-in. A second registration under a name is the same definition
 * when the plug-ins agree word for word (their TypeCodes in structure).
 */

namespace {

const char kLocalTypeTable[] = "localType";
const REDAWeakReference kNoTypeObject = REDA_WEAK_REFERENCE_INITIALIZER;

/* The plug-in with the words a registration comparison leaves out cleared. */
void comparablePlugin(PRESTypePlugin *out, const PRESTypePlugin *plugin)
{
    memcpy(out, plugin, sizeof(*out));
    out->typeCode = nullptr;
    out->reserved31 = nullptr;
    out->selfReference = nullptr;
}

int compareBytes(const void *left, const void *right, size_t size)
{
    const int difference = memcmp(left, right, size);
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

/* Whether content filters on the type must evaluate serialized samples, from the plug-in's own TypeCode. */
int32_t filterOnSerialized(const PRESTypePlugin *plugin, const char *typeName)
{
    QELBool found = QEL_FALSE;
    if (!QELCdrTypeCodeUtils_type_has_external_members(plugin->typeCode, &found)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_ss, "check for external members", typeName);
        return 0;
    }
    if (found) {
        QEL_LOG(
            QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_ss,
            "Type requires content-filtering on serialized format because it contains external members: ", typeName);
        return 1;
    }
    if (plugin->kind == PRES_TYPEPLUGIN_KIND_INHERITANCE_FILTERED) {
        QELBool inherits = QEL_FALSE;
        if (QELCdrTypeCodeUtils_type_uses_inheritance(plugin->typeCode, &inherits) && inherits) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PARTICIPANT_LOG_TEXT_ss,
                    "Type requires content-filtering on serialized format: ", typeName);
            return 1;
        }
        return 0;
    }
    /*
     * A sample of a predefined type holds its value as a length and a pointer, not in the layout its description's
     * sequence implies: a filter reading it through that description would read past it.
     */
    if (plugin->kind == PRES_TYPEPLUGIN_KIND_BUILTIN) {
        return 1;
    }
    return plugin->kind == PRES_TYPEPLUGIN_KIND_ALL_FILTERED ? 1 : 0;
}

uint32_t transformSerializedSize(void *participant, uint32_t size)
{
    return (uint32_t)PRESParticipant_getTransformedSerializedSize((PRESParticipant *)participant, (int32_t)size);
}

} // namespace

int PRESParticipant_compareLocalTypeReadOnlyI(const void *left, const void *right)
{
    const PRESParticipantLocalTypeRO *a = (const PRESParticipantLocalTypeRO *)left;
    const PRESParticipantLocalTypeRO *b = (const PRESParticipantLocalTypeRO *)right;
    PRESTypePlugin pa, pb;
    comparablePlugin(&pa, &a->plugin);
    comparablePlugin(&pb, &b->plugin);
    const int words = compareBytes(&pa, &pb, sizeof(pa));
    if (words != 0) {
        return words;
    }
    if (a->plugin.typeCode == b->plugin.typeCode) {
        return 0;
    }
    QELBool equal = QEL_FALSE;
    if (a->plugin.typeCode != nullptr && b->plugin.typeCode != nullptr &&
        QELCdrTypeCode_equals(a->plugin.typeCode, b->plugin.typeCode, &equal) && equal) {
        return 0;
    }
    return a->plugin.typeCode < b->plugin.typeCode ? -1 : 1;
}

int32_t PRESParticipant_getTransformedSerializedSize(PRESParticipant *self, int32_t size)
{
    const PRESSecurityPluginInterface &security = self->security;
    if (security.plugin == nullptr || security.plugin->getTransformedSerializedSize == nullptr) {
        return size;
    }
    return (int32_t)security.plugin->getTransformedSerializedSize(self, (uint32_t)size);
}

QELBool PRESParticipant_registerType(PRESParticipant *self, int32_t *status, const PRESTypePlugin *plugin,
                                     const char *typeName, void *registrationData, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESParticipantLocalTypeRO ro;
    memset(&ro, 0, sizeof(ro));
    PRESTypePlugin_copy(&ro.plugin, plugin);
    ro.registrationData = registrationData;
    ro.typeObject = kNoTypeObject;

    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    REDAWeakReference key = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!PRESParticipant_addStringWeakReference(self, status, &key, typeName, worker)) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    *status = PRES_PARTICIPANT_RETCODE_ERROR;

    PRESTypePluginParticipantInfo info;
    memset(&info, 0, sizeof(info));
    info.property.count = (int32_t)self->property.qos.property.length;
    info.property.entries = (const PRESTypePluginProperty *)self->property.qos.property.entries;
    info.participantUserObject = self->userObject;
    void *participantData =
        plugin->on_participant_attached == nullptr
            ? nullptr
            : plugin->on_participant_attached(registrationData, &info, QEL_TRUE, nullptr, plugin->typeCode);
    QELBool ok = QEL_FALSE;
    QELBool typeObjectCounted = QEL_FALSE;
    do {
        if (plugin->typeCode != nullptr && PRESTypePlugin_isBuiltinType(plugin)) {
            if (participantData == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ATTACH_FAILED);
                break;
            }
            const PRESTypePluginDefaultParticipantData *data =
                (const PRESTypePluginDefaultParticipantData *)participantData;
            if (data->builtinTypeConfigData != nullptr) {
                ro.plugin.typeCode = data->builtinTypeConfigData->typeCode;
            }
        }
        if (self->property.securityEnabled && participantData != nullptr) {
            PRESTypePluginDefaultParticipantData *data = (PRESTypePluginDefaultParticipantData *)participantData;
            data->serializedSizeTransform.context = self;
            data->serializedSizeTransform.function = transformSerializedSize;
        }
        if (ro.plugin.typeCode != nullptr) {
            if (!PRESParticipant_assertTypeObjectFromTypeCode(self, &ro.typeObject, ro.plugin.typeCode, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_ss,
                        "Assert TypeObject from typeCode: ", typeName);
                break;
            }
            typeObjectCounted = !PRES_PARTICIPANT_EMPTY_REFERENCE(&ro.typeObject);
            if (!typeObjectCounted) {
                QEL_LOG(self->property.resourceLimits.typeObjectMaxSerializedLength != 0 ? QEL_LOG_LEVEL_WARNING
                                                                                         : QEL_LOG_LEVEL_LOCAL,
                        PRES_PARTICIPANT_LOG_TEXT_ss, "TypeObject could not be registered with type ", typeName);
            }
        }
        if (plugin->typeCode != nullptr) {
            ro.filterOnSerialized = filterOnSerialized(plugin, typeName);
        }
        int32_t failReason = 0;
        QELBool existed = QEL_FALSE;
        PRESParticipantLocalTypeRW *rw = (PRESParticipantLocalTypeRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, &failReason, &existed, nullptr, &key, &ro, self->recordEA);
        if (rw != nullptr && !existed) {
            memset(rw, 0, sizeof(*rw));
            rw->participantData = participantData;
            REDACursor_finishReadWriteArea(cursor);
            ok = QEL_TRUE;
            break;
        }
        if (rw != nullptr) {
            REDACursor_finishReadWriteArea(cursor);
        }
        if (existed || failReason == PRES_PARTICIPANT_REDA_NOT_UNIQUE) {
            *status = existed ? PRES_PARTICIPANT_RETCODE_ALREADY_EXISTS : PRES_PARTICIPANT_RETCODE_INCOMPATIBLE_TYPE;
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, typeName);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, typeName);
        }
        if (typeObjectCounted) {
            PRESParticipant_removeTypeObject(self, &ro.typeObject, QEL_TRUE, worker);
        }
    } while (false);
    REDACursor_finish(cursor);
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
        return QEL_TRUE;
    }
    if (participantData != nullptr && plugin->on_participant_detached != nullptr) {
        plugin->on_participant_detached(participantData);
    }
    PRESParticipant_removeStringWeakReference(self, &key, worker);
    return QEL_FALSE;
}

QELBool PRESParticipant_unregisterAllTypes(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (ok && REDACursor_gotoNext(cursor)) {
        const PRESParticipantLocalTypeRO *ro = (const PRESParticipantLocalTypeRO *)REDACursor_getReadOnlyArea(cursor);
        PRESParticipantLocalTypeRW *rw = (PRESParticipantLocalTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "type rw area not found");
            *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
            ok = QEL_FALSE;
            break;
        }
        if (rw->topicCount != 0) {
            REDACursor_finishReadWriteArea(cursor);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "still topics attached to type");
            ok = QEL_FALSE;
            break;
        }
        if (ro->plugin.on_participant_detached != nullptr && rw->participantData != nullptr) {
            ro->plugin.on_participant_detached(rw->participantData);
        }
        rw->participantData = nullptr;
        REDACursor_finishReadWriteArea(cursor);
        /* only a type that goes gives its TypeObject count back: one that stays still uses it */
        if (!PRES_PARTICIPANT_EMPTY_REFERENCE(&ro->typeObject)) {
            PRESParticipant_removeTypeObject(self, &ro->typeObject, QEL_TRUE, worker);
        }
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "remove record from table");
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

PRESTypePlugin *PRESParticipant_lookupTypePlugin(PRESParticipant *self, const char *typeName, REDAWorker *worker)
{
    REDAWeakReference key = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!PRESParticipant_lookupStringWeakReference(self, &key, typeName, worker)) {
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESTypePlugin *plugin = nullptr;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        plugin = &((PRESParticipantLocalTypeRO *)REDACursor_getReadOnlyArea(cursor))->plugin;
    }
    REDACursor_finish(cursor);
    return plugin;
}

QELBool PRESParticipant_getTypeStringWeakReferenceFromLocalType(PRESParticipant *self, REDAWeakReference *typeName,
                                                                const REDAWeakReference *localType, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, localType)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, kLocalTypeTable);
    } else {
        *typeName = *(const REDAWeakReference *)REDACursor_getKey(cursor);
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_lookupLocalTypeWeakReferenceAndIncrementCount(PRESParticipant *self,
                                                                      REDAWeakReference *localType,
                                                                      const REDAWeakReference *typeName,
                                                                      REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantLocalTypeRW *rw = nullptr;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, typeName)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TYPE_NOT_REGISTERED);
    } else if (!REDACursor_getExistingWeakReference(cursor, nullptr, localType) &&
               !REDACursor_getWeakReference(cursor, nullptr, localType)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_WEAK_REFERENCE_s, kLocalTypeTable);
    } else if ((rw = (PRESParticipantLocalTypeRW *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTypeTable);
    } else {
        ++rw->topicCount;
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}
