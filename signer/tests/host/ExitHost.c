/* A host of libQelSigner.so that ends without QelSign_UnInitialize, as many
 * hosts do: argv[1] the module, argv[2] how far it goes before it returns
 * from main: "initialize", "sign" (one signature) or "unload" (one
 * signature, then dlclose). Exit 0 when every call it made succeeded. */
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
    Sign sign = (Sign)dlsym(module, "QelSign_Sign");
    if (initialize == NULL || flags == NULL || sign == NULL || initialize() != 0)
        return 4;
    if (strcmp(argv[2], "initialize") == 0)
        return 0;
    int32_t size = 0;
    /* Signing time, no dialog. */
    if (flags(0x18) != 0 || sign("Signed by a host that never ends the engine.", 1, NULL, NULL, NULL, &size) != 0)
        return 5;
    if (strcmp(argv[2], "unload") == 0 && dlclose(module) != 0)
        return 6;
    return 0;
}
