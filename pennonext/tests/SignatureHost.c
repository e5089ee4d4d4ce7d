/* A host written in C that signs through libQelPennonExt.so loaded at run
 * time, with the signer of the user's "MY": a detached CAdES signature of a
 * loaded PDF, a CMS signature of data, a visible PAdES signature, and the
 * values of the store's certificate. Arguments: the extension library, the
 * home folder (ending with "/"), the PDF, an output folder. Writes there
 * cades.b64, cms.b64, pades.b64, ids.txt (the three content IDs) and
 * values.txt (types 1, 2, 8, 9, 10, one a line). Exits 0 when every call
 * answered as expected. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HostExpect.h"

/* dlsym returns an untyped address, so the compiler cannot check these types against the library.
   Each one must match the parameters and the int32_t status of the exports it is cast for; a
   mismatch would be undefined behaviour at the call. */
typedef int32_t (*InitFn)(const char*);
typedef int32_t (*VoidFn)(void);
typedef int32_t (*FreeFn)(void*);
typedef int32_t (*LoadStoreFn)(int32_t, int32_t*, int32_t);
typedef int32_t (*LoadFileFn)(const char*, char**);
typedef int32_t (*TextOutFn)(const char*, char**);
typedef int32_t (*ProfileSignFn)(const char*, int32_t, char**);
typedef int32_t (*IntFn)(int32_t);
typedef int32_t (*FloatFn)(float);
typedef int32_t (*TextFn)(const char*);
typedef int32_t (*EnumerateFn)(int32_t, char**);
typedef int32_t (*ValueFn)(const char*, uint32_t, char**);

/* Set by main before the first Resolve, which looks names up in it. */
static void* library;
static int failures;

/* A missing export ends the host at once with 2, as a failed load does, while 1 is kept for calls
   that answered wrongly. */
static void* Resolve(const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == NULL) {
        fprintf(stderr, "%s missing\n", name);
        exit(2);
    }
    return symbol;
}

/* Appends, so several calls build a file of one line each; a second run into the same folder would
   add to the first. A null text still writes an empty line, which keeps later lines at their
   expected place. */
static void Write(const char* folder, const char* name, const char* text)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* file = fopen(path, "a");
    if (file == NULL || fputs(text != NULL ? text : "", file) < 0 || fputc('\n', file) < 0) {
        fprintf(stderr, "cannot write %s\n", path);
        ++failures;
    }
    if (file != NULL)
        fclose(file);
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s library home pdf output-folder\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW binds every function at load, so an unresolved one fails here and not in the middle
       of a signature. */
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const char* out = argv[4];
    FreeFn freeBuffer = (FreeFn)Resolve("OvkxFreeBuffer");
    TextOutFn getSignature = (TextOutFn)Resolve("OvkxGetSignature");
    EXPECT_STATUS(((InitFn)Resolve("OvkxInitializeLibrary"))(argv[2]), 0);

    int32_t count = -1;
    EXPECT_STATUS(((LoadStoreFn)Resolve("OvkxCertificateLoadUserKeyStore"))(0, &count, 1), 0);
    /* No later call names a signer, so the store must hold exactly one certificate to choose. */
    if (count != 1) {
        fprintf(stderr, "%d certificates in the user key store\n", (int)count);
        ++failures;
    }
    char* pdfId = NULL;
    EXPECT_STATUS(((LoadFileFn)Resolve("OvkxContentLoadFile"))(argv[3], &pdfId), 0);

    char* cadesId = NULL;
    char* data = NULL;
    /* The signature becomes a content of its own: the call returns its ID, and the text is fetched
       with that ID. */
    EXPECT_STATUS(((ProfileSignFn)Resolve("OvkxCadesSignDetached"))(pdfId, 0, &cadesId), 0);
    EXPECT_STATUS(getSignature(cadesId, &data), 0);
    Write(out, "cades.b64", data);
    freeBuffer(data);

    char* cms = NULL;
    /* The input is the base64 form of "hello". This call hands back the signature itself, not an
       ID. */
    EXPECT_STATUS(((TextOutFn)Resolve("OvkxCmsSign"))("aGVsbG8=", &cms), 0);
    Write(out, "cms.b64", cms);
    freeBuffer(cms);

    /* The options are read when the signature is made, so all of them come before the PAdES call.
       Type 0 is visible and shows the description. */
    EXPECT_STATUS(((IntFn)Resolve("OvkxPdfOptionsSetSignatureType"))(0), 0);
    EXPECT_STATUS(((TextFn)Resolve("OvkxPdfOptionsSetDescription"))("Signed by the C host"), 0);
    EXPECT_STATUS(((FloatFn)Resolve("OvkxPdfOptionsSetPosX"))(40), 0);
    EXPECT_STATUS(((FloatFn)Resolve("OvkxPdfOptionsSetPosY"))(40), 0);
    EXPECT_STATUS(((FloatFn)Resolve("OvkxPdfOptionsSetWidth"))(220), 0);
    EXPECT_STATUS(((FloatFn)Resolve("OvkxPdfOptionsSetHeight"))(70), 0);
    char* padesId = NULL;
    EXPECT_STATUS(((ProfileSignFn)Resolve("OvkxPadesSign"))(pdfId, 0, &padesId), 0);
    /* The pointer still holds the freed buffer's address; cleared, it cannot reach Write again if
       the next call fails without setting it. */
    data = NULL;
    EXPECT_STATUS(getSignature(padesId, &data), 0);
    Write(out, "pades.b64", data);
    freeBuffer(data);
    /* The reader of ids.txt expects this order: the PDF, then the two signatures in the order they
       were made. */
    Write(out, "ids.txt", pdfId);
    Write(out, "ids.txt", cadesId);
    Write(out, "ids.txt", padesId);
    freeBuffer(pdfId);
    freeBuffer(cadesId);
    freeBuffer(padesId);

    char* pem = NULL;
    EXPECT_STATUS(((EnumerateFn)Resolve("OvkxCertificateEnumerateStore"))(0, &pem), 0);
    ValueFn value = (ValueFn)Resolve("OvkxCertificateGetValue");
    const uint32_t types[] = {1, 2, 8, 9, 10};
    for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) {
        char* text = NULL;
        EXPECT_STATUS(value(pem, types[i], &text), 0);
        Write(out, "values.txt", text);
        freeBuffer(text);
    }
    char* none = NULL;
    /* Type 13 is refused. The macro casts the code to int32_t, so it equals the negative status. */
    EXPECT_STATUS(value(pem, 13, &none), 0x87820011);
    freeBuffer(pem);
    /* Last, because the buffers above are freed through the library. */
    EXPECT_STATUS(((VoidFn)Resolve("OvkxFinalizeLibrary"))(), 0);
    return failures == 0 ? 0 : 1;
}
