/* Linked into the game only in the sanitizer build. Closing the display at
 * exit unloads the GL driver, and LeakSanitizer then cannot name the library
 * of a leak it finds there ("<unknown module>"), so the suppressions for
 * system libraries stop matching. Libraries stay loaded until the process
 * ends instead; the game never loads one twice. */
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
