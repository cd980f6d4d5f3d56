// sfxpack's entry: reads the command line, with the files it names, and
// hands over to packing or inspecting.  The exit statuses are PACK_EXIT_
// (options.h).
#include "argfile.h"
#include "examine.h"
#include "options.h"
#include "pack.h"
#include "platform.h"

int main(int argc, char **argv)
{
    PlatformUtf8Arguments(&argc, &argv);
    PackOptions options;
    int status = ExpandArgumentFiles(&argc, &argv);
    if (status == PACK_EXIT_OK)
        status = ParseOptions(argc, argv, &options);
    if (status != PACK_EXIT_OK)
        return status;
    switch (options.mode) {
    case PACK_HELP:
        PrintHelp();
        return PACK_EXIT_OK;
    case PACK_VERSION:
        PrintVersion();
        return PACK_EXIT_OK;
    case PACK_HELP_MAN:
        PrintHelpMan();
        return PACK_EXIT_OK;
    case PACK_INSPECT:
        return RunInspect(options);
    default:
        return RunPack(options, argv[0]);
    }
}
