// Marks the classes and functions that the shared library exports.
#pragma once

#define QELPKI2_EXPORT __attribute__((visibility("default")))
