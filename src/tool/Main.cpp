#include "osapi/Heap.h"
#include "tool/Driver.h"
#include "xmlutils/Parser.h"

int main(int argc, char **argv)
{
    /* A request builds the whole profile tree on the heap: large pages spare it most of its page faults. */
    (void)QELOsapiHeap_useLargePages(QEL_TRUE);
    int status = QosTool_run(argc, argv, QosTool_getFactoryBackend());
    /* The program ends with nothing of its own left allocated, so a leak checker can watch it whole. */
    QELXMLUTILS_tearDownLibrary();
    return status;
}
