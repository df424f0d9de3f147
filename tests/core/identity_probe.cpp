// Prints what GetIPAddress answers on this machine (run by tst_sysmachine
// with a hosts file and a host name of the test's own).
#include "SysMachine.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", qPrintable(GetIPAddress()));
    return 0;
}
