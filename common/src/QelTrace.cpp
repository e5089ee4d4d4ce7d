// qel_bt: per-thread trace of enter/leave/message records.
#include "common/QelHelpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteAll.h"

namespace {

constexpr unsigned kEnter = 0x100;
constexpr unsigned kLeave = 0x200;
constexpr unsigned kMessage = 0x400;
constexpr uint32_t kCheckWord = 0x51E1B7ACu;
constexpr size_t kMaxMessage = 8191;
constexpr int kMaxDumpSuffix = 99;
const char kBanner[] = "========================== ERROR ==========================";
const char kIndent[] = "  ";

struct Stamp {
    int64_t wallUs;
    int64_t cpuUs;
};

} // namespace

struct qel_bt_record {
    unsigned kind;
    Stamp time;
    std::string file;
    int line;
    std::string function;
    std::string text;
    uint32_t check;
};

namespace {

struct ThreadEntry {
    uint32_t threadId;
    unsigned long number;
    bool keepAll;
    bool failed = false;
    int retcode = 0;
    int nextLine = 0;
    std::vector<std::unique_ptr<qel_bt_record>> records;
    std::string lastDump;
    std::mutex mutex;
};

struct TraceContext {
    std::string directory;
    std::string prefix;
    Stamp base{};
    unsigned long nextNumber = 1;
    std::vector<std::unique_ptr<ThreadEntry>> threads;
    ThreadEntry* lastUsed = nullptr;
    std::map<int, qel_bt_ext_source> sources;
};

std::mutex g_processMutex;
std::unique_ptr<TraceContext> g_context;

int64_t Microseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

Stamp Now() { return {Microseconds(CLOCK_REALTIME), Microseconds(CLOCK_PROCESS_CPUTIME_ID)}; }

// The caller's entry, locked; null (and nothing locked) without one.
struct EntryLock {
    ThreadEntry* entry = nullptr;
    Stamp base{};
    std::string directory;
    std::string prefix;
    std::unique_lock<std::mutex> lock;
};

EntryLock FindEntry()
{
    EntryLock found;
    std::lock_guard<std::mutex> process(g_processMutex);
    if (!g_context)
        return found;
    const uint32_t self = qelwin::CurrentThreadId();
    ThreadEntry* entry = nullptr;
    if (g_context->lastUsed && g_context->lastUsed->threadId == self) {
        entry = g_context->lastUsed;
    } else {
        for (auto& t : g_context->threads)
            if (t->threadId == self)
                entry = t.get();
    }
    if (!entry)
        return found;
    g_context->lastUsed = entry;
    found.entry = entry;
    found.base = g_context->base;
    found.directory = g_context->directory;
    found.prefix = g_context->prefix;
    found.lock = std::unique_lock<std::mutex>(entry->mutex);
    return found;
}

qel_bt_record* Append(ThreadEntry* entry, unsigned kind, const char* file, int line, const char* function,
                      std::string text)
{
    try {
        auto record = std::make_unique<qel_bt_record>();
        record->kind = kind;
        record->time = Now();
        record->file = file ? file : "";
        record->line = line;
        record->function = function ? function : "";
        record->text = std::move(text);
        record->check = kCheckWord;
        entry->records.push_back(std::move(record));
        return entry->records.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr; // the record is lost, the program goes on
    }
}

std::string Format(const char* format, va_list arguments)
{
    if (!format)
        return "(*NULL*)";
    char text[kMaxMessage + 1];
    errno = 0;
    int n = std::vsnprintf(text, sizeof text, format, arguments);
    if (n < 0 && errno == EILSEQ)
        return "EILSEQ in printf(), check your locale settings";
    if (n < 0)
        return "";
    return text;
}

void AppendMessage(ThreadEntry* entry, std::string text)
{
    int line = entry->nextLine;
    entry->nextLine = 0;
    Append(entry, kMessage, nullptr, line, nullptr, std::move(text));
}

std::string ExtensionText(int number)
{
    qel_bt_ext_source source = nullptr;
    {
        std::lock_guard<std::mutex> process(g_processMutex);
        if (g_context) {
            auto it = g_context->sources.find(number);
            if (it != g_context->sources.end())
                source = it->second;
        }
    }
    if (!source)
        return "unregistered extension";
    char* text = source();
    if (!text)
        return "can't retrieve an error";
    std::string result = text;
    std::free(text);
    return result;
}

std::string Duration(int64_t us)
{
    if (us < 0)
        us = 0;
    int64_t ms = us / 1000;
    int milli = static_cast<int>(ms % 1000);
    int64_t s = ms / 1000;
    char text[64];
    if (s < 60)
        std::snprintf(text, sizeof text, "%d.%03d", static_cast<int>(s), milli);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%d:%d.%03d", static_cast<int>(s / 60), static_cast<int>(s % 60), milli);
    else
        std::snprintf(text, sizeof text, "%d:%d:%d.%03d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60), milli);
    return text;
}

std::string Times(const qel_bt_record& r, const Stamp& base)
{
    return "[" + Duration(r.time.wallUs - base.wallUs) + "/" + Duration(r.time.cpuUs - base.cpuUs) + "]";
}

std::string TraceText(const ThreadEntry& entry, const Stamp& base)
{
    char line[128];
    std::snprintf(line, sizeof line, "*** thread %lu (TID=%lu)\n", entry.number,
                  static_cast<unsigned long>(entry.threadId));
    std::string text = line;
    int depth = 0;
    auto indent = [&](int levels) {
        for (int i = 0; i < levels; ++i)
            text += kIndent;
    };
    for (const auto& r : entry.records) {
        std::string times = Times(*r, base);
        if (r->kind == kEnter) {
            indent(depth++);
            text += "<" + r->function + " @ " + r->file + ":" + std::to_string(r->line) + " " + times + ">\n";
        } else if (r->kind == kLeave) {
            depth = depth > 0 ? depth - 1 : 0;
            indent(depth);
            text += "</" + r->function + " " + times + ">\n";
        } else {
            indent(depth);
            text += times + " ";
            if (r->line)
                text += "L:" + std::to_string(r->line) + " ";
            for (char c : r->text) {
                text += c;
                if (c == '\n') {
                    indent(depth);
                    text.append(times.size(), ' ');
                }
            }
            text += "\n";
        }
    }
    std::snprintf(line, sizeof line, "*** retcode is %d", entry.retcode);
    text += line;
    return text;
}

int CreateDumpFile(const std::string& directory, const std::string& prefix, unsigned long number,
                   std::string* path)
{
    char name[128];
    std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    timeval tv{};
    gettimeofday(&tv, nullptr);
    if (localtime_r(&seconds, &parts))
        std::snprintf(name, sizeof name, "_%04i-%02i-%02i_%02i-%02i-%02i-%03i_%lu", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                      static_cast<int>(tv.tv_usec / 1000), number);
    else
        std::snprintf(name, sizeof name, "_notime_%lu", number);
    const std::string base = directory + "/" + prefix + name;
    for (int attempt = 0; attempt <= kMaxDumpSuffix; ++attempt) {
        std::string candidate = base;
        if (attempt > 0) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "-%02i", attempt);
            candidate += suffix;
        }
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Dumps under the entry's lock; returns the path or null.
const char* DumpLocked(EntryLock& held, const char* file)
{
    ThreadEntry* entry = held.entry;
    const std::string text = TraceText(*entry, held.base);
    if (file) {
        // The caller's file, as an open for writing would find it: written
        // whole or left as it was.
        qelwin::ReplaceOptions options = qelwin::ReplaceOptions::OfOpenedFile();
        options.modeOfNew = 0600;
        if (!qelwin::ReplaceFileContent(file, text.data(), text.size(), options))
            return nullptr;
        entry->lastDump = "*user_defined*";
        return entry->lastDump.c_str();
    }
    std::string path;
    int fd = CreateDumpFile(held.directory, held.prefix, entry->number, &path);
    if (fd < 0)
        return nullptr;
    bool ok = qelwin::WriteAll(fd, text.data(), text.size());
    ok = close(fd) == 0 && ok;
    if (!ok)
        return nullptr;
    entry->lastDump = path;
    return entry->lastDump.c_str();
}

[[noreturn]] void Fatal(EntryLock& held, const std::string& message)
{
    Append(held.entry, kMessage, nullptr, 0, nullptr, kBanner);
    held.entry->failed = true;
    Append(held.entry, kMessage, nullptr, 0, nullptr, message);
    std::fprintf(stderr, "%s\n", message.c_str());
    DumpLocked(held, nullptr);
    held.lock.unlock();
    std::abort();
}

// Index of the frame among the entry's records; ends the process when bad.
size_t CheckPointer(EntryLock& held, qel_bt_record* frame)
{
    if (!frame)
        Fatal(held, "qel_bt_check_pointer(): NULL pointer");
    auto& records = held.entry->records;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].get() == frame) {
            if (frame->check != kCheckWord)
                Fatal(held, "qel_bt_check_pointer(): bad magic number");
            return i;
        }
    }
    Fatal(held, "qel_bt_check_pointer(): unknown pointer");
}

