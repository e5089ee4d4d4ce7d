/* A C host of libQelSigner.so over dlopen: argv[1] the module, argv[2] what
 * it does before it returns from main, without QelSign_UnInitialize as many
 * hosts do: "initialize", "sign" (one signature without a dialog),
 * "unload" (one signature, then dlclose) or "confirm" (one signature that
 * the user confirms in the module's dialog, under profile 0 with its Yes,
 * No and Cancel). Exit 0 when every call succeeded; with "confirm" the
 * signature's code (0, 11 for No, 12 for Cancel). */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*NoArguments)(void);
typedef int32_t (*SetInt)(int32_t);
typedef int32_t (*Sign)(const char*, int32_t, const char*, const char*, char*, int32_t*);

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    NoArguments initialize = (NoArguments)dlsym(module, "QelSign_Initialize");
    SetInt flags = (SetInt)dlsym(module, "QelSign_SetCryptFlags");
    SetInt profile = (SetInt)dlsym(module, "QelSign_SetApplicationProfile");
    SetInt language = (SetInt)dlsym(module, "QelSign_SetCfgLanguageNumber");
    Sign sign = (Sign)dlsym(module, "QelSign_Sign");
    if (initialize == NULL || flags == NULL || profile == NULL || language == NULL || sign == NULL || initialize() != 0)
        return 4;
    if (strcmp(argv[2], "initialize") == 0)
        return 0;
    int32_t size = 0;
    if (strcmp(argv[2], "confirm") == 0) {
        /* English texts; signing time, the dialog shown. */
        if (language(2) != 0 || profile(0) != 0 || flags(0x08) != 0)
            return 4;
        return sign("Confirmed in the dialog.", 1, NULL, NULL, NULL, &size);
    }
    /* Signing time, no dialog. */
    if (flags(0x18) != 0 || sign("Signed by a host that never ends the engine.", 1, NULL, NULL, NULL, &size) != 0)
        return 5;
    if (strcmp(argv[2], "unload") == 0 && dlclose(module) != 0)
        return 6;
    return 0;
}
