#include "common/QelHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct qel_buffer {
    unsigned char* data;
    size_t capacity;
    size_t length;
    size_t step;
    size_t doublingThreshold;
    bool failed;
};

namespace {

// Grows by the step below the threshold, doubling from then on, until n
// more bytes fit. false (and the buffer marked failed) when memory is short.
bool Reserve(qel_buffer* buffer, size_t n)
{
    if (buffer->failed)
        return false;
    size_t capacity = buffer->capacity;
    while (capacity - buffer->length < n) {
        size_t next = capacity < buffer->doublingThreshold ? capacity + buffer->step : capacity * 2;
        if (next <= capacity) { // overflow
            buffer->failed = true;
            return false;
        }
        capacity = next;
    }
    if (capacity == buffer->capacity)
        return true;
    auto* data = static_cast<unsigned char*>(std::realloc(buffer->data, capacity));
    if (!data) {
        buffer->failed = true;
        return false;
    }
    buffer->data = data;
    buffer->capacity = capacity;
    return true;
}

} // namespace

extern "C" {

qel_buffer* qel_buffer_new(void)
{
    auto* buffer = static_cast<qel_buffer*>(std::calloc(1, sizeof(qel_buffer)));
    if (!buffer)
        return nullptr;
    buffer->step = 1024;
    buffer->doublingThreshold = 65536;
    return buffer;
}

int qel_buffer_append_byte(qel_buffer* buffer, unsigned char byte)
{
    if (!buffer || !Reserve(buffer, 1))
        return -1;
    buffer->data[buffer->length++] = byte;
    return 0;
}

int qel_buffer_append(qel_buffer* buffer, const void* bytes, long length)
{
    if (!buffer || buffer->failed)
        return -1;
    if (!bytes || length == 0)
        return 0;
    size_t n = length < 0 ? std::strlen(static_cast<const char*>(bytes)) : static_cast<size_t>(length);
    if (n == 0)
        return 0;
    if (!Reserve(buffer, n))
        return -1;
    std::memcpy(buffer->data + buffer->length, bytes, n);
    buffer->length += n;
    return 0;
}

int qel_buffer_printf(qel_buffer* buffer, const char* format, ...)
{
    if (!buffer || buffer->failed || !format)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    int result = -1;
    // +1 for the terminator vsnprintf writes; it is not counted in length.
    if (needed >= 0 && Reserve(buffer, static_cast<size_t>(needed) + 1)) {
        std::vsnprintf(reinterpret_cast<char*>(buffer->data + buffer->length), static_cast<size_t>(needed) + 1,
                       format, arguments);
        buffer->length += static_cast<size_t>(needed);
        result = 0;
    }
    va_end(arguments);
    return result;
}

size_t qel_buffer_length(const qel_buffer* buffer) { return buffer ? buffer->length : 0; }

size_t qel_buffer_capacity(const qel_buffer* buffer) { return buffer ? buffer->capacity : 0; }

unsigned char* qel_buffer_finish(qel_buffer* buffer, size_t* length)
{
    if (!buffer)
        return nullptr;
    unsigned char* data = nullptr;
    if (!buffer->failed) {
        data = static_cast<unsigned char*>(std::realloc(buffer->data, buffer->length + 1));
        if (data) {
            data[buffer->length] = '\0';
            buffer->data = nullptr;
            if (length)
                *length = buffer->length;
        }
    }
    qel_buffer_free(buffer);
    return data;
}

void qel_buffer_free(qel_buffer* buffer)
{
    if (!buffer)
        return;
    std::free(buffer->data);
    std::free(buffer);
}

} // extern "C"
