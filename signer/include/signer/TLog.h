// The signing module's in-memory trace: records that pass a level mask,
// each "<DD/MM/YYYY hh:mm:ss.mmm> LEVL text\n" in local time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TLog {
public:
    virtual ~TLog() = default;
    virtual void ClearLevel() { mask_ = 0; }
    virtual bool SetLevel(uint32_t mask) {
        mask_ = mask;
        return true;
    }
    uint32_t GetLevel() const { return mask_; }
    virtual int AddRecord(uint32_t level, const char* text) = 0;

    // The process-wide log, made on first use. Callers keep the returned
    // pointer for as long as they write, so a log dropped meanwhile by
    // ReleaseInstance stays alive until they are done.
    static std::shared_ptr<class TLogStrVect> GetInstance();
    // Forgets the process-wide log; the next GetInstance builds a fresh one.
    static void ReleaseInstance();
    // printf-style record at `level` into the process-wide log; 0.
    static int Write(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static int WriteStr(uint32_t level, const std::string& text);
    static int WriteStrIf(uint32_t level, const char* text);

    // The four-character name of a level.
    static const char* LevelName(uint32_t level);

protected:
    std::atomic<uint32_t> mask_{0};
};

class TLogStrVect : public TLog {
public:
    bool SetLevel(uint32_t mask) override;
    int AddRecord(uint32_t level, const char* text) override;
    // Appends the texts of the records whose level is in `mask`; the count.
    size_t GetRecords(uint32_t mask, std::vector<std::string>& out) const;
    size_t GetRecords(std::vector<std::string>& out) const { return GetRecords(255, out); }
    // Removes the oldest records so that at most `keep` remain.
    bool Trim(uint32_t ignored, size_t keep);

private:
    struct Record {
        uint32_t level;
        std::string text;
    };
    mutable std::mutex lock_;
    std::vector<Record> records_;
};
