#ifndef QEL_DDS_SQLFILTER_SQLFILTERTYPESUPPORTSELECTORSI_H
#define QEL_DDS_SQLFILTER_SQLFILTERTYPESUPPORTSELECTORSI_H

#include <stdbool.h>

/*
 * Process-wide switches of the filter's deserialization. Nothing in the
 * system sets them; tests flip them to reach the other path.
 *   pluginDeserialization: deserialize with the plug-in tree's own
 *     operations instead of the XCDR interpreter (and keep built-in member
 *     TypeCodes as they are).
 *   pluginInitialization: initialize samples through the plug-in tree.
 *   deserializeAll: deserialize members the expression does not use too.
 *   wholeSampleReading: read every serialized sample whole, never with
 *     the skip program (filters compiled while it is set).
 */
extern bool DDS_SqlTypeSupport_g_pluginDeserialization;
extern bool DDS_SqlTypeSupport_g_pluginInitialization;
extern bool DDS_SqlTypeSupport_g_deserializeAll;
extern bool DDS_SqlTypeSupport_g_wholeSampleReading;

#endif
