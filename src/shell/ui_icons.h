// Icons: the program's pictures, symbol badges and build-status pictures.
// Pixbufs and surfaces returned by the cached functions belong to this module;
// image widgets and the pixbufs of FNTRYLOADBUNDLEDRESPIXBUF and FNLOADICONPIXBUF
// belong to the caller. Sizes are logical pixels unless said otherwise.
#pragma once
#include <cstdint>
#include <string>

#include <cairo.h>
#include <gtk/gtk.h>

void SUBINITICONSSYSTEM();
intptr_t FNGETIDEUISCALEFACTOR();

// size in device pixels; a new pixbuf or null.
GdkPixbuf* FNTRYLOADBUNDLEDRESPIXBUF(const std::string& name, intptr_t size);
GtkWidget* FNCREATEIMAGEWIDGETFROMSCALEDPIXBUF(GdkPixbuf* pixbuf, intptr_t scale);
GtkWidget* FNTRYLOADPIXBUFIMAGEFROMFILE(const std::string& path, intptr_t size);

// size in device pixels; cached.
GdkPixbuf* FNLOADNAMEDICONPIXBUF(const std::string& name, intptr_t size);
// A new image of the named icon at the given pixel size; null for an empty name.
GtkWidget* FNLOADNAMEDICONWIDGET(const std::string& name, intptr_t size);
GtkWidget* FNLOADICONWIDGET(const std::string& file, const std::string& name, intptr_t size);
// size in device pixels; a new reference for the caller.
GdkPixbuf* FNLOADICONPIXBUF(const std::string& file, const std::string& name, intptr_t size);

// A symbolic theme icon drawn pixels large in the colour of the widget's text, from the theme's
// bitmap forms when there are any: the scalable form alone would load the SVG renderer (several MB
// resident) for one small arrow.
GtkWidget* FNCREATESYMBOLICICONIMAGE(const char* name, intptr_t pixels);

cairo_surface_t* FNLOADNAMEDICONSURFACE(const std::string& name, intptr_t size);
GType FNGETCAIROSURFACEGTYPE();

// Kind 0 folder; 1 "P", 2 "T", 3 "V", 4 "M".
cairo_surface_t* FNGETSYMBOLBADGESURFACE(intptr_t kind);
// Kind 1 error, 2 warning, 3 success, 4 information.
cairo_surface_t* FNGETBUILDSTATUSSURFACESIZED(intptr_t kind, intptr_t size);
cairo_surface_t* FNGETBUILDSTATUSSURFACE(intptr_t kind);
