#include "CardDataEntries.h"

#include "InvokeMinidriverFn.h"
#include "minidriver/QelTarnelMinidriver.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;
using C = MinidriverContext;

w::DWORD QueryCapabilities(w::PCARD_DATA d, w::CARD_CAPABILITIES* c)
{
    return InvokeMinidriverFn(d, &C::CardQueryCapabilities, c);
}
w::DWORD DeleteContainer(w::PCARD_DATA d, w::BYTE index, w::DWORD reserved)
{
    return InvokeMinidriverFn(d, &C::CardDeleteContainer, index, reserved);
}
w::DWORD CreateContainer(w::PCARD_DATA d, w::BYTE index, w::DWORD flags, w::DWORD keySpec, w::DWORD keySize,
                         w::PBYTE keyData)
{
    return InvokeMinidriverFn(d, &C::CardCreateContainer, index, flags, keySpec, keySize, keyData);
}
w::DWORD GetContainerInfo(w::PCARD_DATA d, w::BYTE index, w::DWORD flags, w::CONTAINER_INFO* info)
{
    return InvokeMinidriverFn(d, &C::CardGetContainerInfo, index, flags, info);
}
w::DWORD AuthenticatePin(w::PCARD_DATA d, w::LPWSTR user, w::PBYTE pin, w::DWORD length, w::PDWORD attempts)
{
    return InvokeMinidriverFn(d, &C::CardAuthenticatePin, user, pin, length, attempts);
}
w::DWORD GetChallenge(w::PCARD_DATA d, w::PBYTE*, w::PDWORD)
{
    return InvokeMinidriverFn(d, &C::CardUnsupportedChallenge, "TarnelMinidriver::MinidriverContext::CardGetChallenge");
}
w::DWORD AuthenticateChallenge(w::PCARD_DATA d, w::PBYTE, w::DWORD, w::PDWORD)
{
    return InvokeMinidriverFn(d, &C::CardUnsupportedChallenge,
                              "TarnelMinidriver::MinidriverContext::CardAuthenticateChallenge");
}
w::DWORD UnblockPin(w::PCARD_DATA d, w::LPWSTR user, w::PBYTE authentication, w::DWORD authenticationLength,
                    w::PBYTE pin, w::DWORD pinLength, w::DWORD retries, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardUnblockPin, user, authentication, authenticationLength, pin, pinLength,
                              retries, flags);
}
w::DWORD ChangeAuthenticator(w::PCARD_DATA d, w::LPWSTR user, w::PBYTE current, w::DWORD currentLength,
                             w::PBYTE replacement, w::DWORD replacementLength, w::DWORD retries, w::DWORD flags,
                             w::PDWORD attempts)
{
    return InvokeMinidriverFn(d, &C::CardChangeAuthenticator, user, current, currentLength, replacement,
                              replacementLength, retries, flags, attempts);
}
w::DWORD CreateDirectory(w::PCARD_DATA d, w::LPSTR directory, w::CARD_DIRECTORY_ACCESS_CONDITION ac)
{
    return InvokeMinidriverFn(d, &C::CardCreateDirectory, directory, ac);
}
w::DWORD DeleteDirectory(w::PCARD_DATA d, w::LPSTR directory)
{
    return InvokeMinidriverFn(d, &C::CardDeleteDirectory, directory);
}
w::DWORD CreateFile(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR file, w::DWORD size,
                    w::CARD_FILE_ACCESS_CONDITION ac)
{
    return InvokeMinidriverFn(d, &C::CardCreateFile, directory, file, size, ac);
}
w::DWORD ReadFile(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR file, w::DWORD flags, w::PBYTE* data,
                  w::PDWORD length)
{
    return InvokeMinidriverFn(d, &C::CardReadFile, directory, file, flags, data, length);
}
w::DWORD WriteFile(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR file, w::DWORD flags, w::PBYTE data,
                   w::DWORD length)
{
    return InvokeMinidriverFn(d, &C::CardWriteFile, directory, file, flags, data, length);
}
w::DWORD DeleteFile(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR file, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardDeleteFile, directory, file, flags);
}
w::DWORD EnumFiles(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR* names, w::PDWORD length, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardEnumFiles, directory, names, length, flags);
}
w::DWORD GetFileInfo(w::PCARD_DATA d, w::LPSTR directory, w::LPSTR file, w::CARD_FILE_INFO* info)
{
    return InvokeMinidriverFn(d, &C::CardGetFileInfo, directory, file, info);
}
w::DWORD QueryFreeSpace(w::PCARD_DATA d, w::DWORD flags, w::CARD_FREE_SPACE_INFO* info)
{
    return InvokeMinidriverFn(d, &C::CardQueryFreeSpace, flags, info);
}
w::DWORD QueryKeySizes(w::PCARD_DATA d, w::DWORD keySpec, w::DWORD flags, w::CARD_KEY_SIZES* sizes)
{
    return InvokeMinidriverFn(d, &C::CardQueryKeySizes, keySpec, flags, sizes);
}
w::DWORD SignData(w::PCARD_DATA d, w::CARD_SIGNING_INFO* info)
{
    return InvokeMinidriverFn(d, &C::CardSignData, info);
}
w::DWORD RsaDecrypt(w::PCARD_DATA d, w::CARD_RSA_DECRYPT_INFO* info)
{
    return InvokeMinidriverFn(d, &C::CardRSADecrypt, info);
}
w::DWORD GetChallengeEx(w::PCARD_DATA d, w::PIN_ID, w::PBYTE*, w::PDWORD, w::DWORD)
{
    return InvokeMinidriverFn(d, &C::CardUnsupportedChallenge,
                              "TarnelMinidriver::MinidriverContext::CardGetChallengeEx");
}
w::DWORD AuthenticateEx(w::PCARD_DATA d, w::PIN_ID id, w::DWORD flags, w::PBYTE pin, w::DWORD length,
                        w::PBYTE* sessionPin, w::PDWORD sessionLength, w::PDWORD attempts)
{
    return InvokeMinidriverFn(d, &C::CardAuthenticateEx, id, flags, pin, length, sessionPin, sessionLength, attempts);
}
w::DWORD ChangeAuthenticatorEx(w::PCARD_DATA d, w::DWORD flags, w::PIN_ID authenticatingId, w::PBYTE authenticating,
                               w::DWORD authenticatingLength, w::PIN_ID targetId, w::PBYTE target,
                               w::DWORD targetLength, w::DWORD retries, w::PDWORD attempts)
{
    return InvokeMinidriverFn(d, &C::CardChangeAuthenticatorEx, flags, authenticatingId, authenticating,
                              authenticatingLength, targetId, target, targetLength, retries, attempts);
}
w::DWORD DeauthenticateEx(w::PCARD_DATA d, w::PIN_SET roles, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardDeauthenticateEx, roles, flags);
}
w::DWORD GetContainerProperty(w::PCARD_DATA d, w::BYTE index, w::LPCWSTR property, w::PBYTE data, w::DWORD length,
                              w::PDWORD needed, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardGetContainerProperty, index, property, data, length, needed, flags);
}
w::DWORD SetContainerProperty(w::PCARD_DATA d, w::BYTE index, w::LPCWSTR property, w::PBYTE data, w::DWORD length,
                              w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardSetContainerProperty, index, property, data, length, flags);
}
w::DWORD GetProperty(w::PCARD_DATA d, w::LPCWSTR property, w::PBYTE data, w::DWORD length, w::PDWORD needed,
                     w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardGetProperty, property, data, length, needed, flags);
}
w::DWORD SetProperty(w::PCARD_DATA d, w::LPCWSTR property, w::PBYTE data, w::DWORD length, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardSetProperty, property, data, length, flags);
}
w::DWORD ImportSessionKeyMd(w::PCARD_DATA d, w::LPCWSTR blobType, w::LPCWSTR algorithmId, w::PCARD_KEY_HANDLE key,
                            w::PBYTE input, w::DWORD inputLength)
{
    return InvokeMinidriverFn(d, &C::MDImportSessionKey, blobType, algorithmId, key, input, inputLength);
}
w::DWORD EncryptDataMd(w::PCARD_DATA d, w::CARD_KEY_HANDLE key, w::LPWSTR secureFunction, w::PBYTE input,
                       w::DWORD inputLength, w::DWORD flags, w::CARD_ENCRYPTED_DATA** encryptedData,
                       w::PDWORD encryptedCount)
{
    return InvokeMinidriverFn(d, &C::MDEncryptData, key, secureFunction, input, inputLength, flags, encryptedData,
                              encryptedCount);
}
w::DWORD ImportSessionKey(w::PCARD_DATA d, w::BYTE index, void* paddingInfo, w::LPCWSTR blobType,
                          w::LPCWSTR algorithmId, w::PCARD_KEY_HANDLE key, w::PBYTE input, w::DWORD inputLength,
                          w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardImportSessionKey, index, paddingInfo, blobType, algorithmId, key, input,
                              inputLength, flags);
}
w::DWORD GetSharedKeyHandle(w::PCARD_DATA d, w::PBYTE input, w::DWORD inputLength, w::PBYTE* output,
                            w::PDWORD outputLength, w::PCARD_KEY_HANDLE key)
{
    return InvokeMinidriverFn(d, &C::CardGetSharedKeyHandle, input, inputLength, output, outputLength, key);
}
w::DWORD GetAlgorithmProperty(w::PCARD_DATA d, w::LPCWSTR algorithm, w::LPCWSTR property, w::PBYTE data,
                              w::DWORD length, w::PDWORD needed, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardGetAlgorithmProperty, algorithm, property, data, length, needed, flags);
}
w::DWORD GetKeyProperty(w::PCARD_DATA d, w::CARD_KEY_HANDLE key, w::LPCWSTR property, w::PBYTE data,
                        w::DWORD length, w::PDWORD needed, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardGetKeyProperty, key, property, data, length, needed, flags);
}
w::DWORD SetKeyProperty(w::PCARD_DATA d, w::CARD_KEY_HANDLE key, w::LPCWSTR property, w::PBYTE input,
                        w::DWORD length, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardSetKeyProperty, key, property, input, length, flags);
}
w::DWORD DestroyKey(w::PCARD_DATA d, w::CARD_KEY_HANDLE key)
{
    return InvokeMinidriverFn(d, &C::CardDestroyKey, key);
}
w::DWORD ProcessEncryptedData(w::PCARD_DATA d, w::CARD_KEY_HANDLE key, w::LPCWSTR secureFunction,
                              w::CARD_ENCRYPTED_DATA* encryptedData, w::DWORD encryptedCount, w::PBYTE output,
                              w::DWORD outputLength, w::PDWORD outputNeeded, w::DWORD flags)
{
    return InvokeMinidriverFn(d, &C::CardProcessEncryptedData, key, secureFunction, encryptedData, encryptedCount,
                              output, outputLength, outputNeeded, flags);
}
w::DWORD CreateContainerEx(w::PCARD_DATA d, w::BYTE index, w::DWORD flags, w::DWORD keySpec, w::DWORD keySize,
                           w::PBYTE keyData, w::PIN_ID pinId)
{
    return InvokeMinidriverFn(d, &C::CardCreateContainerEx, index, flags, keySpec, keySize, keyData, pinId);
}

} // namespace

