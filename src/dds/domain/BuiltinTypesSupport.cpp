#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

template <typename Sample>
void freeMembers(Sample *sample);

template <>
void freeMembers(DDS_StringWrapper *sample)
{
    DDS_String_free(sample->value);
}

template <>
void freeMembers(DDS_KeyedString *sample)
{
    DDS_String_free(sample->key);
    DDS_String_free(sample->value);
}

template <>
void freeMembers(DDS_Octets *sample)
{
    if (sample->value != nullptr) {
        QELOsapiHeap_freeArray(sample->value);
    }
}

template <>
void freeMembers(DDS_KeyedOctets *sample)
{
    DDS_String_free(sample->key);
    if (sample->value != nullptr) {
        QELOsapiHeap_freeArray(sample->value);
    }
}

DDS_Boolean initializeSample(DDS_StringWrapper *sample, DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes)
{
    return DDS_String_initialize_exI(&sample->value, allocatePointers, 1, sizes);
}

DDS_Boolean initializeSample(DDS_KeyedString *sample, DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes)
{
    return DDS_KeyedString_initialize_exI(sample, allocatePointers, 1, sizes);
}

DDS_Boolean initializeSample(DDS_Octets *sample, DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes)
{
    return DDS_Octets_initialize_exI(sample, allocatePointers, 1, sizes);
}

DDS_Boolean initializeSample(DDS_KeyedOctets *sample, DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes)
{
    return DDS_KeyedOctets_initialize_exI(sample, allocatePointers, 1, sizes);
}

/* A zero-filled record, initialized; what names the failure: "sample" or "key". */
template <typename Sample>
Sample *createSample(DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes, const char *method,
                     const char *what, const char *heapTypeName)
{
    Sample *sample = nullptr;
    QELOsapiHeap_reallocateTyped(&sample, QELOsapiHeap_clampSize(sizeof(Sample)), -1, QEL_FALSE, QEL_FALSE,
                                 "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE, heapTypeName);
    if (sample == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, what);
        return nullptr;
    }
    if (!initializeSample(sample, allocatePointers, sizes)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_INITIALIZE_FAILURE_s, what);
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

template <typename Sample>
void destroySample(Sample *sample)
{
    if (sample == nullptr) {
        return;
    }
    freeMembers(sample);
    QELOsapiHeap_freeStructure(sample);
}

} // namespace

DDS_StringWrapper *DDS_StringPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                           const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_StringWrapper>(allocatePointers, sizes, __func__, "sample", "DDS_StringWrapper");
}

DDS_KeyedString *DDS_KeyedStringPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                              const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_KeyedString>(allocatePointers, sizes, __func__, "sample", "DDS_KeyedString");
}

DDS_Octets *DDS_OctetsPluginSupport_create_data_exI(DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_Octets>(allocatePointers, sizes, __func__, "sample", "DDS_Octets");
}

DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                              const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_KeyedOctets>(allocatePointers, sizes, __func__, "sample", "DDS_KeyedOctets");
}

DDS_KeyedString *DDS_KeyedStringPluginSupport_create_key_exI(DDS_Boolean allocatePointers,
                                                             const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_KeyedString>(allocatePointers, sizes, __func__, "key", "DDS_KeyedString");
}

DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_key_exI(DDS_Boolean allocatePointers,
                                                             const DDS_BuiltinTypeSizes *sizes)
{
    return createSample<DDS_KeyedOctets>(allocatePointers, sizes, __func__, "key", "DDS_KeyedOctets");
}

QELBool DDS_StringPluginSupport_create_data(void **sample, void *sizes)
{
    *sample = DDS_StringPluginSupport_create_data_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return QEL_TRUE;
}

QELBool DDS_KeyedStringPluginSupport_create_data(void **sample, void *sizes)
{
    *sample = DDS_KeyedStringPluginSupport_create_data_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return QEL_TRUE;
}

QELBool DDS_OctetsPluginSupport_create_data(void **sample, void *sizes)
{
    *sample = DDS_OctetsPluginSupport_create_data_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return QEL_TRUE;
}

QELBool DDS_KeyedOctetsPluginSupport_create_data(void **sample, void *sizes)
{
    *sample = DDS_KeyedOctetsPluginSupport_create_data_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return QEL_TRUE;
}

void *DDS_KeyedStringPluginSupport_create_key(void **key, void *sizes)
{
    *key = DDS_KeyedStringPluginSupport_create_key_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return *key;
}

void *DDS_KeyedOctetsPluginSupport_create_key(void **key, void *sizes)
{
    *key = DDS_KeyedOctetsPluginSupport_create_key_exI(1, (const DDS_BuiltinTypeSizes *)sizes);
    return *key;
}

void DDS_StringPluginSupport_destroy_data(DDS_StringWrapper *sample)
{
    destroySample(sample);
}

void DDS_KeyedStringPluginSupport_destroy_data(DDS_KeyedString *sample)
{
    destroySample(sample);
}

void DDS_OctetsPluginSupport_destroy_data(DDS_Octets *sample)
{
    destroySample(sample);
}

void DDS_KeyedOctetsPluginSupport_destroy_data(DDS_KeyedOctets *sample)
{
    destroySample(sample);
}

const char *DDS_StringTypeSupport_get_type_name(void)
{
    return PRES_TYPEPLUGIN_STRING_TYPE_NAME;
}

const char *DDS_KeyedStringTypeSupport_get_type_name(void)
{
    return PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME;
}

const char *DDS_OctetsTypeSupport_get_type_name(void)
{
    return PRES_TYPEPLUGIN_OCTETS_TYPE_NAME;
}

const char *DDS_KeyedOctetsTypeSupport_get_type_name(void)
{
    return PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME;
}
