// sfxpack's entry: reads the command line and hands over to packing or
// inspecting.  Exit status 0 on success, 1 when the work failed, 2 when the
// command line itself was wrong.
#include "examine.h"
#include "options.h"
#include "pack.h"

int main(int argc, char **argv)
{
    PackOptions options;
    if (!ParseOptions(argc, argv, &options))
        return 2;
    switch (options.mode) {
    case PACK_HELP:
        PrintHelp();
        return 0;
    case PACK_INSPECT:
        return RunInspect(options);
    default:
        return RunPack(options, argv[0]);
    }
}
