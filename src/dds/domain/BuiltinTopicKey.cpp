#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/InstanceHandle.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self, const DDS_BuiltinTopicKey_t *other)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (other == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "other");
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < 4; ++i) {
        if (self->value[i] != other->value[i]) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src)
{
    if (dst == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dst");
        return;
    }
    if (src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return;
    }
    *dst = *src;
}

void DDS_BuiltinTopicKey_initializeI(DDS_BuiltinTopicKey_t *key)
{
    for (int i = 0; i < 4; ++i) {
        key->value[i] = 0;
    }
}

void DDS_BuiltinTopicKey_assignI(const DDS_BuiltinTopicKey_t *src, DDS_BuiltinTopicKey_t *dst)
{
    *dst = *src;
}

void DDS_BuiltinTopicKey_from_instance_handleI(DDS_BuiltinTopicKey_t *key, const DDS_InstanceHandle_t *handle)
{
    for (int i = 0; i < 4; ++i) {
        const DDS_Octet *word = &handle->value[4 * i];
        key->value[i] = ((DDS_UnsignedLong)word[0] << 24) | ((DDS_UnsignedLong)word[1] << 16) |
                        ((DDS_UnsignedLong)word[2] << 8) | (DDS_UnsignedLong)word[3];
    }
}

void DDS_BuiltinTopicKey_to_instance_handleI(const DDS_BuiltinTopicKey_t *key, DDS_InstanceHandle_t *handle)
{
    for (int i = 0; i < 4; ++i) {
        DDS_Octet *word = &handle->value[4 * i];
        word[0] = (DDS_Octet)(key->value[i] >> 24);
        word[1] = (DDS_Octet)(key->value[i] >> 16);
        word[2] = (DDS_Octet)(key->value[i] >> 8);
        word[3] = (DDS_Octet)key->value[i];
    }
    handle->length = 16;
}

DDS_Boolean DDS_BuiltinTopicKey_is_participant_keyI(const DDS_BuiltinTopicKey_t *key)
{
    return key->value[3] == DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_BuiltinTopicKey_set_entity_idI(DDS_BuiltinTopicKey_t *key, DDS_UnsignedLong entityId)
{
    key->value[3] = entityId;
}
