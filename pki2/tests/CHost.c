/* A host written in C that loads libQelPKI2.so at run time (dlopen only).
 *   CHost <library> basic   the functions without a start: error text,
 *                           free, languages, version text
 *   CHost <library> start   a recording log table, QelPKI2_Initialize(1, 0),
 *                           then logging detached and a failing request;
 *                           prints "initialize <result>", the created logger
 *                           names ("created <name>") and the lines ("<level>
 *                           <text>"), then "lines after detach <count>"
 *   CHost <library> exit <request> [<milliseconds>]
 *                           QelPKI2_Initialize(0, 0), then the JSON request
 *                           on a thread of its own; once a line comes on
 *                           standard input, prints "exiting" and calls
 *                           exit(0) whatever the request still does. With
 *                           milliseconds, the host's own exit handler,
 *                           registered before the library is loaded, takes
 *                           that long: it runs after the exit clean-up of
 *                           the library and of all it loaded, as the slow
 *                           end of a busy host would
 * Exits 0 when every check of the mode held. */
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

/* These types are written by hand and the pointers come from dlsym, so the compiler can't check
   them against the library. A changed signature there has to be repeated here. */
typedef int (*InitializeFn)(unsigned, int);
typedef int (*ProcessFn)(const char*, char**);
typedef int (*OutFn)(char**);
typedef int (*FreeFn)(const void*);
typedef int (*TextFn)(const char*);
typedef int (*IntFn)(int);
typedef int (*TableFn)(const void*);
typedef int (*VoidFn)(void);

/* The table handed to the library as a plain pointer, so the order and types of the members are
   the contract. Both arrays run from fatal through error, warn and info to debug, as the
   initializer in Start fills them. */
struct LogTable {
    int (*create)(const char16_t*, void**);
    void (*release)(void*);
    int (*enabled[5])(void*);
    void (*write[5])(void*, const char16_t*);
};

/* Raised by CHECK and turned into the exit code at the end of main. */
static int failures;
/* Counts the log lines written through the table; Start sets it back to 0 after detaching. */
static int lines;
static int handles;
/* Must be set before SlowEnd can run, since an exit handler takes no argument. */
static long slowEndMilliseconds;

/* A failed check is counted and the mode goes on, so one run reports all failures. The do-while
   makes the macro a single statement that is usable in an unbraced if. */
#define CHECK(condition)                                                                                          \
    do {                                                                                                          \
        if (!(condition)) {                                                                                       \
            fprintf(stderr, "check failed: %s\n", #condition);                                                    \
            ++failures;                                                                                           \
        }                                                                                                         \
    } while (0)

/* Keeps each record on one output line by writing a line break as the two characters \n. Code
   units from 0x80 up become '?', so a surrogate pair gives two of them, and a null text prints
   just the prefix. */
static void Print(const char* prefix, const char16_t* text)
{
    printf("%s ", prefix);
    for (size_t i = 0; text != NULL && text[i] != 0; ++i) {
        if (text[i] == '\n')
            fputs("\\n", stdout);
        else
            putchar(text[i] < 0x80 ? (char)text[i] : '?');
    }
    putchar('\n');
}

/* All loggers share one handle, the address of a static variable. It is non-null and stays valid
   until the process ends, so Release has nothing to free. */
static int Create(const char16_t* name, void** handle)
{
    Print("created", name);
    *handle = &handles;
    return 1;
}
static void Release(void* handle) { (void)handle; }
/* Reports each level as enabled, so no line is held back before it reaches the write functions. */
static int Yes(void* handle) { (void)handle; return 1; }
static void Write(const char* level, const char16_t* text)
{
    ++lines;
    Print(level, text);
}
/* The level is not passed as an argument; it follows from the slot of the table through which the
   library calls. */
static void Fatal(void* h, const char16_t* t) { (void)h; Write("FATAL", t); }
static void Error(void* h, const char16_t* t) { (void)h; Write("ERROR", t); }
static void Warn(void* h, const char16_t* t) { (void)h; Write("WARN", t); }
static void Info(void* h, const char16_t* t) { (void)h; Write("INFO", t); }
static void Debug(void* h, const char16_t* t) { (void)h; Write("DEBUG", t); }

/* A missing export ends the process with 2, which keeps it apart from the 1 of a failed check. */
static void* Symbol(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "missing %s\n", name);
        exit(2);
    }
    return symbol;
}

