/* pennon-sign-pdf: a host of libQelPennon.so that signs a PDF file with the
 * key of the card in the reader, PAdES-BES, through the library's PKCS#11
 * certificate store.
 *
 *   pennon-sign-pdf <libQelPennon.so> <input.pdf> <output.pdf>
 *
 * The library is loaded at run time, as hosts load it. It picks the PKCS#11
 * module for the card it finds (HKLM SOFTWARE\Qel\QelPennon
 * TarnelPkcs11Module, Pkcs11Engine); the signer is the first certificate of
 * the store, which lists the token certificates that are not self-issued.
 * The program has no PIN dialog of its own: the engine asks for the card's
 * PIN on the terminal, or on standard input when there is none. It prints
 * the signer and exits 0 once the signed file is written. */
#include <pennon/QelPennon.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Declares a function type and a static pointer for one export. API(OvkFreeBuffer, void*) gives
   the type OvkFreeBuffer_t and the pointer pOvkFreeBuffer, which is NULL until BIND fills it. The
   types are written by hand and dlsym cannot check them, so each list must match the library's
   header. */
#define API(name, ...)                                                                                                \
    typedef int32_t (*name##_t)(__VA_ARGS__);                                                                        \
    static name##_t p##name

API(OvkInitializeLibrary, const char16_t*);
API(OvkFinalizeLibrary, void);
API(OvkGetErrorMessage, int32_t, int32_t, char16_t**);
API(OvkFreeBuffer, void*);
API(OvkBase64Encode, const unsigned char*, int32_t, char**);
API(OvkBase64Decode, const char*, unsigned char**, int32_t*);
API(OvkInitializePkcs11, void);
API(OvkFinalizePkcs11, void);
API(OvkOpenPkcs11CertStore, CertStoreHandle**);
API(OvkCloseCertStore, CertStoreHandle*);
API(OvkGetCountCertificates, CertStoreHandle*, int32_t*);
API(OvkGetCertificatePem, CertStoreHandle*, int32_t, char**);
API(OvkGetCertificate, CertStoreHandle*, int32_t, CertificateHandle**);
API(OvkFreeCertificate, CertificateHandle*);
API(OvkGetCertificateSubjectStrX500, CertificateHandle*, char16_t**);
API(OvkSignPades, const PadesSignParams*, CertStoreHandle*, const char*, const char*, char**);

/* UTF-16 to UTF-8 for printing; a lone surrogate becomes U+FFFD. */
static void PrintUtf16(FILE* out, const char16_t* text)
{
    for (; text != NULL && *text != 0; ++text) {
        unsigned long c = *text;
        /* Joins a surrogate pair into one code point. For D83D DE00, 0x3D shifted by ten bits is
           0xF400, plus 0x200 and 0x10000 gives U+1F600. Reading text[1] stays within the string,
           because at worst it is the terminating zero, which fails the test. */
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            /* Steps over the low half, which would otherwise be printed again as a lone surrogate. */
            ++text;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        /* The size of the code point decides the number of UTF-8 bytes: U+00E9 is written as C3
           A9, U+20AC as E2 82 AC and U+1F600 as F0 9F 98 80. */
        if (c < 0x80) {
            fputc((int)c, out);
        } else if (c < 0x800) {
            fputc((int)(0xC0 | c >> 6), out);
            fputc((int)(0x80 | (c & 0x3F)), out);
        } else if (c < 0x10000) {
            fputc((int)(0xE0 | c >> 12), out);
            fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
            fputc((int)(0x80 | (c & 0x3F)), out);
        } else {
            fputc((int)(0xF0 | c >> 18), out);
            fputc((int)(0x80 | (c >> 12 & 0x3F)), out);
            fputc((int)(0x80 | (c >> 6 & 0x3F)), out);
            fputc((int)(0x80 | (c & 0x3F)), out);
        }
    }
}

/* Reports a failed call with the library's text for its status. */
static int Failed(const char* what, int32_t status)
{
    fprintf(stderr, "pennon-sign-pdf: %s failed: 0x%08X", what, (unsigned)status);
    char16_t* text = NULL;
    /* The message text is optional: if the library has none for this status, the line ends after
       the hexadecimal code. The text belongs to the library's allocator and goes back through
       pOvkFreeBuffer, not free. */
    if (pOvkGetErrorMessage != NULL && pOvkGetErrorMessage(status, 0, &text) == 0 && text != NULL) {
        fputs(" (", stderr);
        PrintUtf16(stderr, text);
        fputc(')', stderr);
        pOvkFreeBuffer(text);
    }
    fputc('\n', stderr);
    /* Always 1, so that callers can report a failure and leave with one return statement. */
    return 1;
}

/* The whole file; NULL when it cannot be read. */
static unsigned char* ReadAll(const char* path, long* size)
{
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    unsigned char* data = NULL;
    /* The length is found by seeking to the end and back, so the input must be seekable; a pipe
       ends up as unreadable. The size may have been set even when NULL is returned, so callers
       test the pointer first. */
    if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps the request above zero. For an empty file malloc(0) might return
           NULL, which would look like a read failure. */
        data = malloc((size_t)*size + 1);
        if (data != NULL && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
            free(data);
            data = NULL;
        }
    }
    fclose(file);
    return data;
}

