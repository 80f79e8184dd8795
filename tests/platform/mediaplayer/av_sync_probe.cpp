// Watches what a user sees and hears of a play, on one clock: it records a
// PulseAudio source (the monitor of the sink the program plays to) and polls
// the middle pixel of the window with a given title, and prints when the
// picture first turned bright, when the sound first grew loud, and when it was
// last loud, each in seconds of CLOCK_REALTIME (as `date +%s.%N` gives them).
//   av_sync_probe WINDOW_TITLE SOURCE SECONDS
// A sample's moment is the moment the sink plays it: PulseAudio gives the
// latency of the record stream, negative for a monitor whose samples are
// captured before they are played.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

constexpr int kRate = 44100;
constexpr int kLoud = 4000;  // of 32767: the tone is at half of full scale

double realNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Heard {
    std::atomic<double> onset{0}, last{0};
};

void onRead(pa_stream* s, size_t, void* user)
{
    auto* heard = static_cast<Heard*>(user);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0) {
        const double now = realNow();
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(s, &latency, &negative) == 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        if (data && timed) {
            const double first = now + (negative ? 1 : -1) * double(latency) * 1e-6;
            const auto* samples = static_cast<const int16_t*>(data);
            for (size_t i = 0; i < bytes / 2; ++i) {
                if (std::abs(int(samples[i])) < kLoud) continue;
                const double t = first + double(i) / kRate;
                if (heard->onset == 0) heard->onset = t;
                heard->last = t;
            }
        }
        pa_stream_drop(s);
    }
}

// Records `source` until the process ends; false when the server cannot be reached.
bool startRecording(const char* source, Heard& heard)
{
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    pa_context* ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), "av_sync_probe");
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    pa_threaded_mainloop_start(loop);
    pa_threaded_mainloop_lock(loop);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(ctx);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pa_threaded_mainloop_lock(loop);
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    pa_stream* stream = pa_stream_new(ctx, "probe", &spec, nullptr);
    pa_stream_set_read_callback(stream, onRead, &heard);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(5000, &spec));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    const bool ok = pa_stream_connect_record(stream, source, &attr, flags) == 0;
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

Window findWindow(Display* dpy, Window under, const char* title)
{
    char* name = nullptr;
    if (XFetchName(dpy, under, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(dpy, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = findWindow(dpy, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

// The middle pixel's brightness, or -1 while the window cannot be read.
int middleBrightness(Display* dpy, Window w)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return -1;
    XImage* image = XGetImage(dpy, w, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return int(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINDOW_TITLE SOURCE SECONDS\n", argv[0]);
        return 2;
    }
    Heard heard;
    if (!startRecording(argv[2], heard)) {
        std::fprintf(stderr, "av_sync_probe: no sound server\n");
        return 1;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "av_sync_probe: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    std::printf("recording %.6f\n", realNow());
    std::fflush(stdout);
    const double end = realNow() + std::atof(argv[3]);
    Window window = 0;
    double picture = 0;
    while (realNow() < end) {
        if (!window) {
            window = findWindow(dpy, DefaultRootWindow(dpy), argv[1]);
            std::this_thread::sleep_for(std::chrono::milliseconds(window ? 0 : 10));
        } else if (picture == 0) {
            if (middleBrightness(dpy, window) > 128) picture = realNow();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    XCloseDisplay(dpy);
    std::printf("picture %.6f\nonset %.6f\nlast %.6f\n", picture, heard.onset.load(), heard.last.load());
    return 0;
}
