/* GDK's back-end configuration as a Windows build of GTK 3 has it (see ../glibconfig.h for why). */
#ifndef __GDKCONFIG_H__
#define __GDKCONFIG_H__

#if !defined(__GDK_H_INSIDE__) && !defined(GDK_COMPILATION)
#error "Only <gdk/gdk.h> can be included directly."
#endif

#include <glib.h>

G_BEGIN_DECLS

#define GDK_WINDOWING_WIN32

G_END_DECLS

#endif /* __GDKCONFIG_H__ */
