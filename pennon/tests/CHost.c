/* A host written in C that loads libQelPennon.so at run time, installs a
 * recording logging table and goes through start, version, buffers and
 * stop twice. Exits 0 when everything answered as expected. */
#include <pennon/QelPennon.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <unistd.h>

#define MAX_RECORDS 256
#define MAX_TEXT 512

static char created[MAX_RECORDS][MAX_TEXT];
static int createdCount;
static char debugLines[MAX_RECORDS][MAX_TEXT];
static int debugCount;
static int failures;
/* Create is entered again by the logging call it makes itself; this flag limits that to one nested
   call. */
static int reentered;

/* Kept at file level, unlike the other entry points, because the Create callback needs it too. */
static int (*initializeLogging)(const OvkLogCallbacks*);

/* ASCII of UTF-16 text (other characters as '?'). */
static void Narrow(const char16_t* text, char* out)
{
    size_t i = 0;
    /* Stops at 511 characters, leaving room for the terminator, and treats null text as empty. A
       character such as U+00E9 is not below 0x80 and becomes '?'. */
    for (; text != NULL && text[i] != 0 && i + 1 < MAX_TEXT; ++i)
        out[i] = text[i] < 0x80 ? (char)text[i] : '?';
    out[i] = '\0';
}

/* Declared ahead because Create passes the table on, while the table itself contains Create. */
static const OvkLogCallbacks* Table(void);

static int Create(const char16_t* name, void** handle)
{
    if (createdCount < MAX_RECORDS)
        Narrow(name, created[createdCount++]);
    *handle = (void*)(intptr_t)createdCount;
    /* Calling back into the library from a callback must not deadlock. */
    if (!reentered && strcmp(created[createdCount - 1], "QelPades2.VersionLogger") == 0) {
        /* Set before the nested call, since that call may report the same logger name again and
           would otherwise recurse without end. */
        reentered = 1;
        if (initializeLogging(Table()) != 0) {
            fprintf(stderr, "nested OvkInitializeLogging failed\n");
            ++failures;
        }
    }
    return 1;
}

static void Release(void* handle)
{
    (void)handle;
}

static int Yes(void* handle)
{
    (void)handle;
    return 1;
}

static void Write(void* handle, const char16_t* text)
{
    (void)handle;
    (void)text;
}

static void Debug(void* handle, const char16_t* text)
{
    (void)handle;
    /* Lines beyond the array are dropped, so only the first 256 can be found by the checks. */
    if (debugCount < MAX_RECORDS)
        Narrow(text, debugLines[debugCount++]);
}

static const OvkLogCallbacks* Table(void)
{
    /* Static, so the pointer given to the library stays valid after this function returns, and the
       nested call hands over the same table. */
    static const OvkLogCallbacks table = {Create, Release, Yes, Yes, Yes, Yes, Yes, Write, Write, Write, Write, Debug};
    return &table;
}