static void Basic(void* library)
{
    OutFn getError = (OutFn)Symbol(library, "QelPKI2_GetError");
    FreeFn release = (FreeFn)Symbol(library, "QelPKI2_Free");
    TextFn setLanguage = (TextFn)Symbol(library, "QelPKI2_SetLanguage");
    OutFn getVersion = (OutFn)Symbol(library, "QelPKI2_GetVersionString");
    ProcessFn process = (ProcessFn)Symbol(library, "QelPKI2_ProcessJSON");
    /* Starts as a non-null pointer so that the next check proves that getError stores NULL; with
       NULL here, a function that wrote nothing would pass too. */
    char* text = (char*)&failures;
    CHECK(getError(&text) == 0 && text == NULL);
    CHECK(release(NULL) == 0);
    CHECK(setLanguage("de_DE") == 1);
    CHECK(setLanguage("cs_CZ") == 0);
    CHECK(setLanguage(NULL) == 1);
    CHECK(getError(NULL) == 1);
    CHECK(getVersion(NULL) == 1);
    CHECK(process("{}", NULL) == 1);
    char* version = NULL;
    CHECK(getVersion(&version) == 0 && version != NULL);
    if (version != NULL) {
        int breaks = 0;
        for (const char* c = version; *c; ++c)
            breaks += *c == '\n';
        /* Four breaks and none at the end mean exactly five lines. */
        CHECK(breaks == 4);
        CHECK(version[strlen(version) - 1] != '\n');
        /* 45 is the length of the compared text: 17 for the product line and 18 for the version
           line, breaks included, and 10 for "Revision: ". The revision itself is left open. */
        CHECK(strncmp(version, "Product: QelPKI2\nVersion: v1.5.3.0\nRevision: ", 45) == 0);
        CHECK(strstr(version, "\nBuild date: ") != NULL && strstr(version, "\nBuild time: ") != NULL);
        printf("%s\n", version);
    }
    /* The version text is allocated by the library and goes back through its own free function,
       not the host's free(). */
    CHECK(release(version) == 0);
}

static void Start(void* library)
{
    /* Static, so the table stays valid for as long as the library may keep the pointer. */
    static const struct LogTable table = {Create, Release, {Yes, Yes, Yes, Yes, Yes},
                                          {Fatal, Error, Warn, Info, Debug}};
    TableFn initializeLogging = (TableFn)Symbol(library, "QelPKI2_InitializeLogging");
    VoidFn uninitializeLogging = (VoidFn)Symbol(library, "QelPKI2_UnInitializeLogging");
    InitializeFn initialize = (InitializeFn)Symbol(library, "QelPKI2_Initialize");
    VoidFn uninitialize = (VoidFn)Symbol(library, "QelPKI2_Uninitialize");
    ProcessFn process = (ProcessFn)Symbol(library, "QelPKI2_ProcessJSON");
    CHECK(initializeLogging(NULL) == 1);
    CHECK(initializeLogging(&table) == 0);
    /* The result is printed and not checked, which leaves the judgement to whoever reads the
       output. */
    printf("initialize %d\n", initialize(1, 0));
    fflush(stdout);
    CHECK(uninitializeLogging() == 0);
    /* Reset only after detaching, so the final count covers just what the failing request and the
       uninitialize call still send to the table. */
    lines = 0;
    char* reply = NULL;
    CHECK(process("{\"Method\":\"Nothing\"}", &reply) == 1);
    CHECK(uninitialize() == 0);
    printf("lines after detach %d\n", lines);
}

static void SlowEnd(void)
{
    /* Split because tv_nsec must stay below one second: 1500 milliseconds become 1 second and
       500000000 nanoseconds. */
    struct timespec pause = {slowEndMilliseconds / 1000, (slowEndMilliseconds % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

struct Request {
    ProcessFn process;
    const char* json;
};

static void* RunRequest(void* argument)
{
    const struct Request* request = argument;
    char* reply = NULL;
    /* This line appears only if the request returns before the process has ended. */
    printf("request %d\n", request->process(request->json, &reply));
    fflush(stdout);
    return NULL;
}

static void ExitDuringRequest(void* library, const char* json)
{
    InitializeFn initialize = (InitializeFn)Symbol(library, "QelPKI2_Initialize");
    /* Static because the thread is not joined and may still read the structure while exit() runs. */
    static struct Request request;
    request.process = (ProcessFn)Symbol(library, "QelPKI2_ProcessJSON");
    request.json = json;
    printf("initialize %d\n", initialize(0, 0));
    fflush(stdout);
    pthread_t thread;
    if (pthread_create(&thread, NULL, RunRequest, &request) != 0)
        exit(2);
    char line[16];
    /* Blocks until the controlling process sends a line, which lets it choose the moment of the
       exit. End of input without a line counts as a failed run. */
    if (fgets(line, sizeof line, stdin) == NULL)
        exit(2);
    printf("exiting\n");
    /* Flushed before exit() so that the reader sees the word even if the clean-up afterwards takes
       long or hangs. */
    fflush(stdout);
    exit(0);
}

int main(int argc, char** argv)
{
    if (argc != 3 && !((argc == 4 || argc == 5) && strcmp(argv[2], "exit") == 0)) {
        fprintf(stderr, "usage: CHost <library> basic|start|exit <request> [<milliseconds>]\n");
        return 2;
    }
    if (argc == 5) {
        slowEndMilliseconds = strtol(argv[4], NULL, 10);
        /* Exit handlers run in reverse order of registration, so this has to stay above dlopen;
           below it, the pause would come before the library's clean-up. */
        atexit(SlowEnd);
    }
    /* RTLD_NOW resolves the functions at load, so an unresolved one fails here with a message and
       not in the middle of a mode. RTLD_LOCAL keeps the library's names out of the global scope. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    if (strcmp(argv[2], "basic") == 0)
        Basic(library);
    else if (strcmp(argv[2], "start") == 0)
        Start(library);
    else if (strcmp(argv[2], "exit") == 0)
        ExitDuringRequest(library, argv[3]);
    else
        return 2;
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
