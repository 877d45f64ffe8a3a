#ifndef QEL_TESTS_DDS_XML_STANDINPLUGINS_H
#define QEL_TESTS_DDS_XML_STANDINPLUGINS_H

/*
 * Stand-ins for the modules that plug into the DDS XML parser but are built
 * elsewhere: a <qos_profile> class that only keeps its name, base and
 * default marks, and a type-definition module whose nested parser records
 * the files it is asked to read.
 */

#include <string>
#include <vector>

#include "dds/xml/QosProfilePlugin.h"
#include "dds/xml/TypeDefinition.h"

/* Installs the stand-in profile class while alive. */
class StandInQosProfile {
public:
    StandInQosProfile();
    ~StandInQosProfile();
    /* "tag:topic" for every QoS element created, the topic being the parse context's user data. */
    static std::vector<std::string> &qosElementsSeen();
};

/* Installs the stand-in type definitions while alive; nested parses succeed unless told otherwise. */
class StandInTypeDefinitions {
public:
    StandInTypeDefinitions();
    ~StandInTypeDefinitions();
    static std::vector<std::string> &filesParsed();
    static bool &failNestedParse();
};

#endif
