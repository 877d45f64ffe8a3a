// The source of the test programs' shared precompiled header (cmake/QelModule.cmake): compiled only for it.
