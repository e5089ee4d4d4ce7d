/* A library for the loader tests: one exported function. */
__attribute__((visibility("default"))) int ProbeAnswer(void) { return 42; }
