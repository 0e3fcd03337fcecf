// Handing a record from a worker thread to the main loop through an idle callback. GLib's own locking
// orders the two sides, but ThreadSanitizer cannot see into GLib, so the handoff is told to it.
#pragma once
#include <glib.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// From the worker: data is complete and belongs to the main loop from now on; notify, if any, frees
// it there once the callback is done with it.
inline guint FNIDLEADDHANDOFFFULL(GSourceFunc fn, gpointer data, GDestroyNotify notify) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(data);
#endif
    return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fn, data, notify);
}

inline guint FNIDLEADDHANDOFF(GSourceFunc fn, gpointer data) { return FNIDLEADDHANDOFFFULL(fn, data, nullptr); }

// First thing in the idle callback that receives data.
inline void SUBHANDOFFACQUIRE(gpointer data) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(data);
#else
    (void)data;
#endif
}
