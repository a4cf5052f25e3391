// Holds the precompiled header of the tests (tests/CMakeLists.txt); nothing else.
