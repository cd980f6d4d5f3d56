// The image's load-configuration record.  Its one field that matters here,
// DependentLoadFlags (the 16 bits after CSDVersion, still called Reserved1 in
// mingw's headers), tells Windows 10 and later to resolve the libraries that
// the image and its imports pull in from the system folder only, before the
// entry point could narrow the search itself.  The linker points the image's
// load-configuration directory at this symbol (kept by --require-defined).
#include <windows.h>

extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY),    // Size
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    LOAD_LIBRARY_SEARCH_SYSTEM32,           // DependentLoadFlags
    0, 0, 0, 0
};

static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY) == (sizeof(void *) == 8 ? 112 : 72),
              "the record as far as SEHandlerCount");
