#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Property.h"
#include "osapi/Heap.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

void DDS_Property_t_finalize(DDS_Property_t *self)
{
    DDS_String_free(self->name);
    DDS_String_free(self->value);
    self->name = nullptr;
    self->value = nullptr;
}

void DDS_Tag_t_finalize(DDS_Tag_t *self)
{
    DDS_String_free(self->name);
    DDS_String_free(self->value);
    self->name = nullptr;
    self->value = nullptr;
}

/* Both strings by string replace; on failure the destination holds neither. */
static QELBool DDS_NameValue_copyI(char **dstName, char **dstValue, const char *name, const char *value)
{
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "from->name");
    } else if (DDS_String_replace(dstName, name) == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(name));
    } else if (value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "from->value");
    } else if (DDS_String_replace(dstValue, value) == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(value));
    } else {
        return QEL_TRUE;
    }
    DDS_String_free(*dstName);
    DDS_String_free(*dstValue);
    *dstName = nullptr;
    *dstValue = nullptr;
    return QEL_FALSE;
}

DDS_Property_t *DDS_PropertySeq_copy_element(DDS_Property_t *self, const DDS_Property_t *from)
{
    if (!DDS_NameValue_copyI(&self->name, &self->value, from->name, from->value)) {
        return nullptr;
    }
    self->propagate = from->propagate;
    return self;
}

DDS_Tag_t *DDS_TagSeq_copy_element(DDS_Tag_t *self, const DDS_Tag_t *from)
{
    if (!DDS_NameValue_copyI(&self->name, &self->value, from->name, from->value)) {
        return nullptr;
    }
    return self;
}

/* Keeps the held buffer when it is long enough, else replaces it by a duplicate. */
static QELBool DDS_String_reuseOrDupI(char **holder, const char *text)
{
    size_t length = strlen(text);
    if (*holder != nullptr && strlen(*holder) >= length) {
        memcpy(*holder, text, length + 1);
        return QEL_TRUE;
    }
    char *copy = DDS_String_dup(text);
    if (copy == nullptr) {
        return QEL_FALSE;
    }
    DDS_String_free(*holder);
    *holder = copy;
    return QEL_TRUE;
}

DDS_Property_t *DDS_PropertySeq_copy_element_without_prefixI(DDS_Property_t *self, const DDS_Property_t *from,
                                                            const char *prefix, DDS_Boolean ignoreCase)
{
    if (prefix == nullptr || from->name == nullptr || from->value == nullptr) {
        return nullptr;
    }
    size_t prefixLength = strlen(prefix);
    int differs = ignoreCase ? REDAString_compareIgnoreCaseN(from->name, prefix, (int32_t)prefixLength)
                             : strncmp(from->name, prefix, prefixLength);
    if (differs != 0) {
        return nullptr;
    }
    if (!DDS_String_reuseOrDupI(&self->name, from->name + prefixLength)) {
        return nullptr;
    }
    if (!DDS_String_reuseOrDupI(&self->value, from->value)) {
        DDS_String_free(self->name);
        self->name = nullptr;
        return nullptr;
    }
    self->propagate = from->propagate;
    return self;
}

static DDS_Boolean DDS_PropertySeq_copyElementStep(DDS_Property_t *target, const DDS_Property_t *source)
{
    return DDS_PropertySeq_copy_element(target, source) != nullptr;
}

static void DDS_PropertySeq_releaseElementStep(DDS_Property_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_Property_t_finalize(slot);
}

static DDS_Boolean DDS_TagSeq_copyElementStep(DDS_Tag_t *target, const DDS_Tag_t *source)
{
    return DDS_TagSeq_copy_element(target, source) != nullptr;
}

static void DDS_TagSeq_releaseElementStep(DDS_Tag_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_Tag_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_PropertySeq, DDS_Property_t, nullptr, DDS_PropertySeq_copyElementStep,
                    DDS_PropertySeq_releaseElementStep)
DDS_SEQUENCE_DEFINE(DDS_TagSeq, DDS_Tag_t, nullptr, DDS_TagSeq_copyElementStep, DDS_TagSeq_releaseElementStep)

/*
 * Both element kinds begin with the name and value pointers, so one set of
 * list routines serves properties and tags through this small view.
 */
struct DDS_NameValueListOps {
    DDS_Long (*getLength)(void *list);
    DDS_Long (*getMaximum)(void *list);
    DDS_Boolean (*ensureLength)(void *list, DDS_Long length, DDS_Long maximum);
    DDS_Boolean (*setLength)(void *list, DDS_Long length);
    void *(*getReference)(void *list, DDS_Long i);
};

