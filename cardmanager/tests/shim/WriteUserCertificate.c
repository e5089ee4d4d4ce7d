/* Writes a certificate of the token's user (CKA_CERTIFICATE_CATEGORY 1, which
 * pkcs11-tool does not set) onto a token, for the tests' cards:
 *   WriteUserCertificate <module> <token label> <PIN> <DER file> <CKA_ID hex> <label>
 * Prints "written" and exits 0 on success. */
#include <dlfcn.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns 1 so that main can report a failure and leave in one statement; callers pass 0 where
   there is no PKCS#11 code to show. */
static int fail(const char* what, CK_RV rv)
{
    fprintf(stderr, "%s: 0x%lx\n", what, (unsigned long)rv);
    return 1;
}

int main(int argc, char** argv)
{
    /* Six arguments and the program's name make 7; wrong usage exits with 2, other failures with
       1. */
    if (argc != 7) {
        fprintf(stderr, "usage: %s module label pin der id label\n", argv[0]);
        return 2;
    }
    FILE* file = fopen(argv[4], "rb");
    if (!file)
        return fail("cannot open the certificate", 0);
    static unsigned char der[65536];
    const size_t derLength = fread(der, 1, sizeof der, file);
    fclose(file);
    /* d2i_X509 moves the pointer it is given past what it read, so it gets a pointer of its own. */
    const unsigned char* at = der;
    X509* parsed = d2i_X509(NULL, &at, (long)derLength);
    unsigned char* subject = NULL;
    /* With subject null, i2d_X509_NAME allocates the buffer itself, which is why OPENSSL_free
       gives it back at the end. A file that does not parse yields -1 here, so the one check below
       covers both failures. */
    const int subjectLength = parsed ? i2d_X509_NAME(X509_get_subject_name(parsed), &subject) : -1;
    X509_free(parsed);
    if (subjectLength <= 0)
        return fail("not a certificate", 0);
    unsigned char id[64];
    size_t idLength = 0;
    /* Takes two hex digits a round: "0a1b" becomes the bytes 0x0a and 0x1b, idLength 2. The length
       test keeps the writes inside id. */
    for (const char* hex = argv[5]; hex[0] && hex[1] && idLength < sizeof id; hex += 2) {
        unsigned int byte;
        if (sscanf(hex, "%2x", &byte) != 1)
            return fail("bad CKA_ID", 0);
        id[idLength++] = (unsigned char)byte;
    }

    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module)
        return fail(dlerror(), 0);
    CK_C_GetFunctionList getFunctionList = (CK_C_GetFunctionList)dlsym(module, "C_GetFunctionList");
    CK_FUNCTION_LIST_PTR p11 = NULL;
    if (!getFunctionList || getFunctionList(&p11) != CKR_OK)
        return fail("C_GetFunctionList", 0);
    CK_RV rv = p11->C_Initialize(NULL);
    if (rv != CKR_OK)
        return fail("C_Initialize", rv);
    CK_SLOT_ID slots[64];
    /* Goes in as the room in slots and comes back as the number of slots filled in. */
    CK_ULONG count = 64;
    rv = p11->C_GetSlotList(CK_TRUE, slots, &count);
    if (rv != CKR_OK)
        return fail("C_GetSlotList", rv);
    int written = 0;
    /* Stops after the first token whose label matches, so a second token of the same label gets no
       certificate. */
    for (CK_ULONG i = 0; i < count && !written; ++i) {
        CK_TOKEN_INFO token;
        if (p11->C_GetTokenInfo(slots[i], &token) != CKR_OK)
            continue;
        /* A token's label is 32 bytes padded with blanks and has no terminator. "card" arrives
           with 28 blanks behind it, which must go before strcmp can match it with the argument. */
        char label[33];
        memcpy(label, token.label, 32);
        label[32] = '\0';
        for (int end = 31; end >= 0 && label[end] == ' '; --end)
            label[end] = '\0';
        if (strcmp(label, argv[2]) != 0)
            continue;
        CK_SESSION_HANDLE session;
        /* An object that stays on the token (CKA_TOKEN true) can only be created in a read/write
           session; PKCS#11 wants the serial flag in every C_OpenSession. */
        rv = p11->C_OpenSession(slots[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, NULL, NULL, &session);
        if (rv != CKR_OK)
            return fail("C_OpenSession", rv);
        rv = p11->C_Login(session, CKU_USER, (CK_UTF8CHAR_PTR)argv[3], strlen(argv[3]));
        if (rv != CKR_OK)
            return fail("C_Login", rv);
        CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_ULONG category = 1;
        CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
        /* The subject is the certificate's own, encoded again above, and the value is the DER as
           read from the file. CKA_PRIVATE false lets programs see the certificate without a login. */
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &certificateClass, sizeof certificateClass},
            {CKA_CERTIFICATE_TYPE, &type, sizeof type},
            {CKA_CERTIFICATE_CATEGORY, &category, sizeof category},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_PRIVATE, &no, sizeof no},
            {CKA_ID, id, idLength},
            {CKA_LABEL, argv[6], strlen(argv[6])},
            {CKA_SUBJECT, subject, (CK_ULONG)subjectLength},
            {CKA_VALUE, der, derLength},
        };
        CK_OBJECT_HANDLE created;
        rv = p11->C_CreateObject(session, attributes, sizeof attributes / sizeof attributes[0], &created);
        if (rv != CKR_OK)
            return fail("C_CreateObject", rv);
        p11->C_Logout(session);
        p11->C_CloseSession(session);
        written = 1;
    }
    p11->C_Finalize(NULL);
    OPENSSL_free(subject);
    /* Also reached when there is no token at all: the loop then never runs and written stays 0. */
    if (!written)
        return fail("no token of that label", 0);
    puts("written");
    return 0;
}
