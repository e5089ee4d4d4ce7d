/* A host written in C that loads libQelPennonExt.so at run time as hosts
 * do and goes through start, version, error texts, failed starts (no home,
 * a home without its final "/", a client signing library that lacks a
 * function), stop and a start on a second thread.
 * Arguments: the extension library, the real home folder (ending with "/"),
 * the home folder of the incomplete library. Exits 0 when everything
 * answered as expected. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HostExpect.h"
#include <sys/stat.h>

typedef int32_t (*InitFn)(const char*);
typedef int32_t (*VoidFn)(void);
typedef int32_t (*AboutFn)(char**);
typedef int32_t (*MessageFn)(int32_t, int32_t, char**);
typedef int32_t (*FreeFn)(void*);
typedef int32_t (*HashFn)(const char*, const char*, const char*, char**);
typedef int32_t (*SignFn)(const char*, char**);
typedef int32_t (*IntFn)(int32_t);
typedef int32_t (*IntOutFn)(int32_t*);

static InitFn initialize;
static VoidFn finalize;
static AboutFn about;
static MessageFn message;
static FreeFn freeBuffer;
static const char* home;
static int failures;

static void* Resolve(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "%s missing\n", name);
        exit(2);
    }
    return symbol;
}

static long FileSize(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? (long)info.st_size : -1;
}

static pthread_barrier_t barrier;

/* Starts the library, waits while the main thread stops it, and starts it
 * again: this thread is still listed, yet the library is bound anew. */
static void* SecondThread(void* unused)
{
    (void)unused;
    EXPECT_STATUS(initialize(home), 0);
    pthread_barrier_wait(&barrier);
    pthread_barrier_wait(&barrier);
    EXPECT_STATUS(initialize(home), 0);
    char* text = NULL;
    EXPECT_STATUS(message((int32_t)0x87850082, 2, &text), 0);
    freeBuffer(text);
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s library home stub-home\n", argv[0]);
        return 2;
    }
    home = argv[2];
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    initialize = (InitFn)Resolve(library, "OvkxInitializeLibrary");
    finalize = (VoidFn)Resolve(library, "OvkxFinalizeLibrary");
    about = (AboutFn)Resolve(library, "OvkxGetAbout");
    message = (MessageFn)Resolve(library, "OvkxGetErrorMessage");
    freeBuffer = (FreeFn)Resolve(library, "OvkxFreeBuffer");

    EXPECT_STATUS(initialize(home), 0);
    char logPath[4096];
    snprintf(logPath, sizeof logPath, "%sqelpennonext.log", home);
    long before = FileSize(logPath);
    /* Again on the same thread: nothing done, nothing logged. */
    EXPECT_STATUS(initialize(home), 0);
    if (before <= 0 || FileSize(logPath) != before) {
        fprintf(stderr, "log of %ld bytes, then %ld\n", before, FileSize(logPath));
        ++failures;
    }

    char* text = NULL;
    EXPECT_STATUS(about(&text), 0);
    if (text == NULL || strcmp(text, "QelPennonExt v1.7.0.0") != 0) {
        fprintf(stderr, "about: %s\n", text ? text : "(null)");
        ++failures;
    }
    freeBuffer(text);
    EXPECT_STATUS(about(NULL), 0x87820011);

    text = NULL;
    EXPECT_STATUS(message((int32_t)0x87850082, 2, &text), 0);
    /* The client signing library's own text of its code. */
    if (text == NULL || strcmp(text, "QelPades2:Initialization failed.") != 0) {
        fprintf(stderr, "text of 0x87850082: %s\n", text ? text : "(null)");
        ++failures;
    }
    freeBuffer(text);
    text = NULL;
    EXPECT_STATUS(message((int32_t)0x87820011, 2, &text), 0x80090011);
    if (text != NULL) {
        fprintf(stderr, "a text for an extension code\n");
        ++failures;
    }
    EXPECT_STATUS(message(0, 2, NULL), 0x87820011);
    EXPECT_STATUS(freeBuffer(NULL), 0);

    /* Failed starts, each after a stop. */
    EXPECT_STATUS(finalize(), 0);
    EXPECT_STATUS(initialize(NULL), 0x87820011);
    char glued[4096];
    snprintf(glued, sizeof glued, "%s", home);
    glued[strlen(glued) - 1] = '\0'; /* no final "/" */
    EXPECT_STATUS(initialize(glued), 0x87820006);
    EXPECT_STATUS(initialize(argv[3]), 0x87820007);
    text = NULL;
    EXPECT_STATUS(message((int32_t)0x87850082, 2, &text), 0x87820006);
    EXPECT_STATUS(finalize(), 0x87820006);

    /* Without a display the file dialog chooses no file; after a stop the
     * signatures need the library, the PDF options do not. */
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    HashFn fileHash = (HashFn)Resolve(library, "OvkxGetFileHash");
    SignFn cmsSign = (SignFn)Resolve(library, "OvkxCmsSign");
    IntFn setPage = (IntFn)Resolve(library, "OvkxPdfOptionsSetSignaturePage");
    IntOutFn getType = (IntOutFn)Resolve(library, "OvkxPdfOptionsGetSignatureType");
    EXPECT_STATUS(initialize(home), 0);
    text = NULL;
    EXPECT_STATUS(fileHash("SHA-256", "a.pdf", "Pick a file", &text), 0x87820017);
    EXPECT_STATUS(finalize(), 0);
    EXPECT_STATUS(cmsSign("AAAA", &text), 0x87820006);
    EXPECT_STATUS(setPage(2), 0);
    int32_t type = -1;
    EXPECT_STATUS(getType(&type), 0);
    if (type != 3) {
        fprintf(stderr, "signature type %d at start\n", (int)type);
        ++failures;
    }

    /* The library is bound again, here and on a second thread. */
    EXPECT_STATUS(initialize(home), 0);
    EXPECT_STATUS(finalize(), 0);
    EXPECT_STATUS(initialize(home), 0);
    pthread_t thread;
    pthread_barrier_init(&barrier, NULL, 2);
    if (pthread_create(&thread, NULL, SecondThread, NULL) != 0) {
        fprintf(stderr, "no second thread\n");
        return 1;
    }
    pthread_barrier_wait(&barrier);
    text = NULL;
    EXPECT_STATUS(message((int32_t)0x87850082, 2, &text), 0);
    freeBuffer(text);
    EXPECT_STATUS(finalize(), 0);
    text = NULL;
    EXPECT_STATUS(message((int32_t)0x87850082, 2, &text), 0x87820006);
    pthread_barrier_wait(&barrier);
    pthread_join(thread, NULL);
    EXPECT_STATUS(finalize(), 0);
    return failures == 0 ? 0 : 1;
}
