#pragma once

// The program from start to end: the AVI library bound before any window exists,
// the three windows created hidden (Form1, JPEGSet, AboutBox), the main window
// shown and the message loop run until Form1 closes; then the windows destroyed
// and, last, the library released. Returns the process's exit code.
int RunProgram(int& argc, char** argv);

// Tunes the allocator for the frame-sized buffers every shown frame passes
// through. RunProgram does it first; a harness that builds the windows itself
// does it too.
void KeepFrameBuffersOnTheHeap();
