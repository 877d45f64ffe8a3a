#include <string.h>

#include "typeobject/TypeObjectAssignabilityI.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/* Single members and member collections: the rules structures and unions share. */

namespace {

bool isKey(const QELCdrTypeObjectMember *m)
{
    return (m->property.flag & QEL_CDR_TYPE_OBJECT_IS_KEY) != 0;
}
bool isOptional(const QELCdrTypeObjectMember *m)
{
    return (m->property.flag & QEL_CDR_TYPE_OBJECT_IS_OPTIONAL) != 0;
}
const char *nameOf(const QELCdrTypeObjectMember *m)
{
    return QELCdrTypeObject_nameOf(m->property.name);
}

} // namespace

QELBool QELCdrTypeObjectMember_assignableProperty(const QELCdrTypeObjectMember *m1, const QELCdrTypeObjectMember *m2,
                                                  QELBool log, const QELCdrTypeObjectOptions *options)
{
    if ((options == nullptr || !options->ignore_member_names) && strcmp(nameOf(m1), nameOf(m2)) != 0) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss, "members have different name",
                    nameOf(m1), nameOf(m2));
        }
        return QEL_FALSE;
    }
    if (m1->property.member_id != m2->property.member_id) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member types have different ID", nameOf(m1), (int)m1->property.member_id);
        }
        return QEL_FALSE;
    }
    if (isKey(m1) != isKey(m2)) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member is part of the key in one type but not in the other one", nameOf(m1),
                    (int)m1->property.member_id);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectMember_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectMember *m1,
                                      const QELCdrTypeObject *t2, const QELCdrTypeObjectMember *m2,
                                      QELBool optionalMayDiffer, QELBool log, const QELCdrTypeObjectOptions *options)
{
    if (!QELCdrTypeObjectMember_assignableProperty(m1, m2, log, nullptr))
        return QEL_FALSE;
    uint16_t mask = optionalMayDiffer ? (uint16_t)~QEL_CDR_TYPE_OBJECT_IS_OPTIONAL : (uint16_t)0xFFFF;
    if ((m1->property.flag & mask) != (m2->property.flag & mask)) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_EQUAL_ssd, "members have different flags",
                    nameOf(m2), (int)m2->property.member_id);
        }
        return QEL_FALSE;
    }
    if (!QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &m1->property.type_id, t2, &m2->property.type_id, log,
                                                              options)) {
        if (log) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_EQUAL_ssd, "member types are not equal",
                    nameOf(m2), (int)m2->property.member_id);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectMember_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMember *dm,
                                            const QELCdrTypeObject *st, const QELCdrTypeObjectMember *sm,
                                            QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (!QELCdrTypeObjectMember_assignableProperty(dm, sm, QEL_TRUE, options))
        return QEL_FALSE;
    if (!QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(dt, &dm->property.type_id, st, &sm->property.type_id,
                                                                  (keyContext || isKey(dm)) ? QEL_TRUE : QEL_FALSE,
                                                                  options)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                "member types are not assignable", nameOf(dm), (int)dm->property.member_id);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectMember_isStronglyAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMember *dm,
                                                    const QELCdrTypeObject *st, const QELCdrTypeObjectMember *sm,
                                                    QELBool keyContext, QELBool optionalMismatchAllowed,
                                                    const QELCdrTypeObjectOptions *options)
{
    if (!QELCdrTypeObjectMember_assignableProperty(dm, sm, QEL_TRUE, options))
        return QEL_FALSE;
    if (!optionalMismatchAllowed && isOptional(dm) != isOptional(sm)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                "one member is optional but the other one isn't", nameOf(dm), (int)dm->property.member_id);
        return QEL_FALSE;
    }
    if (!QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
            dt, &dm->property.type_id, st, &sm->property.type_id, (keyContext || isKey(dm)) ? QEL_TRUE : QEL_FALSE,
            options)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                "member types are not strongly assignable", nameOf(dm), (int)dm->property.member_id);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectMemberCollection_areMembersAssignable(
    const QELCdrTypeObject *dt, const QELCdrTypeObjectMemberCollection *destination, const QELCdrTypeObject *st,
    const QELCdrTypeObjectMemberCollection *source, QELBool strong, QELBool keyContext, QELBool optionalMismatchAllowed,
    const QELCdrTypeObjectOptions *options)
{
    int32_t common = 0;
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(destination, &it);
    for (const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(&it); d != nullptr;
         d = QELCdrTypeObjectMemberIterator_next(&it)) {
        const QELCdrTypeObjectMember *s = QELCdrTypeObjectMemberCollection_findById(source, d->property.member_id);
        if (s != nullptr) {
            QELBool ok = strong ? QELCdrTypeObjectMember_isStronglyAssignable(dt, d, st, s, keyContext,
                                                                              optionalMismatchAllowed, options)
                                : QELCdrTypeObjectMember_isAssignable(dt, d, st, s, keyContext, options);
            if (!ok)
                return QEL_FALSE;
            ++common;
            continue;
        }
        s = QELCdrTypeObjectMemberCollection_findByName(source, nameOf(d));
        if (s != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member has same name but different ID", nameOf(s), (int)s->property.member_id);
            return QEL_FALSE;
        }
    }
    if (common == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "types don't have any common members");
        return QEL_FALSE;
    }
    if (options == nullptr || !options->prevent_type_widening)
        return QEL_TRUE;
    QELCdrTypeObjectMemberCollection_iterateMembers(destination, &it);
    for (const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(&it); d != nullptr;
         d = QELCdrTypeObjectMemberIterator_next(&it)) {
        if (!isOptional(d) && QELCdrTypeObjectMemberCollection_findById(source, d->property.member_id) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "prevent_type_widening is true and the destination has this non-optional member "
                    "that is not in the source",
                    nameOf(d), (int)d->property.member_id);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectMemberCollection_areCommonMembersIdentical(const QELCdrTypeObject *,
                                                                   const QELCdrTypeObjectMemberCollection *destination,
                                                                   const QELCdrTypeObject *,
                                                                   const QELCdrTypeObjectMemberCollection *source,
                                                                   const QELCdrTypeObjectOptions *options)
{
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(destination, &it);
    for (const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(&it); d != nullptr;
         d = QELCdrTypeObjectMemberIterator_next(&it)) {
        const QELCdrTypeObjectMember *s = QELCdrTypeObjectMemberCollection_findByName(source, nameOf(d));
        if (s != nullptr && s->property.member_id != d->property.member_id) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member has same name but different ID", nameOf(s), (int)s->property.member_id);
            return QEL_FALSE;
        }
    }
    if (options != nullptr && options->ignore_member_names)
        return QEL_TRUE;
    QELCdrTypeObjectMemberCollection_iterateMembers(destination, &it);
    for (const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(&it); d != nullptr;
         d = QELCdrTypeObjectMemberIterator_next(&it)) {
        const QELCdrTypeObjectMember *s = QELCdrTypeObjectMemberCollection_findById(source, d->property.member_id);
        if (s != nullptr && strcmp(nameOf(s), nameOf(d)) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member has same ID but different name", nameOf(s), (int)s->property.member_id);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
