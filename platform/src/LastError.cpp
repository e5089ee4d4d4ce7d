#include "platform/LastError.h"

#include <cerrno>
#include <unordered_map>

#include "platform/WinErrorExtra.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
namespace {

thread_local uint32_t t_lastError = 0;

uint32_t Code(int32_t value)
{
    return static_cast<uint32_t>(value);
}

} // namespace

uint32_t GetLastError()
{
    return t_lastError;
}

void SetLastError(uint32_t code)
{
    t_lastError = code;
}

uint32_t WinErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return Code(ERROR_SUCCESS);
    case ENOENT: return Code(ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return Code(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM: return Code(ERROR_ACCESS_DENIED);
    case EBADF: return Code(ERROR_INVALID_HANDLE);
    case ENOMEM: return Code(ERROR_NOT_ENOUGH_MEMORY);
    case EMFILE:
    case ENFILE: return Code(ERROR_TOO_MANY_OPEN_FILES);
    case EROFS: return Code(ERROR_WRITE_PROTECT);
    case EBUSY:
    case ETXTBSY: return Code(ERROR_SHARING_VIOLATION);
    case EEXIST: return Code(ERROR_FILE_EXISTS);
    case ENOSPC:
    case EDQUOT: return Code(ERROR_DISK_FULL);
    case ENOTEMPTY: return Code(ERROR_DIR_NOT_EMPTY);
    case ENAMETOOLONG: return Code(ERROR_FILENAME_EXCED_RANGE);
    case EINVAL: return Code(ERROR_INVALID_PARAMETER);
    case ENOSYS:
    case EOPNOTSUPP: return Code(ERROR_NOT_SUPPORTED);
    case ETIMEDOUT: return Code(ERROR_TIMEOUT);
    case ECANCELED: return Code(ERROR_CANCELLED);
    default: return Code(ERROR_GEN_FAILURE);
    }
}

uint32_t SetLastErrorFromErrno(int errnoValue)
{
    uint32_t code = WinErrorFromErrno(errnoValue);
    SetLastError(code);
    return code;
}

std::string ErrorText(uint32_t code)
{
    static const std::unordered_map<uint32_t, const char*> texts = {
        {Code(ERROR_SUCCESS), "The operation completed successfully."},
        {Code(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
        {Code(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified."},
        {Code(ERROR_TOO_MANY_OPEN_FILES), "The system cannot open the file."},
        {Code(ERROR_ACCESS_DENIED), "Access is denied."},
        {Code(ERROR_INVALID_HANDLE), "The handle is invalid."},
        {Code(ERROR_NOT_ENOUGH_MEMORY), "Not enough memory resources are available to process this command."},
        {Code(ERROR_BAD_FORMAT), "An attempt was made to load a program with an incorrect format."},
        {Code(ERROR_OUTOFMEMORY), "Not enough memory resources are available to complete this operation."},
        {Code(ERROR_WRITE_PROTECT), "The media is write protected."},
        {Code(ERROR_BAD_COMMAND), "The device does not recognize the command."},
        {Code(ERROR_WRITE_FAULT), "The system cannot write to the specified device."},
        {Code(ERROR_READ_FAULT), "The system cannot read from the specified device."},
        {Code(ERROR_GEN_FAILURE), "A device attached to the system is not functioning."},
        {Code(ERROR_SHARING_VIOLATION),
         "The process cannot access the file because it is being used by another process."},
        {Code(ERROR_NOT_SUPPORTED), "The request is not supported."},
        {Code(ERROR_FILE_EXISTS), "The file exists."},
        {Code(ERROR_INVALID_PARAMETER), "The parameter is incorrect."},
        {Code(ERROR_DISK_FULL), "There is not enough space on the disk."},
        {Code(ERROR_INSUFFICIENT_BUFFER), "The data area passed to a system call is too small."},
        {Code(ERROR_DIR_NOT_EMPTY), "The directory is not empty."},
        {Code(ERROR_BAD_PATHNAME), "The specified path is invalid."},
        {Code(ERROR_ALREADY_EXISTS), "Cannot create a file when that file already exists."},
        {Code(ERROR_FILENAME_EXCED_RANGE), "The filename or extension is too long."},
        {Code(ERROR_MORE_DATA), "More data is available."},
        {Code(ERROR_NO_MORE_ITEMS), "No more data is available."},
        {Code(ERROR_BADDB), "The configuration registry database is corrupt."},
        {Code(ERROR_BADKEY), "The configuration registry key is invalid."},
        {Code(ERROR_CANTOPEN), "The configuration registry key could not be opened."},
        {Code(ERROR_CANTREAD), "The configuration registry key could not be read."},
        {Code(ERROR_CANTWRITE), "The configuration registry key could not be written."},
        {Code(ERROR_KEY_DELETED),
         "Illegal operation attempted on a registry key that has been marked for deletion."},
        {Code(ERROR_NO_UNICODE_TRANSLATION),
         "No mapping for the Unicode character exists in the target multi-byte code page."},
        {Code(ERROR_NOT_FOUND), "Element not found."},
        {Code(ERROR_CANCELLED), "The operation was canceled by the user."},
        {Code(ERROR_INTERNAL_ERROR), "An internal error occurred."},
        {Code(ERROR_TIMEOUT), "This operation returned because the timeout period expired."},
        {Code(CRYPT_E_NOT_FOUND), "Cannot find object or property."},
        {Code(CRYPT_E_EXISTS), "The object or property already exists."},
        {Code(CRYPT_E_ASN1_BADTAG), "ASN1 bad tag value met."},
        {Code(NTE_BAD_KEY), "Bad Key."},
        {Code(NTE_BAD_SIGNATURE), "Invalid Signature."},
        {Code(NTE_BAD_DATA), "Bad Data."},
        {Code(NTE_NO_MEMORY), "Insufficient memory available for the operation."},
        {Code(NTE_BAD_KEYSET), "Keyset does not exist"},
        {0x80090020u, "An internal error occurred."},
        {Code(NTE_INVALID_PARAMETER), "The parameter is incorrect."},
        {Code(NTE_NOT_SUPPORTED), "The requested operation is not supported."},
    };
    auto it = texts.find(code);
    return it == texts.end() ? std::string() : std::string(it->second);
}

} // namespace qelwin
