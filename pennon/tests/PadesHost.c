/* A host written in C that loads libQelPennon.so at run time and signs as
 * hosts do: a memory store from a PKCS#12 file, PAdES-BES invisible and
 * visible, the PAdES handle, a signature time stamp and a document time
 * stamp, a time-stamped CAdES signature and a co-signed CMS. What other
 * programs check is left in the work folder:
 *   invisible.pdf, visible.pdf, stamped.pdf (with the document time stamp),
 *   docts-token.der and docts-ranges.bin (its token and signed bytes),
 *   cosigned.der (the CMS with two signers), content.bin.
 * Usage: pades_host <library> <work folder> <TSA URL> <font file>
 * The work folder holds signer.p12 (password "secret"), signer.crt and
 * input.pdf. Exits 0 when everything answered as expected. */
#define _GNU_SOURCE
#include <pennon/QelPennon.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures;
static const char* work;

#define API(name, ...)                                                                                                \
    typedef int32_t (*name##_t)(__VA_ARGS__);                                                                        \
    static name##_t p##name

API(OvkInitializeLibrary, const char16_t*);
API(OvkFinalizeLibrary, void);
API(OvkFreeBuffer, void*);
API(OvkBase64Encode, const unsigned char*, int32_t, char**);
API(OvkBase64Decode, const char*, unsigned char**, int32_t*);
API(OvkOpenMemCertStore, const char*, const char16_t*, CertStoreHandle**);
API(OvkCloseCertStore, CertStoreHandle*);
API(OvkSetPadesFont, const char16_t*);
API(OvkSignPades, const PadesSignParams*, CertStoreHandle*, const char*, const char*, char**);
API(OvkOpenPades, const char*, PadesHandle**);
API(OvkClosePades, PadesHandle*);
API(OvkGetPadesCountSignatures, PadesHandle*, int32_t*);
API(OvkGetPadesSignatureProfile, PadesHandle*, int32_t, int32_t*);
API(OvkGetPadesSignatureTimeStampDer, PadesHandle*, int32_t, unsigned char**, int32_t*);
API(OvkSetTimeStampOptions, const TimeStampOptions*);
API(OvkTimeStampPades, const char*, char**);
API(OvkSignCades, int32_t, CertStoreHandle*, const char*, const char*, char**);
API(OvkOpenCades, const char*, CadesHandle**);
API(OvkCloseCades, CadesHandle*);
API(OvkGetCadesSignatureProfile, CadesHandle*, int32_t, int32_t*);
API(OvkGetCadesSignatureCountTimeStamps, CadesHandle*, int32_t, int32_t*);
API(OvkSignCms, CertStoreHandle*, const char*, const char*, char**);
API(OvkCoSignCms, CertStoreHandle*, const char*, const char*, char**);
API(OvkOpenCms, const char*, CmsHandle**);
API(OvkCloseCms, CmsHandle*);
API(OvkGetCmsCountSignatures, CmsHandle*, int32_t*);

static void ExpectStatus(int32_t actual, int32_t expected, const char* what)
{
    if (actual != expected) {
        fprintf(stderr, "FAILED: %s: 0x%08X, expected 0x%08X\n", what, (unsigned)actual, (unsigned)expected);
        ++failures;
    }
}

static void Expect(int condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static void OnAlarm(int signal)
{
    (void)signal;
    static const char text[] = "FAILED: no answer within 60 seconds\n";
    write(2, text, sizeof text - 1);
    _exit(2);
}

static char* PathOf(const char* name)
{
    static char path[4096];
    snprintf(path, sizeof path, "%s/%s", work, name);
    return path;
}

/* The whole file, NUL-terminated; its size in *size. */
static unsigned char* ReadAll(const char* name, long* size)
{
    FILE* file = fopen(PathOf(name), "rb");
    if (file == NULL) {
        fprintf(stderr, "cannot read %s\n", name);
        exit(2);
    }
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    unsigned char* data = malloc((size_t)*size + 1);
    if (fread(data, 1, (size_t)*size, file) != (size_t)*size)
        exit(2);
    data[*size] = 0;
    fclose(file);
    return data;
}

static void WriteAll(const char* name, const unsigned char* data, long size)
{
    FILE* file = fopen(PathOf(name), "wb");
    if (file == NULL || fwrite(data, 1, (size_t)size, file) != (size_t)size)
        exit(2);
    fclose(file);
}

static char* Base64Of(const unsigned char* data, long size)
{
    char* text = NULL;
    ExpectStatus(pOvkBase64Encode(data, (int32_t)size, &text), 0, "OvkBase64Encode");
    return text;
}

/* Writes the decoded Base64 text into the file; its bytes stay in *bytes
 * (freed by the caller with OvkFreeBuffer) when asked for. */
static long WriteDecoded(const char* name, const char* text, unsigned char** bytes)
{
    unsigned char* data = NULL;
    int32_t length = 0;
    ExpectStatus(pOvkBase64Decode(text, &data, &length), 0, "OvkBase64Decode");
    WriteAll(name, data, length);
    if (bytes != NULL)
        *bytes = data;
    else
        pOvkFreeBuffer(data);
    return length;
}

/* The signed bytes of the last signature of the file. */
static void WriteLastRanges(const char* name, const unsigned char* pdf, long size)
{
    const char* last = NULL;
    for (const char* at = (const char*)pdf; at != NULL && at < (const char*)pdf + size;) {
        at = memmem(at, (size_t)((const char*)pdf + size - at), "/ByteRange", 10);
        if (at != NULL)
            last = at++;
    }
    long a = 0, b = 0, c = 0, d = 0;
    if (last == NULL || sscanf(last, "/ByteRange [%ld %ld %ld %ld]", &a, &b, &c, &d) != 4 || c + d != size) {
        fprintf(stderr, "FAILED: the last ByteRange\n");
        ++failures;
        return;
    }
    FILE* file = fopen(PathOf(name), "wb");
    fwrite(pdf + a, 1, (size_t)b, file);
    fwrite(pdf + c, 1, (size_t)d, file);
    fclose(file);
}

static PadesHandle* OpenPades(const char* text, int32_t expectedCount)
{
    PadesHandle* handle = NULL;
    ExpectStatus(pOvkOpenPades(text, &handle), 0, "OvkOpenPades");
    int32_t count = -1;
    ExpectStatus(pOvkGetPadesCountSignatures(handle, &count), 0, "OvkGetPadesCountSignatures");
    if (count != expectedCount) {
        fprintf(stderr, "FAILED: %d signatures, expected %d\n", count, expectedCount);
        ++failures;
    }
    return handle;
}

#define BIND(name)                                                                                                    \
    do {                                                                                                              \
        p##name = (name##_t)dlsym(library, #name);                                                                   \
        if (p##name == NULL) {                                                                                           \
            fprintf(stderr, "missing export %s\n", #name);                                                           \
            return 2;                                                                                                 \
        }                                                                                                             \
    } while (0)

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: %s <libQelPennon.so> <work folder> <TSA URL> <font file>\n", argv[0]);
        return 2;
    }
    work = argv[2];
    signal(SIGALRM, OnAlarm);
    alarm(60);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    BIND(OvkInitializeLibrary);
    BIND(OvkFinalizeLibrary);
    BIND(OvkFreeBuffer);
    BIND(OvkBase64Encode);
    BIND(OvkBase64Decode);
    BIND(OvkOpenMemCertStore);
    BIND(OvkCloseCertStore);
    BIND(OvkSetPadesFont);
    BIND(OvkSignPades);
    BIND(OvkOpenPades);
    BIND(OvkClosePades);
    BIND(OvkGetPadesCountSignatures);
    BIND(OvkGetPadesSignatureProfile);
    BIND(OvkGetPadesSignatureTimeStampDer);
    BIND(OvkSetTimeStampOptions);
    BIND(OvkTimeStampPades);
    BIND(OvkSignCades);
    BIND(OvkOpenCades);
    BIND(OvkCloseCades);
    BIND(OvkGetCadesSignatureProfile);
    BIND(OvkGetCadesSignatureCountTimeStamps);
    BIND(OvkSignCms);
    BIND(OvkCoSignCms);
    BIND(OvkOpenCms);
    BIND(OvkCloseCms);
    BIND(OvkGetCmsCountSignatures);

    ExpectStatus(pOvkInitializeLibrary(NULL), 0, "OvkInitializeLibrary");
    long size = 0;
    unsigned char* p12 = ReadAll("signer.p12", &size);
    char* p12Text = Base64Of(p12, size);
    CertStoreHandle* store = NULL;
    ExpectStatus(pOvkOpenMemCertStore(p12Text, u"secret", &store), 0, "OvkOpenMemCertStore");
    char* certificate = (char*)ReadAll("signer.crt", &size);
    unsigned char* input = ReadAll("input.pdf", &size);
    char* pdf = Base64Of(input, size);

    /* PAdES-BES, invisible. */
    PadesSignParams params = {0, u"Praha", u"PAdES Signer", u"Test", 0, NULL};
    char* invisible = NULL;
    ExpectStatus(pOvkSignPades(&params, store, certificate, pdf, &invisible), 0, "OvkSignPades invisible");
    if (invisible == NULL)
        return 1;
    WriteDecoded("invisible.pdf", invisible, NULL);
    PadesHandle* handle = OpenPades(invisible, 1);
    int32_t profile = -1;
    ExpectStatus(pOvkGetPadesSignatureProfile(handle, 0, &profile), 0, "OvkGetPadesSignatureProfile");
    Expect(profile == 0, "the signature is PAdES-BES (profile 0)");
    ExpectStatus(pOvkClosePades(handle), 0, "OvkClosePades");

    /* PAdES-BES, visible on the last page. */
    char16_t fontPath[1024];
    size_t i = 0;
    for (; argv[4][i] != '\0' && i + 1 < 1024; ++i)
        fontPath[i] = (unsigned char)argv[4][i];
    fontPath[i] = 0;
    ExpectStatus(pOvkSetPadesFont(fontPath), 0, "OvkSetPadesFont");
    PadesVisibleSignature box = {-1, 40, 60, 200, 60, u"Podepsal PAdES Signer\nPraha", NULL, NULL};
    params.visible = &box;
    char* visible = NULL;
    ExpectStatus(pOvkSignPades(&params, store, certificate, pdf, &visible), 0, "OvkSignPades visible");
    if (visible != NULL)
        WriteDecoded("visible.pdf", visible, NULL);
    params.visible = NULL;

    /* A signature time stamp added to the invisible signature, then a
     * document time stamp. */
    char16_t url[1024];
    for (i = 0; argv[3][i] != '\0' && i + 1 < 1024; ++i)
        url[i] = (unsigned char)argv[3][i];
    url[i] = 0;
    TimeStampOptions options = {1, NULL, NULL, NULL, url, 3, NULL, 0, NULL, NULL, NULL};
    ExpectStatus(pOvkSetTimeStampOptions(&options), 0, "OvkSetTimeStampOptions");
    char* timeStamped = NULL;
    ExpectStatus(pOvkTimeStampPades(invisible, &timeStamped), 0, "OvkTimeStampPades");
    params.profile = 3;
    char* stamped = NULL;
    ExpectStatus(pOvkSignPades(&params, store, certificate, timeStamped != NULL ? timeStamped : invisible, &stamped),
                 0, "OvkSignPades document time stamp");
    if (stamped != NULL) {
        unsigned char* bytes = NULL;
        const long length = WriteDecoded("stamped.pdf", stamped, &bytes);
        WriteLastRanges("docts-ranges.bin", bytes, length);
        pOvkFreeBuffer(bytes);
        handle = OpenPades(stamped, 2);
        ExpectStatus(pOvkGetPadesSignatureProfile(handle, 1, &profile), 0, "OvkGetPadesSignatureProfile 1");
        Expect(profile == 3, "the second signature is a document time stamp (profile 3)");
        unsigned char* token = NULL;
        int32_t tokenLength = 0;
        ExpectStatus(pOvkGetPadesSignatureTimeStampDer(handle, 0, &token, &tokenLength), 0,
                     "OvkGetPadesSignatureTimeStampDer 0");
        Expect(token != NULL && tokenLength > 0, "the BES signature has its signature time stamp");
        pOvkFreeBuffer(token);
        ExpectStatus(pOvkGetPadesSignatureTimeStampDer(handle, 1, &token, &tokenLength), 0,
                     "OvkGetPadesSignatureTimeStampDer 1");
        if (token != NULL)
            WriteAll("docts-token.der", token, tokenLength);
        pOvkFreeBuffer(token);
        ExpectStatus(pOvkClosePades(handle), 0, "OvkClosePades");
    }

    /* CAdES with a signature time stamp. */
    static const unsigned char content[] = "Obsah k podpisu\n";
    WriteAll("content.bin", content, (long)sizeof content - 1);
    char* contentText = Base64Of(content, (long)sizeof content - 1);
    char* cades = NULL;
    ExpectStatus(pOvkSignCades(2, store, certificate, contentText, &cades), 0, "OvkSignCades profile 2");
    if (cades != NULL) {
        CadesHandle* cadesHandle = NULL;
        ExpectStatus(pOvkOpenCades(cades, &cadesHandle), 0, "OvkOpenCades");
        int32_t count = 0;
        ExpectStatus(pOvkGetCadesSignatureProfile(cadesHandle, 0, &profile), 0, "OvkGetCadesSignatureProfile");
        Expect(profile == 2, "the CAdES signature has a signature time stamp");
        ExpectStatus(pOvkGetCadesSignatureCountTimeStamps(cadesHandle, 0, &count), 0,
                     "OvkGetCadesSignatureCountTimeStamps");
        Expect(count >= 1, "at least one signature time stamp");
        ExpectStatus(pOvkCloseCades(cadesHandle), 0, "OvkCloseCades");
    }

    /* A CMS signature and one more signer. */
    char* cms = NULL;
    ExpectStatus(pOvkSignCms(store, certificate, contentText, &cms), 0, "OvkSignCms");
    char* cosigned = NULL;
    if (cms != NULL)
        ExpectStatus(pOvkCoSignCms(store, certificate, cms, &cosigned), 0, "OvkCoSignCms");
    if (cosigned != NULL) {
        WriteDecoded("cosigned.der", cosigned, NULL);
        CmsHandle* cmsHandle = NULL;
        ExpectStatus(pOvkOpenCms(cosigned, &cmsHandle), 0, "OvkOpenCms");
        int32_t count = 0;
        ExpectStatus(pOvkGetCmsCountSignatures(cmsHandle, &count), 0, "OvkGetCmsCountSignatures");
        Expect(count == 2, "two signers after the co-signature");
        ExpectStatus(pOvkCloseCms(cmsHandle), 0, "OvkCloseCms");
    }

    char* buffers[] = {invisible, visible, timeStamped, stamped, cades, cms, cosigned, contentText, pdf, p12Text};
    for (i = 0; i < sizeof buffers / sizeof buffers[0]; ++i)
        pOvkFreeBuffer(buffers[i]);
    free(p12);
    free(certificate);
    free(input);
    ExpectStatus(pOvkCloseCertStore(store), 0, "OvkCloseCertStore");
    ExpectStatus(pOvkFinalizeLibrary(), 0, "OvkFinalizeLibrary");
    dlclose(library);
    if (failures == 0)
        printf("PAdES host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
