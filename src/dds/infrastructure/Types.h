#ifndef QEL_DDS_INFRASTRUCTURE_TYPES_H
#define QEL_DDS_INFRASTRUCTURE_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* Basic value types of the DDS programming interface. */
typedef uint8_t DDS_Boolean; /* one octet: 1 true or success, 0 false or failure */
typedef uint8_t DDS_Octet;
typedef char DDS_Char;
typedef char16_t DDS_Wchar;
typedef int16_t DDS_Short;
typedef uint16_t DDS_UnsignedShort;
typedef int32_t DDS_Long;
typedef uint32_t DDS_UnsignedLong;
typedef int64_t DDS_LongLong;
typedef uint64_t DDS_UnsignedLongLong;
typedef float DDS_Float;
typedef double DDS_Double;
typedef long double DDS_LongDouble;
typedef int32_t DDS_Enum;

#define DDS_BOOLEAN_TRUE ((DDS_Boolean)1)
#define DDS_BOOLEAN_FALSE ((DDS_Boolean)0)

/* Return codes of the DDS programming interface. */
typedef int32_t DDS_ReturnCode_t;
#define DDS_RETCODE_OK ((DDS_ReturnCode_t)0)
#define DDS_RETCODE_ERROR ((DDS_ReturnCode_t)1)
#define DDS_RETCODE_UNSUPPORTED ((DDS_ReturnCode_t)2)
#define DDS_RETCODE_BAD_PARAMETER ((DDS_ReturnCode_t)3)
#define DDS_RETCODE_PRECONDITION_NOT_MET ((DDS_ReturnCode_t)4)
#define DDS_RETCODE_OUT_OF_RESOURCES ((DDS_ReturnCode_t)5)
#define DDS_RETCODE_NOT_ENABLED ((DDS_ReturnCode_t)6)
#define DDS_RETCODE_IMMUTABLE_POLICY ((DDS_ReturnCode_t)7)
#define DDS_RETCODE_INCONSISTENT_POLICY ((DDS_ReturnCode_t)8)
#define DDS_RETCODE_ALREADY_DELETED ((DDS_ReturnCode_t)9)
#define DDS_RETCODE_TIMEOUT ((DDS_ReturnCode_t)10)
#define DDS_RETCODE_NO_DATA ((DDS_ReturnCode_t)11)
#define DDS_RETCODE_ILLEGAL_OPERATION ((DDS_ReturnCode_t)12)

/* Counts in QoS policies. */
#define DDS_LENGTH_UNLIMITED ((DDS_Long)-1)
#define DDS_LENGTH_AUTO ((DDS_Long)-2)

/*
 * A span of time. Infinite when either field is 0x7FFFFFFF (canonical form:
 * both); zero is (0, 0); the automatic duration is (-1, 0).
 */
struct DDS_Duration_t {
    DDS_Long sec;
    DDS_UnsignedLong nanosec;
};

#define DDS_DURATION_INFINITE_SEC ((DDS_Long)0x7FFFFFFF)
#define DDS_DURATION_INFINITE_NSEC ((DDS_UnsignedLong)0x7FFFFFFFu)
#define DDS_DURATION_ZERO_SEC ((DDS_Long)0)
#define DDS_DURATION_ZERO_NSEC ((DDS_UnsignedLong)0u)
#define DDS_DURATION_AUTO_SEC ((DDS_Long)-1)
#define DDS_DURATION_AUTO_NSEC ((DDS_UnsignedLong)0u)

#define DDS_DURATION_INFINITE {DDS_DURATION_INFINITE_SEC, DDS_DURATION_INFINITE_NSEC}
#define DDS_DURATION_ZERO {DDS_DURATION_ZERO_SEC, DDS_DURATION_ZERO_NSEC}
#define DDS_DURATION_AUTO {DDS_DURATION_AUTO_SEC, DDS_DURATION_AUTO_NSEC}

extern const DDS_Duration_t DDS_DURATION_INFINITE_VALUE;
extern const DDS_Duration_t DDS_DURATION_ZERO_VALUE;
extern const DDS_Duration_t DDS_DURATION_AUTO_VALUE;

/* A point in time: seconds and nanoseconds since the epoch. */
struct DDS_Time_t {
    DDS_Long sec;
    DDS_UnsignedLong nanosec;
};

/* 16-bit identifiers kept in sequences. */
typedef DDS_UnsignedShort DDS_EncapsulationId_t;
typedef DDS_Short DDS_DataRepresentationId_t;

typedef DDS_Long DDS_QosPolicyId_t;

/* A policy id and how often it was found incompatible. */
struct DDS_QosPolicyCount {
    DDS_QosPolicyId_t policy_id;
    DDS_Long count;
};

/* 16 octets in network byte order: 12-octet prefix and 4-octet entity id. */
struct DDS_GUID_t {
    DDS_Octet value[16];
};

struct DDS_SequenceNumber_t {
    DDS_Long high;
    DDS_UnsignedLong low;
};

struct DDS_SampleIdentity {
    DDS_GUID_t writer_guid;
    DDS_SequenceNumber_t sequence_number;
};

struct DDS_MessageIdentity_t {
    DDS_GUID_t source_guid;
    DDS_SequenceNumber_t sequence_number;
};

struct DDS_ProductVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
    DDS_Octet release;
    DDS_Octet revision;
};

struct DDS_KindPortAddress_t {
    DDS_Long kind;
    DDS_UnsignedLong port;
    DDS_Octet address[16];
};

/* How the storage of a sequence's new elements is prepared. */
struct DDS_ElementAllocationParams_t {
    DDS_Boolean pointer_members;
    DDS_Boolean optional_members;
    DDS_Boolean member_storage;
};

/* How a sequence's element slots are released. */
struct DDS_ElementDeallocationParams_t {
    DDS_Boolean pointer_members;
    DDS_Boolean optional_members;
};

#define DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}
#define DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE}

extern const DDS_ElementAllocationParams_t DDS_g_element_allocation_params_default;
extern const DDS_ElementDeallocationParams_t DDS_g_element_deallocation_params_default;

#endif
