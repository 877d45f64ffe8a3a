#ifndef QEL_BENCH_BUILTIN_CYCLONEBUILTINBENCH_H
#define QEL_BENCH_BUILTIN_CYCLONEBUILTINBENCH_H

#include <stdint.h>

/*
 * Cyclone DDS's serializer on the IDL twins of KeyedString and Octets, kept in
 * a C file of its own: its generated structs share their names with ours.
 * One sample and one output stream per kind, reused by every call.
 */
#ifdef __cplusplus
extern "C" {
#endif

void cycloneBenchSetKeyedString(const char *key, const char *value);
void cycloneBenchSetOctets(const unsigned char *octets, uint32_t length);
/* Writes the sample (0 KeyedString, 1 Octets) under XCDR2 little-endian; the body's size. */
uint32_t cycloneBenchWrite(int kind);
/* Reads the last body written back into a sample of the kind. */
void cycloneBenchRead(int kind);

#ifdef __cplusplus
}
#endif

#endif
