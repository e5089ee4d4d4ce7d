// A host logging table that records every line it is given.
#pragma once

#include <common/Logger.h>

#include <string>
#include <vector>

namespace PKI2Test {

struct Line {
    int callback; // 8 fatal ... 12 debug
    std::wstring text;
};

class RecordingHost {
public:
    // refuseCreate: the create callback answers false.
    explicit RecordingHost(bool refuseCreate = false);
    ~RecordingHost();
    const QelCrypt2Lib::LogCallbacks* Table() const { return &m_table; }
    const std::vector<Line>& Lines() const;
    std::vector<std::wstring> Texts() const;
    int Creates() const;
    int Releases() const;
    void Clear();

private:
    QelCrypt2Lib::LogCallbacks m_table{};
};

// Installs a logger over a recording host at level 5 for a test's life.
class InstalledRecorder {
public:
    explicit InstalledRecorder(bool refuseCreate = false);
    ~InstalledRecorder();
    RecordingHost host;
};

} // namespace PKI2Test
