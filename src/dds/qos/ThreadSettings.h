#ifndef QEL_DDS_QOS_THREADSETTINGS_H
#define QEL_DDS_QOS_THREADSETTINGS_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "osapi/CpuBitmap.h"

/*
 * The settings of one middleware thread: kinds, priority, stack size and
 * the CPUs it may run on, with the rotation among them.
 */

#define DDS_THREAD_SETTINGS_FLOATING_POINT 0x01u
#define DDS_THREAD_SETTINGS_STDIO 0x02u
#define DDS_THREAD_SETTINGS_REALTIME_PRIORITY 0x08u
#define DDS_THREAD_SETTINGS_PRIORITY_ENFORCE 0x10u

enum DDS_ThreadSettingsCpuRotationKind : DDS_Long {
    DDS_THREAD_SETTINGS_CPU_NO_ROTATION = 0,
    DDS_THREAD_SETTINGS_CPU_RR_ROTATION = 1
};

/* Highest CPU number a core CPU set holds. */
#define DDS_THREAD_SETTINGS_CPU_MAX 1023

struct DDS_ThreadSettings_t {
    DDS_UnsignedLong mask;
    DDS_Long priority;
    DDS_Long stack_size; /* -1: the platform default */
    DDS_LongSeq cpu_list;
    DDS_ThreadSettingsCpuRotationKind cpu_rotation;
};

#define DDS_THREAD_SETTINGS_DEFAULT {0u, 0, -1, DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION}

void DDS_ThreadSettings_t_initialize(DDS_ThreadSettings_t *self);
void DDS_ThreadSettings_t_finalize(DDS_ThreadSettings_t *self);
/* Null for a null argument or when the CPU list could not be copied. */
DDS_ThreadSettings_t *DDS_ThreadSettings_t_copy(DDS_ThreadSettings_t *self, const DDS_ThreadSettings_t *from);
/* The CPU lists compare as sets: {1, 2} equals {2, 1}. */
DDS_Boolean DDS_ThreadSettings_t_equals(const DDS_ThreadSettings_t *left, const DDS_ThreadSettings_t *right);

/* The rotation is one of the two kinds; the conversion below refuses any other. */
DDS_Boolean DDS_ThreadSettings_t_is_consistentI(const DDS_ThreadSettings_t *self);

/* CPU numbers outside 0..1023 are left out; a rotation other than 0 or 1 is stored as 0 and refused. */
DDS_ReturnCode_t DDS_ThreadSettings_CpuListToBitmap(QELOsapiCpuBitmap *bitmap, const DDS_LongSeq *cpuList,
                                                    DDS_ThreadSettingsCpuRotationKind rotation);
/* The list comes back sorted and without duplicates. */
DDS_ReturnCode_t DDS_ThreadSettings_CpuListFromBitmap(const QELOsapiCpuBitmap *bitmap, DDS_LongSeq *cpuList,
                                                      DDS_ThreadSettingsCpuRotationKind *rotation);

void DDS_ThreadSettings_save(const char *name, const DDS_ThreadSettings_t *self, QELXMLSaveContext *context);

#endif
