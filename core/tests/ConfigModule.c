/* A stand-in module: tests copy it into a folder, load it and hand its
   address to the configuration, as a driver hands its module handle. */
__attribute__((visibility("default"))) int QelTestModuleAnchor(void) { return 42; }