struct DDS_NameValue {
    char *name;
    char *value;
};

static_assert(offsetof(DDS_Property_t, value) == offsetof(DDS_Tag_t, value), "name and value lead both elements");

#define DDS_NAME_VALUE_LIST_OPS(SEQ, T)                                                                          \
    static DDS_Long SEQ##_opsGetLength(void *list) { return SEQ##_get_length((SEQ *)list); }                   \
    static DDS_Long SEQ##_opsGetMaximum(void *list) { return SEQ##_get_maximum((SEQ *)list); }                 \
    static DDS_Boolean SEQ##_opsEnsureLength(void *list, DDS_Long length, DDS_Long maximum)                    \
    {                                                                                                          \
        return SEQ##_ensure_length((SEQ *)list, length, maximum);                                              \
    }                                                                                                          \
    static DDS_Boolean SEQ##_opsSetLength(void *list, DDS_Long length)                                         \
    {                                                                                                          \
        return SEQ##_set_length((SEQ *)list, length);                                                          \
    }                                                                                                          \
    static void *SEQ##_opsGetReference(void *list, DDS_Long i) { return SEQ##_get_reference((SEQ *)list, i); } \
    static const DDS_NameValueListOps SEQ##_g_nameValueOps = {SEQ##_opsGetLength, SEQ##_opsGetMaximum,         \
                                                              SEQ##_opsEnsureLength, SEQ##_opsSetLength,       \
                                                              SEQ##_opsGetReference}

DDS_NAME_VALUE_LIST_OPS(DDS_PropertySeq, DDS_Property_t);
DDS_NAME_VALUE_LIST_OPS(DDS_TagSeq, DDS_Tag_t);

/* A NULL name ends the walk: lists are filled from the front. Logs under methodName, the caller's operation. */
static DDS_NameValue *DDS_NameValueList_lookupI(const char *methodName, const DDS_NameValueListOps *ops, void *list,
                                                const char *name)
{
    if (name == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    DDS_Long length = ops->getLength(list);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_NameValue *element = (DDS_NameValue *)ops->getReference(list, i);
        if (element == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s, "get reference");
            return nullptr;
        }
        if (element->name == nullptr) {
            return nullptr;
        }
        if (strcmp(element->name, name) == 0) {
            return element;
        }
    }
    return nullptr;
}

DDS_Property_t *DDS_PropertySeq_lookup_element(DDS_PropertySeq *self, const char *name)
{
    return (DDS_Property_t *)DDS_NameValueList_lookupI(__func__, &DDS_PropertySeq_g_nameValueOps, self, name);
}

DDS_Tag_t *DDS_TagSeq_lookup_element(DDS_TagSeq *self, const char *name)
{
    return (DDS_Tag_t *)DDS_NameValueList_lookupI(__func__, &DDS_TagSeq_g_nameValueOps, self, name);
}

/*
 * Add refuses an existing name; assert replaces its value. Propagate flags
 * are left to the caller. Logs under methodName, the caller's operation.
 */
static DDS_ReturnCode_t DDS_NameValueList_addOrAssertI(const char *methodName, const DDS_NameValueListOps *ops,
                                                       void *list, DDS_NameValue **out, const char *name,
                                                       const char *value, QELBool replace)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    if (name == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s, "name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_NameValue *element = DDS_NameValueList_lookupI(methodName, ops, list, name);
    DDS_Long oldLength = ops->getLength(list);
    QELBool isNew = (element == nullptr);
    if (!isNew && !replace) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s,
                      "new element. ELEMENT ALREADY EXISTS. EITHER REMOVE THIS CALL OR CALL assert_element "
                      "INSTEAD.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (isNew) {
        DDS_Long maximum = ops->getMaximum(list);
        DDS_Long grownMaximum = (oldLength + 1 > maximum) ? oldLength + 10 : maximum;
        if (!ops->ensureLength(list, oldLength + 1, grownMaximum)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        element = (DDS_NameValue *)ops->getReference(list, oldLength);
        if (element == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_GET_FAILURE_s, "reference");
            ops->setLength(list, oldLength);
            return DDS_RETCODE_ERROR;
        }
        if (DDS_String_replace(&element->name, name) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_OUT_OF_RESOURCES_s, "name");
            goto undoNew;
        }
    }
    if (DDS_String_replace(&element->value, value) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_OUT_OF_RESOURCES_s, "value");
        if (isNew) {
            goto undoNew;
        }
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (out != nullptr) {
        *out = element;
    }
    return DDS_RETCODE_OK;

