// A library the stand-in engine imports from its own folder, as the engine's client library
// may: the program must load the engine so that its folder is searched for its own parts,
// while its own folder, and the current one, are not searched for anything.
#include <windows.h>

extern "C" __declspec(dllexport) const char* stand_in_part_name() {
    return "stand_in_part.dll";
}