static int WriteAll(const char* path, const unsigned char* data, int32_t size)
{
    FILE* file = fopen(path, "wb");
    if (file == NULL)
        return 0;
    /* Buffered data may reach the disk only at fclose, so a full disk can show up there. The close
       stands first in the expression below and so takes place even after a short write. */
    const int written = fwrite(data, 1, (size_t)size, file) == (size_t)size;
    return fclose(file) == 0 && written;
}

/* Signs with the store's first certificate; 0 once the output is written. */
static int SignWithStore(CertStoreHandle* store, const char* input, const char* output)
{
    int32_t count = 0;
    int32_t status = pOvkGetCountCertificates(store, &count);
    if (status != 0)
        return Failed("OvkGetCountCertificates", status);
    if (count < 1) {
        fprintf(stderr, "pennon-sign-pdf: the card holds no signing certificate\n");
        return 1;
    }
    CertificateHandle* certificate = NULL;
    /* Index 0 is used here and again for the PEM text below, so the signer that is printed is the
       one that signs. */
    status = pOvkGetCertificate(store, 0, &certificate);
    if (status != 0)
        return Failed("OvkGetCertificate", status);
    char16_t* subject = NULL;
    status = pOvkGetCertificateSubjectStrX500(certificate, &subject);
    /* The handle is needed only for the subject, so it is released before the status is tested and
       both outcomes are covered. */
    pOvkFreeCertificate(certificate);
    if (status != 0)
        return Failed("OvkGetCertificateSubjectStrX500", status);
    fputs("Signer: ", stdout);
    PrintUtf16(stdout, subject);
    fputc('\n', stdout);
    /* The engine may ask for the PIN during signing. Flushing now shows the signer's name before
       that, even when standard output is buffered. */
    fflush(stdout);
    pOvkFreeBuffer(subject);

    char* pem = NULL;
    status = pOvkGetCertificatePem(store, 0, &pem);
    if (status != 0)
        return Failed("OvkGetCertificatePem", status);
    long size = 0;
    unsigned char* bytes = ReadAll(input, &size);
    /* The library takes lengths as int32_t, so a larger file is refused here before the cast below
       could cut its length. free accepts NULL, which lets both cases share this path. */
    if (bytes == NULL || size > INT32_MAX) {
        fprintf(stderr, "pennon-sign-pdf: cannot read %s\n", input);
        free(bytes);
        pOvkFreeBuffer(pem);
        return 1;
    }
    char* pdf = NULL;
    /* The signing call takes the PDF as Base64 text, where three bytes become four characters: a
       file of 3 MB needs about 4 MB more. The raw bytes are released as soon as the text exists. */
    status = pOvkBase64Encode(bytes, (int32_t)size, &pdf);
    free(bytes);
    if (status != 0) {
        pOvkFreeBuffer(pem);
        return Failed("OvkBase64Encode", status);
    }
    const PadesSignParams params = {0, NULL, NULL, u"Signed with the card's key", 0, NULL};
    char* signedPdf = NULL;
    /* The PEM text tells the library which certificate of the store is to sign. Both input strings
       are released before the status is looked at, so the error path has nothing left to free. */
    status = pOvkSignPades(&params, store, pem, pdf, &signedPdf);
    pOvkFreeBuffer(pdf);
    pOvkFreeBuffer(pem);
    if (status != 0)
        return Failed("OvkSignPades", status);
    unsigned char* signedBytes = NULL;
    int32_t signedSize = 0;
    /* The signed document comes back as Base64 too and has to be decoded before it is written. */
    status = pOvkBase64Decode(signedPdf, &signedBytes, &signedSize);
    pOvkFreeBuffer(signedPdf);
    if (status != 0)
        return Failed("OvkBase64Decode", status);
    /* The result is kept while the buffer is released, so the buffer is freed whether or not the
       file could be written. */
    const int written = WriteAll(output, signedBytes, signedSize);
    pOvkFreeBuffer(signedBytes);
    if (!written) {
        fprintf(stderr, "pennon-sign-pdf: cannot write %s\n", output);
        return 1;
    }
    printf("Signed PDF: %s\n", output);
    return 0;
}

