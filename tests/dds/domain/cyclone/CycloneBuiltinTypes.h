#ifndef QEL_TESTS_DDS_DOMAIN_CYCLONE_CYCLONEBUILTINTYPES_H
#define QEL_TESTS_DDS_DOMAIN_CYCLONE_CYCLONEBUILTINTYPES_H

#include <stdint.h>

/*
 * Cyclone DDS's serializer on the IDL types of the four predefined types,
 * behind plain arguments: its generated structs share their names with ours,
 * so they stay in a C file of their own. Type index 0 String, 1 Octets,
 * 2 KeyedString, 3 KeyedOctets; the body comes without the 4-octet header.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* The serialized body in a buffer to free with cycloneBuiltinFree; 0 on failure. */
int cycloneBuiltinWrite(int typeIndex, const char *key, const char *text, const unsigned char *octets, uint32_t length,
                        int xcdr2, int littleEndian, unsigned char **body, uint32_t *size);
/* Reads a body: the members in buffers to free with cycloneBuiltinFree; 0 when Cyclone refuses the data. */
int cycloneBuiltinRead(int typeIndex, const unsigned char *body, uint32_t size, int xcdr2, int littleEndian, char **key,
                       char **text, unsigned char **octets, uint32_t *length);
void cycloneBuiltinFree(void *buffer);
/* A service request's XCDR1 body (no header) in a buffer to free with cycloneBuiltinFree; 0 on failure. */
int cycloneServiceRequestWrite(int32_t serviceId, const unsigned char instanceId[16], const unsigned char *body,
                               uint32_t length, int littleEndian, unsigned char **out, uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif
