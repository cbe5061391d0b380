// Quillmoor's entry point as users start it: it links no Qt, and replaces itself at once with the window or the
// windowless program (app/WindowlessProgram.h), so a command never loads the GUI libraries.

#include "app/WindowlessProgram.h"

#include <cstdlib>

int main(int argc, char* argv[]) {
    HandOverToCompanion(argc, argv);
    return EXIT_FAILURE;
}