/* Looks up one export by its own name and stores it in the pointer declared by API. It needs a
   variable named library in scope, and its return statement leaves the calling function, so it
   fits only where 2 is a proper exit code. The do-while makes it a single statement that takes a
   semicolon. */
#define BIND(name)                                                                                                    \
    do {                                                                                                              \
        p##name = (name##_t)dlsym(library, #name);                                                                   \
        if (p##name == NULL) {                                                                                       \
            fprintf(stderr, "pennon-sign-pdf: missing export %s\n", #name);                                          \
            return 2;                                                                                                 \
        }                                                                                                             \
    } while (0)

int main(int argc, char** argv)
{
    /* Exit code 2 stands for a wrong call, a library that cannot be loaded or a missing export;
       failures after that give 1. */
    if (argc != 4) {
        fprintf(stderr, "usage: %s <libQelPennon.so> <input.pdf> <output.pdf>\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves the library's undefined functions at once, so a missing dependency is
       reported here and not in the middle of signing. RTLD_LOCAL keeps its symbols from being used
       to resolve libraries loaded later. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "pennon-sign-pdf: %s\n", dlerror());
        return 2;
    }
    /* All exports are bound before the first call into the library, so a missing one ends the
       program while there is nothing to shut down. */
    BIND(OvkInitializeLibrary);
    BIND(OvkFinalizeLibrary);
    BIND(OvkGetErrorMessage);
    BIND(OvkFreeBuffer);
    BIND(OvkBase64Encode);
    BIND(OvkBase64Decode);
    BIND(OvkInitializePkcs11);
    BIND(OvkFinalizePkcs11);
    BIND(OvkOpenPkcs11CertStore);
    BIND(OvkCloseCertStore);
    BIND(OvkGetCountCertificates);
    BIND(OvkGetCertificatePem);
    BIND(OvkGetCertificate);
    BIND(OvkFreeCertificate);
    BIND(OvkGetCertificateSubjectStrX500);
    BIND(OvkSignPades);

    int32_t status = pOvkInitializeLibrary(NULL);
    if (status != 0)
        return Failed("OvkInitializeLibrary", status);
    /* Starts as failure, and only SignWithStore can change it. If PKCS#11 cannot be started or the
       store cannot be opened, the program therefore exits with 1. */
    int result = 1;
    status = pOvkInitializePkcs11();
    if (status == 0) {
        CertStoreHandle* store = NULL;
        status = pOvkOpenPkcs11CertStore(&store);
        if (status == 0) {
            result = SignWithStore(store, argv[2], argv[3]);
            /* Shutdown runs in the reverse order of the setup: the store, then PKCS#11, then the
               library. Each step is undone only if it succeeded, which is why the calls are nested
               this way. */
            pOvkCloseCertStore(store);
        } else {
            Failed("OvkOpenPkcs11CertStore", status);
        }
        pOvkFinalizePkcs11();
    } else {
        Failed("OvkInitializePkcs11 (no card of a known kind in a reader?)", status);
    }
    pOvkFinalizeLibrary();
    return result;
}
