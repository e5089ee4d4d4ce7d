#pragma once

struct TResourceRow {
    int number;
    const char* czech;
    const char* slovak;
    const char* english;
};

// Ended by the row numbered -1.
extern const TResourceRow kResourceTable[];