static void Expect(int condition, const char* what)
{
    if (!condition) {
        /* A failed check is counted and the run goes on, so one run reports every failure that it
           reaches. */
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static void ExpectStatus(int32_t actual, int32_t expected, const char* what)
{
    if (actual != expected) {
        fprintf(stderr, "FAILED: %s: 0x%08X, expected 0x%08X\n", what, (unsigned)actual, (unsigned)expected);
        ++failures;
    }
}

static int WasCreated(const char* name)
{
    for (int i = 0; i < createdCount; ++i)
        if (strcmp(created[i], name) == 0)
            return 1;
    return 0;
}

static int DebugIndex(const char* prefix, int from)
{
    for (int i = from; i < debugCount; ++i)
        if (strncmp(debugLines[i], prefix, strlen(prefix)) == 0)
            return i;
    /* -1 lies below every index, so callers can test for a hit with `>= 0` or by comparing with an
       earlier position. */
    return -1;
}

static void OnAlarm(int signal)
{
    (void)signal;
    static const char text[] = "FAILED: no answer within 10 seconds\n";
    /* Only write and _exit are used because stdio and exit are not allowed in a signal handler;
       the interrupted thread may be holding their locks. */
    write(2, text, sizeof text - 1);
    _exit(2);
}

/* Declares a local pointer with the exported function's own name. It hides the prototype from the
   header, so the calls in main go to the library loaded at run time and the host need not link
   against it. */
#define BIND(name) name##_t name = (name##_t)dlsym(library, #name)

/* These must agree with the header's prototypes by hand, as the cast in BIND silences the compiler
   about any difference. */
typedef int32_t (*OvkInitializeLibrary_t)(const char16_t*);
typedef int32_t (*OvkFinalizeLibrary_t)(void);
typedef int32_t (*OvkGetVersionLibrary_t)(char16_t**);
typedef int32_t (*OvkFreeBuffer_t)(void*);
typedef int32_t (*OvkLoadCertificatePem_t)(const char*, CertificateHandle**);

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <libQelPennon.so>\n", argv[0]);
        return 2;
    }
    signal(SIGALRM, OnAlarm);
    /* A single alarm covers the whole run, so a deadlock in a callback ends as a failure instead
       of a hang. */
    alarm(10);

    /* RTLD_NOW makes an unresolved symbol fail here instead of at some later call; RTLD_LOCAL
       keeps the library's symbols out of the host's global scope. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    initializeLogging = (int (*)(const OvkLogCallbacks*))dlsym(library, "OvkInitializeLogging");
    BIND(OvkInitializeLibrary);
    BIND(OvkFinalizeLibrary);
    BIND(OvkGetVersionLibrary);
    BIND(OvkFreeBuffer);
    BIND(OvkLoadCertificatePem);
    if (!initializeLogging || !OvkInitializeLibrary || !OvkFinalizeLibrary || !OvkGetVersionLibrary ||
        !OvkFreeBuffer || !OvkLoadCertificatePem) {
        fprintf(stderr, "missing export\n");
        return 2;
    }

    CertificateHandle* certificate = NULL;
    ExpectStatus(OvkLoadCertificatePem("", &certificate), OVK_E_INIT_FAILED, "a function before the start");

    /* Logging is installed before the library is started, so the loggers and version lines checked
       next must already come from this call. */
    ExpectStatus(initializeLogging(Table()), 0, "OvkInitializeLogging");
    Expect(WasCreated("QelPades2.VersionLogger"), "Create received QelPades2.VersionLogger");
    Expect(WasCreated("QelCrypt2"), "Create received QelCrypt2");
    const int info = DebugIndex("Version info ...", 0);
    Expect(info >= 0, "debug line Version info ...");
    /* The search starts after the heading, so the order counts: with the heading at 4 it begins at
       5, and a miss gives -1, which is not greater than 4. */
    Expect(DebugIndex("Version: Version:v2.10.14.0,Revision:", info + 1) > info, "debug line Version: ...");
    Expect(DebugIndex("Version:v2.39.3.0,Revision:", 0) >= 0, "debug line of the crypto library's version");

    /* The second round shows that a stopped library can be started again; it also passes a home
       directory where the first passes null. */
    for (int round = 0; round < 2; ++round) {
        ExpectStatus(OvkInitializeLibrary(round == 0 ? NULL : u"/opt/qel/home"), 0, "OvkInitializeLibrary");
        /* The same call gives OVK_E_INIT_FAILED before the start and after the stop. This
           different status proves that it now gets past the start check and reaches the empty
           text. */
        ExpectStatus(OvkLoadCertificatePem("", &certificate), (int32_t)0x87810066, "an empty PEM text when started");

        char16_t* version = NULL;
        ExpectStatus(OvkGetVersionLibrary(&version), 0, "OvkGetVersionLibrary");
        static const char16_t expected[] = u"QelPennon Version 2.7.0.0";
        /* The size includes the terminator, so 25 characters plus the final zero are compared and
           a longer version text fails too. */
        Expect(version != NULL && memcmp(version, expected, sizeof expected) == 0, "version text");
        ExpectStatus(OvkGetVersionLibrary(NULL), OVK_NTE_INVALID_PARAMETER, "OvkGetVersionLibrary(NULL)");
        ExpectStatus(OvkFreeBuffer(version), 0, "OvkFreeBuffer(version)");
        ExpectStatus(OvkFreeBuffer(NULL), 0, "OvkFreeBuffer(NULL)");

        ExpectStatus(OvkFinalizeLibrary(), 0, "OvkFinalizeLibrary");
        ExpectStatus(OvkLoadCertificatePem("", &certificate), OVK_E_INIT_FAILED, "a function after the stop");
    }

    ExpectStatus(initializeLogging(NULL), 0, "OvkInitializeLogging(NULL)");
    dlclose(library);
    if (failures == 0)
        printf("C host: all checks passed\n");
    /* 1 means a failed check; 2 is used for a wrong call, a library or export that cannot be
       loaded, and the timeout. */
    return failures == 0 ? 0 : 1;
}
