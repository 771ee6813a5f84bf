/* A shared object with IsSupported but no GetPluginInfo: not a plug-in. */
#include "probe.h"

int IsSupported(const char* path, const unsigned char* head)
{
    (void)path;
    (void)head;
    probe_record("supported");
    return 1;
}
