/* C helpers of the product's libraries: a growable byte buffer, base64,
 * hexadecimal, ASN.1 time texts, and the per-thread trace qel_bt.
 * Allocation failures are reported as errors (null or -1); nothing here
 * ends the process except the trace's own consistency checks. */
#ifndef QEL_COMMON_QELHELPERS_H
#define QEL_COMMON_QELHELPERS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QEL_C_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define QEL_C_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- growable byte buffer ---- */

typedef struct qel_buffer qel_buffer;

/* A new empty buffer; null when memory is short. */
qel_buffer* qel_buffer_new(void);
/* 0 on success, -1 when memory is short (the buffer is then marked failed
 * and every later call on it fails too). */
int qel_buffer_append_byte(qel_buffer* buffer, unsigned char byte);
/* A negative length appends up to the NUL; null bytes or length 0 append
 * nothing. */
int qel_buffer_append(qel_buffer* buffer, const void* bytes, long length);
int qel_buffer_printf(qel_buffer* buffer, const char* format, ...) QEL_C_PRINTF(2, 3);
size_t qel_buffer_length(const qel_buffer* buffer);
size_t qel_buffer_capacity(const qel_buffer* buffer);
/* Shrinks the data to length + 1, adds a NUL, frees the holder and returns
 * the data (free it with free); null, with everything freed, when the buffer
 * had failed. `length` may be null. */
unsigned char* qel_buffer_finish(qel_buffer* buffer, size_t* length);
/* Frees a buffer without taking its data. */
void qel_buffer_free(qel_buffer* buffer);

/* ---- base64 (RFC 4648 standard alphabet) ---- */

/* Decodes `text` into new bytes followed by an uncounted NUL. Characters
 * outside the alphabet are skipped; "=" ends the data; a text ending inside
 * a group without "=" gives null, as do a null or empty text. */
unsigned char* qel_base64_decode(const char* text, size_t* length);
/* Encodes into a new NUL-terminated text, with `separator` after every line
 * of `line_length` characters except the last. Null for null data, a length
 * of 0 or less, a negative line length, or a line length without a
 * separator. */
char* qel_base64_encode(const unsigned char* data, long length, int line_length, const char* separator);

/* ---- hexadecimal ---- */

/* The value of a hexadecimal digit (either case), or -1. */
int qel_hex_value(unsigned char c);
/* New text of two upper-case digits per byte with the separator (none when
 * null) between bytes, free() it; null when memory is short. */
char* QEL_str2hex(const unsigned char* bytes, size_t length, const char* separator);
/* New bytes from hexadecimal digits; other characters are skipped; null for
 * a null text, no digits or an odd number of digits. */
unsigned char* QEL_hex2str(const char* hex, size_t* length);
/* The same decoder under the certificate helpers' name: the bytes are
 * followed by an uncounted zero byte. */
unsigned char* qel_hex_decode(const char* text, size_t* length);

/* ---- escapes and UTF-8 ---- */

/* Copies `text` resolving escapes into `out` (at least strlen + 1 bytes) or,
 * when `out` is null, into a new buffer. Flag 1: "\" + two hexadecimal
 * digits is that byte, "\" + any other character is that character, a
 * final "\" stays. Flag 2 (without 1): "\x" + two digits is that byte.
 * Null for a null text or when memory is short. */
char* qel_unescape(char* out, const char* text, int flags);
/* Length (1..6) and code point of the UTF-8 sequence at `bytes`; -1 for an
 * invalid lead or continuation byte or a sequence longer than `available`;
 * 0 when nothing is available. */
int qel_utf8_decode(const unsigned char* bytes, size_t available, unsigned long* codePoint);
/* Converts UTF-8 text to `charset` with iconv. Without `out`, into a new
 * buffer grown as needed; a caller that passes `out` gives room for the
 * whole result. A character the set lacks fails the conversion (null),
 * unless a replacement text is given (written instead) or `escape` is set
 * (one "\%02X" per byte of the character). */
char* qel_utf8_to_charset(char* out, const char* text, const char* charset, const char* replacement, int escape);

/* ---- ASN.1 time texts ---- */

/* Seconds since 1970 UTC of a GeneralizedTime "YYYYMMDDhhmmssZ" or UTCTime
 * "YYMMDDhhmmssZ" (years below 50 are 20YY). A fraction of seconds is cut.
 * -1 for null, other lengths or a text that is no valid time. */
int64_t qel_generalizedtime_to_time(const char* text);
int64_t qel_gentime_to_time(const char* text);

/* ---- trace ---- */

/* Records a tree of enter/leave/message events per registered thread once a
 * trace has been started; without one every call returns at once. */
typedef struct qel_bt_record qel_bt_record;
/* Supplies the text of an error source as a malloc'ed string, or null. */
typedef char* (*qel_bt_ext_source)(void);

/* Starts the process trace: dump files go to `directory`, named after
 * `prefix`. 0, or -1 when one runs already or memory is short. */
int qel_bt_start(const char* directory, const char* prefix);
/* Ends the process trace and forgets every thread's records. */
void qel_bt_stop(void);
/* Registers the calling thread; with keep_all every leave is recorded. */
int qel_bt_thread_register(int keep_all);
void qel_bt_thread_unregister(void);
/* Registers error source `number` (1 is the crypto library's error queue). */
int qel_bt_register_ext(int number, qel_bt_ext_source source);

qel_bt_record* qel_bt_enter(const char* file, int line, const char* function);
/* mode 1: drop the frame's records unless the thread failed; 0: also keep
 * them when the thread keeps all; -1: keep them. */
void qel_bt_leave(qel_bt_record* frame, int mode);
void qel_bt_print(const char* format, ...) QEL_C_PRINTF(1, 2);
void qel_bt_error(const char* format, ...) QEL_C_PRINTF(1, 2);
/* The ERROR banner, the failed mark, and the text of error source `number`. */
void qel_bt_ext_error(int number);
void qel_bt_result(int number);
/* The text of error source `number` without banner. */
void qel_bt_extension_text(int number);
void qel_bt_set_line(int line);
/* Writes the thread's trace to `file`, or to a new file in the trace's
 * directory; returns the path ("*user_defined*" for a given file) or null.
 * The text stays valid until the thread's next dump. */
const char* qel_bt_dump(const char* file);
/* Fatal consistency checks: end the process on a bad frame. */
void qel_bt_check_pointer(qel_bt_record* frame);
void qel_bt_check_parity(qel_bt_record* frame);

#ifdef __cplusplus
}
#endif

#endif
