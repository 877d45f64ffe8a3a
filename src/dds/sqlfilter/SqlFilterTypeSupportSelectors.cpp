#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

bool DDS_SqlTypeSupport_g_pluginDeserialization = false;
bool DDS_SqlTypeSupport_g_pluginInitialization = false;
bool DDS_SqlTypeSupport_g_deserializeAll = false;
bool DDS_SqlTypeSupport_g_wholeSampleReading = false;
