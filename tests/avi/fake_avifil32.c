/* A stand-in AVI library for the binding's tests: it exports a chosen subset of
 * the entry points (by the macros the build defines) and counts init and exit. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

/* Static data starts at zero whenever the library is mapped afresh, so the counts cover the
   current mapping and do not carry over from one that was fully unloaded. */
static int inits, exits;

EXPORT int fake_init_count(void) { return inits; }
EXPORT int fake_exit_count(void) { return exits; }

#ifndef WITHOUT_INIT
/* Under WITHOUT_INIT a symbol look-up finds no AVIFileInit, while the counters and the other entry
   points are still there. */
EXPORT void AVIFileInit(void) { ++inits; }
#endif
EXPORT void AVIFileExit(void) { ++exits; }
/* Acts as a failed open: the out pointer is cleared and the result is negative, so a caller may
   test either one. */
EXPORT int32_t AVIFileOpenA(void** f, const char* p, uint32_t m, void* h) { (void)p; (void)m; (void)h; *f = 0; return -1; }
EXPORT int32_t AVIFileGetStream(void* f, void** s, uint32_t t, int32_t i) { (void)f; (void)t; (void)i; *s = 0; return -1; }
EXPORT void* AVIStreamGetFrame(void* g, int32_t p) { (void)g; (void)p; return 0; }
EXPORT int32_t AVIStreamGetFrameClose(void* g) { (void)g; return 0; }
EXPORT void* AVIStreamGetFrameOpen(void* s, const void* w) { (void)s; (void)w; return 0; }
EXPORT uint32_t AVIStreamRelease(void* s) { (void)s; return 0; }
EXPORT uint32_t AVIFileRelease(void* f) { (void)f; return 0; }
#ifndef WITHOUT_UNUSED
/* WITHOUT_UNUSED drops these five together. When present they return 0 and write nothing through
   their pointers. */
EXPORT int32_t AVIFileInfo(void* f, void* i, int32_t s) { (void)f; (void)i; (void)s; return 0; }
EXPORT int32_t AVIFileCreateStreamA(void* f, void** s, const void* i) { (void)f; (void)s; (void)i; return 0; }
EXPORT int32_t AVIStreamInfo(void* s, void* i, int32_t n) { (void)s; (void)i; (void)n; return 0; }
EXPORT int32_t AVIStreamSetFormat(void* s, int32_t p, const void* f, int32_t n) { (void)s; (void)p; (void)f; (void)n; return 0; }
EXPORT int32_t AVIStreamWrite(void* s, int32_t a, int32_t b, const void* d, int32_t n, uint32_t f, int32_t* w, int32_t* x)
{ (void)s; (void)a; (void)b; (void)d; (void)n; (void)f; (void)w; (void)x; return 0; }
#endif
