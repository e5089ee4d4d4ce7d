// The numeric options that the code under test sets on its libcurl handles,
// as libcurl gets them: the test program's own curl_easy_setopt records
// them and hands them on to libcurl's.
#pragma once

#include <map>

namespace CurlOptionsRecorder {

// Forgets what was recorded.
void Clear();
// The long and curl_off_t options of the handle last given to
// curl_easy_perform, by option, as they were when it was performed.
std::map<int, long long> OfLastPerformed();

} // namespace CurlOptionsRecorder
