#pragma once

#include <initializer_list>

class QLibrary;

// Loads one of the program's modules (parts whose libraries are slow to load and seldom needed, so
// the program does not link them): from beside the program, where an installation puts it, or where
// the build made it. True once a file is loaded that has every one of the functions; the library then
// stays loaded for the rest of the run.
bool LoadProgramModule(QLibrary& library, const char* fileName, const char* builtFile,
                       std::initializer_list<const char*> functions);
