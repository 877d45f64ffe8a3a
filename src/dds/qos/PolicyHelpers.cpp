/* Table-driven consistency rules and field writers shared by the policy value types. */
#include "dds/qos/PolicyHelpers.h"

#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/AllocationSettings.h"
#include "dds/infrastructure/Duration.h"

namespace {

DDS_Long longAt(const void *value, size_t offset)
{
    DDS_Long result;
    memcpy(&result, (const char *)value + offset, sizeof result);
    return result;
}

DDS_Duration_t durationAt(const void *value, size_t offset)
{
    DDS_Duration_t result;
    memcpy(&result, (const char *)value + offset, sizeof result);
    return result;
}

bool isAuto(const DDS_Duration_t &duration)
{
    return duration.sec == DDS_DURATION_AUTO_SEC && duration.nanosec == DDS_DURATION_AUTO_NSEC;
}

bool guardsPass(const DDS_QosRule &rule, const void *value)
{
    if ((rule.flags & DDS_QOS_RULE_WHEN_SECOND_LIMITED) && longAt(value, rule.second) < 0) {
        return false;
    }
    if ((rule.flags & DDS_QOS_RULE_WHEN_FIRST_LIMITED) && longAt(value, rule.first) < 0) {
        return false;
    }
    if ((rule.flags & DDS_QOS_RULE_WHEN_FIRST_NOT_UNLIMITED) && longAt(value, rule.first) == DDS_LENGTH_UNLIMITED) {
        return false;
    }
    if ((rule.flags & DDS_QOS_RULE_WHEN_GUARD_SET) && *((const DDS_Boolean *)value + rule.guard) == 0) {
        return false;
    }
    return true;
}

bool rulePasses(const DDS_QosRule &rule, const void *value)
{
    if (!guardsPass(rule, value)) {
        return true;
    }
    switch (rule.kind) {
    case DDS_QOS_RULE_RANGE: {
        const DDS_Long v = longAt(value, rule.first);
        if ((rule.flags & DDS_QOS_RULE_ALLOW_UNLIMITED) && v == DDS_LENGTH_UNLIMITED) {
            return true;
        }
        if ((rule.flags & DDS_QOS_RULE_ALLOW_AUTO_COUNT) && v == DDS_LENGTH_AUTO) {
            return true;
        }
        return v >= rule.low && v <= rule.high;
    }
    case DDS_QOS_RULE_ORDER: {
        const DDS_Long first = longAt(value, rule.first);
        if ((rule.flags & DDS_QOS_RULE_FIRST_NONNEGATIVE) && first < 0) {
            return false;
        }
        return first <= longAt(value, rule.second);
    }
    case DDS_QOS_RULE_LESS:
        return longAt(value, rule.first) < longAt(value, rule.second);
    case DDS_QOS_RULE_NOT_ZERO:
        return longAt(value, rule.first) != 0;
    case DDS_QOS_RULE_DURATION_RANGE: {
        const DDS_Duration_t v = durationAt(value, rule.first);
        if ((rule.flags & DDS_QOS_RULE_ALLOW_INFINITE) && DDS_Duration_is_infiniteI(&v)) {
            return true;
        }
        if ((rule.flags & DDS_QOS_RULE_ALLOW_AUTO) && isAuto(v)) {
            return true;
        }
        return DDS_Duration_compare(&v, &rule.lowDuration) >= 0 && DDS_Duration_compare(&v, &rule.highDuration) <= 0;
    }
    case DDS_QOS_RULE_DURATION_ORDER: {
        const DDS_Duration_t first = durationAt(value, rule.first);
        const DDS_Duration_t second = durationAt(value, rule.second);
        return DDS_Duration_compare(&first, &second) <= 0;
    }
    }
    return false;
}

void printRecord(const char *methodName, const QELLogMessage &record, const char *first, const char *second)
{
    if ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&
        (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & DDS_SUBMODULE_MASK_INFRASTRUCTURE)) {
        QELLog_callLevelHook(QEL_LOG_LEVEL_ERROR);
        QELLog_printMessage(methodName, &record, first, second);
    }
}

} // namespace

