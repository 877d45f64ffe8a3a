#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2SETTINGS_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2SETTINGS_H

#include <stdint.h>

#include "dds/typecode/TypeCodeFactory.h"

struct REDAInlineMemoryProperty;

/* The settings of every dynamic-data initialization: six 32-bit words. */
struct DDS_DynamicDataProperty_t {
    int32_t buffer_initial_size;
    int32_t buffer_max_size; /* -1: unlimited */
    int32_t buffer_max_size_increment;
    int32_t reserved; /* carried unchanged */
    int32_t word;     /* carried; kept by the object */
    DDS_Boolean flag; /* carried; kept by the object as a flag */
};
typedef DDS_DynamicDataProperty_t DDS_DynamicDataProperty;

/* The property of a type support; a first-generation sample keeps its own copy. */
struct DDS_DynamicDataTypeProperty_t {
    DDS_DynamicDataProperty data;  /* of every sample made for the type */
    int32_t serializationWord;     /* carried */
    uint32_t max_size_serialized;  /* must be above 1 */
    int32_t initialSerializedSize; /* -1: computed from the type */
    DDS_Boolean trim;              /* shrink the memory of received samples back */
    DDS_Boolean keepSerialized;    /* keep received samples in serialized form */
};
typedef DDS_DynamicDataTypeProperty_t DDS_DynamicDataTypeProperty;

/* How a sample's inline memory is made. */
struct DDS_DynamicData2MemorySettings {
    uint32_t initialSize;
    int32_t maximumSize;
    int32_t growthPercentage;
};

/* The language under which dynamic data shares its TypeCodes in the factory's lists. */
#define DDS_DYNAMIC_DATA2_LANGUAGE 7
#define DDS_DYNAMIC_DATA2_OPTIMIZED_LEVEL 2
#define DDS_DYNAMIC_DATA2_USER_LEVEL 0

/* Whether the property's sizes are usable; the messages name the operation given. */
DDS_Boolean DDS_DynamicData2_checkProperty(const DDS_DynamicDataProperty *property, const char *operation);
/* Memory settings from a checked property; growth is left as it was when initial and maximum sizes are equal. */
void DDS_DynamicData2_setMemorySettings(DDS_DynamicData2MemorySettings *settings,
                                        const DDS_DynamicDataProperty *property);
/* The inline-memory property of a sample of the laid-out type under those settings. */
void DDS_DynamicData2_getInlineMemoryProperty(REDAInlineMemoryProperty *property,
                                              const DDS_DynamicData2MemorySettings *settings, const DDS_TypeCode *type);

/*
 * The factory's shared entry for the type at the optimization level, with
 * offsets (then the type's program set comes in *programs when asked for)
 * or without. The entry's reference is never given back by dynamic data.
 * Null on failure, every reference taken on the way given back.
 */
DDS_TypeCodeFactoryTypeCodeData *DDS_DynamicData2_assert_typecode(DDS_TypeCodeFactoryTypeCodeProgramsData **programs,
                                                                  const DDS_TypeCode *type, DDS_Boolean withOffsets,
                                                                  DDS_Long optimizationLevel);
/* The callbacks of the factory's list. */
DDS_TypeCode *DDS_DynamicData2_createTypeCodeWithOffsets(const DDS_TypeCode *type, DDS_Long level);
DDS_TypeCode *DDS_DynamicData2_createTypeCodeWithoutOffsets(const DDS_TypeCode *type, DDS_Long level);
void DDS_DynamicData2_destroyTypeCode(DDS_TypeCode *type);

#endif
