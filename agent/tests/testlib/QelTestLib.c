/* A library with the calling shapes that pages use: text buffers with a
   length that asks for more memory, wide texts, int arrays with a count,
   native longs written through pointers, library-allocated texts handed
   back to a freeing function, opaque handles and an uninitialise call.
   Success is 0, "more data" is 2. */
#include <stdlib.h>
#include <string.h>

static long g_frees;
static long g_uninits;
static long g_uninitResult;
static long g_moreCalls;
static int g_handleTarget;

long QtlCopyText(const char* in, char* out, long* size)
{
    long need = (long)strlen(in) + 1;
    long capacity = *size;
    *size = need;
    if (capacity < need)
        return 2;
    memcpy(out, in, (size_t)need);
    return 0;
}

long QtlAlwaysMore(char* out, long* size)
{
    (void)out;
    ++g_moreCalls;
    *size = 5;
    return 2;
}

long QtlWideUpper(const unsigned short* in, unsigned short* out)
{
    long i = 0;
    for (; in[i]; ++i)
        out[i] = (unsigned short)(in[i] >= 'a' && in[i] <= 'z' ? in[i] - 32 : in[i]);
    out[i] = 0;
    return 0;
}

long QtlSum(const int* values, int count, long* sum)
{
    long total = 0;
    for (int i = 0; i < count; ++i)
        total += values[i];
    *sum = total;
    return 0;
}

/* Writes the whole native long. */
long QtlStoreNative(long* out)
{
    *out = -5L;
    return 0;
}

long QtlNegate(long value)
{
    return -value;
}

double QtlHalf(double value)
{
    return value / 2;
}

long QtlAllocText(const char* in, char** out)
{
    size_t n = strlen(in);
    *out = malloc(n + 2);
    memcpy(*out, in, n);
    (*out)[n] = '!';
    (*out)[n + 1] = 0;
    return 0;
}

/* Two texts of the library's own, "<in>!" and "<in>?". */
long QtlAllocPair(const char* in, char** first, char** second)
{
    QtlAllocText(in, first);
    QtlAllocText(in, second);
    (*second)[strlen(in)] = '?';
    return 0;
}

long QtlFree(void* memory)
{
    ++g_frees;
    free(memory);
    return 0;
}

long QtlStoreHandle(void** out)
{
    *out = &g_handleTarget;
    return 0;
}

long QtlReadHandle(void* handle, long* out)
{
    *out = handle == &g_handleTarget ? 42 : -1;
    return 0;
}

long QtlUninit(void)
{
    ++g_uninits;
    return g_uninitResult;
}

void QtlSetUninitResult(long result)
{
    g_uninitResult = result;
}

long QtlCounts(long* frees, long* uninits, long* moreCalls)
{
    *frees = g_frees;
    *uninits = g_uninits;
    *moreCalls = g_moreCalls;
    return 0;
}