void DDS_QosPolicy_logInconsistentI(const char *methodName, const char *name)
{
    printRecord(methodName, DDS_LOG_INCONSISTENT_POLICY_s, name, nullptr);
}

void DDS_QosPolicy_logInconsistentPairI(const char *methodName, const char *name, const char *otherName)
{
    printRecord(methodName, DDS_LOG_INCONSISTENT_POLICIES_ss, name, otherName);
}

QELBool DDS_QosPolicy_copy_arguments_validI(const char *methodName, const void *self, const void *source,
                                            const char *sourceName)
{
    if (self != nullptr && source != nullptr) {
        return QEL_TRUE;
    }
    printRecord(methodName, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : sourceName, nullptr);
    return QEL_FALSE;
}

QELBool DDS_QosRules_checkI(const char *methodName, const void *value, const DDS_QosRule *rules, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (rulePasses(rules[i], value)) {
            continue;
        }
        if (rules[i].otherName != nullptr) {
            DDS_QosPolicy_logInconsistentPairI(methodName, rules[i].name, rules[i].otherName);
        } else {
            DDS_QosPolicy_logInconsistentI(methodName, rules[i].name);
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

DDS_Boolean DDS_Duration_is_infiniteI(const DDS_Duration_t *duration)
{
    return duration->sec == DDS_DURATION_INFINITE_SEC || duration->nanosec == DDS_DURATION_INFINITE_NSEC;
}

void DDS_Duration_copy(DDS_Duration_t *self, const DDS_Duration_t *source)
{
    self->sec = source->sec;
    self->nanosec = source->nanosec;
}

DDS_Boolean DDS_Duration_equalsI(const DDS_Duration_t *left, const DDS_Duration_t *right)
{
    return left->sec == right->sec && left->nanosec == right->nanosec;
}

void DDS_Duration_save(const char *name, const DDS_Duration_t *duration, QELXMLSaveContext *context)
{
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    QELXMLSaveContext_indent(context);
    if (duration->sec == DDS_DURATION_INFINITE_SEC) {
        DDS_XMLHelper_save_printf(context, "<sec>DURATION_INFINITE_SEC</sec>\n");
    } else {
        DDS_XMLHelper_save_printf(context, "<sec>%d</sec>\n", (int)duration->sec);
    }
    QELXMLSaveContext_indent(context);
    if (duration->nanosec == DDS_DURATION_INFINITE_NSEC) {
        DDS_XMLHelper_save_printf(context, "<nanosec>DURATION_INFINITE_NSEC</nanosec>\n");
    } else {
        DDS_XMLHelper_save_printf(context, "<nanosec>%u</nanosec>\n", (unsigned)duration->nanosec);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

const char *DDS_QosEnumName_lookup(const DDS_QosEnumName *names, size_t count, DDS_Long value)
{
    for (size_t i = 0; i < count; i++) {
        if (names[i].value == value) {
            return names[i].name;
        }
    }
    return nullptr;
}

void DDS_QosPolicy_logInconsistentEntityI(const char *methodName, const char *entityName, const char *fieldName,
                                          QELXMLSaveContext *context)
{
    printRecord(methodName, DDS_LOG_INCONSISTENT_ENTITY_FIELD_ss, entityName, fieldName);
    context->error = 1;
}

namespace {

size_t fieldSize(DDS_QosFieldShape shape)
{
    switch (shape) {
    case DDS_QOS_FIELD_BOOLEAN:
        return sizeof(DDS_Boolean);
    case DDS_QOS_FIELD_DURATION:
        return sizeof(DDS_Duration_t);
    case DDS_QOS_FIELD_ALLOCATION:
        return sizeof(DDS_AllocationSettings_t);
    default:
        return sizeof(DDS_Long);
    }
}

bool fieldDiffers(const DDS_QosField &field, const void *value, const void *base)
{
    return memcmp((const char *)value + field.offset, (const char *)base + field.offset, fieldSize(field.shape)) != 0;
}

} // namespace

int DDS_QosFields_firstDifferenceI(const void *left, const void *right, const DDS_QosField *fields, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (fieldDiffers(fields[i], left, right)) {
            return (int)i;
        }
    }
    return -1;
}

DDS_Boolean DDS_QosFields_equalI(const void *left, const void *right, const DDS_QosField *fields, size_t count)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_QosFields_firstDifferenceI(left, right, fields, count) < 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

QELBool DDS_QosFields_saveI(const char *entityName, const void *value, const void *base, const DDS_QosField *fields,
                            size_t count, QELXMLSaveContext *context)
{
    for (size_t i = 0; i < count; i++) {
        const DDS_QosField &field = fields[i];
        const void *at = (const char *)value + field.offset;
        if ((field.flags & DDS_QOS_FIELD_NOT_WRITTEN) ||
            ((field.flags & DDS_QOS_FIELD_WHEN_DIFFERENT) && base != nullptr && !fieldDiffers(field, value, base))) {
            continue;
        }
        switch (field.shape) {
        case DDS_QOS_FIELD_INT:
            DDS_XMLHelper_save_int(field.name, longAt(value, field.offset), context);
            break;
        case DDS_QOS_FIELD_UNSIGNED:
            DDS_XMLHelper_save_unsigned_int(field.name, (DDS_UnsignedLong)longAt(value, field.offset), context);
            break;
        case DDS_QOS_FIELD_LENGTH:
            DDS_XMLHelper_save_length(field.name, longAt(value, field.offset), context);
            break;
        case DDS_QOS_FIELD_NAMED_LENGTH: {
            const DDS_Long v = longAt(value, field.offset);
            const char *name = DDS_QosEnumName_lookup(field.names, field.nameCount, v);
            if (name != nullptr) {
                DDS_XMLHelper_save_string(field.name, name, context);
            } else {
                DDS_XMLHelper_save_length(field.name, v, context);
            }
            break;
        }
        case DDS_QOS_FIELD_BOOLEAN:
            DDS_XMLHelper_save_boolean(field.name, *(const DDS_Boolean *)at, context);
            break;
        case DDS_QOS_FIELD_DURATION: {
            const DDS_Duration_t duration = durationAt(value, field.offset);
            /* Against a base an infinite value that differs must be written, or reading it back keeps the base's. */
            if ((field.flags & DDS_QOS_FIELD_WHEN_FINITE) &&
                (duration.sec == DDS_DURATION_INFINITE_SEC || duration.nanosec == DDS_DURATION_INFINITE_NSEC) &&
                (base == nullptr || !fieldDiffers(field, value, base))) {
                break;
            }
            DDS_Duration_save(field.name, &duration, context);
            break;
        }
        case DDS_QOS_FIELD_ENUM: {
            const char *name = DDS_QosEnumName_lookup(field.names, field.nameCount, longAt(value, field.offset));
            if (name == nullptr) {
                DDS_QosPolicy_logInconsistentEntityI("DDS_QosFields_saveI", entityName, field.name, context);
                return QEL_FALSE;
            }
            DDS_XMLHelper_save_string(field.name, name, context);
            break;
        }
        case DDS_QOS_FIELD_ALLOCATION:
            DDS_AllocationSettings_t_save(field.name, (const DDS_AllocationSettings_t *)at, context);
            break;
        }
    }
    return QEL_TRUE;
}

void DDS_QosPolicy_saveElementI(const char *elementName, const void *value, const void *base,
                                const DDS_QosField *fields, size_t count, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_OPEN_ELEMENT, context);
    if (!DDS_QosFields_saveI(elementName, value, base, fields, count, context)) {
        return;
    }
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
