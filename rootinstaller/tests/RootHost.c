/* Loads a self-registering module by path and calls its registration
 * ("register") or unregistration ("unregister") entry; prints the result. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <module> register|unregister\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const char* name = strcmp(argv[2], "register") == 0 ? "DllRegisterServer" : "DllUnregisterServer";
    int32_t (*entry)(void) = (int32_t (*)(void))dlsym(module, name);
    if (entry == NULL) {
        fprintf(stderr, "%s missing\n", name);
        return 2;
    }
    printf("0x%08X\n", (unsigned)entry());
    dlclose(module);
    return 0;
}