void CheckParity(EntryLock& held, size_t from)
{
    int balance = 0;
    auto& records = held.entry->records;
    for (size_t i = from; i < records.size(); ++i) {
        if (records[i]->kind == kEnter)
            ++balance;
        else if (records[i]->kind == kLeave)
            --balance;
    }
    if (balance != 1) {
        int more = balance > 1 ? balance - 1 : 1 - balance;
        char message[128];
        std::snprintf(message, sizeof message, "qel_bt_check_parity(): enter/leave mismatch (%d more %s())", more,
                      balance > 1 ? "enter" : "leave");
        Fatal(held, message);
    }
}

} // namespace

extern "C" {

int qel_bt_start(const char* directory, const char* prefix)
{
    std::lock_guard<std::mutex> process(g_processMutex);
    if (g_context)
        return -1;
    try {
        auto context = std::make_unique<TraceContext>();
        context->directory = directory ? directory : ".";
        context->prefix = prefix ? prefix : "trace";
        context->base = Now();
        g_context = std::move(context);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void qel_bt_stop(void)
{
    std::unique_ptr<TraceContext> old;
    {
        std::lock_guard<std::mutex> process(g_processMutex);
        old = std::move(g_context);
    }
    if (old)
        for (auto& t : old->threads) // wait for any thread still inside a call
            std::lock_guard<std::mutex> wait(t->mutex);
}

int qel_bt_thread_register(int keep_all)
{
    std::lock_guard<std::mutex> process(g_processMutex);
    if (!g_context)
        return -1;
    const uint32_t self = qelwin::CurrentThreadId();
    for (auto& t : g_context->threads)
        if (t->threadId == self)
            return 0;
    try {
        auto entry = std::make_unique<ThreadEntry>();
        entry->threadId = self;
        entry->number = g_context->nextNumber++;
        entry->keepAll = keep_all != 0;
        g_context->threads.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void qel_bt_thread_unregister(void)
{
    std::lock_guard<std::mutex> process(g_processMutex);
    if (!g_context)
        return;
    const uint32_t self = qelwin::CurrentThreadId();
    auto& threads = g_context->threads;
    for (auto it = threads.begin(); it != threads.end(); ++it) {
        if ((*it)->threadId == self) {
            if (g_context->lastUsed == it->get())
                g_context->lastUsed = nullptr;
            threads.erase(it);
            return;
        }
    }
}

int qel_bt_register_ext(int number, qel_bt_ext_source source)
{
    std::lock_guard<std::mutex> process(g_processMutex);
    if (!g_context)
        return -1;
    try {
        g_context->sources[number] = source;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

qel_bt_record* qel_bt_enter(const char* file, int line, const char* function)
{
    EntryLock held = FindEntry();
    if (!held.entry)
        return nullptr;
    return Append(held.entry, kEnter, file, line, function, std::string());
}

void qel_bt_leave(qel_bt_record* frame, int mode)
{
    EntryLock held = FindEntry();
    if (!held.entry)
        return;
    size_t index = CheckPointer(held, frame);
    CheckParity(held, index);
    ThreadEntry* entry = held.entry;
    if (entry->failed || (mode != 1 && (entry->keepAll || mode == -1))) {
        Append(entry, kLeave, frame->file.c_str(), frame->line, frame->function.c_str(), std::string());
    } else {
        entry->records.erase(entry->records.begin() + static_cast<std::ptrdiff_t>(index), entry->records.end());
    }
}

void qel_bt_print(const char* format, ...)
{
    EntryLock held = FindEntry();
    if (!held.entry)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    AppendMessage(held.entry, std::move(text));
}

void qel_bt_error(const char* format, ...)
{
    EntryLock held = FindEntry();
    if (!held.entry)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    Append(held.entry, kMessage, nullptr, 0, nullptr, kBanner);
    held.entry->failed = true;
    AppendMessage(held.entry, std::move(text));
}

void qel_bt_ext_error(int number)
{
    std::string text = ExtensionText(number);
    EntryLock held = FindEntry();
    if (!held.entry)
        return;
    Append(held.entry, kMessage, nullptr, 0, nullptr, kBanner);
    held.entry->failed = true;
    AppendMessage(held.entry, std::move(text));
}

void qel_bt_result(int number) { qel_bt_ext_error(number); }

void qel_bt_extension_text(int number)
{
    std::string text = ExtensionText(number);
    EntryLock held = FindEntry();
    if (!held.entry)
        return;
    AppendMessage(held.entry, std::move(text));
}

void qel_bt_set_line(int line)
{
    EntryLock held = FindEntry();
    if (held.entry)
        held.entry->nextLine = line;
}

const char* qel_bt_dump(const char* file)
{
    EntryLock held = FindEntry();
    if (!held.entry)
        return nullptr;
    return DumpLocked(held, file);
}

void qel_bt_check_pointer(qel_bt_record* frame)
{
    EntryLock held = FindEntry();
    if (held.entry)
        CheckPointer(held, frame);
}

void qel_bt_check_parity(qel_bt_record* frame)
{
    EntryLock held = FindEntry();
    if (held.entry)
        CheckParity(held, CheckPointer(held, frame));
}

} // extern "C"