void FillCardDataEntries(w::PCARD_DATA d, w::DWORD version)
{
    d->pfnCardDeleteContext = &::CardDeleteContext;
    d->pfnCardQueryCapabilities = &QueryCapabilities;
    d->pfnCardDeleteContainer = &DeleteContainer;
    d->pfnCardCreateContainer = &CreateContainer;
    d->pfnCardGetContainerInfo = &GetContainerInfo;
    d->pfnCardAuthenticatePin = &AuthenticatePin;
    d->pfnCardGetChallenge = &GetChallenge;
    d->pfnCardAuthenticateChallenge = &AuthenticateChallenge;
    d->pfnCardUnblockPin = &UnblockPin;
    d->pfnCardChangeAuthenticator = &ChangeAuthenticator;
    d->pfnCardDeauthenticate = nullptr;
    d->pfnCardCreateDirectory = &CreateDirectory;
    d->pfnCardDeleteDirectory = &DeleteDirectory;
    d->pvUnused3 = nullptr;
    d->pvUnused4 = nullptr;
    d->pfnCardCreateFile = &CreateFile;
    d->pfnCardReadFile = &ReadFile;
    d->pfnCardWriteFile = &WriteFile;
    d->pfnCardDeleteFile = &DeleteFile;
    d->pfnCardEnumFiles = &EnumFiles;
    d->pfnCardGetFileInfo = &GetFileInfo;
    d->pfnCardQueryFreeSpace = &QueryFreeSpace;
    d->pfnCardQueryKeySizes = &QueryKeySizes;
    d->pfnCardSignData = &SignData;
    d->pfnCardRSADecrypt = &RsaDecrypt;
    d->pfnCardConstructDHAgreement = nullptr;
    if (version >= w::CARD_DATA_VERSION_FIVE) {
        d->pfnCardDeriveKey = nullptr;
        d->pfnCardDestroyDHAgreement = nullptr;
        d->pfnCspGetDHAgreement = nullptr;
    }
    if (version >= w::CARD_DATA_VERSION_SIX) {
        d->pfnCardGetChallengeEx = &GetChallengeEx;
        d->pfnCardAuthenticateEx = &AuthenticateEx;
        d->pfnCardChangeAuthenticatorEx = &ChangeAuthenticatorEx;
        d->pfnCardDeauthenticateEx = &DeauthenticateEx;
        d->pfnCardGetContainerProperty = &GetContainerProperty;
        d->pfnCardSetContainerProperty = &SetContainerProperty;
        d->pfnCardGetProperty = &GetProperty;
        d->pfnCardSetProperty = &SetProperty;
    }
    if (version >= w::CARD_DATA_VERSION_SEVEN) {
        d->pfnMDImportSessionKey = &ImportSessionKeyMd;
        d->pfnMDEncryptData = &EncryptDataMd;
        d->pfnCardImportSessionKey = &ImportSessionKey;
        d->pfnCardGetSharedKeyHandle = &GetSharedKeyHandle;
        d->pfnCardGetAlgorithmProperty = &GetAlgorithmProperty;
        d->pfnCardGetKeyProperty = &GetKeyProperty;
        d->pfnCardSetKeyProperty = &SetKeyProperty;
        d->pfnCardDestroyKey = &DestroyKey;
        d->pfnCardProcessEncryptedData = &ProcessEncryptedData;
        d->pfnCardCreateContainerEx = &CreateContainerEx;
    }
}

} // namespace TarnelMinidriver
