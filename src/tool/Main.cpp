#include "tool/Driver.h"

int main(int argc, char **argv)
{
    return QosTool_run(argc, argv, QosTool_getFactoryBackend());
}