undoNew:
    DDS_String_free(element->name);
    DDS_String_free(element->value);
    element->name = nullptr;
    element->value = nullptr;
    ops->setLength(list, oldLength);
    return DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t DDS_PropertySeq_add_element(DDS_PropertySeq *self, DDS_Property_t **element, const char *name,
                                             const char *value)
{
    return DDS_NameValueList_addOrAssertI(__func__, &DDS_PropertySeq_g_nameValueOps, self, (DDS_NameValue **)element,
                                          name, value, QEL_FALSE);
}

DDS_ReturnCode_t DDS_TagSeq_add_element(DDS_TagSeq *self, DDS_Tag_t **element, const char *name, const char *value)
{
    return DDS_NameValueList_addOrAssertI(__func__, &DDS_TagSeq_g_nameValueOps, self, (DDS_NameValue **)element, name,
                                          value, QEL_FALSE);
}

DDS_ReturnCode_t DDS_PropertySeq_assert_element(DDS_PropertySeq *self, DDS_Property_t **element, const char *name,
                                                const char *value)
{
    return DDS_NameValueList_addOrAssertI(__func__, &DDS_PropertySeq_g_nameValueOps, self, (DDS_NameValue **)element,
                                          name, value, QEL_TRUE);
}

DDS_ReturnCode_t DDS_TagSeq_assert_element(DDS_TagSeq *self, DDS_Tag_t **element, const char *name,
                                           const char *value)
{
    return DDS_NameValueList_addOrAssertI(__func__, &DDS_TagSeq_g_nameValueOps, self, (DDS_NameValue **)element, name,
                                          value, QEL_TRUE);
}

DDS_ReturnCode_t DDS_PropertySeq_remove_element(DDS_PropertySeq *self, const char *name)
{
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Long length = DDS_PropertySeq_get_length(self);
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Property_t *element = DDS_PropertySeq_get_reference(self, i);
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference");
            return DDS_RETCODE_ERROR;
        }
        if (element->name == nullptr || strcmp(element->name, name) != 0) {
            continue;
        }
        DDS_Property_t_finalize(element);
        /* Later elements move down by pointer; the vacated last slot keeps no strings. */
        for (DDS_Long j = i + 1; j < length; ++j) {
            DDS_Property_t *next = DDS_PropertySeq_get_reference(self, j);
            DDS_Property_t *previous = DDS_PropertySeq_get_reference(self, j - 1);
            if (next == nullptr || previous == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference");
                return DDS_RETCODE_ERROR;
            }
            *previous = *next;
            next->name = nullptr;
            next->value = nullptr;
        }
        if (!DDS_PropertySeq_set_length(self, length - 1)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    return DDS_RETCODE_PRECONDITION_NOT_MET;
}

static QELBool DDS_String_equalsI(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return strcmp(left, right) == 0;
}

DDS_Boolean DDS_PropertySeq_equals(const DDS_PropertySeq *left, const DDS_PropertySeq *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    DDS_Long length = DDS_PropertySeq_get_length((DDS_PropertySeq *)left);
    if (length != DDS_PropertySeq_get_length((DDS_PropertySeq *)right)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *l = DDS_PropertySeq_get_reference((DDS_PropertySeq *)left, i);
        const DDS_Property_t *r = DDS_PropertySeq_get_reference((DDS_PropertySeq *)right, i);
        if (l == nullptr || r == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_String_equalsI(l->name, r->name) || !DDS_String_equalsI(l->value, r->value) ||
            l->propagate != r->propagate) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TagSeq_equals(const DDS_TagSeq *left, const DDS_TagSeq *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    DDS_Long length = DDS_TagSeq_get_length((DDS_TagSeq *)left);
    if (length != DDS_TagSeq_get_length((DDS_TagSeq *)right)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag_t *l = DDS_TagSeq_get_reference((DDS_TagSeq *)left, i);
        if (l == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference of left TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_Tag_t *r = DDS_TagSeq_get_reference((DDS_TagSeq *)right, i);
        if (r == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference of right TagSeq");
            return DDS_BOOLEAN_FALSE;
        }
        if ((l->name == nullptr) != (r->name == nullptr) || (l->value == nullptr) != (r->value == nullptr)) {
            return DDS_BOOLEAN_FALSE;
        }
        if (l->name == nullptr || l->value == nullptr) {
            continue;
        }
        if (strcmp(l->name, r->name) != 0 || strcmp(l->value, r->value) != 0) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
